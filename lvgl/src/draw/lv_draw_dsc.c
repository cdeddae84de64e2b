/**
 * @file lv_draw_dsc.c
 * Defaults of the draw descriptors.
 */
#include "lv_draw.h"

#include <string.h>

#include "../libs/lv_image_source.h"

static lv_color_t rgb(uint8_t r, uint8_t g, uint8_t b)
{
    lv_color_t c;
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
}

void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t * dsc)
{
    memset(dsc, 0, sizeof(*dsc));
    dsc->bg_color = rgb(0xFF, 0xFF, 0xFF);
    dsc->bg_opa = LV_OPA_COVER;
    dsc->border_color = rgb(0, 0, 0);
    dsc->border_opa = LV_OPA_COVER;
    dsc->border_side = 0x0F;
    dsc->outline_color = rgb(0, 0, 0);
    dsc->outline_opa = LV_OPA_COVER;
    dsc->shadow_color = rgb(0, 0, 0);
    dsc->shadow_opa = LV_OPA_COVER;
}

void lv_draw_label_dsc_init(lv_draw_label_dsc_t * dsc)
{
    memset(dsc, 0, sizeof(*dsc));
    dsc->font = lv_font_default();
    dsc->color = rgb(0, 0, 0);
    dsc->sel_start = LV_DRAW_LABEL_NO_TXT_SEL;
    dsc->sel_end = LV_DRAW_LABEL_NO_TXT_SEL;
    dsc->sel_color = rgb(0, 0, 0);
    dsc->sel_bg_color = rgb(0x00, 0x00, 0xFF);
    dsc->opa = LV_OPA_COVER;
    dsc->align = LV_TEXT_ALIGN_AUTO;
    dsc->flag = LV_TEXT_FLAG_NONE;
}

void lv_draw_image_dsc_init(lv_draw_image_dsc_t * dsc)
{
    memset(dsc, 0, sizeof(*dsc));
    dsc->recolor = rgb(0, 0, 0);
    dsc->opa = LV_OPA_COVER;
    dsc->scale_x = 256;
    dsc->scale_y = 256;
    dsc->antialias = 1;
}

void lv_draw_arc_dsc_init(lv_draw_arc_dsc_t * dsc)
{
    memset(dsc, 0, sizeof(*dsc));
    dsc->width = 1;
    dsc->start_angle = 0;
    dsc->end_angle = 360;
    dsc->opa = LV_OPA_COVER;
    dsc->color = rgb(0, 0, 0);
}

void lv_draw_line_dsc_init(lv_draw_line_dsc_t * dsc)
{
    memset(dsc, 0, sizeof(*dsc));
    dsc->width = 1;
    dsc->opa = LV_OPA_COVER;
    dsc->color = rgb(0, 0, 0);
}

lv_image_src_t lv_image_src_get_type(const void * src)
{
    if(src == NULL) return LV_IMAGE_SRC_UNKNOWN;
    const uint8_t * u8 = (const uint8_t *)src;
    /* Texts start with a printable byte (files) or a UTF-8 lead byte (symbols); an lv_image_dsc_t
     * starts with the header's magic byte, below both. */
    if(u8[0] >= 0x20 && u8[0] <= 0x7F) return LV_IMAGE_SRC_FILE;
    if(u8[0] >= 0x80) return LV_IMAGE_SRC_SYMBOL;
    return LV_IMAGE_SRC_VARIABLE;
}
