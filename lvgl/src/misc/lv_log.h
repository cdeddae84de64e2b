/**
 * @file lv_log.h
 * Diagnostics of the library: levels, the print callback and the logging macros.
 */
#ifndef LV_LOG_H
#define LV_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

#include "lv_types.h"

#define LV_LOG_LEVEL_TRACE 0 /**< detailed information */
#define LV_LOG_LEVEL_INFO 1  /**< important events */
#define LV_LOG_LEVEL_WARN 2  /**< something unwanted happened, the library goes on */
#define LV_LOG_LEVEL_ERROR 3 /**< the system may fail */
#define LV_LOG_LEVEL_USER 4  /**< the application's own lines */
#define LV_LOG_LEVEL_NONE 5  /**< nothing is logged */
#define _LV_LOG_LEVEL_NUM 6

typedef int8_t lv_log_level_t;

#if LV_USE_LOG

#if LV_LOG_USE_FILE_LINE
#define LV_LOG_FILE __FILE__
#define LV_LOG_LINE __LINE__
#else
#define LV_LOG_FILE NULL
#define LV_LOG_LINE 0
#endif

/** Receives every line at or above LV_LOG_LEVEL, ending with a newline. */
typedef void (*lv_log_print_g_cb_t)(lv_log_level_t level, const char * buf);

/** Where the lines go from now on (until lv_deinit); NULL: nowhere. */
void lv_log_register_print_cb(lv_log_print_g_cb_t print_cb);

/** Prints a line as it is, whatever its level. */
void lv_log(const char * format, ...) LV_FORMAT_ATTRIBUTE(1, 2);

void _lv_log_add(lv_log_level_t level, const char * file, int line, const char * func, const char * format, ...)
LV_FORMAT_ATTRIBUTE(5, 6);

#if LV_LOG_LEVEL <= LV_LOG_LEVEL_TRACE
#define LV_LOG_TRACE(...) _lv_log_add(LV_LOG_LEVEL_TRACE, LV_LOG_FILE, LV_LOG_LINE, __func__, __VA_ARGS__)
#else
#define LV_LOG_TRACE(...) do {}while(0)
#endif
#if LV_LOG_LEVEL <= LV_LOG_LEVEL_INFO
#define LV_LOG_INFO(...) _lv_log_add(LV_LOG_LEVEL_INFO, LV_LOG_FILE, LV_LOG_LINE, __func__, __VA_ARGS__)
#else
#define LV_LOG_INFO(...) do {}while(0)
#endif
#if LV_LOG_LEVEL <= LV_LOG_LEVEL_WARN
#define LV_LOG_WARN(...) _lv_log_add(LV_LOG_LEVEL_WARN, LV_LOG_FILE, LV_LOG_LINE, __func__, __VA_ARGS__)
#else
#define LV_LOG_WARN(...) do {}while(0)
#endif
#if LV_LOG_LEVEL <= LV_LOG_LEVEL_ERROR
#define LV_LOG_ERROR(...) _lv_log_add(LV_LOG_LEVEL_ERROR, LV_LOG_FILE, LV_LOG_LINE, __func__, __VA_ARGS__)
#else
#define LV_LOG_ERROR(...) do {}while(0)
#endif
#if LV_LOG_LEVEL <= LV_LOG_LEVEL_USER
#define LV_LOG_USER(...) _lv_log_add(LV_LOG_LEVEL_USER, LV_LOG_FILE, LV_LOG_LINE, __func__, __VA_ARGS__)
#else
#define LV_LOG_USER(...) do {}while(0)
#endif
#if LV_LOG_LEVEL < LV_LOG_LEVEL_NONE
#define LV_LOG(...) lv_log(__VA_ARGS__)
#else
#define LV_LOG(...) do {} while(0)
#endif

#else /* LV_USE_LOG */

#define _lv_log_add(level, file, line, ...)
#define LV_LOG_TRACE(...) do {}while(0)
#define LV_LOG_INFO(...) do {}while(0)
#define LV_LOG_WARN(...) do {}while(0)
#define LV_LOG_ERROR(...) do {}while(0)
#define LV_LOG_USER(...) do {}while(0)
#define LV_LOG(...) do {}while(0)

#endif /* LV_USE_LOG */

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_LOG_H*/
