#pragma once

#include <atomic>
#include <memory>
#include <mutex>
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

namespace qvn::db {
class ConnectorContainer;
}

namespace qvn::cloudmanager {

// Runs the cloud service: loads the connector plug-in and its settings accessor, then runs the
// plug-ins in cycles (enable/disable/restart/stop) driven through a self-pipe.
class CloudManagerImpl : public ICloudConnectorObserver, public common::db::ISettingsChangeObserver {
public:
    // Status values written into the data store.
    static constexpr std::uint32_t kStateStopped = 1;
    static constexpr std::uint32_t kStateRunning = 4;
    static constexpr std::uint32_t kReasonShutdown = 1;
    static constexpr std::uint32_t kReasonDisabled = 2;
    static constexpr std::uint32_t kReasonEnabled = 3;

    // Opens the data-store client "CloudManager" and the self-pipe; throws std::runtime_error
    // when the pipe cannot be created.
    CloudManagerImpl();
    ~CloudManagerImpl() override;
    CloudManagerImpl(const CloudManagerImpl&) = delete;
    CloudManagerImpl& operator=(const CloudManagerImpl&) = delete;

    // Runs the whole life of the service on the calling thread. Returns 0 after an orderly end,
    // 1 when an exception ended it (logged here; nothing derived from std::exception leaves).
    int exec(const Configuration& config);

    // 0 restart, 1 stop, 2 stop and then wait for a signal; any thread.
    void triggerAction(int action) override;
    // Any thread.
    void onSettingsChanged() override;
    void stop();
    // The reaction to a signal forwarded by the signal thread.
    void signal(int sig);
    // For the ways out of the process that skip the end of the cycle (a second stop signal, a
    // fault): when the last status written says the service runs, writes that it no longer does.
    // Any thread; no status is written after it.
    void reportNotRunning();

private:
    friend class CloudManagerImplTestAccess;

    // The objects of one cycle of the state machine, in construction order.
    struct Cycle {
        std::shared_ptr<qvn::db::ConnectorContainer> container;
        std::shared_ptr<qvn::vrxapi::connectors::ConnectorFactory> factory;
        std::unique_ptr<common::IStatusReporter> statusReporter;
        std::unique_ptr<ICloudConnectorFactory> pluginConnectorFactory;
        ConnectorContext context;
        // Progress, so that a failed cycle is taken down without calling anything twice.
        bool started = false;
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
    // factory, the status reporter, the connector factory, the container.
    void releaseCycle(std::optional<Cycle>& cycle);
    // Writes the service status through the cycle's reporter (see reportNotRunning).
    void setStatus(std::uint32_t state, std::uint32_t reason);
    // Unloads a plug-in library after dropping from the broker what points into its code
    // (`path` is what it was loaded from, `root` its root object). Returns what was dropped.
    // Never throws: when the broker cannot be cleaned, the library stays loaded.
    common::Broker::Statistics unloadLibrary(std::unique_ptr<qvn::common::DynamicLibrary>& library,
                                             const std::string& path, const void* root);
    common::Broker::Statistics unloadDataModelLibrary();
    common::Broker::Statistics unloadConnectorLibrary();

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
    std::vector<Descriptor> descriptors;
    TlsConfiguration tlsConfiguration;
    CipherConfig cipherConfig;

    // The running cycle's status reporter and what was last written through it; shared with
    // reportNotRunning on the signal thread.
    std::mutex statusMutex;
    common::IStatusReporter* currentStatusReporter = nullptr;
    bool reportedRunning = false;
    bool statusFinal = false;
};

}  // namespace qvn::cloudmanager
