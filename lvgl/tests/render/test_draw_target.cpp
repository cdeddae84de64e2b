// The software renderer at the draw-target level: rectangles, text, images, arcs and lines in RGB565.
// Every scene is also written as a PNG into the artefact folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render_test_util.h"

extern "C" {
#include "fonts/lv_fonts_project.h"
#include "src/draw/sw/lv_draw_sw_target.h"
}

using rtest::Canvas;
using rtest::color;
using rtest::near;
using rtest::rgb;

namespace {

constexpr uint32_t kBg = 0xF3F5F5;
constexpr uint32_t kBlue = 0x007BC1;
constexpr uint32_t kSlate = 0x424E54;

TEST(LvglRenderFill, OpaqueAndHalfTransparent)
{
    // The buffer covers screen area (100,50)-(163,81): coordinates are screen coordinates.
    Canvas c(100, 50, 64, 32, 0x0000FF);
    lv_area_t left = {100, 50, 131, 81};
    lv_draw_sw_target_fill(&c.target, &left, color(0xFF0000), LV_OPA_COVER);
    lv_area_t right = {132, 50, 163, 81};
    lv_draw_sw_target_fill(&c.target, &right, color(0xFF0000), LV_OPA_50);
    c.save("fill");
    EXPECT_TRUE(near(c.at(110, 60), rgb(0xFF0000), 0));
    EXPECT_TRUE(near(c.at(150, 60), {127, 0, 128}, 8));
    // Too transparent to draw.
    uint16_t before = c.raw(150, 60);
    lv_draw_sw_target_fill(&c.target, &right, color(0x00FF00), 1);
    EXPECT_EQ(c.raw(150, 60), before);
}

// A colour at partial opacity: opacity in 32 steps ((opa + 4) / 8), each RGB565 channel moved that
// many 32ths of the way and rounded down; 253 and above count as opaque.
TEST(LvglRenderFill, PartialOpacityMixesInRgb565StepsRoundingDown)
{
    struct Case {
        uint32_t fg, bg;
        lv_opa_t opa;
        uint16_t expected;
    };
    const Case cases[] = {
        {0xFF0000, 0x0000FF, LV_OPA_50, (15 << 11) | 15},                 // red 31 -> 15, blue 31 -> 15
        {0x007BC1, 0xF3F5F5, 92, (18 << 11) | (49 << 5) | 27},             // 12 steps, every channel down
        {0xFFFFFF, 0x000000, 64, (7 << 11) | (15 << 5) | 7},               // 8 steps: 7.75 -> 7, 15.75 -> 15
        {0x007BC1, 0xFFFFFF, 253, (0 << 11) | (30 << 5) | 24},             // opaque enough: the colour itself
    };
    for(const Case & k : cases) {
        SCOPED_TRACE(k.opa);
        Canvas c(0, 0, 8, 2, k.bg);
        lv_area_t all = {0, 0, 7, 1};
        lv_draw_sw_target_fill(&c.target, &all, color(k.fg), k.opa);
        EXPECT_EQ(c.raw(0, 0), k.expected);
        EXPECT_EQ(c.raw(7, 1), k.expected);
    }
}

TEST(LvglRenderFill, OnlyTheClipAreaChanges)
{
    Canvas c(0, 0, 40, 40, kBg);
    c.target.clip_area = {10, 10, 19, 19};
    lv_area_t all = {-100, -100, 100, 100};
    lv_draw_sw_target_fill(&c.target, &all, color(0x000000), LV_OPA_COVER);
    for(int y = 0; y < 40; y++) {
        for(int x = 0; x < 40; x++) {
            bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 19;
            EXPECT_TRUE(near(c.at(x, y), inside ? rgb(0) : rgb(kBg), 4)) << x << "," << y;
        }
    }
}

TEST(LvglRenderRect, RoundedRectangleWithBorder)
{
    Canvas c(0, 0, 200, 120, kBg);
    lv_draw_rect_dsc_t d;
    lv_draw_rect_dsc_init(&d);
    d.bg_color = color(0xFFFFFF);
    d.radius = 20;
    d.border_width = 4;
    d.border_color = color(kBlue);
    lv_area_t box = {20, 20, 179, 99};
    lv_draw_sw_target_rect(&c.target, &d, &box);
    c.save("rounded_rect_border");

    EXPECT_TRUE(near(c.at(100, 60), rgb(0xFFFFFF), 0));   // inside: background
    EXPECT_TRUE(near(c.at(21, 60), rgb(kBlue), 4));       // left edge: border
    EXPECT_TRUE(near(c.at(100, 98), rgb(kBlue), 4));      // bottom edge: border
    EXPECT_TRUE(near(c.at(100, 24), rgb(0xFFFFFF), 0));   // just inside the border
    EXPECT_TRUE(near(c.at(20, 20), rgb(kBg), 0));         // the rounded corner leaves the corner pixel
    EXPECT_TRUE(near(c.at(19, 60), rgb(kBg), 0));         // outside
    EXPECT_TRUE(near(c.at(100, 100), rgb(kBg), 0));
    // On the corner arc the edge is anti-aliased: neither background nor border.
    bool partial = false;
    for(int x = 20; x <= 40; x++) {
        rtest::Rgb p = c.at(x, 22);
        if(!near(p, rgb(kBg), 4) && !near(p, rgb(kBlue), 4)) partial = true;
    }
    EXPECT_TRUE(partial);
}

TEST(LvglRenderRect, PillWithTransparentBackgroundShowsOnlyItsBorder)
{
    Canvas c(0, 0, 220, 100, kBg);
    lv_draw_rect_dsc_t d;
    lv_draw_rect_dsc_init(&d);
    d.bg_color = color(kSlate);
    d.bg_opa = LV_OPA_TRANSP;
    d.border_color = color(kSlate);
    d.border_opa = 92;
    d.border_width = 2;
    d.radius = 160;   // larger than half the height: round ends
    lv_area_t box = {10, 3, 209, 96};
    lv_draw_sw_target_rect(&c.target, &d, &box);
    c.save("pill_outline");
    EXPECT_TRUE(near(c.at(110, 50), rgb(kBg), 0));
    // Border at 36 % over the background.
    rtest::Rgb expected{(0x42 * 92 + 0xF3 * 163) / 255, (0x4E * 92 + 0xF5 * 163) / 255, (0x54 * 92 + 0xF5 * 163) / 255};
    EXPECT_TRUE(near(c.at(110, 4), expected, 6));
    // The round end: the left-most point of the pill is at mid height, the corner stays background.
    EXPECT_TRUE(near(c.at(11, 50), expected, 6));
    EXPECT_TRUE(near(c.at(12, 8), rgb(kBg), 0));
}

TEST(LvglRenderRect, BorderOnOneSideAndOutline)
{
    Canvas c(0, 0, 60, 60, 0xFFFFFF);
    lv_draw_rect_dsc_t d;
    lv_draw_rect_dsc_init(&d);
    d.bg_opa = LV_OPA_TRANSP;
    d.border_width = 3;
    d.border_side = 0x01;   // bottom
    d.border_color = color(0xFF0000);
    d.outline_width = 2;
    d.outline_pad = 1;
    d.outline_color = color(0x00FF00);
    lv_area_t box = {10, 10, 49, 49};
    lv_draw_sw_target_rect(&c.target, &d, &box);
    c.save("border_side_outline");
    EXPECT_TRUE(near(c.at(30, 49), rgb(0xFF0000), 0));
    EXPECT_TRUE(near(c.at(30, 47), rgb(0xFF0000), 0));
    EXPECT_TRUE(near(c.at(30, 46), rgb(0xFFFFFF), 0));
    EXPECT_TRUE(near(c.at(10, 30), rgb(0xFFFFFF), 0));   // no left border
    EXPECT_TRUE(near(c.at(30, 11), rgb(0xFFFFFF), 0));   // no top border
    EXPECT_TRUE(near(c.at(9, 30), rgb(0xFFFFFF), 0));    // outline pad
    EXPECT_TRUE(near(c.at(8, 30), rgb(0x00FF00), 0));    // outline
    EXPECT_TRUE(near(c.at(7, 30), rgb(0x00FF00), 0));
    EXPECT_TRUE(near(c.at(6, 30), rgb(0xFFFFFF), 0));
}

TEST(LvglRenderRect, ShadowFadesOutsideTheBoxOnly)
{
    Canvas c(0, 0, 100, 80, 0xFFFFFF);
    lv_draw_rect_dsc_t d;
    lv_draw_rect_dsc_init(&d);
    d.bg_opa = LV_OPA_TRANSP;
    d.radius = 8;
    d.shadow_color = color(0x000000);
    d.shadow_width = 10;
    d.shadow_offset_y = 6;
    d.shadow_opa = LV_OPA_COVER;
    lv_area_t box = {20, 20, 79, 49};
    lv_draw_sw_target_rect(&c.target, &d, &box);
    c.save("shadow");
    EXPECT_TRUE(near(c.at(50, 35), rgb(0xFFFFFF), 0));   // not under the box
    rtest::Rgb close_below = c.at(50, 52), far_below = c.at(50, 58), above = c.at(50, 18);
    EXPECT_LT(close_below.r, 200);                        // dark right below (offset downwards)
    EXPECT_GT(far_below.r, close_below.r);                // fading
    EXPECT_GT(above.r, close_below.r);                    // less above than below
    EXPECT_TRUE(near(c.at(50, 70), rgb(0xFFFFFF), 0));   // gone far away
}

// A negative width (only a style can give one) or a spread that leaves nothing of the box: no shadow,
// and nothing read or written outside the corner.
TEST(LvglRenderRect, ShadowOfNegativeWidthOrEmptyCoreDrawsNothing)
{
    const int32_t cases[][2] = {{-6, 0}, {8, -12}, {1, -10}};
    for(const auto & k : cases) {
        SCOPED_TRACE("width " + std::to_string(k[0]) + " spread " + std::to_string(k[1]));
        Canvas c(0, 0, 60, 60, 0xFFFFFF);
        lv_draw_rect_dsc_t d;
        lv_draw_rect_dsc_init(&d);
        d.bg_opa = LV_OPA_TRANSP;
        d.radius = 4;
        d.shadow_color = color(0x000000);
        d.shadow_width = k[0];
        d.shadow_spread = k[1];
        d.shadow_opa = LV_OPA_COVER;
        lv_area_t box = {20, 20, 39, 39};
        lv_draw_sw_target_rect(&c.target, &d, &box);
        const uint16_t white = lv_draw_sw_color_to_rgb565(color(0xFFFFFF));
        for(int32_t y = 0; y < 60; y++)
            for(int32_t x = 0; x < 60; x++) ASSERT_EQ(c.raw(x, y), white) << x << "," << y;
    }
}

// Rounded corners of every radius from 2 to 4096 and of a spread beyond (up to a million pixels),
// each a whole circle seen through small windows on its top left quarter: at the top, across the
// diagonal and at the side. Pixels more than two pixels inside the circle are covered, pixels more
// than two outside untouched; the reference's own rounding stays well within that.
TEST(LvglRenderRect, CornersOfEveryRadius)
{
    std::vector<int32_t> radii;
    for(int32_t r = 2; r <= 4096; r++) radii.push_back(r);
    for(int32_t r : {4097, 5000, 9999, 32767, 35313, 35314, 65535, 65536, 100003, 1000000}) radii.push_back(r);
    constexpr int32_t kWin = 12;
    const uint16_t white = lv_draw_sw_color_to_rgb565(color(0xFFFFFF));
    const uint16_t black = lv_draw_sw_color_to_rgb565(color(0x000000));
    lv_draw_rect_dsc_t d;
    lv_draw_rect_dsc_init(&d);
    d.bg_color = color(0x000000);
    for(int32_t r : radii) {
        d.radius = r;
        const lv_area_t box = {0, 0, 2 * r - 1, 2 * r - 1};
        // The circle's centre is the corner between pixels (r - 1, r - 1) and (r, r).
        const auto diag = static_cast<int32_t>(r - r / std::sqrt(2.0));
        const std::pair<int32_t, int32_t> windows[] = {{r - kWin / 2, 0}, {diag - kWin / 2, diag - kWin / 2}, {0, r - kWin / 2}};
        for(const auto & [wx, wy] : windows) {
            Canvas c(std::max(wx, 0), std::max(wy, 0), kWin, kWin, 0xFFFFFF);
            lv_draw_sw_target_rect(&c.target, &d, &box);
            int wrong = 0;
            for(int32_t y = c.y1; y < c.y1 + kWin; y++) {
                for(int32_t x = c.x1; x < c.x1 + kWin; x++) {
                    // Nearest and farthest distance of the pixel's square from the centre.
                    const double nx = std::max({0.0, static_cast<double>(r - 1 - x), static_cast<double>(x - r)});
                    const double ny = std::max({0.0, static_cast<double>(r - 1 - y), static_cast<double>(y - r)});
                    const double fx = std::max(std::abs(x - r), std::abs(x + 1 - r));
                    const double fy = std::max(std::abs(y - r), std::abs(y + 1 - r));
                    if(std::hypot(fx, fy) <= r - 2 && c.raw(x, y) != black) wrong++;
                    if(std::hypot(nx, ny) >= r + 2 && c.raw(x, y) != white) wrong++;
                }
            }
            ASSERT_EQ(wrong, 0) << "radius " << r << ", window at " << c.x1 << "," << c.y1;
        }
    }
}

TEST(LvglRenderRect, LayerComposedThroughRoundedCornersKeepsChildrenInside)
{
    Canvas c(0, 0, 80, 60, kBg);
    lv_area_t box = {10, 10, 69, 49};
    lv_area_t strip = {10, 10, 69, 21};   // the rows of the top corners
    lv_draw_sw_target_t layer;
    ASSERT_TRUE(lv_draw_sw_target_layer_create(&c.target, &strip, &layer));
    lv_area_t child = {0, 0, 79, 59};   // a square child covering more than the box
    lv_draw_sw_target_fill(&layer, &child, color(0xFFFFFF), LV_OPA_COVER);
    lv_draw_sw_target_layer_compose(&c.target, &layer, &box, 12);
    EXPECT_EQ(layer.buf32, nullptr);
    c.save("clip_corner");
    EXPECT_TRUE(near(c.at(10, 10), rgb(kBg), 0));        // outside the curve: as before
    EXPECT_TRUE(near(c.at(69, 10), rgb(kBg), 0));
    EXPECT_TRUE(near(c.at(40, 10), rgb(0xFFFFFF), 0));   // straight edge: the child
    EXPECT_TRUE(near(c.at(14, 14), rgb(0xFFFFFF), 0));   // inside the curve
    EXPECT_TRUE(near(c.at(40, 30), rgb(kBg), 0));        // below the layer: untouched
    EXPECT_TRUE(near(c.at(5, 5), rgb(kBg), 0));          // the layer ends at its area
    lv_area_t outside = {100, 100, 120, 120};
    EXPECT_FALSE(lv_draw_sw_target_layer_create(&c.target, &outside, &layer));
}

// Bounding box of pixels that differ from the background.
struct Ink {
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1, count = 0;
};

Ink ink(const Canvas & c, uint32_t bg)
{
    Ink k;
    for(int y = c.y1; y < c.y1 + c.h; y++) {
        for(int x = c.x1; x < c.x1 + c.w; x++) {
            if(!near(c.at(x, y), rgb(bg), 0)) {
                k.count++;
                k.x1 = std::min(k.x1, x);
                k.y1 = std::min(k.y1, y);
                k.x2 = std::max(k.x2, x);
                k.y2 = std::max(k.y2, y);
            }
        }
    }
    return k;
}

lv_draw_label_dsc_t labelDsc(const char * text, const lv_font_t * font, lv_text_align_t align)
{
    lv_draw_label_dsc_t d;
    lv_draw_label_dsc_init(&d);
    d.text = text;
    d.font = font;
    d.color = color(kSlate);
    d.align = align;
    return d;
}

TEST(LvglRenderLabel, GlyphsStayInsideTheLabelBox)
{
    Canvas c(0, 0, 240, 80, kBg);
    lv_area_t box = {20, 10, 219, 10 + 31 - 1};
    lv_draw_label_dsc_t d = labelDsc("Charging Ä", &fontMedium31, LV_TEXT_ALIGN_LEFT);
    lv_draw_sw_target_label(&c.target, &d, &box);
    c.save("label_left");
    Ink k = ink(c, kBg);
    ASSERT_GT(k.count, 100);
    EXPECT_GE(k.x1, box.x1);
    EXPECT_LE(k.x2, box.x2);
    EXPECT_GE(k.y1, box.y1);
    EXPECT_LE(k.y2, box.y2);
    // Capital "C" starts next to the left edge and spans the cap height (17 px) above the base line.
    EXPECT_LE(k.x1, box.x1 + 3);
    int base = box.y1 + 31 - 7;   // base line is 7 px above the bottom of the line
    rtest::Rgb mid_c = c.at(k.x1, base - 9);
    EXPECT_FALSE(near(mid_c, rgb(kBg), 0));
    // The text colour is reached somewhere (fully covered glyph pixels).
    bool solid = false;
    for(int x = k.x1; x <= k.x2 && !solid; x++)
        for(int y = k.y1; y <= k.y2 && !solid; y++) solid = near(c.at(x, y), rgb(kSlate), 4);
    EXPECT_TRUE(solid);
}

TEST(LvglRenderLabel, AlignmentMovesTheLine)
{
    lv_area_t box = {0, 0, 299, 30};
    int32_t text_w = 0;
    {
        lv_point_t p;
        lv_text_get_size(&p, "Stop", &fontBold32, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
        text_w = p.x;
    }
    Canvas left(0, 0, 300, 32, kBg), center(0, 0, 300, 32, kBg), right(0, 0, 300, 32, kBg);
    lv_draw_label_dsc_t d = labelDsc("Stop", &fontBold32, LV_TEXT_ALIGN_LEFT);
    lv_draw_sw_target_label(&left.target, &d, &box);
    d.align = LV_TEXT_ALIGN_CENTER;
    lv_draw_sw_target_label(&center.target, &d, &box);
    d.align = LV_TEXT_ALIGN_RIGHT;
    lv_draw_sw_target_label(&right.target, &d, &box);
    center.save("label_center");
    Ink l = ink(left, kBg), m = ink(center, kBg), r = ink(right, kBg);
    EXPECT_NEAR(m.x1 - l.x1, (300 - text_w) / 2, 1);
    EXPECT_NEAR(r.x1 - l.x1, 300 - text_w, 1);
}

// Lines wrap at the box's width; glyphs are cut by the clip area only (they may reach out of the box).
TEST(LvglRenderLabel, WrapsAtTheBoxAndClipsToTheClipArea)
{
    Canvas c(0, 0, 200, 120, kBg);
    lv_area_t box = {10, 10, 109, 10 + 2 * 31 - 1};   // room for two lines only
    c.target.clip_area = box;
    lv_draw_label_dsc_t d = labelDsc("one two three four five six", &fontMedium31, LV_TEXT_ALIGN_LEFT);
    lv_draw_sw_target_label(&c.target, &d, &box);
    c.save("label_wrap_clip");
    Ink k = ink(c, kBg);
    EXPECT_GE(k.x1, box.x1);
    EXPECT_LE(k.x2, box.x2);
    EXPECT_LE(k.y2, box.y2);
    EXPECT_GT(k.y2, box.y1 + 31);   // the second line is drawn

    Canvas clipped(0, 0, 200, 120, kBg);
    clipped.target.clip_area = {0, 0, 199, 25};
    lv_draw_sw_target_label(&clipped.target, &d, &box);
    EXPECT_LE(ink(clipped, kBg).y2, 25);
}

TEST(LvglRenderLabel, SpecimenOfTheFiveFonts)
{
    struct Sample {
        const lv_font_t * font;
        const char * text;
    };
    const Sample samples[] = {
        {&fontLight31, "fontLight31 Čeština Română Ελληνικά"},
        {&fontLight54, "fontLight54 Türkçe ƒ ǻ"},
        {&fontMedium31, "fontMedium31 Ünïcödé Łódź ΑΒΓ ϑϒϖЀ"},
        {&fontBold32, "fontBold32 STOP CHARGING 123"},
        {&fontBold44, "100 % - 57%"},
    };
    Canvas c(0, 0, 640, 240, kBg);
    int32_t y = 0;
    for(const Sample & s : samples) {
        lv_area_t box = {4, y, 639, y + s.font->line_height - 1};
        lv_draw_label_dsc_t d = labelDsc(s.text, s.font, LV_TEXT_ALIGN_LEFT);
        lv_draw_sw_target_label(&c.target, &d, &box);
        Canvas line(0, y, 640, s.font->line_height, kBg);
        lv_draw_sw_target_label(&line.target, &d, &box);
        Ink k = ink(line, kBg);
        EXPECT_GT(k.count, 100) << s.text;
        EXPECT_GE(k.y1, box.y1);
        EXPECT_LE(k.y2, box.y2) << s.text;
        y += s.font->line_height;
    }
    c.save("font_specimen");
}

TEST(LvglRenderLabel, MissingGlyphShowsABox)
{
    Canvas c(0, 0, 60, 40, 0xFFFFFF);
    lv_area_t box = {0, 0, 59, 30};
    lv_draw_label_dsc_t d = labelDsc("\xE4\xB8\xAD", &fontMedium31, LV_TEXT_ALIGN_LEFT);
    d.color = color(0x000000);
    lv_draw_sw_target_label(&c.target, &d, &box);
    c.save("label_placeholder");
    Ink k = ink(c, 0xFFFFFF);
    ASSERT_GT(k.count, 0);
    // A one-pixel frame around the glyph's cell: its advance (half a line and 2) wide, a line high.
    const int32_t lineHeight = lv_font_get_line_height(&fontMedium31);
    EXPECT_EQ(k.x1, 0);
    EXPECT_EQ(k.x2, lineHeight / 2 + 2 - 1);
    EXPECT_EQ(k.y1, 0);
    EXPECT_EQ(k.y2, lineHeight - 1);
    EXPECT_TRUE(near(c.at(k.x2, k.y2), rgb(0x000000), 0));
    // An outline: the middle of the box stays empty.
    EXPECT_TRUE(near(c.at(7, (k.y1 + k.y2) / 2), rgb(0xFFFFFF), 0));
}

TEST(LvglRenderImage, RecolouredArgbImageWithAlpha)
{
    // 8 x 4 ARGB8888: left half opaque red, right half red at alpha 128.
    std::vector<uint8_t> data(8 * 4 * 4);
    for(int y = 0; y < 4; y++)
        for(int x = 0; x < 8; x++) {
            uint8_t * p = &data[(y * 8 + x) * 4];
            p[0] = 0x00;   // B
            p[1] = 0x00;   // G
            p[2] = 0xFF;   // R
            p[3] = x < 4 ? 0xFF : 0x80;
        }
    lv_image_dsc_t img{};
    img.header.magic = LV_IMAGE_HEADER_MAGIC;
    img.header.cf = LV_COLOR_FORMAT_ARGB8888;
    img.header.w = 8;
    img.header.h = 4;
    img.header.stride = 8 * 4;
    img.data_size = static_cast<uint32_t>(data.size());
    img.data = data.data();

    Canvas c(0, 0, 40, 20, 0xFFFFFF);
    lv_draw_image_dsc_t d;
    lv_draw_image_dsc_init(&d);
    d.src = &img;
    lv_area_t at = {10, 5, 17, 8};
    lv_draw_sw_target_image(&c.target, &d, &at);
    EXPECT_TRUE(near(c.at(10, 5), rgb(0xFF0000), 0));
    // Half red over white, each channel mixed in its 5/6-bit scale and rounded down.
    EXPECT_TRUE(near(c.at(15, 6), {247, 125, 123}, 0));
    EXPECT_TRUE(near(c.at(9, 5), rgb(0xFFFFFF), 0));

    // Full recolour to blue keeps the alpha; image opacity halves it again.
    Canvas r(0, 0, 40, 20, 0xFFFFFF);
    d.recolor = color(0x0000FF);
    d.recolor_opa = LV_OPA_COVER;
    lv_draw_sw_target_image(&r.target, &d, &at);
    r.save("image_recolor");
    EXPECT_TRUE(near(r.at(10, 5), rgb(0x0000FF), 0));
    EXPECT_TRUE(near(r.at(15, 6), {123, 125, 247}, 0));
    d.opa = LV_OPA_50;
    Canvas o(0, 0, 40, 20, 0xFFFFFF);
    lv_draw_sw_target_image(&o.target, &d, &at);
    EXPECT_TRUE(near(o.at(10, 5), {123, 125, 247}, 0));

    // Clipped to coords: an area smaller than the image shows only its part.
    Canvas s(0, 0, 40, 20, 0xFFFFFF);
    lv_area_t small = {10, 5, 11, 6};
    d.opa = LV_OPA_COVER;
    lv_draw_sw_target_image(&s.target, &d, &small);
    EXPECT_TRUE(near(s.at(11, 6), rgb(0x0000FF), 0));
    EXPECT_TRUE(near(s.at(12, 6), rgb(0xFFFFFF), 0));
    EXPECT_TRUE(near(s.at(10, 7), rgb(0xFFFFFF), 0));
}

TEST(LvglRenderArc, SpinnerArcWithRoundedEnds)
{
    Canvas c(0, 0, 120, 120, kBg);
    lv_draw_arc_dsc_t bg;
    lv_draw_arc_dsc_init(&bg);
    bg.center = {60, 60};
    bg.radius = 50;
    bg.width = 10;
    bg.color = color(0xCCCCCC);
    bg.start_angle = 0;
    bg.end_angle = 360;
    lv_draw_sw_target_arc(&c.target, &bg);

    lv_draw_arc_dsc_t ind = bg;
    ind.color = color(kBlue);
    ind.start_angle = 270;   // 12 o'clock
    ind.end_angle = 0;       // to 3 o'clock, clockwise
    ind.rounded = 1;
    lv_draw_sw_target_arc(&c.target, &ind);
    c.save("arc_spinner");

    auto polar = [](double deg, double r) {
        double a = deg * M_PI / 180.0;
        return std::pair<int, int>{static_cast<int>(std::floor(60.5 + std::cos(a) * r)),
                                   static_cast<int>(std::floor(60.5 + std::sin(a) * r))};
    };
    auto p = polar(315, 45);   // middle of the indicator
    EXPECT_TRUE(near(c.at(p.first, p.second), rgb(kBlue), 4));
    p = polar(135, 45);        // opposite: only the background ring
    EXPECT_TRUE(near(c.at(p.first, p.second), rgb(0xCCCCCC), 4));
    EXPECT_TRUE(near(c.at(60, 60), rgb(kBg), 0));   // centre untouched
    EXPECT_TRUE(near(c.at(2, 2), rgb(kBg), 0));
    // Rounded end: just past 3 o'clock, on the middle radius, the cap still covers.
    p = polar(4, 45);
    EXPECT_TRUE(near(c.at(p.first, p.second), rgb(kBlue), 24));

    Canvas flat(0, 0, 120, 120, kBg);
    ind.rounded = 0;
    lv_draw_sw_target_arc(&flat.target, &ind);
    EXPECT_TRUE(near(flat.at(p.first, p.second), rgb(kBg), 0));
}

TEST(LvglRenderArc, ClipAreaIsRespected)
{
    Canvas c(0, 0, 100, 100, kBg);
    c.target.clip_area = {0, 0, 49, 99};
    lv_draw_arc_dsc_t d;
    lv_draw_arc_dsc_init(&d);
    d.center = {50, 50};
    d.radius = 40;
    d.width = 8;
    lv_draw_sw_target_arc(&c.target, &d);
    EXPECT_LE(ink(c, kBg).x2, 49);
}

TEST(LvglRenderLine, WidthAndRoundEnds)
{
    Canvas c(0, 0, 80, 40, 0xFFFFFF);
    lv_draw_line_dsc_t d;
    lv_draw_line_dsc_init(&d);
    d.color = color(0x268FCA);
    d.width = 3;
    d.p1 = {10, 10};
    d.p2 = {70, 10};
    lv_draw_sw_target_line(&c.target, &d);
    // Three rows, end point excluded.
    EXPECT_TRUE(near(c.at(30, 9), rgb(0x268FCA), 0));
    EXPECT_TRUE(near(c.at(30, 10), rgb(0x268FCA), 0));
    EXPECT_TRUE(near(c.at(30, 11), rgb(0x268FCA), 0));
    EXPECT_TRUE(near(c.at(30, 8), rgb(0xFFFFFF), 0));
    EXPECT_TRUE(near(c.at(30, 12), rgb(0xFFFFFF), 0));
    EXPECT_TRUE(near(c.at(70, 10), rgb(0xFFFFFF), 0));

    d.p1 = {10, 20};
    d.p2 = {70, 35};
    d.width = 6;
    d.round_start = 1;
    d.round_end = 1;
    lv_draw_sw_target_line(&c.target, &d);
    c.save("lines");
    EXPECT_TRUE(near(c.at(40, 27), rgb(0x268FCA), 8));
    EXPECT_TRUE(near(c.at(8, 20), rgb(0x268FCA), 40));   // round cap behind the start point
    EXPECT_TRUE(near(c.at(40, 37), rgb(0xFFFFFF), 0));
}

// Drawing through a clip area changes exactly the pixels inside it, to exactly what a draw without
// the clip gives them, wherever the clip starts (odd and even columns, inside spans and edges).
TEST(LvglRenderClip, ClippedDrawsMatchTheFullDrawInsideTheClip)
{
    std::vector<uint8_t> argb(13 * 7 * 4);
    for(int i = 0; i < 13 * 7; i++) {
        argb[i * 4 + 0] = static_cast<uint8_t>(i * 37);
        argb[i * 4 + 1] = static_cast<uint8_t>(i * 11);
        argb[i * 4 + 2] = 0xC0;
        argb[i * 4 + 3] = static_cast<uint8_t>((i % 5) * 63);  // 0, 63, ... 252: transparent to opaque
    }
    for(int i = 40; i < 52; i++) argb[i * 4 + 3] = 0xFF;  // a run of opaque pixels
    lv_image_dsc_t img{};
    img.header.magic = LV_IMAGE_HEADER_MAGIC;
    img.header.cf = LV_COLOR_FORMAT_ARGB8888;
    img.header.w = 13;
    img.header.h = 7;
    img.header.stride = 13 * 4;
    img.data_size = static_cast<uint32_t>(argb.size());
    img.data = argb.data();

    auto draw = [&](const lv_draw_sw_target_t * t) {
        lv_draw_rect_dsc_t r;
        lv_draw_rect_dsc_init(&r);
        r.bg_color = color(kBlue);
        r.bg_opa = 200;
        r.radius = 9;
        r.border_width = 2;
        r.border_color = color(kSlate);
        r.border_opa = 92;
        lv_area_t box = {3, 2, 48, 27};
        lv_draw_sw_target_rect(t, &r, &box);
        lv_draw_label_dsc_t l = labelDsc("Ag%", &fontMedium31, LV_TEXT_ALIGN_LEFT);
        l.opa = 230;
        lv_area_t text = {5, 0, 59, 30};
        lv_draw_sw_target_label(t, &l, &text);
        lv_draw_image_dsc_t i;
        lv_draw_image_dsc_init(&i);
        i.src = &img;
        lv_area_t at = {31, 20, 43, 26};
        lv_draw_sw_target_image(t, &i, &at);
        lv_draw_arc_dsc_t a;
        lv_draw_arc_dsc_init(&a);
        a.center = {45, 10};
        a.radius = 9;
        a.width = 3;
        a.color = color(0xCA3C3D);
        a.start_angle = 30;
        a.end_angle = 250;
        a.rounded = 1;
        lv_draw_sw_target_arc(t, &a);
    };
    Canvas full(0, 0, 60, 31, kBg);
    draw(&full.target);
    const uint16_t bg = lv_draw_sw_color_to_rgb565(color(kBg));
    for(int32_t x1 = 0; x1 < 8; x1++) {
        for(int32_t x2 : {x1, x1 + 1, x1 + 2, x1 + 29}) {
            SCOPED_TRACE(std::to_string(x1) + ".." + std::to_string(x2));
            Canvas c(0, 0, 60, 31, kBg);
            c.target.clip_area = {x1 + 5, 3, x2 + 9, 27};
            draw(&c.target);
            const lv_area_t & k = c.target.clip_area;
            for(int32_t y = 0; y < 31; y++)
                for(int32_t x = 0; x < 60; x++) {
                    bool inside = x >= k.x1 && x <= k.x2 && y >= k.y1 && y <= k.y2;
                    ASSERT_EQ(c.raw(x, y), inside ? full.raw(x, y) : bg) << x << "," << y;
                }
        }
    }
}

}  // namespace
