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

/** Formats one line "[Level] func: message" and hands it to the print callback, or (warnings and
 *  errors, while none is registered) to standard error, whatever LV_USE_LOG and LV_LOG_LEVEL say. */
void lv_log_emit(lv_log_level_t level, const char * func, const char * format, va_list args);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_LOG_PRIVATE_H*/
