/**
 * @file lvgl.h
 * The project's graphics library: include this file only.
 */
#ifndef LVGL_H
#define LVGL_H

#ifdef __cplusplus
extern "C" {
#endif

#define LVGL_VERSION_MAJOR 9
#define LVGL_VERSION_MINOR 1
#define LVGL_VERSION_PATCH 0
#define LVGL_VERSION_INFO ""

#include "src/lv_conf_internal.h"

#include "src/misc/lv_types.h"
#include "src/misc/lv_log.h"
#include "src/misc/lv_assert.h"
#include "src/stdlib/lv_mem.h"
#include "src/misc/lv_color.h"
#include "src/misc/lv_area.h"
#include "src/misc/lv_text.h"
#include "src/misc/lv_timer.h"
#include "src/misc/lv_anim.h"
#include "src/misc/lv_event.h"
#include "src/misc/lv_style.h"
#include "src/misc/lv_bidi.h"
#include "src/tick/lv_tick.h"
#include "src/font/lv_font.h"
#include "src/font/lv_font_fmt_txt.h"
#include "src/draw/lv_draw.h"
#include "src/display/lv_display.h"
#include "src/indev/lv_indev.h"
#include "src/core/lv_obj.h"
#include "src/core/lv_group.h"
#include "src/core/lv_refr.h"
#include "src/layouts/lv_layout.h"
#include "src/themes/lv_theme.h"
#include "src/themes/default/lv_theme_default.h"
#include "src/widgets/label/lv_label.h"
#include "src/widgets/image/lv_image.h"
#include "src/widgets/button/lv_button.h"
#include "src/widgets/bar/lv_bar.h"
#include "src/widgets/line/lv_line.h"
#include "src/widgets/arc/lv_arc.h"
#include "src/widgets/spinner/lv_spinner.h"
#include "src/lv_init.h"
#include "fonts/lv_fonts_project.h"

/* True when this library is version x.y.z or a later minor/patch of the same major version. */
#define LV_VERSION_CHECK(x,y,z) (x == LVGL_VERSION_MAJOR && (y < LVGL_VERSION_MINOR || (y == LVGL_VERSION_MINOR && z <= LVGL_VERSION_PATCH)))

static inline int lv_version_major(void) { return LVGL_VERSION_MAJOR; }
static inline int lv_version_minor(void) { return LVGL_VERSION_MINOR; }
static inline int lv_version_patch(void) { return LVGL_VERSION_PATCH; }
static inline const char * lv_version_info(void) { return LVGL_VERSION_INFO; }

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LVGL_H */
