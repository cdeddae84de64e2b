// Instructions spent by the renderer per case: a full 1024 x 600 RGB565 frame of a representative
// scene and of each of the fifteen display screens, the small updates (clock text, image toggle,
// pill focus), a second of a still screen and the animations the screens and the splash show (every
// frame the 33 ms timer handler draws). Run through bench/render_cost.sh, which runs it under
// callgrind and prints one line per case; run alone it prints wall time and the share of the screen
// each case redrew. With --png DIR it also writes the frame of every full-frame case there (one PNG
// per case, named after it) and every frame of the animations (numbered), for comparing the pixels
// of two builds.
//
// A case that starts no animation of its own (all but anim/*) but leaves the library animating
// (the theme's style transitions of a state change, which a library may leave out) is marked
// "transitions" on its line: its figures then include work that another library may not do, and
// render_cost.sh does not compare it with a build that did not mark it.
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
#include <qvn/display/drivers/HeadlessDisplay.h>

#include "Styles.h"
#include "TestSupport.h"
#include "screens/Screens.h"
#endif
#ifdef RENDER_COST_SPLASH
#include "SplashScene.h"
#endif

namespace {

constexpr int32_t W = 1024;
constexpr int32_t H = 600;

struct Output {
    std::vector<uint16_t> buf = std::vector<uint16_t>(static_cast<size_t>(W) * H);
    uint64_t flushed_px = 0;
};

Output output;
const char * png_dir = nullptr;

void flush_cb(lv_display_t * disp, const lv_area_t * area, uint8_t *)
{
    output.flushed_px += static_cast<uint64_t>(lv_area_get_size(area));
    lv_display_flush_ready(disp);
}

// Measures one case: callgrind counts only what `body` runs (its figures are dumped under the
// case's name); the flushed share of the screen is printed either way. Zeroing the counters would
// reset the calling thread only, while a library may draw on threads of its own: a dump (of every
// thread, which also starts every thread's counts afresh) just before the case leaves the case's
// dump with exactly its own work.
// `animates`: the case starts animations itself.
void measure(const char * name, const std::function<void()> & body, bool animates = false)
{
    output.flushed_px = 0;
    const uint32_t running = lv_anim_count_running();
#ifdef RENDER_COST_CALLGRIND
    CALLGRIND_DUMP_STATS_AT("-");
#endif
    const auto start = std::chrono::steady_clock::now();
    body();
    const auto end = std::chrono::steady_clock::now();
#ifdef RENDER_COST_CALLGRIND
    CALLGRIND_DUMP_STATS_AT(name);
#endif
    const bool transitions = !animates && lv_anim_count_running() > running;
    const double us = std::chrono::duration<double, std::micro>(end - start).count();
    std::printf("case %-28s redrawn %6.2f %%  %10.1f us%s\n", name,
                100.0 * static_cast<double>(output.flushed_px) / (static_cast<double>(W) * H), us,
                transitions ? "  transitions" : "");
}

// Lets the animations a case left (style transitions) run to their end and draws what they
// changed last, outside any case.
void settle()
{
    lv_tick_inc(1000);
    lv_timer_handler();
    lv_refr_now(nullptr);
}

void full_frame()
{
    lv_obj_invalidate(lv_screen_active());
    lv_refr_now(nullptr);
}

// The frame as a PNG under png_dir, named after the case ("screen/01-x" -> "screen-01-x.png").
void write_png(const char * name)
{
#ifdef RENDER_COST_SCREENS
    if(png_dir == nullptr) return;
    std::string file = name;
    for(char & c : file)
        if(c == '/') c = '-';
    const std::string path = std::string(png_dir) + "/" + file + ".png";
    if(!qvn::display::drivers::writePngRgb565(path, output.buf.data(), W, H, W))
        std::fprintf(stderr, "render_cost: cannot write %s\n", path.c_str());
#else
    (void)name;
#endif
}

void run_scene()
{
    BenchScene s = build_bench_scene();
    measure("scene/first-frame", [] { lv_refr_now(nullptr); });
    // Style transitions (the focused pill's colours) run to their end before the full frame, so
    // that the frame does not depend on how far a library had got with them.
    settle();
    measure("scene/full-frame", full_frame);
    write_png("scene/full-frame");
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
    // With the theme's style transitions a library animates the pills' colours from here on
    // (marked), where one without them has changed them at once.
    measure("scene/pill-focus", [&] {
        lv_group_focus_next(s.group);
        lv_refr_now(nullptr);
    });
    // A second of a still screen: what the 33 ms timer handler costs when nothing changes. The
    // focus change's transitions are over first, so that both kinds of library idle alike.
    settle();
    measure("scene/idle-second", [] {
        for(int i = 0; i < 30; i++) {
            lv_tick_inc(33);
            lv_timer_handler();
        }
    });
    lv_obj_clean(lv_screen_active());
    lv_group_delete(s.group);
}

// One kind of primitive at many sizes on a plain screen: its full frame, minus the "prim/none"
// frame of the plain screen alone, is what the primitive costs.
lv_obj_t * plain_box(lv_obj_t * parent, int32_t x, int32_t y, int32_t w, int32_t h)
{
    lv_obj_t * o = lv_obj_create(parent);
    lv_obj_remove_style_all(o);
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    return o;
}

void prim_rounded_rects(lv_obj_t * scr)
{
    for(int32_t i = 0; i < 48; i++) {
        lv_obj_t * o = plain_box(scr, 8 + (i % 12) * 84, 8 + (i / 12) * 146, 60 + (i % 5) * 4, 40 + (i % 3) * 40);
        lv_obj_set_style_radius(o, i + 2, 0);
        lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
        lv_obj_set_style_bg_color(o, lv_color_hex(0x007BC1), 0);
    }
}

void prim_borders(lv_obj_t * scr)
{
    for(int32_t i = 0; i < 48; i++) {
        lv_obj_t * o = plain_box(scr, 8 + (i % 12) * 84, 8 + (i / 12) * 146, 64, 120);
        lv_obj_set_style_radius(o, i, 0);
        lv_obj_set_style_border_width(o, 1 + i % 4, 0);
        lv_obj_set_style_border_color(o, lv_color_hex(0x424E54), 0);
        lv_obj_set_style_border_opa(o, i % 2 ? LV_OPA_COVER : 92, 0);
        lv_obj_set_style_outline_width(o, i % 3, 0);
        lv_obj_set_style_outline_pad(o, 2, 0);
        lv_obj_set_style_outline_color(o, lv_color_hex(0x007BC1), 0);
    }
}

void prim_arcs(lv_obj_t * scr)
{
    for(int32_t i = 0; i < 24; i++) {
        int32_t d = 40 + i * 6;
        lv_obj_t * o = lv_arc_create(scr);
        lv_obj_set_size(o, d, d);
        lv_obj_set_pos(o, 8 + (i % 6) * 170, 8 + (i / 6) * 148);
        lv_obj_set_style_arc_width(o, 2 + i % 12, 0);
        lv_obj_set_style_arc_width(o, 2 + i % 12, LV_PART_INDICATOR);
        lv_obj_set_style_arc_rounded(o, i % 2, LV_PART_INDICATOR);
        lv_obj_remove_style(o, nullptr, LV_PART_KNOB);
        lv_arc_set_bg_angles(o, (uint32_t)(i * 15) % 360, (uint32_t)(i * 15 + 300) % 360);
        lv_arc_set_value(o, (i * 37) % 101);
    }
}

void prim_shadows(lv_obj_t * scr)
{
    for(int32_t i = 0; i < 12; i++) {
        lv_obj_t * o = plain_box(scr, 40 + (i % 4) * 250, 40 + (i / 4) * 190, 160, 100);
        lv_obj_set_style_radius(o, i * 4, 0);
        lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
        lv_obj_set_style_bg_color(o, lv_color_hex(0xFFFFFF), 0);
        lv_obj_set_style_shadow_width(o, 4 + i * 3, 0);
        lv_obj_set_style_shadow_spread(o, i % 3, 0);
        lv_obj_set_style_shadow_offset_y(o, i % 4, 0);
        lv_obj_set_style_shadow_opa(o, LV_OPA_50, 0);
    }
}

void prim_bars(lv_obj_t * scr)
{
    for(int32_t i = 0; i < 22; i++) {
        lv_obj_t * o = lv_bar_create(scr);
        bool vertical = i >= 16;
        lv_obj_set_size(o, vertical ? 40 : 480, vertical ? 260 : 28);
        lv_obj_set_pos(o, vertical ? 40 + (i - 16) * 90 : 520 - (i % 2) * 500, vertical ? 300 : 10 + (i / 2) * 36);
        if(i % 4 >= 2) lv_obj_set_style_radius(o, 0, 0), lv_obj_set_style_radius(o, 0, LV_PART_INDICATOR);
        lv_bar_set_value(o, i < 11 ? i : 80 + i, LV_ANIM_OFF);
    }
}

// Lines 1-8 px wide at many angles (all octants, flat and steep), some round-ended, some translucent.
void prim_lines(lv_obj_t * scr)
{
    static lv_point_precise_t points[72][2];
    const int32_t dirs[9][2] = {{100, 0}, {100, 3}, {100, 27}, {100, 58}, {100, 100}, {58, 100}, {27, 100}, {3, 100}, {0, 100}};
    for(int32_t i = 0; i < 72; i++) {
        int32_t len = 60 + (i % 5) * 30;
        int32_t dx = dirs[i % 9][0] * len / 100, dy = dirs[i % 9][1] * len / 100;
        if((i / 9) % 2) dx = -dx;
        if((i / 18) % 2) dy = -dy;
        points[i][0] = {dx < 0 ? -dx : 0, dy < 0 ? -dy : 0};
        points[i][1] = {points[i][0].x + dx, points[i][0].y + dy};
        lv_obj_t * l = lv_line_create(scr);
        lv_obj_set_pos(l, 20 + (i % 12) * 82, 20 + (i / 12) * 92);
        lv_line_set_points(l, points[i], 2);
        lv_obj_set_style_line_width(l, 1 + i % 8, 0);
        lv_obj_set_style_line_color(l, lv_color_hex(0x007BC1), 0);
        lv_obj_set_style_line_rounded(l, i % 3 == 0, 0);
        lv_obj_set_style_line_opa(l, i % 4 == 1 ? 160 : LV_OPA_COVER, 0);
    }
}

void run_primitives()
{
    struct {
        const char * name;
        void (*build)(lv_obj_t *);
    } cases[] = {
        {"prim/none", nullptr},
        {"prim/rounded-rect", prim_rounded_rects},
        {"prim/border-outline", prim_borders},
        {"prim/arc", prim_arcs},
        {"prim/shadow", prim_shadows},
        {"prim/bar", prim_bars},
        {"prim/line", prim_lines},
    };
    lv_obj_t * scr = lv_screen_active();
    for(const auto & c : cases) {
        lv_obj_clean(scr);
        lv_obj_set_style_bg_color(scr, lv_color_hex(0xF3F5F5), 0);
        if(c.build) c.build(scr);
        lv_refr_now(nullptr);
        measure(c.name, full_frame);
        write_png(c.name);
    }
    lv_obj_clean(scr);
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

// A screen in the container the screen manager gives it, on the emptied active screen (the styles
// made first).
void create_screen(int (*create)())
{
    static lv_style_t screen_style = qvn::display::getScreenStyle();
    lv_obj_t * screen = lv_screen_active();
    lv_obj_clean(screen);
    lv_obj_add_style(screen, &screen_style, 0);
    lv_obj_t * container = lv_obj_create(screen);
    lv_obj_remove_style_all(container);
    lv_obj_set_size(container, W, H);
    lv_obj_align(container, LV_ALIGN_CENTER, 0, 0);
    create();
}

// Each screen, its first frame (pictures decoded once before, as on the station where the picture
// cache is warm) and a repeated full frame.
void run_screens()
{
    static qvn::display::test::FakeModel model;
    qvn::display::test::fillSampleModel(model);
    qvn::display::uiSetModel(&model);
    qvn::display::stylesInit();
    lv_group_t * group = lv_group_create();
    lv_group_set_default(group);
    for(const ScreenCase & c : kScreens) {
        create_screen(c.create);
        lv_refr_now(nullptr);
        measure(c.name, full_frame);
        write_png(c.name);
        c.destroy();
    }
    lv_obj_clean(lv_screen_active());
    qvn::display::uiSetModel(nullptr);
}

// Frames as the programs' 33 ms timer handler draws them; with --png each is written, numbered
// after the case (which then also counts the writing).
void animation_frames(const char * name, int frames)
{
    for(int i = 0; i < frames; i++) {
        lv_tick_inc(33);
        lv_timer_handler();
        if(png_dir == nullptr) continue;
        const std::string frame = std::string(name) + "/" + std::to_string(100 + i).substr(1);  // two digits
        write_png(frame.c_str());
    }
}

// A screen drawn and at rest (a second passes, so that style transitions are over).
void show_screen(int (*create)())
{
    create_screen(create);
    settle();
}

// The charging screen's battery gliding from 34 % to 50 % (600 ms), the spinners of the two waiting
// screens (the card check's over its picture, the terminating one's) over a turn (1.5 s).
void run_screen_animations()
{
    static qvn::display::test::FakeModel model;
    qvn::display::test::fillSampleModel(model);
    qvn::display::Evse evse = model.evse();
    evse.transaction.batteryLevelLast = 34;
    model.setEvse(evse);
    qvn::display::uiSetModel(&model);
    show_screen(qvn::display::chargingScreenCreate);
    measure("anim/charging-bar", [&] {
        evse.transaction.batteryLevelLast = 50;
        model.setEvse(evse);
        model.notify();
        animation_frames("anim/charging-bar", 18);
    }, true);
    qvn::display::chargingScreenDestroy();
    show_screen(qvn::display::authRfidScreenCreate);
    measure("anim/rfid-spinner", [] { animation_frames("anim/rfid-spinner", 45); }, true);
    qvn::display::authRfidScreenDestroy();
    show_screen(qvn::display::terminatingInfoScreenCreate);
    measure("anim/waiting-spinner", [] { animation_frames("anim/waiting-spinner", 45); }, true);
    qvn::display::terminatingInfoScreenDestroy();
    lv_obj_clean(lv_screen_active());
    qvn::display::uiSetModel(nullptr);
}
#endif

#ifdef RENDER_COST_SPLASH
// The splash screen as the sample configuration has it (with a picture of the assets as its logo),
// over a turn of its spinner (2 s).
void run_splash_animation()
{
    lv_obj_t * screen = lv_screen_active();
    lv_obj_clean(screen);
    qvn::splash::styleScreen(screen, lv_color_hex(0x1E2A38));
    qvn::splash::ImageSettings image;
    image.file = RENDER_COST_ASSETS "/images/cardtap.png";
    image.offsetY = -100;
    image.opacity = 255;
    qvn::splash::createImage(screen, image);
    measure("anim/splash-spinner", [screen] {
        qvn::splash::SpinnerSettings spinner;
        spinner.size = 72;
        spinner.offsetY = 40;
        spinner.spinDuration = 2000;
        spinner.indicatorAngle = 200;
        spinner.backgroundColor = 0xFFFFFF;
        spinner.indicatorColor = 0x4FC3F7;
        spinner.indicatorWidth = 8;
        spinner.indicatorRounded = true;
        spinner.backgroundOpacity = 40;
        spinner.indicatorOpacity = 255;
        qvn::splash::createSpinner(screen, spinner);
        qvn::splash::LabelSettings label;
        label.text = "Starting...";
        label.offsetY = 150;
        label.color = 0xFFFFFF;
        label.opacity = 255;
        qvn::splash::createLabel(screen, label);
        animation_frames("anim/splash-spinner", 62);
    }, true);
    lv_obj_clean(screen);
}
#endif

}  // namespace

int main(int argc, char ** argv)
{
    bool screens = true;
    for(int i = 1; i < argc; i++) {
        if(std::strcmp(argv[i], "--scene-only") == 0) screens = false;
        else if(std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) png_dir = argv[++i];
    }
    lv_init();
    lv_display_t * disp = lv_display_create(W, H);
    lv_display_set_flush_cb(disp, flush_cb);
    lv_display_set_buffers(disp, output.buf.data(), nullptr, static_cast<uint32_t>(W * H * 2),
                           LV_DISPLAY_RENDER_MODE_DIRECT);
    if(screens) run_primitives();
    run_scene();
#ifdef RENDER_COST_SCREENS
    if(screens) run_screens();
    if(screens) run_screen_animations();
#endif
#ifdef RENDER_COST_SPLASH
    if(screens) run_splash_animation();
#endif
    (void)screens;
    lv_deinit();
    return 0;
}
