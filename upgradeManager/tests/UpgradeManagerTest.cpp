// The object shared by both modes: station index, discovery, DeviceManager status, the cycle's
// error handling and stopping.

#include <future>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace upgrade_test {
namespace {

// ---------------------------------------------------------------------------------------------
// Station index

struct IndexCase {
    std::string name;
    std::optional<std::uint32_t> index;
};
void PrintTo(const IndexCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class upgradeStationIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(upgradeStationIndex, FirstRunOfDigits) { EXPECT_EQ(qvn::zavi::stationIndexFromName(GetParam().name), GetParam().index); }

INSTANTIATE_TEST_SUITE_P(Names, upgradeStationIndex,
                         ::testing::Values(IndexCase{"Stations.3", 3u}, IndexCase{"Stations.007", 7u},
                                           IndexCase{"Stations.12a4", 12u}, IndexCase{"9", 9u},
                                           IndexCase{"Stations.0", 0u},
                                           IndexCase{"Stations.4294967295", 4294967295u},
                                           IndexCase{"Stations.0004294967295", 4294967295u},
                                           IndexCase{"Stations.4294967296", std::nullopt},
                                           IndexCase{"Stations.99999999999999999999", std::nullopt},
                                           IndexCase{"Stations", std::nullopt}, IndexCase{"", std::nullopt}));

// ---------------------------------------------------------------------------------------------

class upgradeManager : public UpgradeFixture {};

// Discovery in the post-reboot mode, observed through the stations it asks to update.
TEST_F(upgradeManager, DiscoveryKeepsTheLaterDuplicateAndLogsUnresolvedChannels) {
    store.addDeviceManager(16);
    store.addCluster(/*required*/ true, true, false);
    store.addStation({"Stations.3", 31, true, true, 0, 0.0f, 0, "3.0"});
    store.addStation({"Stations.x", 32});
    store.addStation({"Stations.03", 33, true, true, 0, 0.0f, 0, "3.1"});
    store.addStation({"Stations.5", 35, /*withAction*/ false, /*withFirmwareDevice*/ false});
    FirmwareUpdateControl::setState("updating stations");

    UpgradeManager manager(UpgradeManager::kPostReboot, fastSettings());
    Running running(manager);

    ASSERT_TRUE(log.waitFor("Retrying in"));
    EXPECT_TRUE(log.contains("Unable to retrieve station index from device with name ='Stations.x'"));
    EXPECT_EQ(log.count("Finding channels for station #3"), 2u);
    EXPECT_TRUE(log.contains("Finding channels for station #5"));
    EXPECT_TRUE(log.contains("\t- Action.Upgrade => 18446744073709551615"));
    EXPECT_TRUE(log.contains("\t- Status.Progress => 18446744073709551615"));
    EXPECT_TRUE(log.contains("\t- Station device id => 33"));
    EXPECT_TRUE(log.contains("Upgrade channel is unknown for Station #5"));

    // Station 3 is the later device; the earlier one is never asked to update.
    const auto writes = writesTo("Action.Upgrade");
    ASSERT_FALSE(writes.empty());
    for (const auto& w : writes) {
        EXPECT_EQ(w.device, "Stations.03");
        EXPECT_EQ(w.client, "UpgradeManager");
        EXPECT_EQ(w.value, qwz::CValue(std::string(UpgradeManager::kStationPackagePath)));
    }
    const auto starts = auditsWithCode(0xa01600);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front().text, "Station #3 starts update with version=3.1");
    EXPECT_EQ(starts.front().severity, 4);
}

// ---------------------------------------------------------------------------------------------
// DeviceManager status through the connector listener

// A notification counts only for an unsigned status of the status channel, and then the status in
// force is the one the connector holds, whatever the notification carried: notifications may
// arrive out of order or repeat a value.
struct StatusCase {
    const char* label;
    std::string name;
    std::optional<qvn::common::TValue> value;
    const char* logged;  // the status line, or null when the notification is ignored
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.label; }

class upgradeDeviceManagerStatus : public UpgradeFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(upgradeDeviceManagerStatus, TheStoredStatusCountsNotTheNotifiedOne) {
    store.addDeviceManager(5);  // out of service: the cycle waits
    store.addCluster(false, false, false);
    UpgradeManager manager(UpgradeManager::kPreReboot, fastSettings());
    Running running(manager);
    ASSERT_TRUE(log.waitFor("Waiting for the DeviceManager to be in service..."));
    ASSERT_TRUE(StoreControl::waitIdle());

    manager.onDataConnectorChange(GetParam().name, GetParam().value);
    if (GetParam().logged) {
        EXPECT_TRUE(log.contains(std::string("DeviceManager status changed to ") + GetParam().logged));
    } else {
        EXPECT_FALSE(log.contains("DeviceManager status changed to"));
    }

    // A real in-service status afterwards shows that nothing started before it.
    EXPECT_FALSE(log.contains("DeviceManager is in service"));
    const long before = static_cast<long>(log.lines().size());
    store.setStatus(16);
    ASSERT_TRUE(log.waitFor("DeviceManager is in service, let's start the daemon"));
    // The first start follows the real status; a later cycle may already have begun on a slow run.
    EXPECT_GE(log.find("DeviceManager is in service, let's start the daemon"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Values, upgradeDeviceManagerStatus,
    ::testing::Values(
        // A late notification of an earlier in-service status: the store says out of service.
        StatusCase{"StaleInService", "Status.OperatingStatus", qvn::common::TValue(16u), "OutOfService"},
        StatusCase{"Servicing", "Status.OperatingStatus", qvn::common::TValue(2u), "OutOfService"},
        StatusCase{"Absent", "Status.OperatingStatus", std::nullopt, nullptr},
        StatusCase{"SignedValue", "Status.OperatingStatus", qvn::common::TValue(16), nullptr},
        StatusCase{"TextValue", "Status.OperatingStatus", qvn::common::TValue(std::string("16")), nullptr},
        StatusCase{"OtherChannel", "Status.Other", qvn::common::TValue(16u), nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// A late out-of-service notification while the store says in service does not end the routine.
TEST_F(upgradeManager, StaleOutOfServiceNotificationLeavesTheRoutineRunning) {
    store.addDeviceManager(16);
    store.addCluster(false, false, false);
    UpgradeManager manager(UpgradeManager::kPostReboot, fastSettings());
    Running running(manager);
    ASSERT_TRUE(log.waitFor("Retrying in"));

    manager.onDataConnectorChange("Status.OperatingStatus", qvn::common::TValue(5u));
    EXPECT_TRUE(log.contains("DeviceManager status changed to InService"));
    const std::size_t passes = log.count("Retrying in");
    ASSERT_TRUE(log.waitFor("Retrying in", passes + 3));
    EXPECT_EQ(log.count("Waiting for the DeviceManager to be in service..."), 1u);
}

// An in-service status notified again while the routine runs is not kept for the next cycle:
// after the DeviceManager leaves service, the next cycle waits for it to come back.
TEST_F(upgradeManager, RepeatedInServiceNotificationDoesNotStartTheNextCycle) {
    store.addDeviceManager(16);
    store.addCluster(false, false, false);
    UpgradeManager manager(UpgradeManager::kPreReboot, fastSettings());
    Running running(manager);
    ASSERT_TRUE(log.waitFor("Waiting for a cluster update event..."));

    manager.onDataConnectorChange("Status.OperatingStatus", qvn::common::TValue(16u));
    store.setStatus(5);
    ASSERT_TRUE(log.waitFor("Waiting for the DeviceManager to be in service...", 2));
    ASSERT_TRUE(StoreControl::waitIdle());
    const long backAt = static_cast<long>(log.lines().size());
    store.setStatus(16);
    ASSERT_TRUE(log.waitFor("DeviceManager is in service, let's start the daemon", 2));
    const long first = log.find("DeviceManager is in service, let's start the daemon");
    EXPECT_GE(log.find("DeviceManager is in service, let's start the daemon", first + 1), backAt);
}

TEST_F(upgradeManager, LeavingServiceEndsTheRoutineAndANewCycleWaits) {
    store.addDeviceManager(16);
    store.addCluster(false, false, false);
    UpgradeManager manager(UpgradeManager::kPreReboot, fastSettings());
    Running running(manager);
    ASSERT_TRUE(log.waitFor("Waiting for a cluster update event..."));

    store.setStatus(5);
    ASSERT_TRUE(log.waitFor("Waiting for the DeviceManager to be in service...", 2));
    store.setStatus(16);
    ASSERT_TRUE(log.waitFor("Waiting for a cluster update event...", 2));
    EXPECT_EQ(log.count("DeviceManager is in service, let's start the daemon"), 2u);
}

TEST_F(upgradeManager, StopWhileWaitingForTheDeviceManagerEndsWithoutInit) {
    store.addDeviceManager(5);
    store.addCluster(true, false, false);
    UpgradeManager manager(UpgradeManager::kPostReboot, fastSettings());
    Running running(manager);
    ASSERT_TRUE(log.waitFor("Waiting for the DeviceManager to be in service..."));

    manager.stop();
    EXPECT_TRUE(running.waitDone());
    EXPECT_FALSE(log.contains("DeviceManager is in service"));
}

TEST_F(upgradeManager, MissingLoggerConfigurationIsIgnored) {
    store.addDeviceManager(16);
    auto settings = fastSettings();
    settings.postRebootLoggerConfig = dir.file("absent.json");
    UpgradeManager missing(UpgradeManager::kPostReboot, settings);
    EXPECT_EQ(missing.getLoggerName(), "");

    UpgradeManager configured(UpgradeManager::kPostReboot, fastSettings());
    EXPECT_EQ(configured.getLoggerName(), "zavi.upgrademanager.post");
}

// ---------------------------------------------------------------------------------------------
// Faults of the cycle

// A data-store failure inside a cycle is logged and the next cycle follows.
TEST_F(upgradeManager, ExceptionInACycleIsLoggedAndTheInstanceGoesOn) {
    store.addDeviceManager(16);
    store.addCluster(false, true, false);
    UpgradeManager manager(UpgradeManager::kPreReboot, fastSettings());
    StoreControl::failOperation("FirmwareUpdateAccessor::getState", "store unavailable", 1);
    Running running(manager);

    ASSERT_TRUE(log.waitFor("Upgrade cycle failed: store unavailable"));
    ASSERT_TRUE(log.waitFor("Waiting for a cluster update event...", 2));
    EXPECT_FALSE(running.done());
    // The failed cycle's subscription was ended; the new one works.
    FirmwareUpdateControl::setState("waiting end of transactions");
    EXPECT_TRUE(log.waitFor("New partition was activated, rebooting..."));
    EXPECT_EQ(script.runs(), 1u);
}

// stop() only requests the stop and wakes the waits: it returns at once while the instance's
// thread hangs in the middle of a walk over the stations (here inside a log call made under the
// stations' lock), and the instance ends on its own thread once the walk is over.
TEST_F(upgradeManager, StopReturnsAtOnceWhileTheInstanceHangsInAWalk) {
    store.addDeviceManager(16);
    store.addCluster(true, true, false);
    store.addStation({"Stations.1", 31, true, true, 3, 10.0f});
    FirmwareUpdateControl::setState("updating stations");
    UpgradeManager manager(UpgradeManager::kPostReboot, fastSettings());
    log.setGate("Station #1 is not updated yet");
    Running running(manager);
    ASSERT_TRUE(log.waitFor("Station #1 is not updated yet"));

    auto stopped = std::async(std::launch::async, [&] { manager.stop(); });
    const bool returned = stopped.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(returned);
    EXPECT_FALSE(running.done());

    log.releaseGate();
    EXPECT_TRUE(running.waitDone());
    EXPECT_TRUE(auditsWithCode(0xa01700).empty());
    EXPECT_TRUE(FirmwareUpdateControl::completions().empty());
}

}  // namespace
}  // namespace upgrade_test
