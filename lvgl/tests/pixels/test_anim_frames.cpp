// Animation frames: bars gliding to new values and spinners turning, drawn through the public API
// on a small RGB565 display and driven as the programs drive the library (lv_timer_handler every
// 33 ms) with a tick the test sets. Every frame's pixels are hashed (FNV-1a over the RGB565 values)
// and compared with the hashes pinned from the reference renderer built with the same configuration,
// so that a frame in the middle of an animation is checked, not only its start and end. The timing
// of animations (their own clocks, early apply, replacement, speeds) and the values of the paths are
// checked the same way. With QVN_PIXELS_PRINT=1 in the environment the computed hashes and path
// values are printed as table rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lvgl.h"
#include "pixels_test_util.h"

namespace {

using namespace ptest;

constexpr int32_t W = 1000;
constexpr int32_t H = 120;
constexpr uint32_t kFrame = 33;

// The frames' hashes as table rows, eight to a line.
void print_hashes(const std::vector<uint32_t> & hashes)
{
    for(size_t i = 0; i < hashes.size(); i++) {
        bool last_in_row = i % 8 == 7 || i + 1 == hashes.size();
        std::printf("%s0x%08Xu,%s", i % 8 == 0 ? "      " : " ", hashes[i], last_in_row ? "\n" : "");
    }
}

// Each case starts the library afresh (start, stop), so that no timer or animation of an earlier
// case shifts its frames.
class AnimFrames : public ::testing::Test {
protected:
    std::vector<uint16_t> buf = std::vector<uint16_t>(static_cast<size_t>(W) * H);

    void start()
    {
        lv_init();
        g_now = 1000;
        lv_tick_set_cb(tick_cb);
        buffer_display(buf, W, H);
        lv_obj_t * scr = lv_screen_active();
        lv_obj_set_style_bg_color(scr, lv_color_hex(0xF3F5F5), 0);
        lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, 0);
    }

    void stop()
    {
        lv_deinit();
    }

    // Lets `ms` pass, then runs the timers once, as the programs' periodic handler does.
    void advance(uint32_t ms)
    {
        g_now += ms;
        lv_timer_handler();
    }

    struct Action {
        uint32_t at;
        std::function<void()> run;
    };

    // `frames` handler calls `period` ms apart, each action done at its time in between (counted
    // from the call before the first frame, actions in the order of their times): the frames' hashes.
    // `after_frame` (if any) runs after each frame.
    std::vector<uint32_t> play(uint32_t period, uint32_t frames, const std::vector<Action> & actions,
                               const std::function<void()> & after_frame = {})
    {
        std::vector<uint32_t> hashes;
        size_t next = 0;
        uint32_t elapsed = 0;
        for(uint32_t f = 0; f < frames; f++) {
            uint32_t frame_end = (f + 1) * period;
            for(; next < actions.size() && actions[next].at < frame_end; next++) {
                g_now += actions[next].at - elapsed;
                elapsed = actions[next].at;
                actions[next].run();
            }
            advance(frame_end - elapsed);
            elapsed = frame_end;
            hashes.push_back(hash_pixels(buf));
            if(after_frame) after_frame();
        }
        return hashes;
    }

    // Compares the frames with the pinned ones, naming the first that differs.
    static void expect_frames(const char * name, uint32_t period, const std::vector<uint32_t> & got,
                              const std::vector<uint32_t> & pinned)
    {
        if(printing()) {
            std::printf("    // %s\n", name);
            print_hashes(got);
        }
        ASSERT_EQ(got.size(), pinned.size()) << name;
        for(size_t i = 0; i < got.size(); i++) {
            if(got[i] != pinned[i]) {
                ADD_FAILURE() << name << ": frame " << i << " (" << (i + 1) * period << " ms) differs";
                return;
            }
        }
    }
};

// A bar styled as the charging screen's battery: white, round corners that clip, a blue indicator as
// round, and the new value reached over the main part's anim_duration.
lv_obj_t * battery_bar(int32_t w, int32_t h, uint32_t duration)
{
    lv_obj_t * b = lv_bar_create(lv_screen_active());
    lv_obj_remove_style_all(b);
    lv_obj_set_pos(b, 12, 8);
    lv_obj_set_size(b, w, h);
    lv_obj_set_style_bg_color(b, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_style_bg_opa(b, LV_OPA_COVER, 0);
    lv_obj_set_style_radius(b, 6, 0);
    lv_obj_set_style_clip_corner(b, true, 0);
    lv_obj_set_style_anim_duration(b, duration, 0);
    lv_obj_set_style_bg_color(b, lv_color_hex(0x007BC1), LV_PART_INDICATOR);
    lv_obj_set_style_bg_opa(b, LV_OPA_COVER, LV_PART_INDICATOR);
    lv_obj_set_style_radius(b, 6, LV_PART_INDICATOR);
    return b;
}

// A value (or, in range mode, a start value) given to the bar with LV_ANIM_ON `at` ms after the
// frame before frame 0.
struct BarStep {
    uint32_t at;
    int32_t value;
    bool start_value;
};

struct BarAnimCase {
    const char * name;
    int32_t w;
    int32_t h;
    int32_t min;
    int32_t max;
    lv_bar_mode_t mode;
    uint32_t duration;
    int32_t from;
    std::vector<BarStep> steps;
    uint32_t period;  // between two handler calls
    uint32_t frames;
    std::vector<uint32_t> hashes;
};

// The charging screen's bar shows 81 % of the percentage plus 19 (34 % is 46, 50 % is 59); one frame
// more than an animation lasts shows where it ends.
const BarAnimCase kBarAnims[] = {
    {"charging bar, 34 % to 50 %", 975, 64, 0, 100, LV_BAR_MODE_NORMAL, 500, 46, {{0, 59, false}}, 33, 18,
     {
      0x7C5F0235u, 0xBAD61F05u, 0xE700C3F5u, 0x3CE91FB5u, 0xEF0DFAC5u, 0x239509C5u, 0x9674D695u, 0xE4B13A95u,
      0x72C79B55u, 0xE7BF57C5u, 0x127AE0C5u, 0x6DFAFF05u, 0x9E23C695u, 0x9AC6D855u, 0xD2B3EF45u, 0x32269AC5u,
      0xA97D8E05u, 0xA97D8E05u,
     }},
    {"charging bar, 0 % to 100 %", 975, 64, 0, 100, LV_BAR_MODE_NORMAL, 500, 19, {{0, 100, false}}, 33, 18,
     {
      0x1CAF0385u, 0x8FC4FED5u, 0xA90CA1D5u, 0x017A45C5u, 0x8F313205u, 0x9F4D0A15u, 0x3B95DAF5u, 0xA6D7E585u,
      0x0490DD85u, 0x8B6E6415u, 0xEA234605u, 0x09A43EC5u, 0x269BFE75u, 0x36DFD715u, 0xA0DC5A85u, 0xD49D3C85u,
      0xC7A9E1EDu, 0xC7A9E1EDu,
     }},
    {"charging bar, 100 % down to 10 %", 975, 64, 0, 100, LV_BAR_MODE_NORMAL, 500, 100, {{0, 27, false}}, 33, 18,
     {
      0xC7A9E1EDu, 0x4E5FCB85u, 0x64F40B55u, 0xD4E39D95u, 0x3A2CE545u, 0x41DFD8D5u, 0xE46FFBC5u, 0xF97FA205u,
      0xB9F4FFB5u, 0x42649AC5u, 0xC8744B15u, 0xA0AE1405u, 0xC0FD61D5u, 0x14A5B115u, 0x92921E05u, 0x7B587CF5u,
      0x3E39FA05u, 0x3E39FA05u,
     }},
    {"one step up, given 10 ms after a frame", 975, 64, 0, 100, LV_BAR_MODE_NORMAL, 500, 50, {{10, 51, false}}, 33, 18,
     {
      0x8F3C7005u, 0x8F3C7005u, 0xEE1F5375u, 0xEE1F5375u, 0x239509C5u, 0xD39BFED5u, 0xD39BFED5u, 0x31076EC5u,
      0x86747555u, 0x86747555u, 0x1ACE8505u, 0x524F7115u, 0x524F7115u, 0xE851F2C5u, 0x3B95DAF5u, 0x3B95DAF5u,
      0x813E1785u, 0x813E1785u,
     }},
    {"new values while gliding", 975, 64, 0, 100, LV_BAR_MODE_NORMAL, 500, 20,
     {{0, 80, false}, {200, 40, false}, {380, 90, false}}, 33, 26,
     {
      0x58B17C85u, 0x60EA0005u, 0xF3B92415u, 0xE5AF3F45u, 0x40D85715u, 0x71361B55u, 0x5973E555u, 0x754F8715u,
      0x369DF715u, 0x3C7CB855u, 0x92B71E75u, 0x6A7B96D5u, 0x0CC9DD45u, 0x30619745u, 0xADE0FDC5u, 0x64C5EB55u,
      0xE5953455u, 0xD2B3EF45u, 0xCACC9645u, 0xA4DDE445u, 0x1A177515u, 0x0281BC15u, 0xBAC19A15u, 0xAAB2C4C5u,
      0x3A2CE545u, 0x1E389F45u,
     }},
    {"handler every 20 ms", 975, 64, 0, 100, LV_BAR_MODE_NORMAL, 500, 46, {{7, 59, false}, {300, 30, false}}, 20, 42,
     {
      0x7C5F0235u, 0x7C5F0235u, 0x7FE1B855u, 0x7FE1B855u, 0xA0AE1405u, 0xA0AE1405u, 0x1512D2C5u, 0x1512D2C5u,
      0xEF0DFAC5u, 0xEF0DFAC5u, 0x31076EC5u, 0x31076EC5u, 0x29F00715u, 0x29F00715u, 0x12F87F05u, 0x12F87F05u,
      0xA97D8E05u, 0xA97D8E05u, 0x42649AC5u, 0x42649AC5u, 0x127AE0C5u, 0x127AE0C5u, 0xC8744B15u, 0xC8744B15u,
      0xD0CE58D5u, 0xD0CE58D5u, 0xCB127DC5u, 0xCB127DC5u, 0xDB4A3385u, 0xDB4A3385u, 0xF4567DC5u, 0xF4567DC5u,
      0x8B1A1FC5u, 0x8B1A1FC5u, 0x71B68B55u, 0x71B68B55u, 0xB8011CD5u, 0xB8011CD5u, 0x1156E705u, 0x1156E705u,
      0x2AC4DC85u, 0x2AC4DC85u,
     }},
    {"short animation", 400, 30, 0, 100, LV_BAR_MODE_NORMAL, 100, 10, {{5, 90, false}, {170, 60, false}}, 33, 10,
     {
      0x6828419Du, 0xAD3BA9DDu, 0x97910FB5u, 0x08C6921Du, 0x8E63F69Du, 0x8E63F69Du, 0x49FE20E5u, 0x88570F85u,
      0xEB4EBB1Du, 0x1A4D0BDDu,
     }},
    {"standing, range given maximum first", 40, 100, 100, 0, LV_BAR_MODE_NORMAL, 300, 10, {{0, 95, false}}, 33, 12,
     {
      0xAFFDEB71u, 0x35B9A221u, 0xA0421D51u, 0x956ACF01u, 0x8606BF61u, 0x34149191u, 0x8B84E741u, 0x8E2134A1u,
      0xEE5235D1u, 0xC8140E69u, 0xF7704019u, 0xF7704019u,
     }},
    {"range: both ends", 600, 40, 0, 1000, LV_BAR_MODE_RANGE, 400, 700,
     {{0, 900, false}, {70, 250, true}, {300, 100, true}}, 33, 24,
     {
      0x76FB842Du, 0x4C91FA75u, 0x21D93105u, 0x87204865u, 0x686500A5u, 0x7F057A5Du, 0x2DFCB7EDu, 0xE1E985CDu,
      0x18CB2F1Du, 0xF35C5505u, 0x17A3129Du, 0x0DD430CDu, 0xEDAC8B75u, 0x5292CCFDu, 0x93B455BDu, 0x33746095u,
      0x99D5AD4Du, 0x919E81CDu, 0xE95FECCDu, 0x6B8FC8F5u, 0xDE64D7DDu, 0x3C62F75Du, 0xE05801CDu, 0xE05801CDu,
     }},
    {"no anim_duration", 400, 30, 0, 100, LV_BAR_MODE_NORMAL, 0, 10, {{0, 90, false}, {40, 30, false}}, 33, 4,
     {
      0x6828419Du, 0x8E63F69Du, 0xC741131Du, 0xC741131Du,
     }},
};

TEST_F(AnimFrames, BarsGlideToTheirNewValue)
{
    for(const BarAnimCase & c : kBarAnims) {
        start();
        lv_obj_t * b = battery_bar(c.w, c.h, c.duration);
        lv_bar_set_mode(b, c.mode);
        lv_bar_set_range(b, c.min, c.max);
        lv_bar_set_value(b, c.from, LV_ANIM_OFF);
        // The scene at rest.
        for(int i = 0; i < 3; i++) advance(kFrame);
        std::vector<Action> actions;
        for(const BarStep & st : c.steps) {
            actions.push_back({st.at, [b, st] {
                                   if(st.start_value) lv_bar_set_start_value(b, st.value, LV_ANIM_ON);
                                   else lv_bar_set_value(b, st.value, LV_ANIM_ON);
                               }});
        }
        std::vector<uint32_t> got = play(c.period, c.frames, actions);
        stop();
        expect_frames(c.name, c.period, got, c.hashes);
    }
}

// A new range given while the value glides: the value is kept inside the new range at once, but the
// glide goes on to where it was going, drawn on the new scale, and its end is the value after it
// (outside the range if the range no longer holds it). lv_bar_get_value() tells the glide's end
// while it runs.
struct BarRangeCase {
    const char * name;
    lv_bar_mode_t mode;
    int32_t from;        // the value (in range mode: the start value is 10)
    int32_t to;          // given with LV_ANIM_ON just before frame 0
    uint32_t range_at;   // ms after that
    int32_t min;         // the new range
    int32_t max;
    std::vector<uint32_t> hashes;
    std::vector<int32_t> values;  // lv_bar_get_value() after each frame
};

const BarRangeCase kBarRanges[] = {
    {"range widened while gliding up", LV_BAR_MODE_NORMAL, 20, 80, 150, 0, 200,
     {
      0x7167C86Du, 0x0048D7FDu, 0x7912EFBDu, 0xF76CB33Du, 0x07AC7B45u, 0xF8DBFE05u, 0xBDE79D85u, 0x0048D7FDu,
      0xF3AF413Du, 0x7912EFBDu, 0x49F50EFDu, 0xF76CB33Du, 0xF417AF7Du, 0xB24EC635u, 0x00E20415u, 0xC8B53575u,
      0xC282176Du, 0xC282176Du, 0xC282176Du, 0xC282176Du,
     },
     {80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80}},
    {"range narrowed below the glide's end", LV_BAR_MODE_NORMAL, 20, 80, 150, 0, 50,
     {
      0x7167C86Du, 0x0048D7FDu, 0x7912EFBDu, 0xF76CB33Du, 0x516B1EEDu, 0xBA108B2Du, 0x5195DCEDu, 0x22DBB085u,
      0x0C0318B5u, 0x0C0318B5u, 0x0C0318B5u, 0x0C0318B5u, 0x0C0318B5u, 0x0C0318B5u, 0x0C0318B5u, 0x0C0318B5u,
      0x0C0318B5u, 0x0C0318B5u, 0x0C0318B5u, 0x0C0318B5u,
     },
     {80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80}},
    {"range narrowed above the value while gliding down", LV_BAR_MODE_NORMAL, 80, 20, 100, 40, 100,
     {
      0x6AFFE7ADu, 0x57D15F7Du, 0x9625BEFDu, 0xBA028D85u, 0x249975C5u, 0xE8B32BEDu, 0x42CE142Du, 0x427B362Du,
      0xD9CFFC6Du, 0xD2CDF6EDu, 0x216295B5u, 0x9B0D9C65u, 0x9B0D9C65u, 0x9B0D9C65u, 0x9B0D9C65u, 0x9B0D9C65u,
      0x9B0D9C65u, 0x9B0D9C65u, 0x9B0D9C65u, 0x9B0D9C65u,
     },
     {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20}},
    {"range mode, range narrowed while gliding", LV_BAR_MODE_RANGE, 30, 90, 120, 0, 60,
     {
      0xF54D584Du, 0xE12289FDu, 0x8743CB7Du, 0xA6626F65u, 0x016615A5u, 0x9C5AC30Du, 0x145466CDu, 0x1DA1310Du,
      0xC3E4EE91u, 0xC3E4EE91u, 0xC3E4EE91u, 0xC3E4EE91u, 0xC3E4EE91u, 0xC3E4EE91u, 0xC3E4EE91u, 0xC3E4EE91u,
      0xC3E4EE91u, 0xC3E4EE91u, 0xC3E4EE91u, 0xC3E4EE91u,
     },
     {90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90}},
};

TEST_F(AnimFrames, BarsKeepGlidingThroughANewRange)
{
    for(const BarRangeCase & c : kBarRanges) {
        start();
        lv_obj_t * b = battery_bar(600, 40, 500);
        lv_bar_set_mode(b, c.mode);
        lv_bar_set_value(b, c.from, LV_ANIM_OFF);
        if(c.mode == LV_BAR_MODE_RANGE) lv_bar_set_start_value(b, 10, LV_ANIM_OFF);
        for(int i = 0; i < 3; i++) advance(kFrame);
        lv_bar_set_value(b, c.to, LV_ANIM_ON);
        std::vector<int32_t> values;
        std::vector<uint32_t> got = play(kFrame, 20, {{c.range_at, [b, &c] { lv_bar_set_range(b, c.min, c.max); }}},
                                         [b, &values] { values.push_back(lv_bar_get_value(b)); });
        stop();
        expect_frames(c.name, kFrame, got, c.hashes);
        if(printing()) {
            std::printf("     {");
            for(size_t i = 0; i < values.size(); i++) std::printf("%s%d", i ? ", " : "", (int)values[i]);
            std::printf("}},\n");
        }
        EXPECT_EQ(values, c.values) << c.name;
    }
}

// Spinners as the screens and the splash set them up (the theme's arcs, then their own colours and
// widths), made `created` ms after a frame, over a whole turn and a little more.
struct SpinnerCase {
    const char * name;
    int32_t size;
    uint32_t duration;  // 0: the spinner's own parameters and the theme's look
    uint32_t angle;
    int32_t width;
    bool rounded;
    lv_opa_t bg_opa;
    uint32_t created;
    uint32_t period;
    uint32_t frames;
    std::vector<uint32_t> hashes;
};

const SpinnerCase kSpinners[] = {
    {"waiting screens' spinner", 75, 1440, 277, 5, false, LV_OPA_TRANSP, 0, 33, 46,
     {
      0x56E66FC5u, 0x06D65F43u, 0xEEFCC2A5u, 0xD8E57DBEu, 0xABDD494Cu, 0xF20D1C4Au, 0xA727ACADu, 0xDCA6DD94u,
      0xA7866C0Au, 0x3E71AD0Fu, 0x21E97D2Du, 0xC4166BFFu, 0x973ACD55u, 0xB648B843u, 0xEDD95281u, 0xCF38E1FBu,
      0x42738DAEu, 0x531E3798u, 0xDC6EF07Du, 0x54EDBC23u, 0xA2B10007u, 0x34AA39BFu, 0xD5CCF610u, 0x8C36AE2Du,
      0x29BA8ECFu, 0x621EA066u, 0x917E483Bu, 0xCA06CAE2u, 0x6910D4C1u, 0x46706F6Du, 0x6746F156u, 0x3AA26CD1u,
      0x039BEDD4u, 0x54603297u, 0x6256C87Cu, 0x6CCAFDACu, 0x7C7F7CDEu, 0x796C390Du, 0x079715DDu, 0xF93F79A4u,
      0x07DD3B2Eu, 0x6F0398C9u, 0x29A4495Cu, 0x83B96509u, 0xB319C61Du, 0xF5EB4D1Bu,
     }},
    {"splash spinner", 72, 2000, 200, 8, true, 40, 0, 33, 63,
     {
      0xF51C9011u, 0x399D82F0u, 0x2E01752Fu, 0x47D20845u, 0xAEF4088Bu, 0x8B020EBEu, 0xF2586792u, 0xFCDCE64Bu,
      0xD5AA8AC1u, 0xB651CF08u, 0x9DC7D7EDu, 0xA45E0CE0u, 0x5EBEAB6Au, 0x2D42288Au, 0xE13CE697u, 0x34B409E6u,
      0x9843B27Au, 0xC4F39A55u, 0x4C2390E4u, 0x8D6C9943u, 0xA9AA8B94u, 0x7E0D5734u, 0xBD6C2139u, 0xD3B3D5F6u,
      0xE2CC77AFu, 0xFD05FED7u, 0x815EB366u, 0x79119F2Cu, 0xF0D75599u, 0x09F18E8Au, 0x213CFF04u, 0x52956E7Du,
      0xB180DDB1u, 0x4E603B70u, 0xB057326Du, 0xF81D7EA8u, 0x61E2B0E9u, 0x860CB787u, 0xF7639253u, 0x536BC00Au,
      0xCE95B003u, 0x7322F194u, 0x4C882354u, 0xA611CEBEu, 0x41FBE9C5u, 0x4B311085u, 0xC18D8A07u, 0x32A82DDFu,
      0x7FADD8DBu, 0x519B47E4u, 0xA6D28683u, 0xF389F16Au, 0x9C3A682Cu, 0xD3D90B69u, 0x4799BA37u, 0x1C9CC92Eu,
      0xE9052634u, 0xDE044921u, 0xEB41E565u, 0x982BA562u, 0x20C34ADDu, 0xF51C9011u, 0x399D82F0u,
     }},
    {"splash spinner at 60 frames a second, made between frames", 72, 2000, 200, 8, true, 40, 9, 16, 70,
     {
      0x64AAD945u, 0x64AAD945u, 0xDD1FE0D4u, 0xDD1FE0D4u, 0xDD1FE0D4u, 0x0428E533u, 0x0428E533u, 0x0428E533u,
      0xB86099ECu, 0xB86099ECu, 0xB86099ECu, 0x831193D9u, 0x831193D9u, 0x831193D9u, 0xF2586792u, 0xF2586792u,
      0xF2586792u, 0xF8837B6Du, 0xF8837B6Du, 0xF8837B6Du, 0xB651CF08u, 0xB651CF08u, 0xB651CF08u, 0xB829F609u,
      0xB829F609u, 0xB829F609u, 0x903DFC97u, 0x903DFC97u, 0x903DFC97u, 0x852D002Cu, 0x852D002Cu, 0x852D002Cu,
      0xA03811C5u, 0xA03811C5u, 0xA03811C5u, 0x81B6F309u, 0x81B6F309u, 0x81B6F309u, 0x6C7EB1C2u, 0x6C7EB1C2u,
      0x6C7EB1C2u, 0x4DD983C1u, 0x4DD983C1u, 0x4DD983C1u, 0x009904AEu, 0x009904AEu, 0x009904AEu, 0xE930994Bu,
      0xE930994Bu, 0xE930994Bu, 0xE2FE7B98u, 0xE2FE7B98u, 0xE2FE7B98u, 0xFD05FED7u, 0xFD05FED7u, 0xFD05FED7u,
      0xE4D20311u, 0xE4D20311u, 0xE4D20311u, 0x28E11229u, 0x28E11229u, 0x28E11229u, 0x34B004B9u, 0x34B004B9u,
      0x34B004B9u, 0x15F4D9B0u, 0x15F4D9B0u, 0x15F4D9B0u, 0x5C89046Fu, 0x5C89046Fu,
     }},
    {"spinner's own parameters, made between frames", 100, 0, 0, 0, true, LV_OPA_COVER, 21, 33, 32,
     {
      0xC35102DCu, 0xFFD8E2A7u, 0x6C137ED3u, 0x188DBB95u, 0x4189DEDAu, 0xD437D595u, 0x2639BD26u, 0xA45DCC61u,
      0x2F5CBC16u, 0x677990B8u, 0x2C5E17BCu, 0xF7D38BA0u, 0x121486E0u, 0x82C23576u, 0xCA16204Bu, 0x1E380A57u,
      0xAC5B04A7u, 0x69C5A04Du, 0x9F7B932Du, 0x52FF5257u, 0x8F22373Eu, 0xC56C4C00u, 0xAEA795FBu, 0x6A3612AEu,
      0xC53EEB64u, 0x9C3557E7u, 0x31FE4E2Bu, 0xDDA296B4u, 0x58DCE6D4u, 0xD04A0CEEu, 0x4D23C82Eu, 0xC35102DCu,
     }},
};

void make_spinner(const SpinnerCase & c)
{
    lv_obj_t * sp = lv_spinner_create(lv_screen_active());
    lv_obj_set_size(sp, c.size, c.size);
    lv_obj_align(sp, LV_ALIGN_CENTER, 0, 0);
    if(c.duration == 0) return;
    lv_spinner_set_anim_params(sp, c.duration, c.angle);
    lv_obj_set_style_arc_color(sp, lv_color_hex(0x1E2A38), LV_PART_MAIN);
    lv_obj_set_style_arc_color(sp, lv_color_hex(0x007BC1), LV_PART_INDICATOR);
    lv_obj_set_style_arc_width(sp, c.width, LV_PART_INDICATOR);
    lv_obj_set_style_arc_rounded(sp, c.rounded, LV_PART_INDICATOR);
    lv_obj_set_style_arc_opa(sp, c.bg_opa, LV_PART_MAIN);
}

TEST_F(AnimFrames, SpinnersTurn)
{
    for(const SpinnerCase & c : kSpinners) {
        start();
        advance(kFrame);
        std::vector<uint32_t> got = play(c.period, c.frames, {{c.created, [&c] { make_spinner(c); }}});
        stop();
        expect_frames(c.name, c.period, got, c.hashes);
    }
}

// Labels whose text does not fit, scrolling back and forth or round, made `at` 0 ms before frame 0
// (after the scene at rest). Changes of text, width or mode while they scroll come at their times.
enum class LabelChange { Text, Width, Mode };

struct LabelStep {
    uint32_t at;
    LabelChange change;
    int32_t value;       // the width or the mode
    const char * text;
};

struct LabelScrollCase {
    const char * name;
    lv_label_long_mode_t mode;
    int32_t w;
    int32_t h;           // 0: as high as its text
    lv_text_align_t align;
    uint32_t duration;   // 0: the label's own speed
    const char * text;
    std::vector<LabelStep> steps;
    uint32_t frames;
    std::vector<uint32_t> hashes;
};

const char * const kScrollText = "Unplug the cable to end the session";

const LabelScrollCase kLabelScrolls[] = {
    {"back and forth over 400 ms", LV_LABEL_LONG_SCROLL, 200, 0, LV_TEXT_ALIGN_LEFT, 400, kScrollText, {}, 56,
     {
      0x59E0E5C3u, 0x59E0E5C3u, 0x80A24CCFu, 0xC5A242FCu, 0xFF346967u, 0xF90169B4u, 0xC872146Eu, 0x8954E6C1u,
      0x2DB3CCC9u, 0x448F0900u, 0xC6B16DF3u, 0xFD5981E7u, 0x36F46F61u, 0x7C8935C2u, 0x9C0E73CEu, 0x9C0E73CEu,
      0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu,
      0x5DCACFBAu, 0x62A81B83u, 0x3E9F56CDu, 0x1D18F16Eu, 0x39E3C4C1u, 0xDEAE1688u, 0x66F9B8C7u, 0x10CFB3D4u,
      0x23CAA241u, 0x428FD64Eu, 0x740D59C5u, 0x76492B97u, 0x59E0E5C3u, 0x59E0E5C3u, 0x59E0E5C3u, 0x59E0E5C3u,
      0x59E0E5C3u, 0x59E0E5C3u, 0x59E0E5C3u, 0x59E0E5C3u, 0x59E0E5C3u, 0x59E0E5C3u, 0x35F851F0u, 0xCDFF3777u,
      0xCB2ECA37u, 0xFEFE1DDAu, 0x1719E20Au, 0x8935BCFFu, 0x6B0948CBu, 0x96C87A77u, 0xF941F9FCu, 0xA35B977Fu,
     }},
    {"round over 500 ms", LV_LABEL_LONG_SCROLL_CIRCULAR, 200, 0, LV_TEXT_ALIGN_LEFT, 500, kScrollText, {}, 40,
     {
      0x59E0E5C3u, 0x59E0E5C3u, 0x49552315u, 0x8BF334BAu, 0x66F9B8C7u, 0x46FAD54Bu, 0x4371BA2Au, 0x9476786Cu,
      0x8DD1A3CAu, 0xF8F2EC47u, 0xB93E8CDDu, 0x6051B9CCu, 0x963D4192u, 0x1DA6EB9Eu, 0xD3735890u, 0x613955F4u,
      0x3EADBF6Du, 0x59E0E5C3u, 0x49552315u, 0x8BF334BAu, 0x66F9B8C7u, 0x46FAD54Bu, 0x4371BA2Au, 0x9476786Cu,
      0x8DD1A3CAu, 0xF8F2EC47u, 0xB93E8CDDu, 0x6051B9CCu, 0x963D4192u, 0x1DA6EB9Eu, 0xD3735890u, 0x613955F4u,
      0x3EADBF6Du, 0x59E0E5C3u, 0x49552315u, 0x8BF334BAu, 0x66F9B8C7u, 0x46FAD54Bu, 0x4371BA2Au, 0x9476786Cu,
     }},
    {"back and forth at its own speed, a little too wide", LV_LABEL_LONG_SCROLL, 0, 0, LV_TEXT_ALIGN_CENTER, 0,
     "Unplug the cable", {{0, LabelChange::Width, 150, nullptr}}, 45,
     {
      0x4FCDFA1Bu, 0x4FCDFA1Bu, 0xC88CF4FEu, 0xB0B214F4u, 0x5BEFEE7Bu, 0x8F04A6D6u, 0x03C77982u, 0xEC34C81Au,
      0xC0590A91u, 0x3EA2C028u, 0x4D812F92u, 0x99818BA6u, 0x2119A60Cu, 0x24A80CFEu, 0x7087AABEu, 0x32FA41CBu,
      0xB92FD3EEu, 0x11080643u, 0x8CA5550Bu, 0x1CD4E9CAu, 0x9A51FACCu, 0x4ABA5A10u, 0xCE50235Bu, 0x36057D25u,
      0xBA967BC4u, 0x58ACA919u, 0xBB138436u, 0x897D8BD8u, 0x897D8BD8u, 0x897D8BD8u, 0x897D8BD8u, 0x897D8BD8u,
      0x897D8BD8u, 0x897D8BD8u, 0x897D8BD8u, 0x897D8BD8u, 0x897D8BD8u, 0x897D8BD8u, 0x70EC3338u, 0xBB138436u,
      0x58ACA919u, 0x36057D25u, 0xE9518555u, 0xCE50235Bu, 0x9A51FACCu,
     }},
    {"round at its own speed", LV_LABEL_LONG_SCROLL_CIRCULAR, 300, 0, LV_TEXT_ALIGN_RIGHT, 0, kScrollText, {}, 30,
     {
      0xFD31CA39u, 0xFD31CA39u, 0xEC5AD7ACu, 0x56EB8968u, 0xB38BE528u, 0x008C4654u, 0xB3180632u, 0x2C13ED40u,
      0x70C078D2u, 0xBEBDC73Fu, 0x9F7B1A69u, 0x1F969521u, 0x27254B95u, 0xD28104F8u, 0xCBDFB877u, 0x0BC0584Au,
      0xC8184EF7u, 0xD085470Au, 0x384AF5CAu, 0xC84EDB25u, 0x674F80FDu, 0x081D1177u, 0x66D6B305u, 0x75F23C1Bu,
      0x4915605Au, 0x64513210u, 0x151E52E2u, 0x1410E058u, 0x8429048Au, 0x085A2F3Eu,
     }},
    {"up and down, two lines in one", LV_LABEL_LONG_SCROLL, 300, 31, LV_TEXT_ALIGN_CENTER, 300,
     "Unplug the cable\nto end the session", {}, 40,
     {
      0xE3DF72A7u, 0xE3DF72A7u, 0x95CA7817u, 0x48E5ED39u, 0xEAE9846Cu, 0x6DBB32CEu, 0x5E282A3Eu, 0x07608FE1u,
      0x3EB35D6Bu, 0x8C223095u, 0x8C223095u, 0x8C223095u, 0x8C223095u, 0x8C223095u, 0x8C223095u, 0x8C223095u,
      0x8C223095u, 0x8C223095u, 0x8C223095u, 0x8C223095u, 0x8C223095u, 0x8C223095u, 0x602D8FB0u, 0xD24A5191u,
      0xF59BB94Eu, 0xE47D601Eu, 0x5FC1D83Du, 0x6CFFCB94u, 0xF17D1C1Cu, 0x1391C687u, 0xE3DF72A7u, 0xE3DF72A7u,
      0xE3DF72A7u, 0xE3DF72A7u, 0xE3DF72A7u, 0xE3DF72A7u, 0xE3DF72A7u, 0xE3DF72A7u, 0xE3DF72A7u, 0xE3DF72A7u,
     }},
    {"round upwards, two lines in one", LV_LABEL_LONG_SCROLL_CIRCULAR, 300, 31, LV_TEXT_ALIGN_LEFT, 600,
     "Unplug the cable\nto end the session", {}, 30,
     {
      0xBF260C2Bu, 0xBF260C2Bu, 0xAEB8528Bu, 0x8A6D9A97u, 0xE0090A3Bu, 0x8E51B844u, 0xD877495Eu, 0xAF2E130Eu,
      0x58AC261Eu, 0x0B88C111u, 0xE7A0374Fu, 0xDBDA38B4u, 0x8C223095u, 0x8C223095u, 0x8C223095u, 0x2A9E51ABu,
      0x8F586373u, 0xD6906315u, 0xBCDB24FBu, 0xBF260C2Bu, 0xBF260C2Bu, 0xAEB8528Bu, 0x8A6D9A97u, 0xE0090A3Bu,
      0x8E51B844u, 0xD877495Eu, 0xAF2E130Eu, 0x58AC261Eu, 0x0B88C111u, 0xE7A0374Fu,
     }},
    {"new text while scrolling", LV_LABEL_LONG_SCROLL, 200, 0, LV_TEXT_ALIGN_LEFT, 400, kScrollText,
     {{250, LabelChange::Text, 0, "Unplug the charging cable now"}, {700, LabelChange::Text, 0, "Unplug"}}, 40,
     {
      0x59E0E5C3u, 0x59E0E5C3u, 0x80A24CCFu, 0xC5A242FCu, 0xFF346967u, 0xF90169B4u, 0xC872146Eu, 0x5CDED9ECu,
      0xF45F911Eu, 0xAF0B7182u, 0xE5DD0804u, 0xC284A75Cu, 0xBF546ABBu, 0xE6672823u, 0xE177C946u, 0xE177C946u,
      0xE177C946u, 0xE177C946u, 0xE177C946u, 0xE177C946u, 0xE177C946u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u,
      0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u,
      0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u, 0x55EC4AF8u,
     }},
    {"new width while going round", LV_LABEL_LONG_SCROLL_CIRCULAR, 200, 0, LV_TEXT_ALIGN_LEFT, 500, kScrollText,
     {{300, LabelChange::Width, 320, nullptr}}, 30,
     {
      0x59E0E5C3u, 0x59E0E5C3u, 0x49552315u, 0x8BF334BAu, 0x66F9B8C7u, 0x46FAD54Bu, 0x4371BA2Au, 0x9476786Cu,
      0x8DD1A3CAu, 0x6792D2EBu, 0x6792D2EBu, 0x4262B1A7u, 0xF710720Eu, 0xF6D38A37u, 0x7B0FD21Eu, 0x90EF1C75u,
      0x6AA98EBAu, 0xE7C91DF0u, 0x2EB9074Fu, 0x0D130ECCu, 0x53D772B1u, 0xE042E0C4u, 0x90A8C31Eu, 0xD042961Bu,
      0x58388ADAu, 0x068868DFu, 0x6792D2EBu, 0x4262B1A7u, 0xF710720Eu, 0xF6D38A37u,
     }},
    {"clipped while scrolling back", LV_LABEL_LONG_SCROLL, 200, 0, LV_TEXT_ALIGN_LEFT, 300, kScrollText,
     {{500, LabelChange::Mode, LV_LABEL_LONG_CLIP, nullptr}, {800, LabelChange::Mode, LV_LABEL_LONG_SCROLL, nullptr}},
     40,
     {
      0x59E0E5C3u, 0x59E0E5C3u, 0x4940EF7Au, 0x89510F8Du, 0xF90169B4u, 0x34523F90u, 0x0C7BA588u, 0x448F0900u,
      0xC5A52E71u, 0xA4E85266u, 0x7C8935C2u, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x7C46B0BDu,
      0x7C46B0BDu, 0x7C46B0BDu, 0x7C46B0BDu, 0x7C46B0BDu, 0x7C46B0BDu, 0x7C46B0BDu, 0x7C46B0BDu, 0x7C46B0BDu,
      0x59E0E5C3u, 0x80A24CCFu, 0xF133D73Cu, 0x41437502u, 0xC872146Eu, 0x934C44A4u, 0x95D801F2u, 0x3B5E5C64u,
      0x38A5E5A3u, 0xC8991FBEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu, 0x9C0E73CEu,
     }},
};

TEST_F(AnimFrames, LabelsScroll)
{
    for(const LabelScrollCase & c : kLabelScrolls) {
        start();
        advance(kFrame);
        lv_obj_t * l = lv_label_create(lv_screen_active());
        lv_obj_set_pos(l, 40, 30);
        lv_obj_set_style_bg_color(l, lv_color_hex(0xD5DADC), 0);
        lv_obj_set_style_bg_opa(l, LV_OPA_COVER, 0);
        lv_obj_set_style_text_color(l, lv_color_hex(0x1E2A38), 0);
        lv_obj_set_style_text_align(l, c.align, 0);
        lv_obj_set_style_pad_hor(l, 6, 0);
        if(c.duration != 0) lv_obj_set_style_anim_duration(l, c.duration, 0);
        lv_label_set_long_mode(l, c.mode);
        lv_label_set_text(l, c.text);
        if(c.w != 0) lv_obj_set_width(l, c.w);
        if(c.h != 0) lv_obj_set_height(l, c.h);
        std::vector<Action> actions;
        for(const LabelStep & st : c.steps) {
            actions.push_back({st.at, [l, st] {
                                   switch(st.change) {
                                       case LabelChange::Text: lv_label_set_text(l, st.text); break;
                                       case LabelChange::Width: lv_obj_set_width(l, st.value); break;
                                       case LabelChange::Mode:
                                           lv_label_set_long_mode(l, static_cast<lv_label_long_mode_t>(st.value));
                                           break;
                                   }
                               }});
        }
        std::vector<uint32_t> got = play(kFrame, c.frames, actions);
        stop();
        expect_frames(c.name, kFrame, got, c.hashes);
    }
}

// Animations of a plain variable: when they show their values and replace one another.
int32_t g_value_a = -1;
int32_t g_value_b = -1;
void set_a(void *, int32_t v)
{
    g_value_a = v;
}
void set_b(void *, int32_t v)
{
    g_value_b = v;
}

lv_anim_t linear_anim(void * var, lv_anim_exec_xcb_t exec, uint32_t delay, bool early_apply)
{
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, var);
    lv_anim_set_exec_cb(&a, exec);
    lv_anim_set_values(&a, 0, 1024);  // a unit a millisecond: no rounding
    lv_anim_set_duration(&a, 1024);
    lv_anim_set_delay(&a, delay);
    lv_anim_set_early_apply(&a, early_apply);
    return a;
}

// Each animation counts its time from its own start: two started 10 ms apart show 33 and 23 ms of
// their way at the next handler call.
TEST_F(AnimFrames, EachAnimationCountsFromItsStart)
{
    static int var_a, var_b;
    start();
    advance(kFrame);
    lv_anim_t a = linear_anim(&var_a, set_a, 0, true);
    lv_anim_start(&a);
    g_now += 10;
    lv_anim_t b = linear_anim(&var_b, set_b, 0, true);
    lv_anim_start(&b);
    EXPECT_EQ(g_value_b, 0);  // the start value, shown at once
    advance(kFrame - 10);
    EXPECT_EQ(g_value_a, 33);
    EXPECT_EQ(g_value_b, 23);
    advance(kFrame);
    EXPECT_EQ(g_value_a, 66);
    EXPECT_EQ(g_value_b, 56);
    stop();
}

// A delayed animation without early apply shows nothing until its delay is over, and only then
// replaces the running animation of the same variable and exec_cb.
TEST_F(AnimFrames, DelayedAnimationReplacesTheRunningOneWhenItStarts)
{
    static int var;
    start();
    advance(kFrame);
    g_value_a = -1;
    lv_anim_t running = linear_anim(&var, set_a, 0, true);
    lv_anim_start(&running);
    advance(kFrame);
    lv_anim_t later = linear_anim(&var, set_a, 100, false);
    lv_anim_set_values(&later, 2000, 3024);
    lv_anim_start(&later);
    EXPECT_EQ(lv_anim_count_running(), 2u);
    EXPECT_EQ(g_value_a, 33);
    advance(kFrame);
    advance(kFrame);
    EXPECT_EQ(g_value_a, 99);  // the first one still runs
    EXPECT_EQ(lv_anim_count_running(), 2u);
    advance(kFrame);
    advance(kFrame);
    EXPECT_EQ(g_value_a, 2032);  // 132 ms after the start: 32 ms past the delay
    EXPECT_EQ(lv_anim_count_running(), 1u);
    stop();
}

// A speed becomes a time when the start value is shown (here at once): 300 units at 100 units a
// second take 3 s, kept within 0.05 to 2 s. Playtime counts every repeat with its delays.
TEST_F(AnimFrames, SpeedsAndPlaytime)
{
    static int var;
    start();
    uint32_t speed = lv_anim_speed_clamped(100, 50, 2000);
    EXPECT_EQ(speed, 0x80000000u + (200u << 20) + (5u << 10) + 10u);
    lv_anim_t a = linear_anim(&var, set_a, 0, true);
    lv_anim_set_values(&a, 0, 300);
    lv_anim_set_duration(&a, speed);
    EXPECT_EQ(lv_anim_get_time(lv_anim_start(&a)), 2000u);
    lv_anim_set_values(&a, 0, 8);
    EXPECT_EQ(lv_anim_get_time(lv_anim_start(&a)), 80u);
    lv_anim_set_values(&a, 0, 1);
    EXPECT_EQ(lv_anim_get_time(lv_anim_start(&a)), 50u);

    lv_anim_t p = linear_anim(&var, set_b, 0, true);
    lv_anim_set_duration(&p, 300);
    lv_anim_set_playback_duration(&p, 200);
    lv_anim_set_playback_delay(&p, 50);
    lv_anim_set_repeat_delay(&p, 20);
    lv_anim_set_repeat_count(&p, 3);
    EXPECT_EQ(lv_anim_get_playtime(&p), 3u * (20 + 300 + 50 + 200));
    stop();
}

// The value each path gives from 0 to 1000 over 1000 ms, every 50 ms. (9.1's bounce starts at the
// end value and ends 25 short of it; kept as it is.)
struct PathCase {
    const char * name;
    lv_anim_path_cb_t path;
    std::vector<int32_t> values;
};

const PathCase kPaths[] = {
    {"linear", lv_anim_path_linear,
     {0, 49, 99, 149, 199, 250, 299, 349, 399, 449, 500, 549, 599, 649, 699, 750, 799, 849, 899, 949, 1000}},
    {"ease in", lv_anim_path_ease_in,
     {0, 3, 16, 36, 61, 93, 128, 168, 213, 261, 314, 370, 428, 489, 553, 621, 692, 763, 837, 916, 1000}},
    {"ease out", lv_anim_path_ease_out,
     {0, 82, 162, 236, 307, 379, 446, 510, 572, 629, 685, 738, 786, 830, 869, 906, 937, 962, 981, 994, 1000}},
    {"ease in and out", lv_anim_path_ease_in_out,
     {0, 4, 19, 44, 81, 129, 188, 256, 332, 416, 500, 586, 667, 744, 812, 872, 918, 954, 979, 994, 1000}},
    {"overshoot", lv_anim_path_overshoot,
     {0, 8, 34, 75, 127, 193, 265, 344, 427, 513, 600, 683, 762, 835, 900, 957, 998, 1025, 1036, 1028, 1000}},
    {"bounce", lv_anim_path_bounce,
     {1000, 761, 594, 485, 408, 344, 276, 181, 951, 964, 971, 980, 1000, 980, 971, 964, 975, 985, 1000, 986, 975}},
    {"step", lv_anim_path_step,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000}},
};

TEST(AnimPaths, ValuesAlongThePath)
{
    for(const PathCase & c : kPaths) {
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_values(&a, 0, 1000);
        lv_anim_set_duration(&a, 1000);
        std::vector<int32_t> got;
        for(int32_t t = 0; t <= 1000; t += 50) {
            a.act_time = t;
            got.push_back(c.path(&a));
        }
        if(printing()) {
            std::printf("    {\"%s\", ..., {", c.name);
            for(size_t i = 0; i < got.size(); i++) std::printf("%s%d", i ? ", " : "", (int)got[i]);
            std::printf("}},\n");
        }
        EXPECT_EQ(got, c.values) << c.name;
    }
}

}  // namespace
