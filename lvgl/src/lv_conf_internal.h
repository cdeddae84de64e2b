/**
 * @file lv_conf_internal.h
 * The configuration (lv_conf.h, found through the include path) and the defaults of the options
 * it leaves out. Every header of the layer sees it through lv_types.h, so a source file never
 * builds with other settings than the code that includes lvgl.h.
 */
#ifndef LV_CONF_INTERNAL_H
#define LV_CONF_INTERNAL_H

/* The choices lv_conf.h names for LV_USE_OS and LV_USE_STDLIB_*, numbered as LVGL 9.1 numbers
 * them, so that a test like `#if LV_USE_OS == LV_OS_NONE` comes out the same on either. */
#define LV_OS_NONE 0
#define LV_OS_PTHREAD 1
#define LV_OS_FREERTOS 2
#define LV_OS_CMSIS_RTOS2 3
#define LV_OS_RTTHREAD 4
#define LV_OS_WINDOWS 5
#define LV_OS_CUSTOM 255

#define LV_STDLIB_BUILTIN 0
#define LV_STDLIB_CLIB 1
#define LV_STDLIB_MICROPYTHON 2
#define LV_STDLIB_RTTHREAD 3
#define LV_STDLIB_CUSTOM 255

#include "lv_conf.h"

#ifndef LV_FONT_FMT_TXT_LARGE
#define LV_FONT_FMT_TXT_LARGE 0
#endif

#ifndef LV_USE_LOG
#define LV_USE_LOG 0
#endif
#ifndef LV_LOG_LEVEL
#define LV_LOG_LEVEL LV_LOG_LEVEL_WARN
#endif
#ifndef LV_LOG_PRINTF
#define LV_LOG_PRINTF 0
#endif
#ifndef LV_LOG_USE_TIMESTAMP
#define LV_LOG_USE_TIMESTAMP 1
#endif
#ifndef LV_LOG_USE_FILE_LINE
#define LV_LOG_USE_FILE_LINE 1
#endif

#ifndef LV_USE_ASSERT_NULL
#define LV_USE_ASSERT_NULL 1
#endif
#ifndef LV_USE_ASSERT_MALLOC
#define LV_USE_ASSERT_MALLOC 1
#endif
#ifndef LV_ASSERT_HANDLER_INCLUDE
#define LV_ASSERT_HANDLER_INCLUDE <stdint.h>
#endif
#ifndef LV_ASSERT_HANDLER
#define LV_ASSERT_HANDLER while(1);
#endif

#endif /* LV_CONF_INTERNAL_H */
