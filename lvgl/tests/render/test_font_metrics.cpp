// The five project fonts: metrics, coverage, glyph shapes and the missing-glyph placeholder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include "fonts/lv_fonts_project.h"
#include "src/font/lv_font_fmt_txt.h"
#include "src/misc/lv_text.h"
}

namespace {

struct FontCase {
    const char * name;
    const lv_font_t * font;
    int32_t line_height;
    int32_t base_line;
    int underline_position;
    uint32_t glyphs;
    int h_height;   // height of "H"
    int stem;       // width of "I", a bare stem
    bool latin_greek;
};

const FontCase kFonts[] = {
    {"fontLight31", &fontLight31, 31, 7, -1, 448, 17, 2, true},
    {"fontLight54", &fontLight54, 54, 12, -2, 448, 29, 3, true},
    {"fontMedium31", &fontMedium31, 31, 7, -1, 448, 17, 3, true},
    {"fontBold32", &fontBold32, 32, 7, -1, 448, 17, 4, true},
    {"fontBold44", &fontBold44, 44, 9, -2, 193, 26, 5, false},
};

std::vector<uint32_t> range(uint32_t a, uint32_t b)
{
    std::vector<uint32_t> v;
    for(uint32_t c = a; c <= b; c++) v.push_back(c);
    return v;
}

void append(std::vector<uint32_t> & v, const std::vector<uint32_t> & more)
{
    v.insert(v.end(), more.begin(), more.end());
}

// Every code point the four large fonts cover, in character-map order.
std::vector<uint32_t> fullCoverage()
{
    std::vector<uint32_t> v{0x0000, 0x000D};
    append(v, range(0x20, 0x7E));
    append(v, range(0xA0, 0x17F));
    append(v, {0x192, 0x1A0, 0x1A1, 0x1AF, 0x1B0});
    append(v, range(0x1EA, 0x1ED));
    append(v, {0x1F0});
    append(v, range(0x1FA, 0x1FF));
    append(v, range(0x218, 0x21B));
    append(v, {0x237, 0x259, 0x2BC, 0x2C6, 0x2C7, 0x2C9});
    append(v, range(0x2D8, 0x2DD));
    append(v, {0x2F3});
    append(v, range(0x300, 0x304));
    append(v, range(0x306, 0x30C));
    append(v, {0x30F, 0x312, 0x323});
    append(v, range(0x326, 0x328));
    append(v, range(0x384, 0x38A));
    append(v, {0x38C});
    append(v, range(0x38E, 0x3A1));
    append(v, range(0x3A3, 0x3CE));
    append(v, {0x3D1, 0x3D2, 0x3D6, 0x400});
    return v;
}

std::vector<uint32_t> digitsCoverage()
{
    std::vector<uint32_t> v{0x0000, 0x000D};
    append(v, range(0x20, 0x7E));
    append(v, range(0xA0, 0xFF));
    return v;
}

uint32_t glyphCount(const lv_font_t * font)
{
    auto * dsc = static_cast<const lv_font_fmt_txt_dsc_t *>(font->dsc);
    uint32_t n = 0;
    for(uint16_t i = 0; i < dsc->cmap_num; i++) {
        const lv_font_fmt_txt_cmap_t & c = dsc->cmaps[i];
        n += c.unicode_list ? c.list_length : c.range_length;
    }
    return n;
}

class LvglFontTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(LvglFontTest, MetricsMatchTheTable)
{
    const FontCase & fc = GetParam();
    EXPECT_EQ(fc.font->line_height, fc.line_height);
    EXPECT_EQ(lv_font_get_line_height(fc.font), fc.line_height);
    EXPECT_EQ(fc.font->base_line, fc.base_line);
    EXPECT_EQ(fc.font->underline_position, fc.underline_position);
    EXPECT_EQ(fc.font->underline_thickness, 1);
    EXPECT_EQ(fc.font->subpx, LV_FONT_SUBPX_NONE);
    EXPECT_EQ(fc.font->fallback, nullptr);

    auto * dsc = static_cast<const lv_font_fmt_txt_dsc_t *>(fc.font->dsc);
    EXPECT_EQ(dsc->bpp, 4);
    EXPECT_EQ(dsc->bitmap_format, LV_FONT_FMT_TXT_PLAIN);
    EXPECT_EQ(dsc->kern_dsc, nullptr);
    EXPECT_EQ(glyphCount(fc.font), fc.glyphs);
    // Glyph 0 is the reserved empty glyph.
    EXPECT_EQ(dsc->glyph_dsc[0].adv_w, 0u);
    EXPECT_EQ(dsc->glyph_dsc[0].box_w, 0);
}

TEST_P(LvglFontTest, CapitalHeight)
{
    const FontCase & fc = GetParam();
    lv_font_glyph_dsc_t g;
    ASSERT_TRUE(lv_font_get_glyph_dsc(fc.font, &g, 'H', 0));
    EXPECT_EQ(g.box_h, fc.h_height);
    EXPECT_EQ(g.ofs_y, 0);   // sits on the base line
    EXPECT_EQ(g.format, LV_FONT_GLYPH_FORMAT_A4);
    EXPECT_EQ(g.resolved_font, fc.font);
    EXPECT_NE(lv_font_get_glyph_bitmap(&g, 'H', nullptr), nullptr);
}

TEST_P(LvglFontTest, CoversEveryListedCodePointAndGlyphIdsAreConsecutive)
{
    const FontCase & fc = GetParam();
    std::vector<uint32_t> codes = fc.latin_greek ? fullCoverage() : digitsCoverage();
    ASSERT_EQ(codes.size(), fc.glyphs);
    uint32_t expected_id = 1;
    for(uint32_t c : codes) {
        lv_font_glyph_dsc_t g;
        ASSERT_TRUE(lv_font_get_glyph_dsc(fc.font, &g, c, 0)) << fc.name << " lacks U+" << std::hex << c;
        EXPECT_EQ(g.glyph_index, expected_id++) << std::hex << c;
    }
}

TEST_P(LvglFontTest, NulAndCarriageReturnAreEmptyGlyphs)
{
    const FontCase & fc = GetParam();
    lv_font_glyph_dsc_t nul, cr, space;
    ASSERT_TRUE(lv_font_get_glyph_dsc(fc.font, &nul, 0x0000, 0));
    ASSERT_TRUE(lv_font_get_glyph_dsc(fc.font, &cr, 0x000D, 0));
    ASSERT_TRUE(lv_font_get_glyph_dsc(fc.font, &space, ' ', 0));
    EXPECT_EQ(nul.adv_w, 0);
    EXPECT_EQ(nul.box_w, 0);
    EXPECT_EQ(cr.box_w, 0);
    EXPECT_EQ(cr.box_h, 0);
    EXPECT_GT(cr.adv_w, 0);
    EXPECT_EQ(cr.adv_w, space.adv_w);
}

TEST_P(LvglFontTest, MissingGlyphIsAPlaceholderBox)
{
    const FontCase & fc = GetParam();
    uint32_t missing = fc.latin_greek ? 0x4E2D : 0x0100;
    lv_font_glyph_dsc_t g;
    EXPECT_FALSE(lv_font_get_glyph_dsc(fc.font, &g, missing, 0));
    EXPECT_TRUE(g.is_placeholder);
    EXPECT_EQ(g.resolved_font, nullptr);
    EXPECT_EQ(g.box_w, fc.line_height / 2);
    EXPECT_EQ(g.box_h, fc.line_height);
    EXPECT_EQ(g.adv_w, fc.line_height / 2 + 2);
    EXPECT_EQ(lv_font_get_glyph_width(fc.font, missing, 0), fc.line_height / 2 + 2);
    EXPECT_EQ(lv_font_get_glyph_bitmap(&g, missing, nullptr), nullptr);
}

// The weight: "I" is a bare stem, so its glyph box is as wide as the stem.
TEST_P(LvglFontTest, StemOfI)
{
    const FontCase & fc = GetParam();
    lv_font_glyph_dsc_t g;
    ASSERT_TRUE(lv_font_get_glyph_dsc(fc.font, &g, 'I', 0));
    EXPECT_EQ(g.box_w, fc.stem);
    EXPECT_EQ(g.box_h, fc.h_height);
}

INSTANTIATE_TEST_SUITE_P(LvglFontProject, LvglFontTest, ::testing::ValuesIn(kFonts),
                         [](const ::testing::TestParamInfo<FontCase> & info) { return std::string(info.param.name); });

TEST(LvglFontCoverage, LanguageNamesNeedNoPlaceholder)
{
    const char * names[] = {"Čeština", "Română", "Türkçe", "Ελληνικά", "Español", "Français", "Magyar", "Polski",
                            "Deutsch", "Nederlands", "Português", "Italiano", "Slovenčina", "Dansk", "Svenska", "Norsk"};
    const lv_font_t * fonts[] = {&fontLight31, &fontLight54, &fontMedium31, &fontBold32};
    for(const lv_font_t * f : fonts) {
        for(const char * name : names) {
            uint32_t i = 0;
            while(name[i] != '\0') {
                uint32_t c = _lv_text_encoded_next(name, &i);
                lv_font_glyph_dsc_t g;
                EXPECT_TRUE(lv_font_get_glyph_dsc(f, &g, c, 0)) << name << " U+" << std::hex << c;
            }
        }
    }
}

TEST(LvglFontCoverage, BatteryTextFitsTheDigitsFont)
{
    for(const char * s : {"0 %", "100 %", "-", "57%"}) {
        uint32_t i = 0;
        while(s[i] != '\0') {
            uint32_t c = _lv_text_encoded_next(s, &i);
            lv_font_glyph_dsc_t g;
            EXPECT_TRUE(lv_font_get_glyph_dsc(&fontBold44, &g, c, 0)) << c;
        }
    }
}

TEST(LvglFontDefault, IsMedium31)
{
    EXPECT_EQ(lv_font_default(), &fontMedium31);
}

TEST(LvglFontFallback, MissingGlyphsComeFromTheFallbackFont)
{
    lv_font_t chained = fontBold44;   // digits font, no U+0100
    chained.fallback = &fontMedium31;
    lv_font_glyph_dsc_t g;
    ASSERT_TRUE(lv_font_get_glyph_dsc(&chained, &g, 0x0100, 0));
    EXPECT_EQ(g.resolved_font, &fontMedium31);
    EXPECT_FALSE(g.is_placeholder);
}

}  // namespace
