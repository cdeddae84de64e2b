#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <qwz/CTimestamp.h>
#include <vrxapi/VrxAccessor.h>

#include "ModelTestSupport.h"
#include "VrxModel.h"

namespace qvn::display::vrx {

// Reaches the language manager of a model for checks on its revert timer.
struct VrxModelTestPeer {
    static LanguageManager& languageManager(VrxModel& model) { return *model.languageManager; }
    static bool revertPending(VrxModel& model) { return languageManager(model).isRevertPending(); }
    static void stopRevertTimer(VrxModel& model) {
        LanguageManager& manager = languageManager(model);
        std::lock_guard<std::mutex> lock(manager.mutex);
        manager.revertTimer.stop();
        manager.revertPending = false;
    }
    static std::string displayLanguage(VrxModel& model) { return languageManager(model).getLanguage(); }
    // Holds back the station's read passes (they wait for the lock) until the lock is released.
    static std::unique_lock<std::recursive_mutex> holdStationPasses(VrxModel& model) {
        return std::unique_lock<std::recursive_mutex>(model.stationAccessor->passMutex);
    }
    // Runs one resolve pass now (a test model may have a resolve period too long to wait for).
    static void resolve(VrxModel& model) { model.resolvePass(); }
    // Drops the record of an EVSE, as if its reads had failed so far.
    static void forgetEvse(VrxModel& model, std::uint32_t evseId) {
        std::lock_guard<std::mutex> lock(model.dataMutex);
        model.evses.erase(evseId);
    }
};

}  // namespace qvn::display::vrx

namespace {

using namespace modeltest;
using qvn::display::Evse;
using qvn::display::Subscriber;
using qvn::display::TransactionState;
using qvn::display::vrx::VrxModel;
using Peer = qvn::display::vrx::VrxModelTestPeer;

vrxapi::VrxAccessor& client() {
    static vrxapi::VrxAccessor accessor("Display", true);
    return accessor;
}

// Counts notification passes that reach it.
struct Counter {
    std::atomic<int> calls{0};
    Subscriber subscriber() {
        return Subscriber{[this](void*) { ++calls; }, nullptr};
    }
};

// Adds an EVSE with its channels in place before the station's next pass lists it (the store
// announces a device as soon as it exists, before its channels).
void addEvseWhole(std::uint64_t id, std::uint32_t state, const std::string& language) {
    StoreControl::failOperation("InBandAccessor::getSubDevicesIds", "busy");
    addEvse(id, true, true, state, language);
    ASSERT_TRUE(StoreControl::waitIdle());
    StoreControl::clearFailures();
    static std::uint32_t warnings = 100;
    StoreControl::setValue(kStationId, "PrivateStatus.Warnings", qwz::CValue(++warnings));
    ASSERT_TRUE(StoreControl::waitIdle());
}

void setEvse(std::uint64_t device, const std::string& channel, const qwz::CValue& value) {
    StoreControl::setValue(device, channel, value);
    ASSERT_TRUE(StoreControl::waitIdle());
}

// Raises (or clears) the alarm `name` of the root device.
void setRootAlarm(const std::string& name, bool active = true) {
    qwz::CAlarmUpdate alarm;
    alarm.deviceId = kRootId;
    alarm.name = name;
    alarm.active = active;
    StoreControl::setAlarm(alarm);
}

std::string channelText(std::uint64_t device, const std::string& channel) {
    return StoreControl::value(StoreControl::channelId(device, channel)).as_string();
}

// Destroys the model when it leaves scope: declared after the locals that a test's subscribers
// use, so that no notification reaches them once they are gone.
struct ResetOnExit {
    std::unique_ptr<VrxModel>& model;
    ~ResetOnExit() { model.reset(); }
};

class modelVrx : public ::testing::Test {
protected:
    void SetUp() override { buildStation(); }
    void TearDown() override {
        model.reset();
        StoreControl::reset();
    }

    VrxModel& make(std::chrono::milliseconds revertDelay = std::chrono::hours(1)) {
        model = std::make_unique<VrxModel>(client(), revertDelay, parameters.path());
        EXPECT_TRUE(StoreControl::waitIdle());
        return *model;
    }

    // A change of EVSE 1's channels, and the notification pass that follows it.
    void poke(Counter& counter) {
        const int before = counter.calls;
        static std::int32_t level = 50;
        setEvse(21, "ChargingService.Transaction.Measure.BatteryLevelLast", qwz::CValue(++level));
        ASSERT_TRUE(waitFor([&] { return counter.calls > before; }));
    }

    LogCapture log;
    TempFile parameters;
    std::unique_ptr<VrxModel> model;
};

// ---- construction and accessors ----------------------------------------------------------

TEST_F(modelVrx, FirstReadFillsStationClusterAndEvse) {
    parameters.write(
        R"({"station":{"creditCardPaymentAvailable":true,"identification":{"topology":"DC","commercialPower":"50 kW"}}})");
    for (const char* name : {"A", "B", "C"}) setRootAlarm(name);
    StoreControl::clearAlarm(kRootId, "B");
    StoreControl::setValue(21, "ChargingService.Transaction.Specification.TimeStart",
                           qwz::CValue(qwz::CTimestamp(1700000000, 750000000)));

    auto& m = make();

    const auto station = m.getStation();
    EXPECT_EQ(station.friendlyName, "Station A");
    EXPECT_EQ(station.timezone, "Europe/Paris");
    EXPECT_EQ(station.errors, 0x40u);
    EXPECT_EQ(station.warnings, 2u);
    EXPECT_EQ(station.operatingStatus, 1u);
    EXPECT_EQ(station.evseCount, 1u);
    EXPECT_TRUE(station.creditCardPaymentAvailable);
    EXPECT_EQ(station.specifications.topology, qvn::display::Topology::DC);
    EXPECT_EQ(station.specifications.commercialPower, "50 kW");

    const auto cluster = m.getCluster();
    EXPECT_EQ(cluster.authorizationMode, 2u);
    ASSERT_EQ(cluster.activeAlarms.size(), 2u);
    EXPECT_EQ(cluster.activeAlarms[0].name, "A");
    EXPECT_EQ(cluster.activeAlarms[1].name, "C");
    EXPECT_EQ(log.count("Push active alarms"), 2u);

    const Evse evse = m.getEvse(1);
    EXPECT_TRUE(evse.cableConnected);
    EXPECT_EQ(evse.authorization.lastStatus, qvn::display::AuthorizationStatus::Accepted);
    EXPECT_EQ(evse.transaction.state, TransactionState::Available);
    EXPECT_DOUBLE_EQ(evse.transaction.energyMeterLast, 12345.678);
    EXPECT_EQ(evse.transaction.batteryLevelLast, 40);
    EXPECT_FLOAT_EQ(evse.transaction.instantaneousActivePower, 7400.0f);
    EXPECT_EQ(evse.transaction.origin, 1u);
    EXPECT_EQ(evse.transaction.timeStart, qvn::common::time::UnixTime(1700000000.0));
    EXPECT_EQ(log.count("Transaction state changed on Evse[1] from UNKNOWN to available"), 1u);
    EXPECT_EQ(log.countContaining("Update evse[1] =\n{ cableConnected: 1,  cableReturned: 0,  "), 1u);
    EXPECT_EQ(log.countContaining("Update station =\n{ friendlyName: 'Station A',  "), 1u);
    EXPECT_EQ(log.count("Subscribe to 19 channel(s)"), 1u);
}

TEST_F(modelVrx, UnresolvedRowsApplyRowDefaultsAndEmptyRowsKeepRecordDefaults) {
    buildStation(0);
    addEvse(21, /*withChannels=*/false);
    addEvse(22, /*withChannels=*/true, /*withValues=*/false);
    auto& m = make();

    const Evse unresolved = m.getEvse(1);
    EXPECT_TRUE(unresolved.cableReturned);
    EXPECT_EQ(static_cast<std::uint32_t>(unresolved.authorization.lastStatus), 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(unresolved.transaction.stopReason), 0u);
    EXPECT_EQ(unresolved.transaction.batteryLevelStart, 0);
    EXPECT_EQ(unresolved.transaction.batteryLevelLast, 0);
    EXPECT_EQ(unresolved.transaction.energyMeterStart, 0.0);
    EXPECT_EQ(unresolved.transaction.energyMeterLast, 0.0);
    EXPECT_EQ(unresolved.transaction.timeInitiated, qvn::common::time::UnixTime(0.0));
    EXPECT_EQ(unresolved.transaction.timeLast, qvn::common::time::UnixTime(0.0));
    EXPECT_EQ(unresolved.transaction.language, "");
    EXPECT_EQ(log.count("Subscribe to 0 channel(s)"), 1u);

    const Evse empty = m.getEvse(2);
    EXPECT_FALSE(empty.cableReturned);
    EXPECT_EQ(empty.authorization.lastStatus, qvn::display::AuthorizationStatus::None);
    EXPECT_EQ(empty.transaction.stopReason, qvn::display::StopReason::None);
    EXPECT_EQ(empty.transaction.batteryLevelLast, -1);
    EXPECT_EQ(empty.transaction.energyMeterStart, -1.0);
    EXPECT_EQ(empty.transaction.timeStart, qvn::common::time::UnixTime::UNDEFINED);
    for (const auto& name : evseChannelNames()) {
        EXPECT_GE(log.count("Value is empty for channel " + name), 1u) << name;
    }
    // Actions on unresolved channels do nothing.
    m.stopCharging(1);
    m.skipTimeout(1);
    EXPECT_EQ(writesTo(21, kStopChannel) + writesTo(21, kSkipChannel), 0u);
}

TEST_F(modelVrx, StationChannelsUnresolvedOrEmpty) {
    struct Case {
        StationChannels channels;
        std::uint32_t operatingStatus;
        std::size_t unresolvedLines;
    };
    for (const Case c : {Case{StationChannels::None, 0, 3}, Case{StationChannels::Empty, 3, 0}}) {
        buildStation(1, "de-DE", c.channels);
        log.clear();
        auto& m = make();
        EXPECT_EQ(m.getStation().operatingStatus, c.operatingStatus);
        EXPECT_EQ(m.getStation().errors, 0u);
        EXPECT_EQ(log.count("Subscribed station channel: 18446744073709551615"), c.unresolvedLines);
        if (c.channels == StationChannels::Empty) {
            EXPECT_GE(log.count("Value is empty for channel Status.OperatingStatus to fill in ChargingStations"), 1u);
        }
        model.reset();
    }
}

TEST_F(modelVrx, StationFollowsTimeServiceFriendlyNameAndChannels) {
    auto& m = make();
    log.clear();
    StoreControl::setRecord("TIME_SERVICE", timeService("America/New_York"));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(m.getStation().timezone, "America/New_York");
    EXPECT_EQ(log.count("Station time configuration changed"), 1u);

    StoreControl::setRecord("TIME_SERVICE", qwz::proto::toolkitStruct{});
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(m.getStation().timezone, "");

    StoreControl::setAttribute(kRootId, 6, "Station B");
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(m.getStation().friendlyName, "Station B");
    EXPECT_EQ(log.count("Station attribute 'FriendlyName' changed"), 1u);

    StoreControl::setValue(kTimeServiceId, "TimeService.Status.HasChanged", qwz::CValue(true));
    StoreControl::setValue(kStationId, "Status.OperatingStatus", qwz::CValue(std::uint32_t{2}));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(log.count("Station attribute 'TimeService.Status.HasChanged' changed"), 1u);
    EXPECT_EQ(log.count("Station channel changed"), 1u);
    EXPECT_EQ(m.getStation().operatingStatus, 2u);
}

TEST_F(modelVrx, ClusterFollowsModeAndAlarms) {
    auto& m = make();
    EXPECT_TRUE(m.getCluster().activeAlarms.empty());
    log.clear();
    StoreControl::setValue(kClusterId, "Setting.AuthorizationMode", qwz::CValue(std::uint32_t{1}));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(m.getCluster().authorizationMode, 1u);
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Cluster channel changed");
    EXPECT_EQ(lines[1], "Calling ReadAll");

    setRootAlarm("Overheat");
    ASSERT_TRUE(StoreControl::waitIdle());
    ASSERT_EQ(m.getCluster().activeAlarms.size(), 1u);
    StoreControl::clearAlarm(kRootId, "Overheat");
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_TRUE(m.getCluster().activeAlarms.empty());
}

TEST_F(modelVrx, FriendlyNameThatIsNotTextCountsAsEmpty) {
    using Accessor = VrxModel::StationAccessor;
    EXPECT_EQ(Accessor::friendlyNameFromValue(qvn::common::TValue(std::string("Hall 3"))), "Hall 3");
    EXPECT_EQ(Accessor::friendlyNameFromValue(qvn::common::TValue(42)), "");
    EXPECT_EQ(Accessor::friendlyNameFromValue(std::nullopt), "");
    EXPECT_EQ(log.count("Friendly name is not a text, taken as an empty name"), 2u);
}

// ---- subscribers ---------------------------------------------------------------------------

TEST_F(modelVrx, SubscriptionIdsTakeTheLowestFreeId) {
    auto& m = make();
    Counter c;
    ResetOnExit resetModel{model};
    EXPECT_EQ(m.subscribe(c.subscriber()), 1);
    EXPECT_EQ(m.subscribe(c.subscriber()), 2);
    EXPECT_EQ(m.subscribe(c.subscriber()), 3);
    EXPECT_TRUE(m.unsubscribe(2));
    EXPECT_FALSE(m.unsubscribe(2));
    EXPECT_EQ(m.subscribe(c.subscriber()), 2);
    EXPECT_EQ(m.subscribe(c.subscriber()), 4);
    EXPECT_TRUE(m.unsubscribe(1));
    EXPECT_TRUE(m.unsubscribe(3));
    EXPECT_EQ(m.subscribe(c.subscriber()), 1);
    EXPECT_EQ(m.subscribe(c.subscriber()), 3);
    EXPECT_EQ(m.subscribe(c.subscriber()), 5);
}

TEST_F(modelVrx, SubscribersRunInIdOrderOnTheMessageThread) {
    auto& m = make();
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    Counter last;
    ResetOnExit resetModel{model};
    for (int i = 1; i <= 3; ++i) {
        m.subscribe(Subscriber{[&, i](void* data) {
                                   EXPECT_EQ(data, nullptr);
                                   std::lock_guard<std::mutex> lock(mutex);
                                   order.push_back(i);
                                   threads.push_back(std::this_thread::get_id());
                               },
                               nullptr});
    }
    m.subscribe(last.subscriber());
    poke(last);
    std::lock_guard<std::mutex> lock(mutex);
    // Passes queued before all three were subscribed call fewer; every pass calls in id order.
    std::vector<std::vector<int>> passes;
    for (const int id : order) {
        if (passes.empty() || id <= passes.back().back()) passes.emplace_back();
        passes.back().push_back(id);
    }
    for (const auto& pass : passes) EXPECT_EQ(pass.front(), 1);
    EXPECT_NE(std::find(passes.begin(), passes.end(), std::vector<int>{1, 2, 3}), passes.end());
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[0], threads[2]);
}

TEST_F(modelVrx, ThrowingSubscriberDoesNotStopTheOthers) {
    auto& m = make();
    Counter after;
    ResetOnExit resetModel{model};
    m.subscribe(Subscriber{[](void*) { throw std::runtime_error("boom"); }, nullptr});
    m.subscribe(Subscriber{});  // an empty callback fails as well
    m.subscribe(after.subscriber());
    poke(after);
    EXPECT_GE(log.count("Subscriber 1 failed: boom"), 1u);
    EXPECT_GE(log.countContaining("Subscriber 2 failed"), 1u);
}

TEST_F(modelVrx, UnsubscribeFromAnotherThreadWaitsForTheRunningPass) {
    auto& m = make();
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> first{true};
    std::atomic<int> blockedCalls{0};
    Counter marker;
    ResetOnExit resetModel{model};
    const int id = m.subscribe(Subscriber{[&](void*) {
                                              ++blockedCalls;
                                              if (first.exchange(false)) {
                                                  entered.set_value();
                                                  releaseFuture.wait();
                                              }
                                          },
                                          nullptr});
    m.subscribe(marker.subscriber());
    StoreControl::setValue(21, "ChargingService.Status.CableConnected", qwz::CValue(false));
    entered.get_future().wait();

    std::atomic<bool> returned{false};
    std::thread other([&] {
        EXPECT_TRUE(m.unsubscribe(id));
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned);  // still inside the pass
    release.set_value();
    other.join();
    EXPECT_TRUE(returned);

    const int callsAfter = blockedCalls;
    poke(marker);
    EXPECT_EQ(blockedCalls, callsAfter);
}

TEST_F(modelVrx, UnsubscribeInsideACallback) {
    auto& m = make();
    Counter later;
    Counter marker;
    std::atomic<int> selfCalls{0};
    std::promise<void> entered;
    std::promise<void> open;
    auto openFuture = open.get_future().share();
    std::atomic<bool> gateClosed{true};
    ResetOnExit resetModel{model};
    // Hold the message thread inside a pass while the others subscribe, so that every later
    // pass sees all of them.
    ASSERT_EQ(m.subscribe(Subscriber{[&](void*) {
                                         if (gateClosed.exchange(false)) {
                                             entered.set_value();
                                             openFuture.wait();
                                         }
                                     },
                                     nullptr}),
              1);
    StoreControl::setValue(21, "ChargingService.Status.CableConnected", qwz::CValue(false));
    entered.get_future().wait();
    ASSERT_EQ(m.subscribe(Subscriber{[&](void*) {
                                         ++selfCalls;
                                         EXPECT_TRUE(m.unsubscribe(2));  // itself: no deadlock
                                         EXPECT_TRUE(m.unsubscribe(3));  // a later one of this pass
                                     },
                                     nullptr}),
              2);
    ASSERT_EQ(m.subscribe(later.subscriber()), 3);
    m.subscribe(marker.subscriber());
    open.set_value();
    poke(marker);
    poke(marker);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(later.calls, 0);  // removed before its turn: not called
}

// ---- actions -------------------------------------------------------------------------------

TEST_F(modelVrx, ActionsWriteTrueAndUnknownEvsesThrow) {
    auto& m = make();
    m.stopCharging(1);
    m.stopCharging(1);
    m.skipTimeout(1);
    EXPECT_EQ(writesTo(21, kStopChannel), 2u);
    EXPECT_EQ(writesTo(21, kSkipChannel), 1u);
    for (const auto& entry : StoreControl::journal()) {
        if (entry.channel == kStopChannel) {
            EXPECT_TRUE(entry.value.as_bool());
            EXPECT_EQ(entry.client, "Display");
        }
    }
    try {
        m.stopCharging(2);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "map::at");
    }
    EXPECT_THROW(m.skipTimeout(2), std::out_of_range);
    EXPECT_THROW(m.getEvse(2), std::out_of_range);
}

TEST_F(modelVrx, StationWithoutEvses) {
    buildStation(0);
    auto& m = make();
    EXPECT_EQ(m.getStation().evseCount, 0u);
    try {
        m.getEvse(1);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "map::at");
    }
    EXPECT_EQ(m.getEvseLanguage(1), "de_DE");
    m.setEvseLanguage(1, "fr_FR");
    EXPECT_EQ(m.getEvseLanguage(1), "fr_FR");
}

// ---- EVSE list -----------------------------------------------------------------------------

TEST_F(modelVrx, EvseAddedAndRemoved) {
    auto& m = make();
    addEvseWhole(22, 6, "nl-NL");
    EXPECT_EQ(log.count("Station supply equipments added"), 1u);
    EXPECT_EQ(m.getStation().evseCount, 2u);
    EXPECT_EQ(m.getEvse(2).transaction.state, TransactionState::Charging);
    m.stopCharging(2);
    EXPECT_EQ(writesTo(22, kStopChannel), 1u);

    StoreControl::removeDevice(22);
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(log.count("Station supply equipments removed"), 1u);
    EXPECT_EQ(m.getStation().evseCount, 1u);
    EXPECT_EQ(m.getEvse(2).transaction.language, "nl-NL");  // the last record stays
    EXPECT_THROW(m.skipTimeout(2), std::out_of_range);
}

TEST_F(modelVrx, SameCountWithOtherDevicesRebuildsTheAccessors) {
    buildStation(2);
    auto& m = make();
    StoreControl::failOperation("InBandAccessor::getSubDevicesIds", "busy");
    StoreControl::removeDevice(22);
    addEvseWhole(23, 9, "");

    EXPECT_EQ(m.getStation().evseCount, 2u);
    EXPECT_EQ(m.getEvse(2).transaction.state, TransactionState::Stopping);
    m.stopCharging(2);
    EXPECT_EQ(writesTo(23, kStopChannel), 1u);
    EXPECT_EQ(writesTo(22, kStopChannel), 0u);
}

// A charging point that restarts: EVSE 1's device leaves and comes back at once under the same
// device id, with new channels and in another state. The list of EVSE devices reads the same
// before and after, yet the model follows the new device, however the station's passes fall:
// the next record holds the store's state and the actions reach the new channels.
TEST_F(modelVrx, EvseThatLeavesAndComesBackAtOnceIsANewDevice) {
    const auto comeBack = [] {
        StoreControl::removeDevice(21);
        addEvse(21, true, true, static_cast<std::uint32_t>(TransactionState::SuspendedEV));
    };
    const struct {
        const char* name;
        std::function<void(VrxModel&)> restart;
    } cases[] = {
        {"the passes of both notifications run after both changes",
         [&](VrxModel& m) {
             auto held = Peer::holdStationPasses(m);
             comeBack();
             held.unlock();
             ASSERT_TRUE(StoreControl::waitIdle());
         }},
        {"the passes of both notifications fail, a later pass succeeds",
         [&](VrxModel&) {
             StoreControl::failOperation("InBandAccessor::getSubDevicesIds", "busy");
             comeBack();
             ASSERT_TRUE(StoreControl::waitIdle());
             StoreControl::clearFailures();
             StoreControl::setValue(kStationId, "PrivateStatus.Warnings", qwz::CValue(std::uint32_t{7}));
             ASSERT_TRUE(StoreControl::waitIdle());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        buildStation();
        auto& m = make();
        ASSERT_EQ(m.getEvse(1).transaction.state, TransactionState::Available);
        const auto oldStop = StoreControl::channelId(21, kStopChannel);

        c.restart(m);

        EXPECT_EQ(m.getStation().evseCount, 1u);
        EXPECT_EQ(m.getEvse(1).transaction.state, TransactionState::SuspendedEV);
        const auto newStop = StoreControl::channelId(21, kStopChannel);
        ASSERT_NE(newStop, oldStop);
        EXPECT_NO_THROW(m.stopCharging(1));
        std::vector<std::uint64_t> stopWrites;
        for (const auto& entry : StoreControl::journal()) {
            if (entry.channel == kStopChannel) stopWrites.push_back(entry.channelId);
        }
        EXPECT_EQ(stopWrites, std::vector<std::uint64_t>{newStop});

        // A change on the new channels reaches the model.
        setEvse(21, kStateChannel, qwz::CValue(static_cast<std::uint32_t>(TransactionState::Charging)));
        EXPECT_EQ(m.getEvse(1).transaction.state, TransactionState::Charging);
    }
}

// ---- parts that come back in any order ------------------------------------------------------

namespace {

constexpr auto kFastResolve = std::chrono::milliseconds(20);

// EVSE `id`'s table and action channels with values, in state `state`; the state channel first
// or last, and with `settle` the store's notifications handled after each channel.
void defineEvseChannels(std::uint64_t id, std::uint32_t state, bool stateFirst, bool settle) {
    const auto add = [&](const std::string& name, const qwz::CValue& value, std::uint32_t kind = 0) {
        StoreControl::addChannel(id, name, kind, value);
        if (settle) {
            ASSERT_TRUE(StoreControl::waitIdle());
        }
    };
    if (stateFirst) add(kStateChannel, qwz::CValue(state));
    add(kStopChannel, qwz::CValue(), qwz::CValue::KIND_BOOL);
    add(kSkipChannel, qwz::CValue(), qwz::CValue::KIND_BOOL);
    for (const auto& name : evseChannelNames()) {
        if (name == kStateChannel) continue;
        if (name == "ChargingService.Transaction.Measure.BatteryLevelLast") {
            add(name, qwz::CValue(std::int32_t{77}));
        } else if (name == "ChargingService.Status.CableConnected") {
            add(name, qwz::CValue(true));
        } else {
            add(name, qwz::CValue());
        }
    }
    if (!stateFirst) add(kStateChannel, qwz::CValue(state));
}

void addStationDevice(std::uint64_t id, std::uint32_t operatingStatus, bool channelsLater) {
    StoreControl::addDevice(device("Stations.1", id, kStationsId, 1));
    if (channelsLater) {
        ASSERT_TRUE(StoreControl::waitIdle());
    }
    StoreControl::addChannel(id, "Status.OperatingStatus", 0, qwz::CValue(operatingStatus));
    if (channelsLater) {
        ASSERT_TRUE(StoreControl::waitIdle());
    }
    StoreControl::addChannel(id, "PrivateStatus.Errors", 0, qwz::CValue(std::uint32_t{0x40}));
    StoreControl::addChannel(id, "PrivateStatus.Warnings", 0, qwz::CValue(std::uint32_t{2}));
}

void addClusterDevice(std::uint64_t id, std::uint32_t mode, bool channelLater) {
    StoreControl::addDevice(device("cluster", id));
    if (channelLater) {
        ASSERT_TRUE(StoreControl::waitIdle());
    }
    StoreControl::addChannel(id, "Setting.AuthorizationMode", 0, qwz::CValue(mode));
}

}  // namespace

// A station part that restarts: the same change made in place, or by removing the device and
// adding it again (its channels then get new ids), in the orders a restarting device uses: the
// device first and its channels later, channels one by one, or under a new device id. The model
// ends on the same records either way, follows later changes of the new channels, its actions
// reach them, and it holds no more subscriptions than before.
TEST_F(modelVrx, PartsThatComeBackInAnyOrderEndLikeAChangeInPlace) {
    constexpr auto kAvailable = static_cast<std::uint32_t>(TransactionState::Available);
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"EVSE state in place", [] { setEvse(21, kStateChannel, qwz::CValue(kAvailable)); }},
        {"EVSE back without channels, all defined later",
         [] {
             StoreControl::removeDevice(21);
             addEvse(21, false);
             ASSERT_TRUE(StoreControl::waitIdle());
             defineEvseChannels(21, kAvailable, false, false);
         }},
        {"EVSE back, channels one by one, the state first",
         [] {
             StoreControl::removeDevice(21);
             addEvse(21, false);
             defineEvseChannels(21, kAvailable, true, true);
         }},
        {"EVSE back, channels one by one, the state last",
         [] {
             StoreControl::removeDevice(21);
             addEvse(21, false);
             defineEvseChannels(21, kAvailable, false, true);
         }},
        {"EVSE back under a new device id, channels later",
         [] {
             StoreControl::removeDevice(21);
             addEvse(24, false);
             ASSERT_TRUE(StoreControl::waitIdle());
             defineEvseChannels(24, kAvailable, false, false);
         }},
        {"cluster mode in place",
         [] { setEvse(kClusterId, "Setting.AuthorizationMode", qwz::CValue(std::uint32_t{1})); }},
        {"cluster back with its channel",
         [] {
             StoreControl::removeDevice(kClusterId);
             addClusterDevice(kClusterId, 1, false);
         }},
        {"cluster back, channel later",
         [] {
             StoreControl::removeDevice(kClusterId);
             addClusterDevice(kClusterId, 1, true);
         }},
        {"cluster back under a new device id",
         [] {
             StoreControl::removeDevice(kClusterId);
             addClusterDevice(31, 1, true);
         }},
        {"station status in place",
         [] { setEvse(kStationId, "Status.OperatingStatus", qwz::CValue(std::uint32_t{2})); }},
        {"station device back with its channels",
         [] {
             StoreControl::removeDevice(kStationId);
             addStationDevice(kStationId, 2, false);
         }},
        {"station device back, channels one by one",
         [] {
             StoreControl::removeDevice(kStationId);
             addStationDevice(kStationId, 2, true);
         }},
        {"station device back under a new device id",
         [] {
             StoreControl::removeDevice(kStationId);
             addStationDevice(12, 2, true);
         }},
    };
    // Each case again with the model's resolve passes falling elsewhere.
    constexpr int kRounds = 3;
    for (const auto& c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            model.reset();
            buildStation();
            setEvse(21, kStateChannel, qwz::CValue(std::uint32_t{12}));
            setEvse(21, "ChargingService.Transaction.Measure.BatteryLevelLast", qwz::CValue(std::int32_t{77}));
            const std::size_t subscriptionsBefore = StoreControl::subscriptionCount();
            model = std::make_unique<VrxModel>(client(), std::chrono::hours(1), parameters.path(), kFastResolve);
            ASSERT_TRUE(StoreControl::waitIdle());
            const std::size_t subscriptionsStarted = StoreControl::subscriptionCount();
            VrxModel& m = *model;
            const bool evseCase = std::string(c.name).rfind("EVSE", 0) == 0;
            const bool clusterCase = std::string(c.name).rfind("cluster", 0) == 0;
            const bool stationCase = std::string(c.name).rfind("station", 0) == 0;

            c.change();
            ASSERT_TRUE(waitFor([&] {
                const Evse evse = m.getEvse(1);
                return evse.transaction.state == (evseCase ? TransactionState::Available : TransactionState{12}) &&
                       evse.transaction.batteryLevelLast == 77 && evse.cableConnected &&
                       m.getCluster().authorizationMode == (clusterCase ? 1u : 2u) &&
                       m.getStation().operatingStatus == (stationCase ? 2u : 1u) && m.getStation().evseCount == 1;
            }));

            // Later changes of the channels it holds now are followed at once: no resolve pass needed.
            const std::uint64_t evseDevice = StoreControl::channelId(24, kStateChannel) != kUnresolved ? 24 : 21;
            const std::uint64_t clusterDevice = StoreControl::channelId(31, "Setting.AuthorizationMode") != kUnresolved ? 31 : kClusterId;
            const std::uint64_t stationDevice = StoreControl::channelId(12, "Status.OperatingStatus") != kUnresolved ? 12 : kStationId;
            StoreControl::setValue(evseDevice, kStateChannel, qwz::CValue(std::uint32_t{6}));
            StoreControl::setValue(clusterDevice, "Setting.AuthorizationMode", qwz::CValue(std::uint32_t{0}));
            StoreControl::setValue(stationDevice, "Status.OperatingStatus", qwz::CValue(std::uint32_t{1}));
            ASSERT_TRUE(StoreControl::waitIdle());
            EXPECT_EQ(m.getEvse(1).transaction.state, TransactionState::Charging);
            EXPECT_EQ(m.getCluster().authorizationMode, 0u);
            EXPECT_EQ(m.getStation().operatingStatus, 1u);

            StoreControl::clearJournal();
            m.stopCharging(1);
            ASSERT_EQ(StoreControl::journal().size(), 1u);
            EXPECT_EQ(StoreControl::journal().front().channelId, StoreControl::channelId(evseDevice, kStopChannel));

            // Replaced subscriptions are ended by the next resolve pass.
            EXPECT_TRUE(waitFor([&] { return StoreControl::subscriptionCount() == subscriptionsStarted; }))
                << StoreControl::subscriptionCount() << " subscriptions, " << subscriptionsStarted << " at start";
            model.reset();
            EXPECT_EQ(StoreControl::subscriptionCount(), subscriptionsBefore);
        }
    }
}

// A channel that a device defines after the model looked it up is taken up by the next pass
// that a change of the store starts, without waiting for a resolve pass.
TEST_F(modelVrx, ChannelDefinedLaterIsTakenUpByTheNextChange) {
    StoreControl::removeDevice(21);
    addEvse(21, false);
    StoreControl::addChannel(21, kStateChannel, 0, qwz::CValue(std::uint32_t{3}));
    model = std::make_unique<VrxModel>(client(), std::chrono::hours(1), parameters.path(), std::chrono::hours(1));
    ASSERT_TRUE(StoreControl::waitIdle());
    VrxModel& m = *model;
    EXPECT_EQ(m.getEvse(1).transaction.batteryLevelLast, 0);  // the unresolved row's default

    // A stop while its channel is not there does nothing, and is not made up for later.
    EXPECT_NO_THROW(m.stopCharging(1));
    const auto battery = "ChargingService.Transaction.Measure.BatteryLevelLast";
    StoreControl::addChannel(21, battery, 0, qwz::CValue(std::int32_t{55}));
    StoreControl::addChannel(21, kStopChannel, qwz::CValue::KIND_BOOL);
    setEvse(21, kStateChannel, qwz::CValue(std::uint32_t{6}));
    EXPECT_EQ(m.getEvse(1).transaction.batteryLevelLast, 55);
    setEvse(21, battery, qwz::CValue(std::int32_t{56}));
    EXPECT_EQ(m.getEvse(1).transaction.batteryLevelLast, 56);
    m.stopCharging(1);
    EXPECT_EQ(writesTo(21, kStopChannel), 1u);
}

// A device that keeps leaving and coming back while the model's passes run: once it stays, the
// model shows its values and holds as many subscriptions as at the start.
TEST_F(modelVrx, FlappingDevicesLeaveNothingBehind) {
    model = std::make_unique<VrxModel>(client(), std::chrono::hours(1), parameters.path(), kFastResolve);
    ASSERT_TRUE(StoreControl::waitIdle());
    VrxModel& m = *model;
    const std::size_t started = StoreControl::subscriptionCount();
    for (std::uint32_t i = 0; i < 20; ++i) {
        StoreControl::removeDevice(kStationId);
        addStationDevice(kStationId, i % 3, false);
        StoreControl::removeDevice(kClusterId);
        addClusterDevice(kClusterId, i % 3, false);
        StoreControl::removeDevice(21);
        addEvse(21, true, true, 3 + i % 2);
        if (i % 4 == 0) std::this_thread::sleep_for(kFastResolve);
    }
    ASSERT_TRUE(waitFor([&] {
        return m.getStation().operatingStatus == 19 % 3 && m.getCluster().authorizationMode == 19 % 3 &&
               m.getEvse(1).transaction.state == TransactionState{4} && StoreControl::subscriptionCount() == started;
    })) << StoreControl::subscriptionCount() << " subscriptions, " << started << " at start";
}

// ---- charging points that restart, channels of the wrong kind -------------------------------

namespace {

constexpr const char* kBatteryChannel = "ChargingService.Transaction.Measure.BatteryLevelLast";

// EVSE `number` of buildStation (device 20 + number, named after it) as it comes back after a
// restart: under `id` in the container `parent`, in state available, with its battery level
// telling its number.
void evseBack(std::uint32_t number, std::uint64_t id, std::uint64_t parent = kEvsesId) {
    StoreControl::addDevice(device("EVSE" + std::to_string(20 + number), id, parent, 1));
    addEvseChannels(id, true, 3);
    StoreControl::setValue(id, kBatteryChannel, qwz::CValue(static_cast<std::int32_t>(number)));
}

void restartEvse(std::uint32_t number) {
    StoreControl::removeDevice(20 + number);
    evseBack(number, 20 + number);
}

// The EVSE container back under `id` with `count` EVSEs under the ids from `firstEvseId` on.
void evseContainerBack(std::uint64_t id, std::uint32_t count, std::uint64_t firstEvseId) {
    StoreControl::removeDevice(kEvsesId);
    StoreControl::addDevice(device("EVSupplyEquipments", id));
    for (std::uint32_t number = 1; number <= count; ++number) evseBack(number, firstEvseId + number - 1, id);
}

void stationBackWithStatus(const qwz::CValue& status) {
    StoreControl::removeDevice(kStationId);
    StoreControl::addDevice(device("Stations.1", kStationId, kStationsId, 1));
    StoreControl::addChannel(kStationId, "PrivateStatus.Errors", 0, qwz::CValue(std::uint32_t{0}));
    StoreControl::addChannel(kStationId, "PrivateStatus.Warnings", 0, qwz::CValue(std::uint32_t{0}));
    StoreControl::addChannel(kStationId, "Status.OperatingStatus", 0, status);
}

}  // namespace

// A station whose charging points restart (removed and added again, listed last when back),
// next to a reference run that reaches the same final values without that restart. EVSE 1 is
// the same charging point in both: every EVSE number keeps its device (each battery level tells
// the number), EVSE 1 ends in the state set last, and a Stop for it reaches that device.
TEST_F(modelVrx, RestartedEvsesKeepTheirNumbers) {
    constexpr std::uint32_t kSuspendedEv = 7;
    struct Run {
        std::function<void()> change;
        std::uint64_t evseOneDevice;  // where EVSE 1's device is in the end
    };
    const auto setState = [](std::uint64_t id) { setEvse(id, kStateChannel, qwz::CValue(kSuspendedEv)); };
    const struct {
        const char* name;
        std::uint32_t evses;
        std::uint32_t evsesAtEnd;
        Run reference;
        Run restart;
    } cases[] = {
        {"two EVSEs, EVSE 1 restarts", 2, 2, {[&] { setState(21); }, 21},
         {[&] {
              restartEvse(1);
              setState(21);
          },
          21}},
        {"16 EVSEs, one after the other restarting", 16, 16, {[&] { setState(21); }, 21},
         {[&] {
              for (std::uint32_t r = 0; r < 44; ++r) {  // EVSE 1's device ends in the middle of the list
                  restartEvse(1 + (r * 5) % 16);
                  if (r % 8 == 0) std::this_thread::sleep_for(kFastResolve);
              }
              setState(21);
          },
          21}},
        {"EVSupplyEquipments back with its EVSEs: under another id, or under its own", 2, 2,
         {[&] {
              evseContainerBack(kEvsesId, 2, 21);
              setState(21);
          },
          21},
         {[&] {
              evseContainerBack(50, 2, 61);
              setState(61);
          },
          61}},
        {"the station device back with its operating status as text or a number, then EVSE 1 restarts "
         "and an EVSE is added",
         2, 3,
         {[&] {
              stationBackWithStatus(qwz::CValue(std::uint32_t{1}));
              restartEvse(1);
              evseBack(3, 23);
              setState(21);
          },
          21},
         {[&] {
              stationBackWithStatus(qwz::CValue("operative"));
              restartEvse(1);
              evseBack(3, 23);
              setState(21);
          },
          21}},
    };
    for (const auto& c : cases) {
        for (const Run* run : {&c.reference, &c.restart}) {
            SCOPED_TRACE(std::string(c.name) + (run == &c.reference ? ", reference" : ", restart"));
            model.reset();
            buildStation(static_cast<int>(c.evses));
            for (std::uint32_t number = 1; number <= c.evses; ++number) {
                StoreControl::setValue(20 + number, kBatteryChannel, qwz::CValue(static_cast<std::int32_t>(number)));
            }
            const std::size_t subscriptionsBefore = StoreControl::subscriptionCount();
            model = std::make_unique<VrxModel>(client(), std::chrono::hours(1), parameters.path(), kFastResolve);
            ASSERT_TRUE(StoreControl::waitIdle());
            VrxModel& m = *model;
            const std::size_t subscriptionsStarted = StoreControl::subscriptionCount();

            run->change();
            const auto numbersKept = [&] {
                for (std::uint32_t number = 1; number <= c.evsesAtEnd; ++number) {
                    if (m.getEvse(number).transaction.batteryLevelLast != static_cast<std::int32_t>(number)) return false;
                }
                return true;
            };
            ASSERT_TRUE(waitFor([&] {
                return m.getStation().evseCount == c.evsesAtEnd && numbersKept() &&
                       m.getEvse(1).transaction.state == TransactionState{kSuspendedEv};
            }));
            for (std::uint32_t number = 2; number <= c.evsesAtEnd; ++number) {
                EXPECT_EQ(m.getEvse(number).transaction.state, TransactionState::Available) << number;
            }

            StoreControl::clearJournal();
            m.stopCharging(1);
            const auto writes = StoreControl::journal();
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes.front().deviceId, run->evseOneDevice);
            EXPECT_EQ(writes.front().device, "EVSE21");
            EXPECT_EQ(writes.front().channel, kStopChannel);

            // The subscriptions of the devices that went are ended (one per EVSE added stays).
            const std::size_t subscriptionsAtEnd = subscriptionsStarted + c.evsesAtEnd - c.evses;
            EXPECT_TRUE(waitFor([&] { return StoreControl::subscriptionCount() == subscriptionsAtEnd; }))
                << StoreControl::subscriptionCount() << " subscriptions, " << subscriptionsAtEnd << " expected";
            model.reset();
            EXPECT_EQ(StoreControl::subscriptionCount(), subscriptionsBefore);
        }
    }
}

// While EVSE 1's device is away its number has no device: its last record stays, its actions
// fail as for an EVSE that does not exist, and questions about its language still get an answer.
TEST_F(modelVrx, EvseAwayKeepsItsRecordAndRefusesActions) {
    buildStation(2);
    auto& m = make();
    setEvse(21, kStateChannel, qwz::CValue(std::uint32_t{7}));
    setEvse(21, kLanguageChannel, qwz::CValue(""));
    StoreControl::removeDevice(21);
    ASSERT_TRUE(StoreControl::waitIdle());

    EXPECT_EQ(m.getStation().evseCount, 1u);
    EXPECT_EQ(m.getEvse(1).transaction.state, TransactionState{7});
    EXPECT_THROW(m.stopCharging(1), std::out_of_range);
    EXPECT_THROW(m.skipTimeout(1), std::out_of_range);
    EXPECT_EQ(m.getEvseLanguage(1), "de_DE");
    m.stopCharging(2);
    EXPECT_EQ(writesTo(22, kStopChannel), 1u);

    {
        // Back with its channels before the station's passes see it.
        auto held = Peer::holdStationPasses(m);
        evseBack(1, 21);
    }
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(m.getEvse(1).transaction.state, TransactionState::Available);
    m.stopCharging(1);
    EXPECT_EQ(writesTo(21, kStopChannel), 1u);
    EXPECT_EQ(log.count("Evse[1] is device 21 'EVSE21'"), 2u);  // at the start and when back
}

// "EVSupplyEquipments" back under another id: the resolve pass finds it, and from then on its
// sub-device notifications are followed at once, those of the old id no longer.
TEST_F(modelVrx, EvseContainerBackUnderAnotherIdIsFollowedFromThere) {
    buildStation(1);
    model = std::make_unique<VrxModel>(client(), std::chrono::hours(1), parameters.path(), std::chrono::hours(1));
    ASSERT_TRUE(StoreControl::waitIdle());
    VrxModel& m = *model;
    const std::size_t started = StoreControl::subscriptionCount();

    evseContainerBack(50, 1, 61);
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(m.getStation().evseCount, 0u);  // the old container is gone, nothing tells of the new one
    Peer::resolve(m);
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(log.count("Station supply equipments now device 50"), 1u);
    EXPECT_EQ(m.getStation().evseCount, 1u);
    EXPECT_EQ(m.getEvse(1).transaction.batteryLevelLast, 1);
    EXPECT_EQ(StoreControl::subscriptionCount(), started);  // the old container's subscriptions ended

    log.clear();
    {
        auto held = Peer::holdStationPasses(m);
        evseBack(2, 62, 50);
    }
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(log.count("Station supply equipments added"), 1u);
    EXPECT_EQ(m.getStation().evseCount, 2u);
    StoreControl::removeDevice(61);
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(log.count("Station supply equipments removed"), 1u);
    EXPECT_EQ(m.getStation().evseCount, 1u);
    m.stopCharging(2);
    EXPECT_EQ(writesTo(62, kStopChannel), 1u);
}

// A channel holding a value of another kind than its row reads costs that row only: the row
// takes its default, the rest of the record (the EVSE list included) flows, and the failed read
// is logged once per value, not on every pass that reads it again.
TEST_F(modelVrx, ChannelOfTheWrongKindCostsOnlyItsRow) {
    const struct {
        const char* name;
        std::uint64_t device;
        const char* channel;
        const char* line;
        std::function<bool(VrxModel&)> rowAtDefault;
        std::function<void()> otherChange;
        std::function<bool(VrxModel&)> otherChangeSeen;
    } cases[] = {
        {"EVSE state", 21, kStateChannel,
         "Exception occurred while reading new EVSE values: CValue::as_uint32 on a value of kind 9 (string)",
         [](VrxModel& m) { return m.getEvse(1).transaction.state == TransactionState{0}; },
         [] { setEvse(21, kBatteryChannel, qwz::CValue(std::int32_t{66})); },
         [](VrxModel& m) { return m.getEvse(1).transaction.batteryLevelLast == 66 && m.getEvse(2).cableConnected; }},
        {"station operating status", kStationId, "Status.OperatingStatus",
         "Exception occurred while reading new Station values: CValue::as_uint32 on a value of kind 9 (string)",
         [](VrxModel& m) { return m.getStation().operatingStatus == 0; },
         [] {
             addEvse(23);
             ASSERT_TRUE(StoreControl::waitIdle());
         },
         [](VrxModel& m) { return m.getStation().evseCount == 3 && m.getStation().errors == 0x40; }},
        {"cluster authorisation mode", kClusterId, "Setting.AuthorizationMode",
         "Exception occurred while reading new Cluster values: CValue::as_uint32 on a value of kind 9 (string)",
         [](VrxModel& m) { return m.getCluster().authorizationMode == 0; },
         [] {
             setRootAlarm("Overheat");
             ASSERT_TRUE(StoreControl::waitIdle());
         },
         [](VrxModel& m) { return m.getCluster().activeAlarms.size() == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        buildStation(2);
        StoreControl::setValue(c.device, c.channel, qwz::CValue("on"));
        log.clear();
        auto& m = make();
        EXPECT_TRUE(c.rowAtDefault(m));
        EXPECT_EQ(m.getStation().evseCount, 2u);
        EXPECT_EQ(m.getEvse(2).transaction.state, TransactionState::Available);
        EXPECT_EQ(m.getEvse(1).transaction.batteryLevelLast, 40);
        EXPECT_EQ(log.count(c.line), 1u);

        // Read again with the same value: not logged again.
        c.otherChange();
        EXPECT_TRUE(c.otherChangeSeen(m));
        EXPECT_TRUE(c.rowAtDefault(m));
        EXPECT_EQ(log.count(c.line), 1u);

        // Another wrong value is logged; a right one is taken, and the same wrong one again is news.
        setEvse(c.device, c.channel, qwz::CValue(true));
        EXPECT_EQ(log.count(c.line), 1u);
        EXPECT_EQ(log.countContaining("on a value of kind 1"), 1u);
        setEvse(c.device, c.channel, qwz::CValue(std::uint32_t{2}));
        EXPECT_FALSE(c.rowAtDefault(m));
        setEvse(c.device, c.channel, qwz::CValue("on"));
        EXPECT_TRUE(c.rowAtDefault(m));
        EXPECT_EQ(log.count(c.line), 2u);
        EXPECT_EQ(m.getEvseLanguage(1), "de_DE");
    }
}

// A model that holds a record for EVSE 2 but none for EVSE 1 (its reads failed so far) answers
// a question about EVSE 1's language, and takes a language for it, as when no EVSE exists.
TEST_F(modelVrx, EvseOneWithoutARecordGetsTheDisplayLanguage) {
    buildStation(2);
    auto& m = make();
    Peer::forgetEvse(m, 1);
    StoreControl::clearJournal();
    EXPECT_EQ(m.getEvseLanguage(1), "de_DE");
    EXPECT_TRUE(StoreControl::journal().empty());
    m.setEvseLanguage(1, "fr_FR");
    EXPECT_EQ(Peer::displayLanguage(m), "fr-FR");
    // As setLanguage does, it goes to EVSE 1's channel, whose read brings the record back.
    EXPECT_EQ(languageWrites(21), (std::vector<std::string>{"fr-FR"}));
    EXPECT_EQ(m.getEvse(1).transaction.language, "fr-FR");
}

// ---- language ------------------------------------------------------------------------------

TEST_F(modelVrx, SetLanguageShowsItWritesEvseOneAndRevertsAfterTheDelay) {
    auto& m = make(std::chrono::seconds(2));
    Counter counter;
    ResetOnExit resetModel{model};
    m.subscribe(counter.subscriber());
    log.clear();

    m.setLanguage("fr_FR");
    EXPECT_EQ(log.count("Language changed to 'fr-FR'"), 1u);
    EXPECT_EQ(channelText(21, kLanguageChannel), "fr-FR");
    EXPECT_EQ(m.getLanguage(), "fr_FR");
    ASSERT_TRUE(waitFor([&] { return counter.calls >= 1; }));

    ASSERT_TRUE(waitFor([&] { return log.count("Language changed to 'de-DE'") == 1; }));
    EXPECT_EQ(m.getLanguage(), "de_DE");
    EXPECT_EQ(channelText(21, kLanguageChannel), "de-DE");  // written back outside a transaction
}

TEST_F(modelVrx, SetLanguageWithTheShownLanguage) {
    auto& m = make();
    log.clear();
    StoreControl::clearJournal();
    m.setLanguage("de_DE");
    EXPECT_EQ(log.countContaining("Language changed"), 0u);
    EXPECT_EQ(languageWrites(21), (std::vector<std::string>{"de-DE"}));
    EXPECT_TRUE(Peer::revertPending(m));
}

TEST_F(modelVrx, ActiveTransactionKeepsItsOwnLanguage) {
    buildStation(0);
    addEvse(21, true, true, 6, "it-IT");
    auto& m = make();
    EXPECT_EQ(m.getEvseLanguage(1), "it_IT");
    EXPECT_EQ(m.getLanguage(), "de_DE");

    StoreControl::clearJournal();
    m.setEvseLanguage(1, "es_ES");
    EXPECT_EQ(languageWrites(21), (std::vector<std::string>{"es-ES"}));
    EXPECT_EQ(m.getEvse(1).transaction.language, "es-ES");
    EXPECT_EQ(m.getEvseLanguage(1), "es_ES");
    EXPECT_EQ(Peer::displayLanguage(m), "de-DE");
    EXPECT_FALSE(Peer::revertPending(m));
}

TEST_F(modelVrx, EmptyTransactionLanguageIsFilledBeforeItIsRead) {
    auto& m = make();
    StoreControl::clearJournal();
    EXPECT_EQ(m.getEvseLanguage(1), "de_DE");
    EXPECT_EQ(languageWrites(21), (std::vector<std::string>{"de-DE"}));
    EXPECT_EQ(m.getEvse(1).transaction.language, "de-DE");
}

TEST_F(modelVrx, NewDefaultLanguageReplacesTheShownOne) {
    auto& m = make();
    m.setLanguage("fr_FR");
    ASSERT_TRUE(Peer::revertPending(m));
    StoreControl::setRecord("DISPLAY_CONFIGURATION", displayConfiguration("en-GB"));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(Peer::displayLanguage(m), "en-GB");
    EXPECT_FALSE(Peer::revertPending(m));
    EXPECT_EQ(log.count("Display configuration changed"), 1u);

    StoreControl::setRecord("DISPLAY_CONFIGURATION", displayConfiguration(""));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(Peer::displayLanguage(m), "en-GB");
}

TEST_F(modelVrx, RevertTimerFollowsStateChangesButNotChargingAndSuspended) {
    auto& m = make();
    m.setLanguage("fr_FR");
    Peer::stopRevertTimer(m);

    struct Step {
        std::uint32_t state;
        bool pendingAfter;
    };
    // available -> charging (a start: timer untouched) -> suspended EV -> charging ->
    // suspended EVSE -> finishing (restarts)
    for (const Step step : {Step{6, false}, Step{7, false}, Step{6, false}, Step{8, false}, Step{10, true}}) {
        setEvse(21, kStateChannel, qwz::CValue(step.state));
        EXPECT_EQ(Peer::revertPending(m), step.pendingAfter) << step.state;
    }
    EXPECT_EQ(m.getEvse(1).transaction.language, "fr-FR");  // filled at the start
}

TEST_F(modelVrx, TransactionStartFillsTheLanguageOnce) {
    auto& m = make();
    log.clear();
    StoreControl::clearJournal();
    setEvse(21, kStateChannel, qwz::CValue(std::uint32_t{4}));
    EXPECT_EQ(m.getEvse(1).transaction.language, "de-DE");
    EXPECT_EQ(languageWrites(21), (std::vector<std::string>{"de-DE"}));
    EXPECT_EQ(log.count("Transaction state changed on Evse[1] from available to preparing"), 2u);
}

TEST_F(modelVrx, TransactionStartFoundByTheFirstReadGetsItsLanguage) {
    buildStation(0);
    addEvse(21, true, true, 6, "");
    auto& m = make();
    EXPECT_EQ(m.getEvse(1).transaction.state, TransactionState::Charging);
    EXPECT_EQ(m.getEvse(1).transaction.language, "de-DE");
    EXPECT_EQ(languageWrites(21), (std::vector<std::string>{"de-DE"}));
}

TEST_F(modelVrx, FailedLanguageFillKeepsTheRecord) {
    buildStation(0);
    addEvse(21, true, true, 6, "");
    StoreControl::failOperation("InBandAccessor::setChannelCValue", "refused", 1);
    auto& m = make();
    EXPECT_EQ(m.getEvse(1).transaction.state, TransactionState::Charging);
    EXPECT_EQ(m.getEvse(1).transaction.language, "");
    EXPECT_EQ(log.count("Failed to write the language of Evse[1]: refused"), 1u);
    // The transaction gets its language when it is next asked for.
    EXPECT_EQ(m.getEvseLanguage(1), "de_DE");
    EXPECT_EQ(languageWrites(21), (std::vector<std::string>{"de-DE"}));
}

TEST_F(modelVrx, EmptyDisplayLanguageIsNeverWritten) {
    buildStation(1, "");
    StoreControl::setValue(21, kLanguageChannel, qwz::CValue("it-IT"));
    auto& m = make();
    StoreControl::clearJournal();
    EXPECT_EQ(m.getLanguage(), "");
    EXPECT_EQ(m.getEvseLanguage(1), "");
    EXPECT_TRUE(languageWrites(21).empty());
    EXPECT_EQ(channelText(21, kLanguageChannel), "it-IT");
}

TEST_F(modelVrx, UnderscoreDefaultDoesNotRewriteTheSameLanguage) {
    buildStation(1, "de_DE");
    StoreControl::setValue(21, kLanguageChannel, qwz::CValue("de-DE"));
    auto& m = make();
    StoreControl::clearJournal();
    // A subscriber asking for the language on every change, as the UI does.
    std::atomic<int> calls{0};
    Counter marker;
    ResetOnExit resetModel{model};
    m.subscribe(Subscriber{[&](void*) {
                               ++calls;
                               m.getLanguage();
                           },
                           nullptr});
    m.subscribe(marker.subscriber());
    poke(marker);
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(m.getLanguage(), "de_DE");
    EXPECT_TRUE(languageWrites(21).empty());
    EXPECT_GE(calls, 1);
}

// ---- concurrency ---------------------------------------------------------------------------

TEST_F(modelVrx, LaterChangeIsNeverOverwrittenByAnEarlierRead) {
    auto& m = make();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 300; ++i) {
            StoreControl::setValue(21, "ChargingService.Transaction.Measure.EnergyMeterLast",
                                   qwz::CValue(static_cast<double>(i)));
        }
        done = true;
    });
    std::thread ui([&] {
        while (!done) {
            m.setEvseLanguage(1, "fr_FR");
            m.getLanguage();
        }
    });
    writer.join();
    ui.join();
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(m.getEvse(1).transaction.energyMeterLast, 300.0);
}

TEST_F(modelVrx, RebuildWhileUiThreadsUseTheAccessors) {
    buildStation(2);
    auto& m = make();
    std::atomic<bool> done{false};
    std::atomic<int> stayingEvseMissing{0};
    auto ui = [&] {
        while (!done) {
            for (std::uint32_t id : {1u, 2u, 3u}) {
                try {
                    m.stopCharging(id);
                    m.setEvseLanguage(id, "fr_FR");
                    m.getEvse(id);
                } catch (const std::out_of_range& e) {
                    // EVSE 1's device stays throughout, while the others come and go (the store
                    // itself may refuse a write to a device that was just removed).
                    if (id == 1 && std::string(e.what()) == "map::at") ++stayingEvseMissing;
                }
            }
            m.getLanguage();
        }
    };
    std::thread ui1(ui);
    std::thread ui2(ui);
    try {
        for (std::uint64_t i = 0; i < 8; ++i) {
            addEvse(i == 0 ? 23 : 60 + i);
            StoreControl::removeDevice(i == 0 ? 22 : (i == 1 ? 23 : 60 + i - 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    done = true;
    ui1.join();
    ui2.join();
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(stayingEvseMissing, 0);
    EXPECT_EQ(m.getStation().evseCount, 2u);
    // The device added last took one of the two numbers the passing devices had in turn.
    StoreControl::clearJournal();
    for (const std::uint32_t id : {2u, 3u}) {
        try {
            m.stopCharging(id);
        } catch (const std::out_of_range&) {
        }
    }
    EXPECT_EQ(writesTo(67, kStopChannel), 1u);
    EXPECT_EQ(StoreControl::journal().size(), 1u);
}

TEST_F(modelVrx, DestroyedWhileChangesArriveLeavesNoSubscription) {
    const std::size_t before = StoreControl::subscriptionCount();
    make();
    Counter counter;
    ResetOnExit resetModel{model};
    model->subscribe(counter.subscriber());
    std::atomic<bool> done{false};
    std::thread changes([&] {
        std::uint32_t n = 0;
        while (!done) {
            ++n;
            StoreControl::setValue(21, kStateChannel, qwz::CValue(n % 2 ? std::uint32_t{6} : std::uint32_t{10}));
            StoreControl::setValue(kClusterId, "Setting.AuthorizationMode", qwz::CValue(n % 3));
            StoreControl::setRecord("TIME_SERVICE", timeService(n % 2 ? "UTC" : "Europe/Paris"));
            StoreControl::setRecord("DISPLAY_CONFIGURATION", displayConfiguration(n % 2 ? "fr-FR" : "de-DE"));
            StoreControl::setAttribute(kRootId, 6, "Station " + std::to_string(n));
            setRootAlarm("A", n % 2);
        }
    });
    ASSERT_TRUE(waitFor([&] { return counter.calls > 5; }));
    model.reset();
    done = true;
    changes.join();
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(StoreControl::subscriptionCount(), before);
}

}  // namespace
