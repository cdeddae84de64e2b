// The headless display and the DRM display without a card, with and without PNG snapshots.

#include "qvn/display/drivers/DrmDisplay.h"
#include "qvn/display/drivers/HeadlessDisplay.h"

#include "LogCapture.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace drivers = qvn::display::drivers;

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "," << c.g << "," << c.b; }

// The colour as an RGB565 frame holds it, widened back to 8 bits the way the PNG writer does.
Rgb through565(std::uint32_t hex) {
    const unsigned r = (hex >> 19) & 0x1F, g = (hex >> 10) & 0x3F, b = (hex >> 3) & 0x1F;
    return {static_cast<int>((r << 3) | (r >> 2)), static_cast<int>((g << 2) | (g >> 4)),
            static_cast<int>((b << 3) | (b >> 2))};
}

Rgb unpack(std::uint16_t p) {
    const unsigned r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return {static_cast<int>((r << 3) | (r >> 2)), static_cast<int>((g << 2) | (g >> 4)),
            static_cast<int>((b << 3) | (b >> 2))};
}

struct Png {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

bool readPng(const std::string& path, Png& out) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// An environment variable set for one test only.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) {
            previous = old;
            had = true;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvGuard() {
        if (had) {
            ::setenv(name, previous.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    const char* name;
    std::string previous;
    bool had = false;
};

class Displays : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("LV_HEADLESS_SNAPSHOT_DIR");
        ::unsetenv("LV_HEADLESS_SNAPSHOT_KEEP");
        lv_init();
    }
    void TearDown() override { lv_deinit(); }

    static void paintScreen(lv_display_t* display, std::uint32_t hex) {
        lv_obj_t* screen = lv_display_get_screen_active(display);
        lv_obj_set_style_bg_color(screen, lv_color_hex(hex), 0);
        lv_obj_set_style_bg_opa(screen, LV_OPA_COVER, 0);
        lv_obj_invalidate(screen);
        lv_refr_now(display);
    }

    qvn::testing::TempDir dir;
};

TEST_F(Displays, HeadlessKeepsTheFrameAndWritesPng) {
    lv_display_t* display = drivers::createHeadlessDisplay(64, 48);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(lv_display_get_horizontal_resolution(display), 64);
    EXPECT_EQ(lv_display_get_vertical_resolution(display), 48);
    const std::uint32_t before = drivers::flushCount(display);
    paintScreen(display, 0x007BC1);
    EXPECT_GT(drivers::flushCount(display), before);

    std::int32_t w = 0, h = 0;
    const std::uint16_t* frame = drivers::headlessFrame(display, &w, &h);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(unpack(frame[10 * 64 + 10]), through565(0x007BC1));

    const std::string path = (dir.path() / "shot.png").string();
    ASSERT_TRUE(drivers::writeSnapshotPng(display, path));
    Png png;
    ASSERT_TRUE(readPng(path, png));
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 48);
    EXPECT_EQ(png.at(63, 47), through565(0x007BC1));

    EXPECT_FALSE(drivers::writeSnapshotPng(display, (dir.path() / "no/such/dir.png").string()));
    EXPECT_EQ(drivers::snapshotsWritten(display), 0u);
}

TEST_F(Displays, HeadlessRefusesAnEmptySize) {
    EXPECT_EQ(drivers::createHeadlessDisplay(0, 10), nullptr);
    EXPECT_EQ(drivers::createHeadlessDisplay(10, -1), nullptr);
}

TEST_F(Displays, OtherDisplaysHaveNoFrame) {
    lv_display_t* foreign = lv_display_create(8, 8);
    EXPECT_EQ(drivers::headlessFrame(foreign, nullptr, nullptr), nullptr);
    EXPECT_EQ(drivers::flushCount(foreign), 0u);
    EXPECT_FALSE(drivers::writeSnapshotPng(foreign, (dir.path() / "x.png").string()));
    EXPECT_EQ(drivers::headlessFrame(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Displays, DrmWithoutACardGivesADisplayWithoutOutput) {
    const std::string paths[] = {(dir.path() / "card0").string(), "/dev/null"};
    for (const std::string& path : paths) {
        lv_display_t* display = drivers::createDrmDisplay(path);
        ASSERT_NE(display, nullptr) << path;
        // The first field of the driver data is the card's descriptor: none.
        ASSERT_NE(lv_display_get_driver_data(display), nullptr);
        EXPECT_EQ(*static_cast<const int*>(lv_display_get_driver_data(display)), -1) << path;
        EXPECT_EQ(lv_display_get_horizontal_resolution(display), 800);
        EXPECT_EQ(lv_display_get_vertical_resolution(display), 480);

        // The program goes on: objects are made and drawn, nothing is shown.
        lv_obj_t* obj = lv_obj_create(lv_display_get_screen_active(display));
        lv_obj_set_size(obj, 100, 50);
        lv_refr_now(display);
        EXPECT_EQ(drivers::headlessFrame(display, nullptr, nullptr), nullptr);
        lv_display_delete(display);
    }
}

TEST_F(Displays, DrmWithoutACardWritesSnapshotsWhenAskedTo) {
    EnvGuard snapshots("LV_HEADLESS_SNAPSHOT_DIR", dir.path().string());
    EnvGuard resolution("LV_HEADLESS_RESOLUTION", "320x200");
    EnvGuard interval("LV_HEADLESS_SNAPSHOT_INTERVAL_MS", "0");
    lv_display_t* display = drivers::createDrmDisplay((dir.path() / "card0").string());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(*static_cast<const int*>(lv_display_get_driver_data(display)), -1);
    EXPECT_EQ(lv_display_get_horizontal_resolution(display), 320);
    EXPECT_EQ(lv_display_get_vertical_resolution(display), 200);

    paintScreen(display, 0xCA3C3D);
    drivers::waitForSnapshots(display, 1);
    Png png;
    ASSERT_TRUE(readPng((dir.path() / "latest.png").string(), png));
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    EXPECT_EQ(png.at(0, 0), through565(0xCA3C3D));
    // Without LV_HEADLESS_SNAPSHOT_KEEP only the latest frame is kept.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "frame-000001.png"));
}

// A snapshot folder that cannot take the snapshots is refused with its cause, and no display is
// left behind.
TEST_F(Displays, DrmWithoutACardRefusesASnapshotFolderThatCannotBeWritten) {
    const std::filesystem::path file = dir.path() / "a-file";
    std::ofstream(file) << "x";
    const std::filesystem::path locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        std::string folder;
        const char* cause;
    };
    std::vector<Case> cases = {{(dir.path() / "missing").string(), "No such file or directory"},
                               {file.string(), "Not a directory"},
                               {(file / "below").string(), "Not a directory"}};
    // The superuser may write anywhere the file system allows.
    if (::geteuid() != 0) cases.push_back({locked.string(), "Permission denied"});
    for (const Case& c : cases) {
        EnvGuard snapshots("LV_HEADLESS_SNAPSHOT_DIR", c.folder);
        try {
            drivers::createDrmDisplay((dir.path() / "card0").string());
            ADD_FAILURE() << c.folder << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "snapshot folder '" + c.folder + "' (LV_HEADLESS_SNAPSHOT_DIR) cannot be written: " + c.cause);
        }
        EXPECT_EQ(lv_display_get_next(nullptr), nullptr) << c.folder;
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST_F(Displays, BadResolutionFallsBackToTheDefault) {
    const char* values[] = {"0x10", "10", "99999x10", "64x48junk", "x"};
    for (const char* value : values) {
        EnvGuard snapshots("LV_HEADLESS_SNAPSHOT_DIR", dir.path().string());
        EnvGuard resolution("LV_HEADLESS_RESOLUTION", value);
        lv_display_t* display = drivers::createDrmDisplay((dir.path() / "card0").string());
        EXPECT_EQ(lv_display_get_horizontal_resolution(display), 1024) << value;
        EXPECT_EQ(lv_display_get_vertical_resolution(display), 600) << value;
        lv_display_delete(display);
    }
}

// With LV_HEADLESS_SNAPSHOT_KEEP=1 every snapshot that differs from the last kept one is also kept
// as a numbered frame; an unchanged redraw adds none.
TEST_F(Displays, KeptFramesAreNumberedAndSkipRepeats) {
    EnvGuard snapshots("LV_HEADLESS_SNAPSHOT_DIR", dir.path().string());
    EnvGuard resolution("LV_HEADLESS_RESOLUTION", "40x30");
    EnvGuard interval("LV_HEADLESS_SNAPSHOT_INTERVAL_MS", "0");
    EnvGuard keep("LV_HEADLESS_SNAPSHOT_KEEP", "1");
    lv_display_t* display = drivers::createDrmDisplay((dir.path() / "card0").string());
    ASSERT_NE(display, nullptr);

    const std::uint32_t colours[] = {0xCA3C3D, 0xCA3C3D, 0x007BC1, 0x007BC1, 0xCA3C3D};
    std::uint32_t count = 0;
    for (std::uint32_t colour : colours) {
        paintScreen(display, colour);
        drivers::waitForSnapshots(display, ++count);
    }
    const std::pair<const char*, std::uint32_t> kept[] = {
        {"frame-000001.png", 0xCA3C3D}, {"frame-000002.png", 0x007BC1}, {"frame-000003.png", 0xCA3C3D}};
    for (const auto& [name, colour] : kept) {
        Png png;
        ASSERT_TRUE(readPng((dir.path() / name).string(), png)) << name;
        EXPECT_EQ(png.at(20, 15), through565(colour)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "frame-000004.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "frame-000000.png"));
}

// Kept frames are taken when a frame is flushed, not on a timer: frames drawn in quick succession
// are all kept, in order, with an index of their flush times; an unchanged redraw adds none.
TEST_F(Displays, EveryFlushedFrameIsKept) {
    EnvGuard snapshots("LV_HEADLESS_SNAPSHOT_DIR", dir.path().string());
    EnvGuard resolution("LV_HEADLESS_RESOLUTION", "40x30");
    EnvGuard interval("LV_HEADLESS_SNAPSHOT_INTERVAL_MS", "60000");
    EnvGuard keep("LV_HEADLESS_SNAPSHOT_KEEP", "1");
    lv_display_t* display = drivers::createDrmDisplay((dir.path() / "card0").string());
    ASSERT_NE(display, nullptr);
    const std::uint32_t colours[] = {0xCA3C3D, 0x007BC1, 0x007BC1, 0x2E7D32, 0xCA3C3D, 0x007BC1};
    for (std::uint32_t colour : colours) paintScreen(display, colour);
    lv_display_delete(display);  // writes what is still pending

    const std::uint32_t expected[] = {0xCA3C3D, 0x007BC1, 0x2E7D32, 0xCA3C3D, 0x007BC1};
    std::ifstream index(dir.path() / "frames.txt");
    long long previousMs = 0;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "frame-%06zu.png", i + 1);
        Png png;
        ASSERT_TRUE(readPng((dir.path() / name).string(), png)) << name;
        EXPECT_EQ(png.at(20, 15), through565(expected[i])) << name;
        std::string listed;
        long long ms = 0;
        ASSERT_TRUE(index >> listed >> ms) << name;
        EXPECT_EQ(listed, name);
        EXPECT_GE(ms, previousMs) << name;
        previousMs = ms;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "frame-000006.png"));
    std::string extra;
    EXPECT_FALSE(index >> extra) << extra;
}

TEST_F(Displays, KeepNeedsTheValueOne) {
    EnvGuard snapshots("LV_HEADLESS_SNAPSHOT_DIR", dir.path().string());
    EnvGuard resolution("LV_HEADLESS_RESOLUTION", "40x30");
    EnvGuard keep("LV_HEADLESS_SNAPSHOT_KEEP", "yes");
    lv_display_t* display = drivers::createDrmDisplay((dir.path() / "card0").string());
    paintScreen(display, 0x007BC1);
    drivers::waitForSnapshots(display, 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "latest.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "frame-000001.png"));
}

// A snapshot folder that fills up (a small file system of its own) is said once in the log, and
// once more when snapshots can be written again.
TEST_F(Displays, ASnapshotThatCannotBeWrittenIsLoggedOnceUntilWritingWorksAgain) {
    if (const std::string why = qvn::testing::enterPrivateNamespaces(); !why.empty()) {
        GTEST_SKIP() << "no private mount namespace here: " << why;
    }
    const std::filesystem::path folder = dir.path() / "small";
    std::filesystem::create_directory(folder);
    qvn::testing::checkedMount("tmpfs", folder, "tmpfs", 0, "size=256k");
    qvn::testing::MountGuard unmount(folder);

    displaytest::LogCapture log(displaytest::LogCapture::Levels::AsConfigured, "qvn-jkv-display-hmiManager");
    EnvGuard snapshots("LV_HEADLESS_SNAPSHOT_DIR", folder.string());
    EnvGuard resolution("LV_HEADLESS_RESOLUTION", "40x30");
    EnvGuard interval("LV_HEADLESS_SNAPSHOT_INTERVAL_MS", "0");
    lv_display_t* display = drivers::createDrmDisplay((dir.path() / "card0").string());
    ASSERT_NE(display, nullptr);
    std::uint32_t count = 0;
    paintScreen(display, 0xCA3C3D);
    drivers::waitForSnapshots(display, ++count);
    ASSERT_TRUE(std::filesystem::exists(folder / "latest.png"));

    // Fills the folder's file system.
    const std::filesystem::path filler = folder / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);

    const std::string failed = "Snapshot " + (folder / "latest.png").string() + " cannot be written: No space left on device";
    for (std::uint32_t colour : {0x007BC1u, 0x2E7D32u, 0xCA3C3Du}) {
        paintScreen(display, colour);
        drivers::waitForSnapshots(display, ++count);
    }
    EXPECT_EQ(log.count(failed), 1u) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(log.countContaining("written again"), 0u);
    Png png;
    ASSERT_TRUE(readPng((folder / "latest.png").string(), png));
    EXPECT_EQ(png.at(20, 15), through565(0xCA3C3D));  // the one before the folder filled up
    EXPECT_FALSE(std::filesystem::exists(folder / ".latest.png.tmp"));

    std::filesystem::remove(filler);
    for (std::uint32_t colour : {0x007BC1u, 0x2E7D32u}) {
        paintScreen(display, colour);
        drivers::waitForSnapshots(display, ++count);
    }
    EXPECT_EQ(log.count("Snapshots are written again to " + folder.string()), 1u)
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(log.count(failed), 1u);
    ASSERT_TRUE(readPng((folder / "latest.png").string(), png));
    EXPECT_EQ(png.at(20, 15), through565(0x2E7D32));
    lv_display_delete(display);
}

}  // namespace
