/**
 * @file lv_unsupported_private.h
 * Features LVGL 9.1 has that this layer leaves out. Where one is asked for, the layer says so once
 * (per lv_init) on standard error instead of laying out differently without a word.
 */
#ifndef LV_UNSUPPORTED_PRIVATE_H
#define LV_UNSUPPORTED_PRIVATE_H

#include "lv_style.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LV_UNSUPPORTED_POINTER_INPUT,
    LV_UNSUPPORTED_FLEX_WRAP,
    LV_UNSUPPORTED_MARGIN,
    LV_UNSUPPORTED_PCT_IN_CONTENT_PARENT,
    LV_UNSUPPORTED_RTL,
    LV_UNSUPPORTED_GRID,
    LV_UNSUPPORTED_TRANSFORM,
    LV_UNSUPPORTED_BITMAP_MASK,
    LV_UNSUPPORTED_TEXT_DECOR,
    LV_UNSUPPORTED_TEXT_SELECTION,
    LV_UNSUPPORTED_KERNING,
    LV_UNSUPPORTED_ENCODER_INPUT,
    LV_UNSUPPORTED_PNG_IN_ARRAY,
    LV_UNSUPPORTED_GRADIENT,
    LV_UNSUPPORTED_BG_IMAGE,
    LV_UNSUPPORTED_LAYER_EFFECTS,
    LV_UNSUPPORTED_STYLE_ANIM,
    LV_UNSUPPORTED_SCROLL_SNAP,
    LV_UNSUPPORTED_DISPLAY_ROTATION,
    LV_UNSUPPORTED_COUNT
} lv_unsupported_t;

/** Reports the feature as a warning of the library's log (standard error while no print callback
 *  is registered), the first time only, with the file and line that found it. */
#define lv_unsupported_warn(feature) lv_unsupported_warn_at(feature, __FILE__, __LINE__)
void lv_unsupported_warn_at(lv_unsupported_t feature, const char * file, int line);

/** Warns when a style property the layer does not draw is given a value other than its default. */
void lv_unsupported_check_style_prop(lv_style_prop_t prop, lv_style_value_t value);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_UNSUPPORTED_PRIVATE_H*/
