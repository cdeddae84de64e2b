#pragma once

#include <memory>
#include <vector>

#include <qvn/cloudmanager/Descriptor.h>
#include <qvn/cloudmanager/ICloudConnectorObserver.h>

namespace qvn::vrxapi::connectors {
class ConnectorFactory;
}

namespace qvn::cloudmanager {

namespace common {
class Broker;
}

// What the data-model plug-in may use during one cycle.
struct Dependencies {
    common::Broker* broker = nullptr;
    vrxapi::connectors::ConnectorFactory* connectorFactory = nullptr;
    ICloudConnectorObserver* observer = nullptr;
};

// The data model of one cycle; the daemon calls init, connect, start, then stop, deinit and
// destroys it.
class IDataModel {
public:
    virtual void deinit() = 0;
    virtual void init() = 0;
    virtual void connect() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual ~IDataModel() = default;
};

// Owned by the plug-in, never deleted by the daemon.
class IDataModelFactory {
public:
    virtual ~IDataModelFactory() = default;
    virtual std::unique_ptr<IDataModel> create(common::Broker* broker,
                                               vrxapi::connectors::ConnectorFactory* factory,
                                               ICloudConnectorObserver* observer) = 0;
    virtual std::vector<Descriptor> getDescriptors(vrxapi::connectors::ConnectorFactory* factory) = 0;
};

// Root object of the data-model plug-in library (see public/README.md for how it is exported).
// The plug-in uses the cycle's connector factory no more once unsubscribeDependencies returned.
class IDataModelPlugin {
public:
    virtual ~IDataModelPlugin() = default;
    virtual IDataModelFactory* getFactory() = 0;
    virtual void activate(Dependencies dependencies) = 0;
    virtual void subscribeDependencies(Dependencies dependencies) = 0;
    // Blocks until the plug-in's dependencies are ready.
    virtual void waitForDependencies() = 0;
    virtual void unsubscribeDependencies() = 0;
};

}  // namespace qvn::cloudmanager
