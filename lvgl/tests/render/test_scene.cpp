// End to end: objects drawn by the refresh through the software renderer onto a headless display.
#include <gtest/gtest.h>

#include <vector>

#include "render_test_util.h"

#include "lvgl.h"

#include <qvn/display/drivers/HeadlessDisplay.h>

namespace {

class LvglRenderScene : public ::testing::Test {
protected:
    void SetUp() override { lv_init(); }
    void TearDown() override { lv_deinit(); }
};

rtest::Rgb px(lv_display_t * disp, int32_t x, int32_t y)
{
    int32_t w = 0, h = 0;
    const uint16_t * frame = qvn::display::drivers::headlessFrame(disp, &w, &h);
    return rtest::unpack(frame[y * w + x]);
}

TEST_F(LvglRenderScene, ScreenWithPanelLabelImageAndSpinner)
{
    rtest::TempDir dir;
    // A 12 x 12 white icon with a transparent border of 2 pixels, to be recoloured.
    std::vector<uint8_t> rgba(12 * 12 * 4, 0);
    for(int y = 2; y < 10; y++)
        for(int x = 2; x < 10; x++) {
            uint8_t * p = &rgba[(y * 12 + x) * 4];
            p[0] = p[1] = p[2] = p[3] = 255;
        }
    std::string icon = dir.path() + "/icon.png";
    ASSERT_TRUE(rtest::writeRgbaPng(icon, 12, 12, rgba));
    std::string icon_src = "A:" + icon;

    lv_display_t * disp = qvn::display::drivers::createHeadlessDisplay(320, 240);
    ASSERT_NE(disp, nullptr);
    lv_obj_t * scr = lv_screen_active();
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xF3F5F5), 0);
    lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, 0);

    lv_obj_t * panel = lv_obj_create(scr);
    lv_obj_set_size(panel, 200, 80);
    lv_obj_align(panel, LV_ALIGN_TOP_LEFT, 10, 10);
    lv_obj_set_style_radius(panel, 12, 0);
    lv_obj_set_style_bg_color(panel, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_style_border_width(panel, 3, 0);
    lv_obj_set_style_border_color(panel, lv_color_hex(0x007BC1), 0);
    lv_obj_set_style_pad_all(panel, 0, 0);

    lv_obj_t * label = lv_label_create(panel);
    lv_label_set_text(label, "Stop");
    lv_obj_set_style_text_font(label, &fontBold32, 0);
    lv_obj_set_style_text_color(label, lv_color_hex(0x424E54), 0);
    lv_obj_center(label);

    lv_obj_t * image = lv_image_create(scr);
    lv_image_set_src(image, icon_src.c_str());
    lv_obj_align(image, LV_ALIGN_BOTTOM_LEFT, 20, -20);
    lv_obj_set_style_image_recolor(image, lv_color_hex(0xCA3C3D), 0);
    lv_obj_set_style_image_recolor_opa(image, LV_OPA_COVER, 0);

    lv_obj_t * spinner = lv_spinner_create(scr);
    lv_obj_set_size(spinner, 80, 80);
    lv_obj_align(spinner, LV_ALIGN_BOTTOM_RIGHT, -20, -20);
    lv_obj_set_style_arc_color(spinner, lv_color_hex(0x007BC1), LV_PART_INDICATOR);
    lv_obj_set_style_arc_width(spinner, 10, LV_PART_INDICATOR);
    lv_obj_set_style_arc_width(spinner, 10, LV_PART_MAIN);

    lv_refr_now(disp);
    ASSERT_TRUE(qvn::display::drivers::writeSnapshotPng(disp, rtest::artifactsDir() + "/scene_headless.png"));

    EXPECT_TRUE(rtest::near(px(disp, 300, 5), rtest::rgb(0xF3F5F5), 0));    // screen background
    EXPECT_TRUE(rtest::near(px(disp, 11, 50), rtest::rgb(0x007BC1), 0));    // panel border
    EXPECT_TRUE(rtest::near(px(disp, 30, 20), rtest::rgb(0xFFFFFF), 0));    // panel inside
    EXPECT_TRUE(rtest::near(px(disp, 10, 10), rtest::rgb(0xF3F5F5), 0));    // rounded corner

    // The label's glyphs lie inside the label's box and inside the panel.
    lv_area_t lc;
    lv_obj_get_coords(label, &lc);
    int ink = 0;
    // Inside the panel's border and rounded corners.
    for(int y = 14; y < 86; y++)
        for(int x = 24; x < 196; x++) {
            bool dark = !rtest::near(px(disp, x, y), rtest::rgb(0xFFFFFF), 24);
            if(dark) {
                ink++;
                EXPECT_TRUE(x >= lc.x1 && x <= lc.x2 && y >= lc.y1 && y <= lc.y2) << x << "," << y;
            }
        }
    EXPECT_GT(ink, 50);

    // The recoloured icon: its opaque middle is red, its transparent border shows the screen.
    lv_area_t ic;
    lv_obj_get_coords(image, &ic);
    EXPECT_EQ(ic.x2 - ic.x1 + 1, 12);
    // A full recolour gives each 8-bit channel times 255/256, rounded down: 0xCA3C3D -> 0xC93B3C.
    EXPECT_TRUE(rtest::near(px(disp, ic.x1 + 6, ic.y1 + 6), rtest::rgb(0xC93B3C), 0));
    EXPECT_TRUE(rtest::near(px(disp, ic.x1, ic.y1), rtest::rgb(0xF3F5F5), 0));

    // The spinner draws a ring; its middle stays background.
    lv_area_t sc;
    lv_obj_get_coords(spinner, &sc);
    int32_t cx = (sc.x1 + sc.x2) / 2, cy = (sc.y1 + sc.y2) / 2;
    EXPECT_TRUE(rtest::near(px(disp, cx, cy), rtest::rgb(0xF3F5F5), 0));
    int ring = 0;
    for(int32_t x = sc.x1; x <= sc.x2; x++)
        for(int32_t y = sc.y1; y <= sc.y2; y++)
            if(!rtest::near(px(disp, x, y), rtest::rgb(0xF3F5F5), 8)) ring++;
    EXPECT_GT(ring, 500);
}

}  // namespace
