/**
 * @file lv_conf.h
 * Configuration of the graphics library for the station's display (also used when a
 * real LVGL 9.1 checkout is built instead of the project's layer).
 */
#ifndef LV_CONF_H
#define LV_CONF_H

/*====================
   COLOR SETTINGS
 *====================*/

/* 16-bit RGB565 panels */
#define LV_COLOR_DEPTH 16

/*=========================
   STDLIB WRAPPER SETTINGS
 *=========================*/

#define LV_USE_STDLIB_MALLOC LV_STDLIB_CLIB
#define LV_USE_STDLIB_STRING LV_STDLIB_CLIB
#define LV_USE_STDLIB_SPRINTF LV_STDLIB_CLIB

/*====================
   HAL SETTINGS
 *====================*/

/* Display refresh and input device read period [ms] */
#define LV_DEF_REFR_PERIOD 33

/* Dots per inch, used to scale the default theme's sizes */
#define LV_DPI_DEF 130

/*=================
 * IMAGE CACHES
 *=================*/

/* Decoded images kept, in bytes: every asset of the display program (about 1.7 MB decoded as
 * ARGB8888) fits, so each is decoded once and not again on every redraw. */
#define LV_CACHE_DEF_SIZE (4 * 1024 * 1024)

/* Image headers kept (size and format without decoding), more than the program's assets. */
#define LV_IMAGE_HEADER_CACHE_DEF_CNT 64

/*=================
 * OPERATING SYSTEM
 *=================*/

#define LV_USE_OS LV_OS_PTHREAD

/*==================
 * LOG AND ASSERTS
 *==================*/

/* Warnings and errors of the library go to the program's logger (the display bring-up registers
 * the print callback); the lines carry no time stamp (the logger has its own) but the file and line
 * that logged them, which the logger shows with the function as the line's source. */
#define LV_USE_LOG 1
#define LV_LOG_LEVEL LV_LOG_LEVEL_WARN
#define LV_LOG_PRINTF 0
#define LV_LOG_USE_TIMESTAMP 0
#define LV_LOG_USE_FILE_LINE 1

/* A failed check ends the process instead of spinning with a frozen panel: its supervisor
 * starts it again. */
#define LV_USE_ASSERT_NULL 1
#define LV_USE_ASSERT_MALLOC 1
#define LV_ASSERT_HANDLER_INCLUDE <stdlib.h>
#define LV_ASSERT_HANDLER abort();

/*==================
 *   FONT USAGE
 *===================*/

/* The project's fonts, compiled with the program */
#define LV_FONT_CUSTOM_DECLARE LV_FONT_DECLARE(fontLight31) LV_FONT_DECLARE(fontLight54) \
    LV_FONT_DECLARE(fontMedium31) LV_FONT_DECLARE(fontBold32) LV_FONT_DECLARE(fontBold44)

#define LV_FONT_MONTSERRAT_14 0
#define LV_FONT_DEFAULT &fontMedium31

/*=================
 *  TEXT SETTINGS
 *=================*/

#define LV_TXT_ENC LV_TXT_ENC_UTF8

/*==================
 * WIDGETS
 *================*/

#define LV_WIDGETS_HAS_DEFAULT_VALUE 1
#define LV_USE_ARC 1
#define LV_USE_BAR 1
#define LV_USE_BUTTON 1
#define LV_USE_IMAGE 1
#define LV_USE_LABEL 1
#define LV_LABEL_TEXT_SELECTION 1
#define LV_LABEL_LONG_TXT_HINT 1
#define LV_USE_LINE 1
#define LV_USE_SPINNER 1

/*==================
 * THEMES
 *==================*/

#define LV_USE_THEME_DEFAULT 1
#define LV_THEME_DEFAULT_DARK 0
#define LV_THEME_DEFAULT_GROW 1
#define LV_THEME_DEFAULT_TRANSITION_TIME 80

/*==================
 * LAYOUTS
 *==================*/

#define LV_USE_FLEX 1
#define LV_USE_GRID 1

/*=====================
 * 3RD PARTS LIBRARIES
 *====================*/

/* Files are read through stdio, with the drive letter 'A' ("A:/path/to/file") */
#define LV_USE_FS_STDIO 1
#define LV_FS_STDIO_LETTER 'A'
#define LV_FS_STDIO_PATH ""
#define LV_FS_STDIO_CACHE_SIZE 0

/* PNG images through libpng */
#define LV_USE_LIBPNG 1

/*==================
 * DEVICES
 *==================*/

/* The display programs bring their own DRM display and evdev keypad (hmiManager/drivers), so
 * LVGL's own drivers stay out. */
#define LV_USE_LINUX_DRM 0
#define LV_USE_EVDEV 0

/*==================
 * EXAMPLES AND DEMOS
 *==================*/

#define LV_BUILD_EXAMPLES 0

#endif /* LV_CONF_H */
