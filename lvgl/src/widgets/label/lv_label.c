/**
 * @file lv_label.c
 * Labels: UTF-8 text measured with the font's metrics.
 */
#include "../../core/lv_obj_private.h"
#include "../../misc/lv_unsupported_private.h"
#include <stdarg.h>
#include <stdio.h>

#define LV_LABEL_DEFAULT_TEXT "Text"

typedef struct {
    lv_obj_t obj;
    char * text;
    char * dotted;      /**< LV_LABEL_LONG_DOT: the text as shown and told, cut and ending in dots (NULL: not cut) */
    lv_label_long_mode_t long_mode;
    uint8_t static_txt : 1;
    uint32_t sel_start;
    uint32_t sel_end;
    lv_point_t offset;  /**< where scrolling text has moved to */
} lv_label_t;

/* Scrolling text moves at 40 px a second (taking 0.3 s to 10 s a way) unless the style's
 * anim_duration says how long a way takes; it waits 0.3 s at each end, and a circular one goes round
 * with three spaces between the text's end and its start. */
#define LV_LABEL_DEF_SCROLL_SPEED lv_anim_speed_clamped(40, 300, 10000)
#define LV_LABEL_SCROLL_DELAY 300

static void lv_label_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj);
static void lv_label_destructor(const lv_obj_class_t * class_p, lv_obj_t * obj);
static void lv_label_draw(lv_obj_t * obj, lv_layer_t * layer);
static void lv_label_self_size(lv_obj_t * obj, lv_point_t * size);
static void lv_label_event(const lv_obj_class_t * class_p, lv_event_t * e);
static void scroll_refresh(lv_obj_t * obj);
static bool is_unwrapped(const lv_label_t * label);
static bool is_scrolling(const lv_label_t * label);

const lv_obj_class_t lv_label_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = lv_label_constructor,
    .destructor_cb = lv_label_destructor,
    .draw_cb = lv_label_draw,
    .self_size_cb = lv_label_self_size,
    .event_cb = lv_label_event,
    .name = "label",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .instance_size = sizeof(lv_label_t),
};

lv_obj_t * lv_label_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_label_class, parent);
    if(obj) lv_obj_class_init_obj(obj);
    return obj;
}

static void dots_refresh(lv_obj_t * obj);

static void refr_text(lv_obj_t * obj)
{
    lv_obj_invalidate(obj);
    lv_obj_refresh_self_size(obj);
    lv_obj_mark_layout_as_dirty(obj);
    scroll_refresh(obj);
    dots_refresh(obj);
}

/* The text as it is shown, measured and told by lv_label_get_text. */
static char * shown_text(const lv_label_t * label)
{
    return label->dotted ? label->dotted : label->text;
}

/* The whole text comes back, to be cut again where the label's new size or style says. */
static void revert_dots(lv_label_t * label)
{
    free(label->dotted);
    label->dotted = NULL;
}

/* A text edited or set again while it is cut keeps its dots for good: the cut text becomes the text. */
static void adopt_dots(lv_label_t * label)
{
    if(label->dotted == NULL) return;
    if(!label->static_txt) free(label->text);
    label->text = label->dotted;
    label->static_txt = 0;
    label->dotted = NULL;
}

static void set_ofs_x_anim(void * obj, int32_t v)
{
    ((lv_label_t *)obj)->offset.x = v;
    lv_obj_invalidate(obj);
}

static void set_ofs_y_anim(void * obj, int32_t v)
{
    ((lv_label_t *)obj)->offset.y = v;
    lv_obj_invalidate(obj);
}

/* Starts the scrolling of one axis from `start` to `end` over `anim_time`, carrying on from where a
 * scrolling of that axis already is (the time into its way, and, back and forth, its direction). */
static void scroll_start(lv_obj_t * obj, lv_anim_exec_xcb_t exec_cb, int32_t start, int32_t end, uint32_t anim_time,
                         bool back_and_forth)
{
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
    if(back_and_forth) {
        lv_anim_set_playback_delay(&a, LV_LABEL_SCROLL_DELAY);
        lv_anim_set_repeat_delay(&a, a.playback_delay);
    }
    lv_anim_set_values(&a, start, end);
    lv_anim_set_exec_cb(&a, exec_cb);
    if(!back_and_forth) lv_anim_set_duration(&a, anim_time);

    lv_anim_t * anim_cur = lv_anim_get(obj, exec_cb);
    int32_t act_time = anim_cur ? anim_cur->act_time : 0;
    bool playback_now = back_and_forth && anim_cur && anim_cur->playback_now;
    /* As 9.1 does: back and forth, compared with lv_anim_init's 500 ms rather than the scrolling's
     * own time; going round, with its own time, which as a speed is negative: such scrolling starts
     * again from its start. */
    if(act_time < a.duration) {
        a.act_time = act_time;
        a.early_apply = 0;
        if(playback_now) {
            a.playback_now = 1;
            a.start_value = end;
            a.end_value = start;
        }
    }
    if(back_and_forth) {
        lv_anim_set_duration(&a, anim_time);
        lv_anim_set_playback_duration(&a, a.duration);
    }
    lv_anim_start(&a);
}

/* Scrolling labels move text that does not fit: sideways when it is wider than the box, else up
 * when it is higher. Other modes show the text where it is. */
static void scroll_refresh(lv_obj_t * obj)
{
    lv_label_t * label = (lv_label_t *)obj;
    if(!is_scrolling(label) || label->text == NULL) return;
    lv_area_t txt_coords;
    lv_obj_get_content_coords(obj, &txt_coords);
    const lv_font_t * font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    int32_t letter_space = lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN);
    int32_t line_space = lv_obj_get_style_text_line_space(obj, LV_PART_MAIN);
    lv_point_t size;
    lv_text_get_size(&size, label->text, font, letter_space, line_space, LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);

    uint32_t anim_time = lv_obj_get_style_anim_duration(obj, LV_PART_MAIN);
    if(anim_time == 0) anim_time = LV_LABEL_DEF_SCROLL_SPEED;
    bool back_and_forth = label->long_mode == LV_LABEL_LONG_SCROLL;
    int32_t box_w = lv_area_get_width(&txt_coords);
    int32_t box_h = lv_area_get_height(&txt_coords);
    int32_t line_h = lv_font_get_line_height(font);

    bool hor = size.x > box_w;
    if(hor) {
        int32_t end = back_and_forth ? box_w - size.x
                      : -size.x - lv_font_get_glyph_width(font, ' ', ' ') * LV_LABEL_WAIT_CHAR_COUNT;
        scroll_start(obj, set_ofs_x_anim, 0, end, anim_time, back_and_forth);
    }
    else {
        lv_anim_delete(obj, set_ofs_x_anim);
        label->offset.x = 0;
    }
    if(size.y > box_h && !hor) {
        int32_t end = back_and_forth ? box_h - size.y - line_h : -size.y - line_h;
        scroll_start(obj, set_ofs_y_anim, 0, end, anim_time, back_and_forth);
    }
    else {
        lv_anim_delete(obj, set_ofs_y_anim);
        label->offset.y = 0;
    }
    lv_obj_invalidate(obj);
}

/* A new size or style moves the scrolling's ends and the place of the dots. */
static void lv_label_event(const lv_obj_class_t * class_p, lv_event_t * e)
{
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    lv_event_code_t code = lv_event_get_code(e);
    if(code == LV_EVENT_STYLE_CHANGED || code == LV_EVENT_SIZE_CHANGED) {
        lv_obj_t * obj = lv_event_get_current_target(e);
        lv_label_t * label = (lv_label_t *)obj;
        if(label->text == NULL) return;
        /* A new size is redrawn where it was and where it is by the layout that gave it. */
        if(code == LV_EVENT_STYLE_CHANGED) lv_obj_invalidate(obj);
        lv_obj_refresh_self_size(obj);
        lv_obj_mark_layout_as_dirty(obj);
        scroll_refresh(obj);
        dots_refresh(obj);
    }
}

static void free_text(lv_label_t * label)
{
    revert_dots(label);
    if(!label->static_txt) free(label->text);
    label->text = NULL;
}

void lv_label_set_text(lv_obj_t * obj, const char * text)
{
    if(obj == NULL) return;
    lv_label_t * label = (lv_label_t *)obj;
    /* The label's own text (NULL, or what lv_label_get_text gave) is taken as it is shown. */
    if(text == NULL) text = shown_text(label) ? shown_text(label) : "";
    if(text == label->dotted) adopt_dots(label);
    if(label->text == text && !label->static_txt) {
        refr_text(obj);
        return;
    }
    char * copy = strdup(text);
    if(copy == NULL) return;
    free_text(label);
    label->text = copy;
    label->static_txt = 0;
    refr_text(obj);
}

void lv_label_set_text_fmt(lv_obj_t * obj, const char * fmt, ...)
{
    if(obj == NULL || fmt == NULL) return;
    lv_label_t * label = (lv_label_t *)obj;
    va_list args;
    va_start(args, fmt);
    va_list args2;
    va_copy(args2, args);
    int len = vsnprintf(NULL, 0, fmt, args);
    va_end(args);
    if(len < 0) {
        va_end(args2);
        return;
    }
    char * buf = malloc((size_t)len + 1);
    if(buf == NULL) {
        va_end(args2);
        return;
    }
    vsnprintf(buf, (size_t)len + 1, fmt, args2);
    va_end(args2);
    free_text(label);
    label->text = buf;
    label->static_txt = 0;
    refr_text(obj);
}

void lv_label_set_text_static(lv_obj_t * obj, const char * text)
{
    if(obj == NULL) return;
    lv_label_t * label = (lv_label_t *)obj;
    if(text == NULL) text = "";
    /* The label's own buffer (as lv_label_get_text gave it) is not the caller's to keep: it stays
     * the label's, rather than being freed under the label. */
    if(text == label->dotted) adopt_dots(label);
    if(text == label->text && !label->static_txt) {
        refr_text(obj);
        return;
    }
    free_text(label);
    label->text = (char *)text;
    label->static_txt = 1;
    refr_text(obj);
}

void lv_label_set_long_mode(lv_obj_t * obj, lv_label_long_mode_t long_mode)
{
    lv_label_t * label = (lv_label_t *)obj;
    revert_dots(label);
    lv_anim_delete(obj, set_ofs_x_anim);
    lv_anim_delete(obj, set_ofs_y_anim);
    label->offset.x = 0;
    label->offset.y = 0;
    label->long_mode = long_mode;
    refr_text(obj);
}

void lv_label_set_text_selection_start(lv_obj_t * obj, uint32_t index)
{
    if(index != LV_LABEL_TEXT_SELECTION_OFF) lv_unsupported_warn(LV_UNSUPPORTED_TEXT_SELECTION);
    ((lv_label_t *)obj)->sel_start = index;
    lv_obj_invalidate(obj);
}

void lv_label_set_text_selection_end(lv_obj_t * obj, uint32_t index)
{
    if(index != LV_LABEL_TEXT_SELECTION_OFF) lv_unsupported_warn(LV_UNSUPPORTED_TEXT_SELECTION);
    ((lv_label_t *)obj)->sel_end = index;
    lv_obj_invalidate(obj);
}

/* A cut text is told as it is shown, with its dots. */
char * lv_label_get_text(const lv_obj_t * obj)
{
    return shown_text((const lv_label_t *)obj);
}

lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t * obj)
{
    return ((const lv_label_t *)obj)->long_mode;
}

/* Byte offset of the character with index @p char_id. */
static size_t char_to_byte(const char * txt, uint32_t char_id)
{
    uint32_t i = 0;
    for(uint32_t c = 0; c < char_id && txt[i] != '\0'; c++) _lv_text_encoded_next(txt, &i);
    return i;
}

/* Text set with lv_label_set_text_static is the caller's and is never edited. */
void lv_label_ins_text(lv_obj_t * obj, uint32_t pos, const char * txt)
{
    lv_label_t * label = (lv_label_t *)obj;
    if(txt == NULL || label->text == NULL || label->static_txt) return;
    adopt_dots(label);
    size_t old_len = strlen(label->text);
    size_t ins_len = strlen(txt);
    size_t at = pos == LV_LABEL_POS_LAST ? old_len : char_to_byte(label->text, pos);
    char * n = malloc(old_len + ins_len + 1);
    if(n == NULL) return;
    memcpy(n, label->text, at);
    memcpy(n + at, txt, ins_len);
    memcpy(n + at + ins_len, label->text + at, old_len - at + 1);
    free_text(label);
    label->text = n;
    label->static_txt = 0;
    refr_text(obj);
}

void lv_label_cut_text(lv_obj_t * obj, uint32_t pos, uint32_t cnt)
{
    lv_label_t * label = (lv_label_t *)obj;
    if(label->text == NULL || label->static_txt) return;
    adopt_dots(label);
    size_t from = char_to_byte(label->text, pos);
    size_t to = from + char_to_byte(label->text + from, cnt);
    size_t len = strlen(label->text);
    char * n = malloc(len - (to - from) + 1);
    if(n == NULL) return;
    memcpy(n, label->text, from);
    memcpy(n + from, label->text + to, len - to + 1);
    free_text(label);
    label->text = n;
    label->static_txt = 0;
    refr_text(obj);
}

static void lv_label_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_label_t * label = (lv_label_t *)obj;
    label->text = NULL;
    label->dotted = NULL;
    label->static_txt = 0;
    label->long_mode = LV_LABEL_LONG_WRAP;
    label->sel_start = LV_DRAW_LABEL_NO_TXT_SEL;
    label->sel_end = LV_DRAW_LABEL_NO_TXT_SEL;
    label->offset.x = 0;
    label->offset.y = 0;
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    lv_label_set_text(obj, LV_LABEL_DEFAULT_TEXT);
}

static void lv_label_destructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    free_text((lv_label_t *)obj);
}

static bool width_is_content(lv_obj_t * obj)
{
    return lv_obj_get_style_width(obj, LV_PART_MAIN) == LV_SIZE_CONTENT && !obj->w_layout;
}

/* Clipped and scrolling text is laid out on its own lines only, never wrapped at the width. */
static bool is_unwrapped(const lv_label_t * label)
{
    return label->long_mode == LV_LABEL_LONG_SCROLL || label->long_mode == LV_LABEL_LONG_SCROLL_CIRCULAR ||
           label->long_mode == LV_LABEL_LONG_CLIP;
}

static bool is_scrolling(const lv_label_t * label)
{
    return label->long_mode == LV_LABEL_LONG_SCROLL || label->long_mode == LV_LABEL_LONG_SCROLL_CIRCULAR;
}

/* How the text is broken into lines in the label's box: not at the width when unwrapped, nor when
 * the box is as wide as its text (and no maximum width narrows it). */
static lv_text_flag_t text_flags(lv_obj_t * obj)
{
    lv_text_flag_t flag = LV_TEXT_FLAG_NONE;
    if(is_unwrapped((lv_label_t *)obj)) flag |= LV_TEXT_FLAG_EXPAND;
    if(width_is_content(obj) && lv_obj_get_style_max_width(obj, LV_PART_MAIN) == LV_COORD_MAX) flag |= LV_TEXT_FLAG_FIT;
    return flag;
}

/* A content-sized label is as wide as its text's longest line, up to its maximum width (as the style
 * holds it), where the text wraps. */
static void lv_label_self_size(lv_obj_t * obj, lv_point_t * size)
{
    lv_label_t * label = (lv_label_t *)obj;
    const lv_font_t * font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    int32_t letter_space = lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN);
    int32_t line_space = lv_obj_get_style_text_line_space(obj, LV_PART_MAIN);
    lv_text_flag_t flag = is_unwrapped(label) ? LV_TEXT_FLAG_EXPAND : LV_TEXT_FLAG_NONE;
    int32_t max_w = width_is_content(obj) ? LV_COORD_MAX : lv_obj_get_content_width(obj);
    max_w = LV_MIN(max_w, lv_obj_get_style_max_width(obj, LV_PART_MAIN));
    const char * text = shown_text(label);
    lv_text_get_size(size, text ? text : "", font, letter_space, line_space, max_w, flag);
}

/* Byte offset of the letter of `text` laid out in the label at (x, y), a point taken from the label's
 * outer top left but looked up in its content area (so left and top padding move it back). On its
 * line the letter is the one whose box holds x, or the line's last one. */
static uint32_t letter_at(lv_obj_t * obj, const char * text, int32_t x, int32_t y)
{
    x -= lv_obj_get_style_pad_left(obj, LV_PART_MAIN);
    y -= lv_obj_get_style_pad_top(obj, LV_PART_MAIN);
    lv_area_t txt_coords;
    lv_obj_get_content_coords(obj, &txt_coords);
    int32_t max_w = lv_area_get_width(&txt_coords);
    const lv_font_t * font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    int32_t line_space = lv_obj_get_style_text_line_space(obj, LV_PART_MAIN);
    int32_t letter_space = lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN);
    int32_t line_h = lv_font_get_line_height(font);
    lv_text_flag_t flag = text_flags(obj);

    /* The line: the first whose bottom is at or below y, else the end of the text. The text's last
     * line counts its terminating NUL as a letter. */
    uint32_t line_start = 0;
    uint32_t line_end = 0;
    int32_t line_y = 0;
    while(text[line_start] != '\0') {
        uint32_t len = _lv_text_get_next_line(&text[line_start], font, letter_space, max_w, NULL, flag);
        if(len == 0) break;
        line_end = line_start + len;
        if(y <= line_y + line_h) {
            uint32_t last = line_end;
            if(_lv_text_encoded_prev(text, &last) != '\n' && text[line_end] == '\0') line_end++;
            break;
        }
        line_y += line_h + line_space;
        line_start = line_end;
    }

    int32_t pen = 0;
    lv_text_align_t align = lv_obj_calculate_style_text_align(obj, LV_PART_MAIN, text);
    if(align == LV_TEXT_ALIGN_CENTER || align == LV_TEXT_ALIGN_RIGHT) {
        int32_t line_w = lv_text_get_width(&text[line_start], line_end - line_start, font, letter_space);
        pen = align == LV_TEXT_ALIGN_CENTER ? max_w / 2 - line_w / 2 : max_w - line_w;
    }
    const char * line = &text[line_start];
    uint32_t i = 0;
    uint32_t i_act = 0;
    while(line_end > 0 && line_start + i < line_end) {
        uint32_t letter = _lv_text_encoded_next(line, &i);
        uint32_t letter_next = letter != '\0' ? _lv_text_encoded_next(&line[i], NULL) : 0;
        int32_t gw = lv_font_get_glyph_width(font, letter, letter_next);
        if(x < pen + gw || line_start + i == line_end || line[i_act] == '\0') {
            i = i_act;
            break;
        }
        pen += gw + letter_space;
        i_act = i;
    }
    return line_start + i;
}

/* LV_LABEL_LONG_DOT: a text higher than the box (and more than one line and three letters long) is
 * cut where three dots still fit at the end of the last line that shows, and ends in them. The
 * place comes from the box as it is when the text, mode, size or style is set. */
static void dots_refresh(lv_obj_t * obj)
{
    lv_label_t * label = (lv_label_t *)obj;
    revert_dots(label);
    if(label->long_mode != LV_LABEL_LONG_DOT || label->text == NULL) return;
    const char * text = label->text;
    lv_area_t txt_coords;
    lv_obj_get_content_coords(obj, &txt_coords);
    const lv_font_t * font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    int32_t letter_space = lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN);
    int32_t line_space = lv_obj_get_style_text_line_space(obj, LV_PART_MAIN);
    int32_t line_h = lv_font_get_line_height(font);
    int32_t box_h = lv_area_get_height(&txt_coords);
    lv_point_t size;
    lv_text_get_size(&size, text, font, letter_space, line_space, lv_area_get_width(&txt_coords), text_flags(obj));
    if(size.y <= box_h || size.y <= line_h || _lv_text_get_encoded_length(text) <= 3) return;

    int32_t x = lv_area_get_width(&txt_coords) - (lv_font_get_glyph_width(font, '.', '.') + letter_space) * 3;
    /* The bottom of the last whole line, or of the line the box cuts when that line mostly shows. */
    int32_t y_overed = box_h % (line_h + line_space);
    int32_t y = y_overed >= line_h ? box_h - y_overed + line_h : box_h - y_overed - line_space;
    uint32_t end = letter_at(obj, text, x, y);
    /* Room for the three dots inside the text. */
    size_t txt_len = strlen(text);
    while(end > 0 && end + 3 > txt_len) _lv_text_encoded_prev(text, &end);
    char * out = malloc(end + 4);
    if(out == NULL) return;
    memcpy(out, text, end);
    memcpy(out + end, "...", 4);
    label->dotted = out;
}

static void lv_label_draw(lv_obj_t * obj, lv_layer_t * layer)
{
    lv_obj_draw_base(obj, layer);
    lv_label_t * label = (lv_label_t *)obj;
    if(shown_text(label) == NULL || shown_text(label)[0] == '\0') return;
    lv_area_t txt_coords;
    lv_obj_get_content_coords(obj, &txt_coords);
    lv_area_t clip;
    if(!_lv_area_intersect(&clip, &txt_coords, &layer->target.clip_area)) return;

    lv_draw_label_dsc_t dsc;
    lv_draw_label_dsc_init(&dsc);
    dsc.text = shown_text(label);
    lv_obj_init_draw_label_dsc(obj, LV_PART_MAIN, &dsc);
    if(dsc.opa <= LV_OPA_MIN) return;
    dsc.flag |= text_flags(obj);
    if(is_scrolling(label)) {
        lv_point_t size;
        lv_text_get_size(&size, label->text, dsc.font, dsc.letter_space, dsc.line_space, LV_COORD_MAX, dsc.flag);
        /* Text wider than the box starts at its left edge whatever the alignment. */
        if(size.x > lv_area_get_width(&txt_coords) &&
           (dsc.align == LV_TEXT_ALIGN_CENTER || dsc.align == LV_TEXT_ALIGN_RIGHT)) {
            dsc.align = LV_TEXT_ALIGN_LEFT;
        }
    }
    dsc.ofs_x = label->offset.x;
    dsc.ofs_y = label->offset.y;

    /* Scrolling text stays inside the box; otherwise glyphs may reach out of it as far as the
     * object's drawing area goes. */
    lv_draw_sw_target_t t = layer->target;
    if(is_scrolling(label)) t.clip_area = clip;
    lv_draw_sw_target_label(&t, &dsc, &txt_coords);

    /* Going round, the text follows itself: to the right of its end, or below its last line. */
    if(label->long_mode == LV_LABEL_LONG_SCROLL_CIRCULAR) {
        lv_point_t size;
        lv_text_get_size(&size, label->text, dsc.font, dsc.letter_space, dsc.line_space, LV_COORD_MAX, dsc.flag);
        if(size.x > lv_area_get_width(&txt_coords)) {
            dsc.ofs_x = label->offset.x + size.x +
                        lv_font_get_glyph_width(dsc.font, ' ', ' ') * LV_LABEL_WAIT_CHAR_COUNT;
            dsc.ofs_y = label->offset.y;
            lv_draw_sw_target_label(&t, &dsc, &txt_coords);
        }
        if(size.y > lv_area_get_height(&txt_coords)) {
            dsc.ofs_x = label->offset.x;
            dsc.ofs_y = label->offset.y + size.y + lv_font_get_line_height(dsc.font);
            lv_draw_sw_target_label(&t, &dsc, &txt_coords);
        }
    }
}
