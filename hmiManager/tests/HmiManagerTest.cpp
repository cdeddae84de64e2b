// HmiManager on LVGL: the default group, the masking bars on the system layer, the side keys as
// keypads of the default group, and the hand-over without a display.

#include "HmiManager.h"

#include "Sandbox.h"

#include <qvn/display/drivers/HeadlessDisplay.h>

#include <qvn/logging/Logger.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>

using qvn::display::HmiManager;

namespace {

HmiManager::Options headless(int32_t panelWidth, int32_t panelHeight) {
    HmiManager::Options options;
    options.createDisplay = [panelWidth, panelHeight](const HmiManager::Options&) {
        return qvn::display::drivers::createHeadlessDisplay(panelWidth, panelHeight);
    };
    options.drmDescriptor = [](lv_display_t*) { return -1; };
    return options;
}

std::vector<lv_indev_t*> keypadsInDefaultGroup() {
    std::vector<lv_indev_t*> found;
    for (lv_indev_t* indev = lv_indev_get_next(nullptr); indev != nullptr; indev = lv_indev_get_next(indev)) {
        if (lv_indev_get_type(indev) == LV_INDEV_TYPE_KEYPAD && lv_indev_get_group(indev) == lv_group_get_default()) {
            found.push_back(indev);
        }
    }
    return found;
}

TEST(hmiManager, BarsOnTheSystemLayerOfALargerPanel) {
    HmiManager hmi(1024, 600, {}, std::make_shared<std::mutex>(), 2300, 2301, headless(1280, 800));
    lv_display_t* display = hmi.getDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_NE(lv_group_get_default(), nullptr);
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 1u);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), lv_display_get_screen_active(display));

    lv_obj_t* layer = lv_display_get_layer_sys(display);
    ASSERT_EQ(lv_obj_get_child_count(layer), 4u);
    lv_obj_update_layout(layer);
    struct Expected {
        int32_t x, y, width, height;
    };
    // Created top, bottom, left, right.
    const Expected expected[] = {{0, 0, 1280, 100}, {0, 700, 1280, 100}, {0, 0, 128, 800}, {1152, 0, 128, 800}};
    for (uint32_t i = 0; i < 4; ++i) {
        lv_obj_t* bar = lv_obj_get_child(layer, static_cast<int32_t>(i));
        lv_area_t area;
        lv_obj_get_coords(bar, &area);
        EXPECT_EQ(area.x1, expected[i].x) << "bar " << i;
        EXPECT_EQ(area.y1, expected[i].y) << "bar " << i;
        EXPECT_EQ(lv_obj_get_width(bar), expected[i].width) << "bar " << i;
        EXPECT_EQ(lv_obj_get_height(bar), expected[i].height) << "bar " << i;
        EXPECT_EQ(lv_color_to_u32(lv_obj_get_style_bg_color(bar, LV_PART_MAIN)) & 0xFFFFFF, 0x505050u);
        EXPECT_EQ(lv_obj_get_style_radius(bar, LV_PART_MAIN), 0);
        EXPECT_EQ(lv_obj_get_style_border_width(bar, LV_PART_MAIN), 0);
    }

    // The bars cover the panel outside the window: a corner shows their grey.
    lv_refr_now(display);
    int32_t w = 0, h = 0;
    const uint16_t* frame = qvn::display::drivers::headlessFrame(display, &w, &h);
    ASSERT_NE(frame, nullptr);
    const uint16_t grey = ((0x50 & 0xF8) << 8) | ((0x50 & 0xFC) << 3) | (0x50 >> 3);
    EXPECT_EQ(frame[0], grey);
    EXPECT_EQ(frame[(h - 1) * w + (w - 1)], grey);
}

TEST(hmiManager, NoBarsWhenThePanelFitsTheWindow) {
    HmiManager hmi(1024, 600, {}, std::make_shared<std::mutex>(), 2300, 2301, headless(1024, 600));
    EXPECT_EQ(lv_obj_get_child_count(lv_display_get_layer_sys(hmi.getDisplay())), 0u);
}

TEST(hmiManager, WithoutADisplayNothingIsMaskedOrFocusedAndTheClientSendsNothing) {
    const std::string why = qvn::testing::enterPrivateNamespaces();
    if (!why.empty()) {
        GTEST_SKIP() << "needs a private IPC namespace: " << why;
    }
    auto options = headless(0, 0);
    options.createDisplay = [](const HmiManager::Options&) { return static_cast<lv_display_t*>(nullptr); };
    options.drmDescriptor = nullptr;
    int drmCalls = 0;
    options.drm.getMagic = [&](int, std::uint32_t*) { return ++drmCalls, -1; };
    options.drm.setMaster = [&](int) { return ++drmCalls, -1; };
    HmiManager hmi(1024, 600, {}, std::make_shared<std::mutex>(), 2300, 2301, options);
    EXPECT_EQ(hmi.getDisplay(), nullptr);
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 0u);
    hmi.takeOverFromPreviousApplication();
    EXPECT_EQ(drmCalls, 0);
}

TEST(hmiManager, EveryMatchingSideKeyDeviceBecomesAKeypad) {
    qvn::testing::TempDir input;
    const std::map<std::string, std::string> names{
        {"event0", "gpio_hmi_buttons"},
        {"event1", "gpio_hmi_buttons "},
        {"event2", "gpio_hmi_buttons"},
        {"event3", "Quorvane remote display"},
        {"event4", "USB keyboard"},
    };
    for (const auto& entry : names) {
        qvn::testing::writeFile(input.path() / entry.first, "");
    }
    auto options = headless(1024, 600);
    options.inputFolder = input.path().string();
    options.readDeviceName = [&names](const std::string& path) {
        return names.at(std::filesystem::path(path).filename().string());
    };
    auto mutex = std::make_shared<std::mutex>();
    HmiManager hmi(1024, 600, {{616, 617}, {614, 615}}, mutex, 2300, 2301, options);
    EXPECT_TRUE(keypadsInDefaultGroup().empty());
    hmi.initializeButtonsIfEnabled();
    EXPECT_EQ(keypadsInDefaultGroup().size(), 3u);
    EXPECT_TRUE(mutex->try_lock());
    mutex->unlock();
}

TEST(hmiManager, AnEmptySideKeyListAttachesNothing) {
    qvn::testing::TempDir input;
    qvn::testing::writeFile(input.path() / "event0", "");
    auto options = headless(1024, 600);
    options.inputFolder = input.path().string();
    int reads = 0;
    options.readDeviceName = [&reads](const std::string&) {
        ++reads;
        return std::string("gpio_hmi_buttons");
    };
    HmiManager hmi(1024, 600, {}, std::make_shared<std::mutex>(), 2300, 2301, options);
    hmi.initializeButtonsIfEnabled();
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(keypadsInDefaultGroup().empty());
}

// LVGL's warnings and errors reach the program's log as single lines at their level, with LVGL's
// function and file as their source; lines below warning level are not produced at all.
TEST(hmiManager, LvglWarningsGoToTheProgramLog) {
    HmiManager hmi(1024, 600, {}, std::make_shared<std::mutex>(), 2300, 2301, headless(1024, 600));
    auto logger = qvn::logging::getLogger("qvn-jkv-display-hmiManager");
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%l|%s|%!|%v");
    logger->sinks().push_back(sink);
    LV_LOG_INFO("below the level %d", 1);
    LV_LOG_WARN("a warning %d", 2);
    LV_LOG_ERROR("an error %d", 3);
    logger->sinks().pop_back();

    const std::string text = out.str();
    EXPECT_EQ(text.find("below the level"), std::string::npos) << text;
    EXPECT_NE(text.find("warning|HmiManagerTest.cpp|TestBody|a warning 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("error|HmiManagerTest.cpp|TestBody|an error 3\n"), std::string::npos) << text;
}

// A failed check of LVGL ends the process (its supervisor starts it again) instead of spinning.
TEST(hmiManagerDeathTest, AFailedLvglCheckEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lv_init();
            void* nothing = nullptr;
            LV_ASSERT_NULL(nothing);
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

TEST(hmiManager, AMissingInputFolderIsLoggedAndSurvived) {
    qvn::testing::TempDir input;
    auto options = headless(1024, 600);
    options.inputFolder = (input.path() / "missing").string();
    HmiManager hmi(1024, 600, {{616, 617}}, std::make_shared<std::mutex>(), 2300, 2301, options);
    EXPECT_NO_THROW(hmi.initializeButtons());
    EXPECT_TRUE(keypadsInDefaultGroup().empty());
}

// The development key feed: a FIFO named by QVN_HMI_KEY_FEED joins the side keys, and its key codes
// reach the focused object unchanged.
TEST(hmiManager, TheKeyFeedIsOneMoreSideKeyDevice) {
    qvn::testing::TempDir dir;
    const std::string feed = (dir.path() / "keys").string();
    ASSERT_EQ(::mkfifo(feed.c_str(), 0600), 0);
    ::setenv("QVN_HMI_KEY_FEED", feed.c_str(), 1);
    auto options = headless(1024, 600);
    ::unsetenv("QVN_HMI_KEY_FEED");
    EXPECT_EQ(options.keyFeed, feed);
    options.inputFolder = (dir.path() / "no-input").string();
    HmiManager hmi(1024, 600, {{616, 617}}, std::make_shared<std::mutex>(), 2300, 2301, options);
    hmi.initializeButtonsIfEnabled();
    const std::vector<lv_indev_t*> keypads = keypadsInDefaultGroup();
    ASSERT_EQ(keypads.size(), 1u);

    std::vector<std::uint32_t> keys;
    lv_obj_add_event_cb(
        lv_display_get_screen_active(hmi.getDisplay()),
        [](lv_event_t* e) {
            static_cast<std::vector<std::uint32_t>*>(lv_event_get_user_data(e))->push_back(lv_indev_get_key(lv_indev_active()));
        },
        LV_EVENT_KEY, &keys);
    // The keypad holds the read end, so the writer opens at once.
    const int writer = ::open(feed.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    for (const std::int32_t value : {1, 0}) {
        input_event ev{};
        ev.type = EV_KEY;
        ev.code = 615;
        ev.value = value;
        ASSERT_EQ(::write(writer, &ev, sizeof(ev)), static_cast<ssize_t>(sizeof(ev)));
    }
    lv_indev_read(keypads[0]);
    ::close(writer);
    EXPECT_EQ(keys, std::vector<std::uint32_t>{615});
}

TEST(hmiManager, AKeyFeedThatCannotBeOpenedIsSkipped) {
    qvn::testing::TempDir dir;
    auto options = headless(1024, 600);
    options.inputFolder = (dir.path() / "no-input").string();
    options.keyFeed = (dir.path() / "missing").string();
    HmiManager hmi(1024, 600, {{616, 617}}, std::make_shared<std::mutex>(), 2300, 2301, options);
    hmi.initializeButtons();
    EXPECT_TRUE(keypadsInDefaultGroup().empty());
}

}  // namespace
