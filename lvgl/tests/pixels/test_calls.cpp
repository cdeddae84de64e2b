// What calls answer: scroll positions within the content, keys on focused objects (the events in
// their order, states, values), the text and height of labels cut with dots, flex placement across
// and along the track, and image transforms held or kept within their range. Each case writes down
// what the calls gave as lines (and, where the screen shows it, a hash of the frame: FNV-1a over the
// RGB565 values) and compares them with the lines pinned from the reference library built with the
// same configuration and fonts. With QVN_PIXELS_PRINT=1 in the environment the computed lines are
// printed as table rows.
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

constexpr int32_t W = 320;
constexpr int32_t H = 200;

std::string num(int32_t v)
{
    return std::to_string(v);
}

// The key and state the keypad reports at its next read.
uint32_t g_key = 0;
lv_indev_state_t g_state = LV_INDEV_STATE_RELEASED;

void keypad_read(lv_indev_t *, lv_indev_data_t * data)
{
    data->key = g_key;
    data->state = g_state;
}

// The events of interest an object received, in their order.
std::string g_events;

void log_event(lv_event_t * e)
{
    const char * name = nullptr;
    switch(lv_event_get_code(e)) {
        case LV_EVENT_PRESSED: name = "PRESSED"; break;
        case LV_EVENT_PRESSING: name = "PRESSING"; break;
        case LV_EVENT_RELEASED: name = "RELEASED"; break;
        case LV_EVENT_SHORT_CLICKED: name = "SHORT_CLICKED"; break;
        case LV_EVENT_CLICKED: name = "CLICKED"; break;
        case LV_EVENT_CANCEL: name = "CANCEL"; break;
        case LV_EVENT_VALUE_CHANGED: name = "VALUE_CHANGED"; break;
        case LV_EVENT_SCROLL_BEGIN: name = "SCROLL_BEGIN"; break;
        case LV_EVENT_SCROLL_END: name = "SCROLL_END"; break;
        case LV_EVENT_KEY: g_events += "KEY(" + num(static_cast<int32_t>(lv_event_get_key(e))) + ") "; return;
        default: return;
    }
    g_events += std::string(name) + " ";
}

// Compares a case's lines with the pinned ones (or prints them as table rows).
void check_lines(const char * name, const std::vector<std::string> & got, const std::vector<std::string> & pinned)
{
    if(printing()) {
        std::printf("    // %s\n", name);
        for(const std::string & l : got) std::printf("      \"%s\",\n", l.c_str());
    }
    if(got.size() != pinned.size()) {
        ADD_FAILURE() << name << ": " << got.size() << " lines, " << pinned.size() << " pinned";
        return;
    }
    for(size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], pinned[i]) << name << ", line " << i;
}

// Each case starts the library afresh, with a tick the test sets.
class Calls : public ::testing::Test {
protected:
    std::vector<uint16_t> buf = std::vector<uint16_t>(static_cast<size_t>(W) * H);
    lv_indev_t * keypad = nullptr;
    lv_group_t * group = nullptr;

    void SetUp() override
    {
        lv_init();
        g_now = 1000;
        lv_tick_set_cb(tick_cb);
        buffer_display(buf, W, H);
        keypad = lv_indev_create();
        lv_indev_set_type(keypad, LV_INDEV_TYPE_KEYPAD);
        lv_indev_set_read_cb(keypad, keypad_read);
        // Read only when the test says: no read of the timer presses or releases in between.
        lv_indev_set_mode(keypad, LV_INDEV_MODE_EVENT);
        group = lv_group_create();
        lv_indev_set_group(keypad, group);
        g_key = 0;
        g_state = LV_INDEV_STATE_RELEASED;
        g_events.clear();
    }

    void TearDown() override
    {
        lv_deinit();
    }

    void restart()
    {
        TearDown();
        SetUp();
    }

    void press(uint32_t key)
    {
        g_key = key;
        g_state = LV_INDEV_STATE_PRESSED;
        lv_indev_read(keypad);
    }

    void release()
    {
        g_state = LV_INDEV_STATE_RELEASED;
        lv_indev_read(keypad);
    }

    uint32_t frame()
    {
        return ptest::frame(buf);
    }

    static std::string hex(uint32_t v)
    {
        char s[16];
        std::snprintf(s, sizeof(s), "%08X", v);
        return s;
    }
};

lv_obj_t * plain(lv_obj_t * parent, int32_t w, int32_t h)
{
    lv_obj_t * o = lv_obj_create(parent);
    lv_obj_remove_style_all(o);
    lv_obj_set_size(o, w, h);
    return o;
}

/*---------- scrolling ----------*/

// A 100 px container with 300 px of content below and 60 px to the right; `themed` keeps the
// theme's padding and border (which the limits count), else it has none.
lv_obj_t * scroll_container(bool themed)
{
    lv_obj_t * cont = lv_obj_create(lv_screen_active());
    if(!themed) lv_obj_remove_style_all(cont);
    lv_obj_set_size(cont, 100, 100);
    lv_obj_set_pos(cont, 10, 10);
    lv_obj_t * content = plain(cont, 160, 300);
    lv_obj_set_style_bg_color(content, lv_color_hex(0x007BC1), 0);
    lv_obj_set_style_bg_opa(content, LV_OPA_COVER, 0);
    lv_obj_add_event_cb(cont, log_event, LV_EVENT_ALL, nullptr);
    lv_obj_update_layout(cont);
    return cont;
}

std::string scroll_line(lv_obj_t * cont)
{
    lv_point_t end;
    lv_obj_get_scroll_end(cont, &end);
    std::string s = g_events + "| " + num(lv_obj_get_scroll_x(cont)) + "," + num(lv_obj_get_scroll_y(cont)) + " end " +
                    num(end.x) + "," + num(end.y) + " t" + num(lv_obj_get_scroll_top(cont)) + " b" +
                    num(lv_obj_get_scroll_bottom(cont)) + " l" + num(lv_obj_get_scroll_left(cont)) + " r" +
                    num(lv_obj_get_scroll_right(cont));
    if(lv_obj_has_state(cont, LV_STATE_SCROLLED)) s += " scrolled";
    return s;
}

struct ScrollCase {
    const char * name;
    bool themed;
    std::vector<std::function<void(lv_obj_t *)>> ops;
    std::vector<std::string> lines;  // after each op
};

const ScrollCase kScrolls[] = {
    {"scroll_to past the end and before the start stops at the content's ends",
     false,
     {
         [](lv_obj_t * c) { lv_obj_scroll_to(c, 0, 1000, LV_ANIM_OFF); },
         [](lv_obj_t * c) { lv_obj_scroll_to_x(c, -500, LV_ANIM_OFF); },
         [](lv_obj_t * c) { lv_obj_scroll_to_x(c, 500, LV_ANIM_OFF); },
         [](lv_obj_t * c) { lv_obj_scroll_to_y(c, -50, LV_ANIM_OFF); },
         [](lv_obj_t * c) { lv_obj_scroll_to(c, 30, 120, LV_ANIM_OFF); },
         [](lv_obj_t * c) { lv_obj_scroll_to(c, 30, 120, LV_ANIM_OFF); },
     },
     {
      "SCROLL_BEGIN SCROLL_END | 0,200 end 0,200 t200 b0 l0 r60",
      "| 0,200 end 0,200 t200 b0 l0 r60",
      "SCROLL_BEGIN SCROLL_END | 60,200 end 60,200 t200 b0 l60 r0",
      "SCROLL_BEGIN SCROLL_END | 60,0 end 60,0 t0 b200 l60 r0",
      "SCROLL_BEGIN SCROLL_END SCROLL_BEGIN SCROLL_END | 30,120 end 30,120 t120 b80 l30 r30",
      "| 30,120 end 30,120 t120 b80 l30 r30",
      "02CC2565",
     }},
    {"padding and border count in the limits",
     true,
     {
         [](lv_obj_t * c) { lv_obj_scroll_to(c, 0, 1000, LV_ANIM_OFF); },
         [](lv_obj_t * c) { lv_obj_scroll_to(c, 1000, 0, LV_ANIM_OFF); },
         [](lv_obj_t * c) { lv_obj_scroll_to(c, -1, -1, LV_ANIM_OFF); },
     },
     {
      "SCROLL_BEGIN SCROLL_END | 0,230 end 0,230 t230 b0 l0 r90",
      "SCROLL_BEGIN SCROLL_END SCROLL_BEGIN SCROLL_END | 90,0 end 90,0 t0 b230 l90 r0",
      "SCROLL_BEGIN SCROLL_END | 0,0 end 0,0 t0 b230 l0 r90",
      "1F1D270B",
     }},
    {"scroll_by goes where it is told, scroll_by_bounded stays within the content",
     false,
     {
         [](lv_obj_t * c) { lv_obj_scroll_by(c, 0, -1000, LV_ANIM_OFF); },
         [](lv_obj_t * c) { lv_obj_scroll_by_bounded(c, 0, 500, LV_ANIM_OFF); },
         [](lv_obj_t * c) { lv_obj_scroll_by_bounded(c, -500, -500, LV_ANIM_OFF); },
         [](lv_obj_t * c) { lv_obj_scroll_by_bounded(c, 20, 0, LV_ANIM_OFF); },
     },
     {
      "SCROLL_BEGIN SCROLL_END | 0,1000 end 0,1000 t1000 b-800 l0 r60",
      "SCROLL_BEGIN SCROLL_END | 0,200 end 0,200 t200 b0 l0 r60",
      "SCROLL_BEGIN SCROLL_END | 60,200 end 60,200 t200 b0 l60 r0",
      "SCROLL_BEGIN SCROLL_END | 40,200 end 40,200 t200 b0 l40 r20",
      "02CC2565",
     }},
    {"an animated scroll_to: the end of each axis while on the way, and where it stops",
     false,
     {
         [](lv_obj_t * c) { lv_obj_scroll_to_y(c, 5000, LV_ANIM_ON); },
         [](lv_obj_t * c) { lv_obj_scroll_to_x(c, 40, LV_ANIM_ON); },
         [](lv_obj_t * c) { lv_obj_scroll_to_x(c, 20, LV_ANIM_ON); },
         [](lv_obj_t *) {
             g_now += 2000;
             lv_timer_handler();
         },
     },
     {
      "SCROLL_BEGIN | 0,0 end 0,200 t0 b200 l0 r60 scrolled",
      "SCROLL_BEGIN | 0,0 end 40,200 t0 b200 l0 r60 scrolled",
      "SCROLL_BEGIN | 0,0 end 20,200 t0 b200 l0 r60 scrolled",
      "SCROLL_END SCROLL_END | 20,200 end 20,200 t200 b0 l20 r40",
      "02CC2565",
     }},
};

TEST_F(Calls, ScrollingStaysWithinTheContent)
{
    for(const ScrollCase & c : kScrolls) {
        restart();
        lv_obj_t * cont = scroll_container(c.themed);
        std::vector<std::string> lines;
        for(const auto & op : c.ops) {
            g_events.clear();
            op(cont);
            lines.push_back(scroll_line(cont));
        }
        lines.push_back(hex(frame()));
        check_lines(c.name, lines, c.lines);
    }
}

/*---------- keys ----------*/

enum class Widget { Button, Checkable, Disabled, Arc, ArcUnset, Container };

// A step: a key pressed ('+') or released ('-'), or a call.
struct Step {
    char what;  // '+', '-', or 'w' for lv_indev_wait_release
    uint32_t key;
};

struct KeyCase {
    const char * name;
    Widget widget;
    std::vector<Step> steps;
    std::vector<std::string> lines;  // after each step: the events, then the states and value
};

const KeyCase kKeys[] = {
    {"ENTER and ESC on a button",
     Widget::Button,
     {{'+', LV_KEY_ENTER}, {'-', LV_KEY_ENTER}, {'+', LV_KEY_ESC}, {'-', LV_KEY_ESC}, {'+', LV_KEY_RIGHT}, {'-', 0}},
     {
      "KEY(10) PRESSED | pressed",
      "RELEASED SHORT_CLICKED CLICKED |",
      "KEY(27) CANCEL |",
      "|",
      "KEY(19) |",
      "|",
      "C03AF8C5",
     }},
    {"a checkable button toggles on the release of ENTER and follows the arrows",
     Widget::Checkable,
     {{'+', LV_KEY_ENTER}, {'-', LV_KEY_ENTER}, {'+', LV_KEY_ENTER}, {'-', LV_KEY_ENTER}, {'+', LV_KEY_UP}, {'-', 0},
      {'+', LV_KEY_RIGHT}, {'-', 0}, {'+', LV_KEY_DOWN}, {'-', 0}},
     {
      "KEY(10) PRESSED | pressed",
      "VALUE_CHANGED RELEASED SHORT_CLICKED CLICKED | checked",
      "KEY(10) PRESSED | pressed checked",
      "VALUE_CHANGED RELEASED SHORT_CLICKED CLICKED |",
      "VALUE_CHANGED KEY(17) | checked",
      "| checked",
      "VALUE_CHANGED KEY(19) | checked",
      "| checked",
      "VALUE_CHANGED KEY(18) |",
      "|",
      "C03AF8C5",
     }},
    {"a disabled button takes no key",
     Widget::Disabled,
     {{'+', LV_KEY_ENTER}, {'-', LV_KEY_ENTER}, {'+', LV_KEY_RIGHT}, {'-', 0}},
     {
      "|",
      "|",
      "|",
      "|",
      "C03AF8C5",
     }},
    {"the arrows step an arc's value within its range",
     Widget::Arc,
     {{'+', LV_KEY_RIGHT}, {'-', 0}, {'+', LV_KEY_UP}, {'-', 0}, {'+', LV_KEY_LEFT}, {'-', 0}, {'+', LV_KEY_DOWN},
      {'-', 0}, {'+', LV_KEY_ENTER}, {'-', LV_KEY_ENTER}},
     {
      "VALUE_CHANGED KEY(19) | value 51",
      "| value 51",
      "KEY(17) | value 51",
      "| value 51",
      "VALUE_CHANGED KEY(20) | value 50",
      "| value 50",
      "VALUE_CHANGED KEY(18) | value 49",
      "| value 49",
      "KEY(10) PRESSED | pressed value 49",
      "RELEASED SHORT_CLICKED CLICKED | value 49",
      "AB60757B",
     }},
    {"an arc without a value takes its minimum",
     Widget::ArcUnset,
     {{'+', LV_KEY_RIGHT}, {'-', 0}, {'+', LV_KEY_LEFT}, {'-', 0}},
     {
      "VALUE_CHANGED KEY(19) | value 1",
      "| value 1",
      "VALUE_CHANGED KEY(20) | value 0",
      "| value 0",
      "928AA1DD",
     }},
    {"the arrows scroll a scrollable object a quarter at a time, within the content",
     Widget::Container,
     {{'+', LV_KEY_DOWN}, {'-', 0}, {'+', LV_KEY_DOWN}, {'-', 0}, {'+', LV_KEY_RIGHT}, {'-', 0}, {'+', LV_KEY_UP},
      {'-', 0}, {'+', LV_KEY_LEFT}, {'-', 0}},
     {
      "SCROLL_BEGIN SCROLL_END KEY(18) | at 0,25",
      "| at 0,25",
      "SCROLL_BEGIN SCROLL_END KEY(18) | at 0,50",
      "| at 0,50",
      "SCROLL_BEGIN SCROLL_END KEY(19) | at 25,50",
      "| at 25,50",
      "SCROLL_BEGIN SCROLL_END KEY(17) | at 25,25",
      "| at 25,25",
      "SCROLL_BEGIN SCROLL_END KEY(20) | at 0,25",
      "| at 0,25",
      "02CC2565",
     }},
    {"a second key while one is held is no new press",
     Widget::Arc,
     {{'+', LV_KEY_LEFT}, {'+', LV_KEY_RIGHT}, {'-', 0}, {'+', LV_KEY_RIGHT}, {'-', 0}},
     {
      "VALUE_CHANGED KEY(20) | value 49",
      "| value 49",
      "| value 49",
      "VALUE_CHANGED KEY(19) | value 50",
      "| value 50",
      "563322C4",
     }},
    {"after lv_indev_wait_release the held key and its release are let go",
     Widget::Button,
     {{'+', LV_KEY_ENTER}, {'w', 0}, {'+', LV_KEY_ENTER}, {'-', LV_KEY_ENTER}, {'+', LV_KEY_ENTER}, {'-', LV_KEY_ENTER}},
     {
      "KEY(10) PRESSED | pressed",
      "| pressed",
      "| pressed",
      "| pressed",
      "KEY(10) PRESSED | pressed",
      "RELEASED SHORT_CLICKED CLICKED |",
      "C03AF8C5",
     }},
};

TEST_F(Calls, KeysOnTheFocusedObject)
{
    for(const KeyCase & c : kKeys) {
        restart();
        lv_obj_t * target = nullptr;
        switch(c.widget) {
            // Styled here rather than by the theme, so that the frame shows the states and values the
            // keys leave and nothing else.
            case Widget::Button:
            case Widget::Checkable:
            case Widget::Disabled:
                target = lv_button_create(lv_screen_active());
                lv_obj_remove_style_all(target);
                lv_obj_set_size(target, 80, 40);
                lv_obj_set_style_bg_color(target, lv_color_hex(0x1E2A38), 0);
                lv_obj_set_style_bg_color(target, lv_color_hex(0x3A5A78), LV_STATE_CHECKED);
                lv_obj_set_style_bg_opa(target, LV_OPA_COVER, 0);
                if(c.widget == Widget::Checkable) lv_obj_add_flag(target, LV_OBJ_FLAG_CHECKABLE);
                if(c.widget == Widget::Disabled) lv_obj_add_state(target, LV_STATE_DISABLED);
                break;
            case Widget::Arc:
            case Widget::ArcUnset:
                target = lv_arc_create(lv_screen_active());
                lv_obj_remove_style_all(target);
                lv_obj_set_size(target, 80, 80);
                lv_obj_set_style_arc_width(target, 6, 0);
                lv_obj_set_style_arc_color(target, lv_color_hex(0xD5DADC), 0);
                lv_obj_set_style_arc_width(target, 6, LV_PART_INDICATOR);
                lv_obj_set_style_arc_color(target, lv_color_hex(0x007BC1), LV_PART_INDICATOR);
                lv_arc_set_range(target, 0, 51);
                if(c.widget == Widget::Arc) lv_arc_set_value(target, 50);
                break;
            case Widget::Container:
                target = scroll_container(false);
                break;
        }
        if(c.widget != Widget::Container) lv_obj_add_event_cb(target, log_event, LV_EVENT_ALL, nullptr);
        lv_group_add_obj(group, target);
        std::vector<std::string> lines;
        for(const Step & s : c.steps) {
            g_events.clear();
            if(s.what == '+') press(s.key);
            else if(s.what == '-') {
                if(s.key != 0) g_key = s.key;
                release();
            }
            else lv_indev_wait_release(keypad);
            std::string l = g_events + "|";
            if(lv_obj_has_state(target, LV_STATE_PRESSED)) l += " pressed";
            if(lv_obj_has_state(target, LV_STATE_CHECKED)) l += " checked";
            if(c.widget == Widget::Arc || c.widget == Widget::ArcUnset) l += " value " + num(lv_arc_get_value(target));
            if(c.widget == Widget::Container) l += " at " + num(lv_obj_get_scroll_x(target)) + "," +
                                                       num(lv_obj_get_scroll_y(target));
            lines.push_back(l);
        }
        lines.push_back(hex(frame()));
        check_lines(c.name, lines, c.lines);
    }
}

/*---------- labels cut with dots ----------*/

constexpr const char * kLong = "Charging stopped: the vehicle left the session before it ended";

struct DotCase {
    const char * name;
    std::function<lv_obj_t *(lv_obj_t *)> make;  // the label, laid out
    std::vector<std::function<void(lv_obj_t *)>> ops;
    std::vector<std::string> lines;  // the text and size at the start and after each op
};

lv_obj_t * dot_label(lv_obj_t * parent, int32_t w, int32_t h, const char * text)
{
    lv_obj_t * l = lv_label_create(parent);
    lv_obj_set_width(l, w);
    lv_obj_set_height(l, h);
    lv_label_set_long_mode(l, LV_LABEL_LONG_DOT);
    lv_label_set_text(l, text);
    return l;
}

// Kept alive for lv_label_set_text_static (writable: the reference writes its dots into it).
char g_static[] = "A static text the label is given to show, long enough to be cut";

const DotCase kDots[] = {
    {"content height: laid out with the text cut at the first layout, which finds 3 lines",
     [](lv_obj_t * p) { return dot_label(p, 200, LV_SIZE_CONTENT, kLong); },
     {[](lv_obj_t * l) { lv_obj_set_width(l, 300); }, [](lv_obj_t * l) { lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP); },
      [](lv_obj_t * l) { lv_label_set_long_mode(l, LV_LABEL_LONG_DOT); }},
     {
      "Charging stopped: the vehicle left the session before it... | 200x93",
      "Charging stopped: the vehicle left the session before it ended | 300x93",
      "Charging stopped: the vehicle left the session before it ended | 300x93",
      "Charging stopped: the vehicle left the session before it ended | 300x93",
      "BF035C08",
     }},
    {"content height, narrowed after a first layout on one line: one line high",
     [](lv_obj_t * p) {
         lv_obj_t * l = lv_label_create(p);
         lv_label_set_text(l, kLong);
         return l;
     },
     {[](lv_obj_t * l) { lv_label_set_long_mode(l, LV_LABEL_LONG_DOT); }, [](lv_obj_t * l) { lv_obj_set_width(l, 120); },
      [](lv_obj_t * l) { lv_obj_set_width(l, 200); }},
     {
      "Charging stopped: the vehicle left the session before it ended | 622x31",
      "Charging stopped: the vehicle left the session before it ended | 622x31",
      "Charging... | 120x31",
      "Charging stopped:... | 200x31",
      "92B514EE",
     }},
    {"line breaks and letters of several bytes",
     [](lv_obj_t * p) { return dot_label(p, 120, 50, "x\ny\nz\nw"); },
     {[](lv_obj_t * l) {
          lv_label_set_text(l, "\xC3\xA9t\xC3\xA9 \xC3\xA0 l'\xC3\xA9gal des \xC3\xA9l\xC3\xA8ves, tr\xC3\xA8s \xC3\xA9lev\xC3\xA9");
      },
      [](lv_obj_t * l) { lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_RIGHT, 0); }},
     {
      "x... | 120x50",
      "été à l'éga... | 120x50",
      "été à l'ég... | 120x50",
      "2C3E78DE",
     }},
    {"two lines high, then wider, then the text again",
     [](lv_obj_t * p) { return dot_label(p, 160, 70, kLong); },
     {[](lv_obj_t * l) { lv_obj_set_width(l, 260); }, [](lv_obj_t * l) { lv_label_set_text(l, "Short"); },
      [](lv_obj_t * l) { lv_label_set_text(l, kLong); }},
     {
      "Charging stopped: the... | 160x70",
      "Charging stopped: the vehicle left the session... | 260x70",
      "Short | 260x70",
      "Charging stopped: the vehicle left the session... | 260x70",
      "5FC53EC5",
     }},
    {"set again from its own text, the cut text stays cut",
     [](lv_obj_t * p) { return dot_label(p, 160, 31, kLong); },
     {[](lv_obj_t * l) { lv_label_set_text(l, lv_label_get_text(l)); }, [](lv_obj_t * l) { lv_obj_set_width(l, 300); }},
     {
      "Charging... | 160x31",
      "Charging... | 160x31",
      "Charging... | 300x31",
      "C608FC5F",
     }},
    {"centred, with padding",
     [](lv_obj_t * p) {
         lv_obj_t * l = dot_label(p, 180, 40, kLong);
         lv_obj_set_style_pad_left(l, 7, 0);
         lv_obj_set_style_pad_top(l, 3, 0);
         lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
         return l;
     },
     {[](lv_obj_t * l) { lv_obj_set_style_text_letter_space(l, 2, 0); }},
     {
      "Charging... | 180x40",
      "Charging... | 180x40",
      "9FD62AAF",
     }},
    {"static text: cut when shown, never edited",
     [](lv_obj_t * p) {
         lv_obj_t * l = dot_label(p, 200, 31, "");
         lv_label_set_text_static(l, g_static);
         return l;
     },
     {[](lv_obj_t * l) { lv_label_ins_text(l, 0, ">"); }, [](lv_obj_t * l) { lv_label_cut_text(l, 0, 3); },
      [](lv_obj_t * l) { lv_obj_set_width(l, 250); }},
     {
      "A static text the... | 200x31",
      "A static text the... | 200x31",
      "A static text the... | 200x31",
      "A static text the label i... | 250x31",
      "56B5F010",
     }},
    {"a content-width label with a maximum width wraps at it",
     [](lv_obj_t * p) {
         lv_obj_t * l = lv_label_create(p);
         lv_obj_set_style_max_width(l, 150, 0);
         lv_label_set_text(l, kLong);
         return l;
     },
     {[](lv_obj_t * l) { lv_label_set_long_mode(l, LV_LABEL_LONG_DOT); },
      [](lv_obj_t * l) { lv_obj_set_height(l, 31); }},
     {
      "Charging stopped: the vehicle left the session before it ended | 133x186",
      "Charging stopped: the vehicle left the session before it ended | 133x186",
      "Charging... | 106x31",
      "C608FC5F",
     }},
    {"three letters are never cut, four may be, one line never",
     [](lv_obj_t * p) { return dot_label(p, 12, 20, "abc"); },
     {[](lv_obj_t * l) { lv_label_set_text(l, "abcd"); }, [](lv_obj_t * l) { lv_obj_set_size(l, 60, 20); }},
     {
      "abc | 12x20",
      "... | 12x20",
      "abcd | 60x20",
      "7E4A38F4",
     }},
};

TEST_F(Calls, LabelsCutWithDots)
{
    for(const DotCase & c : kDots) {
        restart();
        lv_obj_t * l = c.make(lv_screen_active());
        lv_obj_set_pos(l, 5, 5);
        auto line = [&]() {
            lv_obj_update_layout(l);
            return std::string(lv_label_get_text(l)) + " | " + num(lv_obj_get_width(l)) + "x" +
                   num(lv_obj_get_height(l));
        };
        std::vector<std::string> lines{line()};
        for(const auto & op : c.ops) {
            op(l);
            lines.push_back(line());
        }
        lines.push_back(hex(frame()));
        check_lines(c.name, lines, c.lines);
    }
}

/*---------- flex ----------*/

struct FlexItem {
    int32_t w;
    int32_t h;
    uint8_t grow;
    int32_t min_w;  // 0: none
    int32_t max_w;  // 0: none
};

struct FlexCase {
    const char * name;
    lv_flex_flow_t flow;
    lv_flex_align_t main_place;
    lv_flex_align_t cross_place;
    lv_flex_align_t track_place;
    int32_t w;
    int32_t h;
    int32_t gap;
    std::vector<FlexItem> items;
    std::string line;  // each item's place and size in the container
};

const FlexCase kFlex[] = {
    {"rows centred across an odd free space", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER,
     LV_FLEX_ALIGN_START, 200, 60, 4, {{20, 20, 0, 0, 0}, {20, 41, 0, 0, 0}, {20, 10, 0, 0, 0}, {20, 7, 0, 0, 0}}, "0,11 20x20; 24,0 20x41; 48,16 20x10; 72,17 20x7; D91F8235"},
    {"columns centred across an odd free space", LV_FLEX_FLOW_COLUMN, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER,
     LV_FLEX_ALIGN_CENTER, 90, 120, 0, {{33, 10, 0, 0, 0}, {20, 10, 0, 0, 0}, {9, 10, 0, 0, 0}}, "28,0 33x10; 35,10 20x10; 40,20 9x10; 494650C5"},
    {"the track centred in the container", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_END,
     LV_FLEX_ALIGN_CENTER, 101, 51, 0, {{20, 20, 0, 0, 0}, {21, 11, 0, 0, 0}}, "30,15 20x20; 50,24 21x11; 9A959A63"},
    {"grow shared in whole units, held within min and max widths", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_CENTER,
     LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, 301, 30, 5,
     {{40, 10, 0, 0, 0}, {10, 10, 2, 0, 0}, {10, 10, 1, 0, 0}, {10, 10, 3, 0, 50}, {10, 10, 1, 70, 0}}, "0,0 40x10; 45,0 80x10; 130,0 41x10; 176,0 50x10; 231,0 70x10; 7872349D"},
    {"grow items that cannot fill the track leave it unplaced", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_END,
     LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, 200, 30, 0, {{10, 10, 1, 0, 30}, {10, 10, 0, 0, 0}}, "0,0 30x10; 30,0 10x10; 93FD1F65"},
    {"one item spaced between, around and evenly is centred", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_SPACE_BETWEEN,
     LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_SPACE_EVENLY, 100, 50, 0, {{30, 10, 0, 0, 0}}, "35,20 30x10; 36A1E76D"},
    {"too little space spaced evenly overlaps the items", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_SPACE_EVENLY,
     LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, 100, 30, 0, {{50, 10, 0, 0, 0}, {50, 10, 0, 0, 0}, {50, 10, 0, 0, 0}}, "-12,0 50x10; 26,0 50x10; 64,0 50x10; 44FB38B5"},
    {"too little space spaced around", LV_FLEX_FLOW_ROW_REVERSE, LV_FLEX_ALIGN_SPACE_AROUND, LV_FLEX_ALIGN_START,
     LV_FLEX_ALIGN_START, 100, 30, 2, {{50, 10, 0, 0, 0}, {40, 10, 0, 0, 0}, {30, 10, 0, 0, 0}}, "54,0 50x10; 20,0 40x10; -4,0 30x10; DE91D735"},
};

TEST_F(Calls, FlexPlacesTheItems)
{
    for(const FlexCase & c : kFlex) {
        restart();
        lv_obj_t * cont = plain(lv_screen_active(), c.w, c.h);
        lv_obj_set_pos(cont, 3, 3);
        lv_obj_set_flex_flow(cont, c.flow);
        lv_obj_set_flex_align(cont, c.main_place, c.cross_place, c.track_place);
        lv_obj_set_style_pad_column(cont, c.gap, 0);
        lv_obj_set_style_pad_row(cont, c.gap, 0);
        std::vector<lv_obj_t *> items;
        for(const FlexItem & it : c.items) {
            lv_obj_t * o = plain(cont, it.w, it.h);
            lv_obj_set_style_bg_color(o, lv_color_hex(0x007BC1 + static_cast<uint32_t>(items.size()) * 0x300000), 0);
            lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
            if(it.grow) lv_obj_set_flex_grow(o, it.grow);
            if(it.min_w) lv_obj_set_style_min_width(o, it.min_w, 0);
            if(it.max_w) lv_obj_set_style_max_width(o, it.max_w, 0);
            items.push_back(o);
        }
        lv_obj_update_layout(cont);
        lv_area_t ca;
        lv_obj_get_coords(cont, &ca);
        std::string line;
        for(lv_obj_t * o : items) {
            lv_area_t a;
            lv_obj_get_coords(o, &a);
            line += num(a.x1 - ca.x1) + "," + num(a.y1 - ca.y1) + " " + num(lv_area_get_width(&a)) + "x" +
                    num(lv_area_get_height(&a)) + "; ";
        }
        line += hex(frame());
        if(printing()) std::printf("    // %s\n      \"%s\"\n", c.name, line.c_str());
        EXPECT_EQ(line, c.line) << c.name;
    }
}

/*---------- images ----------*/

const uint16_t kPixels[8 * 4] = {};

const lv_image_dsc_t kImage = [] {
    lv_image_dsc_t d{};
    d.header.magic = LV_IMAGE_HEADER_MAGIC;
    d.header.cf = LV_COLOR_FORMAT_RGB565;
    d.header.w = 8;
    d.header.h = 4;
    d.header.stride = 8 * 2;
    d.data_size = sizeof(kPixels);
    d.data = reinterpret_cast<const uint8_t *>(kPixels);
    return d;
}();

struct ImageCase {
    const char * name;
    lv_image_align_t align;
    std::vector<std::function<void(lv_obj_t *)>> ops;
    std::vector<std::string> lines;  // rotation, scale and the object's size after each op
};

const ImageCase kImages[] = {
    {"rotation kept within a turn", LV_IMAGE_ALIGN_CENTER,
     {[](lv_obj_t * i) { lv_image_set_rotation(i, 900); }, [](lv_obj_t * i) { lv_image_set_rotation(i, 3600); },
      [](lv_obj_t * i) { lv_image_set_rotation(i, -900); }, [](lv_obj_t * i) { lv_image_set_rotation(i, 7250); },
      [](lv_obj_t * i) { lv_image_set_scale(i, 0); }, [](lv_obj_t * i) { lv_image_set_scale(i, 512); }},
     {
      "0 256 40x20",
      "900 256 40x20",
      "0 256 40x20",
      "2700 256 40x20",
      "50 256 40x20",
      "50 1 40x20",
      "50 512 40x20",
     }},
    {"stretched: rotation held at 0, the scale the size gives", LV_IMAGE_ALIGN_STRETCH,
     {[](lv_obj_t * i) { lv_image_set_rotation(i, 900); }, [](lv_obj_t * i) { lv_image_set_scale(i, 512); },
      [](lv_obj_t * i) { lv_image_set_pivot(i, 3, 3); }, [](lv_obj_t * i) {
          lv_image_set_inner_align(i, LV_IMAGE_ALIGN_CENTER);
          lv_image_set_rotation(i, 450);
      }},
     {
      "0 1280 40x20",
      "0 1280 40x20",
      "0 1280 40x20",
      "0 1280 40x20",
      "450 1280 40x20",
     }},
    {"tiled: rotation held at 0, unscaled", LV_IMAGE_ALIGN_TILE,
     {[](lv_obj_t * i) { lv_image_set_rotation(i, 900); }, [](lv_obj_t * i) { lv_image_set_scale(i, 128); }},
     {
      "0 256 40x20",
      "0 256 40x20",
      "0 256 40x20",
     }},
};

TEST_F(Calls, ImageTransformsHeldOrKeptInRange)
{
    for(const ImageCase & c : kImages) {
        restart();
        lv_obj_t * img = lv_image_create(lv_screen_active());
        lv_image_set_src(img, &kImage);
        lv_obj_set_size(img, 40, 20);
        lv_obj_update_layout(img);
        lv_image_set_inner_align(img, c.align);
        auto line = [&]() {
            return num(lv_image_get_rotation(img)) + " " + num(lv_image_get_scale(img)) + " " +
                   num(lv_obj_get_width(img)) + "x" + num(lv_obj_get_height(img));
        };
        std::vector<std::string> lines{line()};
        for(const auto & op : c.ops) {
            op(img);
            lines.push_back(line());
        }
        check_lines(c.name, lines, c.lines);
    }
    // A scale changes how the image is drawn, not the size of a content-sized image.
    restart();
    lv_obj_t * img = lv_image_create(lv_screen_active());
    lv_image_set_src(img, &kImage);
    lv_image_set_scale(img, 512);
    lv_obj_update_layout(img);
    EXPECT_EQ(lv_obj_get_width(img), 8);
    EXPECT_EQ(lv_obj_get_height(img), 4);
}

/*---------- content sizes ----------*/

// A content-sized container (5 px padding) with a 30 x 20 child aligned and offset: the container's
// size. Children placed by their alignment from the container's own size count only by their size.
TEST_F(Calls, ContentSizeCountsTheChildrenByTheirAlignment)
{
    struct Child {
        lv_align_t align;
        int32_t x;
        int32_t y;
        const char * size;
    };
    const Child children[] = {
        {LV_ALIGN_TOP_LEFT, 10, 5, "50x35"},   {LV_ALIGN_TOP_RIGHT, -10, 0, "40x30"},
        {LV_ALIGN_TOP_MID, 0, 6, "10x36"},     {LV_ALIGN_CENTER, 10, 0, "40x30"},
        {LV_ALIGN_CENTER, 0, 7, "10x10"},      {LV_ALIGN_BOTTOM_MID, 0, -4, "10x10"},
        {LV_ALIGN_RIGHT_MID, 5, 0, "40x30"},   {LV_ALIGN_LEFT_MID, 12, 0, "52x30"},
        {LV_ALIGN_BOTTOM_LEFT, 3, 0, "43x30"},
    };
    for(const Child & c : children) {
        restart();
        lv_obj_t * cont = plain(lv_screen_active(), LV_SIZE_CONTENT, LV_SIZE_CONTENT);
        lv_obj_set_style_pad_all(cont, 5, 0);
        lv_obj_align(plain(cont, 30, 20), c.align, c.x, c.y);
        lv_obj_update_layout(cont);
        std::string size = num(lv_obj_get_width(cont)) + "x" + num(lv_obj_get_height(cont));
        if(printing()) std::printf("align %d %d,%d: \"%s\"\n", static_cast<int>(c.align), c.x, c.y, size.c_str());
        EXPECT_EQ(size, c.size) << "align " << static_cast<int>(c.align) << " " << c.x << "," << c.y;
    }
}

/*---------- the order of children ----------*/

std::string child_order(lv_obj_t * parent)
{
    std::string order;
    for(uint32_t i = 0; i < lv_obj_get_child_count(parent); i++) {
        order += static_cast<const char *>(lv_obj_get_user_data(lv_obj_get_child(parent, i)));
    }
    return order;
}

TEST_F(Calls, ChildrenMoveWithinTheirParentOnlyToAnIndexTheyHave)
{
    struct Move {
        int32_t index;
        const char * order;
    };
    const Move moves[] = {{-1, "BCA"}, {-3, "ABC"}, {-4, "ABC"}, {3, "ABC"}, {100, "ABC"}, {1, "BAC"}, {0, "ABC"}};
    for(const Move & m : moves) {
        restart();
        static const char * names[] = {"A", "B", "C"};
        lv_obj_t * first = nullptr;
        for(const char * n : names) {
            lv_obj_t * o = plain(lv_screen_active(), 10, 10);
            lv_obj_set_user_data(o, const_cast<char *>(n));
            if(first == nullptr) first = o;
        }
        lv_obj_move_to_index(first, m.index);
        EXPECT_EQ(child_order(lv_screen_active()), m.order) << "index " << m.index;
    }
    // Given the parent it has, an object becomes its newest child.
    lv_obj_set_parent(lv_obj_get_child(lv_screen_active(), 0), lv_screen_active());
    EXPECT_EQ(child_order(lv_screen_active()), "BCA");
}

/*---------- clamped values that are told ----------*/

std::string g_log;

void log_cb(lv_log_level_t, const char * buf)
{
    g_log += buf;
}

TEST_F(Calls, AnimationSpeedsBeyondTheirRangeAreTruncatedAndTold)
{
    g_log.clear();
    lv_log_register_print_cb(log_cb);
    uint32_t speed = lv_anim_speed_clamped(20000, 100, 30000);
    lv_log_register_print_cb(nullptr);
    // Speed and times in tens: 1023 (the most ten bits hold), 10 and 1023.
    EXPECT_EQ(speed, 0x80000000u + (1023u << 20) + (10u << 10) + 1023u);
    EXPECT_NE(g_log.find("lv_anim_speed_clamped: speed is truncated to 10000 (was 20000)"), std::string::npos) << g_log;
    EXPECT_NE(g_log.find("lv_anim_speed_clamped: max_time is truncated to 10000 (was 30000)"), std::string::npos)
        << g_log;
    EXPECT_EQ(g_log.find("min_time"), std::string::npos) << g_log;
}

}  // namespace
