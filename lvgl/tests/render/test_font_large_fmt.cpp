// The fonts built with LV_FONT_FMT_TXT_LARGE 1 in lv_conf.h (large glyph descriptors): the font
// code reads the descriptors the way the generated fonts lay them out, so glyphs keep their size.

#include "lvgl.h"

#include <gtest/gtest.h>

static_assert(LV_FONT_FMT_TXT_LARGE == 1, "built with the test's own lv_conf.h");

TEST(LvglFontLargeFormat, GlyphsKeepTheirMetrics)
{
    lv_font_glyph_dsc_t g;
    ASSERT_TRUE(lv_font_get_glyph_dsc(&fontMedium31, &g, 'H', 0));
    EXPECT_EQ(g.box_h, 17);
    EXPECT_EQ(g.ofs_y, 0);
    EXPECT_GT(g.adv_w, 10);
    EXPECT_EQ(g.format, LV_FONT_GLYPH_FORMAT_A4);

    const uint8_t * bitmap = static_cast<const uint8_t *>(lv_font_get_glyph_bitmap(&g, 'H', nullptr));
    ASSERT_NE(bitmap, nullptr);
    const size_t bytes = (static_cast<size_t>(g.box_w) * g.box_h * 4 + 7) / 8;
    size_t inked = 0;
    for(size_t i = 0; i < bytes; i++) inked += bitmap[i] != 0;
    EXPECT_GT(inked, bytes / 4);
}

TEST(LvglFontLargeFormat, TextIsMeasuredGlyphByGlyph)
{
    const int32_t h = lv_font_get_glyph_width(&fontMedium31, 'H', 'H');
    EXPECT_GT(h, 10);
    EXPECT_EQ(lv_text_get_width("HHH", 3, &fontMedium31, 0), 3 * h);
}
