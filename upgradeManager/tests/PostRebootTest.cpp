// The post-reboot routine: stations asked to update, progress, completion.

#include <cmath>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace upgrade_test {
namespace {

class upgradePostReboot : public UpgradeFixture {
protected:
    std::unique_ptr<UpgradeManager> make(const UpgradeManager::Settings& settings) {
        return std::make_unique<UpgradeManager>(UpgradeManager::kPostReboot, settings);
    }
};

// ---------------------------------------------------------------------------------------------
// Progress

struct ProgressCase {
    const char* label;
    std::vector<StationSpec> stations;
    float average;
    std::vector<std::string> lines;
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.label; }

class upgradeProgressAverage : public upgradePostReboot, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(upgradeProgressAverage, IsReportedWhileUpdatingStations) {
    store.addDeviceManager(16);
    store.addCluster(/*required*/ true, true, false);
    for (const auto& s : GetParam().stations) store.addStation(s);
    FirmwareUpdateControl::setState("updating stations");
    auto manager = make(fastSettings());
    Running running(*manager);

    ASSERT_TRUE(waitUntil([] { return !FirmwareUpdateControl::progress().empty(); }));
    const auto first = FirmwareUpdateControl::progress().front();
    EXPECT_EQ(first.state, "updating stations");
    ASSERT_TRUE(first.percent.has_value());
    EXPECT_FLOAT_EQ(*first.percent, GetParam().average);
    for (const auto& line : GetParam().lines) EXPECT_TRUE(log.contains(line)) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Stations, upgradeProgressAverage,
    ::testing::Values(
        ProgressCase{"UpdatedAndHalfway",
                     {{"Stations.1", 31, true, true, 0, 0.0f}, {"Stations.2", 32, true, true, 3, 40.0f}},
                     70.0f,
                     {"Progress on Station #1, state=0, progress=100", "Progress on Station #2, state=3, progress=40",
                      "Updating the progress=70"}},
        // A station without its firmware-upgrade channels adds nothing but counts in the divisor.
        ProgressCase{"UnresolvedStationCounts",
                     {{"Stations.1", 31, true, false},
                      {"Stations.2", 32, true, true, 0, 0.0f},
                      {"Stations.3", 33, true, true, 3, 50.0f}},
                     50.0f,
                     {"Upgrade state or progress channel are unknown for Station #1", "Updating the progress=50"}},
        ProgressCase{"SingleStation", {{"Stations.7", 37, true, true, 2, 12.5f}}, 12.5f,
                     {"Progress on Station #7, state=2, progress=12.5", "Station #7 is not updated yet"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(upgradePostReboot, NoProgressIsReportedWhenNotUpdatingStations) {
    store.addDeviceManager(16);
    store.addCluster(true, true, false);
    store.addStation({"Stations.1", 31, true, true, 3, 10.0f});
    auto manager = make(fastSettings());
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Progress on Station #1, state=3, progress=10", 3));
    EXPECT_TRUE(FirmwareUpdateControl::progress().empty());
    EXPECT_FALSE(log.contains("Updating the progress"));
}

// ---------------------------------------------------------------------------------------------
// upgradeCompletion

enum class Layout { Done, StationError, NeverDone, DeadDeviceManager };

struct CompletionCase {
    const char* label;
    Layout layout;
    bool requiredStays;                 // the cluster keeps requiring the update
    std::chrono::milliseconds stationsTimeout;
    std::chrono::milliseconds overallTimeout;
    bool success;
    std::string failure;
    std::size_t updatedAudits;          // "Station #n is updated" entries
};
void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.label; }

class upgradeCompletion : public upgradePostReboot, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(upgradeCompletion, EndsTheUpdateWithTheResultOfTheStations) {
    const auto& c = GetParam();
    store.addDeviceManager(16, c.layout == Layout::DeadDeviceManager ? 3 : StoreLayout::kDeviceManager);
    store.addCluster(/*required*/ true, true, false);
    const std::uint32_t state = (c.layout == Layout::Done || c.layout == Layout::StationError) ? 0 : 3;
    store.addStation({"Stations.1", 31, true, true, state, 10.0f, 0, "1.0"});
    store.addStation({"Stations.2", 32, true, true, state, 20.0f, c.layout == Layout::StationError ? 7u : 0u, "2.0"});
    FirmwareUpdateControl::setState("updating stations");

    auto settings = fastSettings();
    settings.stationsTimeout = c.stationsTimeout;
    settings.overallTimeout = c.overallTimeout;
    auto manager = make(settings);
    Running running(*manager);

    if (!c.requiredStays) {
        // The platform clears the requirement once the stations were asked.
        ASSERT_TRUE(StoreControl::waitForWrite("Stations.2", "Action.Upgrade", 20s));
        store.setRequired(false);
    }
    ASSERT_TRUE(FirmwareUpdateControl::waitForCompletions(1, 20s));
    const auto done = FirmwareUpdateControl::completions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].success, c.success);
    if (!c.success) {
        ASSERT_TRUE(done[0].message.has_value());
        EXPECT_EQ(*done[0].message, c.failure);
        EXPECT_TRUE(log.contains("Completing the upgrade with error=" + c.failure));
    } else {
        EXPECT_TRUE(log.contains("Completing the upgrade successfully"));
    }
    EXPECT_TRUE(log.contains("Setting cluster in 'in service' mode"));
    const auto prepare = writesTo("FirmwareUpdate.Control.Prepare");
    ASSERT_FALSE(prepare.empty());
    EXPECT_EQ(prepare.back().value, qwz::CValue(false));

    EXPECT_EQ(auditsWithCode(0xa01700).size(), c.updatedAudits);
    EXPECT_FALSE(auditsWithCode(0xa01500).empty());
    EXPECT_GE(auditsWithCode(0xa01600).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Results, upgradeCompletion,
    ::testing::Values(
        CompletionCase{"Done", Layout::Done, false, 60s, 60s, true, "", 2},
        CompletionCase{"StationError", Layout::StationError, false, 60s, 60s, false, "Not all stations were updated", 0},
        CompletionCase{"Deadline", Layout::NeverDone, false, 150ms, 60s, false,
                       "Timeout waiting for stations to be updated", 0},
        // The stations were not updated: no "is updated" audit entries on this path.
        CompletionCase{"DeadDeviceManager", Layout::DeadDeviceManager, false, 60s, 60s, false,
                       "Device manager is not responding", 0},
        CompletionCase{"OverallTimeout", Layout::NeverDone, true, 100ms, 300ms, false,
                       "Upgrade not finished within the expected time because Timeout waiting for stations to be "
                       "updated",
                       0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(upgradePostReboot, DoneStationsWriteTheirAuditEntriesWithVersions) {
    store.addDeviceManager(16);
    store.addCluster(true, true, false);
    store.addStation({"Stations.1", 31, true, true, 0, 0.0f, 0, "1.4.2"});
    store.addStation({"Stations.2", 32, true, true, 0, 0.0f, 0, "2.0.1"});
    FirmwareUpdateControl::setState("updating stations");
    auto manager = make(fastSettings());
    Running running(*manager);

    ASSERT_TRUE(waitUntil([&] { return auditsWithCode(0xa01700).size() >= 2; }));
    const auto updated = auditsWithCode(0xa01700);
    EXPECT_EQ(updated[0].text, "Station #1 is updated with version=1.4.2");
    EXPECT_EQ(updated[1].text, "Station #2 is updated with version=2.0.1");
    EXPECT_EQ(updated[0].severity, 4);
    const auto starts = auditsWithCode(0xa01600);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[0].text, "Station #1 starts update with version=1.4.2");
    EXPECT_EQ(auditsWithCode(0xa01500).front().text, "Starting cluster update");
    EXPECT_TRUE(log.contains("Triggering update for Station #2 with firmware=" +
                             std::string(UpgradeManager::kStationPackagePath)));
    EXPECT_TRUE(log.contains("Cluster update is required, triggering cluster update with firmware=" +
                             std::string(UpgradeManager::kStationPackagePath)));
    // No completion while the cluster still requires the update.
    EXPECT_TRUE(FirmwareUpdateControl::completions().empty());
}

TEST_F(upgradePostReboot, NothingHappensWhileNotRequiredAndNotUpdating) {
    store.addDeviceManager(16);
    store.addCluster(false, true, false);
    store.addStation({"Stations.1", 31});
    auto settings = fastSettings();
    settings.retryInterval = 1s;
    auto manager = make(settings);
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Retrying in 1 seconds, cluster update is not required..."));
    EXPECT_TRUE(writesTo("Action.Upgrade").empty());
    EXPECT_TRUE(FirmwareUpdateControl::completions().empty());
    EXPECT_TRUE(FirmwareUpdateControl::auditEntries().empty());
}

// The pause between passes is woken by a stop and by the DeviceManager leaving service.
TEST_F(upgradePostReboot, StopDuringThePauseBetweenPassesEndsAtOnce) {
    store.addDeviceManager(16);
    store.addCluster(false, true, false);
    auto settings = fastSettings();
    settings.retryInterval = 30s;
    auto manager = make(settings);
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Retrying in 30 seconds, cluster update is not required..."));

    manager->stop();
    EXPECT_TRUE(running.waitDone(5s));
}

TEST_F(upgradePostReboot, LeavingServiceDuringThePauseEndsTheRoutine) {
    store.addDeviceManager(16);
    store.addCluster(false, true, false);
    auto settings = fastSettings();
    settings.retryInterval = 30s;
    auto manager = make(settings);
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Retrying in 30 seconds, cluster update is not required..."));

    store.setStatus(5);
    EXPECT_TRUE(log.waitFor("Waiting for the DeviceManager to be in service...", 2, 5s));
}

// A stop during the completion wait ends it at once, with no audit entry and no completion.
TEST_F(upgradePostReboot, StopDuringTheCompletionWaitEndsAtOnce) {
    store.addDeviceManager(16);
    store.addCluster(true, true, false);
    store.addStation({"Stations.1", 31, true, true, 3, 10.0f});
    FirmwareUpdateControl::setState("updating stations");
    auto settings = fastSettings();
    settings.completionCheckPause = 10s;
    auto manager = make(settings);
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Progress on Station #1, state=3, progress=10"));

    manager->stop();
    EXPECT_TRUE(running.waitDone(5s));
    EXPECT_TRUE(auditsWithCode(0xa01700).empty());
    EXPECT_TRUE(FirmwareUpdateControl::completions().empty());
    EXPECT_FALSE(log.contains("Device manager is"));
}

TEST_F(upgradePostReboot, UpdatedStationsEndTheCompletionWait) {
    store.addDeviceManager(16);
    store.addCluster(true, true, false);
    store.addStation({"Stations.1", 31, true, true, 3, 10.0f});
    FirmwareUpdateControl::setState("updating stations");
    auto manager = make(fastSettings());
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Station #1 is not updated yet", 3));
    EXPECT_TRUE(auditsWithCode(0xa01700).empty());

    store.setStationState(31, 0);
    ASSERT_TRUE(waitUntil([&] { return !auditsWithCode(0xa01700).empty(); }));
    store.setRequired(false);
    ASSERT_TRUE(FirmwareUpdateControl::waitForCompletions(1));
    EXPECT_TRUE(FirmwareUpdateControl::completions()[0].success);
}

}  // namespace
}  // namespace upgrade_test
