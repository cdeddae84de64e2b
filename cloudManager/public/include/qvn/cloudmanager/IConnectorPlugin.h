#pragma once

#include <memory>
#include <string>
#include <vector>

#include <qvn/cloudmanager/ConnectionSettings.h>
#include <qvn/cloudmanager/Descriptor.h>
#include <qvn/cloudmanager/ICloudConnectorObserver.h>
#include <qvn/cloudmanager/common/db/IDbSettingsAccessor.h>

namespace qvn::vrxapi::connectors {
class ConnectorFactory;
}

namespace qvn::cloudmanager {

namespace common {
class Broker;
}

// What the daemon hands to the connector of one cycle. The addressed records stay unchanged
// until the connector of the cycle has been destroyed.
struct ConnectorContext {
    common::Broker* broker = nullptr;
    const std::vector<Descriptor>* descriptors = nullptr;
    std::shared_ptr<common::db::IDbSettingsAccessor> settingsAccessor;
    const TlsConfiguration* tlsConfiguration = nullptr;
    const CipherConfig* cipherConfig = nullptr;
};

// The cloud connection of one cycle. `start` returns once the connector runs on threads of its
// own; `stop` and `shutdown` return only when it no longer calls the broker or the observer.
class ICloudConnector {
public:
    virtual ~ICloudConnector() = default;
    virtual void start() = 0;
    virtual void shutdown() = 0;
    virtual void stop() = 0;
    virtual void setObserver(ICloudConnectorObserver* observer) = 0;
};

class ICloudConnectorFactory {
public:
    virtual ~ICloudConnectorFactory() = default;
    // `factory` is the cycle's data-store connector factory, valid until the connector is gone.
    virtual std::unique_ptr<ICloudConnector> create(vrxapi::connectors::ConnectorFactory* factory,
                                                    const ConnectorContext& context) = 0;
};

class ISettingsAccessorFactory {
public:
    virtual ~ISettingsAccessorFactory() = default;
    virtual std::unique_ptr<common::db::IDbSettingsAccessor> create(const std::string& name,
                                                                    const CipherConfig& cipher) = 0;
};

// Root object of the connector plug-in library (see public/README.md for how it is exported).
class IConnectorPlugin {
public:
    virtual ~IConnectorPlugin() = default;
    virtual std::unique_ptr<ICloudConnectorFactory> createConnectorFactory() = 0;
    virtual std::unique_ptr<ISettingsAccessorFactory> createSettingsAccessorFactory() = 0;
};

}  // namespace qvn::cloudmanager
