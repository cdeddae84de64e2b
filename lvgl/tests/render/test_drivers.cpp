// Drivers: evdev keypad from a FIFO, the DRM display without a card (with and without the snapshot
// fallback) and the headless display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "render_test_util.h"

#include "lvgl.h"

namespace {

class LvglDrivers : public ::testing::Test {
protected:
    void SetUp() override { lv_init(); }
    void TearDown() override { lv_deinit(); }
};

// Writes one input event to a descriptor.
void sendEvent(int fd, uint16_t type, uint16_t code, int32_t value)
{
    struct input_event ev {};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    ASSERT_EQ(write(fd, &ev, sizeof(ev)), static_cast<ssize_t>(sizeof(ev)));
}

class LvglDriversEvdev : public LvglDrivers {
protected:
    void SetUp() override
    {
        LvglDrivers::SetUp();
        fifo_ = dir_.path() + "/event0";
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        indev_ = lv_evdev_create(LV_INDEV_TYPE_KEYPAD, fifo_.c_str());
        ASSERT_NE(indev_, nullptr);
        // The driver holds the read end, so the write end opens without blocking.
        writer_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer_, 0);
    }
    void TearDown() override
    {
        if(writer_ >= 0) close(writer_);
        lv_evdev_delete(indev_);
        LvglDrivers::TearDown();
    }

    rtest::TempDir dir_;
    std::string fifo_;
    lv_indev_t * indev_ = nullptr;
    int writer_ = -1;
};

TEST_F(LvglDriversEvdev, PressRepeatAndReleaseWithTheKeyCodeUnchanged)
{
    EXPECT_EQ(lv_indev_get_type(indev_), LV_INDEV_TYPE_KEYPAD);
    lv_indev_read(indev_);   // nothing written yet
    EXPECT_EQ(lv_indev_get_state(indev_), LV_INDEV_STATE_RELEASED);

    sendEvent(writer_, EV_KEY, 616, 1);
    sendEvent(writer_, EV_SYN, SYN_REPORT, 0);
    lv_indev_read(indev_);
    EXPECT_EQ(lv_indev_get_state(indev_), LV_INDEV_STATE_PRESSED);
    EXPECT_EQ(lv_indev_get_key(indev_), 616u);

    sendEvent(writer_, EV_KEY, 616, 2);   // kernel auto-repeat: ignored
    lv_indev_read(indev_);
    EXPECT_EQ(lv_indev_get_state(indev_), LV_INDEV_STATE_PRESSED);

    sendEvent(writer_, EV_KEY, 616, 0);
    lv_indev_read(indev_);
    EXPECT_EQ(lv_indev_get_state(indev_), LV_INDEV_STATE_RELEASED);
    EXPECT_EQ(lv_indev_get_key(indev_), 616u);
}

TEST_F(LvglDriversEvdev, PressAndReleaseInOneReadPeriodBothArrive)
{
    lv_display_t * disp = lv_headless_create(64, 64);
    ASSERT_NE(disp, nullptr);
    lv_group_t * group = lv_group_create();
    lv_obj_t * obj = lv_obj_create(lv_screen_active());
    lv_group_add_obj(group, obj);
    lv_indev_set_group(indev_, group);
    static std::vector<uint32_t> keys;
    keys.clear();
    lv_obj_add_event_cb(
        obj, [](lv_event_t *) { keys.push_back(lv_indev_get_key(lv_indev_active())); }, LV_EVENT_KEY, nullptr);

    sendEvent(writer_, EV_KEY, 615, 1);
    sendEvent(writer_, EV_KEY, 615, 0);
    lv_indev_read(indev_);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], 615u);
    EXPECT_EQ(lv_indev_get_state(indev_), LV_INDEV_STATE_RELEASED);
}

TEST_F(LvglDriversEvdev, HalfWrittenEventsWaitForTheRest)
{
    struct input_event ev {};
    ev.type = EV_KEY;
    ev.code = 617;
    ev.value = 1;
    const auto * bytes = reinterpret_cast<const uint8_t *>(&ev);
    ASSERT_EQ(write(writer_, bytes, 10), 10);
    lv_indev_read(indev_);
    EXPECT_EQ(lv_indev_get_state(indev_), LV_INDEV_STATE_RELEASED);
    ASSERT_EQ(write(writer_, bytes + 10, sizeof(ev) - 10), static_cast<ssize_t>(sizeof(ev) - 10));
    lv_indev_read(indev_);
    EXPECT_EQ(lv_indev_get_state(indev_), LV_INDEV_STATE_PRESSED);
    EXPECT_EQ(lv_indev_get_key(indev_), 617u);
}

TEST_F(LvglDriversEvdev, WriterGoneIsNotAnError)
{
    close(writer_);
    writer_ = -1;
    lv_indev_read(indev_);   // end of file: nothing to report
    EXPECT_EQ(lv_indev_get_state(indev_), LV_INDEV_STATE_RELEASED);
}

TEST_F(LvglDrivers, EvdevWithAMissingPathGivesNoDevice)
{
    rtest::TempDir dir;
    EXPECT_EQ(lv_evdev_create(LV_INDEV_TYPE_KEYPAD, (dir.path() + "/missing").c_str()), nullptr);
    EXPECT_EQ(lv_evdev_create(LV_INDEV_TYPE_KEYPAD, nullptr), nullptr);
}

// Environment variables of the snapshot fallback, set for one test only.
class EnvGuard {
public:
    EnvGuard(const char * name, const std::string & value) : name_(name)
    {
        const char * old = getenv(name);
        if(old) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~EnvGuard()
    {
        if(had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char * name_;
    std::string old_;
    bool had_ = false;
};

TEST_F(LvglDrivers, DrmWithoutACardGivesADisplayWithoutOutput)
{
    unsetenv("LV_HEADLESS_SNAPSHOT_DIR");
    rtest::TempDir dir;
    lv_display_t * disp = lv_linux_drm_create();
    ASSERT_NE(disp, nullptr);
    lv_linux_drm_set_file(disp, (dir.path() + "/card0").c_str(), -1);
    // The first field of the driver data is the card's descriptor: none.
    ASSERT_NE(lv_display_get_driver_data(disp), nullptr);
    EXPECT_EQ(*static_cast<int *>(lv_display_get_driver_data(disp)), -1);
    EXPECT_EQ(lv_display_get_horizontal_resolution(disp), 800);
    EXPECT_EQ(lv_display_get_vertical_resolution(disp), 480);

    // A file that is no DRM device is refused the same way.
    std::string not_a_card = dir.path() + "/file";
    close(open(not_a_card.c_str(), O_CREAT | O_WRONLY, 0600));
    lv_linux_drm_set_file(disp, not_a_card.c_str(), -1);
    EXPECT_EQ(*static_cast<int *>(lv_display_get_driver_data(disp)), -1);

    // The program goes on: objects are made and drawn, nothing is shown.
    lv_obj_t * obj = lv_obj_create(lv_screen_active());
    lv_obj_set_size(obj, 100, 50);
    lv_refr_now(disp);
    lv_timer_handler();
    EXPECT_EQ(lv_headless_get_frame(disp, nullptr, nullptr), nullptr);
}

TEST_F(LvglDrivers, DrmWithoutACardWritesSnapshotsWhenAskedTo)
{
    rtest::TempDir dir;
    EnvGuard snap("LV_HEADLESS_SNAPSHOT_DIR", dir.path());
    EnvGuard res("LV_HEADLESS_RESOLUTION", "320x200");
    EnvGuard iv("LV_HEADLESS_SNAPSHOT_INTERVAL_MS", "10");
    lv_display_t * disp = lv_linux_drm_create();
    ASSERT_NE(disp, nullptr);
    lv_linux_drm_set_file(disp, (dir.path() + "/card0").c_str(), -1);
    EXPECT_EQ(*static_cast<int *>(lv_display_get_driver_data(disp)), -1);
    EXPECT_EQ(lv_display_get_horizontal_resolution(disp), 320);
    EXPECT_EQ(lv_display_get_vertical_resolution(disp), 200);

    lv_obj_set_style_bg_color(lv_screen_active(), lv_color_hex(0xCA3C3D), 0);
    lv_obj_set_style_bg_opa(lv_screen_active(), LV_OPA_COVER, 0);
    lv_refr_now(disp);

    std::string latest = dir.path() + "/latest.png";
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool found = false;
    while(std::chrono::steady_clock::now() < deadline) {
        if(std::filesystem::exists(latest) && rtest::readRgbaPng(latest, w, h, rgba) && !rgba.empty() &&
           rtest::near({rgba[0], rgba[1], rgba[2]}, rtest::rgb(0xCA3C3D), 0)) {
            found = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
}

TEST_F(LvglDrivers, HeadlessDisplayKeepsTheFrameAndWritesPng)
{
    lv_display_t * disp = lv_headless_create(64, 48);
    ASSERT_NE(disp, nullptr);
    EXPECT_EQ(lv_display_get_horizontal_resolution(disp), 64);
    lv_obj_set_style_bg_color(lv_screen_active(), lv_color_hex(0x007BC1), 0);
    lv_obj_set_style_bg_opa(lv_screen_active(), LV_OPA_COVER, 0);
    uint32_t flushes = lv_headless_get_flush_count(disp);
    lv_refr_now(disp);
    EXPECT_GT(lv_headless_get_flush_count(disp), flushes);
    int32_t w = 0, h = 0;
    const uint16_t * frame = lv_headless_get_frame(disp, &w, &h);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_TRUE(rtest::near(rtest::unpack(frame[10 * 64 + 10]), rtest::rgb(0x007BC1), 0));

    rtest::TempDir dir;
    std::string path = dir.path() + "/shot.png";
    ASSERT_EQ(lv_headless_snapshot_png(disp, path.c_str()), LV_RESULT_OK);
    int pw = 0, ph = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(rtest::readRgbaPng(path, pw, ph, rgba));
    EXPECT_EQ(pw, 64);
    EXPECT_EQ(ph, 48);
    EXPECT_TRUE(rtest::near({rgba[0], rgba[1], rgba[2]}, rtest::rgb(0x007BC1), 0));
    EXPECT_EQ(lv_headless_snapshot_png(disp, (dir.path() + "/no/such/dir.png").c_str()), LV_RESULT_INVALID);
    EXPECT_EQ(lv_headless_create(0, 10), nullptr);
}

}  // namespace
