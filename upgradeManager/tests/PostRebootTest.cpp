// The post-reboot routine: stations asked to update, progress, completion.

#include <cmath>
#include <limits>

#include <functional>
#include <thread>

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

StationSpec withValues(StationSpec spec, std::optional<qwz::CValue> state, std::optional<qwz::CValue> progress,
                       std::optional<qwz::CValue> lastResult) {
    spec.stateValue = std::move(state);
    spec.progressValue = std::move(progress);
    spec.lastResultValue = std::move(lastResult);
    return spec;
}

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
                     {"Progress on Station #7, state=2, progress=12.5", "Station #7 is not updated yet"}},
        // Channels that cannot be read: the station adds nothing, as one with unknown channels,
        // and what goes to the accessor stays a percentage.
        ProgressCase{"StateWithoutValue",
                     {{"Stations.1", 31, true, true, 0, 0.0f},
                      withValues({"Stations.2", 32}, qwz::CValue(), std::nullopt, std::nullopt)},
                     50.0f,
                     {"Status.State of Station #2 cannot be read: it holds no value", "Updating the progress=50"}},
        ProgressCase{"ProgressAbove100",
                     {{"Stations.1", 31, true, true, 0, 0.0f},
                      withValues({"Stations.2", 32}, std::nullopt, qwz::CValue(150.0f), std::nullopt)},
                     50.0f,
                     {"Status.Progress of Station #2 cannot be read: 150 is no percentage", "Updating the progress=50"}},
        ProgressCase{"ProgressNaN",
                     {{"Stations.1", 31, true, true, 0, 0.0f},
                      withValues({"Stations.2", 32}, std::nullopt, qwz::CValue(std::numeric_limits<float>::quiet_NaN()),
                                 std::nullopt)},
                     50.0f,
                     {"Status.Progress of Station #2 cannot be read: nan is no percentage", "Updating the progress=50"}},
        ProgressCase{"ProgressOfAnotherKind",
                     {{"Stations.1", 31, true, true, 0, 0.0f},
                      withValues({"Stations.2", 32}, std::nullopt, qwz::CValue(40u), std::nullopt)},
                     50.0f,
                     {"Status.Progress of Station #2 cannot be read: it holds a value of kind 4",
                      "Updating the progress=50"}}),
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

// ---------------------------------------------------------------------------------------------
// Station channels that cannot be read end no cycle: a state counts as "not updated", a last
// result as an error, and the update ends as the completion wait and the overall limit say.

struct UnreadableCase {
    const char* label;
    StationSpec station;
    bool requiredStays;  // else the platform clears the requirement once the station was asked
    std::string logged;
    std::string failure;
};
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.label; }

class upgradeUnreadableStation : public upgradePostReboot, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(upgradeUnreadableStation, CountsAsTheRoutineSaysAndEndsTheUpdate) {
    const auto& c = GetParam();
    store.addDeviceManager(16);
    store.addCluster(/*required*/ true, true, false);
    store.addStation(c.station);
    FirmwareUpdateControl::setState("updating stations");
    auto settings = fastSettings();
    settings.stationsTimeout = 100ms;
    settings.overallTimeout = 300ms;
    auto manager = make(settings);
    Running running(*manager);

    if (!c.requiredStays) {
        ASSERT_TRUE(StoreControl::waitForWrite("Stations.1", "Action.Upgrade", 20s));
        store.setRequired(false);
    }
    ASSERT_TRUE(FirmwareUpdateControl::waitForCompletions(1, 20s));
    const auto done = FirmwareUpdateControl::completions()[0];
    EXPECT_FALSE(done.success);
    EXPECT_EQ(done.message, c.failure);
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_FALSE(log.contains("Upgrade cycle failed"));
    EXPECT_TRUE(auditsWithCode(0xa01700).empty());
}

const char* const kOverallFailure =
    "Upgrade not finished within the expected time because Timeout waiting for stations to be updated";

INSTANTIATE_TEST_SUITE_P(
    Channels, upgradeUnreadableStation,
    ::testing::Values(
        UnreadableCase{"StateWithoutValue", withValues({"Stations.1", 31}, qwz::CValue(), std::nullopt, std::nullopt),
                       true, "Status.State of Station #1 cannot be read: it holds no value", kOverallFailure},
        UnreadableCase{"StateOfAnotherKind",
                       withValues({"Stations.1", 31}, qwz::CValue(std::int32_t(0)), std::nullopt, std::nullopt), true,
                       "Status.State of Station #1 cannot be read: it holds a value of kind 2", kOverallFailure},
        UnreadableCase{"LastResultWithoutValue",
                       withValues({"Stations.1", 31, true, true, 0}, std::nullopt, std::nullopt, qwz::CValue()), false,
                       "Status.LastResult of Station #1 cannot be read: it holds no value",
                       "Not all stations were updated"},
        UnreadableCase{"LastResultOfAnotherKind",
                       withValues({"Stations.1", 31, true, true, 0}, std::nullopt, std::nullopt,
                                  qwz::CValue(std::string("0"))),
                       false, "Status.LastResult of Station #1 cannot be read: it holds a value of kind 9",
                       "Not all stations were updated"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// The update's record outlives what restarts the routine

enum class Restart { RetriedCycle, RoutineRestart };

class upgradeUpdateRecord : public upgradePostReboot, public ::testing::WithParamInterface<Restart> {};

// The completion wait timed out (the station never reported its update, and no error either).
// Then the cluster stops requiring the update and the routine restarts before its next pass:
// the update ends with the wait's failure, not as a success.
TEST_P(upgradeUpdateRecord, TheLastWaitsFailureCompletesTheUpdate) {
    store.addDeviceManager(16);
    store.addCluster(/*required*/ true, true, false);
    store.addStation({"Stations.1", 31, true, true, 3, 10.0f});
    FirmwareUpdateControl::setState("updating stations");
    auto settings = fastSettings();
    settings.stationsTimeout = 100ms;
    settings.overallTimeout = 1h;
    auto manager = make(settings);
    // The pass after the first wait is held in its log line while the test changes the store.
    log.setGate("cluster update is required...");
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("cluster update is required..."));

    store.setRequired(false);
    if (GetParam() == Restart::RetriedCycle) {
        StoreControl::failOperation("FirmwareUpdateAccessor::isInProgress", "store unavailable", 1);
        log.releaseGate();
        ASSERT_TRUE(log.waitFor("Upgrade cycle failed: store unavailable"));
    } else {
        store.setStatus(5);
        log.releaseGate();
        ASSERT_TRUE(log.waitFor("Waiting for the DeviceManager to be in service...", 2));
        store.setStatus(16);
    }
    ASSERT_TRUE(FirmwareUpdateControl::waitForCompletions(1));
    const auto done = FirmwareUpdateControl::completions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].success);
    EXPECT_EQ(done[0].message, "Timeout waiting for stations to be updated");
    EXPECT_FALSE(log.contains("Completing the upgrade successfully"));
}

INSTANTIATE_TEST_SUITE_P(Restarts, upgradeUpdateRecord, ::testing::Values(Restart::RetriedCycle, Restart::RoutineRestart),
                         [](const auto& info) {
                             return std::string(info.param == Restart::RetriedCycle ? "RetriedCycle" : "RoutineRestart");
                         });

// The routine has run longer than the overall limit before the update begins: the limit runs
// from the update's first required pass, so the failure comes no earlier than that.
TEST_F(upgradePostReboot, OverallLimitRunsFromTheUpdatesStart) {
    store.addDeviceManager(16);
    store.addCluster(/*required*/ false, true, false);
    store.addStation({"Stations.1", 31, true, true, 3, 10.0f});
    auto settings = fastSettings();
    settings.stationsTimeout = 100ms;
    settings.overallTimeout = 2s;
    auto manager = make(settings);
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("cluster update is not required..."));
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + settings.overallTimeout + 100ms);

    const auto begun = std::chrono::steady_clock::now();
    store.setRequired(true);
    FirmwareUpdateControl::setState("updating stations");
    ASSERT_TRUE(FirmwareUpdateControl::waitForCompletions(1, 30s));
    EXPECT_GE(std::chrono::steady_clock::now() - begun, settings.overallTimeout);
    const auto done = FirmwareUpdateControl::completions()[0];
    EXPECT_FALSE(done.success);
    EXPECT_EQ(done.message, kOverallFailure);
    EXPECT_GE(log.count("Cluster update is required, triggering"), 2u);
}

// A station device that leaves the store and comes back (new channel ids) is followed: the
// completion wait reads its new state.
TEST_F(upgradePostReboot, StationThatComesBackIsFollowed) {
    store.addDeviceManager(16);
    store.addCluster(/*required*/ true, true, false);
    store.addStation({"Stations.1", 31, true, true, 3, 10.0f, 0, "1.0"});
    FirmwareUpdateControl::setState("updating stations");
    auto manager = make(fastSettings());
    Running running(*manager);
    ASSERT_TRUE(log.waitFor("Station #1 is not updated yet"));
    const std::uint64_t oldState = StoreControl::channelId(1031, "Status.State");

    StoreControl::removeDevice(31);
    store.addStation({"Stations.1", 31, true, true, 0, 0.0f, 0, "2.0"});
    const std::uint64_t newState = StoreControl::channelId(1031, "Status.State");
    ASSERT_NE(newState, oldState);

    ASSERT_TRUE(waitUntil([&] { return !auditsWithCode(0xa01700).empty(); }));
    EXPECT_EQ(auditsWithCode(0xa01700)[0].text, "Station #1 is updated with version=2.0");
    EXPECT_TRUE(log.contains("Looked up again: Status.State of station #1 => " + std::to_string(newState)));
    EXPECT_FALSE(log.contains("Upgrade cycle failed"));
}

// ---------------------------------------------------------------------------------------------
// A refusal of the firmware-update accessor is logged and the routine goes on.

struct RefusalCase {
    const char* label;
    const char* operation;
    std::uint32_t state;  // of the station
    std::string logged;
    std::function<bool()> afterwards;  // holds once the routine went on
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class upgradeAccessorRefusal : public upgradePostReboot, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(upgradeAccessorRefusal, IsLoggedAndTheRoutineGoesOn) {
    const auto& c = GetParam();
    store.addDeviceManager(16);
    store.addCluster(/*required*/ true, true, false);
    store.addStation({"Stations.1", 31, true, true, c.state, 10.0f});
    FirmwareUpdateControl::setState("updating stations");
    StoreControl::failOperation(c.operation, "refused", 1);
    auto manager = make(fastSettings());
    Running running(*manager);
    if (c.state == 0) {
        ASSERT_TRUE(StoreControl::waitForWrite("Stations.1", "Action.Upgrade", 20s));
        store.setRequired(false);
    }
    ASSERT_TRUE(log.waitFor(c.logged));
    EXPECT_TRUE(waitUntil(c.afterwards));
    EXPECT_FALSE(log.contains("Upgrade cycle failed"));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, upgradeAccessorRefusal,
    ::testing::Values(
        RefusalCase{"Progress", "FirmwareUpdateAccessor::setProgress", 3,
                    "The firmware update refused the progress 10: refused",
                    [] { return !FirmwareUpdateControl::progress().empty(); }},
        RefusalCase{"Audit", "FirmwareUpdateAccessor::log", 3,
                    "The firmware update refused the audit entry 0xa01500 'Starting cluster update': refused",
                    // The station is asked all the same.
                    [] {
                        bool asked = false;
                        for (const auto& e : StoreControl::journal()) asked = asked || e.channel == "Action.Upgrade";
                        bool audited = false;
                        for (const auto& a : FirmwareUpdateControl::auditEntries()) audited = audited || a.code == 0xa01600;
                        return asked && audited;
                    }},
        // The update stays to be completed: a later pass completes it.
        RefusalCase{"Completion", "FirmwareUpdateAccessor::completeUpdateSuccess", 0,
                    "The firmware update refused the completion: refused",
                    [] { return FirmwareUpdateControl::completions().size() == 1; }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace upgrade_test
