#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <qvn/common/Uuid.h>
#include <qvn/db/IDbConnector.h>
#include <qvn/vrxapi/connectors/VrxNames.h>

namespace qvn::vrxapi::connectors {

class ConnectorCore;

// Follows one attribute of a device. Its value is always text (TValue std::string alternative,
// empty when the device has no such attribute); it is read-only. The device is `deviceId`, or,
// when that is UNRESOLVED_ID, the device with the Uuid (std::out_of_range when unknown).
// Its name is "FriendlyName" (6), "FirmwareVersion" (15) or "Attribute<n>".
class DeviceAttributeVrxConnector : public qvn::db::IDbConnector {
public:
    DeviceAttributeVrxConnector(::vrxapi::VrxAccessor& accessor, const qvn::common::Uuid& device,
                                ::vrxapi::DeviceAttribute attribute, std::uint64_t deviceId, bool cached);
    ~DeviceAttributeVrxConnector() override;

    const std::string& getName() const override;
    bool connect() override;
    void disconnect() override;
    bool isConnected() const override;
    bool addListener(qvn::db::IDbConnectorListener* listener, qvn::db::ListenerOptions options = {}) override;
    bool removeListener(qvn::db::IDbConnectorListener* listener) override;
    std::optional<qvn::common::TValue> getValue() override;
    bool setValue(const qvn::common::TValue& value) override;

private:
    std::shared_ptr<ConnectorCore> core_;
};

}  // namespace qvn::vrxapi::connectors
