/**
 * @file lv_conf_internal.h
 * The configuration (lv_conf.h, found through the include path) and the defaults of the options
 * it leaves out. Every header of the layer sees it through lv_types.h, so a source file never
 * builds with other settings than the code that includes lvgl.h.
 */
#ifndef LV_CONF_INTERNAL_H
#define LV_CONF_INTERNAL_H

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
