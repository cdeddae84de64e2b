/**
 * @file lv_theme_default.h
 * The default theme (light or dark) with a primary and a secondary colour.
 */
#ifndef LV_THEME_DEFAULT_H
#define LV_THEME_DEFAULT_H

#ifdef __cplusplus
extern "C" {
#endif

#include "../lv_theme.h"

lv_theme_t * lv_theme_default_init(lv_display_t * disp, lv_color_t color_primary, lv_color_t color_secondary,
                                   bool dark, const lv_font_t * font);
lv_theme_t * lv_theme_default_get(void);
bool lv_theme_default_is_inited(void);
void lv_theme_default_deinit(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_THEME_DEFAULT_H */
