// Overlay: number formats, the clock in a time zone, the bars' texts and the clock thread.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <future>
#include <memory>
#include <thread>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "Overlay.h"
#include "OverlayBars.h"
#include "Styles.h"
#include "Ui.h"
#include "UiTestSupport.h"

using namespace qvn::display;
using namespace std::chrono_literals;
using uitest::FakeModel;
using uitest::LogCapture;
using uitest::waitFor;

namespace {

std::string labelText(lv_obj_t* label) {
    LvglLockGuard lock;
    return lv_label_get_text(label);
}

lv_area_t coordsOf(lv_obj_t* obj) {
    lv_area_t area;
    lv_obj_update_layout(obj);
    lv_obj_get_coords(obj, &area);
    return area;
}

}  // namespace

TEST(OverlayFormat, Duration) {
    const struct {
        long long seconds;
        const char* text;
    } cases[] = {{0, "00h00m00s"},       {59, "00h00m59s"},  {3600, "01h00m00s"},
                 {3725, "01h02m05s"},    {360000, "100h00m00s"}, {-5, "00h00m-5s"},
                 // The longest transaction, and what all ones stands for: past 32 bits.
                 {4294967294LL, "1193046h28m14s"}, {9223372036854775807LL, "2562047788015215h30m07s"}};
    for (const auto& c : cases) EXPECT_EQ(formatDuration(std::chrono::seconds(c.seconds)), c.text) << c.seconds;
}

TEST(OverlayFormat, FixedPoint) {
    EXPECT_EQ(toFixedString(1234.5678, 2), "1234.57");
    EXPECT_EQ(toFixedString(0.125, 2), "0.12");
    EXPECT_EQ(toFixedString(0.0, 2), "0.00");
    EXPECT_EQ(toFixedString(7.0, 0), "7");
    EXPECT_EQ(toFixedString(22.5f, 1), "22.5");
    EXPECT_EQ(toFixedString(-1.005, 3), "-1.005");
}

TEST(OverlayClock, LocalTimeInPosixZones) {
    const std::time_t nineOFiveUtc = 9 * 3600 + 5 * 60 + 59;  // 1970-01-01 09:05:59 UTC
    const struct {
        const char* zone;
        std::time_t time;
        const char* text;
    } cases[] = {
        {"UTC0", nineOFiveUtc, "09:05"},
        {"UTC0", 86400, "00:00"},
        {"CET-1", nineOFiveUtc - 3600, "09:05"},
        {"<+0530>-5:30", nineOFiveUtc - 5 * 3600 - 30 * 60, "09:05"},
        {"EST5", nineOFiveUtc + 5 * 3600, "09:05"},
        {"UTC0", nineOFiveUtc, "09:05"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatClock(c.zone, c.time), c.text) << c.zone;
}

// The clock shows the right local time up to the end of the unsigned 32-bit seconds (2106),
// including summer time changes, also where time_t ends in 2038.
TEST(OverlayClock, LocalTimeAfter2038) {
    const char* const cet = "CET-1CEST,M3.5.0,M10.5.0/3";
    const struct {
        const char* zone;
        std::int64_t time;
        const char* text;
    } cases[] = {
        {"UTC0", 2147483648, "03:14"},           // 2038-01-19 03:14:08
        {"UTC0", 4294967295, "06:28"},           // 2106-02-07 06:28:15
        {cet, 4294967295, "07:28"},
        {"<-03>3", 4294967295, "03:28"},
        {cet, 2531953800, "01:30"},              // 2050-03-27 00:30 UTC, before the change
        {cet, 2531957400, "03:30"},              // 01:30 UTC, after it
        {cet, 4105512000, "13:00"},              // 2100-02-05 12:00 UTC
        {cet, 4109877000, "01:30"},              // 2100-03-28 00:30 UTC (2100 is not a leap year)
        {cet, 4109880600, "03:30"},
        {cet, 4128625800, "02:30"},              // 2100-10-31 00:30 UTC, still summer time
        {cet, 4128629400, "02:30"},              // 01:30 UTC, winter time again
        {"EST5EDT,M3.2.0,M11.1.0", 4119480000, "00:00"},  // 2100-07-17 04:00 UTC
    };
    for (const auto& c : cases) EXPECT_EQ(formatClock(c.zone, c.time), c.text) << c.zone << " " << c.time;
    const std::tm local = localTimeIn(cet, 4128625800);
    EXPECT_EQ(local.tm_year, 200);
    EXPECT_EQ(local.tm_mon, 9);
    EXPECT_EQ(local.tm_mday, 31);
    EXPECT_EQ(local.tm_isdst, 1);
}

TEST(OverlayClock, TimeZoneIsSetOnlyWhenItChanges) {
    formatClock("UTC0", 0);
    ASSERT_STREQ(std::getenv("TZ"), "UTC0");
    // Someone else's value stays as long as the zone asked for does not change.
    ::setenv("TZ", "CET-1", 1);
    formatClock("UTC0", 0);
    EXPECT_STREQ(std::getenv("TZ"), "CET-1");
    formatClock("EST5", 0);
    EXPECT_STREQ(std::getenv("TZ"), "EST5");
}

TEST(OverlayClock, OnlyTimeZoneNamesAreUsed) {
    for (const char* zone : {"", "UTC", "UTC0", "Europe/Paris", ":Europe/Paris", "America/Argentina/Buenos_Aires",
                             "Etc/GMT+5", "CET-1CEST,M3.5.0,M10.5.0/3", "<+0530>-5:30"}) {
        EXPECT_TRUE(isTimeZoneName(zone)) << zone;
    }
    for (const char* zone : {"/etc/shadow", ":/dev/zero", "../../../../tmp/x", "Europe/../../x", "Europe/./Paris",
                             "..", "Europe/Paris\n", "Europe Paris"}) {
        EXPECT_FALSE(isTimeZoneName(zone)) << zone;
    }
    EXPECT_FALSE(isTimeZoneName(std::string(256, 'A')));
}

// A time zone from the data store that names a FIFO: the clock does not open it (opening it would
// block until a writer comes) and shows UTC.
TEST(OverlayClock, TimeZoneNamingAFifoDoesNotBlock) {
    char pattern[] = "/tmp/quillon-tz-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string fifo = std::string(pattern) + "/zone";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string climb;
    for (int i = 0; i < 16; ++i) climb += "../";
    for (const std::string& zone : {fifo, ":" + fifo, climb + fifo.substr(1)}) {
        SCOPED_TRACE(zone);
        auto text = std::make_shared<std::promise<std::string>>();
        std::thread([zone, text] { text->set_value(formatClock(zone, 3600)); }).detach();
        auto result = text->get_future();
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the clock blocked on the FIFO";
            // A writer that comes and goes frees the blocked reader.
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_EQ(result.get(), "01:00");
    }
    ::unlink(fifo.c_str());
    ::rmdir(pattern);
}

TEST(OverlayClock, ConcurrentReadersEachGetTheirZone) {
    const std::time_t noonUtc = 12 * 3600;
    const struct {
        const char* zone;
        const char* text;
    } zones[] = {{"UTC0", "12:00"}, {"CET-1", "13:00"}, {"EST5", "07:00"}, {"<+0530>-5:30", "17:30"}};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const auto& z : zones) {
        threads.emplace_back([&wrong, z, noonUtc] {
            for (int i = 0; i < 300; ++i) {
                if (formatClock(z.zone, noonUtc) != z.text) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.edit([](Station& s, Cluster&, std::map<std::uint32_t, Evse>&) {
            s.friendlyName = "Station 42";
            s.timezone = "UTC0";
            s.specifications.topology = Topology::AC;
            s.specifications.commercialPower = "22 kW";
        });
        uiSetModel(&model);
        // Styles are filled once per program.
        static const int stylesFilled = [] {
            LvglLockGuard lock;
            return stylesInit();
        }();
        (void)stylesFilled;
    }
    void TearDown() override {
        {
            LvglLockGuard lock;
            lv_obj_clean(lv_display_get_layer_top(lv_display_get_default()));
        }
        uiSetModel(nullptr);
    }
    FakeModel model;
};

TEST_F(OverlayTest, TopBarShowsTypePowerAndClock) {
    OverlayBars bars;
    LogCapture log;
    {
        LvglLockGuard lock;
        overlayBarsCreate(&bars);
    }
    EXPECT_EQ(labelText(bars.power.typeLabel), "AC");
    EXPECT_EQ(labelText(bars.power.powerLabel), "22 kW");
    const std::string clock = labelText(bars.clockLabel);
    ASSERT_EQ(clock.size(), 5u);
    EXPECT_TRUE(clock[2] == ':' && std::isdigit(clock[0]) && std::isdigit(clock[1]) && std::isdigit(clock[3]) &&
                std::isdigit(clock[4]))
        << clock;
    {
        LvglLockGuard lock;
        const lv_area_t type = coordsOf(bars.power.typeLabel);
        const lv_area_t power = coordsOf(bars.power.powerLabel);
        EXPECT_EQ(power.x1, type.x2 + 1 + 8);
    }

    const struct {
        Topology topology;
        const char* type;
        std::size_t errors;
    } cases[] = {{Topology::DC, "DC", 0}, {static_cast<Topology>(0), "", 1}, {Topology::AC, "AC", 0}};
    for (const auto& c : cases) {
        model.edit([&c](Station& s, Cluster&, std::map<std::uint32_t, Evse>&) { s.specifications.topology = c.topology; });
        log.clear();
        {
            LvglLockGuard lock;
            overlayBarsUpdate(&bars);
        }
        EXPECT_EQ(labelText(bars.power.typeLabel), c.type);
        EXPECT_EQ(log.count("Error topology unknown UNKNOWN"), c.errors);
    }
}

TEST_F(OverlayTest, OverlayFollowsTheModel) {
    LogCapture log;
    ASSERT_EQ(uiOverlayInit(), 0);
    EXPECT_EQ(model.subscriberCount(), 1u);
    lv_obj_t* topLayer = lv_display_get_layer_top(lv_display_get_default());
    lv_obj_t* topBar = nullptr;
    lv_obj_t* stationBar = nullptr;
    {
        LvglLockGuard lock;
        ASSERT_EQ(lv_obj_get_child_count(topLayer), 2u);
        topBar = lv_obj_get_child(topLayer, 0);
        stationBar = lv_obj_get_child(topLayer, 1);
    }
    lv_obj_t* clock = lv_obj_get_child(topBar, 0);
    lv_obj_t* icon = lv_obj_get_child(stationBar, 0);
    lv_obj_t* name = lv_obj_get_child(stationBar, 1);
    EXPECT_EQ(labelText(name), "Station 42");
    auto iconCentredOnName = [&] {
        LvglLockGuard lock;
        const lv_area_t i = coordsOf(icon);
        const lv_area_t n = coordsOf(name);
        return (i.y1 + i.y2) / 2 == (n.y1 + n.y2) / 2 || (i.y1 + i.y2 + 1) / 2 == (n.y1 + n.y2 + 1) / 2;
    };
    EXPECT_TRUE(iconCentredOnName());

    // A change of the EVSE only: the station bar stays as it is.
    model.setState(TransactionState::Charging);
    model.notify();
    EXPECT_EQ(labelText(name), "Station 42");
    EXPECT_TRUE(iconCentredOnName());

    // A new time zone reaches the clock within about a second, without a notification.
    const std::string before = labelText(clock);
    model.edit([](Station& s, Cluster&, std::map<std::uint32_t, Evse>&) { s.timezone = "<+0130>-1:30"; });
    EXPECT_TRUE(waitFor([&] { return labelText(clock) != before; }));

    model.edit([](Station& s, Cluster&, std::map<std::uint32_t, Evse>&) { s.friendlyName = "Quay 7"; });
    model.notify();
    EXPECT_EQ(labelText(name), "Quay 7");
    {
        LvglLockGuard lock;
        const lv_area_t i = coordsOf(icon);
        const lv_area_t n = coordsOf(name);
        EXPECT_EQ(i.y1, n.y1);   // level with the top of the name now
        EXPECT_EQ(i.x2 + 1 + 8, n.x1);
    }

    uiOverlayStop();
    uiOverlayJoin();
    EXPECT_EQ(model.subscriberCount(), 0u);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new uitest::LvglEnvironment);
    return RUN_ALL_TESTS();
}
