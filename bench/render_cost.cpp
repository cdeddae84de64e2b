// Instructions spent by the renderer per case: a full 1024 x 600 RGB565 frame of a representative
// scene and of each of the fifteen display screens, the small updates (clock text, image toggle,
// pill focus) and a second of a still screen. Run through bench/render_cost.sh, which runs it
// under callgrind and prints one line per case; run alone it prints wall time and the share of
// the screen each case redrew.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define RENDER_COST_CALLGRIND 1
#endif
#endif

#include "bench_scene.h"
#include "lvgl.h"

#ifdef RENDER_COST_SCREENS
#include "Styles.h"
#include "TestSupport.h"
#include "screens/Screens.h"
#endif

namespace {

constexpr int32_t W = 1024;
constexpr int32_t H = 600;

struct Output {
    std::vector<uint16_t> buf = std::vector<uint16_t>(static_cast<size_t>(W) * H);
    uint64_t flushed_px = 0;
};

Output output;

void flush_cb(lv_display_t * disp, const lv_area_t * area, uint8_t *)
{
    output.flushed_px += static_cast<uint64_t>(lv_area_get_size(area));
    lv_display_flush_ready(disp);
}

// Measures one case: callgrind counts only what `body` runs (its figures are dumped under the
// case's name); the flushed share of the screen is printed either way.
void measure(const char * name, const std::function<void()> & body)
{
    output.flushed_px = 0;
#ifdef RENDER_COST_CALLGRIND
    CALLGRIND_ZERO_STATS;
#endif
    const auto start = std::chrono::steady_clock::now();
    body();
    const auto end = std::chrono::steady_clock::now();
#ifdef RENDER_COST_CALLGRIND
    CALLGRIND_DUMP_STATS_AT(name);
#endif
    const double us = std::chrono::duration<double, std::micro>(end - start).count();
    std::printf("case %-28s redrawn %6.2f %%  %10.1f us\n", name,
                100.0 * static_cast<double>(output.flushed_px) / (static_cast<double>(W) * H), us);
}

void full_frame()
{
    lv_obj_invalidate(lv_screen_active());
    lv_refr_now(nullptr);
}

void run_scene()
{
    BenchScene s = build_bench_scene();
    measure("scene/first-frame", [] { lv_refr_now(nullptr); });
    measure("scene/full-frame", full_frame);
    measure("scene/clock-change", [&] {
        lv_label_set_text(s.clock, "12:35");
        lv_refr_now(nullptr);
    });
    measure("scene/image-hide", [&] {
        lv_obj_add_flag(s.picture, LV_OBJ_FLAG_HIDDEN);
        lv_refr_now(nullptr);
    });
    measure("scene/image-show", [&] {
        lv_obj_remove_flag(s.picture, LV_OBJ_FLAG_HIDDEN);
        lv_refr_now(nullptr);
    });
    measure("scene/pill-focus", [&] {
        lv_group_focus_next(s.group);
        lv_refr_now(nullptr);
    });
    // A second of a still screen: what the 33 ms timer handler costs when nothing changes.
    measure("scene/idle-second", [] {
        for(int i = 0; i < 30; i++) {
            lv_tick_inc(33);
            lv_timer_handler();
        }
    });
    lv_obj_clean(lv_screen_active());
    lv_group_delete(s.group);
}

#ifdef RENDER_COST_SCREENS
struct ScreenCase {
    const char * name;
    int (*create)();
    int (*destroy)();
};

const ScreenCase kScreens[] = {
    {"screen/01-auth-rfid", qvn::display::authRfidScreenCreate, qvn::display::authRfidScreenDestroy},
    {"screen/02-charging", qvn::display::chargingScreenCreate, qvn::display::chargingScreenDestroy},
    {"screen/03-charging-result", qvn::display::chargingResultScreenCreate, qvn::display::chargingResultScreenDestroy},
    {"screen/04-language", qvn::display::languageScreenCreate, qvn::display::languageScreenDestroy},
    {"screen/05-maintenance", qvn::display::maintenanceScreenCreate, qvn::display::maintenanceScreenDestroy},
    {"screen/06-available", qvn::display::availableScreenCreate, qvn::display::availableScreenDestroy},
    {"screen/07-rfid-invalid", qvn::display::rfidInvalidScreenCreate, qvn::display::rfidInvalidScreenDestroy},
    {"screen/08-stop-info", qvn::display::stopChargingInfoScreenCreate,
     qvn::display::stopChargingInfoScreenDestroy},
    {"screen/09-connect-vehicle", qvn::display::chargingConnectVehicleScreenCreate,
     qvn::display::chargingConnectVehicleScreenDestroy},
    {"screen/10-vehicle-connected", qvn::display::chargingVehicleConnectedScreenCreate,
     qvn::display::chargingVehicleConnectedScreenDestroy},
    {"screen/11-disconnect", qvn::display::chargingDisconnectVehicleScreenCreate,
     qvn::display::chargingDisconnectVehicleScreenDestroy},
    {"screen/12-maint-details", qvn::display::maintenanceDetailsScreenCreate,
     qvn::display::maintenanceDetailsScreenDestroy},
    {"screen/13-emergency-stop", qvn::display::emergencyStopScreenCreate, qvn::display::emergencyStopScreenDestroy},
    {"screen/14-unconfigured", qvn::display::unconfiguredScreenCreate, qvn::display::unconfiguredScreenDestroy},
    {"screen/15-terminating", qvn::display::terminatingInfoScreenCreate,
     qvn::display::terminatingInfoScreenDestroy},
};

// Each screen in the container the screen manager gives it; its first frame (pictures decoded
// once before, as on the station where the picture cache is warm) and a repeated full frame.
void run_screens()
{
    static qvn::display::test::FakeModel model;
    qvn::display::test::fillSampleModel(model);
    qvn::display::uiSetModel(&model);
    qvn::display::stylesInit();
    static lv_style_t screen_style = qvn::display::getScreenStyle();
    lv_group_t * group = lv_group_create();
    lv_group_set_default(group);
    for(const ScreenCase & c : kScreens) {
        lv_obj_t * screen = lv_screen_active();
        lv_obj_clean(screen);
        lv_obj_add_style(screen, &screen_style, 0);
        lv_obj_t * container = lv_obj_create(screen);
        lv_obj_remove_style_all(container);
        lv_obj_set_size(container, W, H);
        lv_obj_align(container, LV_ALIGN_CENTER, 0, 0);
        c.create();
        lv_refr_now(nullptr);
        measure(c.name, full_frame);
        c.destroy();
    }
    lv_obj_clean(lv_screen_active());
    qvn::display::uiSetModel(nullptr);
}
#endif

}  // namespace

int main(int argc, char ** argv)
{
    const bool screens = !(argc > 1 && std::strcmp(argv[1], "--scene-only") == 0);
    lv_init();
    lv_display_t * disp = lv_display_create(W, H);
    lv_display_set_flush_cb(disp, flush_cb);
    lv_display_set_buffers(disp, output.buf.data(), nullptr, static_cast<uint32_t>(W * H * 2),
                           LV_DISPLAY_RENDER_MODE_DIRECT);
    run_scene();
#ifdef RENDER_COST_SCREENS
    if(screens) run_screens();
#else
    (void)screens;
#endif
    lv_deinit();
    return 0;
}
