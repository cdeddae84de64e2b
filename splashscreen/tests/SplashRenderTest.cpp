// Draws the splash scene of the sample configuration on the headless display and writes it as
// a PNG (splash_scene.png in the build tree) to be looked at; a few pixel probes check it.

#include "SplashScene.h"

#include "Sandbox.h"

#include <qvn/display/drivers/HeadlessDisplay.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <vector>

using namespace qvn::splash;

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 600;

std::uint16_t rgb565(std::uint32_t rgb) {
    return static_cast<std::uint16_t>((((rgb >> 16) & 0xF8) << 8) | (((rgb >> 8) & 0xFC) << 3) | ((rgb & 0xFF) >> 3));
}

class splashRender : public ::testing::Test {
protected:
    void SetUp() override {
        lv_init();
        display_ = qvn::display::drivers::createHeadlessDisplay(kWidth, kHeight);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override { lv_deinit(); }

    void render() {
        lv_obj_invalidate(lv_screen_active());
        lv_refr_now(display_);
        frame_ = qvn::display::drivers::headlessFrame(display_, &frameWidth_, &frameHeight_);
        ASSERT_NE(frame_, nullptr);
        ASSERT_EQ(frameWidth_, kWidth);
    }

    std::uint16_t pixel(int32_t x, int32_t y) const { return frame_[y * frameWidth_ + x]; }

    // Pixels inside obj's area that differ from the background.
    int drawnPixels(lv_obj_t* obj, std::uint16_t background) const {
        lv_area_t area;
        lv_obj_get_coords(obj, &area);
        int count = 0;
        for (int32_t y = std::max<int32_t>(area.y1, 0); y <= std::min(area.y2, frameHeight_ - 1); ++y) {
            for (int32_t x = std::max<int32_t>(area.x1, 0); x <= std::min(area.x2, frameWidth_ - 1); ++x) {
                count += pixel(x, y) != background ? 1 : 0;
            }
        }
        return count;
    }

    lv_display_t* display_ = nullptr;
    const std::uint16_t* frame_ = nullptr;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    qvn::testing::TempDir tmp_;
};

TEST_F(splashRender, SampleConfiguration) {
    // A 160 x 60 logo in one colour.
    const auto logo = tmp_.path() / "logo.png";
    const std::vector<std::uint16_t> logoPixels(160 * 60, rgb565(0xF0A000));
    ASSERT_TRUE(qvn::display::drivers::writePngRgb565(logo.string(), logoPixels.data(), 160, 60, 160));

    std::string config = qvn::testing::readFile(SPLASH_SAMPLE_CONFIG);
    config.replace(config.find("@LOGO@"), std::strlen("@LOGO@"), logo.string());
    const Deserializer reader(config, Deserializer::Options(1));

    const SplashObjects objects = buildSplashScene(reader, lv_screen_active());
    ASSERT_NE(objects.image, nullptr);
    ASSERT_NE(objects.spinner, nullptr);
    ASSERT_NE(objects.label, nullptr);
    lv_obj_t* screen = lv_screen_active();
    ASSERT_EQ(lv_obj_get_child_count(screen), 3u);
    EXPECT_EQ(lv_obj_get_child(screen, 0), objects.image);
    EXPECT_EQ(lv_obj_get_child(screen, 1), objects.spinner);
    EXPECT_EQ(lv_obj_get_child(screen, 2), objects.label);
    EXPECT_STREQ(static_cast<const char*>(lv_image_get_src(objects.image)), ("A:" + logo.string()).c_str());
    EXPECT_STREQ(lv_label_get_text(objects.label), "Starting...");
    EXPECT_EQ(lv_obj_get_style_text_font(objects.label, LV_PART_MAIN), &fontLight54);
    EXPECT_EQ(lv_obj_get_style_arc_width(objects.spinner, LV_PART_INDICATOR), 8);
    EXPECT_EQ(lv_obj_get_style_arc_opa(objects.spinner, LV_PART_MAIN), 40);

    render();
    std::filesystem::create_directories(SPLASH_RENDER_DIR);
    EXPECT_TRUE(qvn::display::drivers::writeSnapshotPng(display_, SPLASH_RENDER_DIR "/splash_scene.png"));

    const std::uint16_t background = rgb565(0x1E2A38);
    EXPECT_EQ(pixel(5, 5), background);
    EXPECT_EQ(pixel(kWidth - 5, kHeight - 5), background);
    // The logo sits centred 100 px above the middle.
    EXPECT_EQ(pixel(kWidth / 2, kHeight / 2 - 100), rgb565(0xF0A000));
    EXPECT_GT(drawnPixels(objects.spinner, background), 0);
    EXPECT_GT(drawnPixels(objects.label, background), 0);
}

TEST_F(splashRender, DisplayOnlyIsAPlainScreen) {
    const Deserializer reader(R"({"display": {"width": 1024, "height": 600, "targetFps": 30,
                                              "backgroundColor": "0xff"}})",
                              Deserializer::Options(1));
    const SplashObjects objects = buildSplashScene(reader, lv_screen_active());
    EXPECT_EQ(objects.image, nullptr);
    EXPECT_EQ(objects.spinner, nullptr);
    EXPECT_EQ(objects.label, nullptr);
    EXPECT_EQ(lv_obj_get_child_count(lv_screen_active()), 0u);
    render();
    EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), rgb565(0x0000FF));
}

}  // namespace

// An image path naming a FIFO, a device or a PNG larger than the display could show is not handed
// to LVGL (whose drawing thread would block or take gigabytes); the scene draws without it.
TEST_F(splashRender, HostileImageIsLeftOutWithAWarning) {
    const auto fifo = tmp_.path() / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto zero = tmp_.path() / "zero.png";
    std::filesystem::create_symlink("/dev/zero", zero);
    // 69 bytes declaring 32767 x 32767 pixels.
    const auto huge = tmp_.path() / "huge.png";
    std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x7F\xFF\0\0\x7F\xFF\x08\x06\0\0\0", 29);
    png.resize(69, '\0');
    qvn::testing::writeFile(huge, png);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {fifo, "is not a regular file"},
        {zero, "is not a regular file"},
        {huge, "declares 32767 x 32767 pixels, more than 4096 x 4096 or 16777216 bytes decoded"},
        {tmp_.path() / "missing.png", "cannot be read: No such file or directory"},
    };
    for (const auto& [path, cause] : cases) {
        SCOPED_TRACE(path);
        const std::string config = R"({"display": {"width": 1024, "height": 600, "targetFps": 30},
                                       "image": {"file": ")" + path.string() + R"("}})";
        const Deserializer reader(config, Deserializer::Options(1));
        lv_obj_clean(lv_screen_active());
        ::testing::internal::CaptureStderr();
        const SplashObjects objects = buildSplashScene(reader, lv_screen_active());
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(objects.image, nullptr);
        EXPECT_EQ(lv_image_get_src(objects.image), nullptr);
        EXPECT_EQ(err, "Splash image " + path.string() + " not shown: " + cause + "\n");
        render();
    }
}
