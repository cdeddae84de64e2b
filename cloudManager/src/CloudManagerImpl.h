#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qvn/cloudmanager/ConnectionSettings.h>
#include <qvn/cloudmanager/Descriptor.h>
#include <qvn/cloudmanager/ICloudConnectorObserver.h>
#include <qvn/cloudmanager/IConnectorPlugin.h>
#include <qvn/cloudmanager/IDataModelPlugin.h>
#include <qvn/cloudmanager/common/Broker.h>
#include <qvn/cloudmanager/common/StatusReporter.h>
#include <qvn/cloudmanager/common/db/IDbSettingsAccessor.h>
#include <qvn/common/DynamicLibrary.h>
#include <vrxapi/VrxAccessor.h>

#include "Configuration.h"
#include "ServiceStatus.h"

namespace qvn::db {
class ConnectorContainer;
}

namespace qvn::cloudmanager {

// Runs the cloud service: loads the connector plug-in and its settings accessor, then runs the
// plug-ins in cycles (enable/disable/restart/stop) driven through a self-pipe.
class CloudManagerImpl : public ICloudConnectorObserver, public common::db::ISettingsChangeObserver {
public:
    // Opens the data-store client "CloudManager" and the self-pipe; throws std::runtime_error
    // when the pipe cannot be created.
    CloudManagerImpl();
    ~CloudManagerImpl() override;
    CloudManagerImpl(const CloudManagerImpl&) = delete;
    CloudManagerImpl& operator=(const CloudManagerImpl&) = delete;

    // Runs the whole life of the service on the calling thread. Returns 0 after an orderly end,
    // 1 when an exception ended it (logged here; nothing derived from std::exception leaves).
    int exec(const Configuration& config);

    // 0 restart, 1 stop, 2 stop and then wait for a signal; any thread. A restart never takes
    // back a stop; between the stops, the latest decides whether the daemon waits for a signal.
    void triggerAction(int action) override;
    // Any thread, any number of times at once.
    void onSettingsChanged() override;
    // The stop of the signal handling: it ends the daemon, and ends or spares the wait of a
    // stop-and-wait asked for before or after it (it is the signal that wait is for).
    void stop();
    // The reaction to a signal forwarded by the signal thread.
    void signal(int sig);
    // For the ways out of the process that skip the rest of the state machine (a second stop
    // signal, the alarm, a fault): when the store was last told that the service runs, tells it
    // that it no longer does, also between two cycles. Any thread; no status is written after it.
    void reportNotRunning();

private:
    friend class CloudManagerImplTestAccess;

    // The objects of one cycle of the state machine, in construction order; the cycle's status
    // reporter goes to `status`, which keeps it past the cycle.
    struct Cycle {
        std::shared_ptr<qvn::db::ConnectorContainer> container;
        std::shared_ptr<qvn::vrxapi::connectors::ConnectorFactory> factory;
        std::unique_ptr<ICloudConnectorFactory> pluginConnectorFactory;
        ConnectorContext context;
        // Progress, so that a failed cycle is taken down without calling anything twice.
        bool dependenciesSubscribed = false;
        bool dataModelInitCalled = false;
        bool dataModelStartCalled = false;
        bool dataModelStopCalled = false;
        bool dataModelDeinitCalled = false;
        bool connectorStartCalled = false;
        bool connectorStopCalled = false;
        bool connectorShutdownCalled = false;
    };

    // Returns true when another cycle follows.
    bool runCycle(const Configuration& config, std::optional<Cycle>& cycle);
    // Takes a cycle down in order after an exception; never throws.
    void abortCycle(std::optional<Cycle>& cycle);
    // Destroys the cycle's objects in order: the context's accessor copy, the plug-in connector
    // factory, the connector factory, the container (the last two live on with the reporter).
    void releaseCycle(std::optional<Cycle>& cycle);
    // Unloads a plug-in library after dropping from the broker what points into its code
    // (`path` is what it was loaded from, `root` its root object). Returns what was dropped.
    // Never throws: when the broker cannot be cleaned, the library stays loaded.
    common::Broker::Statistics unloadLibrary(std::unique_ptr<qvn::common::DynamicLibrary>& library,
                                             const std::string& path, const void* root);
    common::Broker::Statistics unloadDataModelLibrary();
    common::Broker::Statistics unloadConnectorLibrary();

    // After the loop: whether the latest stop asked for was a stop-and-wait, with no stop of the
    // signal handling before or after it.
    bool waitingForSignal() const;
    int waitForShutdown();
    int waitForEnableOrShutdown();
    int waitForDisableOrShutdown();
    // One 4-byte code from the pipe; false when the pipe is closed or broken (then the caller
    // treats it as a stop).
    bool readCode(int& code);
    int pipeFailed();

    std::unique_ptr<qvn::common::DynamicLibrary> loadDynamicLib(const std::string& path);
    TlsConfiguration getTlsConfiguration(const Configuration& config);
    CipherConfig makeCipherConfig(const Configuration& config);

    IConnectorPlugin* connectorRoot() const;
    IDataModelPlugin* dataModelRoot() const;

    // Lives as long as the object, across cycles and library reloads; what points into a
    // library's code is dropped from it when that library is unloaded (unloadLibrary).
    common::Broker broker;
    std::unique_ptr<qvn::common::DynamicLibrary> dataModelLib;
    std::unique_ptr<qvn::common::DynamicLibrary> connectorLib;
    // What the two libraries were loaded from, for the messages about them.
    std::string dataModelLibPath;
    std::string connectorLibPath;
    std::shared_ptr<common::db::IDbSettingsAccessor> settingsAccessor;
    std::unique_ptr<ICloudConnector> connector;
    std::unique_ptr<IDataModel> dataModel;
    ::vrxapi::VrxAccessor vrxAccessor;
    int pipeFds[2] = {-1, -1};
    std::atomic<bool> waitForSignalAfterStop{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> enabled{false};
    // Set by stop() before its request.
    std::atomic<bool> signalStopRequested{false};
    // A settings-change code is in the pipe and not read yet.
    std::atomic<bool> settingsChangePending{false};
    std::vector<Descriptor> descriptors;
    TlsConfiguration tlsConfiguration;
    CipherConfig cipherConfig;

    // Declared after vrxAccessor, which its reporter writes through.
    ServiceStatus status;
};

}  // namespace qvn::cloudmanager
