/**
 * @file lv_font.c
 * Font dispatch: glyph descriptors with fallback fonts and the missing-glyph placeholder.
 */
#include "lv_font.h"

#include "../../fonts/lv_fonts_project.h"

const void * lv_font_get_glyph_bitmap(lv_font_glyph_dsc_t * g_dsc, uint32_t letter, lv_draw_buf_t * draw_buf)
{
    if(g_dsc == NULL || g_dsc->resolved_font == NULL) return NULL;
    const lv_font_t * font = g_dsc->resolved_font;
    if(font->get_glyph_bitmap == NULL) return NULL;
    return font->get_glyph_bitmap(g_dsc, letter, draw_buf);
}

bool lv_font_get_glyph_dsc(const lv_font_t * font, lv_font_glyph_dsc_t * dsc_out, uint32_t letter,
                           uint32_t letter_next)
{
    if(dsc_out == NULL) return false;
    dsc_out->resolved_font = NULL;
    dsc_out->is_placeholder = 0;
    dsc_out->glyph_index = 0;
    dsc_out->entry = NULL;
    if(font == NULL) {
        dsc_out->adv_w = 0;
        dsc_out->box_w = 0;
        dsc_out->box_h = 0;
        dsc_out->ofs_x = 0;
        dsc_out->ofs_y = 0;
        dsc_out->format = LV_FONT_GLYPH_FORMAT_NONE;
        return false;
    }

    /* Walk the fallback chain; a bounded walk protects against accidental cycles. */
    const lv_font_t * f = font;
    for(int depth = 0; f != NULL && depth < 8; depth++, f = f->fallback) {
        if(f->get_glyph_dsc && f->get_glyph_dsc(f, dsc_out, letter, letter_next)) {
            dsc_out->resolved_font = f;
            dsc_out->is_placeholder = 0;
            return true;
        }
    }

    /* Missing glyph: a box half a line wide and a line high, drawn as an outline, advancing a bit more
     * than its width so that consecutive boxes stay apart. */
    int32_t lh = font->line_height > 0 ? font->line_height : 0;
    dsc_out->resolved_font = NULL;
    dsc_out->box_w = (uint16_t)(lh / 2);
    dsc_out->adv_w = (uint16_t)(dsc_out->box_w + 2);
    dsc_out->box_h = (uint16_t)lh;
    dsc_out->ofs_x = 0;
    dsc_out->ofs_y = 0;
    dsc_out->format = LV_FONT_GLYPH_FORMAT_A1;
    dsc_out->is_placeholder = 1;
    return false;
}

uint16_t lv_font_get_glyph_width(const lv_font_t * font, uint32_t letter, uint32_t letter_next)
{
    lv_font_glyph_dsc_t g;
    lv_font_get_glyph_dsc(font, &g, letter, letter_next);
    return g.adv_w;
}

const lv_font_t * lv_font_default(void)
{
    return &fontMedium31;
}
