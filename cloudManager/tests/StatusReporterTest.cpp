#include <gtest/gtest.h>

#include <any>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <qvn/cloudmanager/common/StatusReporter.h>
#include <qvn/common/Uuid.h>
#include <qvn/db/ConnectorContainer.h>
#include <qvn/vrxapi/connectors/ConnectorFactory.h>
#include <vrxapi/VrxAccessor.h>
#include <vrxapi/testing/StoreControl.h>

namespace qvn::cloudmanager::common {
namespace {

using vrxapi::testing::StoreControl;

constexpr vrxapi::DeviceId kCard = 1;
constexpr vrxapi::DeviceId kService = 2;
constexpr vrxapi::DeviceId kClientDevice = 3;

const std::vector<std::string> kChannels = {
    "CloudManager.Status.State",         "CloudManager.Status.Since",         "CloudManager.Status.Reason",
    "CloudManager.ExternalStatus.State", "CloudManager.ExternalStatus.Since", "CloudManager.ExternalStatus.Reason",
};

// Card -> RemoteMonitoringService -> RemoteMonitoringService.CloudManager with the six channels;
// `key` is what the root's "RemoteMonitoringService" key holds (nothing when empty).
void addDevice(const std::string& name, vrxapi::DeviceId id, vrxapi::DeviceId parent) {
    vrxapi::testing::DeviceSpec spec;
    spec.name = name;
    spec.id = id;
    spec.parent = parent;
    StoreControl::addDevice(spec);
}

void buildStore(const std::optional<qvn::common::TValue>& key) {
    addDevice("Card", kCard, vrxapi::UNRESOLVED_ID);
    addDevice("RemoteMonitoringService", kService, kCard);
    addDevice("RemoteMonitoringService.CloudManager", kClientDevice, kService);
    for (const std::string& name : kChannels) {
        const bool since = name.find("Since") != std::string::npos;
        StoreControl::addChannel(kClientDevice, name, since ? qwz::CValue::KIND_TIMESTAMP : qwz::CValue::KIND_UINT32);
    }
    if (key) {
        StoreControl::setKey(kCard, "RemoteMonitoringService", *key);
    }
}

qvn::common::TValue deviceRef(vrxapi::DeviceId id) {
    return qvn::common::TValue(std::in_place_index<9>, std::any(qvn::common::Uuid::fromNumber(id)));
}

class StatusReporterTest : public ::testing::Test {
protected:
    void SetUp() override { StoreControl::reset(); }
    void TearDown() override {
        reporter_.reset();
        factory_.reset();
        StoreControl::reset();
    }

    void makeReporter() {
        factory_ = std::make_shared<qvn::vrxapi::connectors::ConnectorFactory>(
            accessor_, std::make_shared<qvn::db::ConnectorContainer>(),
            qvn::vrxapi::connectors::ConnectorFactory::defaultIdGetter, nullptr);
        reporter_ = std::make_unique<StatusReporter>(factory_.get(), "CloudManager");
    }

    // Writes by channel name, in order.
    static std::vector<std::string> writes() {
        std::vector<std::string> out;
        for (const auto& entry : StoreControl::journal()) {
            const std::string value = entry.value.kind() == qwz::CValue::KIND_TIMESTAMP ? "<time>" : entry.value.toString();
            out.push_back(entry.client + " " + entry.device + " " + entry.channel + "=" + value);
        }
        return out;
    }

    vrxapi::VrxAccessor accessor_{"CloudManager", true};
    std::shared_ptr<qvn::vrxapi::connectors::ConnectorFactory> factory_;
    std::unique_ptr<StatusReporter> reporter_;
};

TEST_F(StatusReporterTest, WritesStateSinceAndReason) {
    buildStore(deviceRef(kService));
    makeReporter();
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    reporter_->setStatus(4, 3);
    const std::string dev = " RemoteMonitoringService.CloudManager ";
    EXPECT_EQ((std::vector<std::string>{"CloudManager" + dev + "CloudManager.Status.State=4",
                                        "CloudManager" + dev + "CloudManager.Status.Since=<time>",
                                        "CloudManager" + dev + "CloudManager.Status.Reason=3"}),
              writes());
    const auto since = StoreControl::value(StoreControl::channelId(kClientDevice, "CloudManager.Status.Since"));
    EXPECT_GE(since.as_timestamp().seconds(), before);
    // The store may round the fraction of a second up.
    EXPECT_LE(since.as_timestamp().seconds(), static_cast<std::uint32_t>(std::time(nullptr)) + 1);

    StoreControl::clearJournal();
    reporter_->setExternalStatus(1, 2);
    EXPECT_EQ((std::vector<std::string>{"CloudManager" + dev + "CloudManager.ExternalStatus.State=1",
                                        "CloudManager" + dev + "CloudManager.ExternalStatus.Since=<time>",
                                        "CloudManager" + dev + "CloudManager.ExternalStatus.Reason=2"}),
              writes());
}

struct InertCase {
    const char* name;
    std::optional<qvn::common::TValue> key;
};

class StatusReporterInert : public StatusReporterTest, public ::testing::WithParamInterface<InertCase> {};

TEST_P(StatusReporterInert, WritesNothing) {
    buildStore(GetParam().key);
    makeReporter();
    reporter_->setStatus(4, 3);
    reporter_->setExternalStatus(4, 3);
    EXPECT_TRUE(writes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusReporterInert,
    ::testing::Values(InertCase{"NoKey", std::nullopt},
                      InertCase{"KeyNotAny", qvn::common::TValue(std::string("RemoteMonitoringService"))},
                      InertCase{"AnyNotUuid", qvn::common::TValue(std::in_place_index<9>, std::any(42))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusReporterTest, FailedWriteIsDroppedAndSkipsTheRest) {
    buildStore(deviceRef(kService));
    makeReporter();
    StoreControl::failOperation("IDbConnector::setValue", "store down", 1);
    EXPECT_NO_THROW(reporter_->setStatus(4, 3));
    EXPECT_TRUE(writes().empty());
    reporter_->setStatus(1, 2);
    EXPECT_EQ(3u, writes().size());
}

TEST_F(StatusReporterTest, FactoryFailureLeavesConstructor) {
    buildStore(deviceRef(kService));
    StoreControl::failOperation("ConnectorFactory::createPathConnector", "store down", 1);
    EXPECT_THROW(makeReporter(), std::runtime_error);
}

}  // namespace
}  // namespace qvn::cloudmanager::common
