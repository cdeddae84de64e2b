#include "HmiManager.h"

#include "LvglLog.h"
#include "MaskingBars.h"
#include "SideKeys.h"

#include <qvn/display/drivers/DrmDisplay.h>
#include <qvn/display/drivers/EvdevKeypad.h>
#include <qvn/logging/Logger.h>

#include <cstdlib>
#include <exception>

namespace qvn::display {

namespace {

std::shared_ptr<spdlog::logger> logger() { return qvn::logging::getLogger("qvn-jkv-display-hmiManager"); }

lv_display_t* createDrmDisplay(const HmiManager::Options& options) {
    return drivers::createDrmDisplay(options.drmFile, -1);
}

lv_align_t alignOf(MaskingBarSide side) {
    switch (side) {
        case MaskingBarSide::Top:
            return LV_ALIGN_TOP_MID;
        case MaskingBarSide::Bottom:
            return LV_ALIGN_BOTTOM_MID;
        case MaskingBarSide::Left:
            return LV_ALIGN_LEFT_MID;
        case MaskingBarSide::Right:
            return LV_ALIGN_RIGHT_MID;
    }
    return LV_ALIGN_CENTER;
}

void createMaskingBar(lv_display_t* display, lv_align_t align, int32_t width, int32_t height) {
    lv_obj_t* bar = lv_obj_create(lv_display_get_layer_sys(display));
    lv_obj_set_size(bar, width, height);
    lv_obj_align(bar, align, 0, 0);
    lv_obj_set_style_radius(bar, 0, LV_PART_MAIN);
    lv_obj_set_style_border_width(bar, 0, LV_PART_MAIN);
    lv_obj_set_style_bg_color(bar, lv_color_hex(0x505050), LV_PART_MAIN);
}

}  // namespace

HmiManager::HmiManager(int width, int height, ButtonList buttons, std::shared_ptr<std::mutex> lvglMutex,
                       int framePort, int keyinputPort)
    : HmiManager(width, height, std::move(buttons), std::move(lvglMutex), framePort, keyinputPort, Options{}) {}

HmiManager::HmiManager(int width, int height, ButtonList buttons, std::shared_ptr<std::mutex> lvglMutex,
                       int /*framePort*/, int /*keyinputPort*/, Options options)
    : lvglMutex(std::move(lvglMutex)), buttonsEnabled(!buttons.empty()), options(std::move(options)) {
    lv_init();
    routeLvglLogToLogger();
    lv_group_set_default(lv_group_create());

    display = this->options.createDisplay ? this->options.createDisplay(this->options)
                                          : createDrmDisplay(this->options);
    // Without a display there is nothing to mask and no screen to focus; the program goes on.
    if (display == nullptr) {
        return;
    }

    const int32_t hor = lv_display_get_horizontal_resolution(display);
    const int32_t ver = lv_display_get_vertical_resolution(display);
    for (const MaskingBarSize& bar : maskingBarSizes(hor, ver, width, height)) {
        createMaskingBar(display, alignOf(bar.side), bar.width, bar.height);
    }

    lv_group_add_obj(lv_group_get_default(), lv_display_get_screen_active(display));
}

std::string HmiManager::keyFeedFromEnvironment() {
    const char* path = std::getenv("QVN_HMI_KEY_FEED");
    return path != nullptr ? path : "";
}

HmiManager::~HmiManager() {
    masterKeeper.stop();
    for (lv_indev_t* keypad : keypads) {
        drivers::deleteEvdevKeypad(keypad);
    }
    // Deleted here, so that the display's own resources (snapshot writer, card) are released
    // whichever way LVGL's shut-down treats the displays left over.
    if (display != nullptr) {
        lv_display_delete(display);
    }
    lv_deinit();
}

void HmiManager::initializeButtonsIfEnabled() {
    if (buttonsEnabled) {
        initializeButtons();
    }
}

void HmiManager::initializeButtons() {
    try {
        sidekeys::scanSideKeyDevices(
            options.inputFolder,
            [this](const std::filesystem::path& path, const std::string& name) {
                SPDLOG_LOGGER_INFO(logger(), "Found key input device: {}", name);
                attachKeypad(path.string());
            },
            [this](const std::filesystem::path& path) {
                return options.readDeviceName ? options.readDeviceName(path.string())
                                              : sidekeys::readInputDeviceName(path);
            });
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "Failed to check input devices: {}", e.what());
    }
    if (!options.keyFeed.empty()) {
        SPDLOG_LOGGER_INFO(logger(), "Attaching key feed: {}", options.keyFeed);
        attachKeypad(options.keyFeed);
    }
}

void HmiManager::attachKeypad(const std::string& path) {
    std::lock_guard<std::mutex> lock(*lvglMutex);
    lv_indev_t* keypad = drivers::createEvdevKeypad(path);
    if (keypad == nullptr) {
        // Gone between the name check and the creation, or a key feed that cannot be opened.
        SPDLOG_LOGGER_WARN(logger(), "Cannot attach key input device: {}", path);
        return;
    }
    lv_indev_set_group(keypad, lv_group_get_default());
    keypads.push_back(keypad);
}

int HmiManager::drmFd() const {
    if (display == nullptr) {
        return -1;
    }
    if (options.drmDescriptor) {
        return options.drmDescriptor(display);
    }
    return drivers::drmCardDescriptor(display);
}

DrmCard HmiManager::drmCard() {
    DrmCard card;
    card.descriptor = [this] { return drmFd(); };
    if (display != nullptr && !options.drmDescriptor) {
        card.reopen = [this](const std::function<bool(int)>& isMaster) {
            return drivers::reopenDrmCard(display, isMaster);
        };
        card.close = [this] { drivers::releaseDrmCard(display); };
        card.show = [this] { drivers::showDrmFrame(display); };
    }
    return card;
}

void HmiManager::takeOverFromPreviousApplication() {
    handover::takeOver(drmCard(), options.drm, [this] { initializeButtonsIfEnabled(); }, options.handover,
                       &masterKeeper);
}

void HmiManager::waitForNextApplication(HandoverWait& handoverWait) {
    masterKeeper.stop();
    handover::serve(drmCard(), options.drm, handoverWait, options.handover);
}

}  // namespace qvn::display
