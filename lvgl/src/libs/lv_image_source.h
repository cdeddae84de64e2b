/**
 * @file lv_image_source.h
 * Image sources (internal): "A:" files through stdio, PNG through libpng, lv_image_dsc_t arrays.
 */
#ifndef LV_IMAGE_SOURCE_H
#define LV_IMAGE_SOURCE_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

#include "../misc/lv_types.h"
#include "../draw/lv_draw_image.h"

/** Number of decoded file images kept in the cache. */
#define LV_IMAGE_SOURCE_CACHE_SIZE 16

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
