#include <any>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <qvn/db/ConnectorContainer.h>
#include <qvn/vrxapi/connectors/ChannelVrxConnector.h>
#include <qvn/vrxapi/connectors/ConnectorFactory.h>
#include <qvn/vrxapi/connectors/DeviceAttributeVrxConnector.h>
#include <vrxapi/testing/StoreControl.h>

namespace {

using namespace std::chrono_literals;
using qvn::common::TValue;
using qvn::common::Uuid;
using qvn::vrxapi::connectors::ConnectorFactory;
using vrxapi::UNRESOLVED_ID;
using vrxapi::testing::DeviceSpec;
using vrxapi::testing::StoreControl;

const qvn::db::ConnectorSettings SETTINGS{1, 1, 0, 1, 0};

// Records every notification.
class Recorder : public qvn::db::IDbConnectorListener {
public:
    void onDataConnectorChange(const std::string& name, const std::optional<TValue>& value) override {
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(name, value);
        if (hook) hook();
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::optional<TValue>>> events;
    std::function<void()> hook;
};

class store_connectors : public ::testing::Test {
protected:
    void SetUp() override {
        StoreControl::reset();
        StoreControl::addDevice(DeviceSpec{"Card", 1, UNRESOLVED_ID, 0, {}, {{6, "Station One"}}});
        StoreControl::addDevice(DeviceSpec{"DeviceManager", 2, 1, 0, {}, {}});
        StoreControl::addDevice(DeviceSpec{"RemoteMonitoringService", 30, 1, 0, {}, {}});
        StoreControl::addDevice(DeviceSpec{"RemoteMonitoringService.CloudManager", 31, 30, 0, {}, {}});
        status = StoreControl::addChannel(2, "Status.OperatingStatus", 4, qwz::CValue(std::uint32_t{16}));
        StoreControl::addChannel(31, "CloudManager.Status.State", 4);
        StoreControl::addChannel(31, "CloudManager.Status.Since", 8);
        StoreControl::setKey(1, "RemoteMonitoringService", TValue(std::in_place_index<9>, std::any(Uuid::fromNumber(30))));
        factory = std::make_shared<ConnectorFactory>(client, container, ConnectorFactory::defaultIdGetter, nullptr);
    }
    void TearDown() override { StoreControl::reset(); }

    vrxapi::VrxAccessor client{"CloudManager", true};
    std::shared_ptr<qvn::db::ConnectorContainer> container = std::make_shared<qvn::db::ConnectorContainer>();
    std::shared_ptr<ConnectorFactory> factory;
    vrxapi::ChannelId status = 0;
};

TEST_F(store_connectors, ChannelConnectorReadsWritesAndNotifiesWithoutConnect) {
    auto c = factory->createConnector(Uuid::fromNumber(2), "Status.OperatingStatus", SETTINGS);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getName(), "Status.OperatingStatus");
    auto v = c->getValue();
    ASSERT_TRUE(v && v->index() == 3);
    EXPECT_EQ(std::get<unsigned>(*v), 16u);

    Recorder r;
    EXPECT_TRUE(c->addListener(&r, {0, 1}));
    StoreControl::setValue(status, qwz::CValue(std::uint32_t{5}));
    EXPECT_TRUE(c->setValue(TValue(std::in_place_index<3>, 16u)));
    ASSERT_TRUE(StoreControl::waitIdle());
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        ASSERT_EQ(r.events.size(), 2u);
        EXPECT_EQ(r.events[0].first, "Status.OperatingStatus");
        EXPECT_EQ(std::get<unsigned>(*r.events[0].second), 5u);
        EXPECT_EQ(std::get<unsigned>(*r.events[1].second), 16u);
    }
    auto journal = StoreControl::journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].client, "CloudManager");
    EXPECT_EQ(journal[0].value, qwz::CValue(std::uint32_t{16}));
    EXPECT_THROW(c->setValue(TValue(std::string("x"))), std::invalid_argument);
    EXPECT_TRUE(c->removeListener(&r));
    EXPECT_FALSE(c->removeListener(&r));
    EXPECT_EQ(container->size(), 1u);
}

TEST_F(store_connectors, KeyConnectorHoldsADeviceUuid) {
    Uuid root = factory->getRootDevice();
    EXPECT_EQ(root, Uuid::fromNumber(1));
    auto key = factory->createConnector(root, "RemoteMonitoringService", SETTINGS);
    ASSERT_TRUE(key);
    auto v = key->getValue();
    ASSERT_TRUE(v && v->index() == 9);
    const Uuid* device = std::any_cast<Uuid>(&std::get<9>(*v));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(*device, Uuid::fromNumber(30));

    EXPECT_FALSE(factory->createConnector(root, "Missing", SETTINGS));
    EXPECT_FALSE(factory->createConnector(Uuid::fromNumber(999), "RemoteMonitoringService", SETTINGS));
    EXPECT_FALSE(factory->createConnector(*device, "RemoteMonitoringService.CloudManager", SETTINGS));

    Recorder r;
    key->addListener(&r, {1, 1});
    StoreControl::setKey(1, "RemoteMonitoringService", TValue(std::string("gone")));
    ASSERT_TRUE(StoreControl::waitIdle());
    ASSERT_EQ(r.count(), 1u);
    EXPECT_EQ(r.events[0].first, "RemoteMonitoringService");
    key->removeListener(&r);
}

TEST_F(store_connectors, PathConnectors) {
    auto state = factory->createPathConnector(
        {"Card", "RemoteMonitoringService", "RemoteMonitoringService.CloudManager", "CloudManager.Status.State"}, SETTINGS);
    auto since = factory->createPathConnector(
        {"Card", "RemoteMonitoringService", "RemoteMonitoringService.CloudManager", "CloudManager.Status.Since"}, SETTINGS);
    ASSERT_TRUE(state && since);
    EXPECT_FALSE(state->getValue());
    state->setValue(TValue(std::in_place_index<3>, 4u));
    since->setValue(TValue(qvn::common::time::UnixTime(1700000000.0)));
    EXPECT_EQ(std::get<unsigned>(*state->getValue()), 4u);
    EXPECT_EQ(std::get<qvn::common::time::UnixTime>(*since->getValue()).toIntegralType(), 1700000000u);

    EXPECT_TRUE(factory->createPathConnector({"DeviceManager", "Status.OperatingStatus"}, SETTINGS));
    EXPECT_FALSE(factory->createPathConnector({"Card", "Nope", "CloudManager.Status.State"}, SETTINGS));
    EXPECT_FALSE(factory->createPathConnector({"DeviceManager", "Status.Missing"}, SETTINGS));
    EXPECT_FALSE(factory->createPathConnector({"Status.OperatingStatus"}, SETTINGS));
}

TEST_F(store_connectors, AttributeAndDirectChannelConnectors) {
    auto name = std::make_shared<qvn::vrxapi::connectors::DeviceAttributeVrxConnector>(
        client, client.getDeviceUuid(1), vrxapi::DeviceAttribute::FRIENDLY_NAME, UNRESOLVED_ID, true);
    EXPECT_EQ(std::get<std::string>(*name->getValue()), "Station One");
    auto version = std::make_shared<qvn::vrxapi::connectors::DeviceAttributeVrxConnector>(
        client, Uuid(), vrxapi::DeviceAttribute::FIRMWARE_VERSION, 2, true);
    EXPECT_EQ(std::get<std::string>(*version->getValue()), "");  // absent attribute: empty text

    auto flag = std::make_shared<qvn::vrxapi::connectors::ChannelVrxConnector>(
        client, Uuid::fromNumber(2), "TimeService.Status.HasChanged", qvn::db::ConnectorSettings{1, 1, 0, 1, 0});
    EXPECT_FALSE(flag->getValue());

    Recorder r;
    name->addListener(&r, {0, 1});
    flag->addListener(&r, {1, 1});
    StoreControl::setAttribute(1, 6, "Station Two");
    StoreControl::addChannel(2, "TimeService.Status.HasChanged", 1, qwz::CValue(true));
    ASSERT_TRUE(StoreControl::waitIdle());
    std::set<std::string> names;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto& e : r.events) names.insert(e.first);
    }
    EXPECT_EQ(names, (std::set<std::string>{"FriendlyName", "TimeService.Status.HasChanged"}));
    EXPECT_THROW(name->setValue(TValue(std::string("x"))), std::logic_error);
    EXPECT_THROW(qvn::vrxapi::connectors::ChannelVrxConnector(client, Uuid::fromNumber(999), "X", {}), std::out_of_range);
    name->removeListener(&r);
    flag->removeListener(&r);
}

TEST_F(store_connectors, RemoveListenerWaitsForARunningNotification) {
    auto c = factory->createPathConnector({"DeviceManager", "Status.OperatingStatus"}, SETTINGS);
    ASSERT_TRUE(c);
    Recorder r;
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::atomic<bool> first{true};
    r.hook = [&, released] {
        if (first.exchange(false)) {
            entered.set_value();
            released.wait_for(20s);
        }
    };
    c->addListener(&r, {0, 1});
    StoreControl::setValue(status, qwz::CValue(std::uint32_t{5}));
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    std::atomic<bool> returned{false};
    std::thread t([&] {
        c->removeListener(&r);
        returned = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned.load());
    release.set_value();
    t.join();
    StoreControl::setValue(status, qwz::CValue(std::uint32_t{16}));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(r.count(), 1u);
}

TEST_F(store_connectors, ListenerMayRemoveItselfAndReadTheConnector) {
    auto c = factory->createPathConnector({"DeviceManager", "Status.OperatingStatus"}, SETTINGS);
    Recorder r;
    std::promise<unsigned> seen;
    r.hook = [&] {
        seen.set_value(std::get<unsigned>(*c->getValue()));
        c->removeListener(&r);
    };
    c->addListener(&r, {0, 1});
    StoreControl::setValue(status, qwz::CValue(std::uint32_t{5}));
    StoreControl::setValue(status, qwz::CValue(std::uint32_t{6}));
    auto f = seen.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_GE(f.get(), 5u);
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(r.count(), 1u);
}

TEST_F(store_connectors, ValuesConvertToAndFromTheChannelKind) {
    using qvn::common::time::UnixTime;
    struct Case {
        const char* label;
        std::uint32_t kind;
        TValue in;
        std::optional<qwz::CValue> stored;  // empty: the write is refused
        std::size_t readBackIndex;
    };
    const Case cases[] = {
        {"bool", 1, TValue(true), qwz::CValue(true), 0},
        {"int to int32", 2, TValue(-5), qwz::CValue(std::int32_t{-5}), 1},
        {"unsigned to int32", 2, TValue(std::in_place_index<3>, 7u), qwz::CValue(std::int32_t{7}), 1},
        {"unsigned", 4, TValue(std::in_place_index<3>, 4u), qwz::CValue(std::uint32_t{4}), 3},
        {"negative to uint32", 4, TValue(-1), std::nullopt, 0},
        {"too large for uint32", 4, TValue(std::in_place_index<4>, 1ull << 40), std::nullopt, 0},
        {"float", 6, TValue(1.5f), qwz::CValue(1.5), 6},
        {"int to float", 6, TValue(3), qwz::CValue(3.0), 6},
        {"time", 8, TValue(UnixTime(1700000000.0)), qwz::CValue(qwz::CTimestamp(1700000000u)), 7},
        {"time with a fraction", 8, TValue(UnixTime(1700000000.25)),
         qwz::CValue(qwz::CTimestamp(1700000000u, 250000000u)), 7},
        {"a fraction that rounds up to the next second", 8, TValue(UnixTime(5.9999999999)),
         qwz::CValue(qwz::CTimestamp(6u, 0u)), 7},
        {"the last second a timestamp holds", 8, TValue(UnixTime(4294967295.0)),
         qwz::CValue(qwz::CTimestamp(4294967295u)), 7},
        {"after the last second", 8, TValue(UnixTime(4294967296.0)), std::nullopt, 0},
        {"before the epoch", 8, TValue(UnixTime(-1.0)), std::nullopt, 0},
        {"not a number", 8, TValue(UnixTime(std::nan(""))), std::nullopt, 0},
        {"text", 9, TValue(std::string("de-DE")), qwz::CValue("de-DE"), 8},
        {"text to bool", 1, TValue(std::string("true")), std::nullopt, 0},
        {"any", 9, TValue(std::in_place_index<9>, std::any(1)), std::nullopt, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = "K" + std::to_string(n++);
        auto id = StoreControl::addChannel(2, name, c.kind);
        auto connector = factory->createConnector(Uuid::fromNumber(2), name, SETTINGS);
        ASSERT_TRUE(connector);
        if (!c.stored) {
            EXPECT_THROW(connector->setValue(c.in), std::invalid_argument);
            EXPECT_FALSE(StoreControl::value(id).is_valid());
            continue;
        }
        EXPECT_TRUE(connector->setValue(c.in));
        EXPECT_EQ(StoreControl::value(id), *c.stored);
        auto back = connector->getValue();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->index(), c.readBackIndex);
    }
}

TEST_F(store_connectors, AnUndefinedTimeStaysUndefined) {
    using qvn::common::time::UnixTime;
    const auto id = StoreControl::addChannel(2, "Since", 8, qwz::CValue(qwz::CTimestamp(1700000000u)));
    auto connector = factory->createConnector(Uuid::fromNumber(2), "Since", SETTINGS);
    ASSERT_TRUE(connector);
    Recorder recorder;
    connector->addListener(&recorder, {0, 1});

    EXPECT_TRUE(connector->setValue(TValue(UnixTime::UNDEFINED)));
    EXPECT_FALSE(StoreControl::value(id).is_valid());
    EXPECT_FALSE(connector->getValue().has_value());
    ASSERT_TRUE(StoreControl::waitIdle());
    std::lock_guard<std::mutex> lock(recorder.mutex);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_FALSE(recorder.events[0].second.has_value());
    EXPECT_EQ(StoreControl::journal().back().channel, "Since");
    connector->removeListener(&recorder);
}

TEST_F(store_connectors, AFactoryOutlivesItsClient) {
    auto other = std::make_unique<vrxapi::VrxAccessor>("Gone", true);
    auto byDefault = std::make_shared<ConnectorFactory>(*other, container, ConnectorFactory::defaultIdGetter, nullptr);
    std::atomic<int> getterCalls{0};
    auto ownGetter = std::make_shared<ConnectorFactory>(
        *other, container,
        [&](vrxapi::VrxAccessor& accessor, const Uuid& device) {
            ++getterCalls;
            return ConnectorFactory::defaultIdGetter(accessor, device);
        },
        nullptr);
    ASSERT_TRUE(ownGetter->createConnector(Uuid::fromNumber(2), "Status.OperatingStatus", SETTINGS));
    EXPECT_EQ(getterCalls.load(), 1);
    other.reset();

    auto connector = byDefault->createConnector(Uuid::fromNumber(2), "Status.OperatingStatus", SETTINGS);
    ASSERT_TRUE(connector);
    EXPECT_TRUE(connector->setValue(TValue(std::in_place_index<3>, 5u)));
    EXPECT_EQ(StoreControl::journal().back().client, "Gone");
    EXPECT_TRUE(byDefault->createPathConnector({"DeviceManager", "Status.OperatingStatus"}, SETTINGS));
    EXPECT_EQ(byDefault->getRootDevice(), Uuid::fromNumber(1));
    // A getter of the caller's own would need the gone client: refused, not called.
    EXPECT_THROW(ownGetter->createConnector(Uuid::fromNumber(2), "Status.OperatingStatus", SETTINGS),
                 std::logic_error);
    EXPECT_EQ(getterCalls.load(), 1);
}

TEST_F(store_connectors, DisconnectEndsNotificationsUntilConnect) {
    auto connector = factory->createConnector(Uuid::fromNumber(2), "Status.OperatingStatus", SETTINGS);
    ASSERT_TRUE(connector);
    Recorder recorder;
    connector->addListener(&recorder, {0, 1});
    EXPECT_TRUE(connector->connect());
    connector->disconnect();
    StoreControl::setValue(status, qwz::CValue(std::uint32_t{5}));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(std::get<3>(*connector->getValue()), 5u);

    EXPECT_TRUE(connector->connect());
    StoreControl::setValue(status, qwz::CValue(std::uint32_t{6}));
    ASSERT_TRUE(StoreControl::waitIdle());
    EXPECT_EQ(recorder.count(), 1u);
    connector->removeListener(&recorder);
}

}  // namespace
