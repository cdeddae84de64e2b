#pragma once

#include <memory>
#include <string>

#include <qvn/common/Uuid.h>
#include <qvn/db/ConnectorSettings.h>
#include <qvn/db/IDbConnector.h>
#include <qvn/vrxapi/connectors/IVrxDataAccessor.h>
#include <qvn/vrxapi/connectors/VrxNames.h>

namespace qvn::vrxapi::connectors {

class ConnectorCore;

// Follows one channel of a device. Values map to TValue by kind: 1 bool, 2 int, 4 unsigned,
// 6 double, 8 UnixTime, 9 std::string; setValue converts back to the channel's kind.
// The device must exist (std::out_of_range otherwise); the channel may be defined later.
class ChannelVrxConnector : public qvn::db::IDbConnector {
public:
    ChannelVrxConnector(::vrxapi::VrxAccessor& accessor, const qvn::common::Uuid& device,
                        const std::string& channel, const qvn::db::ConnectorSettings& settings,
                        std::shared_ptr<IVrxDataAccessor> dataAccessor = nullptr);
    ~ChannelVrxConnector() override;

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
