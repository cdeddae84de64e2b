/**
 * @file lv_log.c
 * Lines of the library go to the registered print callback; before one is registered, and
 * when the configuration leaves the log out, warnings and errors still reach standard error.
 */
#include "lv_log_private.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "../core/lv_obj_private.h"

static const char * const level_prefix[] = {"Trace", "Info", "Warn", "Error", "User"};

static void emit(lv_log_level_t level, const char * line)
{
#if LV_USE_LOG
    if(lv_global.log_print_cb != NULL) {
        lv_global.log_print_cb(level, line);
        return;
    }
#endif
    if(level >= LV_LOG_LEVEL_WARN) {
        fputs(line, stderr);
        fflush(stderr);
    }
}

void lv_log_emit(lv_log_level_t level, const char * func, const char * format, va_list args)
{
    if(level < 0 || level >= _LV_LOG_LEVEL_NUM - 1) return;
    char msg[256];
    char line[512];
    vsnprintf(msg, sizeof(msg), format, args);
    snprintf(line, sizeof(line), "[%s] %s: %s\n", level_prefix[level], func, msg);
    emit(level, line);
}

#if LV_USE_LOG

void lv_log_register_print_cb(lv_log_print_g_cb_t print_cb)
{
    lv_global.log_print_cb = print_cb;
}

void lv_log(const char * format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if(lv_global.log_print_cb != NULL) lv_global.log_print_cb(LV_LOG_LEVEL_USER, line);
}

void _lv_log_add(lv_log_level_t level, const char * file, int line, const char * func, const char * format, ...)
{
    (void)file;
    (void)line;
    if(level < LV_LOG_LEVEL) return;
    va_list args;
    va_start(args, format);
    lv_log_emit(level, func, format, args);
    va_end(args);
}

#endif /* LV_USE_LOG */
