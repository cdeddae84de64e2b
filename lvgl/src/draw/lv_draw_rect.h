/**
 * @file lv_draw_rect.h
 * Rectangle draw descriptor.
 */
#ifndef LV_DRAW_RECT_H
#define LV_DRAW_RECT_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

#include "../misc/lv_color.h"
#include "../misc/lv_area.h"
#include "../misc/lv_style.h"

/** Radius that makes the shorter side fully round. */
#define LV_RADIUS_CIRCLE 0x7FFF

typedef struct {
    int32_t radius;            /**< corner radius; LV_RADIUS_CIRCLE: fully round */

    lv_opa_t bg_opa;
    lv_color_t bg_color;

    lv_color_t border_color;
    int32_t border_width;
    lv_opa_t border_opa;
    lv_border_side_t border_side : 5; /**< LV_BORDER_SIDE_* bits (bottom 1, top 2, left 4, right 8, full 15) */
    uint8_t border_post : 1;   /**< draw the border after the children */

    lv_color_t outline_color;
    int32_t outline_width;
    int32_t outline_pad;
    lv_opa_t outline_opa;

    lv_color_t shadow_color;   /**< shadow: drawn outside the box, fading over shadow_width */
    int32_t shadow_width;
    int32_t shadow_offset_x;
    int32_t shadow_offset_y;
    int32_t shadow_spread;
    lv_opa_t shadow_opa;
} lv_draw_rect_dsc_t;

/** Defaults: white opaque background, black opaque full border of width 0, no outline or shadow. */
void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t * dsc);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_DRAW_RECT_H*/
