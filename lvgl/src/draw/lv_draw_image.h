/**
 * @file lv_draw_image.h
 * Image draw descriptor and image source types.
 */
#ifndef LV_DRAW_IMAGE_H
#define LV_DRAW_IMAGE_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdbool.h>
#include <stdint.h>

#include "../misc/lv_color.h"
#include "../misc/lv_area.h"
#include "lv_image_dsc.h"

/** Kinds of image sources. */
enum _lv_image_src_t {
    LV_IMAGE_SRC_VARIABLE, /**< an lv_image_dsc_t */
    LV_IMAGE_SRC_FILE,     /**< a path with drive letter, e.g. "A:/path/to/image.png" */
    LV_IMAGE_SRC_SYMBOL,   /**< a symbol text (not drawn) */
    LV_IMAGE_SRC_UNKNOWN,
};
typedef uint8_t lv_image_src_t;

typedef struct _lv_draw_image_dsc_t {
    const void * src;           /**< "A:/..." path or lv_image_dsc_t pointer */
    lv_image_header_t header;   /**< filled by the caller if known; not needed by the renderer */
    int32_t rotation;           /**< accepted, not applied */
    int32_t scale_x;            /**< accepted, not applied (256 = 100 %) */
    int32_t scale_y;
    lv_point_t pivot;
    lv_color_t recolor;
    lv_opa_t recolor_opa;       /**< mix of recolor into every pixel */
    lv_opa_t opa;
    uint16_t antialias : 1;
    uint16_t tile : 1;          /**< repeat the image to fill coords */
} lv_draw_image_dsc_t;

/** Defaults: opaque, no recolour, scale 256, no rotation. */
void lv_draw_image_dsc_init(lv_draw_image_dsc_t * dsc);

/** Kind of an image source: a text starting with a drive letter and ':' is a file, a text with a
 *  first byte >= 0x80 a symbol, anything else starting with the image header magic a variable. */
lv_image_src_t lv_image_src_get_type(const void * src);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_DRAW_IMAGE_H*/
