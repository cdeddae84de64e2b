#include <qvn/cloudmanager/common/StatusReporter.h>

#include <any>
#include <exception>
#include <vector>

#include <qvn/common/TValue.h>
#include <qvn/common/Uuid.h>
#include <qvn/common/time/UnixTime.h>
#include <qvn/db/ConnectorSettings.h>
#include <qvn/db/IDbConnector.h>
#include <qvn/vrxapi/connectors/ConnectorFactory.h>

namespace qvn::cloudmanager::common {

namespace {

const char* const kRemoteMonitoringService = "RemoteMonitoringService";
const char* const kStatus = "Status";
const char* const kExternalStatus = "ExternalStatus";
const char* const kState = "State";
const char* const kSince = "Since";
const char* const kReason = "Reason";

constexpr qvn::db::ConnectorSettings kSettings{1, 1, 0, 1, 0};

void writeStatus(const std::shared_ptr<qvn::db::IDbConnector>& state, const std::shared_ptr<qvn::db::IDbConnector>& since,
                 const std::shared_ptr<qvn::db::IDbConnector>& reasonConnector, std::uint32_t stateValue,
                 std::uint32_t reasonValue) {
    try {
        if (state) {
            state->setValue(qvn::common::TValue(std::in_place_index<3>, stateValue));
        }
        if (since) {
            since->setValue(qvn::common::TValue(std::in_place_index<7>, qvn::common::time::UnixTime::now()));
        }
        if (reasonConnector) {
            reasonConnector->setValue(qvn::common::TValue(std::in_place_index<3>, reasonValue));
        }
    } catch (const std::exception&) {
        // A status that cannot be written is not worth stopping the service for.
    }
}

}  // namespace

StatusReporter::StatusReporter(vrxapi::connectors::ConnectorFactory* factory, const std::string& client)
    : factory_(factory) {
    const qvn::common::Uuid root = factory_->getRootDevice();
    std::shared_ptr<qvn::db::IDbConnector> serviceKey = factory_->createConnector(root, kRemoteMonitoringService, kSettings);
    if (!serviceKey) {
        return;
    }
    const std::optional<qvn::common::TValue> value = serviceKey->getValue();
    if (!value || value->index() != 9) {
        return;
    }
    const auto* device = std::any_cast<qvn::common::Uuid>(&std::get<9>(*value));
    if (device == nullptr) {
        return;
    }
    const std::string clientDevice = std::string(kRemoteMonitoringService) + "." + client;
    std::shared_ptr<qvn::db::IDbConnector> clientKey = factory_->createConnector(*device, clientDevice, kSettings);

    auto path = [&](const char* group, const char* leaf) {
        const std::vector<std::string> names{"Card", kRemoteMonitoringService, clientDevice,
                                             client + "." + group + "." + leaf};
        return factory_->createPathConnector(names, kSettings);
    };
    statusState_ = path(kStatus, kState);
    statusSince_ = path(kStatus, kSince);
    statusReason_ = path(kStatus, kReason);
    externalState_ = path(kExternalStatus, kState);
    externalSince_ = path(kExternalStatus, kSince);
    externalReason_ = path(kExternalStatus, kReason);
}

StatusReporter::~StatusReporter() = default;

void StatusReporter::setStatus(std::uint32_t state, std::uint32_t reason) {
    writeStatus(statusState_, statusSince_, statusReason_, state, reason);
}

void StatusReporter::setExternalStatus(std::uint32_t state, std::uint32_t reason) {
    writeStatus(externalState_, externalSince_, externalReason_, state, reason);
}

}  // namespace qvn::cloudmanager::common
