/**
 * @file lv_text.c
 * UTF-8 decoding, line breaking and text measurement.
 */
#include "../misc/lv_text.h"

#include <string.h>

static uint8_t utf8_size(const char * txt)
{
    uint8_t c = (uint8_t)txt[0];
    if(c < 0x80) return 1;
    if((c & 0xE0) == 0xC0) return 2;
    if((c & 0xF0) == 0xE0) return 3;
    if((c & 0xF8) == 0xF0) return 4;
    return 1;
}

static bool is_cont(uint8_t c)
{
    return (c & 0xC0) == 0x80;
}

static uint32_t utf8_next(const char * txt, uint32_t * i)
{
    uint32_t local = 0;
    if(i == NULL) i = &local;
    const uint8_t * s = (const uint8_t *)txt + *i;
    uint8_t c = s[0];
    if(c == 0) return 0;
    if(c < 0x80) {
        (*i)++;
        return c;
    }
    uint32_t n;
    uint32_t cp;
    if((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1Fu;
    }
    else if((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0Fu;
    }
    else if((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07u;
    }
    else {
        (*i)++;
        return 0;
    }
    for(uint32_t k = 1; k < n; k++) {
        /* A cut-off sequence (including one ended by the terminating zero) is skipped byte by byte. */
        if(!is_cont(s[k])) {
            (*i)++;
            return 0;
        }
        cp = (cp << 6) | (s[k] & 0x3Fu);
    }
    *i += n;
    return cp;
}

static uint32_t utf8_prev(const char * txt, uint32_t * i)
{
    if(i == NULL || *i == 0) return 0;
    uint32_t start = *i - 1;
    /* Step back over at most three continuation bytes. */
    for(int k = 0; k < 3 && start > 0 && is_cont((uint8_t)txt[start]); k++) start--;
    uint32_t probe = start;
    uint32_t cp = utf8_next(txt, &probe);
    if(probe != *i) {
        /* Not a well-formed sequence ending at *i: treat the last byte alone. */
        start = *i - 1;
        cp = 0;
    }
    *i = start;
    return cp;
}

static uint32_t utf8_length(const char * txt)
{
    if(txt == NULL) return 0;
    uint32_t i = 0;
    uint32_t n = 0;
    while(txt[i] != '\0') {
        utf8_next(txt, &i);
        n++;
    }
    return n;
}

/* The encoding is reached through pointers, so that another one could be plugged in. */
uint8_t (*_lv_text_encoded_size)(const char *) = utf8_size;
uint32_t (*_lv_text_encoded_next)(const char *, uint32_t *) = utf8_next;
uint32_t (*_lv_text_encoded_prev)(const char *, uint32_t *) = utf8_prev;
uint32_t (*_lv_text_get_encoded_length)(const char *) = utf8_length;

/* Byte offset of character number `count`, or of the terminator when the text is shorter. A
 * sequence cut off by the terminator ends there. */
static uint32_t utf8_byte_of_char(const char * txt, uint32_t count)
{
    uint32_t i = 0;
    for(uint32_t n = 0; n < count && txt[i] != '\0'; n++) {
        uint8_t size = utf8_size(&txt[i]);
        for(uint8_t k = 0; k < size && txt[i] != '\0'; k++) i++;
    }
    return i;
}

void _lv_text_ins(char * txt_buf, uint32_t pos, const char * ins_txt)
{
    if(txt_buf == NULL || ins_txt == NULL) return;
    size_t ins_len = strlen(ins_txt);
    if(ins_len == 0) return;
    uint32_t at = utf8_byte_of_char(txt_buf, pos);
    memmove(txt_buf + at + ins_len, txt_buf + at, strlen(txt_buf + at) + 1);
    memcpy(txt_buf + at, ins_txt, ins_len);
}

void _lv_text_cut(char * txt, uint32_t pos, uint32_t len)
{
    if(txt == NULL) return;
    uint32_t from = utf8_byte_of_char(txt, pos);
    uint32_t to = from + utf8_byte_of_char(txt + from, len);
    memmove(txt + from, txt + to, strlen(txt + to) + 1);
}

bool _lv_text_is_break_char(uint32_t letter)
{
    if(letter == 0) return false;
    for(const char * p = LV_TXT_BREAK_CHARS; *p; p++) {
        if((uint32_t)(uint8_t)*p == letter) return true;
    }
    return false;
}

static bool is_line_break(uint32_t letter)
{
    return letter == '\n' || letter == '\r';
}

/* Advance of one character, 0 for line breaks. */
static int32_t char_width(const lv_font_t * font, uint32_t letter, uint32_t letter_next)
{
    if(is_line_break(letter)) return 0;
    return lv_font_get_glyph_width(font, letter, letter_next);
}

int32_t lv_text_get_width(const char * txt, uint32_t length, const lv_font_t * font, int32_t letter_space)
{
    if(txt == NULL || font == NULL) return 0;
    int32_t width = 0;
    bool any = false;
    uint32_t i = 0;
    while(i < length && txt[i] != '\0') {
        uint32_t letter = _lv_text_encoded_next(txt, &i);
        uint32_t j = i;
        uint32_t next = (i < length) ? _lv_text_encoded_next(txt, &j) : 0;
        int32_t w = char_width(font, letter, next);
        if(w > 0) {
            width += w + letter_space;
            any = true;
        }
    }
    if(any) width -= letter_space;
    return width;
}

/* Marks the end of a word that fits; NO_FIT is returned when none of it does. */
#define NO_BREAK UINT32_MAX

/*
 * The next word of a line: its letters up to, not including, the next break character (a break
 * character alone is a word of its own). A word fits when it and the character after it fit in
 * `room`, so a word followed by a space needs room for that space too. Returns the word's length in
 * bytes and its width in *width; 0 when it does not fit, unless `split` allows cutting it where
 * it stops fitting.
 */
static uint32_t next_word(const char * txt, const lv_font_t * font, int32_t letter_space, int32_t room,
                          bool split, int32_t * width)
{
    *width = 0;
    uint32_t i = 0;
    uint32_t cut = NO_BREAK;      /* first character that did not fit */
    int32_t w = 0;                /* width so far, with a letter space after each visible letter */
    uint32_t letters = 0;
    uint32_t next_i = 0;
    uint32_t letter = _lv_text_encoded_next(txt, &next_i);
    uint32_t letter_next = 0;
    while(txt[i] != '\0') {
        uint32_t j = next_i;
        letter_next = _lv_text_encoded_next(txt, &j);
        letters++;
        int32_t lw = char_width(font, letter, letter_next);
        w += lw;
        if(lw > 0) w += letter_space;
        if(cut == NO_BREAK && w - letter_space > room) cut = i;
        if(is_line_break(letter) || _lv_text_is_break_char(letter)) {
            if(i == 0 && cut == NO_BREAK) *width = w;
            letters--;
            break;
        }
        if(cut == NO_BREAK) *width = w;
        i = next_i;
        next_i = j;
        letter = letter_next;
    }
    if(cut == NO_BREAK) {
        if(letters == 0 || (letter == '\r' && letter_next == '\n')) i = next_i;
        return i;
    }
    if(split) return cut;
    *width = 0;
    return 0;
}

uint32_t _lv_text_get_next_line(const char * txt, const lv_font_t * font, int32_t letter_space, int32_t max_width,
                                int32_t * used_width, lv_text_flag_t flag)
{
    if(used_width) *used_width = 0;
    if(txt == NULL || font == NULL || txt[0] == '\0') return 0;
    bool wrap = !(flag & (LV_TEXT_FLAG_EXPAND | LV_TEXT_FLAG_FIT)) && max_width < LV_COORD_MAX;

    uint32_t i = 0;
    if(!wrap) {
        while(txt[i] != '\0' && !is_line_break((uint8_t)txt[i])) i++;
        if(txt[i] == '\r' && txt[i + 1] == '\n') i += 2;
        else if(txt[i] != '\0') i++;
    }
    else {
        /* Words are taken while they fit; the first word of a line is cut if it alone is too wide. */
        int32_t room = max_width;
        while(txt[i] != '\0' && room > 0) {
            int32_t word_w = 0;
            uint32_t n = next_word(&txt[i], font, letter_space, room, i == 0, &word_w);
            room -= word_w;
            if(n == 0) break;
            i += n;
            if(is_line_break((uint8_t)txt[0])) {
                if(txt[0] == '\r' && txt[i] == '\n') i++;
                break;
            }
            if(is_line_break((uint8_t)txt[i])) {
                if(txt[i] == '\r' && txt[i + 1] == '\n') i++;
                i++;
                break;
            }
        }
        /* At least one character per line, however narrow. */
        if(i == 0) _lv_text_encoded_next(txt, &i);
    }
    if(used_width) *used_width = lv_text_get_width(txt, i, font, letter_space);
    return i;
}

void lv_text_get_size(lv_point_t * size_res, const char * text, const lv_font_t * font, int32_t letter_space,
                      int32_t line_space, int32_t max_width, lv_text_flag_t flag)
{
    if(size_res == NULL) return;
    size_res->x = 0;
    size_res->y = 0;
    if(text == NULL || font == NULL) return;
    if(flag & LV_TEXT_FLAG_EXPAND) max_width = LV_COORD_MAX;

    int32_t line_height = lv_font_get_line_height(font);
    int32_t lines = 0;
    int32_t widest = 0;
    uint32_t pos = 0;
    while(text[pos] != '\0') {
        int32_t w = 0;
        uint32_t len = _lv_text_get_next_line(&text[pos], font, letter_space, max_width, &w, flag);
        if(len == 0) break;
        if(w > widest) widest = w;
        lines++;
        pos += len;
    }
    /* A text ending in a line break has an empty last line. */
    if(pos > 0 && (text[pos - 1] == '\n' || text[pos - 1] == '\r')) lines++;
    if(lines == 0) lines = 1;

    size_res->x = widest;
    size_res->y = lines * line_height + (lines - 1) * line_space;
}
