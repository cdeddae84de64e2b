// The hand-over under the kernel's rules for DRM master: the display program and the splash
// screen each run as root or as the hand-over's user without capabilities, on a card with the
// rules of each kernel range, through each way a start-up can go. Every case ends with
// exactly one DRM master, the live display program (or, when it ended, the splash screen that
// took the display back), and with the panel lit by that program's own picture, although
// neither draws after its start.

#include "HandoverHarness.h"

#include <algorithm>
#include <ostream>
#include <random>
#include <sstream>

namespace {

using namespace handovertest;
using handover::Step;

enum class Way {
    Normal,                      // the splash screen serves, then the display program starts
    DisplayBeforeSplashServes,   // the display program starts while the splash screen holds master, not yet serving
    NoSplash,                    // no splash screen at all
    SplashKilledBeforeRelease,   // killed once it has the TakeOver, before it lets master go
    SplashKilledAfterRelease,    // killed right after it let master go, before its reply
    DisplayKilledAndRestarted,   // the display program, once master, killed and started again
    BootRace,                    // both started at once, in a random order
    DisplayEndsAfterModeSet,     // the display program ends right after it showed its picture, before
                                 // the splash screen's pause is over: the splash screen takes the display back
    DisplayMasterLate,           // the splash screen holds master and never serves; killed after the display
                                 // program's first try, which becomes master on a later one
};

struct Cell {
    fake_drm_kernel kernel;
    bool displayAsUser;
    bool splashAsUser;
    Way way;
};

std::string kernelName(fake_drm_kernel kernel) {
    switch (kernel) {
        case FAKE_DRM_KERNEL_BEFORE_5_8:
            return "before_5_8";
        case FAKE_DRM_KERNEL_5_8:
            return "5_8_to_6_3";
        case FAKE_DRM_KERNEL_6_4:
            return "6_4_to_6_6_8";
        case FAKE_DRM_KERNEL_6_7:
            return "6_6_9_and_6_7_on";
    }
    return "unknown";
}

std::string wayName(Way way) {
    static const char* const names[] = {"normal",
                                        "display_before_splash_serves",
                                        "no_splash",
                                        "splash_killed_before_release",
                                        "splash_killed_after_release",
                                        "display_killed_and_restarted",
                                        "boot_race",
                                        "display_ends_after_mode_set",
                                        "display_master_late"};
    return names[static_cast<int>(way)];
}

std::string cellName(const Cell& c) {
    std::string name = "kernel_" + kernelName(c.kernel) + "_display_" + (c.displayAsUser ? "user" : "root");
    if (c.way != Way::NoSplash) {
        name += std::string("_splash_") + (c.splashAsUser ? "user" : "root");
    }
    return name + "_" + wayName(c.way);
}

void PrintTo(const Cell& c, std::ostream* os) { *os << cellName(c); }

std::size_t linesContaining(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

class hmiHandoverMaster : public HandoverHarness, public ::testing::WithParamInterface<Cell> {
protected:
    void SetUp() override {
        HandoverHarness::SetUp();
        if (IsSkipped()) {
            return;
        }
        settings_.replyTimeout = 300ms;
        settings_.holderWait = 400ms;
        // The programs of the hand-over's user write their calls too.
        for (const auto& log : {serverLog(), clientLog()}) {
            qvn::testing::writeFile(log, "");
            std::filesystem::permissions(log, std::filesystem::perms::all & ~std::filesystem::perms::owner_exec &
                                                  ~std::filesystem::perms::group_exec &
                                                  ~std::filesystem::perms::others_exec);
        }
    }

    // Asks until the display program says it is master (bounded); its last answer.
    static int eventuallyMaster(const MasterQuery& query) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        int answer = query();
        while (answer == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            answer = query();
        }
        return answer;
    }

    std::string why() const {
        return describePanel() + "\nsplash screen: " + qvn::testing::readFile(serverErr()) + "\nits DRM calls:\n" +
               qvn::testing::readFile(serverLog()) + "display program: " +
               qvn::testing::readFile(clientErr()) + "\nits DRM calls:\n" +
               qvn::testing::readFile(clientLog());
    }
};

TEST_P(hmiHandoverMaster, EndsWithOneMasterShowingItsPicture) {
    const Cell& c = GetParam();
    ASSERT_EQ(fake_drm_set_kernel(card().c_str(), c.kernel), 0);

    Parking parking;
    Program splash;
    splash.asQueueUser = c.splashAsUser;
    Program display;
    display.asQueueUser = c.displayAsUser;
    switch (c.way) {
        case Way::DisplayBeforeSplashServes:
        case Way::DisplayMasterLate:
            splash.opened = parking.here();
            break;
        case Way::DisplayEndsAfterModeSet:
            // Held before its pause until the display program has ended.
            splash.adjust = [&parking](handover::Settings& s) { s.step = parking.hook(Step::ServerStopped); };
            display.endOnceMaster = true;
            break;
        case Way::SplashKilledBeforeRelease:
        case Way::SplashKilledAfterRelease: {
            const Step at = c.way == Way::SplashKilledBeforeRelease ? Step::ServerTakeOver : Step::ServerDropped;
            splash.adjust = [&parking, at](handover::Settings& s) { s.step = parking.hook(at); };
            break;
        }
        default:
            break;
    }
    // As brisel does, the splash screen tries the client side first (nobody serves at boot).
    const auto startSplash = [&] { return forkSplash(serverErr(), splash, true, serverLog()); };

    auto query = std::make_unique<MasterQuery>();
    pid_t splashPid = -1;
    pid_t displayPid = -1;
    int displaysStarted = 1;
    int expectedSplashStatus = 0;  // -1: not looked at
    bool splashTakesBack = false;
    switch (c.way) {
        case Way::Normal:
            splashPid = startSplash();
            ASSERT_TRUE(waitUntilServing());
            displayPid = forkDisplayProgram(display, query.get());
            break;
        case Way::DisplayBeforeSplashServes:
            splashPid = startSplash();
            ASSERT_TRUE(parking.waitUntilParked());
            displayPid = forkDisplayProgram(display, query.get());
            // Its first try is over: the splash screen still holds master.
            EXPECT_EQ((*query)(), 0) << why();
            parking.release();
            break;
        case Way::NoSplash:
            displayPid = forkDisplayProgram(display, query.get());
            expectedSplashStatus = -1;
            break;
        case Way::SplashKilledBeforeRelease:
        case Way::SplashKilledAfterRelease:
            splashPid = startSplash();
            ASSERT_TRUE(waitUntilServing());
            displayPid = forkDisplayProgram(display, query.get());
            ASSERT_TRUE(parking.waitUntilParked()) << why();
            ::kill(splashPid, SIGKILL);
            expectedSplashStatus = 128 + SIGKILL;
            break;
        case Way::DisplayKilledAndRestarted:
            splashPid = startSplash();
            ASSERT_TRUE(waitUntilServing());
            displayPid = forkDisplayProgram(display, query.get());
            ASSERT_EQ(eventuallyMaster(*query), 1) << why();
            ::kill(displayPid, SIGKILL);
            ASSERT_EQ(exitStatus(displayPid), 128 + SIGKILL);
            query = std::make_unique<MasterQuery>();
            displayPid = forkDisplayProgram(display, query.get());
            displaysStarted = 2;
            break;
        case Way::BootRace: {
            const unsigned seed = std::random_device{}();
            std::mt19937 random(seed);
            const bool splashFirst = (random() & 1u) != 0;
            const auto gap = std::chrono::microseconds(random() % 20000);
            SCOPED_TRACE("seed " + std::to_string(seed));
            RecordProperty("seed", std::to_string(seed));
            if (splashFirst) {
                splashPid = startSplash();
                std::this_thread::sleep_for(gap);
                displayPid = forkDisplayProgram(display, query.get());
            } else {
                displayPid = forkDisplayProgram(display, query.get());
                std::this_thread::sleep_for(gap);
                splashPid = startSplash();
            }
            // A splash screen that came last serves on: the display program never asks again.
            expectedSplashStatus = -1;
            break;
        }
        case Way::DisplayEndsAfterModeSet:
            splashPid = startSplash();
            ASSERT_TRUE(waitUntilServing());
            displayPid = forkDisplayProgram(display);
            ASSERT_TRUE(parking.waitUntilParked()) << why();
            ASSERT_EQ(exitStatus(displayPid), 0) << why();
            parking.release();
            splashTakesBack = true;
            break;
        case Way::DisplayMasterLate:
            splashPid = startSplash();
            ASSERT_TRUE(parking.waitUntilParked());
            displayPid = forkDisplayProgram(display, query.get());
            EXPECT_EQ((*query)(), 0) << why();
            ::kill(splashPid, SIGKILL);
            expectedSplashStatus = 128 + SIGKILL;
            break;
    }

    if (splashTakesBack) {
        // The display is the splash screen's again: it serves on, master, showing its picture.
        EXPECT_TRUE(eventuallyLitByMaster(splashPid, kSplashColour)) << why();
        EXPECT_TRUE(running(splashPid));
        EXPECT_TRUE(waitUntilServing());
        EXPECT_EQ(linesContaining(qvn::testing::readFile(serverErr()), "serving the hand-over queue again"), 1u)
            << why();
    } else {
        EXPECT_EQ(eventuallyMaster(*query), 1) << why();
        EXPECT_TRUE(eventuallyLitByMaster(displayPid, kDisplayColour)) << why();
        EXPECT_TRUE(running(displayPid));
        if (expectedSplashStatus != -1) {
            EXPECT_EQ(exitStatus(splashPid), expectedSplashStatus) << why();
        }
    }
    EXPECT_EQ(cardHasMaster(), 1);
    if (c.way == Way::DisplayMasterLate) {
        // Logged once the picture is shown.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (linesContaining(qvn::testing::readFile(clientErr()), "Became DRM master") == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(linesContaining(qvn::testing::readFile(clientErr()), "Became DRM master"), 1u) << why();
    }

    // Asking for master with a call the kernel can only refuse is done once per program at most,
    // and only by one that may not; root never needs to open the card afresh.
    const std::string displayCalls = qvn::testing::readFile(clientLog());
    const std::size_t refused = linesContaining(displayCalls, "setMaster failed: EACCES");
    if (c.displayAsUser) {
        EXPECT_LE(refused, static_cast<std::size_t>(displaysStarted)) << displayCalls;
    } else {
        EXPECT_EQ(refused, 0u) << displayCalls;
        EXPECT_EQ(linesContaining(qvn::testing::readFile(clientErr()), "Opened the display's card afresh"), 0u)
            << why();
    }
    if (c.way == Way::Normal) {
        // The splash screen let master go by dropping it where the kernel allows that, else by
        // closing its card; never by a refusal taken for done. It drops on its server thread,
        // which a user may do only under the thread-group rule.
        const bool mayDrop = !c.splashAsUser || c.kernel == FAKE_DRM_KERNEL_6_7;
        const std::string splashCalls = qvn::testing::readFile(serverLog());
        EXPECT_EQ(linesContaining(qvn::testing::readFile(serverErr()), "Closed the display's card"), mayDrop ? 0u : 1u)
            << why();
        EXPECT_EQ(linesContaining(splashCalls, "drop failed"), mayDrop ? 0u : 1u) << splashCalls;
    }
}

std::vector<Cell> allCells() {
    std::vector<Cell> cells;
    for (const fake_drm_kernel kernel :
         {FAKE_DRM_KERNEL_BEFORE_5_8, FAKE_DRM_KERNEL_5_8, FAKE_DRM_KERNEL_6_4, FAKE_DRM_KERNEL_6_7}) {
        for (const bool displayAsUser : {false, true}) {
            for (int way = static_cast<int>(Way::Normal); way <= static_cast<int>(Way::DisplayMasterLate); ++way) {
                for (const bool splashAsUser : {false, true}) {
                    // Without a splash screen its user does not matter.
                    if (static_cast<Way>(way) == Way::NoSplash && splashAsUser) {
                        continue;
                    }
                    cells.push_back({kernel, displayAsUser, splashAsUser, static_cast<Way>(way)});
                }
            }
        }
    }
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Cells, hmiHandoverMaster, ::testing::ValuesIn(allCells()),
                         [](const ::testing::TestParamInfo<Cell>& info) { return cellName(info.param); });

}  // namespace
