// Rendering cost of the graphics layer: a full 1024 x 600 frame of a screen like the charging
// screen, and the redraw after one label changes (time and share of the screen redrawn).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "lvgl.h"

namespace {

constexpr int32_t W = 1024;
constexpr int32_t H = 600;

struct Output {
    std::vector<uint16_t> buf = std::vector<uint16_t>(W * H);
    uint64_t flushed_px = 0;
};

void flush_cb(lv_display_t * disp, const lv_area_t * area, uint8_t *)
{
    auto * out = static_cast<Output *>(lv_display_get_driver_data(disp));
    out->flushed_px += lv_area_get_size(area);
    lv_display_flush_ready(disp);
}

lv_obj_t * transparent_box(lv_obj_t * parent, int32_t w, int32_t h)
{
    lv_obj_t * o = lv_obj_create(parent);
    lv_obj_set_size(o, w, h);
    lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
    lv_obj_set_style_border_width(o, 0, 0);
    lv_obj_set_style_pad_all(o, 0, 0);
    lv_obj_set_scrollbar_mode(o, LV_SCROLLBAR_MODE_OFF);
    return o;
}

// Builds the scene; returns the clock label (the label that changes every minute).
lv_obj_t * build_scene()
{
    lv_obj_t * scr = lv_screen_active();
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xF3F5F5), 0);
    lv_obj_set_style_text_color(scr, lv_color_hex(0x424E54), 0);
    lv_obj_t * root = transparent_box(scr, W, H);

    lv_obj_t * top = transparent_box(root, W, 60);
    lv_obj_set_style_text_font(top, &fontLight31, 0);
    lv_obj_t * clock = lv_label_create(top);
    lv_obj_set_style_text_font(clock, &fontBold32, 0);
    lv_label_set_text(clock, "12:34");
    lv_obj_align(clock, LV_ALIGN_RIGHT_MID, -8, 0);
    lv_obj_t * power = lv_label_create(top);
    lv_label_set_text(power, "AC 22 kW");
    lv_obj_align(power, LV_ALIGN_LEFT_MID, 8, 0);

    lv_obj_t * title = transparent_box(root, W, 54);
    lv_obj_align(title, LV_ALIGN_TOP_MID, 0, 72);
    lv_obj_t * tl = lv_label_create(title);
    lv_obj_set_style_text_font(tl, &fontLight54, 0);
    lv_label_set_text(tl, "Charging");
    lv_obj_center(tl);

    lv_obj_t * bar = lv_bar_create(root);
    lv_obj_set_size(bar, 975, 64);
    lv_obj_align(bar, LV_ALIGN_TOP_MID, 0, 140);
    lv_obj_set_style_radius(bar, 6, 0);
    lv_obj_set_style_clip_corner(bar, true, 0);
    lv_obj_set_style_bg_color(bar, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_style_bg_opa(bar, LV_OPA_COVER, 0);
    lv_obj_set_style_radius(bar, 6, LV_PART_INDICATOR);
    lv_obj_set_style_bg_color(bar, lv_color_hex(0x007BC1), LV_PART_INDICATOR);
    lv_bar_set_value(bar, 64, LV_ANIM_OFF);
    lv_obj_t * percent = lv_label_create(bar);
    lv_obj_set_style_text_font(percent, &fontBold44, 0);
    lv_obj_set_style_text_color(percent, lv_color_hex(0xFFFFFF), 0);
    lv_label_set_text(percent, "57 %");
    lv_obj_align(percent, LV_ALIGN_LEFT_MID, 40, 0);

    const char * names[] = {"Energy", "Duration", "Power"};
    const char * values[] = {"12.5", "01:23", "22.0"};
    for(int i = 0; i < 3; i++) {
        lv_obj_t * row = lv_obj_create(root);
        lv_obj_set_size(row, 975, 54);
        lv_obj_align(row, LV_ALIGN_TOP_MID, 0, 220 + 66 * i);
        lv_obj_set_style_radius(row, 0, 0);
        lv_obj_set_style_border_width(row, 0, 0);
        lv_obj_set_style_pad_hor(row, 16, 0);
        lv_obj_set_style_pad_ver(row, 6, 0);
        lv_obj_set_scrollbar_mode(row, LV_SCROLLBAR_MODE_OFF);
        lv_obj_t * name = lv_label_create(row);
        lv_label_set_text(name, names[i]);
        lv_obj_align(name, LV_ALIGN_LEFT_MID, 40, 0);
        lv_obj_t * value = lv_label_create(row);
        lv_obj_set_style_text_font(value, &fontBold32, 0);
        lv_label_set_text(value, values[i]);
        lv_obj_align(value, LV_ALIGN_RIGHT_MID, -60, 0);
    }

    lv_obj_t * pills = transparent_box(root, W, 100);
    lv_obj_align(pills, LV_ALIGN_BOTTOM_MID, 0, -8);
    for(int i = 0; i < 2; i++) {
        lv_obj_t * btn = lv_button_create(pills);
        lv_obj_set_size(btn, 320, 94);
        lv_obj_align(btn, i ? LV_ALIGN_BOTTOM_RIGHT : LV_ALIGN_BOTTOM_LEFT, i ? 46 : -46, 0);
        lv_obj_set_style_radius(btn, 160, 0);
        lv_obj_set_style_border_width(btn, 2, 0);
        lv_obj_set_style_border_color(btn, lv_color_hex(0x424E54), 0);
        lv_obj_set_style_border_opa(btn, 92, 0);
        lv_obj_set_style_shadow_opa(btn, 0, 0);
        lv_obj_set_style_bg_color(btn, lv_color_hex(i ? 0x007BC1 : 0xFFFFFF), 0);
        lv_obj_set_style_text_font(btn, &fontBold32, 0);
        lv_obj_set_style_text_color(btn, lv_color_hex(i ? 0xFFFFFF : 0x007BC1), 0);
        lv_obj_t * l = lv_label_create(btn);
        lv_label_set_text(l, i ? "Stop" : "Info");
        lv_obj_center(l);
    }
    return clock;
}

class Scene {
public:
    Scene()
    {
        lv_init();
        disp = lv_display_create(W, H);
        lv_display_set_driver_data(disp, &out);
        lv_display_set_flush_cb(disp, flush_cb);
        lv_display_set_buffers(disp, out.buf.data(), nullptr, W * H * 2, LV_DISPLAY_RENDER_MODE_DIRECT);
        clock = build_scene();
        lv_refr_now(disp);
    }
    ~Scene() { lv_deinit(); }
    Scene(const Scene &) = delete;
    Scene & operator=(const Scene &) = delete;

    Output out;
    lv_display_t * disp = nullptr;
    lv_obj_t * clock = nullptr;
};

void BM_FullFrame(benchmark::State & state)
{
    Scene s;
    for(auto _ : state) {
        lv_obj_invalidate(lv_screen_active());
        lv_refr_now(s.disp);
    }
    state.counters["px_per_frame"] = benchmark::Counter(static_cast<double>(W * H));
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);

void BM_LabelChange(benchmark::State & state)
{
    Scene s;
    const char * texts[] = {"12:35", "12:36"};
    uint64_t frames = 0;
    s.out.flushed_px = 0;
    for(auto _ : state) {
        lv_label_set_text(s.clock, texts[frames & 1]);
        lv_refr_now(s.disp);
        frames++;
    }
    double share = frames ? static_cast<double>(s.out.flushed_px) / static_cast<double>(frames) / (W * H) : 0.0;
    state.counters["redrawn_share_pct"] = benchmark::Counter(share * 100.0);
    state.counters["redrawn_px"] = benchmark::Counter(frames ? static_cast<double>(s.out.flushed_px) / frames : 0.0);
}
BENCHMARK(BM_LabelChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
