#include <atomic>
#include <condition_variable>
#include <functional>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vrxapi/VrxAccessor.h>
#include <vrxapi/testing/StoreControl.h>

namespace {

using namespace std::chrono_literals;
using vrxapi::UNRESOLVED_ID;
using vrxapi::testing::DeviceSpec;
using vrxapi::testing::StoreControl;

template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class store_client : public ::testing::Test {
protected:
    void SetUp() override {
        StoreControl::reset();
        StoreControl::addDevice(DeviceSpec{"Card", 1, UNRESOLVED_ID, 0, {}, {{6, "Station One"}}});
        StoreControl::addDevice(DeviceSpec{"Stations", 10, 1, 0, {}, {}});
        StoreControl::addDevice(DeviceSpec{"Stations.2", 12, 10, 1, {}, {{15, "2.0.1"}}});
        StoreControl::addDevice(DeviceSpec{"Stations.1", 11, 10, 1, {}, {}});
        StoreControl::addDevice(DeviceSpec{"Stations.Other", 13, 10, 2, {}, {}});
        a = StoreControl::addChannel(11, "A", 4, qwz::CValue(std::uint32_t{1}));
        b = StoreControl::addChannel(11, "B", 9);
        flag = StoreControl::addChannel(11, "Flag", 1);
    }
    void TearDown() override { StoreControl::reset(); }

    vrxapi::VrxAccessor client{"Test", true};
    vrxapi::ChannelId a = 0, b = 0, flag = 0;
};

TEST_F(store_client, UnresolvedIdsAndEmptyValues) {
    auto& in = client.inBand();
    EXPECT_EQ(UNRESOLVED_ID, 18446744073709551615ull);
    EXPECT_EQ(in.getCatchedChannelId(11, "Missing"), UNRESOLVED_ID);
    EXPECT_EQ(in.getCatchedChannelId(UNRESOLVED_ID, "A"), UNRESOLVED_ID);
    EXPECT_EQ(in.getCatchedChannelId(999, "A"), UNRESOLVED_ID);
    EXPECT_EQ(in.getDeviceId(10, "Stations.9"), UNRESOLVED_ID);
    EXPECT_EQ(in.getDeviceId(UNRESOLVED_ID, "Stations.1"), UNRESOLVED_ID);
    EXPECT_THROW(client.getDeviceByName("Nowhere"), std::out_of_range);
    EXPECT_THROW(client.getDeviceByName("Stations.1", 10, 2), std::out_of_range);

    auto values = in.getMultipleChannelValue({a, UNRESOLVED_ID, b, 424242});
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].as_uint32(), 1u);
    EXPECT_FALSE(values[1].is_valid());
    EXPECT_FALSE(values[2].is_valid());  // defined, no data yet
    EXPECT_FALSE(values[3].is_valid());
    EXPECT_THROW(in.getChannelCValue(424242), std::out_of_range);
}

TEST_F(store_client, DevicesInStableOrder) {
    auto& in = client.inBand();
    EXPECT_EQ(client.getDeviceByName("Stations"), 10u);
    EXPECT_EQ(client.getDeviceByName("Stations.1", 10, 1), 11u);
    EXPECT_EQ(in.getDeviceId(10, "Stations.1"), 11u);
    EXPECT_EQ(in.getSubDevicesIds(10, 1), (std::vector<vrxapi::DeviceId>{12, 11}));
    auto devices = client.getSubDevices(10, 1);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "Stations.2");
    EXPECT_EQ(devices[1].id, 11u);
    EXPECT_EQ(client.getDeviceUuid(12), qvn::common::Uuid::fromNumber(12));
    EXPECT_THROW(client.getDeviceUuid(999), std::out_of_range);
    EXPECT_EQ(in.getDeviceAttribute(12, vrxapi::DeviceAttribute::FIRMWARE_VERSION), "2.0.1");
    EXPECT_EQ(in.getDeviceAttribute(11, vrxapi::DeviceAttribute::FIRMWARE_VERSION), "");
}

TEST_F(store_client, ReadAfterWriteIsJournaled) {
    auto& in = client.inBand();
    EXPECT_EQ(in.setChannelCValue(b, qwz::CValue("fr-FR")), vrxapi::Status::OK);
    EXPECT_EQ(in.getChannelCValue(b).as_string(), "fr-FR");
    in.setChannelCValue(flag, qwz::CValue(true));
    EXPECT_TRUE(in.getMultipleChannelValue({flag})[0].as_bool());

    auto journal = StoreControl::journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].client, "Test");
    EXPECT_EQ(journal[0].device, "Stations.1");
    EXPECT_EQ(journal[0].channel, "B");
    EXPECT_EQ(journal[1].value, qwz::CValue(true));

    EXPECT_THROW(in.setChannelCValue(flag, qwz::CValue("yes")), std::invalid_argument);
    EXPECT_THROW(in.setChannelCValue(424242, qwz::CValue(true)), std::out_of_range);
    EXPECT_EQ(StoreControl::journal().size(), 2u);
}

TEST_F(store_client, SubscriptionSeesEveryChangeInOrder) {
    std::mutex m;
    std::vector<std::uint32_t> seen;
    std::vector<std::thread::id> threads;
    vrxapi::SubscriptionId id = 0;
    auto status = client.inBand().subscribeMultipleChannels(
        {a, UNRESOLVED_ID},
        [&](std::uint64_t channel, qwz::CValue v) {
            EXPECT_EQ(channel, a);
            std::lock_guard<std::mutex> lock(m);
            seen.push_back(v.as_uint32());
            threads.push_back(std::this_thread::get_id());
        },
        qwz::sub::CHANNEL_VALUE, &id);
    EXPECT_EQ(status, vrxapi::Status::OK);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(fmt::format("Subscribe return: {}, subId: {}", status, id), fmt::format("Subscribe return: OK, subId: {}", id));

    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 2; i < 302; ++i) {
        if (i % 2) client.inBand().setChannelCValue(a, qwz::CValue(i));
        else StoreControl::setValue(a, qwz::CValue(i));
        expected.push_back(i);
    }
    client.inBand().setChannelCValue(b, qwz::CValue("not followed"));
    ASSERT_TRUE(StoreControl::waitIdle());
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(seen, expected);
    for (auto t : threads) EXPECT_NE(t, std::this_thread::get_id());
}

TEST_F(store_client, UnsubscribeWaitsForTheRunningCallback) {
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> calls{0};
    vrxapi::SubscriptionId id = 0;
    client.inBand().subscribeMultipleChannels(
        {a},
        [&, released](std::uint64_t, qwz::CValue) {
            if (calls++ == 0) {
                entered.set_value();
                released.wait_for(20s);
            }
        },
        qwz::sub::CHANNEL_VALUE, &id);
    StoreControl::setValue(a, qwz::CValue(std::uint32_t{5}));
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);

    std::atomic<bool> returned{false};
    std::thread t([&] {
        EXPECT_EQ(client.inBand().unsubscribe(id), vrxapi::Status::OK);
        returned = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned.load()) << "unsubscribe returned while the callback was still running";
    release.set_value();
    t.join();
    EXPECT_TRUE(returned.load());

    StoreControl::setValue(a, qwz::CValue(std::uint32_t{6}));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(client.inBand().unsubscribe(id), vrxapi::Status::NOT_FOUND);
}

TEST_F(store_client, UnsubscribeFromInsideItsOwnCallbackDoesNotDeadlock) {
    std::atomic<vrxapi::SubscriptionId> id{0};
    std::atomic<int> calls{0};
    std::promise<vrxapi::Status> result;
    vrxapi::SubscriptionId sid = 0;
    client.inBand().subscribeMultipleChannels(
        {a},
        [&](std::uint64_t, qwz::CValue) {
            if (calls++ == 0) result.set_value(client.inBand().unsubscribe(id.load()));
        },
        qwz::sub::CHANNEL_VALUE, &sid);
    id = sid;
    for (std::uint32_t i = 10; i < 20; ++i) StoreControl::setValue(a, qwz::CValue(i));
    auto f = result.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(f.get(), vrxapi::Status::OK);
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(store_client, CallbacksMayCallBackIntoTheClient) {
    std::atomic<int> flagCalls{0};
    vrxapi::SubscriptionId first = 0, second = 0;
    client.inBand().subscribeMultipleChannels(
        {a},
        [&](std::uint64_t, qwz::CValue) {
            auto values = client.inBand().getMultipleChannelValue({a, b});
            client.inBand().setChannelCValue(flag, qwz::CValue(values[0].as_uint32() > 1));
            (void)client.getSubDevices(10, 1);
        },
        qwz::sub::CHANNEL_VALUE, &first);
    client.inBand().subscribeMultipleChannels({flag}, [&](std::uint64_t, qwz::CValue) { ++flagCalls; },
                                              qwz::sub::CHANNEL_VALUE, &second);
    StoreControl::setValue(a, qwz::CValue(std::uint32_t{7}));
    ASSERT_TRUE(eventually([&] { return flagCalls.load() == 1; }));
    EXPECT_TRUE(client.inBand().getChannelCValue(flag).as_bool());
}

TEST_F(store_client, SubDeviceAddedAndRemovedSubscriptions) {
    std::mutex m;
    std::vector<std::pair<char, vrxapi::DeviceId>> events;
    vrxapi::SubscriptionId added = 0, removed = 0;
    auto& in = client.inBand();
    EXPECT_EQ(in.subscribeDevice(10, [&](std::uint64_t d) { std::lock_guard<std::mutex> l(m); events.push_back({'+', d}); },
                                 qwz::sub::SUB_DEVICE_ADDED, false, &added),
              vrxapi::Status::OK);
    EXPECT_EQ(in.subscribeDevice(10, [&](std::uint64_t d) { std::lock_guard<std::mutex> l(m); events.push_back({'-', d}); },
                                 qwz::sub::SUB_DEVICE_REMOVED, false, &removed),
              vrxapi::Status::OK);
    EXPECT_EQ(in.subscribeDevice(10, [](std::uint64_t) {}, qwz::sub::CHANNEL_VALUE, false, nullptr),
              vrxapi::Status::INVALID_ARGUMENT);

    StoreControl::addDevice(DeviceSpec{"Stations.3", 14, 10, 1, {}, {}});
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(in.getSubDevicesIds(10, 1), (std::vector<vrxapi::DeviceId>{12, 11, 14}));
    StoreControl::removeDevice(11);
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(in.getSubDevicesIds(10, 1), (std::vector<vrxapi::DeviceId>{12, 14}));
    EXPECT_EQ(in.getCatchedChannelId(11, "A"), UNRESOLVED_ID);
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(events, (std::vector<std::pair<char, vrxapi::DeviceId>>{{'+', 14}, {'-', 11}}));
}

// A device that leaves and comes back under the same device id (a charging point restarting)
// has new channels: the ids a client kept from before resolve to nothing, are refused for
// writes and reads, and never reach the new channels, whether the id is picked by the store or
// asked for.
TEST_F(store_client, ChannelIdsOfARemovedDeviceAreNeverUsedAgain) {
    auto& in = client.inBand();
    const vrxapi::ChannelId asked = flag + 1;  // the next id the store would pick
    StoreControl::addChannel(12, "Asked", 1, {}, asked);
    std::atomic<int> oldCalls{0};
    vrxapi::SubscriptionId oldSubscription = 0;
    in.subscribeMultipleChannels({a, flag}, [&](std::uint64_t, qwz::CValue) { ++oldCalls; }, qwz::sub::CHANNEL_VALUE,
                                 &oldSubscription);

    StoreControl::removeDevice(11);
    StoreControl::removeDevice(12);
    StoreControl::addDevice(DeviceSpec{"Stations.1", 11, 10, 1, {}, {}});
    for (const vrxapi::ChannelId old : {a, flag, asked}) {
        EXPECT_THROW(StoreControl::addChannel(11, "Again", 0, {}, old), std::invalid_argument) << old;
    }
    const vrxapi::ChannelId newA = StoreControl::addChannel(11, "A", 4, qwz::CValue(std::uint32_t{2}));
    const vrxapi::ChannelId newFlag = StoreControl::addChannel(11, "Flag", 1);
    const vrxapi::ChannelId other = StoreControl::addChannel(13, "Other", 1);
    for (const vrxapi::ChannelId fresh : {newA, newFlag, other}) {
        EXPECT_TRUE(fresh != a && fresh != b && fresh != flag && fresh != asked) << fresh;
    }
    EXPECT_EQ(in.getCatchedChannelId(11, "A"), newA);

    EXPECT_THROW(in.setChannelCValue(flag, qwz::CValue(true)), std::out_of_range);
    EXPECT_THROW(in.setChannelCValue(asked, qwz::CValue(true)), std::out_of_range);
    EXPECT_THROW(in.getChannelCValue(a), std::out_of_range);
    EXPECT_FALSE(in.getMultipleChannelValue({a})[0].is_valid());
    EXPECT_TRUE(StoreControl::journal().empty());

    in.setChannelCValue(newFlag, qwz::CValue(true));
    StoreControl::setValue(newA, qwz::CValue(std::uint32_t{3}));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(oldCalls.load(), 0);
    in.unsubscribe(oldSubscription);
}

TEST_F(store_client, AlarmsAndKeyedRecords) {
    std::atomic<int> alarmCalls{0};
    EXPECT_EQ(client.inBand().subscribeDeviceAlarms(1, [&](const qwz::CAlarmUpdate& u) { alarmCalls += u.deviceId == 1; },
                                                    nullptr),
              vrxapi::Status::OK);
    qwz::CAlarmUpdate alarm;
    alarm.deviceId = 1;
    alarm.name = "overheat";
    alarm.trigger = qwz::CAlarmTrigger{4, "QJ12"};
    alarm.stringValue = "too hot";
    alarm.active = true;
    StoreControl::setAlarm(alarm);
    auto alarms = client.dataAlarms().getActive(1, false);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_TRUE(alarms[0].active);
    EXPECT_EQ(alarms[0].globalCount, 1u);
    StoreControl::clearAlarm(1, "overheat");
    alarms = client.dataAlarms().getActive(1, false);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_FALSE(alarms[0].active);
    ASSERT_TRUE(eventually([&] { return alarmCalls.load() == 2; }));

    EXPECT_FALSE(client.outOfBand().get("TIME_SERVICE").has_time_service());
    std::promise<std::string> key;
    vrxapi::SubscriptionId recordSub = 0;
    client.outOfBand().subscribe("TIME_SERVICE", [&](const std::string& k) { key.set_value(k); }, &recordSub);
    qwz::proto::toolkitStruct rec;
    rec.mutable_time_service()->mutable_time_zone()->set_value("Europe/Paris");
    StoreControl::setRecord("DISPLAY_CONFIGURATION", qwz::proto::toolkitStruct{});
    StoreControl::setRecord("TIME_SERVICE", rec);
    auto f = key.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(f.get(), "TIME_SERVICE");
    EXPECT_EQ(client.outOfBand().get("TIME_SERVICE").time_service().time_zone().value(), "Europe/Paris");
    EXPECT_EQ(client.outOfBand().unsubscribe(recordSub), vrxapi::Status::OK);
}

TEST_F(store_client, InjectedFailuresThrow) {
    StoreControl::failOperation("InBandAccessor::getChannelCValue", "store unreachable", 1);
    EXPECT_THROW(
        {
            try {
                client.inBand().getChannelCValue(a);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "store unreachable");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(client.inBand().getChannelCValue(a).as_uint32(), 1u);

    StoreControl::failOperation("VrxAccessor::getDeviceByName", "down");
    EXPECT_THROW(client.getDeviceByName("Stations"), std::runtime_error);
    EXPECT_THROW(client.getDeviceByName("Stations"), std::runtime_error);
    StoreControl::clearFailures();
    EXPECT_EQ(client.getDeviceByName("Stations"), 10u);
}

TEST_F(store_client, DestroyingAClientEndsItsSubscriptions) {
    std::atomic<int> calls{0};
    std::size_t before = StoreControl::subscriptionCount();
    {
        vrxapi::VrxAccessor other("Other", true);
        other.inBand().subscribeMultipleChannels({a}, [&](std::uint64_t, qwz::CValue) { ++calls; },
                                                 qwz::sub::CHANNEL_VALUE, nullptr);
        EXPECT_EQ(StoreControl::subscriptionCount(), before + 1);
    }
    EXPECT_EQ(StoreControl::subscriptionCount(), before);
    StoreControl::setValue(a, qwz::CValue(std::uint32_t{3}));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(store_client, ConcurrentWritersAndSubscriptionChurn) {
    constexpr int WRITERS = 4;
    constexpr std::uint32_t WRITES = 300;
    std::vector<vrxapi::ChannelId> channels;
    for (int i = 0; i < WRITERS; ++i) channels.push_back(StoreControl::addChannel(11, "W" + std::to_string(i), 4));

    std::mutex m;
    std::map<vrxapi::ChannelId, std::uint32_t> last;
    bool ordered = true;
    vrxapi::SubscriptionId watcher = 0;
    client.inBand().subscribeMultipleChannels(
        channels,
        [&](std::uint64_t channel, qwz::CValue v) {
            std::lock_guard<std::mutex> lock(m);
            ordered = ordered && v.as_uint32() > last[channel];
            last[channel] = v.as_uint32();
        },
        qwz::sub::CHANNEL_VALUE, &watcher);

    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) {
            auto self = std::make_shared<std::atomic<vrxapi::SubscriptionId>>(0);
            vrxapi::SubscriptionId id = 0;
            client.inBand().subscribeMultipleChannels(
                channels,
                [&, self](std::uint64_t, qwz::CValue) {
                    (void)client.inBand().getMultipleChannelValue(channels);
                    if (auto mine = self->load()) client.inBand().unsubscribe(mine);
                },
                qwz::sub::CHANNEL_VALUE, &id);
            *self = id;
            std::this_thread::yield();
            client.inBand().unsubscribe(id);
        }
    });
    std::vector<std::thread> writers;
    for (int i = 0; i < WRITERS; ++i) {
        writers.emplace_back([&, i] {
            for (std::uint32_t v = 1; v <= WRITES; ++v) client.inBand().setChannelCValue(channels[i], qwz::CValue(v));
        });
    }
    for (auto& w : writers) w.join();
    stop = true;
    churn.join();
    ASSERT_TRUE(StoreControl::waitIdle());
    std::lock_guard<std::mutex> lock(m);
    EXPECT_TRUE(ordered);
    for (auto c : channels) EXPECT_EQ(last[c], WRITES);
    EXPECT_EQ(StoreControl::journal().size(), WRITERS * WRITES);
}

TEST_F(store_client, UnsubscribeEndsOnlyTheCallersOwnSubscriptions) {
    vrxapi::VrxAccessor other("Other", true);
    std::atomic<int> channelCalls{0}, recordCalls{0};
    vrxapi::SubscriptionId channels = 0, record = 0;
    client.inBand().subscribeMultipleChannels({a}, [&](std::uint64_t, qwz::CValue) { ++channelCalls; },
                                              qwz::sub::CHANNEL_VALUE, &channels);
    client.outOfBand().subscribe("TIME_SERVICE", [&](const std::string&) { ++recordCalls; }, &record);

    struct Attempt {
        const char* label;
        std::function<vrxapi::Status()> call;
    };
    const Attempt refused[] = {
        {"another client, in-band", [&] { return other.inBand().unsubscribe(channels); }},
        {"another client, keyed records", [&] { return other.outOfBand().unsubscribe(record); }},
        {"keyed-record accessor, in-band subscription", [&] { return client.outOfBand().unsubscribe(channels); }},
        {"in-band accessor, keyed-record subscription", [&] { return client.inBand().unsubscribe(record); }},
        {"an id nobody made", [&] { return client.inBand().unsubscribe(987654); }},
    };
    for (const auto& attempt : refused) EXPECT_EQ(attempt.call(), vrxapi::Status::NOT_FOUND) << attempt.label;

    // Both subscriptions still deliver.
    StoreControl::setValue(a, qwz::CValue(std::uint32_t{7}));
    StoreControl::setRecord("TIME_SERVICE", qwz::proto::toolkitStruct{});
    ASSERT_TRUE(eventually([&] { return channelCalls.load() == 1 && recordCalls.load() == 1; }));

    EXPECT_EQ(client.inBand().unsubscribe(channels), vrxapi::Status::OK);
    EXPECT_EQ(client.outOfBand().unsubscribe(record), vrxapi::Status::OK);
    EXPECT_EQ(client.inBand().unsubscribe(channels), vrxapi::Status::NOT_FOUND);
}

TEST_F(store_client, ADeviceNameThatIsNotUniqueNamesNoDevice) {
    StoreControl::addDevice(DeviceSpec{"Stations.1", 20, 1, 0, {}, {}});
    EXPECT_THROW(client.getDeviceByName("Stations.1"), std::runtime_error);
    // Under a given parent the name is still unique.
    EXPECT_EQ(client.getDeviceByName("Stations.1", 10, 1), 11u);
    StoreControl::removeDevice(20);
    EXPECT_EQ(client.getDeviceByName("Stations.1"), 11u);
}

TEST_F(store_client, FreedomConcurrentRunsOneSubscriptionsCallbacksAtOnce) {
    StoreControl::setFreedoms("concurrent");
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    bool overlapped = false;
    std::multiset<std::uint32_t> seen;
    client.inBand().subscribeMultipleChannels(
        {a},
        [&](std::uint64_t, qwz::CValue v) {
            std::unique_lock<std::mutex> lock(m);
            seen.insert(v.as_uint32());
            ++inside;
            // The first callbacks wait (boundedly) for another one of the same subscription.
            cv.wait_for(lock, 5s, [&] { return overlapped || inside > 1; });
            overlapped = overlapped || inside > 1;
            cv.notify_all();
            --inside;
        },
        qwz::sub::CHANNEL_VALUE, nullptr);
    std::multiset<std::uint32_t> expected;
    for (std::uint32_t i = 2; i < 50; ++i) {
        StoreControl::setValue(a, qwz::CValue(i));
        expected.insert(i);
    }
    ASSERT_TRUE(StoreControl::waitIdle(30s));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_TRUE(overlapped);
    EXPECT_EQ(seen, expected);  // each change once, in whatever order
}

TEST_F(store_client, FreedomUnchangedSkipsUnchangedWritesAndRepeatsChanges) {
    struct Case {
        const char* freedoms;
        std::vector<std::uint32_t> seen;
    };
    // Writes of 5, 5, 6: by default every write notifies.
    const Case cases[] = {{"none", {5, 5, 6}}, {"unchanged", {5, 5, 6, 6}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freedoms);
        StoreControl::setFreedoms(c.freedoms);
        std::mutex m;
        std::vector<std::uint32_t> seen;
        vrxapi::SubscriptionId id = 0;
        client.inBand().subscribeMultipleChannels(
            {a},
            [&](std::uint64_t, qwz::CValue v) {
                std::lock_guard<std::mutex> lock(m);
                seen.push_back(v.as_uint32());
            },
            qwz::sub::CHANNEL_VALUE, &id);
        for (std::uint32_t v : {5u, 5u, 6u}) client.inBand().setChannelCValue(a, qwz::CValue(v));
        ASSERT_TRUE(StoreControl::waitIdle());
        client.inBand().unsubscribe(id);
        StoreControl::setValue(a, qwz::CValue(std::uint32_t{1}));
        ASSERT_TRUE(StoreControl::waitIdle());
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(seen, c.seen);
    }
    EXPECT_EQ(StoreControl::journal().size(), 6u);  // every write is a write
}

TEST_F(store_client, FreedomCacheAnswersResolvedNamesUntilInvalidateCache) {
    StoreControl::setFreedoms("cache");
    vrxapi::VrxAccessor uncached("Uncached", false);
    EXPECT_EQ(client.inBand().getCatchedChannelId(11, "A"), a);
    EXPECT_EQ(client.getDeviceByName("Stations.1"), 11u);
    // What did not resolve is looked up afresh.
    EXPECT_EQ(client.inBand().getCatchedChannelId(11, "Later"), UNRESOLVED_ID);
    const auto later = StoreControl::addChannel(11, "Later", 4);
    EXPECT_EQ(client.inBand().getCatchedChannelId(11, "Later"), later);

    // The device leaves and comes back under another id with new channels.
    StoreControl::removeDevice(11);
    StoreControl::addDevice(DeviceSpec{"Stations.1", 14, 10, 1, {}, {}});
    const auto newA = StoreControl::addChannel(14, "A", 4);
    EXPECT_EQ(client.getDeviceByName("Stations.1"), 11u);
    EXPECT_EQ(client.inBand().getCatchedChannelId(11, "A"), a);
    EXPECT_EQ(uncached.getDeviceByName("Stations.1"), 14u);
    EXPECT_EQ(uncached.inBand().getCatchedChannelId(11, "A"), UNRESOLVED_ID);

    client.invalidateCache();
    EXPECT_EQ(client.getDeviceByName("Stations.1"), 14u);
    EXPECT_EQ(client.inBand().getCatchedChannelId(11, "A"), UNRESOLVED_ID);
    EXPECT_EQ(client.inBand().getCatchedChannelId(14, "A"), newA);
}

TEST_F(store_client, FreedomsAreNamedWords) {
    EXPECT_THROW(StoreControl::setFreedoms("concurrent,sloppy"), std::invalid_argument);
    StoreControl::setFreedoms("all");
    StoreControl::reset();  // back to those of the environment: none here
    StoreControl::addDevice(DeviceSpec{"Card", 1, UNRESOLVED_ID, 0, {}, {}});
    const auto c = StoreControl::addChannel(1, "C", 4, qwz::CValue(std::uint32_t{1}));
    std::atomic<int> calls{0};
    client.inBand().subscribeMultipleChannels({c}, [&](std::uint64_t, qwz::CValue) { ++calls; },
                                              qwz::sub::CHANNEL_VALUE, nullptr);
    client.inBand().setChannelCValue(c, qwz::CValue(std::uint32_t{1}));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
