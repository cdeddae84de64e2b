/**
 * @file lv_mem.h
 * Memory and string helpers; this configuration uses the C library's.
 */
#ifndef LV_MEM_H
#define LV_MEM_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

void * lv_malloc(size_t size);
void * lv_malloc_zeroed(size_t size);
void * lv_realloc(void * data_p, size_t new_size);
void lv_free(void * data);
void * lv_memcpy(void * dst, const void * src, size_t len);
void lv_memset(void * dst, uint8_t v, size_t len);
void * lv_memmove(void * dst, const void * src, size_t len);
void lv_memzero(void * dst, size_t len);
size_t lv_strlen(const char * str);
char * lv_strncpy(char * dst, const char * src, size_t dst_size);
char * lv_strcpy(char * dst, const char * src);
int32_t lv_strcmp(const char * s1, const char * s2);
char * lv_strdup(const char * src);
int lv_snprintf(char * buffer, size_t count, const char * format, ...) __attribute__((format(printf, 3, 4)));
int lv_vsnprintf(char * buffer, size_t count, const char * format, va_list va);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_MEM_H */
