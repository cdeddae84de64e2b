/**
 * @file lv_headless.h
 * A display without hardware: frames are kept in memory and can be written as PNG.
 */
#ifndef LV_HEADLESS_H
#define LV_HEADLESS_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

#include "../../display/lv_display.h"

/** Create a w x h display; flushes copy into an RGB565 frame buffer. */
lv_display_t * lv_headless_create(int32_t w, int32_t h);

/** Write the current frame as an 8-bit RGB PNG. */
lv_result_t lv_headless_snapshot_png(lv_display_t * disp, const char * path);

/**
 * The frame buffer of a headless display (RGB565, stride = width), or NULL for another display.
 * Valid until the display is deleted.
 */
const uint16_t * lv_headless_get_frame(lv_display_t * disp, int32_t * w, int32_t * h);

/** Number of flushes the display has received. */
uint32_t lv_headless_get_flush_count(lv_display_t * disp);

/**
 * Write an RGB565 buffer as a PNG file (used by the headless display and tests).
 * @param stride pixels per row
 */
lv_result_t lv_headless_write_png_rgb565(const char * path, const uint16_t * px, int32_t w, int32_t h,
                                         int32_t stride);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_HEADLESS_H*/
