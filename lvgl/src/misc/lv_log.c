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

/* The file's name without its folders, cut where LVGL 9.1 cuts it: at the last '/' or '\\' after
 * the first character. */
static const char * file_name(const char * path)
{
    const char * name = path;
    if(path[0] == '\0') return name;
    for(const char * c = path + 1; *c != '\0'; c++) {
        if(*c == '/' || *c == '\\') name = c + 1;
    }
    return name;
}

void lv_log_emit(lv_log_level_t level, const char * file, int line, const char * func, const char * format,
                 va_list args)
{
    if(level < 0 || level >= _LV_LOG_LEVEL_NUM - 1) return;
    char msg[256];
    char text[512];
    vsnprintf(msg, sizeof(msg), format, args);
#if LV_LOG_USE_FILE_LINE
    if(file != NULL) {
        snprintf(text, sizeof(text), "[%s] %s: %s %s:%d\n", level_prefix[level], func, msg, file_name(file), line);
        emit(level, text);
        return;
    }
#else
    (void)file;
    (void)line;
#endif
    snprintf(text, sizeof(text), "[%s] %s: %s\n", level_prefix[level], func, msg);
    emit(level, text);
}

#if LV_USE_LOG

void lv_log_register_print_cb(lv_log_print_g_cb_t print_cb)
{
    lv_global.log_print_cb = print_cb;
}

void lv_log(const char * format, ...)
{
    if(LV_LOG_LEVEL >= LV_LOG_LEVEL_NONE) return;
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if(lv_global.log_print_cb != NULL) lv_global.log_print_cb(LV_LOG_LEVEL_USER, line);
}

void _lv_log_add(lv_log_level_t level, const char * file, int line, const char * func, const char * format, ...)
{
    if(level < LV_LOG_LEVEL) return;
    va_list args;
    va_start(args, format);
    lv_log_emit(level, file, line, func, format, args);
    va_end(args);
}

#endif /* LV_USE_LOG */
