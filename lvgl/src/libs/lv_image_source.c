/**
 * @file lv_image_source.c
 * Image sources: "A:" files read through stdio and decoded with libpng, and lv_image_dsc_t arrays.
 * Decoded files are kept in a small cache (least recently used entries are dropped first).
 */
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif
#include "lv_image_source.h"

#include <png.h>
#include <qvn/support/image_limits.h>
#include <qvn/support/input_file.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct cache_entry {
    char * path;
    int32_t w;
    int32_t h;
    uint32_t * argb;     /* NULL: the file could not be decoded (remembered so it is reported once) */
    uint32_t refs;       /* open handles */
    uint64_t last_use;
    bool used;
} cache_entry_t;

static cache_entry_t s_cache[LV_IMAGE_SOURCE_CACHE_SIZE];
static size_t s_cache_bytes;     /* decoded bytes held by s_cache */
static uint64_t s_use_counter;
static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;

/* Marks a decoded C-array image (not cached, freed on close). */
static char s_array_marker;

const char * lv_image_source_file_path(const char * src)
{
    if(src == NULL) return NULL;
    /* Drive letter 'A' maps to the root of the file system: "A:/x/y.png" -> "/x/y.png". */
    if(src[0] == 'A' && src[1] == ':' && src[2] != '\0') return src + 2;
    return NULL;
}

/**********************
 * PNG through libpng
 **********************/

static void warn(const char * path, const char * why)
{
    /* Unreadable, hostile or oversized images are left out of the frame; say which and why. */
    fprintf(stderr, "lvgl: image %s not shown: %s\n", path, why);
}

static bool read_png_size(const char * path, int32_t * w, int32_t * h)
{
    unsigned char head[QVN_PNG_HEADER_BYTES];
    size_t got = 0;
    char why[256];
    if(qvn_read_input_file_head(path, QVN_IMAGE_FILE_LIMIT, head, sizeof(head), &got, why, sizeof(why)) != 0) {
        return false;
    }
    uint32_t pw = 0, ph = 0;
    if(qvn_png_check_header(head, got, &pw, &ph, why, sizeof(why)) != 0) return false;
    *w = (int32_t)pw;
    *h = (int32_t)ph;
    return true;
}

/* Decodes a PNG file within the image limits; NULL (with a warning naming the file) otherwise. */
static uint32_t * decode_png(const char * path, int32_t * w, int32_t * h)
{
    unsigned char * data = NULL;
    size_t size = 0;
    char why[320];
    if(qvn_read_input_file(path, QVN_IMAGE_FILE_LIMIT, &data, &size, why, sizeof(why)) != 0) {
        warn(path, why);
        return NULL;
    }
    uint32_t pw = 0, ph = 0;
    /* libpng takes the memory a chunk declares before it finds the file too short for it:
     * lengths the file cannot hold are refused first. */
    if(qvn_png_check_header(data, size, &pw, &ph, why, sizeof(why)) != 0 ||
       qvn_png_check_chunks(data, size, why, sizeof(why)) != 0) {
        free(data);
        warn(path, why);
        return NULL;
    }
    png_image img;
    memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    if(!png_image_begin_read_from_memory(&img, data, size)) {
        warn(path, img.message);
        free(data);
        return NULL;
    }
    if(img.width != pw || img.height != ph) {
        warn(path, "inconsistent header");
        png_image_free(&img);
        free(data);
        return NULL;
    }
    /* BGRA bytes are the little-endian layout of 0xAARRGGBB words (straight alpha). */
    img.format = PNG_FORMAT_BGRA;
    size_t bytes = (size_t)img.width * img.height * 4u;
    uint32_t * buf = malloc(bytes);
    if(buf == NULL) {
        warn(path, "out of memory");
        png_image_free(&img);
        free(data);
        return NULL;
    }
    if(!png_image_finish_read(&img, NULL, buf, (png_int_32)(img.width * 4u), NULL)) {
        warn(path, img.message);
        free(buf);
        png_image_free(&img);
        free(data);
        return NULL;
    }
    free(data);
    *w = (int32_t)img.width;
    *h = (int32_t)img.height;
    return buf;
}

/**********************
 * C arrays
 **********************/

static uint32_t stride_of(const lv_image_dsc_t * dsc, uint32_t bpp)
{
    if(dsc->header.stride != 0) return dsc->header.stride;
    return (dsc->header.w * bpp + 7u) / 8u;
}

static uint32_t bpp_of(uint32_t cf)
{
    switch(cf) {
        case LV_COLOR_FORMAT_RGB565:
            return 16;
        case LV_COLOR_FORMAT_RGB888:
            return 24;
        case LV_COLOR_FORMAT_ARGB8888:
        case LV_COLOR_FORMAT_XRGB8888:
            return 32;
        case LV_COLOR_FORMAT_A8:
        case LV_COLOR_FORMAT_L8:
            return 8;
        default:
            return 0;
    }
}

static uint32_t * decode_array(const lv_image_dsc_t * dsc)
{
    uint32_t w = dsc->header.w, h = dsc->header.h, cf = dsc->header.cf;
    uint32_t bpp = bpp_of(cf);
    if(w == 0 || h == 0 || bpp == 0 || dsc->data == NULL) return NULL;
    uint32_t stride = stride_of(dsc, bpp);
    if(stride < (w * bpp + 7u) / 8u) return NULL;
    /* Refuse arrays too short for their header rather than reading past them. */
    if((uint64_t)stride * (h - 1u) + (w * bpp + 7u) / 8u > dsc->data_size) return NULL;
    uint32_t * out = malloc((size_t)w * h * 4u);
    if(out == NULL) return NULL;
    for(uint32_t y = 0; y < h; y++) {
        const uint8_t * row = dsc->data + (size_t)y * stride;
        for(uint32_t x = 0; x < w; x++) {
            uint32_t a = 0xFF, r = 0, g = 0, b = 0;
            switch(cf) {
                case LV_COLOR_FORMAT_RGB565: {
                        uint16_t p = (uint16_t)(row[x * 2] | (row[x * 2 + 1] << 8));
                        r = ((p >> 11) & 0x1Fu) * 255u / 31u;
                        g = ((p >> 5) & 0x3Fu) * 255u / 63u;
                        b = (p & 0x1Fu) * 255u / 31u;
                        break;
                    }
                case LV_COLOR_FORMAT_RGB888:
                    b = row[x * 3];
                    g = row[x * 3 + 1];
                    r = row[x * 3 + 2];
                    break;
                case LV_COLOR_FORMAT_ARGB8888:
                case LV_COLOR_FORMAT_XRGB8888:
                    b = row[x * 4];
                    g = row[x * 4 + 1];
                    r = row[x * 4 + 2];
                    a = (cf == LV_COLOR_FORMAT_ARGB8888) ? row[x * 4 + 3] : 0xFFu;
                    break;
                case LV_COLOR_FORMAT_A8:
                    /* Alpha-only images are masks of black, to be tinted with recolor. */
                    a = row[x];
                    break;
                case LV_COLOR_FORMAT_L8:
                    r = g = b = row[x];
                    break;
                default:
                    break;
            }
            out[(size_t)y * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return out;
}

/**********************
 * Cache
 **********************/

static size_t entry_bytes(const cache_entry_t * e)
{
    return e->argb ? (size_t)e->w * (size_t)e->h * 4u : 0;
}

/* Caller holds s_lock. */
static void entry_free(cache_entry_t * e)
{
    s_cache_bytes -= entry_bytes(e);
    free(e->path);
    free(e->argb);
    memset(e, 0, sizeof(*e));
}

/* Caller holds s_lock. The entry for `path` with one more reference, or NULL. */
static cache_entry_t * cache_find(const char * path)
{
    for(int i = 0; i < LV_IMAGE_SOURCE_CACHE_SIZE; i++) {
        cache_entry_t * e = &s_cache[i];
        if(e->used && strcmp(e->path, path) == 0) {
            e->refs++;
            e->last_use = ++s_use_counter;
            return e;
        }
    }
    return NULL;
}

/* Caller holds s_lock. A free slot with room for `bytes` more decoded bytes, evicting the least
 * recently used entries nobody holds open; NULL when that is not possible. */
static cache_entry_t * cache_make_room(size_t bytes)
{
    for(;;) {
        cache_entry_t * free_slot = NULL;
        cache_entry_t * oldest = NULL;
        for(int i = 0; i < LV_IMAGE_SOURCE_CACHE_SIZE; i++) {
            cache_entry_t * e = &s_cache[i];
            if(!e->used) {
                if(free_slot == NULL) free_slot = e;
            }
            else if(e->refs == 0 && (oldest == NULL || e->last_use < oldest->last_use)) {
                oldest = e;
            }
        }
        if(free_slot != NULL && s_cache_bytes + bytes <= LV_IMAGE_SOURCE_CACHE_BYTES) return free_slot;
        if(oldest == NULL) return NULL;
        entry_free(oldest);
    }
}

/* Find or load a file image; returns the entry with one more reference, or NULL. */
static cache_entry_t * cache_get(const char * path)
{
    pthread_mutex_lock(&s_lock);
    cache_entry_t * found = cache_find(path);
    if(found != NULL && found->argb == NULL) {
        /* Failed before: not read nor reported again until the cache is dropped. */
        found->refs--;
        found = NULL;
        pthread_mutex_unlock(&s_lock);
        return NULL;
    }
    pthread_mutex_unlock(&s_lock);
    if(found != NULL) return found;

    /* Decode outside the lock: files may be large and other threads may want cached images. */
    int32_t w = 0, h = 0;
    uint32_t * argb = decode_png(path, &w, &h);
    char * path_copy = strdup(path);
    if(path_copy == NULL) {
        free(argb);
        return NULL;
    }
    const size_t bytes = argb ? (size_t)w * (size_t)h * 4u : 0;

    pthread_mutex_lock(&s_lock);
    /* Another thread may have loaded the same file meanwhile. */
    found = cache_find(path);
    if(found != NULL) {
        if(found->argb == NULL) {
            found->refs--;
            found = NULL;
        }
        pthread_mutex_unlock(&s_lock);
        free(argb);
        free(path_copy);
        return found;
    }
    cache_entry_t * slot = cache_make_room(bytes);
    if(slot == NULL) {
        pthread_mutex_unlock(&s_lock);
        if(argb == NULL) {
            free(path_copy);
            return NULL;
        }
        /* No room while other images are open: hand out an uncached copy. */
        cache_entry_t * tmp = calloc(1, sizeof(cache_entry_t));
        if(tmp == NULL) {
            free(argb);
            free(path_copy);
            return NULL;
        }
        tmp->path = path_copy;
        tmp->w = w;
        tmp->h = h;
        tmp->argb = argb;
        tmp->refs = 1;
        return tmp;
    }
    slot->used = true;
    slot->path = path_copy;
    slot->w = w;
    slot->h = h;
    slot->argb = argb;
    slot->refs = argb ? 1 : 0;
    slot->last_use = ++s_use_counter;
    s_cache_bytes += bytes;
    pthread_mutex_unlock(&s_lock);
    return argb ? slot : NULL;
}

static bool in_cache(const cache_entry_t * e)
{
    return e >= &s_cache[0] && e < &s_cache[LV_IMAGE_SOURCE_CACHE_SIZE];
}

size_t lv_image_source_cache_bytes(void)
{
    pthread_mutex_lock(&s_lock);
    const size_t bytes = s_cache_bytes;
    pthread_mutex_unlock(&s_lock);
    return bytes;
}

void lv_image_source_cache_drop(void)
{
    pthread_mutex_lock(&s_lock);
    for(int i = 0; i < LV_IMAGE_SOURCE_CACHE_SIZE; i++) {
        if(s_cache[i].used && s_cache[i].refs == 0) entry_free(&s_cache[i]);
    }
    pthread_mutex_unlock(&s_lock);
}

/**********************
 * Public functions
 **********************/

lv_result_t lv_image_source_get_size(const void * src, int32_t * w, int32_t * h)
{
    int32_t dummy_w, dummy_h;
    if(w == NULL) w = &dummy_w;
    if(h == NULL) h = &dummy_h;
    *w = 0;
    *h = 0;
    switch(lv_image_src_get_type(src)) {
        case LV_IMAGE_SRC_VARIABLE: {
                const lv_image_dsc_t * dsc = (const lv_image_dsc_t *)src;
                *w = (int32_t)dsc->header.w;
                *h = (int32_t)dsc->header.h;
                return LV_RESULT_OK;
            }
        case LV_IMAGE_SRC_FILE: {
                const char * path = lv_image_source_file_path((const char *)src);
                if(path == NULL) return LV_RESULT_INVALID;
                return read_png_size(path, w, h) ? LV_RESULT_OK : LV_RESULT_INVALID;
            }
        default:
            return LV_RESULT_INVALID;
    }
}

lv_result_t lv_image_source_open(const void * src, lv_image_source_decoded_t * out)
{
    if(out == NULL) return LV_RESULT_INVALID;
    memset(out, 0, sizeof(*out));
    switch(lv_image_src_get_type(src)) {
        case LV_IMAGE_SRC_VARIABLE: {
                const lv_image_dsc_t * dsc = (const lv_image_dsc_t *)src;
                uint32_t * argb = decode_array(dsc);
                if(argb == NULL) return LV_RESULT_INVALID;
                out->w = (int32_t)dsc->header.w;
                out->h = (int32_t)dsc->header.h;
                out->argb = argb;
                out->entry = &s_array_marker;
                return LV_RESULT_OK;
            }
        case LV_IMAGE_SRC_FILE: {
                const char * path = lv_image_source_file_path((const char *)src);
                if(path == NULL) return LV_RESULT_INVALID;
                cache_entry_t * e = cache_get(path);
                if(e == NULL) return LV_RESULT_INVALID;
                out->w = e->w;
                out->h = e->h;
                out->argb = e->argb;
                out->entry = e;
                return LV_RESULT_OK;
            }
        default:
            return LV_RESULT_INVALID;
    }
}

void lv_image_source_close(lv_image_source_decoded_t * img)
{
    if(img == NULL || img->entry == NULL) return;
    if(img->entry == &s_array_marker) {
        free((void *)img->argb);
    }
    else {
        cache_entry_t * e = (cache_entry_t *)img->entry;
        if(in_cache(e)) {
            pthread_mutex_lock(&s_lock);
            if(e->refs > 0) e->refs--;
            pthread_mutex_unlock(&s_lock);
        }
        else {
            free(e->path);
            free(e->argb);
            free(e);
        }
    }
    memset(img, 0, sizeof(*img));
}
