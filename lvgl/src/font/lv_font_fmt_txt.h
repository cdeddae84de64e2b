/**
 * @file lv_font_fmt_txt.h
 * The bitmap font format emitted by the font converter (uncompressed bitmaps).
 */
#ifndef LV_FONT_FMT_TXT_H
#define LV_FONT_FMT_TXT_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "lv_font.h"

/** Glyph descriptor: where a glyph's bitmap lies and how it is placed. */
typedef struct {
#if LV_FONT_FMT_TXT_LARGE == 0
    uint32_t bitmap_index : 20;     /**< start of the glyph's bitmap in glyph_bitmap */
    uint32_t adv_w : 12;            /**< advance width in 1/16 pixel */
    uint8_t box_w;                  /**< bounding box width */
    uint8_t box_h;                  /**< bounding box height */
    int8_t ofs_x;                   /**< x offset of the bounding box */
    int8_t ofs_y;                   /**< y offset of the bounding box from the base line, upwards */
#else
    uint32_t bitmap_index;
    uint32_t adv_w;
    uint16_t box_w;
    uint16_t box_h;
    int16_t ofs_x;
    int16_t ofs_y;
#endif
} lv_font_fmt_txt_glyph_dsc_t;

/** Character map types. */
enum _lv_font_fmt_txt_cmap_type_t {
    LV_FONT_FMT_TXT_CMAP_FORMAT0_FULL, /**< a range; glyph id offsets from glyph_id_ofs_list (uint8_t) */
    LV_FONT_FMT_TXT_CMAP_SPARSE_FULL,  /**< code points from unicode_list, glyph id offsets from glyph_id_ofs_list (uint16_t) */
    LV_FONT_FMT_TXT_CMAP_FORMAT0_TINY, /**< a range of consecutive glyph ids */
    LV_FONT_FMT_TXT_CMAP_SPARSE_TINY,  /**< code points from unicode_list, consecutive glyph ids */
};
typedef uint8_t lv_font_fmt_txt_cmap_type_t;

/**
 * A character map: assigns glyph ids to code points range_start .. range_start + range_length - 1.
 * unicode_list holds uint16_t offsets from range_start (sparse types), sorted.
 */
typedef struct {
    uint32_t range_start;
    uint16_t range_length;
    uint16_t glyph_id_start;
    const uint16_t * unicode_list;
    const void * glyph_id_ofs_list;
    uint16_t list_length;
    lv_font_fmt_txt_cmap_type_t type;
} lv_font_fmt_txt_cmap_t;

/** Kerning by glyph pairs (accepted in data, not applied). */
typedef struct {
    const void * glyph_ids;
    const int8_t * values;
    uint32_t pair_cnt : 30;
    uint32_t glyph_ids_size : 2;
} lv_font_fmt_txt_kern_pair_t;

/** Kerning by glyph classes (accepted in data, not applied). */
typedef struct {
    const int8_t * class_pair_values;
    const uint8_t * left_class_mapping;
    const uint8_t * right_class_mapping;
    uint8_t left_class_cnt;
    uint8_t right_class_cnt;
} lv_font_fmt_txt_kern_classes_t;

/** Bitmap formats. Only LV_FONT_FMT_TXT_PLAIN is drawn. */
typedef enum {
    LV_FONT_FMT_TXT_PLAIN = 0,
    LV_FONT_FMT_TXT_COMPRESSED = 1,
    LV_FONT_FMT_TXT_COMPRESSED_NO_PREFILTER = 1,
} lv_font_fmt_txt_bitmap_format_t;

/** The format-specific part of a font (lv_font_t::dsc). */
typedef struct {
    const uint8_t * glyph_bitmap;
    const lv_font_fmt_txt_glyph_dsc_t * glyph_dsc;
    const lv_font_fmt_txt_cmap_t * cmaps;
    const void * kern_dsc;
    uint16_t kern_scale;
    uint16_t cmap_num : 9;
    uint16_t bpp : 4;
    uint16_t kern_classes : 1;
    uint16_t bitmap_format : 2;
} lv_font_fmt_txt_dsc_t;

/** get_glyph_bitmap callback of this format. */
const void * lv_font_get_bitmap_fmt_txt(lv_font_glyph_dsc_t * g_dsc, uint32_t unicode_letter,
                                        lv_draw_buf_t * draw_buf);

/** get_glyph_dsc callback of this format. */
bool lv_font_get_glyph_dsc_fmt_txt(const lv_font_t * font, lv_font_glyph_dsc_t * dsc_out,
                                   uint32_t unicode_letter, uint32_t unicode_letter_next);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_FONT_FMT_TXT_H*/
