/**
 * @file lv_draw_line.h
 * Line draw descriptor.
 */
#ifndef LV_DRAW_LINE_H
#define LV_DRAW_LINE_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

#include "../misc/lv_color.h"
#include "../misc/lv_area.h"

typedef struct {
    lv_point_precise_t p1;
    lv_point_precise_t p2;
    lv_color_t color;
    int32_t width;
    int32_t dash_width;     /**< dashes: horizontal and vertical lines only */
    int32_t dash_gap;
    lv_opa_t opa;
    uint8_t round_start : 1;
    uint8_t round_end : 1;
    uint8_t raw_end : 1;    /**< skew lines: not cut square at the points */
} lv_draw_line_dsc_t;

/** Defaults: black, width 1, opaque, square ends. */
void lv_draw_line_dsc_init(lv_draw_line_dsc_t * dsc);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_DRAW_LINE_H*/
