#pragma once

#include "DrmOps.h"
#include "Handover.h"
#include "HandoverWait.h"

#include "lvgl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qvn::display {

// Brings LVGL up on the DRM display with masking bars around the program's window, attaches
// the side-key devices as keypads of the default group, and hands the display from the program
// that holds it to the next one.
class HmiManager {
public:
    // Pairs of Linux key codes; only whether the list is empty matters here.
    using ButtonList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    // Where the devices are and how the hand-over reaches them. The defaults are the product's;
    // tests replace them.
    struct Options {
        std::string drmFile = "/dev/dri/card0";
        std::string inputFolder = "/dev/input";
        // One more side-key device attached with the others (development): a FIFO carrying
        // `struct input_event` records. Defaults to QVN_HMI_KEY_FEED; empty for none.
        std::string keyFeed = keyFeedFromEnvironment();
        // Makes the display; the default creates LVGL's DRM display on drmFile, connector -1.
        std::function<lv_display_t*(const Options&)> createDisplay;
        // The DRM descriptor of the display; the default reads the first field of its driver data.
        std::function<int(lv_display_t*)> drmDescriptor;
        // Reads an input device's name; the default asks the device (EVIOCGNAME).
        std::function<std::string(const std::string& path)> readDeviceName;
        DrmOps drm = DrmOps::system();
        handover::Settings handover;
    };

    static std::string keyFeedFromEnvironment();

    HmiManager(int width, int height, ButtonList buttons, std::shared_ptr<std::mutex> lvglMutex,
               int framePort, int keyinputPort);
    HmiManager(int width, int height, ButtonList buttons, std::shared_ptr<std::mutex> lvglMutex,
               int framePort, int keyinputPort, Options options);
    ~HmiManager();

    HmiManager(const HmiManager&) = delete;
    HmiManager& operator=(const HmiManager&) = delete;

    void initializeButtonsIfEnabled();
    // Scans the input folder and attaches every side-key device as a keypad of the default group.
    void initializeButtons();

    // Client side of the hand-over; attaches the side keys (when enabled) in every case. When the
    // program is not DRM master afterwards, it keeps trying on a thread of its own until it is;
    // without the right to set master, by opening its card afresh once no other program holds it.
    void takeOverFromPreviousApplication();
    // Server side: serves the hand-over queue until the next program took the display over or
    // handoverWait was released otherwise, then stops, pauses 1 s and returns. Tries for DRM
    // master left over from the client side end first: what is served is handed over.
    void waitForNextApplication(HandoverWait& handoverWait);

    // The display LVGL made (null when it made none).
    lv_display_t* getDisplay() const { return display; }

private:
    int drmFd() const;
    // The display's card for the hand-over: its descriptor, and opening it afresh or closing it
    // (not for a display whose descriptor comes from the options).
    DrmCard drmCard();
    void attachKeypad(const std::string& path);

    lv_display_t* display = nullptr;
    std::shared_ptr<std::mutex> lvglMutex;
    bool buttonsEnabled = false;
    Options options;
    // The side-key devices opened here, closed again before LVGL goes down.
    std::vector<lv_indev_t*> keypads;
    // Goes on asking for DRM master while the hand-over left the program without it.
    handover::MasterKeeper masterKeeper;
};

}  // namespace qvn::display
