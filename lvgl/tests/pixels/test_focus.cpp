// Focus moved by calls (lv_group_add_obj, lv_group_focus_obj, lv_group_focus_next/prev,
// lv_group_set_editing, lv_group_remove_obj, lv_group_delete) with and without input devices bound
// to the group. The objects' events (with the type of the device they name), the group's callbacks
// and the states FOCUSED, FOCUS_KEY and EDITED after each call are written down as a line and
// compared with the lines pinned from the reference library built with the same configuration; the
// buttons are drawn and hashed (FNV-1a over the RGB565 values) so that the outline a focus
// state brings is checked too. With QVN_PIXELS_PRINT=1 in the environment the computed lines and
// hashes are printed as table rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lvgl.h"
#include "pixels_test_util.h"

namespace {

using namespace ptest;

constexpr int32_t W = 320;
constexpr int32_t H = 120;

void released_read(lv_indev_t *, lv_indev_data_t * data)
{
    data->state = LV_INDEV_STATE_RELEASED;
}

std::string g_log;

char type_letter(lv_indev_t * indev)
{
    if(indev == nullptr) return '-';
    switch(lv_indev_get_type(indev)) {
        case LV_INDEV_TYPE_KEYPAD: return 'k';
        case LV_INDEV_TYPE_ENCODER: return 'e';
        case LV_INDEV_TYPE_BUTTON: return 'b';
        default: return '?';
    }
}

void focus_event(lv_event_t * e)
{
    const char * name = static_cast<const char *>(lv_event_get_user_data(e));
    bool focused = lv_event_get_code(e) == LV_EVENT_FOCUSED;
    g_log += std::string(focused ? "F" : "D") + name + "(" +
             type_letter(static_cast<lv_indev_t *>(lv_event_get_param(e))) + ") ";
}

void focus_cb(lv_group_t * g)
{
    lv_obj_t * o = lv_group_get_focused(g);
    g_log += std::string("cb:") + (o ? static_cast<const char *>(lv_obj_get_user_data(o)) : "-") + " ";
}

void edge_cb(lv_group_t *, bool next)
{
    g_log += next ? "edge:next " : "edge:prev ";
}

// One call of a case.
enum class Op {
    AddA, AddB, AddC,   // lv_group_add_obj
    FocusA, FocusB, FocusC,  // lv_group_focus_obj
    Next, Prev,
    EditOn, EditOff,
    RemoveA, RemoveB,   // lv_group_remove_obj
    BindKeypad,         // the keypad is bound to the group
    BindEncoder,        // an encoder is made and bound to the group
    KeypadElsewhere,    // the keypad is bound to another group
    NoWrap,
    PolicyNext,
    DeleteGroup,
};

struct FocusCase {
    const char * name;
    std::vector<Op> ops;
    std::vector<std::string> lines;  // after each call: its events, then the three buttons' states
    uint32_t hash;                   // the buttons drawn after the last call
};

const FocusCase kCases[] = {
    {"keypad bound: the first object added, then focus by calls",
     {Op::BindKeypad, Op::AddA, Op::AddB, Op::AddC, Op::FocusC, Op::Next, Op::Prev, Op::FocusC},
     {
      "| ... ... ...",
      "FA(k) cb:A | fk. ... ...",
      "| fk. ... ...",
      "| fk. ... ...",
      "DA(k) cb:C FC(k) | ... ... fk.",
      "DC(k) FA(k) cb:A | fk. ... ...",
      "DA(k) FC(k) cb:C | ... ... fk.",
      "cb:C FC(k) | ... ... fk.",
     },
     0xD717EEADu},
    {"keypad bound after the first object took the focus, focused again",
     {Op::AddA, Op::AddB, Op::BindKeypad, Op::FocusA, Op::FocusB}, {
      "FA(-) cb:A | f.. ... ...",
      "| f.. ... ...",
      "| f.. ... ...",
      "cb:A FA(k) | fk. ... ...",
      "DA(k) cb:B FB(k) | ... fk. ...",
     },
     0x59B07CADu},
    {"no device bound", {Op::AddA, Op::AddB, Op::FocusB, Op::Next, Op::Prev}, {
      "FA(-) cb:A | f.. ... ...",
      "| f.. ... ...",
      "DA(-) cb:B FB(-) | ... f.. ...",
      "DB(-) FA(-) cb:A | f.. ... ...",
      "DA(-) FB(-) cb:B | ... f.. ...",
     },
     0xAA627CD5u},
    {"keypad bound to another group", {Op::KeypadElsewhere, Op::AddA, Op::AddB, Op::FocusB, Op::Next}, {
      "| ... ... ...",
      "FA(-) cb:A | f.. ... ...",
      "| f.. ... ...",
      "DA(-) cb:B FB(-) | ... f.. ...",
      "DB(-) FA(-) cb:A | f.. ... ...",
     },
     0x0592A035u},
    {"encoder bound, editing on and off", {Op::BindEncoder, Op::AddA, Op::AddB, Op::EditOn, Op::Next, Op::EditOn,
                                           Op::FocusA, Op::EditOn}, {
      "| ... ... ...",
      "FA(e) cb:A | fk. ... ...",
      "| fk. ... ...",
      "FA(e) | fke ... ...",
      "DA(e) FB(e) cb:B | ... fke ...",
      "| ... fke ...",
      "FB(e) DB(e) cb:A FA(e) | fk. ... ...",
      "FA(e) | fke ... ...",
     },
     0xF888A2CDu},
    {"focused object removed, group without wrap",
     {Op::BindKeypad, Op::NoWrap, Op::AddA, Op::AddB, Op::AddC, Op::Next, Op::RemoveB, Op::Prev, Op::Prev}, {
      "| ... ... ...",
      "| ... ... ...",
      "FA(k) cb:A | fk. ... ...",
      "| fk. ... ...",
      "| fk. ... ...",
      "DA(k) FB(k) cb:B | ... fk. ...",
      "DB(k) FA(k) cb:A | fk. ... ...",
      "edge:prev | fk. ... ...",
      "edge:prev | fk. ... ...",
     },
     0xB1EDBE4Du},
    {"focused object removed, refocus policy next", {Op::BindKeypad, Op::PolicyNext, Op::AddA, Op::AddB, Op::RemoveA},
     {
      "| ... ... ...",
      "| ... ... ...",
      "FA(k) cb:A | fk. ... ...",
      "| fk. ... ...",
      "DA(k) FB(k) cb:B | ... fk. ...",
     },
     0x59B07CADu},
    {"the only object removed", {Op::BindKeypad, Op::AddA, Op::RemoveA}, {
      "| ... ... ...",
      "FA(k) cb:A | fk. ... ...",
      "DA(k) | ... ... ...",
     },
     0x0BDA4EF5u},
    {"an object added again goes to the end", {Op::BindKeypad, Op::AddA, Op::AddB, Op::AddC, Op::AddA, Op::Next},
     {
      "| ... ... ...",
      "FA(k) cb:A | fk. ... ...",
      "| fk. ... ...",
      "| fk. ... ...",
      "DA(k) FC(k) cb:C | ... ... fk.",
      "DC(k) FA(k) cb:A | fk. ... ...",
     },
     0xB1EDBE4Du},
    {"group deleted", {Op::BindKeypad, Op::AddA, Op::AddB, Op::FocusB, Op::DeleteGroup}, {
      "| ... ... ...",
      "FA(k) cb:A | fk. ... ...",
      "| fk. ... ...",
      "DA(k) cb:B FB(k) | ... fk. ...",
      "DB(k) | ... ... ...",
     },
     0x0BDA4EF5u},
};

class Focus : public ::testing::Test {
protected:
    std::vector<uint16_t> buf = std::vector<uint16_t>(static_cast<size_t>(W) * H);
    lv_group_t * group = nullptr;
    lv_indev_t * keypad = nullptr;
    lv_obj_t * objs[3] = {};

    void SetUp() override
    {
        lv_init();
        buffer_display(buf, W, H);
        keypad = lv_indev_create();
        lv_indev_set_type(keypad, LV_INDEV_TYPE_KEYPAD);
        lv_indev_set_read_cb(keypad, released_read);
        group = lv_group_create();
        lv_group_set_focus_cb(group, focus_cb);
        lv_group_set_edge_cb(group, edge_cb);
        static const char * names[3] = {"A", "B", "C"};
        for(int i = 0; i < 3; i++) {
            lv_obj_t * b = lv_button_create(lv_screen_active());
            // Styled here rather than by the theme, so that the frame tells the states apart and
            // nothing else: an outline with the focus key, another colour while edited.
            lv_obj_remove_style_all(b);
            lv_obj_set_style_bg_color(b, lv_color_hex(0x1E2A38), 0);
            lv_obj_set_style_bg_opa(b, LV_OPA_COVER, 0);
            lv_obj_set_style_radius(b, 8, 0);
            lv_obj_set_style_outline_width(b, 3, LV_STATE_FOCUS_KEY);
            lv_obj_set_style_outline_pad(b, 2, LV_STATE_FOCUS_KEY);
            lv_obj_set_style_outline_color(b, lv_color_hex(0x007BC1), LV_STATE_FOCUS_KEY);
            lv_obj_set_style_outline_opa(b, LV_OPA_COVER, LV_STATE_FOCUS_KEY);
            lv_obj_set_style_outline_width(b, 3, LV_STATE_EDITED);
            lv_obj_set_style_outline_color(b, lv_color_hex(0xE0A020), LV_STATE_EDITED);
            lv_obj_set_style_outline_opa(b, LV_OPA_COVER, LV_STATE_EDITED);
            lv_obj_set_style_bg_color(b, lv_color_hex(0x3A5A78), LV_STATE_FOCUSED);
            lv_obj_set_pos(b, 20 + i * 100, 30);
            lv_obj_set_size(b, 80, 60);
            lv_obj_set_user_data(b, const_cast<char *>(names[i]));
            lv_obj_add_event_cb(b, focus_event, LV_EVENT_FOCUSED, const_cast<char *>(names[i]));
            lv_obj_add_event_cb(b, focus_event, LV_EVENT_DEFOCUSED, const_cast<char *>(names[i]));
            objs[i] = b;
        }
        g_log.clear();
    }

    void TearDown() override
    {
        lv_deinit();
    }

    void run(Op op)
    {
        switch(op) {
            case Op::AddA: lv_group_add_obj(group, objs[0]); break;
            case Op::AddB: lv_group_add_obj(group, objs[1]); break;
            case Op::AddC: lv_group_add_obj(group, objs[2]); break;
            case Op::FocusA: lv_group_focus_obj(objs[0]); break;
            case Op::FocusB: lv_group_focus_obj(objs[1]); break;
            case Op::FocusC: lv_group_focus_obj(objs[2]); break;
            case Op::Next: lv_group_focus_next(group); break;
            case Op::Prev: lv_group_focus_prev(group); break;
            case Op::EditOn: lv_group_set_editing(group, true); break;
            case Op::EditOff: lv_group_set_editing(group, false); break;
            case Op::RemoveA: lv_group_remove_obj(objs[0]); break;
            case Op::RemoveB: lv_group_remove_obj(objs[1]); break;
            case Op::BindKeypad: lv_indev_set_group(keypad, group); break;
            case Op::BindEncoder: {
                lv_indev_t * enc = lv_indev_create();
                lv_indev_set_type(enc, LV_INDEV_TYPE_ENCODER);
                lv_indev_set_read_cb(enc, released_read);
                lv_indev_set_group(enc, group);
                break;
            }
            case Op::KeypadElsewhere: lv_indev_set_group(keypad, lv_group_create()); break;
            case Op::NoWrap: lv_group_set_wrap(group, false); break;
            case Op::PolicyNext: lv_group_set_refocus_policy(group, LV_GROUP_REFOCUS_POLICY_NEXT); break;
            case Op::DeleteGroup:
                lv_group_delete(group);
                group = nullptr;
                break;
        }
    }

    std::string states() const
    {
        std::string s = "|";
        for(lv_obj_t * o : objs) {
            s += " ";
            s += lv_obj_has_state(o, LV_STATE_FOCUSED) ? "f" : ".";
            s += lv_obj_has_state(o, LV_STATE_FOCUS_KEY) ? "k" : ".";
            s += lv_obj_has_state(o, LV_STATE_EDITED) ? "e" : ".";
        }
        return s;
    }

    uint32_t frame()
    {
        return ptest::frame(buf);
    }
};

TEST_F(Focus, CallsSetTheStatesAsTheDeviceBoundToTheGroupTells)
{
    for(const FocusCase & c : kCases) {
        TearDown();
        SetUp();
        std::vector<std::string> lines;
        for(Op op : c.ops) {
            g_log.clear();
            run(op);
            lines.push_back(g_log + states());
        }
        uint32_t hash = frame();
        if(printing()) {
            std::printf("    // %s\n", c.name);
            for(const std::string & l : lines) std::printf("      \"%s\",\n", l.c_str());
            std::printf("      0x%08Xu\n", hash);
        }
        if(lines.size() != c.lines.size()) {
            ADD_FAILURE() << c.name << ": " << lines.size() << " lines, " << c.lines.size() << " pinned";
            continue;
        }
        for(size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i], c.lines[i]) << c.name << ", call " << i;
        EXPECT_EQ(hash, c.hash) << c.name;
    }
}

}  // namespace
