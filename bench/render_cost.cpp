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

struct Scene {
    lv_obj_t * clock = nullptr;
    lv_obj_t * picture = nullptr;
    lv_group_t * group = nullptr;
};

// Background, a top bar with labels, large labels, a bar, rounded rows, two pictures, an arc
// and two pills with borders.
Scene build_scene()
{
    Scene s;
    lv_obj_t * scr = lv_screen_active();
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xF3F5F5), 0);
    lv_obj_set_style_text_color(scr, lv_color_hex(0x424E54), 0);
    lv_obj_t * root = transparent_box(scr, W, H);

    lv_obj_t * top = transparent_box(root, W, 60);
    lv_obj_set_style_text_font(top, &fontLight31, 0);
    s.clock = lv_label_create(top);
    lv_obj_set_style_text_font(s.clock, &fontBold32, 0);
    lv_label_set_text(s.clock, "12:34");
    lv_obj_align(s.clock, LV_ALIGN_RIGHT_MID, -8, 0);
    lv_obj_t * power = lv_label_create(top);
    lv_label_set_text(power, "AC 22 kW");
    lv_obj_align(power, LV_ALIGN_LEFT_MID, 8, 0);

    lv_obj_t * title = lv_label_create(root);
    lv_obj_set_style_text_font(title, &fontLight54, 0);
    lv_label_set_text(title, "Charging");
    lv_obj_align(title, LV_ALIGN_TOP_MID, 0, 68);

    lv_obj_t * bar = lv_bar_create(root);
    lv_obj_set_size(bar, 975, 64);
    lv_obj_align(bar, LV_ALIGN_TOP_MID, 0, 136);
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
    lv_label_set_text(percent, "64 %");
    lv_obj_align(percent, LV_ALIGN_LEFT_MID, 40, 0);

    s.picture = lv_image_create(root);
    lv_image_set_src(s.picture, "A:" RENDER_COST_ASSETS "/images/car-connected.png");
    lv_obj_set_pos(s.picture, 24, 212);
    lv_obj_t * icon = lv_image_create(root);
    lv_image_set_src(icon, "A:" RENDER_COST_ASSETS "/images/wrench.png");
    lv_obj_set_pos(icon, 820, 212);

    const char * names[] = {"Energy", "Duration", "Power"};
    const char * values[] = {"12.5 kWh", "01:23", "22.0 kW"};
    for(int i = 0; i < 3; i++) {
        lv_obj_t * row = lv_obj_create(root);
        lv_obj_set_size(row, 460, 54);
        lv_obj_set_pos(row, 340, 212 + 64 * i);
        lv_obj_set_style_radius(row, 12, 0);
        lv_obj_set_style_border_width(row, 2, 0);
        lv_obj_set_style_border_color(row, lv_color_hex(0xD5DADC), 0);
        lv_obj_set_style_pad_hor(row, 16, 0);
        lv_obj_set_style_pad_ver(row, 6, 0);
        lv_obj_set_scrollbar_mode(row, LV_SCROLLBAR_MODE_OFF);
        lv_obj_t * name = lv_label_create(row);
        lv_label_set_text(name, names[i]);
        lv_obj_align(name, LV_ALIGN_LEFT_MID, 0, 0);
        lv_obj_t * value = lv_label_create(row);
        lv_obj_set_style_text_font(value, &fontBold32, 0);
        lv_label_set_text(value, values[i]);
        lv_obj_align(value, LV_ALIGN_RIGHT_MID, 0, 0);
    }

    lv_obj_t * arc = lv_arc_create(root);
    lv_obj_set_size(arc, 120, 120);
    lv_obj_set_pos(arc, 850, 400);
    lv_obj_set_style_arc_width(arc, 8, 0);
    lv_obj_set_style_arc_width(arc, 8, LV_PART_INDICATOR);
    lv_obj_set_style_arc_color(arc, lv_color_hex(0x007BC1), LV_PART_INDICATOR);
    lv_arc_set_value(arc, 70);

    s.group = lv_group_create();
    lv_obj_t * pills = transparent_box(root, 720, 100);
    lv_obj_align(pills, LV_ALIGN_BOTTOM_LEFT, 24, -8);
    for(int i = 0; i < 2; i++) {
        lv_obj_t * btn = lv_button_create(pills);
        lv_obj_set_size(btn, 320, 94);
        lv_obj_align(btn, i ? LV_ALIGN_BOTTOM_RIGHT : LV_ALIGN_BOTTOM_LEFT, 0, 0);
        lv_obj_set_style_radius(btn, LV_RADIUS_CIRCLE, 0);
        lv_obj_set_style_border_width(btn, 2, 0);
        lv_obj_set_style_border_color(btn, lv_color_hex(0x424E54), 0);
        lv_obj_set_style_border_opa(btn, 92, 0);
        lv_obj_set_style_shadow_opa(btn, 0, 0);
        lv_obj_set_style_bg_color(btn, lv_color_hex(0xFFFFFF), 0);
        lv_obj_set_style_bg_color(btn, lv_color_hex(0x007BC1), LV_STATE_FOCUSED);
        lv_obj_set_style_outline_width(btn, 0, LV_STATE_FOCUSED);
        lv_obj_set_style_text_font(btn, &fontBold32, 0);
        lv_obj_set_style_text_color(btn, lv_color_hex(0x007BC1), 0);
        lv_obj_set_style_text_color(btn, lv_color_hex(0xFFFFFF), LV_STATE_FOCUSED);
        lv_obj_t * l = lv_label_create(btn);
        lv_label_set_text(l, i ? "Stop" : "Info");
        lv_obj_center(l);
        lv_group_add_obj(s.group, btn);
    }
    return s;
}

void run_scene()
{
    Scene s = build_scene();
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

void fill_model(qvn::display::test::FakeModel & model)
{
    using namespace qvn::display;
    Station station;
    station.friendlyName = "Harbour car park 2";
    station.specifications.topology = Topology::DC;
    station.specifications.commercialPower = "50 kW";
    station.creditCardPaymentAvailable = true;
    model.setStation(station);
    Cluster cluster;
    cluster.authorizationMode = 2;
    model.setCluster(cluster);
    Evse evse;
    evse.transaction.state = TransactionState::Charging;
    evse.transaction.energyMeterStart = 1000.0;
    evse.transaction.energyMeterLast = 13346.0;
    evse.transaction.timeStart = qvn::common::time::UnixTime(1700000000.0);
    evse.transaction.timeLast = qvn::common::time::UnixTime(1700003725.0);
    evse.transaction.instantaneousActivePower = 48200.0f;
    evse.transaction.batteryLevelLast = 64;
    model.setEvse(evse);
}

// Each screen in the container the screen manager gives it; its first frame (pictures decoded
// once before, as on the station where the picture cache is warm) and a repeated full frame.
void run_screens()
{
    static qvn::display::test::FakeModel model;
    fill_model(model);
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
