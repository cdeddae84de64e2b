// Pixel tables: arcs and rings, rounded rectangles with borders and outlines, bars near empty and
// full, border sides and box shadows, each drawn through the public API on a small RGB565 display. A frame's
// pixels are hashed (FNV-1a over the RGB565 values) and compared with the hash pinned from the
// reference renderer built with the same configuration and fonts. With QVN_PIXELS_PRINT=1 in the
// environment the computed hashes are printed as table rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "lvgl.h"
#include "pixels_test_util.h"

namespace {

using namespace ptest;

constexpr int32_t W = 840;
constexpr int32_t H = 270;

struct Screen {
    std::vector<uint16_t> buf = std::vector<uint16_t>(static_cast<size_t>(W) * H);
    lv_display_t * disp = nullptr;
};

class Pixels : public ::testing::Test {
protected:
    static Screen * screen;

    static void SetUpTestSuite()
    {
        lv_init();
        screen = new Screen;
        screen->disp = buffer_display(screen->buf, W, H);
    }

    static void TearDownTestSuite()
    {
        lv_deinit();
        delete screen;
        screen = nullptr;
    }

    // A clean screen of one colour for the next frame.
    lv_obj_t * blank()
    {
        lv_obj_t * scr = lv_screen_active();
        lv_obj_clean(scr);
        lv_obj_remove_style_all(scr);
        lv_obj_set_style_bg_color(scr, lv_color_hex(0xF3F5F5), 0);
        lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, 0);
        return scr;
    }

    // Draws the whole screen and hashes it.
    uint32_t frame()
    {
        return ptest::frame(screen->buf);
    }
};

Screen * Pixels::screen = nullptr;

lv_obj_t * plain(lv_obj_t * parent, int32_t x, int32_t y, int32_t w, int32_t h)
{
    lv_obj_t * o = lv_obj_create(parent);
    lv_obj_remove_style_all(o);
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    return o;
}

// Rounded rectangles at one radius with borders and outlines 1 to 4 pixels wide, opaque and not.
struct RectCase {
    int32_t radius;
    uint32_t hash;
};

const RectCase kRects[] = {
    {0, 0x8E57091Eu},
    {1, 0x4BCB6616u},
    {2, 0xF0E57B17u},
    {3, 0x2698BE8Cu},
    {4, 0x5547570Au},
    {5, 0x6EF512D1u},
    {6, 0x0D26C221u},
    {7, 0x51CDC15Eu},
    {8, 0x43D314CEu},
    {10, 0xB16DFB9Bu},
    {12, 0x33E7E562u},
    {15, 0x5B95CCC2u},
    {20, 0x38704BCBu},
    {25, 0x8A55763Fu},
    {30, 0xEB11D537u},
    {35, 0x491BE1C0u},
    {40, 0x6125A23Du},
    {45, 0xEA7B14A8u},
    {50, 0x604E5350u},
};

TEST_F(Pixels, RoundedRectanglesBordersAndOutlines)
{
    for(const RectCase & c : kRects) {
        lv_obj_t * scr = blank();
        for(int32_t i = 0; i < 8; i++) {
            int32_t w = 1 + i % 4;
            lv_obj_t * o = plain(scr, 8 + i * 104, 12 + (i % 2) * 20, 100, 100 + (i % 3) * 30);
            lv_obj_set_style_radius(o, c.radius, 0);
            lv_obj_set_style_bg_color(o, lv_color_hex(0x007BC1), 0);
            lv_obj_set_style_bg_opa(o, i < 4 ? LV_OPA_COVER : 128, 0);
            lv_obj_set_style_border_width(o, w, 0);
            lv_obj_set_style_border_color(o, lv_color_hex(0x424E54), 0);
            lv_obj_set_style_border_opa(o, i % 2 ? LV_OPA_COVER : 92, 0);
            lv_obj_set_style_outline_width(o, w, 0);
            lv_obj_set_style_outline_pad(o, i % 3, 0);
            lv_obj_set_style_outline_color(o, lv_color_hex(0xD5DADC), 0);
            lv_obj_set_style_outline_opa(o, i < 4 ? LV_OPA_COVER : 200, 0);
        }
        uint32_t h = frame();
        if(printing()) std::printf("    {%d, 0x%08Xu},\n", (int)c.radius, h);
        EXPECT_EQ(h, c.hash) << "radius " << c.radius;
    }
}

// Rounded corners of every radius up to 921 (above it the reference's own corner tables are not
// all sound): one circle at a time with a border, seen around the diagonal of its top left corner.
// The frames of a block of radii are hashed together.
struct CornerBlock {
    int32_t first, last;
    uint32_t hash;
};

const CornerBlock kCornerBlocks[] = {
    {2, 93, 0xA820C91Au},
    {94, 185, 0xBEB6BFDEu},
    {186, 277, 0x60E35D22u},
    {278, 369, 0xE7A4E93Fu},
    {370, 461, 0x47A79C65u},
    {462, 553, 0xC5E53948u},
    {554, 645, 0xFA9226D6u},
    {646, 737, 0xABE3F353u},
    {738, 829, 0x06A39373u},
    {830, 921, 0xA03033F9u},
};

TEST_F(Pixels, CornersOfEveryRadius)
{
    for(const CornerBlock & c : kCornerBlocks) {
        uint32_t h = 2166136261u;
        for(int32_t r = c.first; r <= c.last; r++) {
            lv_obj_t * scr = blank();
            // The diagonal of the top left corner lies about r - r / sqrt(2) in from the box's edges.
            const int32_t diag = r - r * 724 / 1024;
            lv_obj_t * o = plain(scr, 120 - diag, 60 - diag, 2 * r, 2 * r + 7);
            lv_obj_set_style_radius(o, r, 0);
            lv_obj_set_style_bg_color(o, lv_color_hex(0x007BC1), 0);
            lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
            lv_obj_set_style_border_width(o, 3, 0);
            lv_obj_set_style_border_color(o, lv_color_hex(0x424E54), 0);
            lv_obj_set_style_border_opa(o, 160, 0);
            const uint32_t f = frame();
            for(int shift = 0; shift < 32; shift += 8) h = (h ^ ((f >> shift) & 0xFFu)) * 16777619u;
        }
        if(printing()) std::printf("    {%d, %d, 0x%08Xu},\n", (int)c.first, (int)c.last, h);
        EXPECT_EQ(h, c.hash) << "radii " << c.first << " to " << c.last;
    }
}

// Arcs of one radius and width: eight angle ranges (a whole ring among them), square and round ends.
struct ArcCase {
    int32_t radius;
    int32_t width;
    uint32_t hash;
};

const ArcCase kArcs[] = {
    {4, 1, 0x7F72CBB1u},
    {4, 2, 0x421EED85u},
    {4, 3, 0x734B7B8Cu},
    {7, 1, 0x63CA0104u},
    {7, 3, 0x0FE1C56Du},
    {7, 5, 0x33CDE0EAu},
    {12, 1, 0x7DEE872Fu},
    {12, 2, 0xDECCF1E6u},
    {12, 5, 0x6510E20Cu},
    {12, 8, 0x3FD67F19u},
    {20, 1, 0x69FB4900u},
    {20, 3, 0x32171B27u},
    {20, 8, 0x51248940u},
    {20, 15, 0x864F2C15u},
    {33, 2, 0xB935C686u},
    {33, 5, 0x40D649FBu},
    {33, 12, 0xDAC65875u},
    {33, 33, 0x37385289u},
    {50, 1, 0xB181D238u},
    {50, 4, 0xAF5159CFu},
    {50, 8, 0x2EAD0E8Du},
    {50, 15, 0x507EB0DFu},
    {50, 25, 0xF09DECEAu},
};

TEST_F(Pixels, ArcsAndRings)
{
    const int32_t angles[8][2] = {{0, 90}, {30, 300}, {135, 45}, {200, 340}, {270, 30}, {90, 270}, {0, 360}, {181, 179}};
    for(const ArcCase & c : kArcs) {
        lv_obj_t * scr = blank();
        for(int32_t i = 0; i < 16; i++) {
            lv_obj_t * a = lv_arc_create(scr);
            lv_obj_remove_style_all(a);
            lv_obj_set_size(a, 2 * c.radius, 2 * c.radius);
            lv_obj_set_pos(a, 4 + (i % 8) * 104, 4 + (i / 8) * 130);
            lv_obj_set_style_arc_width(a, c.width, 0);
            lv_obj_set_style_arc_color(a, lv_color_hex(0x007BC1), 0);
            lv_obj_set_style_arc_opa(a, i % 3 ? LV_OPA_COVER : 160, 0);
            lv_obj_set_style_arc_rounded(a, i >= 8, 0);
            lv_obj_set_style_arc_opa(a, LV_OPA_TRANSP, LV_PART_INDICATOR);
            lv_arc_set_bg_angles(a, angles[i % 8][0], angles[i % 8][1]);
        }
        uint32_t h = frame();
        if(printing()) std::printf("    {%d, %d, 0x%08Xu},\n", (int)c.radius, (int)c.width, h);
        EXPECT_EQ(h, c.hash) << "radius " << c.radius << " width " << c.width;
    }
}

// The i-th of 22 bars on a screen: standing in a row or lying in two columns, white with a blue
// indicator.
lv_obj_t * bar_at(lv_obj_t * scr, int32_t i, bool vertical, int32_t radius, int32_t indic_radius)
{
    lv_obj_t * b = lv_bar_create(scr);
    lv_obj_remove_style_all(b);
    if(vertical) {
        lv_obj_set_size(b, 24, 250);
        lv_obj_set_pos(b, 6 + i * 36, 8);
    }
    else {
        lv_obj_set_size(b, 400, 20);
        lv_obj_set_pos(b, 8 + (i / 11) * 416, 8 + (i % 11) * 23);
    }
    lv_obj_set_style_radius(b, radius, 0);
    lv_obj_set_style_bg_color(b, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_style_bg_opa(b, LV_OPA_COVER, 0);
    lv_obj_set_style_radius(b, indic_radius, LV_PART_INDICATOR);
    lv_obj_set_style_bg_color(b, lv_color_hex(0x007BC1), LV_PART_INDICATOR);
    lv_obj_set_style_bg_opa(b, LV_OPA_COVER, LV_PART_INDICATOR);
    return b;
}

// Bars at 0-10 % and 90-100 %, round and square, lying and standing.
struct BarCase {
    bool round;
    bool vertical;
    uint32_t hash;
};

const BarCase kBars[] = {
    {false, false, 0xC1BDEE65u},
    {true, false, 0xD3D414F9u},
    {false, true, 0x5700AD75u},
    {true, true, 0x35CF0DC5u},
};

TEST_F(Pixels, BarsNearlyEmptyAndNearlyFull)
{
    for(const BarCase & c : kBars) {
        lv_obj_t * scr = blank();
        for(int32_t i = 0; i < 22; i++) {
            int32_t value = i < 11 ? i : 79 + i;
            int32_t radius = c.round ? LV_RADIUS_CIRCLE : 0;
            lv_obj_t * b = bar_at(scr, i, c.vertical, radius, radius);
            lv_bar_set_range(b, 0, 100);
            lv_bar_set_value(b, value, LV_ANIM_OFF);
        }
        uint32_t h = frame();
        if(printing()) std::printf("    {%s, %s, 0x%08Xu},\n", c.round ? "true" : "false", c.vertical ? "true" : "false", h);
        EXPECT_EQ(h, c.hash) << (c.round ? "round" : "square") << (c.vertical ? " vertical" : " horizontal");
    }
}

// Every combination of border sides, with a child at the content's top-left corner (the padding
// counts the border only on the sides that have one).
struct SideCase {
    int32_t radius;
    int32_t width;
    uint32_t hash;
};

const SideCase kSides[] = {
    {0, 1, 0x48EDFE95u},
    {0, 3, 0x65DC7965u},
    {10, 1, 0x6150BB9Du},
    {10, 3, 0x6D810245u},
};

TEST_F(Pixels, BorderSidesAndTheContentInside)
{
    for(const SideCase & c : kSides) {
        lv_obj_t * scr = blank();
        for(int32_t side = 1; side <= 15; side++) {
            int32_t i = side - 1;
            lv_obj_t * o = plain(scr, 10 + (i % 8) * 104, 10 + (i / 8) * 130, 90, 110);
            lv_obj_set_style_radius(o, c.radius, 0);
            lv_obj_set_style_bg_color(o, lv_color_hex(0xFFFFFF), 0);
            lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
            lv_obj_set_style_border_width(o, c.width, 0);
            lv_obj_set_style_border_color(o, lv_color_hex(0x424E54), 0);
            lv_obj_set_style_border_side(o, static_cast<lv_border_side_t>(side), 0);
            lv_obj_set_style_pad_all(o, 4, 0);
            lv_obj_t * child = plain(o, 0, 0, 12, 12);
            lv_obj_set_style_bg_color(child, lv_color_hex(0xC10000), 0);
            lv_obj_set_style_bg_opa(child, LV_OPA_COVER, 0);
            lv_obj_t * corner = plain(o, 0, 0, 8, 8);
            lv_obj_align(corner, LV_ALIGN_BOTTOM_RIGHT, 0, 0);
            lv_obj_set_style_bg_color(corner, lv_color_hex(0x00A000), 0);
            lv_obj_set_style_bg_opa(corner, LV_OPA_COVER, 0);
        }
        uint32_t h = frame();
        if(printing()) std::printf("    {%d, %d, 0x%08Xu},\n", (int)c.radius, (int)c.width, h);
        EXPECT_EQ(h, c.hash) << "radius " << c.radius << " width " << c.width;
    }
}

// Lines of one width through every octant (steep, shallow, 45 degrees, nearly axis-aligned, short and
// long), cut by the screen's edges and by a clipping parent, a polyline upside down with a point in
// percent, and horizontal and vertical lines reaching off the screen (where dashes start counting).
struct LineCase {
    int32_t width;
    bool rounded;
    lv_opa_t opa;
    int32_t dash_width;
    int32_t dash_gap;
    uint32_t hash;
};

const LineCase kLines[] = {
    {1, false, LV_OPA_COVER, 0, 0, 0x00608119u},
    {2, false, LV_OPA_COVER, 0, 0, 0x422D64E0u},
    {3, false, LV_OPA_COVER, 0, 0, 0x85A63A1Fu},
    {4, false, LV_OPA_COVER, 0, 0, 0x2CE85BDBu},
    {5, false, LV_OPA_COVER, 0, 0, 0xCE08A090u},
    {6, false, LV_OPA_COVER, 0, 0, 0xEF3F990Fu},
    {7, false, LV_OPA_COVER, 0, 0, 0x70DD998Fu},
    {8, false, LV_OPA_COVER, 0, 0, 0xA0463F37u},
    {1, true, 160, 0, 0, 0x1948E6A6u},
    {2, true, 160, 0, 0, 0x444FAA39u},
    {3, true, 160, 0, 0, 0x0E671A44u},
    {4, true, LV_OPA_COVER, 0, 0, 0x33ADBBCBu},
    {5, true, 160, 0, 0, 0xB7E9FE41u},
    {6, true, LV_OPA_COVER, 0, 0, 0xE18409F2u},
    {7, true, 160, 0, 0, 0x64FC70D8u},
    {8, true, 100, 0, 0, 0xABDF9996u},
    {1, false, LV_OPA_COVER, 5, 3, 0xC5A914FEu},
    {2, false, 160, 1, 1, 0x53E773A7u},
    {3, true, LV_OPA_COVER, 10, 4, 0x4D07DBC0u},
    {6, false, LV_OPA_COVER, 3, 9, 0x0BFAFAD2u},
};

// A line widget with its points inside its own box, placed at (x, y).
lv_obj_t * line_obj(lv_obj_t * parent, int32_t x, int32_t y, const lv_point_precise_t * points, uint32_t n,
                    const LineCase & c)
{
    lv_obj_t * l = lv_line_create(parent);
    lv_obj_remove_style_all(l);
    lv_obj_set_pos(l, x, y);
    lv_line_set_points(l, points, n);
    lv_obj_set_style_line_width(l, c.width, 0);
    lv_obj_set_style_line_color(l, lv_color_hex(0x007BC1), 0);
    lv_obj_set_style_line_opa(l, c.opa, 0);
    lv_obj_set_style_line_rounded(l, c.rounded, 0);
    lv_obj_set_style_line_dash_width(l, c.dash_width, 0);
    lv_obj_set_style_line_dash_gap(l, c.dash_gap, 0);
    return l;
}

// Forty lines from one centre: ten directions of the first quadrant (from flat to steep, lengths
// given by `len`) turned by 0, 90, 180 and 270 degrees. The widgets keep pointers to their points:
// `store` keeps them for the frame.
using Segment = std::array<lv_point_precise_t, 2>;
void line_fan(lv_obj_t * parent, int32_t cx, int32_t cy, int32_t len, const LineCase & c, std::deque<Segment> & store)
{
    const int32_t dirs[10][2] = {{100, 0}, {100, 2}, {100, 25}, {100, 56}, {100, 95},
                                 {100, 100}, {73, 100}, {36, 100}, {7, 100}, {1, 100}};
    for(int32_t q = 0; q < 4; q++) {
        for(const auto & d : dirs) {
            int32_t dx = d[0] * len / 100, dy = d[1] * len / 100;
            if(dx == 0 && dy == 0) dy = 1;
            for(int32_t r = 0; r < q; r++) {
                int32_t t = dx;
                dx = -dy;
                dy = t;
            }
            store.push_back({{{len + 4, len + 4}, {len + 4 + dx, len + 4 + dy}}});
            line_obj(parent, cx - len - 4, cy - len - 4, store.back().data(), 2, c);
        }
    }
}

TEST_F(Pixels, Lines)
{
    for(const LineCase & c : kLines) {
        lv_obj_t * scr = blank();
        std::deque<Segment> store;
        line_fan(scr, 64, 64, 55, c, store);
        line_fan(scr, 170, 40, 20, c, store);
        line_fan(scr, 360, 135, 128, c, store);
        line_fan(scr, 820, 250, 60, c, store);  // off the screen's right and bottom
        lv_obj_t * box = plain(scr, 560, 30, 130, 90);  // clips the fan it holds
        line_fan(box, 10, 20, 45, c, store);
        static const lv_point_precise_t poly[] = {{0, 0}, {30, 50}, {LV_PCT(100), 10}, {90, 45}, {120, 44}};
        lv_line_set_y_invert(line_obj(scr, 40, 170, poly, 5, c), true);
        static const lv_point_precise_t hor[] = {{0, 0}, {160, 0}};
        static const lv_point_precise_t ver[] = {{0, 0}, {0, 90}};
        line_obj(scr, -17, 262, hor, 2, c);
        line_obj(scr, 200, 200, hor, 2, c);
        line_obj(scr, 203, -23, ver, 2, c);
        line_obj(scr, 720, 150, ver, 2, c);
        line_obj(scr, 740, 151, ver, 2, c);
        uint32_t h = frame();
        if(printing())
            std::printf("    {%d, %s, %d, %d, %d, 0x%08Xu},\n", (int)c.width, c.rounded ? "true" : "false", (int)c.opa,
                        (int)c.dash_width, (int)c.dash_gap, h);
        EXPECT_EQ(h, c.hash) << "width " << c.width << (c.rounded ? " round" : " square") << " opa " << (int)c.opa
                             << " dash " << c.dash_width << "/" << c.dash_gap;
    }
}

// Boxes with clip_corner whose children reach into the rounded corners: translucent and opaque
// rows, rounded children with borders, text and a striped ARGB picture (both also over a faint skew
// line), a straight line, a faint skew line under a round-ended polyline with skew segments, an arc
// and shadowed children (one with no background) in the corner rows, a child bigger than the box, a
// clip-corner box inside another, over an opaque or a translucent box with or without a border drawn
// after the children.
struct ClipCase {
    int32_t radius;
    lv_opa_t child_opa;
    int32_t border;
    lv_opa_t box_opa;
    uint32_t hash;
};

const ClipCase kClips[] = {
    {6, 25, 0, LV_OPA_COVER, 0x67E343BDu},
    {10, 128, 2, LV_OPA_COVER, 0xB0B51BC5u},
    {20, LV_OPA_COVER, 3, LV_OPA_COVER, 0x4DFA11E5u},
    {LV_RADIUS_CIRCLE, 60, 1, LV_OPA_COVER, 0xBF34E785u},
    {16, 200, 0, 128, 0xF4BEDC1Du},
    {12, 25, 2, 90, 0xF2B2A02Du},
};

lv_obj_t * filled(lv_obj_t * parent, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color, lv_opa_t opa)
{
    lv_obj_t * o = plain(parent, x, y, w, h);
    lv_obj_set_style_bg_color(o, lv_color_hex(color), 0);
    lv_obj_set_style_bg_opa(o, opa, 0);
    return o;
}

// A small ARGB8888 picture: columns of transparent, translucent and opaque pixels.
const std::array<uint32_t, 24 * 10> kStripePixels = [] {
    std::array<uint32_t, 24 * 10> px{};
    for(uint32_t i = 0; i < px.size(); i++) {
        uint32_t x = i % 24, y = i / 24;
        uint32_t alpha = x % 3 == 0 ? 0 : x % 3 == 1 ? 96 + y * 8 : 255;
        px[i] = (alpha << 24) | (0x20u + x * 8) << 16 | (0x40u + y * 16) << 8 | 0xA0u;
    }
    return px;
}();

const lv_image_dsc_t kStripes = [] {
    lv_image_dsc_t d{};
    d.header.magic = LV_IMAGE_HEADER_MAGIC;
    d.header.cf = LV_COLOR_FORMAT_ARGB8888;
    d.header.w = 24;
    d.header.h = 10;
    d.header.stride = 24 * 4;
    d.data_size = sizeof(kStripePixels);
    d.data = reinterpret_cast<const uint8_t *>(kStripePixels.data());
    return d;
}();

lv_obj_t * line_in(lv_obj_t * parent, const lv_point_precise_t * points, uint32_t n, int32_t width, uint32_t color,
                   lv_opa_t opa)
{
    lv_obj_t * l = lv_line_create(parent);
    lv_line_set_points(l, points, n);
    lv_obj_set_style_line_width(l, width, 0);
    lv_obj_set_style_line_color(l, lv_color_hex(color), 0);
    lv_obj_set_style_line_opa(l, opa, 0);
    return l;
}

TEST_F(Pixels, ClipCornerWithTranslucentChildren)
{
    static const lv_point_precise_t kLine[] = {{0, 4}, {120, 4}};
    static const lv_point_precise_t kSkew[] = {{2, 112}, {50, 98}, {70, 118}, {128, 100}};
    static const lv_point_precise_t kFaint[] = {{6, 119}, {44, 115}};
    static const lv_point_precise_t kUnder[] = {{34, 4}, {96, 9}};
    for(const ClipCase & c : kClips) {
        lv_obj_t * scr = blank();
        for(int32_t i = 0; i < 12; i++) {
            lv_obj_t * box = filled(scr, 8 + (i % 6) * 138, 8 + (i / 6) * 130, 130, 120, 0xFFFFFF, c.box_opa);
            lv_obj_set_style_radius(box, c.radius, 0);
            lv_obj_set_style_clip_corner(box, true, 0);
            lv_obj_set_style_border_width(box, c.border, 0);
            lv_obj_set_style_border_color(box, lv_color_hex(0x424E54), 0);
            lv_obj_set_style_border_post(box, i % 2 == 0, 0);
            lv_obj_set_scrollbar_mode(box, LV_SCROLLBAR_MODE_OFF);
            switch(i % 6) {
                case 0: {
                    filled(box, -5, 0, 140, 34, 0x007BC1, c.child_opa);
                    lv_obj_t * l = lv_label_create(box);
                    lv_label_set_text(l, "Ag Wg");
                    lv_obj_set_pos(l, 0, 0);
                    lv_obj_set_style_text_color(l, lv_color_hex(0x202830), 0);
                    filled(box, 0, 90, 130, 30, 0xC10000, c.child_opa);
                    break;
                }
                case 1:
                    for(int32_t k = 0; k < 4; k++) {
                        lv_obj_t * o = filled(box, (k % 2) * 100, (k / 2) * 90, 30, 30, 0x00A000, c.child_opa);
                        lv_obj_set_style_radius(o, 6, 0);
                        lv_obj_set_style_border_width(o, 2, 0);
                        lv_obj_set_style_border_color(o, lv_color_hex(0x202830), 0);
                        lv_obj_set_style_border_opa(o, c.child_opa, 0);
                    }
                    {
                        // Text and a picture over a faint skew line (empty pixels take part).
                        line_in(box, kUnder, 2, 2, 0xC10000, c.child_opa);
                        lv_obj_t * l = lv_label_create(box);
                        lv_label_set_text(l, "Wg");
                        lv_obj_set_pos(l, 40, 0);
                        lv_obj_set_style_text_color(l, lv_color_hex(0x202830), 0);
                        lv_obj_set_style_text_opa(l, c.child_opa, 0);
                        lv_obj_t * img = lv_image_create(box);
                        lv_image_set_src(img, &kStripes);
                        lv_obj_set_pos(img, 70, 2);
                        lv_obj_set_style_image_opa(img, c.child_opa, 0);
                    }
                    break;
                case 2:
                    filled(box, 0, 0, 130, 20, 0x007BC1, c.child_opa);
                    filled(box, 20, 8, 110, 30, 0xE08000, 128);
                    filled(box, 0, 100, 130, 20, 0x202830, LV_OPA_COVER);
                    break;
                case 3: {
                    lv_obj_t * o = filled(box, -10, -10, 150, 140, 0x007BC1, c.child_opa);
                    lv_obj_set_style_border_width(o, 14, 0);
                    lv_obj_set_style_border_color(o, lv_color_hex(0xE08000), 0);
                    lv_obj_set_style_border_opa(o, 160, 0);
                    break;
                }
                case 4: {
                    lv_obj_t * inner = filled(box, 0, 0, 80, 70, 0xD5DADC, c.child_opa);
                    lv_obj_set_style_radius(inner, c.radius / 2 + 1, 0);
                    lv_obj_set_style_clip_corner(inner, true, 0);
                    filled(inner, 0, 0, 80, 25, 0xC10000, 128);
                    // Shadows reaching into the bottom corners: under an opaque and a translucent box.
                    lv_obj_t * s1 = filled(box, 8, 90, 50, 22, 0x007BC1, LV_OPA_COVER);
                    lv_obj_set_style_radius(s1, 6, 0);
                    lv_obj_set_style_shadow_width(s1, 10, 0);
                    lv_obj_set_style_shadow_spread(s1, 1, 0);
                    lv_obj_set_style_shadow_offset_x(s1, -3, 0);
                    lv_obj_set_style_shadow_offset_y(s1, 4, 0);
                    lv_obj_set_style_shadow_color(s1, lv_color_hex(0x202830), 0);
                    lv_obj_set_style_shadow_opa(s1, c.child_opa, 0);
                    lv_obj_t * s2 = filled(box, 76, 86, 46, 26, 0xE08000, c.child_opa);
                    lv_obj_set_style_radius(s2, LV_RADIUS_CIRCLE, 0);
                    lv_obj_set_style_shadow_width(s2, 15, 0);
                    lv_obj_set_style_shadow_offset_x(s2, 3, 0);
                    lv_obj_set_style_shadow_offset_y(s2, 5, 0);
                    lv_obj_set_style_shadow_color(s2, lv_color_hex(0xC10000), 0);
                    // Only a shadow, no background (at the top right, partly in the corner rows).
                    lv_obj_t * s3 = plain(box, 92, 14, 30, 18);
                    lv_obj_set_style_radius(s3, 4, 0);
                    lv_obj_set_style_shadow_width(s3, 8, 0);
                    lv_obj_set_style_shadow_offset_y(s3, -3, 0);
                    lv_obj_set_style_shadow_color(s3, lv_color_hex(0x202830), 0);
                    lv_obj_set_style_shadow_opa(s3, c.child_opa, 0);
                    break;
                }
                default: {
                    line_in(box, kLine, 2, 3, 0xC10000, c.child_opa);
                    // Faint edges left in the empty rows of the first skew segment's area.
                    line_in(box, kFaint, 2, 2, 0x202830, c.child_opa);
                    lv_obj_set_style_line_rounded(line_in(box, kSkew, 4, 4, 0x00A000, c.child_opa), true, 0);
                    lv_obj_t * a = lv_arc_create(box);
                    lv_obj_remove_style_all(a);
                    lv_obj_set_size(a, 60, 60);
                    lv_obj_set_pos(a, 80, 70);
                    lv_obj_set_style_arc_width(a, 8, 0);
                    lv_obj_set_style_arc_color(a, lv_color_hex(0x007BC1), 0);
                    lv_obj_set_style_arc_opa(a, c.child_opa, 0);
                    lv_obj_set_style_arc_opa(a, LV_OPA_TRANSP, LV_PART_INDICATOR);
                    lv_arc_set_bg_angles(a, 0, 360);
                    break;
                }
            }
        }
        uint32_t h = frame();
        if(printing())
            std::printf("    {%d, %d, %d, %d, 0x%08Xu},\n", (int)c.radius, (int)c.child_opa, (int)c.border, (int)c.box_opa, h);
        EXPECT_EQ(h, c.hash) << "radius " << c.radius << " child opa " << (int)c.child_opa << " box opa "
                             << (int)c.box_opa;
    }
}


// Bars in every mode over a range given either way round (maximum first fills from the other end):
// symmetrical ranges crossing zero, start and end values, indicators less round than the bar,
// thinner than the minimum indicator, and a bar whose padding leaves its indicator area taller
// than wide.
struct BarModeCase {
    lv_bar_mode_t mode;
    int32_t min;
    int32_t max;
    bool vertical;
    uint32_t hash;
};

const BarModeCase kBarModes[] = {
    {LV_BAR_MODE_SYMMETRICAL, -30, 70, false, 0xBC8061B5u},
    {LV_BAR_MODE_SYMMETRICAL, -30, 70, true, 0x50CFD369u},
    {LV_BAR_MODE_SYMMETRICAL, 50, -50, false, 0xCD0318D5u},
    {LV_BAR_MODE_SYMMETRICAL, 50, -50, true, 0xDD223AB1u},
    {LV_BAR_MODE_RANGE, 0, 100, false, 0x257CAB51u},
    {LV_BAR_MODE_RANGE, 0, 100, true, 0x212B7379u},
    {LV_BAR_MODE_RANGE, 100, 0, false, 0x74B84B49u},
    {LV_BAR_MODE_RANGE, 100, 0, true, 0xF4034449u},
    {LV_BAR_MODE_NORMAL, 100, 0, false, 0x3F0A20E5u},
    {LV_BAR_MODE_NORMAL, 100, 0, true, 0xCB72BECDu},
};

TEST_F(Pixels, SymmetricalAndRangeBars)
{
    for(const BarModeCase & c : kBarModes) {
        lv_obj_t * scr = blank();
        int32_t lo = c.min < c.max ? c.min : c.max;
        int32_t span = c.max > c.min ? c.max - c.min : c.min - c.max;
        for(int32_t i = 0; i < 22; i++) {
            lv_obj_t * b = bar_at(scr, i, c.vertical, 6, i % 2 ? 0 : 6);
            if(i % 7 == 3) lv_obj_set_style_pad_all(b, c.vertical ? 0 : 8, 0);      // thinner than the minimum
            if(i % 7 == 3 && c.vertical) lv_obj_set_style_pad_hor(b, 10, 0);
            if(i % 7 == 5) lv_obj_set_style_pad_left(b, c.vertical ? 0 : 385, 0);  // padded area taller than wide
            lv_bar_set_mode(b, c.mode);
            lv_bar_set_range(b, c.min, c.max);
            lv_bar_set_value(b, lo + span * i / 20 - (i == 21 ? span / 40 : 0), LV_ANIM_OFF);
            lv_bar_set_start_value(b, lo + span * (i % 5) / 10, LV_ANIM_OFF);
        }
        uint32_t h = frame();
        if(printing())
            std::printf("    {%d, %d, %d, %s, 0x%08Xu},\n", (int)c.mode, (int)c.min, (int)c.max,
                        c.vertical ? "true" : "false", h);
        EXPECT_EQ(h, c.hash) << "mode " << (int)c.mode << " range " << c.min << ".." << c.max
                             << (c.vertical ? " vertical" : " horizontal");
    }
}

// Box shadows of one blur width, spread and offset: radii from 0 to a circle, boxes with opaque and
// translucent backgrounds, shadows opaque and not, one box partly off the screen and seen through its
// own opacity. `hash` is the whole frame; `part_hash` a redraw of a band and a column through the
// shadows (the rest of the buffer cleared), so the shadows are also cut by the drawn area.
struct ShadowCase {
    int32_t width;
    int32_t spread;
    int32_t ofs_x;
    int32_t ofs_y;
    uint32_t hash;
    uint32_t part_hash;
};

const ShadowCase kShadows[] = {
    {1, 0, 2, 0, 0x00591B02u, 0x7B305B4Cu},
    {1, 2, 0, 0, 0xD07717ECu, 0xF96286C0u},
    {2, 0, 0, 3, 0x4A0779B7u, 0xD2349535u},
    {3, 1, -2, 2, 0xC65CE579u, 0x7EC0D48Eu},
    {4, 0, 0, 0, 0x10166DA6u, 0xEB9C7B60u},
    {5, -2, 3, 3, 0x34399FE3u, 0xB215D200u},
    {6, 2, -1, 0, 0x5A798ACBu, 0xF623AA23u},
    {8, 3, 0, 5, 0xC8208FD4u, 0x70B6992Bu},
    {9, 0, -4, 0, 0xD33A13EEu, 0x345747F9u},
    {15, -5, 2, -3, 0xEA327B2Au, 0x72F90604u},
    {16, 6, 0, 0, 0x53A3D3F2u, 0x53EAC090u},
    {25, 0, 5, 8, 0x0129F334u, 0xA87925CEu},
    {30, -8, 0, 0, 0x5266988Cu, 0xDEAF8484u},
};

TEST_F(Pixels, Shadows)
{
    const int32_t radii[5] = {0, 3, 9, 20, LV_RADIUS_CIRCLE};
    for(const ShadowCase & c : kShadows) {
        lv_obj_t * scr = blank();
        for(int32_t i = 0; i < 10; i++) {
            bool narrow = i % 5 == 3;
            lv_obj_t * o = plain(scr, 38 + (i % 5) * 164, 36 + (i / 5) * 134, narrow ? 34 : 88, narrow ? 76 : 58);
            lv_obj_set_style_radius(o, radii[i % 5], 0);
            lv_obj_set_style_bg_color(o, lv_color_hex(0xFFFFFF), 0);
            lv_obj_set_style_bg_opa(o, i < 5 ? LV_OPA_COVER : 120, 0);
            lv_obj_set_style_shadow_width(o, c.width, 0);
            lv_obj_set_style_shadow_spread(o, c.spread, 0);
            lv_obj_set_style_shadow_offset_x(o, c.ofs_x, 0);
            lv_obj_set_style_shadow_offset_y(o, c.ofs_y, 0);
            lv_obj_set_style_shadow_color(o, lv_color_hex(i % 2 ? 0x101820 : 0x007BC1), 0);
            // 253 and 254 on opaque boxes: the plain sides count only above 253 as opaque.
            lv_opa_t opa = i == 1 ? 253 : i == 2 ? 254 : i % 3 == 0 ? LV_OPA_COVER : (i % 3 == 1 ? 160 : LV_OPA_50);
            lv_obj_set_style_shadow_opa(o, opa, 0);
        }
        lv_obj_t * off = plain(scr, W - 40, -20, 70, 50);
        lv_obj_set_style_radius(off, 12, 0);
        lv_obj_set_style_bg_color(off, lv_color_hex(0xD5DADC), 0);
        lv_obj_set_style_bg_opa(off, LV_OPA_COVER, 0);
        lv_obj_set_style_shadow_width(off, c.width, 0);
        lv_obj_set_style_shadow_spread(off, c.spread, 0);
        lv_obj_set_style_shadow_offset_x(off, c.ofs_x, 0);
        lv_obj_set_style_shadow_offset_y(off, c.ofs_y, 0);
        // The object's own opacity scales its background and shadow (255 at 200 is 199).
        lv_obj_set_style_opa(off, 200, 0);
        uint32_t h = frame();

        std::fill(screen->buf.begin(), screen->buf.end(), 0);
        // Both reach the screen's right or bottom edge: the reference grows an invalidated area by
        // a pixel to the right and down.
        lv_area_t band = {0, 201, W - 1, H - 1};
        lv_obj_invalidate_area(scr, &band);
        lv_area_t column = {745, 0, W - 1, H - 1};
        lv_obj_invalidate_area(scr, &column);
        lv_refr_now(nullptr);
        uint32_t part = hash_pixels(screen->buf);
        if(printing())
            std::printf("    {%d, %d, %d, %d, 0x%08Xu, 0x%08Xu},\n", (int)c.width, (int)c.spread, (int)c.ofs_x,
                        (int)c.ofs_y, h, part);
        EXPECT_EQ(h, c.hash) << "width " << c.width << " spread " << c.spread;
        EXPECT_EQ(part, c.part_hash) << "width " << c.width << " spread " << c.spread << " (redrawn band)";
    }
}

// Labels whose text does not fit their width, in each long mode: clipped and scrolling text stays on
// its own lines (one line high here) and is cut at the box (scrolling text at its content area),
// wrapped text grows in height. Scrolling labels are drawn before any time
// passes, where their text starts. `height` is the height of the first label (content-sized).
struct LongModeCase {
    lv_label_long_mode_t mode;
    lv_text_align_t align;
    const char * text;
    int32_t height;
    uint32_t hash;
};

const char * const kLongText = "Unplug the cable to end the charging session";
const char * const kShortText = "Unplug";
const char * const kTwoLines = "Unplug the cable\nto end the session";

const LongModeCase kLongModes[] = {
    {LV_LABEL_LONG_WRAP, LV_TEXT_ALIGN_LEFT, kLongText, 186, 0x231D4468u},
    {LV_LABEL_LONG_CLIP, LV_TEXT_ALIGN_LEFT, kLongText, 31, 0x759E878Fu},
    {LV_LABEL_LONG_CLIP, LV_TEXT_ALIGN_CENTER, kLongText, 31, 0x6B790C05u},
    {LV_LABEL_LONG_CLIP, LV_TEXT_ALIGN_RIGHT, kShortText, 31, 0xEF7B1005u},
    {LV_LABEL_LONG_CLIP, LV_TEXT_ALIGN_LEFT, kTwoLines, 62, 0x79FB278Bu},
    {LV_LABEL_LONG_SCROLL, LV_TEXT_ALIGN_LEFT, kLongText, 31, 0x99B65C23u},
    {LV_LABEL_LONG_SCROLL, LV_TEXT_ALIGN_CENTER, kLongText, 31, 0x99B65C23u},
    {LV_LABEL_LONG_SCROLL, LV_TEXT_ALIGN_CENTER, kShortText, 31, 0x234D4A21u},
    {LV_LABEL_LONG_SCROLL, LV_TEXT_ALIGN_RIGHT, kTwoLines, 62, 0x49667DD7u},
    {LV_LABEL_LONG_SCROLL_CIRCULAR, LV_TEXT_ALIGN_LEFT, kLongText, 31, 0x99B65C23u},
    {LV_LABEL_LONG_SCROLL_CIRCULAR, LV_TEXT_ALIGN_RIGHT, kLongText, 31, 0x99B65C23u},
    {LV_LABEL_LONG_SCROLL_CIRCULAR, LV_TEXT_ALIGN_CENTER, kShortText, 31, 0x234D4A21u},
};

TEST_F(Pixels, LabelLongModes)
{
    for(const LongModeCase & c : kLongModes) {
        lv_obj_t * scr = blank();
        // Content-sized height at 100 px wide, and a box 40 px high with padding.
        lv_obj_t * first = lv_label_create(scr);
        lv_obj_t * second = lv_label_create(scr);
        for(lv_obj_t * l : {first, second}) {
            lv_obj_set_style_bg_color(l, lv_color_hex(0xD5DADC), 0);
            lv_obj_set_style_bg_opa(l, LV_OPA_COVER, 0);
            lv_obj_set_style_text_color(l, lv_color_hex(0x1E2A38), 0);
            lv_obj_set_style_text_align(l, c.align, 0);
            lv_label_set_long_mode(l, c.mode);
            lv_label_set_text(l, c.text);
        }
        lv_obj_set_pos(first, 30, 20);
        lv_obj_set_width(first, 100);
        lv_obj_set_pos(second, 300, 20);
        lv_obj_set_size(second, 160, 40);
        lv_obj_set_style_pad_all(second, 6, 0);
        lv_obj_set_style_pad_left(second, 12, 0);
        uint32_t h = frame();
        int32_t height = lv_obj_get_height(first);
        if(printing())
            std::printf("    {%d, %d, \"%s\", %d, 0x%08Xu},\n", (int)c.mode, (int)c.align, c.text, (int)height, h);
        EXPECT_EQ(height, c.height) << "mode " << (int)c.mode << ", align " << (int)c.align << ": " << c.text;
        EXPECT_EQ(h, c.hash) << "mode " << (int)c.mode << ", align " << (int)c.align << ": " << c.text;
    }
}

}  // namespace
