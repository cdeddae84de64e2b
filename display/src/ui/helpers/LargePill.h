#pragma once

// The four large pills of a screen, one beside each side key, and the routing of the side keys
// to the pills' callbacks. Runs with the LVGL lock held.

#include <cstdint>
#include <mutex>
#include <string>

#include "lvgl.h"

namespace qvn::display {

// Linux key codes of the side keys, by pill position.
inline constexpr std::uint32_t kKeyLeftUp = 616;     // position 0, top left
inline constexpr std::uint32_t kKeyRightUp = 614;    // position 1, top right
inline constexpr std::uint32_t kKeyLeftDown = 617;   // position 2, bottom left
inline constexpr std::uint32_t kKeyRightDown = 615;  // position 3, bottom right

inline constexpr int kPillCount = 4;
inline constexpr int kPillStyleCount = 5;

// Called with pressed = true on a key press and on each repeat of a held key.
using LargePillCallback = void (*)(bool pressed);

// Pill styles: 0 outline, 1 white, 2 filled, 3 selected (with a check mark), 4 muted.
enum LargePillStyle : std::int32_t {
    PillStyleOutline = 0,
    PillStyleWhite = 1,
    PillStyleFilled = 2,
    PillStyleSelected = 3,
    PillStyleMuted = 4,
};

struct LargePillDefinition {
    bool enabled = false;
    std::int32_t style = PillStyleOutline;
    std::string icon;   // LVGL image source
    std::string label;  // already translated
    LargePillCallback callback = nullptr;
};

struct LargePillItem {
    lv_obj_t* button;
    lv_obj_t* label;
    lv_obj_t* icon;
    lv_obj_t* selectIcon;  // style 3 only
    lv_style_t styles[kPillStyleCount];
};

struct LargePills {
    lv_obj_t* container;
    lv_style_t containerStyle;
    LargePillItem items[kPillCount];
};

struct PillKeyBinding {
    std::uint32_t keyCode;
    LargePillCallback callback;
};

// Builds the enabled pills on `parent` and binds their callbacks to the side keys. The pill
// container takes the focus of the default input group, which the side keys feed.
void createLargePill(LargePills* pills, lv_obj_t* parent, const LargePillDefinition definitions[kPillCount]);

// LVGL handler of LV_EVENT_KEY on the pill container; its user data is a pillKeyTable row.
void largePillKeyEventHandler(lv_event_t* event);

// The button width for the given content widths: icon + label + 116 (+ check mark + 8 for
// style 3), kept within 320 to 406.
int32_t largePillWidth(int32_t iconWidth, int32_t labelWidth, int32_t selectIconWidth, bool selected);

}  // namespace qvn::display
