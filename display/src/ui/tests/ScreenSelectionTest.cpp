// Screen selection: the state table, the wait for energy flow and the missing EVSE.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ScreenFlow.h"
#include "UiTestSupport.h"

using namespace qvn::display;
using uitest::FakeModel;
using uitest::LogCapture;

namespace {

struct Case {
    const char* name;
    std::uint32_t evseCount = 1;
    std::uint32_t operatingStatus = 3;
    std::uint32_t state = 3;
    std::uint32_t mode = 2;
    AuthorizationStatus lastStatus = AuthorizationStatus::Accepted;
    bool pending = false;
    bool cable = false;
    double energyStart = 1000;
    double energyLast = 1000;
    float power = 0;
    std::int32_t battery = -1;
    std::uint32_t errors = 0;
    bool flowSeen = false;  // waitForEnergyFlow already cleared by an earlier mapping
    ScreenId expected = ScreenIdNoScreen;
    bool flowSeenAfter = false;
};

class ScreenSelectionTable : public ::testing::TestWithParam<Case> {};

ScreenSelection makeSelection(FakeModel& model) {
    ScreenSelection::Options options;
    options.model = [&model]() -> IModel& { return model; };
    options.preparingDelay = std::chrono::milliseconds(1);
    return ScreenSelection(options);
}

void applyCase(FakeModel& model, const Case& c) {
    model.edit([&c](Station& s, Cluster& cl, std::map<std::uint32_t, Evse>& e) {
        s.evseCount = c.evseCount;
        s.operatingStatus = c.operatingStatus;
        s.errors = c.errors;
        cl.authorizationMode = c.mode;
        Evse& evse = e[1];
        evse.cableConnected = c.cable;
        evse.authorization.pending = c.pending;
        evse.authorization.lastStatus = c.lastStatus;
        evse.transaction.state = static_cast<TransactionState>(c.state);
        evse.transaction.energyMeterStart = c.energyStart;
        evse.transaction.energyMeterLast = c.energyLast;
        evse.transaction.instantaneousActivePower = c.power;
        evse.transaction.batteryLevelLast = c.battery;
    });
}

}  // namespace

TEST_P(ScreenSelectionTable, MapsStateToScreen) {
    const Case& c = GetParam();
    FakeModel model;
    ScreenSelection selection = makeSelection(model);
    if (c.flowSeen) {
        Case flowing = c;
        flowing.state = 6;
        flowing.energyLast = flowing.energyStart + 1;
        flowing.power = 1;
        flowing.battery = 10;
        flowing.evseCount = 1;
        flowing.operatingStatus = 3;
        applyCase(model, flowing);
        ASSERT_EQ(selection.screenIdForState(TransactionState::Charging), ScreenIdCharging);
        ASSERT_FALSE(selection.waitingForEnergyFlow());
    }
    applyCase(model, c);
    EXPECT_EQ(selection.screenIdForState(static_cast<TransactionState>(c.state)), c.expected);
    EXPECT_EQ(!selection.waitingForEnergyFlow(), c.flowSeenAfter);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row per line of the selection table, plus the edges of the energy-flow test.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenSelectionTable,
    ::testing::Values(
        Case{"r1_no_evse", 0, 2, 6, 2, {}, false, false, 0, 0, 0, -1, 0x40, false, ScreenIdUnconfigured},
        Case{"r2_servicing", 1, 2, 6, 2, {}, false, false, 0, 10, 5, 50, 0, false, ScreenIdMaintenance},
        Case{"r3_no_data", 1, 3, 0, 2, {}, false, false, 0, 0, 0, -1, 0, false, ScreenIdMaintenance},
        Case{"r3_initializing", 1, 3, 1, 2, {}, false, false, 0, 0, 0, -1, 0, false, ScreenIdMaintenance},
        Case{"r3_unavailable", 1, 3, 12, 2, {}, false, false, 0, 0, 0, -1, 0, false, ScreenIdMaintenance},
        Case{"r4_reserved", 1, 3, 2, 2, {}, false, false, 0, 0, 0, -1, 0, false, ScreenIdNoScreen},
        Case{"r4_above_13", 1, 3, 14, 2, {}, false, false, 0, 0, 0, -1, 0, false, ScreenIdNoScreen},
        Case{"r5_available_free", 1, 3, 3, 1, {}, false, false, 0, 0, 0, -1, 0, false, ScreenIdChargingConnectVehicle},
        Case{"r6_available_card", 1, 3, 3, 2, {}, false, false, 0, 0, 0, -1, 0, false, ScreenIdAvailable},
        Case{"r7_preparing_free", 1, 3, 4, 1, {}, true, false, 0, 0, 0, -1, 0, false, ScreenIdNoScreen},
        Case{"r8_preparing_blocked", 1, 3, 4, 2, AuthorizationStatus::Blocked, true, false, 0, 0, 0, -1, 0, false, ScreenIdRfidInvalid},
        Case{"r8_preparing_expired", 1, 3, 4, 2, AuthorizationStatus::Expired, false, false, 0, 0, 0, -1, 0, false, ScreenIdRfidInvalid},
        Case{"r8_preparing_invalid", 1, 3, 4, 2, AuthorizationStatus::Invalid, false, false, 0, 0, 0, -1, 0, false, ScreenIdRfidInvalid},
        Case{"r8_preparing_concurrent", 1, 3, 4, 2, AuthorizationStatus::ConcurrentTx, false, false, 0, 0, 0, -1, 0, false, ScreenIdRfidInvalid},
        Case{"r9_preparing_pending", 1, 3, 4, 2, AuthorizationStatus::Accepted, true, false, 0, 0, 0, -1, 0, false, ScreenIdAuthRfid},
        Case{"r10_preparing_other", 1, 3, 4, 2, AuthorizationStatus::Accepted, false, false, 0, 0, 0, -1, 0, false, ScreenIdAvailable},
        Case{"r11_initiated_cable", 1, 3, 5, 2, {}, false, true, 0, 0, 0, -1, 0, false, ScreenIdChargingVehicleConnected},
        Case{"r12_initiated_no_cable", 1, 3, 5, 2, {}, false, false, 0, 0, 0, -1, 0, false, ScreenIdChargingConnectVehicle},
        Case{"r13_charging_flow_seen", 1, 3, 6, 2, {}, false, true, 0, 0, 0, -1, 0, true, ScreenIdCharging, true},
        Case{"r14_charging_flowing", 1, 3, 6, 2, {}, false, true, 1000, 1000.5, 1, 0, 0, false, ScreenIdCharging, true},
        Case{"r15_no_energy", 1, 3, 6, 2, {}, false, true, 1000, 1000, 7400, 50, 0, false, ScreenIdChargingVehicleConnected},
        Case{"r15_no_power", 1, 3, 6, 2, {}, false, true, 1000, 2000, 0, 50, 0, false, ScreenIdChargingVehicleConnected},
        Case{"r15_no_battery", 1, 3, 6, 2, {}, false, true, 1000, 2000, 7400, -1, 0, false, ScreenIdChargingVehicleConnected},
        Case{"r15_nan_energy", 1, 3, 6, 2, {}, false, true, kNaN, 2000, 7400, 50, 0, false, ScreenIdChargingVehicleConnected},
        Case{"r16_suspended_ev", 1, 3, 7, 2, {}, false, true, 0, 0, 0, -1, 0, false, ScreenIdCharging},
        Case{"r16_suspended_evse", 1, 3, 8, 2, {}, false, true, 0, 0, 0, -1, 0, false, ScreenIdCharging},
        Case{"r17_stopping", 1, 3, 9, 2, {}, false, true, 0, 0, 0, -1, 0, false, ScreenIdTerminatingInfo},
        Case{"r18_finishing", 1, 3, 10, 2, {}, false, true, 0, 0, 0, -1, 0, true, ScreenIdChargingResult, false},
        Case{"r19_faulted_emergency", 1, 3, 11, 2, {}, false, true, 0, 0, 0, -1, 0x41, false, ScreenIdEmergencyStop},
        Case{"r20_faulted_other", 1, 3, 11, 2, {}, false, true, 0, 0, 0, -1, 0x01, false, ScreenIdMaintenance},
        Case{"r21_wait_cable", 1, 3, 13, 2, {}, false, true, 0, 0, 0, -1, 0, false, ScreenIdChargingDisconnectVehicle}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ScreenSelection, EnergyFlowIsAwaitedOncePerTransaction) {
    FakeModel model;
    ScreenSelection selection = makeSelection(model);
    auto set = [&model](double last, float power, std::int32_t battery) {
        model.edit([=](Station&, Cluster&, std::map<std::uint32_t, Evse>& e) {
            e[1].transaction.energyMeterStart = 100;
            e[1].transaction.energyMeterLast = last;
            e[1].transaction.instantaneousActivePower = power;
            e[1].transaction.batteryLevelLast = battery;
        });
    };
    const struct {
        TransactionState state;
        double last;
        float power;
        std::int32_t battery;
        ScreenId expected;
    } steps[] = {
        {TransactionState::Charging, 100, 0, -1, ScreenIdChargingVehicleConnected},  // nothing flows yet
        {TransactionState::Charging, 150, 11000, -1, ScreenIdChargingVehicleConnected},  // battery unknown
        {TransactionState::Charging, 150, 11000, 30, ScreenIdCharging},  // all three: flow seen
        {TransactionState::Charging, 150, 0, 30, ScreenIdCharging},  // power drops: still charging
        {TransactionState::SuspendedEV, 150, 0, 30, ScreenIdCharging},
        {TransactionState::Finishing, 150, 0, 30, ScreenIdChargingResult},  // next transaction waits again
        {TransactionState::Charging, 100, 0, -1, ScreenIdChargingVehicleConnected},
        {TransactionState::SuspendedEVSE, 100, 0, -1, ScreenIdCharging},
        {TransactionState::Charging, 100, 0, -1, ScreenIdChargingVehicleConnected},
    };
    int i = 0;
    for (const auto& step : steps) {
        set(step.last, step.power, step.battery);
        EXPECT_EQ(selection.screenIdForState(step.state), step.expected) << "step " << i;
        ++i;
    }
}

TEST(ScreenSelection, LogsStatesByName) {
    FakeModel model;
    ScreenSelection selection = makeSelection(model);
    LogCapture log;
    selection.screenIdForState(static_cast<TransactionState>(2));
    selection.screenIdForState(static_cast<TransactionState>(14));
    selection.screenIdForState(TransactionState::Stopping);
    EXPECT_EQ(log.count("Transaction state received from vrx (reserved) is not supported by UI\n"), 1u);
    EXPECT_EQ(log.count("Transaction state received from vrx (UNKNOWN) is not supported by UI\n"), 1u);
    EXPECT_EQ(log.count("State: stopping, ScreenId: 15"), 1u);
}

TEST(ScreenSelection, MissingEvseReadsAsStateZero) {
    FakeModel model;
    model.edit([](Station&, Cluster&, std::map<std::uint32_t, Evse>& e) { e.clear(); });
    ScreenSelection selection = makeSelection(model);
    LogCapture log;
    EXPECT_EQ(static_cast<std::uint32_t>(selection.transactionState()), 0u);
    EXPECT_EQ(log.count("Failed to get TransactionState for EVSE 1"), 1u);
    EXPECT_EQ(selection.screenIdForState(selection.transactionState()), ScreenIdMaintenance);
}
