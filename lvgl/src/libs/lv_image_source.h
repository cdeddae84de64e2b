/**
 * @file lv_image_source.h
 * Image sources (internal): "A:" files through stdio, PNG through libpng, lv_image_dsc_t arrays.
 * Only regular files up to 16 MiB are read, and only PNGs of at most 4096 x 4096 pixels and 16 MiB
 * decoded are decoded; any other is left out with a line on standard error naming the file.
 */
#ifndef LV_IMAGE_SOURCE_H
#define LV_IMAGE_SOURCE_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stddef.h>
#include <stdint.h>

#include "../misc/lv_types.h"
#include "../draw/lv_draw_image.h"

/** Most file images kept in the cache (decoded ones and ones that failed). */
#define LV_IMAGE_SOURCE_CACHE_SIZE 64
/** Most decoded bytes kept in the cache: every asset of a screen set stays decoded once; a single
 * image may take it all (16 MiB is also the largest image decoded). */
#define LV_IMAGE_SOURCE_CACHE_BYTES (16u * 1024u * 1024u)

/**
 * A decoded image: w x h pixels of ARGB8888 with straight alpha, stored as uint32_t 0xAARRGGBB
 * (bytes B, G, R, A in memory on little-endian machines).
 */
typedef struct {
    int32_t w;
    int32_t h;
    const uint32_t * argb;
    void * entry;               /**< cache entry, owned by the image source */
} lv_image_source_decoded_t;

/**
 * Size of an image without decoding it (a file's PNG header is read).
 * @return LV_RESULT_OK, or LV_RESULT_INVALID for a missing or unreadable source
 */
lv_result_t lv_image_source_get_size(const void * src, int32_t * w, int32_t * h);

/**
 * Decode an image to ARGB8888 (cached for files). Release with lv_image_source_close.
 * @return LV_RESULT_OK, or LV_RESULT_INVALID when the source cannot be decoded
 */
lv_result_t lv_image_source_open(const void * src, lv_image_source_decoded_t * out);

/** Release an image opened with lv_image_source_open. */
void lv_image_source_close(lv_image_source_decoded_t * img);

/** Decoded bytes the cache holds now (never more than LV_IMAGE_SOURCE_CACHE_BYTES). */
size_t lv_image_source_cache_bytes(void);

/** Drop every cached image that is not open (e.g. after files changed, and at lv_deinit). */
void lv_image_source_cache_drop(void);

/**
 * Map an "A:" source to the file system path; NULL for other drive letters or non-file sources.
 * The result points into `src`.
 */
const char * lv_image_source_file_path(const char * src);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_IMAGE_SOURCE_H*/
