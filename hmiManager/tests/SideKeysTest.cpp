#include "SideKeys.h"

#include "Sandbox.h"

#include <linux/input.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace sidekeys = qvn::display::sidekeys;
using qvn::testing::TempDir;
using qvn::testing::writeFile;

namespace {

TEST(hmiSideKeys, NamesMatchExactly) {
    EXPECT_TRUE(sidekeys::isSideKeyDeviceName("gpio_hmi_buttons"));
    EXPECT_TRUE(sidekeys::isSideKeyDeviceName("Quorvane remote display"));
    EXPECT_FALSE(sidekeys::isSideKeyDeviceName("gpio_hmi_buttons "));
    EXPECT_FALSE(sidekeys::isSideKeyDeviceName("Gpio_hmi_buttons"));
    EXPECT_FALSE(sidekeys::isSideKeyDeviceName(""));
}

// The scan against a folder of fake devices whose names come from a table.
TEST(hmiSideKeys, ScanAttachesEveryExactMatchAndSkipsTheRest) {
    TempDir dir;
    const std::map<std::string, std::string> names{
        {"event0", "gpio_hmi_buttons"},
        {"event1", "gpio_hmi_buttons "},
        {"event2", "Quorvane remote display"},
        {"event3", "AT Translated Set 2 keyboard"},
        {"event4", "gpio_hmi_buttons"},
        {"mice", ""},
    };
    for (const auto& [file, name] : names) {
        writeFile(dir.path() / file, "");
    }
    // A folder named like a device is skipped without being read.
    std::filesystem::create_directory(dir.path() / "by-path");

    std::vector<std::string> read;
    std::vector<std::pair<std::string, std::string>> matched;
    sidekeys::scanSideKeyDevices(
        dir.path(),
        [&](const std::filesystem::path& path, const std::string& name) {
            matched.emplace_back(path.filename().string(), name);
        },
        [&](const std::filesystem::path& path) {
            read.push_back(path.filename().string());
            return names.at(path.filename().string());
        });

    std::sort(matched.begin(), matched.end());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"event0", "gpio_hmi_buttons"}, {"event2", "Quorvane remote display"}, {"event4", "gpio_hmi_buttons"}};
    EXPECT_EQ(matched, expected);
    EXPECT_EQ(std::count(read.begin(), read.end(), "by-path"), 0);
    EXPECT_EQ(read.size(), names.size());
}

TEST(hmiSideKeys, MissingFolderThrows) {
    TempDir dir;
    EXPECT_THROW(sidekeys::scanSideKeyDevices(
                     dir.path() / "missing", [](const auto&, const auto&) {},
                     [](const auto&) { return std::string(); }),
                 std::filesystem::filesystem_error);
}

TEST(hmiSideKeys, NameReadLeavesRoomForTheTerminator) {
    TempDir dir;
    writeFile(dir.path() / "event0", "");
    unsigned long seenRequest = 0;
    // A device with a very long name fills every byte it is allowed to.
    const std::string name = sidekeys::readInputDeviceName(dir.path() / "event0",
                                                           [&](int, unsigned long request, char* buffer) {
                                                               seenRequest = request;
                                                               const auto length = _IOC_SIZE(request);
                                                               std::fill(buffer, buffer + length, 'k');
                                                               return static_cast<int>(length);
                                                           });
    EXPECT_EQ(seenRequest, static_cast<unsigned long>(EVIOCGNAME(255)));
    EXPECT_EQ(name, std::string(255, 'k'));
}

TEST(hmiSideKeys, NameOfSomethingThatIsNoInputDeviceIsEmpty) {
    TempDir dir;
    writeFile(dir.path() / "event0", "not a device");
    EXPECT_EQ(sidekeys::readInputDeviceName(dir.path() / "event0"), "");
    EXPECT_EQ(sidekeys::readInputDeviceName(dir.path() / "missing"), "");
}

}  // namespace
