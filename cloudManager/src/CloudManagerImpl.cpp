#include "CloudManagerImpl.h"

#include <qvn/support/FileStatus.h>
#include <qvn/support/StageHold.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <typeinfo>

#include <fmt/ostream.h>
#include <qvn/common/fs/Tools.h>
#include <qvn/db/ConnectorContainer.h>
#include <qvn/logging/Logger.h>
#include <qvn/vrxapi/connectors/ConnectorFactory.h>

namespace qvn::cloudmanager {

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static const std::shared_ptr<spdlog::logger> instance = qvn::logging::getLogger("cloud.core");
    return instance;
}

constexpr int kCodeSettingsChanged = 0;
constexpr int kCodeShutdown = 1;
constexpr int kCodeRestart = 2;

const char* const kClientName = "CloudManager";

template <typename F>
void bestEffort(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "Failed to {} while aborting: {}", what, e.what());
    } catch (...) {
        SPDLOG_LOGGER_ERROR(logger(), "Failed to {} while aborting: unknown exception", what);
    }
}

}  // namespace

CloudManagerImpl::CloudManagerImpl() : vrxAccessor(kClientName, true) {
    qvn::support::holdAtStage("tarnwick.construction");
    // Not handed on to a program that a plug-in starts.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("Failed to create pipes: ") + std::strerror(errno));
    }
}

CloudManagerImpl::~CloudManagerImpl() {
    // Marked closed so that a late writer gets EBADF instead of writing into a reused descriptor.
    ::close(pipeFds[1]);
    pipeFds[1] = -1;
    ::close(pipeFds[0]);
    pipeFds[0] = -1;
    // Objects made by plug-in code go before the code; the broker, destroyed last, then holds
    // nothing of either library.
    dataModel.reset();
    connector.reset();
    settingsAccessor.reset();
    unloadConnectorLibrary();
    unloadDataModelLibrary();
}

void CloudManagerImpl::triggerAction(int action) {
    // A restart does not take back a stop that was already asked for.
    if (action != ICloudConnectorObserver::Restart) {
        waitForSignalAfterStop.store(action == ICloudConnectorObserver::StopAndWaitForSignal);
        stopRequested.store(true);
    }
    const int code = action == ICloudConnectorObserver::Restart ? kCodeRestart : kCodeShutdown;
    if (::write(pipeFds[1], &code, sizeof(code)) == -1) {
        SPDLOG_LOGGER_INFO(logger(), "Failed to write action request to pipe: {}", std::strerror(errno));
    }
}

void CloudManagerImpl::onSettingsChanged() {
    // The reader reads the settings afresh after the code, so one unread code stands for every
    // change before it: notifications in a burst (several at once, unchanged values repeated)
    // never fill the pipe and block the notifying thread, the main thread perhaps waiting for it.
    if (settingsChangePending.exchange(true)) {
        return;
    }
    const int code = kCodeSettingsChanged;
    if (::write(pipeFds[1], &code, sizeof(code)) == -1) {
        settingsChangePending.store(false);
        SPDLOG_LOGGER_INFO(logger(), "Failed to write SettingsChanged to pipe: {}", std::strerror(errno));
    }
}

void CloudManagerImpl::stop() {
    signalStopRequested.store(true);
    triggerAction(ICloudConnectorObserver::Stop);
}

void CloudManagerImpl::reportNotRunning() {
    status.finish();
}

void CloudManagerImpl::signal(int sig) {
    switch (sig) {
        case SIGABRT:
            SPDLOG_LOGGER_CRITICAL(logger(),
                                   "Unhandled exception, we will emit some debug logs to help you understand what happened");
            qvn::logging::dumpBacktrace();
            SPDLOG_LOGGER_CRITICAL(logger(), "Terminating CloudManager because of unhandled exception (SIGABRT)");
            stop();
            break;
        case SIGUSR1:
            qvn::logging::increaseVerbosity();
            break;
        case SIGSEGV:
            SPDLOG_LOGGER_CRITICAL(logger(),
                                   "Segmentation fault detected, we will emit some debug logs to help you understand what happened");
            qvn::logging::dumpBacktrace();
            SPDLOG_LOGGER_CRITICAL(logger(), "Terminating CloudManager because of segmentation fault (SIGSEGV)");
            stop();
            break;
        case SIGUSR2:
            qvn::logging::dumpBacktrace();
            break;
        default:
            break;
    }
}

bool CloudManagerImpl::readCode(int& code) {
    char bytes[sizeof(int)];
    std::size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = ::read(pipeFds[0], bytes + got, sizeof(bytes) - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0) {
                SPDLOG_LOGGER_ERROR(logger(), "Failed to read action request from pipe: {}", std::strerror(errno));
            } else {
                SPDLOG_LOGGER_ERROR(logger(), "Failed to read action request from pipe: end of file");
            }
            return false;
        }
    }
    std::memcpy(&code, bytes, sizeof(code));
    if (code == kCodeSettingsChanged) {
        // Before the settings are read again: a change after this point writes a code of its own.
        settingsChangePending.store(false);
    }
    return true;
}

int CloudManagerImpl::pipeFailed() {
    // Without the pipe no request can reach the loop any more: the only safe way on is a stop.
    stopRequested.store(true);
    return kCodeShutdown;
}

bool CloudManagerImpl::waitingForSignal() const {
    return waitForSignalAfterStop.load() && !signalStopRequested.load();
}

int CloudManagerImpl::waitForShutdown() {
    SPDLOG_LOGGER_INFO(logger(), "Waiting for SIGINT or SIGKILL...");
    // The flags, not the codes, say when the wait is over: the pipe may still hold the code of the
    // stop-and-wait itself (its loop ended on the flag after a restart) or of an earlier stop, and
    // a stop-and-wait asked for during the wait writes a stop code too. Every request stores the
    // flags before it writes its code, so the code read after a stop wakes this loop to see it.
    int code = kCodeShutdown;
    while (waitingForSignal() && readCode(code)) {
    }
    return kCodeShutdown;
}

int CloudManagerImpl::waitForEnableOrShutdown() {
    SPDLOG_LOGGER_INFO(logger(), "Service is disabled in the settings, will do nothing until something changes...");
    int code = kCodeShutdown;
    for (;;) {
        if (!readCode(code)) {
            return pipeFailed();
        }
        if (code == kCodeSettingsChanged) {
            enabled.store(settingsAccessor->getSettings()->isEnabled());
            if (enabled.load()) {
                SPDLOG_LOGGER_INFO(logger(), "We are enabled now, starting service...");
                return kCodeSettingsChanged;
            }
        } else if (code == kCodeShutdown) {
            SPDLOG_LOGGER_INFO(logger(), "Shutdown requested, no need to wait");
            return kCodeShutdown;
        }
        // A restart of a service that does not run is dropped.
    }
}

int CloudManagerImpl::waitForDisableOrShutdown() {
    int code = kCodeShutdown;
    while (readCode(code)) {
        if (code == kCodeSettingsChanged) {
            enabled.store(settingsAccessor->getSettings()->isEnabled());
            if (!enabled.load()) {
                SPDLOG_LOGGER_INFO(logger(), "We are disabled now, stopping service...");
                return kCodeSettingsChanged;
            }
        } else if (code == kCodeShutdown) {
            SPDLOG_LOGGER_INFO(logger(), "Shutdown requested, wrapping up...");
            return kCodeShutdown;
        } else if (code == kCodeRestart) {
            SPDLOG_LOGGER_INFO(logger(), "Restart requested, wrapping up...");
            return kCodeRestart;
        }
    }
    return pipeFailed();
}

std::unique_ptr<qvn::common::DynamicLibrary> CloudManagerImpl::loadDynamicLib(const std::string& path) {
    qvn::support::holdAtStage("tarnwick.plugin-load");
    SPDLOG_LOGGER_DEBUG(logger(), "Start loading dynamic library {}", path);
    std::unique_ptr<qvn::common::DynamicLibrary> library;
    try {
        // An empty path would hand back the daemon itself, a relative one leaves the choice of
        // the file to the loader's search path.
        if (path.empty() || path.front() != '/') {
            throw std::invalid_argument("plug-in library path must be absolute: '" + path + "'");
        }
        library = qvn::common::loadDynamicLibrary(path, {});
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_DEBUG(logger(), "Failed to load dynamic library from {}: {}", path, e.what());
        throw;
    }
    SPDLOG_LOGGER_DEBUG(logger(), "Dynamic library {} successfully loaded", path);
    return library;
}

TlsConfiguration CloudManagerImpl::getTlsConfiguration(const Configuration& config) {
    using qvn::common::fs::tools::ReadFileOptions;
    TlsConfiguration tls;
    tls.allowedCiphers = qvn::common::fs::tools::readFileLinesToString(
        config.allowedCiphersPath, ":", {ReadFileOptions::SkipEmptyLines, ReadFileOptions::TrimWhitespace});
    tls.caFilePath = config.caFilePath;
    tls.shouldVerifyServer = config.shouldVerifyServer;
    if (tls.shouldVerifyServer) {
        bool warned = false;
        if (tls.allowedCiphers.empty()) {
            SPDLOG_LOGGER_WARN(logger(),
                               "Server verification required but no allowed ciphers are specified, connection to cloud "
                               "shall not be established");
            warned = true;
        }
        if (tls.caFilePath.empty() || !qvn::support::pathExists(tls.caFilePath)) {
            SPDLOG_LOGGER_WARN(logger(),
                               "Server verification required but CA file is not specified or does not exist, "
                               "connection to cloud shall not be established");
            warned = true;
        }
        if (!warned) {
            SPDLOG_LOGGER_DEBUG(logger(),
                                "Allowed ciphers and path to CA cert file correctly loaded. Server verification enabled.");
        }
    } else {
        SPDLOG_LOGGER_DEBUG(logger(), "Server verification disabled in TLS configuration.");
    }
    return tls;
}

CipherConfig CloudManagerImpl::makeCipherConfig(const Configuration& config) {
    return CipherConfig{config.cipherLibPath, config.cipherName};
}

IConnectorPlugin* CloudManagerImpl::connectorRoot() const {
    auto* root = connectorLib->root<IConnectorPlugin>();
    if (root == nullptr) {
        throw std::runtime_error("Connector library " + connectorLibPath + " exports no root object");
    }
    return root;
}

IDataModelPlugin* CloudManagerImpl::dataModelRoot() const {
    auto* root = dataModelLib->root<IDataModelPlugin>();
    if (root == nullptr) {
        throw std::runtime_error("Data model library " + dataModelLibPath + " exports no root object");
    }
    return root;
}

common::Broker::Statistics CloudManagerImpl::unloadLibrary(std::unique_ptr<qvn::common::DynamicLibrary>& library,
                                                           const std::string& path, const void* root) {
    common::Broker::Statistics dropped;
    if (!library) {
        return dropped;
    }
    try {
        // The root's type information lies in the library; without a root everything goes.
        dropped = broker.releaseLibrary(root);
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "Keeping {} loaded, the broker may still use it: {}", path, e.what());
        library.release();  // deliberately never unloaded
        return dropped;
    }
    library.reset();
    return dropped;
}

common::Broker::Statistics CloudManagerImpl::unloadDataModelLibrary() {
    IDataModelPlugin* root = dataModelLib ? dataModelLib->root<IDataModelPlugin>() : nullptr;
    return unloadLibrary(dataModelLib, dataModelLibPath, root != nullptr ? static_cast<const void*>(&typeid(*root)) : nullptr);
}

common::Broker::Statistics CloudManagerImpl::unloadConnectorLibrary() {
    IConnectorPlugin* root = connectorLib ? connectorLib->root<IConnectorPlugin>() : nullptr;
    return unloadLibrary(connectorLib, connectorLibPath, root != nullptr ? static_cast<const void*>(&typeid(*root)) : nullptr);
}

void CloudManagerImpl::releaseCycle(std::optional<Cycle>& cycle) {
    if (!cycle) {
        return;
    }
    cycle->context.settingsAccessor.reset();
    cycle->pluginConnectorFactory.reset();
    cycle->factory.reset();
    cycle->container.reset();
    cycle.reset();
}

bool CloudManagerImpl::runCycle(const Configuration& config, std::optional<Cycle>& cycle) {
    // A stop that came before this cycle (while the daemon was being set up, or after a cycle
    // that ended for a restart) starts nothing; the reporter of the cycle before shows it.
    if (stopRequested.load()) {
        return false;
    }
    cycle.emplace();
    Cycle& c = *cycle;
    c.container = std::make_shared<qvn::db::ConnectorContainer>();
    c.factory = std::make_shared<qvn::vrxapi::connectors::ConnectorFactory>(
        vrxAccessor, c.container, qvn::vrxapi::connectors::ConnectorFactory::defaultIdGetter, nullptr);
    status.replace({c.container, c.factory, std::make_unique<common::StatusReporter>(c.factory.get(), kClientName)});

    enabled.store(settingsAccessor->getSettings()->isEnabled());
    if (!enabled.load()) {
        status.set(ServiceStatus::kStateStopped, ServiceStatus::kReasonDisabled);
        if (waitForEnableOrShutdown() == kCodeShutdown) {
            releaseCycle(cycle);
            return false;
        }
    }

    SPDLOG_LOGGER_DEBUG(logger(), "Starting CloudManager...");
    vrxAccessor.invalidateCache();
    status.set(ServiceStatus::kStateRunning, ServiceStatus::kReasonEnabled);

    if (!dataModelLib) {
        dataModelLib = loadDynamicLib(config.dataModelLib);
        dataModelLibPath = config.dataModelLib;
    }
    IDataModelPlugin* dataModelPlugin = dataModelRoot();
    IDataModelFactory* dataModelFactory = dataModelPlugin->getFactory();
    if (dataModelFactory == nullptr) {
        throw std::runtime_error("Data model library " + dataModelLibPath + " gave no factory");
    }
    const Dependencies dependencies{&broker, c.factory.get(), this};

    SPDLOG_LOGGER_DEBUG(logger(), "Subscribing to dependencies...");
    c.dependenciesSubscribed = true;
    dataModelPlugin->subscribeDependencies(dependencies);
    SPDLOG_LOGGER_DEBUG(logger(), "Waiting for dependencies to be ready...");
    dataModelPlugin->waitForDependencies();
    SPDLOG_LOGGER_DEBUG(logger(), "Dependencies are ready :)");

    dataModel = dataModelFactory->create(&broker, c.factory.get(), this);
    if (!dataModel) {
        throw std::runtime_error("Data model factory gave no data model");
    }
    c.dataModelInitCalled = true;
    dataModel->init();
    dataModel->connect();
    c.dataModelStartCalled = true;
    dataModel->start();

    c.pluginConnectorFactory = connectorRoot()->createConnectorFactory();
    if (!c.pluginConnectorFactory) {
        throw std::runtime_error("Connector library gave no connector factory");
    }
    descriptors = dataModelFactory->getDescriptors(c.factory.get());
    tlsConfiguration = getTlsConfiguration(config);
    cipherConfig = makeCipherConfig(config);
    c.context = ConnectorContext{&broker, &descriptors, settingsAccessor, &tlsConfiguration, &cipherConfig};
    connector = c.pluginConnectorFactory->create(c.factory.get(), c.context);
    if (!connector) {
        throw std::runtime_error("Connector factory gave no connector");
    }
    connector->setObserver(this);
    c.connectorStartCalled = true;
    connector->start();
    dataModelPlugin->activate(dependencies);

    waitForDisableOrShutdown();

    SPDLOG_LOGGER_DEBUG(logger(), "Shutting down the CloudManager...");
    c.connectorStopCalled = true;
    connector->stop();
    c.connectorShutdownCalled = true;
    connector->shutdown();
    c.dataModelStopCalled = true;
    dataModel->stop();
    c.dataModelDeinitCalled = true;
    dataModel->deinit();
    dataModel.reset();
    connector.reset();
    vrxAccessor.invalidateCache();

    SPDLOG_LOGGER_DEBUG(logger(), "Unsubscribing to dependencies...");
    c.dependenciesSubscribed = false;
    dataModelPlugin->unsubscribeDependencies();
    SPDLOG_LOGGER_INFO(logger(), "End of the CloudManager execution");

    // Read once: a stop that comes after this point is taken by the next call, which starts
    // nothing. The stopped status is written once the loop has ended.
    const bool again = !stopRequested.load();
    common::Broker::Statistics unloaded;
    if (!enabled.load()) {
        status.set(ServiceStatus::kStateStopped, ServiceStatus::kReasonDisabled);
        SPDLOG_LOGGER_DEBUG(logger(), "Unloading libraries to free some memory...");
        unloaded = unloadDataModelLibrary();
    }
    // What the unloaded library left behind was orphaned as well, even though it is gone now.
    const common::Broker::Statistics orphans = broker.getStatistics();
    SPDLOG_LOGGER_DEBUG(logger(), "Broker stats: {} subscriptions and {} requestSubscriptions left orphaned",
                        orphans.subscriptions + unloaded.subscriptions,
                        orphans.requestSubscriptions + unloaded.requestSubscriptions);

    releaseCycle(cycle);
    qvn::support::holdAtStage("tarnwick.cycle-end");
    return again;
}

void CloudManagerImpl::abortCycle(std::optional<Cycle>& cycle) {
    if (!cycle) {
        return;
    }
    Cycle& c = *cycle;
    if (connector && c.connectorStartCalled) {
        if (!c.connectorStopCalled) {
            bestEffort("stop the connector", [&] { connector->stop(); });
        }
        if (!c.connectorShutdownCalled) {
            bestEffort("shut the connector down", [&] { connector->shutdown(); });
        }
    }
    if (dataModel) {
        if (c.dataModelStartCalled && !c.dataModelStopCalled) {
            bestEffort("stop the data model", [&] { dataModel->stop(); });
        }
        if (c.dataModelInitCalled && !c.dataModelDeinitCalled) {
            bestEffort("deinit the data model", [&] { dataModel->deinit(); });
        }
    }
    dataModel.reset();
    connector.reset();
    if (c.dependenciesSubscribed && dataModelLib) {
        bestEffort("unsubscribe the dependencies", [&] { dataModelRoot()->unsubscribeDependencies(); });
    }
    releaseCycle(cycle);
}

int CloudManagerImpl::exec(const Configuration& config) {
    std::unique_ptr<ISettingsAccessorFactory> settingsAccessorFactory;
    std::optional<Cycle> cycle;
    bool observing = false;
    try {
        try {
            qvn::logging::loadConfigFile(config.loggerConfigPath, false);
        } catch (const spdlog::spdlog_ex&) {
            // The library's default configuration stays.
        }
        SPDLOG_LOGGER_INFO(logger(), "{}", fmt::streamed(config));

        connectorLib = loadDynamicLib(config.connectorLib);
        connectorLibPath = config.connectorLib;
        settingsAccessorFactory = connectorRoot()->createSettingsAccessorFactory();
        if (!settingsAccessorFactory) {
            throw std::runtime_error("Connector library gave no settings accessor factory");
        }
        settingsAccessor = settingsAccessorFactory->create("SettingsAccessor", makeCipherConfig(config));
        if (!settingsAccessor) {
            throw std::runtime_error("Settings accessor factory gave no settings accessor");
        }
        if (config.mustMonitorOobEnabledField) {
            observing = true;
            settingsAccessor->addObserver(this);
        }
        SPDLOG_LOGGER_DEBUG(logger(), "Start CloudManager state machine");

        while (runCycle(config, cycle)) {
        }
        // However the loop ended (at the end of a cycle, before one, while disabled), the store
        // no longer shows a running service; the last reporter is not needed any more.
        status.showStopped();
        status.release();

        SPDLOG_LOGGER_INFO(logger(), "CloudManager state machine stop");
        if (observing) {
            observing = false;
            settingsAccessor->removeObserver(this);
        }
        if (waitingForSignal()) {
            waitForShutdown();
        } else {
            ::alarm(10);
        }
        SPDLOG_LOGGER_INFO(logger(), "Exiting... Bye-bye.");
        return 0;
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(),
                            "CloudManager aborted with exception, I will print detailed backtraces that may help to "
                            "understand what happened\n\n");
        qvn::logging::dumpBacktrace();
        SPDLOG_LOGGER_CRITICAL(logger(), "Finally: CloudManager aborted with exception: {}", e.what());
    }
    abortCycle(cycle);
    // Whatever cycle was current, or none: the store follows what it was last told.
    status.showStopped();
    status.release();
    if (observing && settingsAccessor) {
        bestEffort("remove the settings observer", [&] { settingsAccessor->removeObserver(this); });
    }
    return 1;
}

}  // namespace qvn::cloudmanager
