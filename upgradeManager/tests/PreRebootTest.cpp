// The pre-reboot routine: update event, servicing mode, the cluster wait and the install script.

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace upgrade_test {
namespace {

class upgradePreReboot : public UpgradeFixture {
protected:
    std::unique_ptr<UpgradeManager> make(const UpgradeManager::Settings& settings) {
        return std::make_unique<UpgradeManager>(UpgradeManager::kPreReboot, settings);
    }
};

TEST_F(upgradePreReboot, HappyPathRunsTheScriptOnceThenWaitsForTheStop) {
    store.addDeviceManager(16);
    store.addCluster(false, /*ready*/ true, /*ongoing*/ false);
    FirmwareUpdateControl::setState("waiting end of transactions");
    auto settings = fastSettings();
    settings.retryInterval = 30s;  // the wait for the stop must not sleep through it
    auto manager = make(settings);
    Running running(*manager);

    ASSERT_TRUE(log.waitFor("New partition was activated, rebooting..."));
    const long finished = log.find("All Transactions Finished");
    EXPECT_GT(finished, log.find("Cluster is in servicing mode and no ongoing update"));
    EXPECT_GT(finished, log.find("Waiting for all transactions to finish and no upgrade to be on going"));
    EXPECT_EQ(script.runs(), 1u);

    const auto audits = auditsWithCode(0xa01800);
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].severity, 4);
    EXPECT_EQ(audits[0].text, "Waiting for all transactions to finish");

    const auto prepare = writesTo("FirmwareUpdate.Control.Prepare");
    ASSERT_EQ(prepare.size(), 1u);
    EXPECT_EQ(prepare[0].value, qwz::CValue(true));
    EXPECT_EQ(prepare[0].client, "UpgradeManager");

    manager->stop();
    EXPECT_TRUE(running.waitDone(5s));
    EXPECT_EQ(script.runs(), 1u);
}

TEST_F(upgradePreReboot, UpdateEventWakesTheWait) {
    store.addDeviceManager(16);
    store.addCluster(false, true, false);
    auto manager = make(fastSettings());
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Waiting for a cluster update event..."));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_FALSE(log.contains("Waiting for all transactions to finish"));

    FirmwareUpdateControl::setState("waiting end of transactions");
    EXPECT_TRUE(log.waitFor("New partition was activated, rebooting..."));
}

struct FailingScriptCase {
    const char* label;
    int exitStatus;
    const char* killSignal;
};
void PrintTo(const FailingScriptCase& c, std::ostream* os) { *os << c.label; }

class upgradeFailingScript : public upgradePreReboot, public ::testing::WithParamInterface<FailingScriptCase> {};

// A failed install starts the sequence over while the update still waits for the end of
// transactions; a script killed by a signal did not install anything.
TEST_P(upgradeFailingScript, IsReportedAndTheSequenceStartsOver) {
    store.addDeviceManager(16);
    store.addCluster(false, true, false);
    FirmwareUpdateControl::setState("waiting end of transactions");
    if (GetParam().killSignal) {
        script.setKillSignal(GetParam().killSignal);
    } else {
        script.setExitStatus(GetParam().exitStatus);
    }
    auto manager = make(fastSettings());
    Running running(*manager);

    ASSERT_TRUE(log.waitFor("Failed to activate and reboot", 2));
    EXPECT_GE(script.runs(), 2u);
    EXPECT_GE(auditsWithCode(0xa01800).size(), 2u);
    EXPECT_FALSE(log.contains("New partition was activated"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, upgradeFailingScript,
                         ::testing::Values(FailingScriptCase{"ExitStatus1", 1, nullptr},
                                           FailingScriptCase{"KilledByTerm", 0, "TERM"},
                                           FailingScriptCase{"KilledByKill", 0, "KILL"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A stop while the install script runs ends the script, counts the run as failed and ends the
// instance; the script is not left running.
TEST_F(upgradePreReboot, StopEndsARunningInstallScript) {
    store.addDeviceManager(16);
    store.addCluster(false, true, false);
    FirmwareUpdateControl::setState("waiting end of transactions");
    script.hold();
    auto settings = fastSettings();
    settings.scriptKillGrace = 60s;  // the fake script obeys SIGTERM
    auto manager = make(settings);
    Running running(*manager);
    ASSERT_TRUE(waitUntil([&] { return script.runs() == 1; }));

    manager->stop();
    EXPECT_TRUE(running.waitDone());
    EXPECT_TRUE(log.contains("was ended: the upgrade manager is stopping"));
    EXPECT_TRUE(log.contains("Failed to activate and reboot"));
    EXPECT_FALSE(log.contains("New partition was activated"));
    EXPECT_EQ(script.runs(), 1u);
}

// Both instances ask for the script when the DeviceManager does not answer while an update waits
// for the end of transactions: the script runs once, the other request shares its result, and no
// later request runs it again after its success.
TEST_F(upgradePreReboot, ConcurrentRequestsShareOneRunAndASuccessIsNotRepeated) {
    store.addDeviceManager(5);
    FirmwareUpdateControl::setState("waiting end of transactions");
    script.hold();
    auto pre = std::make_unique<UpgradeManager>(UpgradeManager::kPreReboot, fastSettings());
    auto post = std::make_unique<UpgradeManager>(UpgradeManager::kPostReboot, fastSettings());
    {
        Running preRunning(*pre);
        Running postRunning(*post);
        ASSERT_TRUE(log.waitFor("Waiting for the DeviceManager to be in service...", 2));
        ASSERT_TRUE(waitUntil([&] { return script.runs() == 1; }));
        script.release();
        ASSERT_TRUE(log.waitFor("New partition was activated, rebooting...", 2));
    }
    auto later = std::make_unique<UpgradeManager>(UpgradeManager::kPreReboot, fastSettings());
    {
        Running laterRunning(*later);
        ASSERT_TRUE(log.waitFor("New partition was activated, rebooting...", 3));
    }
    EXPECT_EQ(script.runs(), 1u);
    EXPECT_EQ(log.count("sharing its result"), 2u);
    EXPECT_FALSE(log.contains("Failed to activate and reboot"));
}

// A request that waits for the other instance's run and is stopped before that run ends shares
// nothing, and says nothing about sharing.
TEST_F(upgradePreReboot, StoppedWaiterSharesNoResult) {
    store.addDeviceManager(5);
    FirmwareUpdateControl::setState("waiting end of transactions");
    script.hold();
    auto settings = fastSettings();
    settings.scriptKillGrace = 60s;  // the fake script obeys SIGTERM
    auto pre = std::make_unique<UpgradeManager>(UpgradeManager::kPreReboot, settings);
    auto post = std::make_unique<UpgradeManager>(UpgradeManager::kPostReboot, settings);
    {
        Running preRunning(*pre);
        Running postRunning(*post);
        ASSERT_TRUE(log.waitFor("Waiting for the DeviceManager to be in service...", 2));
        ASSERT_TRUE(waitUntil([&] { return script.runs() == 1; }));
        pre->stop();
        post->stop();
        EXPECT_TRUE(preRunning.waitDone());
        EXPECT_TRUE(postRunning.waitDone());
    }
    EXPECT_EQ(log.count("was ended: the upgrade manager is stopping"), 2u);
    EXPECT_FALSE(log.contains("sharing its result"));
    EXPECT_FALSE(log.contains("New partition was"));
    EXPECT_EQ(script.runs(), 1u);
}

// A failed script that left a child of its own session behind: the child ends with the stop.
TEST_F(upgradePreReboot, StopEndsWhatAnEndedScriptLeftBehind) {
    if (!childSubreaperAvailable()) GTEST_SKIP() << "no child subreaper here (user-mode emulation)";
    const std::string probe = dir.file("probe");
    ASSERT_EQ(symlink(UPGRADE_SIGNAL_PROBE, probe.c_str()), 0);
    for (const char* marker : {".hold", ".fork", ".orphanable", ".setsid", ".leave"}) writeFile(probe + marker, "");
    store.addDeviceManager(16);
    store.addCluster(false, true, false);
    FirmwareUpdateControl::setState("waiting end of transactions");
    auto settings = fastSettings();
    settings.installScript = probe;
    auto manager = make(settings);
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Failed to activate and reboot"));
    ASSERT_TRUE(waitUntil([&] { return !readFile(probe + ".child").empty(); }));
    const pid_t child = std::stoi(readFile(probe + ".child"));
    EXPECT_EQ(kill(child, 0), 0);

    manager->stop();
    EXPECT_TRUE(running.waitDone());
    EXPECT_TRUE(waitUntil([&] { return kill(child, 0) != 0; })) << "the script's child survived the stop";
}

TEST_F(upgradePreReboot, MissingScriptIsAFailure) {
    store.addDeviceManager(16);
    store.addCluster(false, true, false);
    FirmwareUpdateControl::setState("waiting end of transactions");
    auto settings = fastSettings();
    settings.installScript = dir.file("absent.sh");
    auto manager = make(settings);
    Running running(*manager);
    EXPECT_TRUE(log.waitFor("Failed to activate and reboot"));
}

// The script is started with the default signal mask although the instance's thread blocks
// SIGINT and SIGTERM.
TEST_F(upgradePreReboot, ScriptStartsWithDefaultSignalMask) {
    store.addDeviceManager(16);
    store.addCluster(false, true, false);
    FirmwareUpdateControl::setState("waiting end of transactions");
    const std::string probe = dir.file("probe");
    ASSERT_EQ(symlink(UPGRADE_SIGNAL_PROBE, probe.c_str()), 0);
    auto settings = fastSettings();
    settings.installScript = probe;
    auto manager = make(settings);
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("New partition was activated, rebooting..."));
    const auto lines = splitLines(readFile(probe + ".out"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "blocked:");
    EXPECT_EQ(lines[1], "ignored:");
}

TEST_F(upgradePreReboot, DeadDeviceManagerEndsTheClusterWaitAfterTenChecks) {
    // The DeviceManager is found by name, but not as device 2: its status channel stays unknown.
    store.addDeviceManager(16, /*id*/ 3);
    store.addCluster(false, /*ready*/ false, false);
    auto manager = make(fastSettings());
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Waiting for a cluster update event..."));

    FirmwareUpdateControl::setState("waiting end of transactions");
    ASSERT_TRUE(log.waitFor("New partition was activated, rebooting..."));

    long at = 0;
    for (int n = 1; n <= 10; ++n) {
        const long next = log.find("[waitForClusterToBeServicing] Device manager is dead for " + std::to_string(n) + " times ", at);
        ASSERT_GE(next, at) << n;
        at = next;
    }
    EXPECT_GT(log.find("[waitForClusterToBeServicing] Device manager is really dead, we won't wait for cluster to be "
                       "ready for update...",
                       at),
              at);
    EXPECT_EQ(log.count("Device manager is dead for"), 10u);
    EXPECT_EQ(script.runs(), 1u);
}

TEST_F(upgradePreReboot, ClusterWaitLimitLetsTheInstallGoAhead) {
    store.addDeviceManager(16);
    store.addCluster(false, /*ready*/ false, false);
    FirmwareUpdateControl::setState("waiting end of transactions");
    auto settings = fastSettings();
    settings.clusterWaitLimit = 200ms;
    auto manager = make(settings);
    Running running(*manager);

    ASSERT_TRUE(log.waitFor("New partition was activated, rebooting..."));
    EXPECT_GT(log.find("All Transactions Finished"), log.find("Cluster is not ready for update"));
    EXPECT_FALSE(log.contains("Device manager is dead"));
    EXPECT_EQ(script.runs(), 1u);
}

TEST_F(upgradePreReboot, OngoingUpdateKeepsTheClusterWaiting) {
    store.addDeviceManager(16);
    store.addCluster(false, /*ready*/ true, /*ongoing*/ true);
    FirmwareUpdateControl::setState("waiting end of transactions");
    auto manager = make(fastSettings());
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Waiting for all transactions to finish and no upgrade to be on going"));
    std::this_thread::sleep_for(200ms);  // many checks of the cluster
    EXPECT_EQ(script.runs(), 0u);

    StoreControl::setValue(store.ongoingChannel, qwz::CValue(false));
    EXPECT_TRUE(log.waitFor("New partition was activated, rebooting..."));
}

TEST_F(upgradePreReboot, UnresolvedClusterChannelsAreLogged) {
    store.addDeviceManager(16);
    // A cluster without its firmware-update channels.
    StoreControl::addDevice({"cluster", StoreLayout::kCluster, vrxapi::UNRESOLVED_ID, 0, std::nullopt, {}});
    FirmwareUpdateControl::setState("waiting end of transactions");
    auto settings = fastSettings();
    settings.clusterWaitLimit = 100ms;
    auto manager = make(settings);
    Running running(*manager);

    ASSERT_TRUE(log.waitFor("New partition was activated, rebooting..."));
    EXPECT_TRUE(log.contains("FirmwareUpdate.Control.Prepare channel ID is not found on the cluster"));
    EXPECT_TRUE(log.contains("FirmwareUpdate.Status.Ready channel ID not found on cluster"));
    EXPECT_TRUE(log.contains("FirmwareUpdate.Status.Ongoing channel ID not found on cluster"));
    EXPECT_TRUE(log.contains("Cluster is not ready for update"));
}

// The cluster wait's pause is woken by a stop instead of sleeping through it.
TEST_F(upgradePreReboot, StopDuringTheClusterWaitEndsAtOnceWithoutInstall) {
    store.addDeviceManager(16);
    store.addCluster(false, /*ready*/ false, false);
    FirmwareUpdateControl::setState("waiting end of transactions");
    auto settings = fastSettings();
    settings.clusterCheckPause = 10s;
    auto manager = make(settings);
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Waiting for all transactions to finish and no upgrade to be on going"));

    manager->stop();
    EXPECT_TRUE(running.waitDone(5s));
    EXPECT_FALSE(log.contains("All Transactions Finished"));
    EXPECT_EQ(script.runs(), 0u);
}

// A DeviceManager that leaves service ends the routine; the next cycle finds it dead while the
// update waits for the end of transactions and installs at once.
TEST_F(upgradePreReboot, LeavingServiceDuringTheClusterWaitEndsTheRoutine) {
    store.addDeviceManager(16);
    store.addCluster(false, false, false);
    FirmwareUpdateControl::setState("waiting end of transactions");
    auto manager = make(fastSettings());
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Waiting for all transactions to finish and no upgrade to be on going"));

    store.setStatus(5);
    ASSERT_TRUE(log.waitFor("Waiting for the DeviceManager to be in service...", 2));
    ASSERT_TRUE(log.waitFor("New partition was activated, rebooting..."));
    EXPECT_GT(log.find("New partition was activated"), log.find("Waiting for the DeviceManager to be in service...", 1));
    EXPECT_FALSE(log.contains("All Transactions Finished"));
    EXPECT_EQ(script.runs(), 1u);
}

// ---------------------------------------------------------------------------------------------
// A device that leaves the store during the cluster wait and comes back under new channel ids is
// followed; a DeviceManager whose status cannot be read counts as one that does not answer.

enum class ComesBack { DeviceManagerOutOfService, DeviceManagerWithoutStatus, ClusterReady };

struct ComesBackCase {
    const char* label;
    ComesBack what;
    std::vector<std::string> lines;
};
void PrintTo(const ComesBackCase& c, std::ostream* os) { *os << c.label; }

class upgradeDeviceComesBack : public upgradePreReboot, public ::testing::WithParamInterface<ComesBackCase> {};

TEST_P(upgradeDeviceComesBack, IsFollowedAndTheInstallGoesAhead) {
    store.addDeviceManager(16);
    store.addCluster(false, /*ready*/ false, false);
    FirmwareUpdateControl::setState("waiting end of transactions");
    auto manager = make(fastSettings());
    Running running(*manager);
    // In the cluster wait: servicing mode was asked for.
    ASSERT_TRUE(StoreControl::waitForWrite("cluster", "FirmwareUpdate.Control.Prepare", 20s));

    switch (GetParam().what) {
        case ComesBack::DeviceManagerOutOfService:
            StoreControl::removeDevice(StoreLayout::kDeviceManager);
            store.addDeviceManager(5);
            break;
        case ComesBack::DeviceManagerWithoutStatus:
            StoreControl::removeDevice(StoreLayout::kDeviceManager);
            StoreControl::addDevice({"DeviceManager", StoreLayout::kDeviceManager, vrxapi::UNRESOLVED_ID, 0, std::nullopt, {}});
            StoreControl::addChannel(StoreLayout::kDeviceManager, "Status.OperatingStatus", qwz::CValue::KIND_UINT32,
                                     qwz::CValue());
            break;
        case ComesBack::ClusterReady:
            StoreControl::removeDevice(StoreLayout::kCluster);
            store.addCluster(false, /*ready*/ true, false);
            break;
    }

    ASSERT_TRUE(log.waitFor("New partition was activated, rebooting..."));
    for (const auto& line : GetParam().lines) EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_FALSE(log.contains("Upgrade cycle failed"));
    EXPECT_EQ(script.runs(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, upgradeDeviceComesBack,
    ::testing::Values(
        ComesBackCase{"DeviceManagerOutOfService",
                      ComesBack::DeviceManagerOutOfService,
                      {"Looked up again: Status.OperatingStatus of the DeviceManager => "}},
        ComesBackCase{"DeviceManagerWithoutStatus",
                      ComesBack::DeviceManagerWithoutStatus,
                      {"DeviceManager status cannot be read: it holds no value",
                       "[waitForClusterToBeServicing] Device manager is really dead"}},
        ComesBackCase{"ClusterReady",
                      ComesBack::ClusterReady,
                      {"Looked up again: FirmwareUpdate.Status.Ready of the cluster => ",
                       "Cluster is in servicing mode and no ongoing update"}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// The run lock, held here by another process's run of the script

class upgradeInstallLock : public upgradePreReboot {
protected:
    void SetUp() override {
        upgradePreReboot::SetUp();
        lockFd = open(fastSettings().installLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lockFd, 0);
        ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
        store.addDeviceManager(16);
        store.addCluster(false, /*ready*/ true, false);
        FirmwareUpdateControl::setState("waiting end of transactions");
    }
    void TearDown() override {
        if (lockFd >= 0) close(lockFd);
        upgradePreReboot::TearDown();
    }

    std::string busyLine() const {
        return "Another run of " + script.path() + " holds " + fastSettings().installLock + ", waiting for it to end";
    }

    int lockFd = -1;
};

TEST_F(upgradeInstallLock, TheScriptRunsOnceTheOtherRunEnded) {
    auto manager = make(fastSettings());
    Running running(*manager);
    ASSERT_TRUE(log.waitFor(busyLine()));
    EXPECT_EQ(script.runs(), 0u);

    close(lockFd);
    lockFd = -1;
    ASSERT_TRUE(log.waitFor("New partition was activated, rebooting..."));
    EXPECT_EQ(script.runs(), 1u);
    // One line for the whole wait, however many times the lock was tried.
    EXPECT_EQ(log.count("waiting for it to end"), 1u);
}

TEST_F(upgradeInstallLock, StopEndsTheWaitWithoutARun) {
    auto manager = make(fastSettings());
    Running running(*manager);
    ASSERT_TRUE(log.waitFor(busyLine()));

    manager->stop();
    EXPECT_TRUE(running.waitDone());
    EXPECT_TRUE(log.contains("was ended: the upgrade manager is stopping"));
    EXPECT_EQ(script.runs(), 0u);
}

}  // namespace
}  // namespace upgrade_test
