#include <qvn/vrxapi/connectors/ChannelVrxConnector.h>

#include <stdexcept>

#include <vrxapi/detail/ClientCore.h>

#include "ConnectorCore.h"

namespace qvn::vrxapi::connectors {

namespace {
::vrxapi::DeviceId deviceOf(const qvn::common::Uuid& device) {
    auto id = ::vrxapi::detail::Store::instance().deviceByUuid(device);
    if (id == ::vrxapi::UNRESOLVED_ID) throw std::out_of_range("no device with uuid " + device.toString());
    return id;
}
}  // namespace

ChannelVrxConnector::ChannelVrxConnector(::vrxapi::VrxAccessor& accessor, const qvn::common::Uuid& device,
                                         const std::string& channel, const qvn::db::ConnectorSettings& settings,
                                         std::shared_ptr<IVrxDataAccessor> dataAccessor)
    : core_(std::make_shared<ConnectorCore>(ConnectorCore::Target::Channel, deviceOf(device), channel, 0, settings,
                                            std::move(dataAccessor), ::vrxapi::detail::ClientAccess::core(accessor)->name)) {}

ChannelVrxConnector::~ChannelVrxConnector() = default;

const std::string& ChannelVrxConnector::getName() const { return core_->name(); }
bool ChannelVrxConnector::connect() { return core_->connect(); }
void ChannelVrxConnector::disconnect() { core_->disconnect(); }
bool ChannelVrxConnector::isConnected() const { return core_->isConnected(); }
bool ChannelVrxConnector::addListener(qvn::db::IDbConnectorListener* l, qvn::db::ListenerOptions o) {
    return core_->addListener(l, o);
}
bool ChannelVrxConnector::removeListener(qvn::db::IDbConnectorListener* l) { return core_->removeListener(l); }
std::optional<qvn::common::TValue> ChannelVrxConnector::getValue() { return core_->getValue(); }
bool ChannelVrxConnector::setValue(const qvn::common::TValue& v) { return core_->setValue(v); }

}  // namespace qvn::vrxapi::connectors
