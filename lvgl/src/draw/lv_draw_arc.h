/**
 * @file lv_draw_arc.h
 * Arc draw descriptor.
 */
#ifndef LV_DRAW_ARC_H
#define LV_DRAW_ARC_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

#include "../misc/lv_color.h"
#include "../misc/lv_area.h"

typedef struct {
    lv_color_t color;
    int32_t width;          /**< thickness of the arc, measured inwards from radius */
    lv_value_precise_t start_angle;    /**< degrees, 0 = 3 o'clock, growing clockwise */
    lv_value_precise_t end_angle;
    lv_point_t center;
    uint16_t radius;        /**< outer radius */
    const void * img_src;   /**< accepted, not used */
    lv_opa_t opa;
    uint8_t rounded : 1;    /**< round the two ends */
} lv_draw_arc_dsc_t;

/** Defaults: black, width 1, opaque, 0..360 degrees. */
void lv_draw_arc_dsc_init(lv_draw_arc_dsc_t * dsc);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_DRAW_ARC_H*/
