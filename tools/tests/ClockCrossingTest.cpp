// Waits of the programs' libraries with the wall clock past 2038-01-19 03:14:07 UTC: the
// upgrade's cluster wait and the ipc reply wait, each run as its own test program on a moved
// clock (a 32-bit time_t cannot hold these times); and the ipc waits while the wall clock is set
// back.

#include <ClockShift.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using qvn::testing::ClockShift;
using qvn::testing::kEndOfTime32;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class clockCrossing : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/clock-crossing-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string file(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

// The 200 ms limit of the wait for the cluster ends the wait after the end of a 32-bit time_t
// (a limit on the wall clock, read through a 32-bit time_t, never did: the upgrade hung).
TEST_F(clockCrossing, ClusterWaitLimitEndsTheWait) {
    const ClockShift clock(kEndOfTime32 + 5);
    const int status = qvn::testing::runOn(
        clock,
        {UPGRADE_PRE_REBOOT_TEST,
         "--gtest_filter=upgradePreReboot.ClusterWaitLimitLetsTheInstallGoAhead:"
         "upgradePreReboot.UnresolvedClusterChannelsAreLogged"},
        file("upgrade.out"));
    const std::string out = readText(file("upgrade.out"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 2 tests."), std::string::npos) << out;
}

// A reply that never comes ends the wait after the client's timeout, waiting in the kernel: a
// deadline that a 32-bit time_t cannot hold made the timed receive return at once, thousands of
// times a second.
TEST_F(clockCrossing, IpcReplyWaitIsBoundedWithoutSpinning) {
    const ClockShift clock(kEndOfTime32 + 5);
    ::setenv("QVN_CLOCK_SHIFT_COUNTS", file("counts").c_str(), 1);
    const int status = qvn::testing::runOn(
        clock, {IPC_MQ_TEST, "--gtest_filter=ipcMq.WaitForAReplyIsBoundedAndLateRepliesAreDiscarded"},
        file("ipc.out"));
    ::unsetenv("QVN_CLOCK_SHIFT_COUNTS");
    const std::string out = readText(file("ipc.out"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;

    // Two requests wait out their second, in 100 ms slices; the server waits in its own.
    unsigned long receives = 0, sends = 0, polls = 0;
    ASSERT_EQ(std::sscanf(readText(file("counts")).c_str(), "%lu %lu %lu", &receives, &sends, &polls), 3);
    EXPECT_GE(receives + polls, 10u);
    EXPECT_LE(receives + polls, 2000u);
}

// The station's time service sets the clock back an hour while the ipc client waits for room
// in the server's queue and for a reply: each wait ends after the client's timeout.
TEST_F(clockCrossing, IpcWaitsEndOnTimeWhenTheWallClockIsSetBack) {
    const ClockShift clock(qvn::testing::machineSeconds());
    const int status = qvn::testing::runOn(
        clock, {IPC_MQ_TEST, "--gtest_filter=ipcMq.WaitsEndOnTimeWhenTheWallClockIsSetBack"}, file("ipc.out"));
    const std::string out = readText(file("ipc.out"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

}  // namespace
