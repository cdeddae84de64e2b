// The evdev keypad: records from a FIFO become keypad states with the key codes unchanged, one change
// per read, bounded work per read pass, and LVGL's key events on top of it.

#include "qvn/display/drivers/EvdevKeypad.h"
#include "qvn/display/drivers/HeadlessDisplay.h"
#include "qvn/display/drivers/KeypadReader.h"

#include "LogCapture.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

using qvn::display::drivers::KeypadReader;

namespace {

struct Record {
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
};

input_event event(const Record& r) {
    input_event ev{};
    ev.type = r.type;
    ev.code = r.code;
    ev.value = r.value;
    return ev;
}

Record press(std::uint16_t code) { return {EV_KEY, code, 1}; }
Record release(std::uint16_t code) { return {EV_KEY, code, 0}; }
Record syn() { return {EV_SYN, SYN_REPORT, 0}; }

// A FIFO standing in for an input device; the reader's end is opened without blocking first, so
// the writer's end opens at once.
class Fifo {
public:
    Fifo() : path(dir.path() / "event0") {
        std::signal(SIGPIPE, SIG_IGN);
        if (::mkfifo(path.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo");
        }
    }
    ~Fifo() { closeWriter(); }
    int openReader() const { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
    void openWriter() { writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); }
    void closeWriter() {
        if (writer >= 0) {
            ::close(writer);
            writer = -1;
        }
    }
    void send(const std::vector<Record>& records) {
        for (const Record& r : records) {
            const input_event ev = event(r);
            ASSERT_EQ(::write(writer, &ev, sizeof(ev)), static_cast<ssize_t>(sizeof(ev)));
        }
    }
    ssize_t writeBytes(const void* bytes, std::size_t n) { return ::write(writer, bytes, n); }

    qvn::testing::TempDir dir;
    std::string path;
    int writer = -1;
};

struct Seen {
    std::uint32_t key;
    bool pressed;
    bool more;
    bool operator==(const Seen& o) const { return key == o.key && pressed == o.pressed && more == o.more; }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.key << (s.pressed ? ", pressed" : ", released") << (s.more ? ", more}" : "}");
}

// One read pass as LVGL makes it: read until the reader says there is no more.
std::vector<Seen> pass(KeypadReader& reader) {
    std::vector<Seen> seen;
    for (int guard = 0; guard < 1000; ++guard) {
        const KeypadReader::State s = reader.read();
        seen.push_back({s.key, s.pressed, s.more});
        if (!s.more) {
            break;
        }
    }
    return seen;
}

struct ReaderCase {
    const char* name;
    std::vector<Record> records;
    std::vector<Seen> expected;
};

class KeypadReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(KeypadReaderCases, OnePass) {
    Fifo fifo;
    KeypadReader reader(fifo.openReader());
    fifo.openWriter();
    fifo.send(GetParam().records);
    EXPECT_EQ(pass(reader), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, KeypadReaderCases,
    ::testing::Values(
        ReaderCase{"SideKeyPressedAndReleasedInOnePeriod",
                   {press(615), syn(), release(615), syn()},
                   {{615, true, true}, {615, false, true}, {615, false, false}}},
        // Codes that LVGL also uses for its own keys' meaning arrive as the Linux codes.
        ReaderCase{"EnterAndUpKeepTheirLinuxCodes",
                   {press(28), release(28), press(103)},
                   {{28, true, true}, {28, false, true}, {103, true, true}, {103, true, false}}},
        ReaderCase{"AllFourSideKeys",
                   {press(614), release(614), press(615), release(615), press(616), release(616), press(617),
                    release(617)},
                   {{614, true, true},
                    {614, false, true},
                    {615, true, true},
                    {615, false, true},
                    {616, true, true},
                    {616, false, true},
                    {617, true, true},
                    {617, false, true},
                    {617, false, false}}},
        // A keypad holds one key: the held one is released before the next one is pressed.
        ReaderCase{"AnotherKeyWhileOneIsDown",
                   {press(616), press(614), release(616), release(614)},
                   {{616, true, true}, {616, false, true}, {614, true, true}, {614, false, true}, {614, false, false}}},
        ReaderCase{"AutoRepeatOtherTypesAndStrayReleasesChangeNothing",
                   {release(617), press(617), {EV_KEY, 617, 2}, {EV_MSC, MSC_SCAN, 5}, {EV_REL, REL_X, 2147483647},
                    {EV_KEY, 617, -7}, release(614)},
                   {{617, true, true}, {617, true, false}}},
        ReaderCase{"NothingWritten", {}, {{0, false, false}}}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(KeypadReader, HalfWrittenRecordWaitsForTheRest) {
    Fifo fifo;
    KeypadReader reader(fifo.openReader());
    fifo.openWriter();
    const input_event ev = event(press(617));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&ev);
    ASSERT_EQ(fifo.writeBytes(bytes, 5), 5);
    EXPECT_EQ(pass(reader), (std::vector<Seen>{{0, false, false}}));
    ASSERT_EQ(fifo.writeBytes(bytes + 5, sizeof(ev) - 5), static_cast<ssize_t>(sizeof(ev) - 5));
    EXPECT_EQ(pass(reader), (std::vector<Seen>{{617, true, true}, {617, true, false}}));
}

// A FIFO whose writer went can tell no release: the key held is let go, once; the writer's end is
// no loss of the device (nothing logged), and the next writer is read.
TEST(KeypadReader, WriterGoneReleasesAHeldKeyOnceAndTheNextWriterIsRead) {
    displaytest::LogCapture log(displaytest::LogCapture::Levels::All, "qvn-jkv-display-hmiManager");
    Fifo fifo;
    KeypadReader reader(fifo.openReader(), fifo.path);
    fifo.openWriter();
    fifo.send({press(614)});
    fifo.closeWriter();
    EXPECT_EQ(pass(reader), (std::vector<Seen>{{614, true, true}, {614, false, true}, {614, false, false}}));
    EXPECT_EQ(pass(reader), (std::vector<Seen>{{614, false, false}}));
    fifo.openWriter();
    fifo.send({press(615)});
    EXPECT_EQ(pass(reader), (std::vector<Seen>{{615, true, true}, {615, true, false}}));
    EXPECT_TRUE(log.lines().empty());
}

// A device that answers a read with an error (an unplugged input device answers ENODEV) has lost
// its keys: the key held is released once, the loss logged once, however often it is read again.
struct LossCase {
    const char* name;
    int (*broken)(const std::string& folder);  // a descriptor whose reads fail
    const char* error;
};

class KeypadReaderLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(KeypadReaderLoss, HeldKeyReleasedOnceAndTheLossLoggedOnce) {
    displaytest::LogCapture log(displaytest::LogCapture::Levels::AsConfigured, "qvn-jkv-display-hmiManager");
    Fifo fifo;
    const int fd = fifo.openReader();
    KeypadReader reader(fd, fifo.path);
    fifo.openWriter();
    fifo.send({press(616)});
    EXPECT_EQ(pass(reader), (std::vector<Seen>{{616, true, true}, {616, true, false}}));

    const int broken = GetParam().broken(fifo.dir.path().string());
    ASSERT_GE(broken, 0);
    ASSERT_EQ(::dup2(broken, fd), fd);  // the reader's device fails from now on
    ::close(broken);
    EXPECT_EQ(pass(reader), (std::vector<Seen>{{616, false, true}, {616, false, false}}));
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(pass(reader), (std::vector<Seen>{{616, false, false}}));
    }
    EXPECT_EQ(log.count("Key input device " + fifo.path + " lost: " + GetParam().error), 1u);
    EXPECT_EQ(log.lines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, KeypadReaderLoss,
    ::testing::Values(LossCase{"IsADirectory",
                               [](const std::string& folder) { return ::open(folder.c_str(), O_RDONLY | O_CLOEXEC); },
                               "Is a directory"},
                      LossCase{"NotReadable",
                               [](const std::string& folder) { return ::open(folder.c_str(), O_PATH | O_CLOEXEC); },
                               "Bad file descriptor"}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// A device that never runs dry: every pass ends after a bounded number of changes, and the
// changes left over come in the next pass, none lost.
TEST(KeypadReader, AFloodOfChangesIsSpreadOverPasses) {
    Fifo fifo;
    KeypadReader reader(fifo.openReader());
    fifo.openWriter();
    std::vector<Record> flood;
    for (int i = 0; i < 40; ++i) {
        flood.push_back(press(615));
        flood.push_back(release(615));
    }
    fifo.send(flood);
    std::size_t changes = 0;
    for (int p = 0; p < 10; ++p) {
        const std::vector<Seen> seen = pass(reader);
        ASSERT_LE(seen.size(), KeypadReader::maxChangesPerPass + 1);
        changes += seen.size() - 1;
    }
    EXPECT_EQ(changes, flood.size());
}

// /dev/zero never runs dry and holds nothing but empty records: each read stops after a bounded
// number of them.
TEST(KeypadReader, ANeverEndingDeviceDoesNotHoldTheRead) {
    KeypadReader reader(::open("/dev/zero", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(pass(reader), (std::vector<Seen>{{0, false, false}}));
    }
}

// LVGL on top: a headless display (LVGL reads no input device without one) and a focused object
// of a group that records its key events.
class EvdevKeypad : public ::testing::Test {
protected:
    void SetUp() override {
        lv_init();
        display = qvn::display::drivers::createHeadlessDisplay(64, 64);
        ASSERT_NE(display, nullptr);
        keypad = qvn::display::drivers::createEvdevKeypad(fifo.path);
        ASSERT_NE(keypad, nullptr);
        fifo.openWriter();
        ASSERT_GE(fifo.writer, 0);
        group = lv_group_create();
        lv_obj_t* obj = lv_obj_create(lv_screen_active());
        lv_group_add_obj(group, obj);
        lv_indev_set_group(keypad, group);
        lv_obj_add_event_cb(
            obj,
            [](lv_event_t* e) {
                static_cast<std::vector<std::uint32_t>*>(lv_event_get_user_data(e))
                    ->push_back(lv_indev_get_key(lv_indev_active()));
            },
            LV_EVENT_KEY, &keys);
    }
    void TearDown() override { lv_deinit(); }

    Fifo fifo;
    lv_display_t* display = nullptr;
    lv_indev_t* keypad = nullptr;
    lv_group_t* group = nullptr;
    std::vector<std::uint32_t> keys;
};

TEST_F(EvdevKeypad, KeyCodesReachTheFocusedObjectUnchanged) {
    fifo.send({press(614), syn(), release(614), syn(), press(28), release(28), press(103), release(103), press(617),
               release(617)});
    lv_indev_read(keypad);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{614, 28, 103, 617}));
    EXPECT_EQ(lv_indev_get_state(keypad), LV_INDEV_STATE_RELEASED);
}

TEST_F(EvdevKeypad, ChangeOfKeyIsAReleaseThenAPress) {
    fifo.send({press(616)});
    lv_indev_read(keypad);
    fifo.send({press(614)});
    lv_indev_read(keypad);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{616, 614}));
    EXPECT_EQ(lv_indev_get_state(keypad), LV_INDEV_STATE_PRESSED);
    EXPECT_EQ(lv_indev_get_key(keypad), 614u);
}

// A key held when its device goes stops acting: LVGL neither repeats it nor keeps it pressed.
TEST_F(EvdevKeypad, HeldKeyStopsWhenItsDeviceGoes) {
    fifo.send({press(616)});
    lv_indev_read(keypad);
    fifo.closeWriter();
    for (int step = 0; step < 40; ++step) {  // 4 s, ten times LVGL's long press
        lv_tick_inc(100);
        lv_indev_read(keypad);
    }
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{616}));
    EXPECT_EQ(lv_indev_get_state(keypad), LV_INDEV_STATE_RELEASED);
}

TEST_F(EvdevKeypad, TimerHandlerReturnsOnANeverEndingDevice) {
    lv_indev_t* zero = qvn::display::drivers::createEvdevKeypad("/dev/zero");
    ASSERT_NE(zero, nullptr);
    lv_indev_read(zero);
    lv_tick_inc(100);
    lv_timer_handler();
    EXPECT_EQ(lv_indev_get_state(zero), LV_INDEV_STATE_RELEASED);
}

TEST(EvdevKeypadOpen, MissingPathGivesNoKeypad) {
    qvn::testing::TempDir dir;
    lv_init();
    EXPECT_EQ(qvn::display::drivers::createEvdevKeypad((dir.path() / "missing").string()), nullptr);
    lv_deinit();
}

// However the keypad ends, the device is closed: the FIFO's writer then finds no reader left (and
// the sanitizer builds see no leak or double free).
enum class KeypadEnd { DriverDelete, IndevDelete, Deinit };

class KeypadEndTest : public ::testing::TestWithParam<KeypadEnd> {};

TEST_P(KeypadEndTest, DeviceIsClosed) {
    Fifo fifo;
    lv_init();
    ASSERT_NE(qvn::display::drivers::createHeadlessDisplay(16, 16), nullptr);
    lv_indev_t* keypad = qvn::display::drivers::createEvdevKeypad(fifo.path);
    ASSERT_NE(keypad, nullptr);
    fifo.openWriter();
    const char byte = 0;
    ASSERT_EQ(fifo.writeBytes(&byte, 1), 1);
    switch (GetParam()) {
        case KeypadEnd::DriverDelete:
            qvn::display::drivers::deleteEvdevKeypad(keypad);
            break;
        case KeypadEnd::IndevDelete:
            lv_indev_delete(keypad);
            break;
        case KeypadEnd::Deinit:
            lv_deinit();
            break;
    }
    EXPECT_EQ(fifo.writeBytes(&byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    if (GetParam() != KeypadEnd::Deinit) {
        lv_deinit();
    }
}

INSTANTIATE_TEST_SUITE_P(ByPath, KeypadEndTest,
                         ::testing::Values(KeypadEnd::DriverDelete, KeypadEnd::IndevDelete, KeypadEnd::Deinit),
                         [](const ::testing::TestParamInfo<KeypadEnd>& info) {
                             switch (info.param) {
                                 case KeypadEnd::DriverDelete:
                                     return std::string("DeleteEvdevKeypad");
                                 case KeypadEnd::IndevDelete:
                                     return std::string("LvIndevDelete");
                                 case KeypadEnd::Deinit:
                                     break;
                             }
                             return std::string("LvDeinit");
                         });

}  // namespace
