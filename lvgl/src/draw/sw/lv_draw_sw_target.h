/**
 * @file lv_draw_sw_target.h
 * Software renderer drawing into an RGB565 buffer (internal interface of the refresh code).
 */
#ifndef LV_DRAW_SW_TARGET_H
#define LV_DRAW_SW_TARGET_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdbool.h>
#include <stdint.h>

#include "../lv_draw.h"

/**
 * A draw target: `buf` holds the RGB565 pixels of `buf_area` (screen coordinates), `stride` pixels per
 * row. A layer (see lv_draw_sw_target_layer_create) has `buf32` instead: ARGB8888 pixels, starting
 * transparent. Only pixels inside both `clip_area` and `buf_area` are changed.
 */
typedef struct {
    uint16_t * buf;
    uint32_t * buf32;
    int32_t stride;
    lv_area_t buf_area;
    lv_area_t clip_area;
} lv_draw_sw_target_t;

/** Background, border and outline of a rectangle with rounded corners. */
void lv_draw_sw_target_rect(const lv_draw_sw_target_t * t, const lv_draw_rect_dsc_t * dsc, const lv_area_t * coords);

/**
 * The background of a rounded box (radius as in lv_draw_rect_dsc_t) kept inside another rounded box,
 * composed through a transparent 32-bit layer as a bar's indicator is where it would overflow the
 * corners of the bar.
 */
void lv_draw_sw_target_fill_in(const lv_draw_sw_target_t * t, const lv_area_t * box, int32_t radius, lv_color_t color,
                               lv_opa_t opa, const lv_area_t * holder, int32_t holder_radius);

/** Text laid out inside coords: wrapped at its width (unless LV_TEXT_FLAG_EXPAND), aligned per line. */
void lv_draw_sw_target_label(const lv_draw_sw_target_t * t, const lv_draw_label_dsc_t * dsc, const lv_area_t * coords);

/** An image placed at coords' top-left corner (tiled if dsc->tile), clipped to coords. */
void lv_draw_sw_target_image(const lv_draw_sw_target_t * t, const lv_draw_image_dsc_t * dsc, const lv_area_t * coords);

/** An arc (anti-aliased), optionally with rounded ends. */
void lv_draw_sw_target_arc(const lv_draw_sw_target_t * t, const lv_draw_arc_dsc_t * dsc);

/** A straight line of the given width (anti-aliased), optionally with rounded ends. */
void lv_draw_sw_target_line(const lv_draw_sw_target_t * t, const lv_draw_line_dsc_t * dsc);

/** Fill an area with a colour at an opacity (used for backgrounds of whole buffers). */
void lv_draw_sw_target_fill(const lv_draw_sw_target_t * t, const lv_area_t * area, lv_color_t color, lv_opa_t opa);

/**
 * A transparent ARGB8888 layer over `area` (clipped to the parent's clip area) for the children of a
 * clip-corner box in the rows of its rounded corners: drawing into it mixes in 8-bit colour with alpha,
 * as the reference renderer's layers do. Shadows and lines are not drawn into layers.
 * @return false when there is nothing to draw (empty area, no memory)
 */
bool lv_draw_sw_target_layer_create(const lv_draw_sw_target_t * parent, const lv_area_t * area,
                                    lv_draw_sw_target_t * layer);

/**
 * Compose a layer onto its parent, its alpha first cut to the rounded box `coords` (radius as in
 * lv_draw_rect_dsc_t), and free it.
 */
void lv_draw_sw_target_layer_compose(const lv_draw_sw_target_t * parent, lv_draw_sw_target_t * layer,
                                     const lv_area_t * coords, int32_t radius);

/** sin of a whole number of degrees in 1/32768 (shared by the renderer and the widgets' geometry). */
int32_t lv_draw_sw_sin(int32_t deg);

/** Convert a colour to RGB565 and back (for tests and snapshots). */
uint16_t lv_draw_sw_color_to_rgb565(lv_color_t c);
lv_color_t lv_draw_sw_rgb565_to_color(uint16_t px);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_DRAW_SW_TARGET_H*/
