/**
 * @file lv_draw_label.h
 * Label (text) draw descriptor.
 */
#ifndef LV_DRAW_LABEL_H
#define LV_DRAW_LABEL_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

#include "../misc/lv_color.h"
#include "../misc/lv_area.h"
#include "../misc/lv_text.h"
#include "../font/lv_font.h"

#define LV_DRAW_LABEL_NO_TXT_SEL (0xFFFF)

typedef struct {
    const char * text;         /**< UTF-8 text */
    const lv_font_t * font;    /**< NULL: lv_font_default() */
    uint32_t sel_start;        /**< selection is not drawn */
    uint32_t sel_end;
    lv_color_t color;
    lv_color_t sel_color;
    lv_color_t sel_bg_color;
    int32_t line_space;
    int32_t letter_space;
    int32_t ofs_x;             /**< shift of the text inside coords */
    int32_t ofs_y;
    lv_opa_t opa;
    lv_text_align_t align;     /**< LV_TEXT_ALIGN_AUTO draws as LEFT */
    lv_text_flag_t flag;       /**< LV_TEXT_FLAG_EXPAND: no wrapping at the width of coords */
} lv_draw_label_dsc_t;

/** Defaults: black, opaque, default font, left aligned, no spacing, no selection. */
void lv_draw_label_dsc_init(lv_draw_label_dsc_t * dsc);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_DRAW_LABEL_H*/
