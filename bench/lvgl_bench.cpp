// Rendering cost of the graphics layer: a full 1024 x 600 frame of the representative screen, and
// the redraw after one label changes (time and share of the screen redrawn).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench_scene.h"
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

class Scene {
public:
    Scene()
    {
        lv_init();
        disp = lv_display_create(W, H);
        lv_display_set_driver_data(disp, &out);
        lv_display_set_flush_cb(disp, flush_cb);
        lv_display_set_buffers(disp, out.buf.data(), nullptr, W * H * 2, LV_DISPLAY_RENDER_MODE_DIRECT);
        clock = build_bench_scene().clock;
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
