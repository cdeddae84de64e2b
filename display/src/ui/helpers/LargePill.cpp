#include "LargePill.h"

#include <algorithm>
#include <array>
#include <exception>

#include <qvn/logging/Logger.h>

#include "Assets.h"
#include "Styles.h"

namespace qvn::display {

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = qvn::logging::getLogger("quillon");
    return instance;
}

constexpr int32_t kContainerWidth = 1024;
constexpr int32_t kContainerHeight = 232;
constexpr int32_t kPillMinWidth = 320;
constexpr int32_t kPillMaxWidth = 406;
constexpr int32_t kPillHeight = 94;
// Each pill sticks this far out of the screen edge beside its key.
constexpr int32_t kPillOverhang = 46;
constexpr int32_t kPillInset = 62;

std::mutex pillKeyMutex;

PillKeyBinding pillKeyTable[kPillCount] = {
    {kKeyLeftUp, nullptr},
    {kKeyRightUp, nullptr},
    {kKeyLeftDown, nullptr},
    {kKeyRightDown, nullptr},
};

// A side key that was already down when the shown pills were built. LVGL goes on sending its
// repeats to whatever has the focus, so without this a key held through a screen change fires
// the new screen's pill at that position (holding select on the language screen would stop the
// charging on the screen that follows). Such a key does nothing until it has been released.
struct HeldKey {
    lv_indev_t* indev = nullptr;
    std::uint32_t key = 0;
};
constexpr std::size_t kMaxKeypads = 4;
std::array<HeldKey, kMaxKeypads> heldKeys;  // guarded by pillKeyMutex
lv_timer_t* heldKeyTimer = nullptr;         // LVGL lock

// Drops the held keys whose key has gone up. Called with pillKeyMutex held.
bool releaseHeldKeysLocked() {
    bool anyHeld = false;
    for (HeldKey& held : heldKeys) {
        if (held.indev == nullptr) {
            continue;
        }
        if (lv_indev_get_state(held.indev) != LV_INDEV_STATE_PRESSED || lv_indev_get_key(held.indev) != held.key) {
            held = HeldKey{};
        } else {
            anyHeld = true;
        }
    }
    return anyHeld;
}

// Runs at every pass of the LVGL handler while a held key is pending, so that a release between
// two key reads is seen before the next press arrives.
void heldKeyTimerCallback(lv_timer_t* timer) {
    std::lock_guard<std::mutex> lock(pillKeyMutex);
    if (!releaseHeldKeysLocked()) {
        lv_timer_delete(timer);
        heldKeyTimer = nullptr;
    }
}

void rememberHeldKeys() {
    std::lock_guard<std::mutex> lock(pillKeyMutex);
    heldKeys.fill(HeldKey{});
    std::size_t count = 0;
    for (lv_indev_t* indev = lv_indev_get_next(nullptr); indev != nullptr && count < kMaxKeypads;
         indev = lv_indev_get_next(indev)) {
        if (lv_indev_get_type(indev) == LV_INDEV_TYPE_KEYPAD && lv_indev_get_state(indev) == LV_INDEV_STATE_PRESSED) {
            heldKeys[count++] = HeldKey{indev, lv_indev_get_key(indev)};
        }
    }
    if (count > 0 && heldKeyTimer == nullptr) {
        heldKeyTimer = lv_timer_create(heldKeyTimerCallback, 0, nullptr);
    }
}

// Whether this key event repeats a key that was down before the pills were built. Called with
// pillKeyMutex held.
bool isHeldKeyLocked(lv_indev_t* indev, std::uint32_t key) {
    releaseHeldKeysLocked();
    return std::any_of(heldKeys.begin(), heldKeys.end(),
                       [&](const HeldKey& held) { return held.indev == indev && held.key == key; });
}

void tintLikeButtonText(lv_obj_t* image, lv_obj_t* button) {
    const lv_style_value_t colour = lv_obj_get_style_prop(button, LV_PART_MAIN, LV_STYLE_TEXT_COLOR);
    const lv_style_value_t opacity = lv_obj_get_style_prop(button, LV_PART_MAIN, LV_STYLE_TEXT_OPA);
    lv_obj_set_style_image_recolor(image, colour.color, 0);
    lv_obj_set_style_image_recolor_opa(image, static_cast<lv_opa_t>(opacity.num), 0);
}

lv_obj_t* createPillImage(lv_obj_t* button, const char* source) {
    lv_obj_t* image = lv_image_create(button);
    lv_image_set_src(image, source);
    lv_obj_set_size(image, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_update_layout(image);
    tintLikeButtonText(image, button);
    return image;
}

}  // namespace

int32_t largePillWidth(int32_t iconWidth, int32_t labelWidth, int32_t selectIconWidth, bool selected) {
    int32_t width = iconWidth + labelWidth + 116;
    if (selected) {
        width += selectIconWidth + 8;
    }
    return std::clamp(width, kPillMinWidth, kPillMaxWidth);
}

void createLargePill(LargePills* pills, lv_obj_t* parent, const LargePillDefinition definitions[kPillCount]) {
    pills->containerStyle = getPillContainerStyle();
    pills->container = lv_obj_create(parent);
    lv_obj_add_style(pills->container, &pills->containerStyle, 0);
    lv_obj_set_size(pills->container, kContainerWidth, kContainerHeight);
    lv_obj_align(pills->container, LV_ALIGN_BOTTOM_MID, 0, -16);
    lv_obj_set_scrollbar_mode(pills->container, LV_SCROLLBAR_MODE_OFF);

    lv_group_t* group = lv_group_get_default();
    if (group != nullptr) {
        lv_group_add_obj(group, pills->container);
    }
    lv_group_focus_obj(pills->container);
    rememberHeldKeys();

    for (int i = 0; i < kPillCount; ++i) {
        const LargePillDefinition& definition = definitions[i];
        if (!definition.enabled) {
            continue;
        }
        LargePillItem& item = pills->items[i];
        item.styles[PillStyleOutline] = getPillOutlineStyle();
        item.styles[PillStyleWhite] = getPillWhiteStyle();
        item.styles[PillStyleFilled] = getPillFilledStyle();
        item.styles[PillStyleSelected] = getPillSelectedStyle();
        item.styles[PillStyleMuted] = getPillMutedStyle();

        item.button = lv_button_create(pills->container);
        lv_obj_set_size(item.button, kPillMinWidth, kPillHeight);
        lv_obj_update_layout(item.button);

        const bool left = (i == 0 || i == 2);
        switch (i) {
            case 0: lv_obj_align(item.button, LV_ALIGN_TOP_LEFT, -kPillOverhang, 0); break;
            case 1: lv_obj_align(item.button, LV_ALIGN_TOP_RIGHT, kPillOverhang, 0); break;
            case 2: lv_obj_align(item.button, LV_ALIGN_BOTTOM_LEFT, -kPillOverhang, 0); break;
            default: lv_obj_align(item.button, LV_ALIGN_BOTTOM_RIGHT, kPillOverhang, 0); break;
        }

        // Only the five styles exist; anything else gets the outline look.
        const int32_t style = (definition.style >= 0 && definition.style < kPillStyleCount) ? definition.style
                                                                                            : PillStyleOutline;
        lv_obj_add_style(item.button, &item.styles[style], 0);

        item.icon = createPillImage(item.button, definition.icon.c_str());

        item.label = lv_label_create(item.button);
        lv_label_set_text(item.label, definition.label.c_str());
        lv_obj_set_size(item.label, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
        lv_obj_update_layout(item.label);

        const bool selected = (style == PillStyleSelected);
        item.selectIcon = nullptr;
        if (selected) {
            item.selectIcon = createPillImage(item.button, assetSource("icons/select.png").c_str());
        }

        const int32_t width = largePillWidth(lv_obj_get_width(item.icon), lv_obj_get_width(item.label),
                                             selected ? lv_obj_get_width(item.selectIcon) : 0, selected);
        lv_obj_set_size(item.button, width, kPillHeight);
        lv_obj_update_layout(item.button);

        if (left) {
            if (selected) {
                lv_obj_align(item.selectIcon, LV_ALIGN_LEFT_MID, kPillInset, 0);
                lv_obj_align_to(item.icon, item.selectIcon, LV_ALIGN_OUT_RIGHT_MID, 8, 0);
            } else {
                lv_obj_align(item.icon, LV_ALIGN_LEFT_MID, kPillInset, 0);
            }
            lv_obj_align_to(item.label, item.icon, LV_ALIGN_OUT_RIGHT_MID, 8, 0);
        } else {
            lv_obj_align(item.label, LV_ALIGN_RIGHT_MID, -kPillInset, 0);
            lv_obj_align_to(item.icon, item.label, LV_ALIGN_OUT_LEFT_MID, -8, 0);
            if (selected) {
                lv_obj_align_to(item.selectIcon, item.icon, LV_ALIGN_OUT_LEFT_MID, -8, 0);
            }
        }

        if (definition.callback != nullptr) {
            std::lock_guard<std::mutex> lock(pillKeyMutex);
            pillKeyTable[i].callback = definition.callback;
            lv_obj_add_event_cb(pills->container, largePillKeyEventHandler, LV_EVENT_KEY, &pillKeyTable[i]);
        }
    }
}

void largePillKeyEventHandler(lv_event_t* event) {
    std::lock_guard<std::mutex> lock(pillKeyMutex);
    lv_indev_t* indev = lv_indev_active();
    const lv_indev_state_t state = lv_indev_get_state(indev);
    SPDLOG_LOGGER_TRACE(logger(), "{} called", "largePillKeyEventHandler");

    const auto* binding = static_cast<const PillKeyBinding*>(lv_event_get_user_data(event));
    const std::uint32_t key = lv_indev_get_key(indev);
    if (binding == nullptr || binding->keyCode != key || binding->callback == nullptr) {
        return;
    }
    if (isHeldKeyLocked(indev, key)) {
        return;
    }
    // The callback runs inside LVGL's C code, which no exception may cross.
    try {
        binding->callback(state == LV_INDEV_STATE_PRESSED);
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "Side key {} action failed: {}", key, e.what());
    }
}

}  // namespace qvn::display
