/**
 * @file lv_mem.c
 * Memory and string helpers over the C library.
 */
#include "lv_mem.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void * lv_malloc(size_t size) { return malloc(size ? size : 1); }
void * lv_malloc_zeroed(size_t size) { return calloc(1, size ? size : 1); }
void * lv_realloc(void * data_p, size_t new_size) { return realloc(data_p, new_size); }
void lv_free(void * data) { free(data); }
void * lv_memcpy(void * dst, const void * src, size_t len) { return memcpy(dst, src, len); }
void lv_memset(void * dst, uint8_t v, size_t len) { memset(dst, v, len); }
void * lv_memmove(void * dst, const void * src, size_t len) { return memmove(dst, src, len); }
void lv_memzero(void * dst, size_t len) { memset(dst, 0, len); }
size_t lv_strlen(const char * str) { return strlen(str); }
char * lv_strcpy(char * dst, const char * src) { return strcpy(dst, src); }
int32_t lv_strcmp(const char * s1, const char * s2) { return strcmp(s1, s2); }
char * lv_strdup(const char * src) { return src ? strdup(src) : NULL; }

char * lv_strncpy(char * dst, const char * src, size_t dst_size)
{
    size_t i = 0;
    if(dst_size == 0) return dst;
    for(; i + 1 < dst_size && src[i]; i++) dst[i] = src[i];
    dst[i] = '\0';
    return dst;
}

int lv_snprintf(char * buffer, size_t count, const char * format, ...)
{
    va_list args;
    va_start(args, format);
    int r = vsnprintf(buffer, count, format, args);
    va_end(args);
    return r;
}

int lv_vsnprintf(char * buffer, size_t count, const char * format, va_list va)
{
    return vsnprintf(buffer, count, format, va);
}
