/**
 * @file lv_font_fmt_txt.c
 * Glyph look-up in the converter's bitmap font format.
 */
#include "lv_font_fmt_txt.h"

#include <stdlib.h>

static int cmp_u16(const void * key, const void * elem)
{
    uint16_t a = *(const uint16_t *)key;
    uint16_t b = *(const uint16_t *)elem;
    return (a > b) - (a < b);
}

/* Glyph id of a code point, 0 when the font lacks it. */
static uint32_t glyph_id_of(const lv_font_fmt_txt_dsc_t * fdsc, uint32_t letter)
{
    for(uint16_t i = 0; i < fdsc->cmap_num; i++) {
        const lv_font_fmt_txt_cmap_t * cmap = &fdsc->cmaps[i];
        if(letter < cmap->range_start) continue;
        uint32_t rcp = letter - cmap->range_start;
        if(rcp >= cmap->range_length) continue;

        switch(cmap->type) {
            case LV_FONT_FMT_TXT_CMAP_FORMAT0_TINY:
                return cmap->glyph_id_start + rcp;
            case LV_FONT_FMT_TXT_CMAP_FORMAT0_FULL: {
                    const uint8_t * ofs = (const uint8_t *)cmap->glyph_id_ofs_list;
                    if(ofs == NULL) return 0;
                    return cmap->glyph_id_start + ofs[rcp];
                }
            case LV_FONT_FMT_TXT_CMAP_SPARSE_TINY:
            case LV_FONT_FMT_TXT_CMAP_SPARSE_FULL: {
                    if(cmap->unicode_list == NULL || rcp > 0xFFFF) return 0;
                    uint16_t key = (uint16_t)rcp;
                    const uint16_t * hit = bsearch(&key, cmap->unicode_list, cmap->list_length, sizeof(uint16_t), cmp_u16);
                    if(hit == NULL) continue;
                    size_t idx = (size_t)(hit - cmap->unicode_list);
                    if(cmap->type == LV_FONT_FMT_TXT_CMAP_SPARSE_TINY) return cmap->glyph_id_start + (uint32_t)idx;
                    const uint16_t * ofs = (const uint16_t *)cmap->glyph_id_ofs_list;
                    return ofs ? cmap->glyph_id_start + ofs[idx] : 0;
                }
            default:
                break;
        }
    }
    return 0;
}

bool lv_font_get_glyph_dsc_fmt_txt(const lv_font_t * font, lv_font_glyph_dsc_t * dsc_out, uint32_t unicode_letter,
                                   uint32_t unicode_letter_next)
{
    (void)unicode_letter_next; /* kerning is not applied */
    if(font == NULL || font->dsc == NULL || dsc_out == NULL) return false;
    const lv_font_fmt_txt_dsc_t * fdsc = (const lv_font_fmt_txt_dsc_t *)font->dsc;

    uint32_t gid = glyph_id_of(fdsc, unicode_letter);
    if(gid == 0) return false;

    const lv_font_fmt_txt_glyph_dsc_t * gdsc = &fdsc->glyph_dsc[gid];
    dsc_out->adv_w = (uint16_t)((gdsc->adv_w + 8) >> 4);
    dsc_out->box_w = gdsc->box_w;
    dsc_out->box_h = gdsc->box_h;
    dsc_out->ofs_x = gdsc->ofs_x;
    dsc_out->ofs_y = gdsc->ofs_y;
    dsc_out->format = (lv_font_glyph_format_t)fdsc->bpp;
    dsc_out->is_placeholder = 0;
    dsc_out->glyph_index = gid;
    dsc_out->entry = NULL;
    return true;
}

const void * lv_font_get_bitmap_fmt_txt(lv_font_glyph_dsc_t * g_dsc, uint32_t unicode_letter, lv_draw_buf_t * draw_buf)
{
    (void)unicode_letter;
    (void)draw_buf;
    if(g_dsc == NULL || g_dsc->resolved_font == NULL) return NULL;
    const lv_font_fmt_txt_dsc_t * fdsc = (const lv_font_fmt_txt_dsc_t *)g_dsc->resolved_font->dsc;
    if(fdsc == NULL || fdsc->bitmap_format != LV_FONT_FMT_TXT_PLAIN) return NULL;
    if(g_dsc->glyph_index == 0) return NULL;
    const lv_font_fmt_txt_glyph_dsc_t * gdsc = &fdsc->glyph_dsc[g_dsc->glyph_index];
    return &fdsc->glyph_bitmap[gdsc->bitmap_index];
}
