/**
 * @file lv_text.c
 * UTF-8 decoding, line breaking and text measurement.
 */
#include "../misc/lv_text.h"

#include <string.h>

uint8_t _lv_text_encoded_size(const char * txt)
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

uint32_t _lv_text_encoded_next(const char * txt, uint32_t * i)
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

uint32_t _lv_text_encoded_prev(const char * txt, uint32_t * i)
{
    if(i == NULL || *i == 0) return 0;
    uint32_t start = *i - 1;
    /* Step back over at most three continuation bytes. */
    for(int k = 0; k < 3 && start > 0 && is_cont((uint8_t)txt[start]); k++) start--;
    uint32_t probe = start;
    uint32_t cp = _lv_text_encoded_next(txt, &probe);
    if(probe != *i) {
        /* Not a well-formed sequence ending at *i: treat the last byte alone. */
        start = *i - 1;
        cp = 0;
    }
    *i = start;
    return cp;
}

uint32_t _lv_text_get_encoded_length(const char * txt)
{
    if(txt == NULL) return 0;
    uint32_t i = 0;
    uint32_t n = 0;
    while(txt[i] != '\0') {
        _lv_text_encoded_next(txt, &i);
        n++;
    }
    return n;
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

int32_t _lv_text_get_width(const char * txt, uint32_t length, const lv_font_t * font, int32_t letter_space,
                           lv_text_flag_t flag)
{
    (void)flag;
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

uint32_t _lv_text_get_next_line(const char * txt, const lv_font_t * font, int32_t letter_space, int32_t max_width,
                                int32_t * used_width, lv_text_flag_t flag)
{
    if(used_width) *used_width = 0;
    if(txt == NULL || font == NULL || txt[0] == '\0') return 0;
    bool wrap = !(flag & (LV_TEXT_FLAG_EXPAND | LV_TEXT_FLAG_FIT)) && max_width < LV_COORD_MAX;

    int32_t width = 0;            /* width of the characters taken so far */
    bool any = false;             /* a visible character was taken */
    uint32_t i = 0;
    uint32_t brk_end = 0;         /* end of the line if it is broken at the last break character */
    int32_t brk_width = 0;        /* width of the line up to, without, that break character */

    while(txt[i] != '\0') {
        uint32_t start = i;
        uint32_t letter = _lv_text_encoded_next(txt, &i);
        if(is_line_break(letter)) {
            if(letter == '\r' && txt[i] == '\n') i++;
            if(used_width) *used_width = width;
            return i;
        }
        uint32_t j = i;
        uint32_t next = _lv_text_encoded_next(txt, &j);
        int32_t w = char_width(font, letter, next);
        int32_t new_width = width + (any && w > 0 ? letter_space : 0) + w;

        if(wrap && new_width > max_width && start > 0) {
            if(letter == ' ') {
                /* A space that does not fit hangs at the end of the line. */
                if(used_width) *used_width = width;
                return i;
            }
            if(brk_end > 0) {
                if(used_width) *used_width = brk_width;
                return brk_end;
            }
            /* One word longer than the line: break it between characters. */
            if(used_width) *used_width = width;
            return start;
        }

        if(w > 0) any = true;
        if(_lv_text_is_break_char(letter)) {
            brk_end = i;
            /* A space ending a wrapped line takes no room; other break characters stay visible. */
            brk_width = (letter == ' ') ? width : new_width;
        }
        width = new_width;
    }
    if(used_width) *used_width = width;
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
