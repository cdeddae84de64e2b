/**
 * @file lv_unsupported_private.h
 * Features LVGL 9.1 has that this layer leaves out. Where one is asked for, the layer says so once
 * (per lv_init) on standard error instead of laying out differently without a word.
 */
#ifndef LV_UNSUPPORTED_PRIVATE_H
#define LV_UNSUPPORTED_PRIVATE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LV_UNSUPPORTED_POINTER_INPUT,
    LV_UNSUPPORTED_FLEX_WRAP,
    LV_UNSUPPORTED_FLEX_MARGIN,
    LV_UNSUPPORTED_PCT_IN_CONTENT_PARENT,
    LV_UNSUPPORTED_RTL,
    LV_UNSUPPORTED_REVERSED_BAR,
    LV_UNSUPPORTED_GRID,
    LV_UNSUPPORTED_COUNT
} lv_unsupported_t;

/** Writes the feature's warning to standard error, the first time only. */
void lv_unsupported_warn(lv_unsupported_t feature);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_UNSUPPORTED_PRIVATE_H*/
