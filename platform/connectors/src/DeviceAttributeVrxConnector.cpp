#include <qvn/vrxapi/connectors/DeviceAttributeVrxConnector.h>

#include <stdexcept>

#include <vrxapi/detail/ClientCore.h>

#include "ConnectorCore.h"

namespace qvn::vrxapi::connectors {

namespace {
::vrxapi::DeviceId deviceOf(const qvn::common::Uuid& device, std::uint64_t deviceId) {
    auto& store = ::vrxapi::detail::Store::instance();
    if (deviceId != ::vrxapi::UNRESOLVED_ID) {
        if (!store.deviceUuid(deviceId)) throw std::out_of_range("no device with id " + std::to_string(deviceId));
        return deviceId;
    }
    auto id = store.deviceByUuid(device);
    if (id == ::vrxapi::UNRESOLVED_ID) throw std::out_of_range("no device with uuid " + device.toString());
    return id;
}
}  // namespace

DeviceAttributeVrxConnector::DeviceAttributeVrxConnector(::vrxapi::VrxAccessor& accessor,
                                                         const qvn::common::Uuid& device,
                                                         ::vrxapi::DeviceAttribute attribute, std::uint64_t deviceId,
                                                         bool /*cached*/)
    : core_(std::make_shared<ConnectorCore>(
          ConnectorCore::Target::Attribute, deviceOf(device, deviceId),
          ::vrxapi::detail::attributeName(static_cast<std::uint32_t>(attribute)), static_cast<std::uint32_t>(attribute),
          qvn::db::ConnectorSettings{}, nullptr, ::vrxapi::detail::ClientAccess::core(accessor)->name)) {}

DeviceAttributeVrxConnector::~DeviceAttributeVrxConnector() = default;

const std::string& DeviceAttributeVrxConnector::getName() const { return core_->name(); }
bool DeviceAttributeVrxConnector::connect() { return core_->connect(); }
void DeviceAttributeVrxConnector::disconnect() { core_->disconnect(); }
bool DeviceAttributeVrxConnector::isConnected() const { return core_->isConnected(); }
bool DeviceAttributeVrxConnector::addListener(qvn::db::IDbConnectorListener* l, qvn::db::ListenerOptions o) {
    return core_->addListener(l, o);
}
bool DeviceAttributeVrxConnector::removeListener(qvn::db::IDbConnectorListener* l) { return core_->removeListener(l); }
std::optional<qvn::common::TValue> DeviceAttributeVrxConnector::getValue() { return core_->getValue(); }
bool DeviceAttributeVrxConnector::setValue(const qvn::common::TValue& v) { return core_->setValue(v); }

}  // namespace qvn::vrxapi::connectors
