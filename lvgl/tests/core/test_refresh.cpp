// The refresh: only invalidated areas are rendered and flushed; layers; render modes.
#include "core_test_util.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t W = 1024;
constexpr int32_t H = 600;

// A display whose flush callback composes what it gets into a frame and records the areas.
struct Panel {
    std::vector<uint16_t> draw_buf;
    std::vector<uint16_t> frame = std::vector<uint16_t>(W * H, 0);
    std::vector<lv_area_t> flushed;
    std::vector<bool> last_flags;
    lv_display_render_mode_t mode = LV_DISPLAY_RENDER_MODE_DIRECT;

    uint64_t flushed_px() const
    {
        uint64_t n = 0;
        for(const lv_area_t & a : flushed) n += lv_area_get_size(&a);
        return n;
    }
    uint16_t at(int32_t x, int32_t y) const { return frame[y * W + x]; }
};

void flush_cb(lv_display_t * disp, const lv_area_t * area, uint8_t * px_map)
{
    auto * p = static_cast<Panel *>(lv_display_get_driver_data(disp));
    const auto * src = reinterpret_cast<const uint16_t *>(px_map);
    int32_t aw = lv_area_get_width(area);
    for(int32_t y = area->y1; y <= area->y2; y++) {
        for(int32_t x = area->x1; x <= area->x2; x++) {
            uint16_t v = p->mode == LV_DISPLAY_RENDER_MODE_PARTIAL ? src[(y - area->y1) * aw + (x - area->x1)]
                                                                  : src[y * W + x];
            p->frame[y * W + x] = v;
        }
    }
    p->flushed.push_back(*area);
    p->last_flags.push_back(lv_display_flush_is_last(disp));
    lv_display_flush_ready(disp);
}

class RefreshTest : public ::testing::Test {
protected:
    void SetUp() override { lv_init(); }
    void TearDown() override { lv_deinit(); }

    lv_display_t * make_display(Panel & p, lv_display_render_mode_t mode, size_t buf_px = W * H)
    {
        p.mode = mode;
        p.draw_buf.assign(buf_px, 0);
        lv_display_t * d = lv_display_create(W, H);
        lv_display_set_driver_data(d, &p);
        lv_display_set_flush_cb(d, flush_cb);
        lv_display_set_buffers(d, p.draw_buf.data(), nullptr, (uint32_t)(buf_px * 2), mode);
        return d;
    }

    static void refresh()
    {
        lv_tick_inc(33);
        lv_timer_handler();
    }

    // A scene like a charging screen: title, content, info rows and pills.
    lv_obj_t * build_scene()
    {
        lv_obj_t * scr = lv_screen_active();
        lv_obj_set_style_bg_color(scr, lv_color_hex(0xF3F5F5), 0);
        lv_obj_t * title = lv_label_create(scr);
        lv_obj_set_style_text_font(title, &fontLight54, 0);
        lv_label_set_text(title, "Charging");
        lv_obj_align(title, LV_ALIGN_TOP_MID, 0, 72);
        lv_obj_t * row = lv_obj_create(scr);
        lv_obj_set_size(row, 975, 54);
        lv_obj_align(row, LV_ALIGN_TOP_MID, 0, 200);
        lv_obj_t * value = lv_label_create(row);
        lv_label_set_text(value, "12.5");
        lv_obj_align(value, LV_ALIGN_RIGHT_MID, -60, 0);
        for(int i = 0; i < 2; i++) {
            lv_obj_t * btn = lv_button_create(scr);
            lv_obj_set_size(btn, 320, 94);
            lv_obj_align(btn, i ? LV_ALIGN_BOTTOM_RIGHT : LV_ALIGN_BOTTOM_LEFT, 0, -16);
            lv_obj_t * l = lv_label_create(btn);
            lv_label_set_text(l, i ? "Stop" : "Info");
            lv_obj_center(l);
        }
        return value;
    }
};

bool inside(const lv_area_t & a, const lv_area_t & holder)
{
    return a.x1 >= holder.x1 && a.y1 >= holder.y1 && a.x2 <= holder.x2 && a.y2 <= holder.y2;
}

TEST_F(RefreshTest, FirstRefreshDrawsTheWholeScreenThenOnlyWhatChanged)
{
    Panel p;
    lv_display_t * d = make_display(p, LV_DISPLAY_RENDER_MODE_DIRECT);
    lv_obj_t * value = build_scene();
    refresh();
    EXPECT_EQ(p.flushed_px(), (uint64_t)W * H);
    ASSERT_FALSE(p.last_flags.empty());
    EXPECT_TRUE(p.last_flags.back());

    p.flushed.clear();
    refresh();
    EXPECT_TRUE(p.flushed.empty());  // nothing changed, nothing drawn

    lv_area_t before;
    lv_obj_get_coords(value, &before);
    lv_label_set_text(value, "123.75");
    refresh();
    lv_area_t after;
    lv_obj_get_coords(value, &after);
    lv_area_t both;
    _lv_area_join(&both, &before, &after);
    // A label's glyphs may reach a quarter line out of its box, which is redrawn with it.
    const int32_t reach = lv_font_get_line_height(lv_obj_get_style_text_font(value, LV_PART_MAIN)) / 4;
    lv_area_increase(&both, reach, reach);
    ASSERT_FALSE(p.flushed.empty());
    for(const lv_area_t & a : p.flushed) EXPECT_TRUE(inside(a, both)) << a.x1 << "," << a.y1 << " " << a.x2 << "," << a.y2 << " in " << both.x1 << "," << both.y1 << " " << both.x2 << "," << both.y2;
    EXPECT_LE(p.flushed_px(), (uint64_t)W * H * 2 / 100);
    (void)d;
}

TEST_F(RefreshTest, MovingAnObjectRedrawsItsOldAndNewPlace)
{
    Panel p;
    make_display(p, LV_DISPLAY_RENDER_MODE_DIRECT);
    lv_obj_t * box = lv_obj_create(lv_screen_active());
    lv_obj_remove_style_all(box);
    lv_obj_set_style_bg_opa(box, LV_OPA_COVER, 0);
    lv_obj_set_style_bg_color(box, lv_color_hex(0xFF0000), 0);
    lv_obj_set_size(box, 50, 50);
    lv_obj_set_pos(box, 10, 10);
    refresh();
    EXPECT_EQ(p.at(20, 20), lv_color_to_u16(lv_color_hex(0xFF0000)));
    p.flushed.clear();
    lv_obj_set_pos(box, 500, 300);
    refresh();
    EXPECT_NE(p.at(20, 20), lv_color_to_u16(lv_color_hex(0xFF0000)));
    EXPECT_EQ(p.at(520, 320), lv_color_to_u16(lv_color_hex(0xFF0000)));
    EXPECT_LE(p.flushed_px(), 2u * 50 * 50);
}

TEST_F(RefreshTest, SystemLayerIsAboveTopLayerAboveTheScreen)
{
    Panel p;
    make_display(p, LV_DISPLAY_RENDER_MODE_DIRECT);
    auto box = [](lv_obj_t * parent, uint32_t color, int32_t x) {
        lv_obj_t * o = lv_obj_create(parent);
        lv_obj_set_style_radius(o, 0, 0);
        lv_obj_set_style_border_width(o, 0, 0);
        lv_obj_set_style_bg_color(o, lv_color_hex(color), 0);
        lv_obj_set_size(o, 100, 100);
        lv_obj_set_pos(o, x, 0);
        return o;
    };
    box(lv_screen_active(), 0xFF0000, 0);
    box(lv_layer_top(), 0x00FF00, 50);
    box(lv_layer_sys(), 0x505050, 100);
    refresh();
    EXPECT_EQ(p.at(25, 50), lv_color_to_u16(lv_color_hex(0xFF0000)));
    EXPECT_EQ(p.at(75, 50), lv_color_to_u16(lv_color_hex(0x00FF00)));
    EXPECT_EQ(p.at(125, 50), lv_color_to_u16(lv_color_hex(0x505050)));
    // The layers are transparent elsewhere.
    EXPECT_EQ(p.at(500, 500), lv_color_to_u16(lv_palette_lighten(LV_PALETTE_GREY, 4)));
}

TEST_F(RefreshTest, PartialModeGivesTheSameImageAsDirectMode)
{
    Panel direct;
    lv_display_t * d1 = make_display(direct, LV_DISPLAY_RENDER_MODE_DIRECT);
    build_scene();
    refresh();
    lv_display_delete(d1);

    Panel partial;
    make_display(partial, LV_DISPLAY_RENDER_MODE_PARTIAL, W * 40);
    build_scene();
    refresh();
    EXPECT_GT(partial.flushed.size(), 10u);
    for(const lv_area_t & a : partial.flushed) EXPECT_LE(lv_area_get_size(&a), (uint32_t)W * 40);
    EXPECT_EQ(std::count(partial.last_flags.begin(), partial.last_flags.end(), true), 1);
    EXPECT_TRUE(partial.last_flags.back());
    EXPECT_TRUE(direct.frame == partial.frame);
}

// Two screen-sized buffers: each flushed buffer must hold the whole current frame, also the parts
// redrawn into the other buffer the time before.
struct DoubleBuffered {
    std::vector<uint16_t> a = std::vector<uint16_t>(W * H);
    std::vector<uint16_t> b = std::vector<uint16_t>(W * H);
    std::vector<uint16_t> shown = std::vector<uint16_t>(W * H);
    int frames = 0;
};

void double_flush_cb(lv_display_t * disp, const lv_area_t *, uint8_t * px_map)
{
    auto * db = static_cast<DoubleBuffered *>(lv_display_get_driver_data(disp));
    if(lv_display_flush_is_last(disp)) {
        const auto * src = reinterpret_cast<const uint16_t *>(px_map);
        std::copy(src, src + W * H, db->shown.begin());
        db->frames++;
    }
    lv_display_flush_ready(disp);
}

TEST_F(RefreshTest, DirectModeWithTwoBuffersKeepsBothUpToDate)
{
    DoubleBuffered db;
    lv_display_t * d = lv_display_create(W, H);
    lv_display_set_driver_data(d, &db);
    lv_display_set_flush_cb(d, double_flush_cb);
    lv_display_set_buffers(d, db.a.data(), db.b.data(), W * H * 2, LV_DISPLAY_RENDER_MODE_DIRECT);
    EXPECT_TRUE(lv_display_is_double_buffered(d));
    lv_obj_t * value = build_scene();
    refresh();
    const char * texts[] = {"1.5", "123456.75", "7", "88.8"};
    for(const char * t : texts) {
        lv_label_set_text(value, t);
        refresh();
    }
    std::vector<uint16_t> incremental = db.shown;
    int frames = db.frames;
    lv_obj_invalidate(lv_screen_active());
    refresh();
    EXPECT_EQ(db.frames, frames + 1);
    EXPECT_TRUE(incremental == db.shown);
}

TEST_F(RefreshTest, ChildrenAreClippedToTheirParent)
{
    Panel p;
    make_display(p, LV_DISPLAY_RENDER_MODE_DIRECT);
    lv_obj_t * cont = lv_obj_create(lv_screen_active());
    lv_obj_remove_style_all(cont);
    lv_obj_set_size(cont, 200, 100);
    lv_obj_set_pos(cont, 100, 100);
    lv_obj_t * child = lv_obj_create(cont);
    lv_obj_set_style_radius(child, 0, 0);
    lv_obj_set_style_bg_color(child, lv_color_hex(0x0000FF), 0);
    lv_obj_set_size(child, 100, 50);
    lv_obj_align(child, LV_ALIGN_TOP_RIGHT, 46, 0);  // sticks out on the right
    refresh();
    EXPECT_EQ(p.at(290, 120), lv_color_to_u16(lv_color_hex(0x0000FF)));
    EXPECT_NE(p.at(310, 120), lv_color_to_u16(lv_color_hex(0x0000FF)));
}

TEST_F(RefreshTest, ClipCornerCutsChildrenAtTheRoundedCorners)
{
    Panel p;
    make_display(p, LV_DISPLAY_RENDER_MODE_DIRECT);
    lv_obj_t * scr = lv_screen_active();
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xFFFFFF), 0);
    lv_obj_t * list = lv_obj_create(scr);
    lv_obj_set_size(list, 200, 200);
    lv_obj_set_pos(list, 100, 100);
    lv_obj_set_style_radius(list, 30, 0);
    lv_obj_set_style_clip_corner(list, true, 0);
    lv_obj_set_style_pad_all(list, 0, 0);
    lv_obj_set_style_border_width(list, 0, 0);
    lv_obj_t * child = lv_obj_create(list);
    lv_obj_remove_style_all(child);
    lv_obj_set_style_bg_opa(child, LV_OPA_COVER, 0);
    lv_obj_set_style_bg_color(child, lv_color_hex(0x000000), 0);
    lv_obj_set_size(child, 200, 200);
    refresh();
    EXPECT_EQ(p.at(101, 101), lv_color_to_u16(lv_color_hex(0xFFFFFF)));  // outside the rounding
    EXPECT_EQ(p.at(200, 200), lv_color_to_u16(lv_color_hex(0x000000)));
    EXPECT_EQ(p.at(130, 101), lv_color_to_u16(lv_color_hex(0x000000)));
}

TEST_F(RefreshTest, ObjectsOfAnotherScreenDoNotInvalidate)
{
    Panel p;
    make_display(p, LV_DISPLAY_RENDER_MODE_DIRECT);
    lv_obj_t * other = lv_obj_create(nullptr);
    refresh();
    p.flushed.clear();
    lv_obj_t * label = lv_label_create(other);
    lv_label_set_text(label, "hidden");
    refresh();
    EXPECT_TRUE(p.flushed.empty());
    lv_screen_load(other);
    refresh();
    EXPECT_EQ(p.flushed_px(), (uint64_t)W * H);
    EXPECT_EQ(lv_screen_active(), other);
}

TEST_F(RefreshTest, DisplayWithoutOutputStillRunsItsTimers)
{
    lv_display_t * d = lv_display_create(800, 480);
    EXPECT_EQ(lv_display_get_default(), d);
    EXPECT_EQ(lv_display_get_horizontal_resolution(d), 800);
    EXPECT_EQ(lv_display_get_vertical_resolution(d), 480);
    EXPECT_EQ(lv_obj_get_width(lv_display_get_layer_sys(d)), 800);
    lv_label_create(lv_screen_active());
    refresh();
    lv_display_delete(d);
    EXPECT_EQ(lv_display_get_default(), nullptr);
    EXPECT_EQ(lv_screen_active(), nullptr);
}

// Helpers that code written for a single display (LVGL's own test cases among it) builds on.
TEST_F(RefreshTest, SingleDisplayHelpersFollowTheDefaultDisplay)
{
    lv_display_t * small = lv_display_create(320, 240);
    EXPECT_EQ(LV_HOR_RES, 320);
    EXPECT_EQ(LV_VER_RES, 240);
    lv_display_t * big = lv_display_create(800, 480);
    lv_display_set_default(big);
    EXPECT_EQ(LV_HOR_RES, 800);
    EXPECT_EQ(LV_VER_RES, 480);
    lv_display_delete(big);
    lv_display_delete(small);

    lv_point_t p{1, 2};
    lv_point_set(&p, -5, 7);
    EXPECT_EQ(p.x, -5);
    EXPECT_EQ(p.y, 7);

    EXPECT_TRUE(LV_VERSION_CHECK(9, 0, 0));
    EXPECT_TRUE(LV_VERSION_CHECK(9, 1, 0));
    EXPECT_FALSE(LV_VERSION_CHECK(9, 1, 1));
    EXPECT_FALSE(LV_VERSION_CHECK(9, 2, 0));
    EXPECT_FALSE(LV_VERSION_CHECK(8, 3, 0));
}

}  // namespace
