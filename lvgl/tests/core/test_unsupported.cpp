// Features LVGL 9.1 has and the layer leaves out: each one asked for is reported once on standard
// error, and what the layer draws instead is pinned by a few reference pixels, so that a change of
// either shows up here.
#include "core_test_util.h"

#include <qvn/display/drivers/HeadlessDisplay.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Standard error of this process while it lives, readable afterwards.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        file_ = std::tmpfile();
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        restore();
        std::fclose(file_);
    }
    std::string text()
    {
        restore();
        std::string out;
        std::rewind(file_);
        char buf[512];
        size_t n;
        while((n = std::fread(buf, 1, sizeof(buf), file_)) > 0) out.append(buf, n);
        return out;
    }

private:
    void restore()
    {
        if(saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE * file_ = nullptr;
};

size_t count(const std::string & text, const std::string & what)
{
    size_t n = 0;
    for(size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

constexpr uint32_t kScreen = 0xFFFFFF;
constexpr uint32_t kCont = 0xC0C0C0;
constexpr uint32_t kColours[] = {0xCA3C3D, 0x2E9E4F, 0x007BC1};

lv_obj_t * box(lv_obj_t * parent, int32_t w, int32_t h, uint32_t colour)
{
    lv_obj_t * o = lv_obj_create(parent);
    lv_obj_remove_style_all(o);
    lv_obj_set_size(o, w, h);
    lv_obj_set_style_bg_color(o, lv_color_hex(colour), 0);
    lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
    return o;
}

struct Probe {
    int32_t x;
    int32_t y;
    uint32_t colour;
};

struct Case {
    const char * name;
    const char * warning;
    // Builds the scene on the screen (twice over, to show the warning comes once).
    std::function<void(lv_obj_t * screen)> build;
    std::vector<Probe> probes;
};

class UnsupportedFeature : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        lv_init();
        display = qvn::display::drivers::createHeadlessDisplay(200, 100);
        ASSERT_NE(display, nullptr);
        lv_obj_t * screen = lv_display_get_screen_active(display);
        lv_obj_remove_style_all(screen);
        lv_obj_set_style_bg_color(screen, lv_color_hex(kScreen), 0);
        lv_obj_set_style_bg_opa(screen, LV_OPA_COVER, 0);
    }
    void TearDown() override { lv_deinit(); }

    uint32_t pixel(int32_t x, int32_t y)
    {
        int32_t w = 0;
        int32_t h = 0;
        const uint16_t * frame = qvn::display::drivers::headlessFrame(display, &w, &h);
        return frame[y * w + x];
    }

    lv_display_t * display = nullptr;
};

TEST_P(UnsupportedFeature, WarnsOnceAndDrawsThePinnedPixels)
{
    const Case & c = GetParam();
    lv_obj_t * screen = lv_display_get_screen_active(display);
    StderrCapture capture;
    c.build(screen);
    lv_refr_now(display);
    lv_obj_invalidate(screen);
    lv_obj_mark_layout_as_dirty(screen);
    lv_refr_now(display);
    const std::string text = capture.text();
    EXPECT_EQ(count(text, c.warning), 1u) << text;
    EXPECT_EQ(count(text, "[Warn] lvgl: "), 1u) << text;
    for(const Probe & p : c.probes) {
        EXPECT_EQ(pixel(p.x, p.y), lv_color_to_u16(lv_color_hex(p.colour))) << "at " << p.x << "," << p.y;
    }
}

// An 8-bit alpha image of 2 x 2 pixels (as a mask or a background image).
const uint8_t kMaskPixels[] = {0xFF, 0x00, 0x00, 0xFF};
const lv_image_dsc_t kMask = {{LV_IMAGE_HEADER_MAGIC, LV_COLOR_FORMAT_A8, 0, 2, 2, 2, 0}, sizeof(kMaskPixels),
                              kMaskPixels};

// The first bytes of a PNG file as the data of a C array image.
const uint8_t kPngBytes[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const lv_image_dsc_t kPngArray = {{LV_IMAGE_HEADER_MAGIC, LV_COLOR_FORMAT_RAW, 0, 0, 0, 0, 0}, sizeof(kPngBytes),
                                  kPngBytes};

// The project's font with a (never read) kerning table.
const lv_font_t * kerningFont()
{
    static lv_font_fmt_txt_dsc_t dsc = *static_cast<const lv_font_fmt_txt_dsc_t *>(fontMedium31.dsc);
    static const uint8_t pairs[] = {0};
    static lv_font_t font = fontMedium31;
    dsc.kern_dsc = pairs;
    font.dsc = &dsc;
    return &font;
}

// A 100 x 60 grey container at the top left with items of the three colours.
lv_obj_t * container(lv_obj_t * screen)
{
    return box(screen, 100, 60, kCont);
}

INSTANTIATE_TEST_SUITE_P(
    Layer, UnsupportedFeature,
    ::testing::Values(
        // 9.1 wraps the third 40-pixel item to a second row; the layer keeps it on the first, clipped.
        Case{"FlexWrap", "flex wrap is not supported",
             [](lv_obj_t * screen) {
                 lv_obj_t * cont = container(screen);
                 lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_ROW_WRAP);
                 for(uint32_t colour : kColours) box(cont, 40, 20, colour);
             },
             {{10, 10, kColours[0]}, {90, 10, kColours[2]}, {10, 30, kCont}, {150, 10, kScreen}}},
        // 9.1 moves the first item 10 pixels in; the layer ignores the margin.
        Case{"FlexMargin", "margins are not supported",
             [](lv_obj_t * screen) {
                 lv_obj_t * cont = container(screen);
                 lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_ROW);
                 lv_obj_set_style_margin_left(box(cont, 40, 20, kColours[0]), 10, 0);
                 box(cont, 40, 20, kColours[1]);
             },
             {{0, 5, kColours[0]}, {45, 5, kColours[1]}, {85, 5, kCont}}},
        // 9.1 takes the margins off a percentage width and places the item inside them; the layer
        // ignores them.
        Case{"MarginOutsideALayout", "margins are not supported",
             [](lv_obj_t * screen) {
                 lv_obj_t * cont = container(screen);
                 lv_obj_t * item = box(cont, lv_pct(50), 20, kColours[0]);
                 lv_obj_set_style_margin_left(item, 20, 0);
                 lv_obj_set_style_margin_right(item, 20, 0);
             },
             {{0, 5, kColours[0]}, {49, 5, kColours[0]}, {50, 5, kCont}}},
        // A half-width item in a parent sized by its content.
        Case{"PercentageSizeInAContentSizedParent", "percentage sizes and positions in a content-sized parent",
             [](lv_obj_t * screen) {
                 lv_obj_t * cont = box(screen, LV_SIZE_CONTENT, 60, kCont);
                 box(cont, 120, 20, kColours[0]);
                 lv_obj_t * half = box(cont, lv_pct(50), 20, kColours[1]);
                 lv_obj_set_y(half, 30);
             },
             {{5, 5, kColours[0]}, {5, 35, kColours[1]}, {59, 35, kColours[1]}, {61, 35, kCont}, {125, 5, kScreen}}},
        // 9.1 lays a right-to-left row out from the right edge.
        Case{"RightToLeft", "right-to-left base direction is not supported",
             [](lv_obj_t * screen) {
                 lv_obj_t * cont = container(screen);
                 lv_obj_set_style_base_dir(cont, LV_BASE_DIR_RTL, 0);
                 lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_ROW);
                 box(cont, 30, 20, kColours[0]);
                 box(cont, 30, 20, kColours[1]);
             },
             {{5, 5, kColours[0]}, {35, 5, kColours[1]}, {95, 5, kCont}}},
        // Grid children are placed by the layout, not by their own position; the layer leaves them at the
        // top left of the content area.
        Case{"Grid", "grid layout is not supported",
             [](lv_obj_t * screen) {
                 lv_obj_t * cont = container(screen);
                 lv_obj_set_style_layout(cont, LV_LAYOUT_GRID, 0);
                 lv_obj_set_pos(box(cont, 20, 20, kColours[0]), 50, 30);
             },
             {{5, 5, kColours[0]}, {55, 35, kCont}, {25, 5, kCont}}},
        // Rotation and translation: the box stays where it is, upright.
        Case{"Transform", "transforms (rotation, scale, skew, translation, transform size) are not supported",
             [](lv_obj_t * screen) {
                 lv_obj_t * b = box(screen, 40, 20, kColours[0]);
                 lv_obj_set_style_transform_rotation(b, 450, 0);
                 lv_obj_set_style_translate_x(b, 50, 0);
             },
             {{1, 1, kColours[0]}, {38, 18, kColours[0]}, {60, 10, kScreen}}},
        Case{"BitmapMask", "bitmap masks are not supported",
             [](lv_obj_t * screen) { lv_obj_set_style_bitmap_mask_src(box(screen, 40, 20, kColours[0]), &kMask, 0); },
             {{1, 1, kColours[0]}, {38, 18, kColours[0]}}},
        Case{"TextDecoration", "text decoration (underline, strike-through) is not supported",
             [](lv_obj_t * screen) {
                 lv_obj_set_style_text_decor(lv_label_create(screen), LV_TEXT_DECOR_UNDERLINE, 0);
             },
             {}},
        Case{"TextSelection", "label text selection is not supported",
             [](lv_obj_t * screen) {
                 lv_obj_t * label = lv_label_create(screen);
                 lv_label_set_text(label, "ab");
                 lv_label_set_text_selection_start(label, 0);
                 lv_label_set_text_selection_end(label, 1);
             },
             {}},
        // A font with kerning data is drawn with each glyph's own advance.
        Case{"Kerning", "kerning tables are not supported",
             [](lv_obj_t * screen) {
                 lv_obj_t * label = lv_label_create(screen);
                 lv_label_set_text(label, "AV");
                 lv_obj_set_style_text_font(label, kerningFont(), 0);
             },
             {}},
        Case{"PngInACArray", "PNG data in a C array is not supported",
             [](lv_obj_t * screen) { lv_image_set_src(lv_image_create(screen), &kPngArray); }, {}},
        // A vertical gradient: the main colour fills the whole box.
        Case{"Gradient", "background gradients are not supported",
             [](lv_obj_t * screen) {
                 lv_obj_t * b = box(screen, 40, 40, kColours[0]);
                 lv_obj_set_style_bg_grad_color(b, lv_color_hex(kColours[2]), 0);
                 lv_obj_set_style_bg_grad_dir(b, LV_GRAD_DIR_VER, 0);
             },
             {{5, 2, kColours[0]}, {5, 38, kColours[0]}}},
        Case{"BackgroundImage", "background images are not supported",
             [](lv_obj_t * screen) { lv_obj_set_style_bg_image_src(box(screen, 40, 40, kColours[0]), &kMask, 0); },
             {{5, 5, kColours[0]}}},
        // Half opacity of the layer: the box is drawn opaque.
        Case{"LayerOpacity", "layer opacity, blend modes and colour filters are not supported",
             [](lv_obj_t * screen) { lv_obj_set_style_opa_layered(box(screen, 40, 40, kColours[0]), LV_OPA_50, 0); },
             {{5, 5, kColours[0]}}},
        Case{"StyleTransition", "style animations and transitions are not supported",
             [](lv_obj_t * screen) {
                 static const lv_style_prop_t props[] = {LV_STYLE_BG_COLOR, LV_STYLE_PROP_INV};
                 static lv_style_transition_dsc_t transition;
                 lv_style_transition_dsc_init(&transition, props, lv_anim_path_linear, 100, 0, NULL);
                 lv_obj_set_style_transition(box(screen, 40, 40, kColours[0]), &transition, 0);
             },
             {{5, 5, kColours[0]}}},
        // 9.1 centres the item scrolled to; the layer scrolls it only just into view, at the bottom.
        Case{"ScrollSnap", "scroll snapping is not supported",
             [](lv_obj_t * screen) {
                 lv_obj_t * cont = container(screen);
                 box(cont, 40, 20, kColours[0]);
                 lv_obj_t * far = box(cont, 40, 20, kColours[1]);
                 lv_obj_set_y(far, 100);
                 lv_obj_set_scroll_snap_y(cont, LV_SCROLL_SNAP_CENTER);
                 lv_obj_scroll_to_view(far, LV_ANIM_OFF);
             },
             {{5, 45, kColours[1]}, {5, 25, kCont}, {5, 5, kCont}}},
        // 9.1 lays the screen out on the turned resolution; the layer keeps it and draws unturned.
        Case{"DisplayRotation", "display rotation is not supported",
             [](lv_obj_t * screen) {
                 lv_display_set_rotation(lv_obj_get_display(screen), LV_DISPLAY_ROTATION_90);
                 box(screen, 40, 20, kColours[0]);
             },
             {{38, 18, kColours[0]}, {5, 30, kScreen}}}),
    [](const ::testing::TestParamInfo<Case> & info) { return std::string(info.param.name); });

// A pointer press on a button: 9.1 clicks it, the layer ignores the device.
TEST(UnsupportedPointer, APointerDeviceIsIgnoredWithOneWarning)
{
    lv_init();
    lv_display_t * display = qvn::display::drivers::createHeadlessDisplay(200, 100);
    ASSERT_NE(display, nullptr);
    lv_obj_t * button = lv_button_create(lv_display_get_screen_active(display));
    lv_obj_set_size(button, 100, 50);
    int clicks = 0;
    lv_obj_add_event_cb(button, [](lv_event_t * e) { ++*static_cast<int *>(lv_event_get_user_data(e)); },
                        LV_EVENT_CLICKED, &clicks);
    static bool pressed = false;
    StderrCapture capture;
    for(int i = 0; i < 2; i++) {
        lv_indev_t * pointer = lv_indev_create();
        lv_indev_set_type(pointer, LV_INDEV_TYPE_POINTER);
        lv_indev_set_read_cb(pointer, [](lv_indev_t *, lv_indev_data_t * data) {
            data->point.x = 20;
            data->point.y = 20;
            data->state = pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
        });
    }
    for(bool state : {true, false, true, false}) {
        pressed = state;
        lv_tick_inc(50);
        lv_timer_handler();
    }
    const std::string text = capture.text();
    EXPECT_EQ(count(text, "pointer input devices are not supported"), 1u) << text;
    EXPECT_EQ(clicks, 0);
    lv_deinit();
}

// An encoder is ignored like a pointer.
TEST(UnsupportedEncoder, AnEncoderIsIgnoredWithOneWarning)
{
    lv_init();
    StderrCapture capture;
    for(int i = 0; i < 2; i++) {
        lv_indev_t * encoder = lv_indev_create();
        lv_indev_set_type(encoder, LV_INDEV_TYPE_ENCODER);
        lv_indev_set_read_cb(encoder, [](lv_indev_t *, lv_indev_data_t * data) { data->state = LV_INDEV_STATE_RELEASED; });
    }
    const std::string text = capture.text();
    EXPECT_EQ(count(text, "encoder input devices are not supported"), 1u) << text;
    lv_deinit();
}

// Each lv_init starts afresh: the warning comes again after lv_deinit and lv_init.
TEST(UnsupportedPointer, WarnedAgainAfterARestart)
{
    StderrCapture capture;
    for(int run = 0; run < 2; run++) {
        lv_init();
        lv_indev_set_type(lv_indev_create(), LV_INDEV_TYPE_POINTER);
        lv_deinit();
    }
    EXPECT_EQ(count(capture.text(), "pointer input devices are not supported"), 2u);
}

}  // namespace
