/**
 * @file lv_log_private.h
 */
#ifndef LV_LOG_PRIVATE_H
#define LV_LOG_PRIVATE_H

#include <stdarg.h>

#include "lv_log.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Formats one line as LVGL 9.1 does, "[Level] func: message file.c:line" (" file.c:line" only with
 *  LV_LOG_USE_FILE_LINE and a file), and hands it to the print callback, or (warnings and errors,
 *  while none is registered) to standard error, whatever LV_USE_LOG and LV_LOG_LEVEL say. */
void lv_log_emit(lv_log_level_t level, const char * file, int line, const char * func, const char * format,
                 va_list args);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_LOG_PRIVATE_H*/
