/**
 * @file lv_image_dsc.h
 * Images stored as C arrays.
 */
#ifndef LV_IMAGE_DSC_H
#define LV_IMAGE_DSC_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

#include "../misc/lv_color.h"

#define LV_IMAGE_HEADER_MAGIC (0x19)

/** Image flags. */
typedef enum _lv_image_flags_t {
    LV_IMAGE_FLAGS_PREMULTIPLIED = 0x0001,
    LV_IMAGE_FLAGS_COMPRESSED = 0x0008,
    LV_IMAGE_FLAGS_ALLOCATED = 0x0010,
    LV_IMAGE_FLAGS_MODIFIABLE = 0x0020,
    LV_IMAGE_FLAGS_USER1 = 0x0100,
    LV_IMAGE_FLAGS_USER2 = 0x0200,
    LV_IMAGE_FLAGS_USER3 = 0x0400,
    LV_IMAGE_FLAGS_USER4 = 0x0800,
    LV_IMAGE_FLAGS_USER5 = 0x1000,
    LV_IMAGE_FLAGS_USER6 = 0x2000,
    LV_IMAGE_FLAGS_USER7 = 0x4000,
    LV_IMAGE_FLAGS_USER8 = 0x8000,
} lv_image_flags_t;

/** Header of an image: format and size. */
typedef struct {
    uint32_t magic : 8;       /**< LV_IMAGE_HEADER_MAGIC */
    uint32_t cf : 8;          /**< an lv_color_format_t value */
    uint32_t flags : 16;      /**< lv_image_flags_t values */
    uint32_t w : 16;
    uint32_t h : 16;
    uint32_t stride : 16;     /**< bytes per row; 0: computed from w and cf */
    uint32_t reserved_2 : 16;
} lv_image_header_t;

/** An image in memory, e.g. a C array. Supported formats: RGB565, RGB888, XRGB8888, ARGB8888, A8, L8. */
typedef struct {
    lv_image_header_t header;
    uint32_t data_size;
    const uint8_t * data;
} lv_image_dsc_t;

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_IMAGE_DSC_H*/
