// Widgets: label sizes from the font's metrics, bar range and animation, image sizes, lines, spinner.
#include "core_test_util.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <png.h>

#include <qvn/display/drivers/HeadlessDisplay.h>

namespace {

class WidgetTest : public ctest::LvglTest {};

int32_t text_width(const char * txt, const lv_font_t * font)
{
    int32_t w = 0;
    for(const char * p = txt; *p; p++) w += lv_font_get_glyph_width(font, (uint8_t)p[0], (uint8_t)p[1]);
    return w;
}

TEST_F(WidgetTest, LabelSizeComesFromTheFontMetrics)
{
    lv_obj_t * label = lv_label_create(scr);
    lv_obj_set_style_text_font(label, &fontBold32, 0);
    lv_label_set_text(label, "Stop");
    lv_obj_update_layout(label);
    EXPECT_EQ(lv_obj_get_height(label), lv_font_get_line_height(&fontBold32));
    EXPECT_EQ(lv_obj_get_width(label), text_width("Stop", &fontBold32));

    // Each "\n" adds a line; the width is that of the longest line.
    lv_label_set_text(label, "Stop\ncharging\nnow");
    lv_obj_update_layout(label);
    EXPECT_EQ(lv_obj_get_height(label), 3 * 32);
    EXPECT_EQ(lv_obj_get_width(label), text_width("charging", &fontBold32));
}

TEST_F(WidgetTest, LabelTextIsCopiedFormattedOrStatic)
{
    lv_obj_t * label = lv_label_create(scr);
    EXPECT_STREQ(lv_label_get_text(label), "Text");
    char buf[16] = "abc";
    lv_label_set_text(label, buf);
    buf[0] = 'X';
    EXPECT_STREQ(lv_label_get_text(label), "abc");
    lv_label_set_text_fmt(label, "%s", "100 %");
    EXPECT_STREQ(lv_label_get_text(label), "100 %");
    lv_label_set_text_fmt(label, "%d kW", 22);
    EXPECT_STREQ(lv_label_get_text(label), "22 kW");
    static const char fixed[] = "static";
    lv_label_set_text_static(label, fixed);
    EXPECT_EQ(lv_label_get_text(label), fixed);
    lv_label_set_text(label, "Čeština");
    lv_obj_update_layout(label);
    EXPECT_EQ(lv_obj_get_height(label), 31);
    EXPECT_GT(lv_obj_get_width(label), 0);
}

// The label's own text handed back as static text stays the label's (9.1 frees it and keeps the
// freed pointer), cut with dots or not.
TEST_F(WidgetTest, LabelGivenItsOwnTextAsStaticKeepsIt)
{
    lv_obj_t * label = lv_label_create(scr);
    lv_label_set_text(label, "abc");
    lv_label_set_text_static(label, lv_label_get_text(label));
    EXPECT_STREQ(lv_label_get_text(label), "abc");

    lv_obj_set_size(label, 120, 31);
    lv_label_set_long_mode(label, LV_LABEL_LONG_DOT);
    lv_label_set_text(label, "A text far too long for one line");
    lv_obj_update_layout(label);
    const std::string cut = lv_label_get_text(label);
    ASSERT_EQ(cut.substr(cut.size() - 3), "...");
    lv_label_set_text_static(label, lv_label_get_text(label));
    lv_obj_set_width(label, 400);
    lv_obj_update_layout(label);
    EXPECT_EQ(lv_label_get_text(label), cut);  // the cut text became the text
}

TEST_F(WidgetTest, LabelWrapsAtASetWidthAndInheritsTheFont)
{
    lv_obj_t * cont = plain(scr, 600, 400);
    lv_obj_set_style_text_font(cont, &fontLight54, 0);
    lv_obj_t * label = lv_label_create(cont);
    lv_label_set_text(label, "one two three four five six seven eight nine ten");
    lv_obj_update_layout(label);
    EXPECT_EQ(lv_obj_get_height(label), 54);
    int32_t one_line = lv_obj_get_width(label);
    lv_obj_set_width(label, one_line / 3);
    lv_obj_update_layout(label);
    EXPECT_EQ(lv_obj_get_width(label), one_line / 3);
    EXPECT_GE(lv_obj_get_height(label), 3 * 54);
    EXPECT_EQ(lv_obj_get_height(label) % 54, 0);

    // Changing the inherited font resizes the label.
    lv_obj_set_width(label, LV_SIZE_CONTENT);
    lv_obj_set_style_text_font(cont, &fontLight31, 0);
    lv_obj_update_layout(label);
    EXPECT_EQ(lv_obj_get_height(label), 31);
}

TEST(LabelDots, LongTextEndsInDotsWhereItIsCut)
{
    // The same label with and without dots: the dotted one differs only at the end of its line.
    lv_init();
    lv_display_t * disp = qvn::display::drivers::createHeadlessDisplay(400, 100);
    ASSERT_NE(disp, nullptr);
    lv_obj_t * plain_label = lv_label_create(lv_screen_active());
    lv_obj_t * dotted = lv_label_create(lv_screen_active());
    for(lv_obj_t * l : {plain_label, dotted}) {
        lv_label_set_text(l, "A rather long text that never fits");
        lv_obj_set_size(l, 200, 31);
    }
    lv_obj_set_pos(dotted, 0, 50);
    lv_label_set_long_mode(dotted, LV_LABEL_LONG_DOT);
    lv_label_set_long_mode(plain_label, LV_LABEL_LONG_CLIP);
    EXPECT_EQ(lv_label_get_long_mode(dotted), LV_LABEL_LONG_DOT);
    lv_refr_now(disp);
    int32_t w = 0;
    int32_t h = 0;
    const uint16_t * frame = qvn::display::drivers::headlessFrame(disp, &w, &h);
    int differing = 0;
    for(int32_t y = 0; y < 31; y++)
        for(int32_t x = 0; x < 200; x++) differing += frame[y * w + x] != frame[(y + 50) * w + x];
    EXPECT_GT(differing, 0);
    // The text is told as it is shown: cut, with the dots written in.
    const std::string told = lv_label_get_text(dotted);
    ASSERT_GT(told.size(), 3u);
    EXPECT_EQ(told.substr(told.size() - 3), "...");
    EXPECT_EQ(std::string("A rather long text that never fits").rfind(told.substr(0, told.size() - 3), 0), 0u);
    lv_deinit();
}

// The dots replace the letter under "content width - 3 dots" and what follows, that point taken from the
// label's outer left edge (so a left padding moves it back): with one pixel of padding and room for
// "Cras " and the dots, the point falls on the space and the dots follow the word ("Cras...").
TEST(LabelDots, DotsReplaceTheLetterWhereTheyStart)
{
    lv_init();
    lv_display_t * disp = qvn::display::drivers::createHeadlessDisplay(400, 100);
    ASSERT_NE(disp, nullptr);
    const lv_font_t * font = lv_obj_get_style_text_font(lv_screen_active(), LV_PART_MAIN);
    const int32_t dots = 3 * lv_font_get_glyph_width(font, '.', '.');
    const int32_t width = lv_text_get_width("Cras ", 5, font, 0) + dots + 1;
    lv_obj_t * expected = lv_label_create(lv_screen_active());
    lv_obj_t * dotted = lv_label_create(lv_screen_active());
    lv_label_set_text(expected, "Cras...");
    lv_label_set_long_mode(expected, LV_LABEL_LONG_CLIP);
    lv_label_set_text(dotted, "Cras ipsum dolor sit amet");
    lv_label_set_long_mode(dotted, LV_LABEL_LONG_DOT);
    for(lv_obj_t * l : {expected, dotted}) {
        lv_obj_set_size(l, width + 20, 31);
        lv_obj_set_style_pad_left(l, 1, 0);
    }
    lv_obj_set_width(dotted, width);
    lv_obj_set_pos(dotted, 0, 50);
    lv_refr_now(disp);
    int32_t w = 0;
    int32_t h = 0;
    const uint16_t * frame = qvn::display::drivers::headlessFrame(disp, &w, &h);
    int differing = 0;
    for(int32_t y = 0; y < 31; y++)
        for(int32_t x = 0; x < width; x++) differing += frame[y * w + x] != frame[(y + 50) * w + x];
    EXPECT_EQ(differing, 0);
    lv_deinit();
}

TEST_F(WidgetTest, LabelContentSizeIncludesPadding)
{
    lv_obj_t * label = lv_label_create(scr);
    lv_label_set_text(label, "");
    lv_obj_set_style_pad_hor(label, 24, 0);
    lv_obj_set_style_pad_ver(label, 8, 0);
    lv_obj_update_layout(label);
    EXPECT_EQ(lv_obj_get_width(label), 48);
    EXPECT_EQ(lv_obj_get_height(label), 31 + 16);
}

struct BarCase {
    int32_t set;
    int32_t expected;
};

class BarClamp : public WidgetTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarClamp, ValueIsClampedToTheRange)
{
    lv_obj_t * bar = lv_bar_create(scr);
    lv_bar_set_range(bar, 0, 100);
    lv_bar_set_value(bar, GetParam().set, LV_ANIM_OFF);
    EXPECT_EQ(lv_bar_get_value(bar), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, BarClamp,
                         ::testing::Values(BarCase{50, 50}, BarCase{0, 0}, BarCase{100, 100}, BarCase{-5, 0},
                                           BarCase{150, 100}, BarCase{81 * 120 / 100 + 19, 100}));

TEST_F(WidgetTest, BarRangeChangeClampsTheValue)
{
    lv_obj_t * bar = lv_bar_create(scr);
    lv_bar_set_value(bar, 90, LV_ANIM_OFF);
    lv_bar_set_range(bar, 0, 50);
    EXPECT_EQ(lv_bar_get_value(bar), 50);
    EXPECT_EQ(lv_bar_get_min_value(bar), 0);
    EXPECT_EQ(lv_bar_get_max_value(bar), 50);
}

// The indicator's right edge on a headless display, found by its colour on row y.
int32_t indicator_end(lv_display_t * disp, int32_t y, int32_t x1, int32_t x2)
{
    int32_t w = 0;
    int32_t h = 0;
    const uint16_t * frame = qvn::display::drivers::headlessFrame(disp, &w, &h);
    int32_t end = x1 - 1;
    for(int32_t x = x1; x <= x2; x++) {
        if(frame[y * w + x] == lv_color_to_u16(lv_color_hex(0x007BC1))) end = x;
    }
    return end;
}

TEST(BarAnimation, IndicatorGlidesOverTheStylesAnimDuration)
{
    lv_init();
    lv_display_t * disp = qvn::display::drivers::createHeadlessDisplay(1024, 600);
    ASSERT_NE(disp, nullptr);
    lv_style_t bar_style;
    lv_style_init(&bar_style);
    lv_style_set_anim_duration(&bar_style, 500);
    lv_style_set_bg_color(&bar_style, lv_color_hex(0xFFFFFF));
    lv_style_set_bg_opa(&bar_style, LV_OPA_COVER);
    lv_style_set_radius(&bar_style, 0);
    lv_style_t ind_style;
    lv_style_init(&ind_style);
    lv_style_set_bg_color(&ind_style, lv_color_hex(0x007BC1));
    lv_style_set_radius(&ind_style, 0);

    lv_obj_t * bar = lv_bar_create(lv_screen_active());
    lv_obj_add_style(bar, &bar_style, 0);
    lv_obj_add_style(bar, &ind_style, LV_PART_INDICATOR);
    lv_obj_set_size(bar, 1000, 64);
    lv_obj_set_pos(bar, 0, 0);
    lv_bar_set_value(bar, 20, LV_ANIM_OFF);
    lv_refr_now(disp);
    // The indicator's end lies the value's length (200 px) after its start, that pixel included.
    EXPECT_EQ(indicator_end(disp, 32, 0, 999), 200);

    lv_bar_set_value(bar, 80, LV_ANIM_ON);
    EXPECT_EQ(lv_bar_get_value(bar), 80);
    for(int i = 0; i < 8; i++) {  // 264 ms
        lv_tick_inc(33);
        lv_timer_handler();
    }
    int32_t mid = indicator_end(disp, 32, 0, 999);
    EXPECT_GT(mid, 199 + 100);
    EXPECT_LT(mid, 799 - 100);
    for(int i = 0; i < 10; i++) {
        lv_tick_inc(33);
        lv_timer_handler();
    }
    EXPECT_EQ(indicator_end(disp, 32, 0, 999), 800);
    EXPECT_EQ(lv_anim_count_running(), 0u);
    lv_deinit();
    lv_style_reset(&bar_style);
    lv_style_reset(&ind_style);
}

bool write_png(const std::string & path, int w, int h)
{
    FILE * f = fopen(path.c_str(), "wb");
    if(!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if(setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(w * 4, 255);
    for(int y = 0; y < h; y++) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return true;
}

TEST_F(WidgetTest, ImageSizeComesFromThePngHeader)
{
    char dir[] = "/tmp/lvgl_core_img_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/icon.png";
    ASSERT_TRUE(write_png(path, 37, 21));
    std::string src = "A:" + path;

    lv_obj_t * img = lv_image_create(scr);
    lv_image_set_src(img, src.c_str());
    src.assign(src.size(), 'x');  // the path is copied
    lv_obj_align(img, LV_ALIGN_CENTER, 0, 0);
    lv_obj_update_layout(img);
    EXPECT_EQ(lv_obj_get_width(img), 37);
    EXPECT_EQ(lv_obj_get_height(img), 21);
    EXPECT_EQ(ctest::coords(img).x1, 512 - 18);

    lv_obj_t * missing = lv_image_create(scr);
    lv_image_set_src(missing, "A:/nonexistent/file.png");
    lv_obj_update_layout(missing);
    EXPECT_EQ(lv_obj_get_width(missing), 0);
    unlink(path.c_str());
    rmdir(dir);
}

// Stretching needs the source's size; before there is a source nothing is stretched (9.1 divides by
// the zero size there), and once one is set the scale follows from it.
TEST_F(WidgetTest, ImageStretchedBeforeItHasASourceKeepsItsScale)
{
    static const uint16_t pixels[4 * 2] = {};
    static const lv_image_dsc_t dsc = {{LV_IMAGE_HEADER_MAGIC, LV_COLOR_FORMAT_RGB565, 0, 4, 2, 8, 0}, sizeof(pixels),
                                       reinterpret_cast<const uint8_t *>(pixels)};
    lv_obj_t * img = lv_image_create(scr);
    lv_obj_set_size(img, 40, 20);
    lv_obj_update_layout(img);
    lv_image_set_inner_align(img, LV_IMAGE_ALIGN_STRETCH);
    EXPECT_EQ(lv_image_get_scale(img), LV_SCALE_NONE);
    lv_image_set_src(img, &dsc);
    EXPECT_EQ(lv_image_get_scale(img), 10 * LV_SCALE_NONE);
    EXPECT_EQ(lv_image_get_rotation(img), 0);
}

TEST_F(WidgetTest, LineSizeFromItsPointsKeptByPointer)
{
    static lv_point_precise_t points[] = {{0, 0}, {0, 64}};
    lv_obj_t * line = lv_line_create(scr);
    lv_line_set_points(line, points, 2);
    lv_obj_update_layout(line);
    EXPECT_EQ(lv_obj_get_height(line), 64);
    EXPECT_EQ(lv_obj_get_width(line), 0);
    points[1].x = 10;  // the line uses the array in place
    lv_line_set_points(line, points, 2);
    lv_obj_update_layout(line);
    EXPECT_EQ(lv_obj_get_width(line), 10);
    points[1].x = 0;
}

TEST_F(WidgetTest, SpinnerTurnsWithItsAnimationParameters)
{
    lv_obj_t * sp = lv_spinner_create(scr);
    lv_spinner_set_anim_params(sp, 1440, 277);
    EXPECT_EQ(lv_arc_get_bg_angle_start(sp), 0);
    EXPECT_EQ(lv_arc_get_bg_angle_end(sp), 360);
    run_for(330);
    lv_value_precise_t s1 = lv_arc_get_angle_start(sp);
    lv_value_precise_t e1 = lv_arc_get_angle_end(sp);
    run_for(330);
    EXPECT_NE(lv_arc_get_angle_end(sp), e1);
    EXPECT_NE(lv_arc_get_angle_start(sp), s1);
    // The end runs a whole turn per period: after one period it is about where it was.
    lv_value_precise_t e2 = lv_arc_get_angle_end(sp);
    run_for(1440);
    EXPECT_NEAR(lv_arc_get_angle_end(sp), e2, 15);
    EXPECT_GE(lv_arc_get_angle_end(sp), 0);
    EXPECT_LE(lv_arc_get_angle_end(sp), 360);
}

// y of the cubic bezier through (0,0), P1, P2, (1,1) at x, in floating point (by halving on t).
double bezierAt(double x, double x1, double y1, double x2, double y2)
{
    auto coord = [](double t, double p1, double p2) {
        double u = 1.0 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double lo = 0.0, hi = 1.0;
    for(int i = 0; i < 60; i++) {
        double mid = (lo + hi) / 2;
        (coord(mid, x1, x2) < x ? lo : hi) = mid;
    }
    return coord((lo + hi) / 2, y1, y2);
}

TEST(CubicBezier, FollowsTheCurveInThousandthsOf1024)
{
    struct Curve {
        double x1, y1, x2, y2;
    };
    const Curve curves[] = {{0.42, 0.58, 0.0, 1.0}, {1.0 / 3, 50 / 1024.0, 2.0 / 3, 952 / 1024.0}, {0.25, 0.1, 0.25, 1.0}};
    for(const Curve & c : curves) {
        for(int32_t x = 0; x <= 1024; x += 64) {
            SCOPED_TRACE(x);
            int32_t y = lv_cubic_bezier(x, (int32_t)(c.x1 * 1024), (int32_t)(c.y1 * 1024), (int32_t)(c.x2 * 1024),
                                        (int32_t)(c.y2 * 1024));
            EXPECT_NEAR(y, 1024 * bezierAt(x / 1024.0, c.x1, c.y1, c.x2, c.y2), 6);
        }
    }
    EXPECT_EQ(lv_cubic_bezier(0, 430, 593, 0, 1024), 0);
    EXPECT_EQ(lv_cubic_bezier(1024, 430, 593, 0, 1024), 1024);
}

// The spinner's leading end eases along the bezier with control points (0.42, 0.58) and (0, 1):
// fast at first, a quarter of the way through the turn it is already past half of it.
TEST_F(WidgetTest, SpinnerLeadingEndEasesAlongItsBezier)
{
    lv_obj_t * sp = lv_spinner_create(scr);
    // A turn of 32 animation periods: the checks fall on period boundaries.
    lv_spinner_set_anim_params(sp, 32 * 33, 200);
    run_for(8 * 33);
    EXPECT_NEAR(lv_arc_get_angle_start(sp), 360 * bezierAt(0.25, 0.42, 0.58, 0.0, 1.0), 4);
    run_for(16 * 33);
    EXPECT_NEAR(lv_arc_get_angle_start(sp), 360 * bezierAt(0.75, 0.42, 0.58, 0.0, 1.0), 4);
}

// A spinner of any size is drawn without a fault: sizes whose corner tables once went out of
// bounds (1844, 1845, 1878, 3000 up), rings far wider than the display and ends as wide as the ring.
// Where the ring crosses the display it shows.
TEST(SpinnerSizes, AnySizeIsDrawn)
{
    lv_init();
    lv_display_t * disp = qvn::display::drivers::createHeadlessDisplay(1024, 600);
    ASSERT_NE(disp, nullptr);
    const struct {
        int32_t size;
        int32_t width;
        bool shows;   // the ring (radius size / 2, width inwards) meets the 1024 x 600 display
    } cases[] = {
        {1100, 8, true},       {1844, 8, false},      {1845, 8, false},       {1878, 400, true},
        {3000, 8, false},      {3001, 1200, true},    {4096, 8, false},       {65535, 32500, true},
        {131071, 8, false},    {1 << 20, 8, false},   {INT32_MAX, 8, false},  {0, 8, false},
        {-5, 8, false},
    };
    for(const auto & c : cases) {
        SCOPED_TRACE(c.size);
        lv_obj_clean(lv_screen_active());
        lv_obj_t * sp = lv_spinner_create(lv_screen_active());
        lv_obj_set_size(sp, c.size, c.size);
        lv_obj_center(sp);
        for(lv_part_t part : {LV_PART_MAIN, LV_PART_INDICATOR}) {
            lv_obj_set_style_arc_width(sp, c.width, part);
            lv_obj_set_style_arc_rounded(sp, true, part);
            lv_obj_set_style_arc_color(sp, lv_color_hex(0xFF0000), part);
            lv_obj_set_style_arc_opa(sp, LV_OPA_COVER, part);
        }
        lv_refr_now(disp);
        int32_t w = 0;
        int32_t h = 0;
        const uint16_t * frame = qvn::display::drivers::headlessFrame(disp, &w, &h);
        int red = 0;
        for(int32_t i = 0; i < w * h; i++) red += frame[i] == 0xF800;
        EXPECT_EQ(red > 0, c.shows) << red << " red pixels";
    }
    lv_deinit();
}

TEST_F(WidgetTest, ButtonIsContentSizedWithThemePadding)
{
    lv_obj_t * btn = lv_button_create(scr);
    lv_obj_t * label = lv_label_create(btn);
    lv_label_set_text(label, "OK");
    lv_obj_update_layout(btn);
    EXPECT_EQ(lv_obj_get_width(btn), lv_obj_get_width(label) + 40);
    EXPECT_EQ(lv_obj_get_height(btn), 31 + 22);
}

TEST_F(WidgetTest, ChildByIndexAndCount)
{
    lv_obj_t * a = lv_obj_create(scr);
    lv_obj_t * b = lv_label_create(scr);
    EXPECT_EQ(lv_obj_get_child(scr, 0), a);
    EXPECT_EQ(lv_obj_get_child(scr, 1), b);
    EXPECT_EQ(lv_obj_get_child(scr, -1), b);
    EXPECT_EQ(lv_obj_get_child(scr, 2), nullptr);
    EXPECT_EQ(lv_obj_get_child_count(scr), 2u);
    EXPECT_EQ(lv_obj_get_parent(b), scr);
    EXPECT_EQ(lv_obj_get_screen(b), scr);
    EXPECT_TRUE(lv_obj_check_type(b, &lv_label_class));
    lv_obj_delete_async(a);
    EXPECT_EQ(lv_obj_get_child_count(scr), 2u);
    run_for(33);
    EXPECT_EQ(lv_obj_get_child_count(scr), 1u);
}

}  // namespace
