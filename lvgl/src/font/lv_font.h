/**
 * @file lv_font.h
 * Font interface: glyph descriptors, glyph bitmaps and line metrics.
 */
#ifndef LV_FONT_H
#define LV_FONT_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "../misc/lv_types.h"
#include "../draw/lv_draw_buf.h"

/** Declare a font defined in another translation unit. */
#define LV_FONT_DECLARE(font_name) LV_ATTRIBUTE_EXTERN_DATA extern const lv_font_t font_name;

typedef struct _lv_font_t lv_font_t;

/** Format of a glyph's bitmap; the A formats are the bits per pixel. */
enum _lv_font_glyph_format_t {
    LV_FONT_GLYPH_FORMAT_NONE = 0,
    LV_FONT_GLYPH_FORMAT_A1 = 0x01,
    LV_FONT_GLYPH_FORMAT_A2 = 0x02,
    LV_FONT_GLYPH_FORMAT_A4 = 0x04,
    LV_FONT_GLYPH_FORMAT_A8 = 0x08,
    LV_FONT_GLYPH_FORMAT_IMAGE = 0x09,
    LV_FONT_GLYPH_FORMAT_VECTOR = 0x0A,
    LV_FONT_GLYPH_FORMAT_SVG = 0x0B,
    LV_FONT_GLYPH_FORMAT_CUSTOM = 0xFF,
};
typedef uint8_t lv_font_glyph_format_t;

/** Sub-pixel layout of a font's bitmaps. */
enum _lv_font_subpx_t {
    LV_FONT_SUBPX_NONE,
    LV_FONT_SUBPX_HOR,
    LV_FONT_SUBPX_VER,
    LV_FONT_SUBPX_BOTH,
};
typedef uint8_t lv_font_subpx_t;

/** Whether a font's kerning data is used. */
enum _lv_font_kerning_t {
    LV_FONT_KERNING_NORMAL,
    LV_FONT_KERNING_NONE,
};
typedef uint8_t lv_font_kerning_t;

/** Everything needed to place and draw one glyph. */
typedef struct {
    const lv_font_t * resolved_font; /**< font that holds the glyph; NULL for the missing-glyph placeholder */
    uint16_t adv_w;                  /**< advance to the next glyph, in pixels */
    uint16_t box_w;                  /**< width of the glyph's bounding box */
    uint16_t box_h;                  /**< height of the glyph's bounding box */
    int16_t ofs_x;                   /**< x offset of the bounding box */
    int16_t ofs_y;                   /**< y offset of the bounding box measured from the base line, upwards */
    lv_font_glyph_format_t format;   /**< LV_FONT_GLYPH_FORMAT_A1..A8: bits per pixel of the bitmap */
    uint8_t is_placeholder : 1;      /**< the font lacks the glyph: draw a placeholder box */
    uint32_t glyph_index;            /**< index of the glyph in its font */
    lv_cache_entry_t * entry;        /**< reserved for cache back ends */
} lv_font_glyph_dsc_t;

struct _lv_font_t {
    /** Describe a glyph; returns false when the font lacks it. */
    bool (*get_glyph_dsc)(const lv_font_t *, lv_font_glyph_dsc_t *, uint32_t letter, uint32_t letter_next);
    /** Get the bitmap of a glyph described by an earlier get_glyph_dsc call. */
    const void * (*get_glyph_bitmap)(lv_font_glyph_dsc_t *, uint32_t, lv_draw_buf_t *);
    /** Release anything get_glyph_bitmap acquired (optional). */
    void (*release_glyph)(const lv_font_t *, lv_font_glyph_dsc_t *);

    int32_t line_height;          /**< real height of a line of text */
    int32_t base_line;            /**< base line measured from the bottom of the line */
    uint8_t subpx : 2;            /**< an lv_font_subpx_t value */
    uint8_t kerning : 1;          /**< 1: kerning disabled even if the font has kerning data */

    int8_t underline_position;    /**< distance of the underline from the base line (< 0: below) */
    int8_t underline_thickness;   /**< thickness of the underline */

    const void * dsc;             /**< format specific data */
    const lv_font_t * fallback;   /**< font searched when this one lacks a glyph */
    void * user_data;
};

/**
 * Get the bitmap of a glyph (format given by g_dsc->format, rows packed, no padding).
 * @param g_dsc     descriptor filled by lv_font_get_glyph_dsc
 * @param letter    the character code
 * @param draw_buf  unused by the built-in bitmap fonts, may be NULL
 * @return pointer to the bitmap or NULL
 */
const void * lv_font_get_glyph_bitmap(lv_font_glyph_dsc_t * g_dsc, uint32_t letter, lv_draw_buf_t * draw_buf);

/**
 * Describe a glyph. When neither the font nor its fallbacks have it, dsc_out describes
 * the placeholder box (is_placeholder set, resolved_font NULL) and false is returned.
 */
bool lv_font_get_glyph_dsc(const lv_font_t * font, lv_font_glyph_dsc_t * dsc_out, uint32_t letter,
                           uint32_t letter_next);

/** Advance width of a glyph in pixels (the placeholder's width for a missing glyph). */
uint16_t lv_font_get_glyph_width(const lv_font_t * font, uint32_t letter, uint32_t letter_next);

/** Height of a line of the font in pixels. */
static inline int32_t lv_font_get_line_height(const lv_font_t * font)
{
    return font->line_height;
}

/** Default font of the library (the project's fontMedium31). */
const lv_font_t * lv_font_default(void);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_FONT_H*/
