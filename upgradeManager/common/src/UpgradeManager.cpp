#include "UpgradeManager.h"

#include <csignal>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <qvn/common/service/OperatingStatus.h>
#include <qvn/logging/Audit.h>
#include <qvn/logging/Logger.h>
#include <qwz/CDevice.h>
#include <qwz/CValue.h>

#include "ScriptRunner.h"

namespace qvn::zavi {

namespace {

constexpr std::uint64_t kUnresolved = ::vrxapi::UNRESOLVED_ID;
constexpr std::uint64_t kDeviceManagerDevice = 2;
constexpr std::uint64_t kClusterDevice = 20;
constexpr std::uint32_t kStatusInService = 16;
constexpr std::uint32_t kStatusOutOfService = 5;
constexpr std::uint32_t kStationDeviceType = 1;

constexpr const char* kStateWaitingEndOfTransactions = "waiting end of transactions";
constexpr const char* kStateUpdatingStations = "updating stations";

constexpr auto kAuditSeverity = static_cast<qvn::logging::audit::Severity>(4);
constexpr std::uint32_t kAuditWaitingForTransactions = 0xa01800;
constexpr std::uint32_t kAuditStartingClusterUpdate = 0xa01500;
constexpr std::uint32_t kAuditStationStartsUpdate = 0xa01600;
constexpr std::uint32_t kAuditStationUpdated = 0xa01700;

// The install-script runs of the process, by script path. Both instances may ask for the script
// at about the same time (see exec): a request while a run goes on shares that run's result, and
// once a run succeeded (the new partition is active, the controller reboots) no other starts.
class InstallRuns {
public:
    struct Outcome {
        ScriptResult result;
        bool shared = false;  // the result of a run started by another request
    };

    // `requester` identifies the asking instance for cancel(); `stopRequested` is its stop flag.
    Outcome run(const std::string& path, std::chrono::milliseconds killGrace, RunLock runLock,
                const void* requester, const std::atomic<bool>& stopRequested) {
        std::unique_lock<std::mutex> lock(mutex_);
        Entry& entry = entries_[path];
        if (entry.succeeded) return {entry.result, true};
        if (entry.process) {
            const std::uint64_t running = entry.finished;
            entry.requesters.insert(requester);
            changed_.wait(lock, [&] { return entry.finished != running || stopRequested.load(); });
            entry.requesters.erase(requester);
            // Stopped while that run went on: nothing was shared.
            if (stopRequested.load()) return {cancelledResult(), false};
            return {entry.result, true};
        }
        if (stopRequested.load()) return {cancelledResult(), false};

        auto process = std::make_shared<ScriptProcess>(path, killGrace, std::move(runLock));
        entry.process = process;
        entry.requesters.insert(requester);
        lock.unlock();
        const ScriptResult result = process->run();
        lock.lock();
        entry.process.reset();
        entry.requesters.erase(requester);
        entry.result = result;
        entry.succeeded = result.succeeded();
        ++entry.finished;
        changed_.notify_all();
        return {result, false};
    }

    // Ends the runs `requester` takes part in and its waits for another's run.
    void cancel(const void* requester) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [path, entry] : entries_) {
            if (entry.process && entry.requesters.count(requester) != 0) entry.process->cancel();
        }
        // What an ended run left behind (a child that made a session of its own and was adopted
        // here) ends with the stop too.
        signalDescendants(0, SIGKILL);
        changed_.notify_all();
    }

    void killAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [path, entry] : entries_) {
            if (entry.process) entry.process->kill();
        }
        signalDescendants(0, SIGKILL);
    }

private:
    struct Entry {
        std::shared_ptr<ScriptProcess> process;  // the run going on
        std::set<const void*> requesters;        // who waits for it
        std::uint64_t finished = 0;              // runs finished so far
        ScriptResult result;                     // of the last finished run
        bool succeeded = false;
    };

    static ScriptResult cancelledResult() {
        ScriptResult r;
        r.cancelled = true;
        return r;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Entry> entries_;
};

InstallRuns& installRuns() {
    // Never destroyed: the daemon's detached signal thread may use it while the process ends.
    static auto* runs = new InstallRuns;
    return *runs;
}

// The channel value kinds odrel reads, as the data store numbers them.
constexpr std::uint32_t kKindBool = 1;
constexpr std::uint32_t kKindUint32 = 4;
constexpr std::uint32_t kKindFloat = 6;

// A channel's value when it holds one of `kind`; otherwise none, and `problem` says why (no
// value, a value of another kind, a read that failed).
std::optional<qwz::CValue> getChannelOfKind(::vrxapi::InBandAccessor& inBand, std::uint64_t channelId,
                                            std::uint32_t kind, std::string& problem) {
    qwz::CValue value;
    try {
        value = inBand.getChannelCValue(channelId);
    } catch (const std::exception& e) {
        problem = e.what();
        return std::nullopt;
    }
    if (!value.is_valid()) {
        problem = "it holds no value";
        return std::nullopt;
    }
    if (value.kind() != kind) {
        problem = "it holds a value of kind " + std::to_string(value.kind());
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint32_t> getChannelUint32(::vrxapi::InBandAccessor& inBand, std::uint64_t channelId,
                                              std::string& problem) {
    const auto value = getChannelOfKind(inBand, channelId, kKindUint32, problem);
    if (!value) return std::nullopt;
    return value->as_uint32();
}

std::optional<bool> getChannelBool(::vrxapi::InBandAccessor& inBand, std::uint64_t channelId, std::string& problem) {
    const auto value = getChannelOfKind(inBand, channelId, kKindBool, problem);
    if (!value) return std::nullopt;
    return value->as_bool();
}

// A percentage: a number from 0 to 100 (what the firmware-update accessor takes).
std::optional<float> getChannelPercent(::vrxapi::InBandAccessor& inBand, std::uint64_t channelId,
                                       std::string& problem) {
    const auto value = getChannelOfKind(inBand, channelId, kKindFloat, problem);
    if (!value) return std::nullopt;
    const float percent = value->as_float();
    if (!(percent >= 0.0f && percent <= 100.0f)) {
        problem = fmt::format("{} is no percentage", percent);
        return std::nullopt;
    }
    return percent;
}

// Takes `found` for `id` when it resolved to another id than the one known.
void follow(const std::shared_ptr<spdlog::logger>& log, std::uint64_t& id, std::uint64_t found, const char* channel,
            const std::string& owner) {
    if (found == kUnresolved || found == id) return;
    id = found;
    SPDLOG_LOGGER_INFO(log, "Looked up again: {} of {} => {}", channel, owner, id);
}

void setChannelString(::vrxapi::InBandAccessor& inBand, std::uint64_t channelId, const std::string& text) {
    inBand.setChannelCValue(channelId, qwz::CValue(text));
}

UpgradeManager::Settings settingsFrom(std::chrono::seconds retryInterval, std::chrono::seconds overallTimeout,
                                      std::chrono::seconds stationsTimeout) {
    UpgradeManager::Settings s;
    s.retryInterval = retryInterval;
    s.overallTimeout = overallTimeout;
    s.stationsTimeout = stationsTimeout;
    return s;
}

}  // namespace

std::optional<std::uint32_t> stationIndexFromName(const std::string& name) {
    std::size_t pos = 0;
    while (pos < name.size() && (name[pos] < '0' || name[pos] > '9')) ++pos;
    if (pos == name.size()) return std::nullopt;

    std::uint64_t value = 0;
    for (; pos < name.size() && name[pos] >= '0' && name[pos] <= '9'; ++pos) {
        value = value * 10 + static_cast<std::uint64_t>(name[pos] - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

UpgradeManager::UpgradeManager(int mode, std::chrono::seconds retryInterval, std::chrono::seconds overallTimeout,
                               std::chrono::seconds stationsTimeout)
    : UpgradeManager(mode, settingsFrom(retryInterval, overallTimeout, stationsTimeout)) {}

UpgradeManager::UpgradeManager(int mode, const Settings& settings)
    : mode(mode),
      retryInterval(settings.retryInterval),
      overallTimeout(settings.overallTimeout),
      stationsTimeout(settings.stationsTimeout),
      settings(settings),
      accessor("UpgradeManager", true) {
    setupLogger();
    auto container = std::make_shared<qvn::db::ConnectorContainer>();
    connectorFactory = std::make_shared<qvn::vrxapi::connectors::ConnectorFactory>(
        accessor, container, qvn::vrxapi::connectors::ConnectorFactory::defaultIdGetter,
        std::shared_ptr<qvn::vrxapi::connectors::IVrxDataAccessor>());
    connectDeviceManager();
}

UpgradeManager::~UpgradeManager() {
    if (deviceManagerStatusConnector) {
        deviceManagerStatusConnector->removeListener(this);
        deviceManagerStatusConnector->disconnect();
    }
    stop();
    // The state callback uses members that are destroyed before the accessor itself.
    try {
        firmwareUpdateAccessor.unsubscribe(qvn::cardmanagement::FirmwareUpdateAccessor::Subscription::Type{0});
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "Unsubscribing from the firmware update failed: {}", e.what());
    }
}

std::shared_ptr<spdlog::logger> UpgradeManager::logger() const {
    return qvn::logging::getLogger(loggerName);
}

void UpgradeManager::setupLogger() {
    try {
        if (mode == kPreReboot) {
            qvn::logging::loadConfigFile(settings.preRebootLoggerConfig, false);
            loggerName = "zavi.upgrademanager.pre";
        } else {
            qvn::logging::loadConfigFile(settings.postRebootLoggerConfig, false);
            loggerName = "zavi.upgrademanager.post";
        }
    } catch (const spdlog::spdlog_ex&) {
        // Without its configuration the instance logs through the library's default logger.
    }
}

void UpgradeManager::connectDeviceManager() {
    deviceManagerStatusConnector = connectorFactory->createPathConnector({"DeviceManager", "Status.OperatingStatus"},
                                                                        qvn::db::ConnectorSettings{0, 1, 0, 1, 0});
    if (deviceManagerStatusConnector) {
        deviceManagerStatusConnector->connect();
        deviceManagerStatusConnector->addListener(this, qvn::db::ListenerOptions{0, 1});
    }
    deviceManagerStatusChannelId = accessor.inBand().getCatchedChannelId(kDeviceManagerDevice, "Status.OperatingStatus");
}

void UpgradeManager::exec() {
    while (!stopRequested) {
        try {
            cycle();
        } catch (const std::exception& e) {
            // A failing data store must not end the instance for the life of the process.
            SPDLOG_LOGGER_ERROR(logger(), "Upgrade cycle failed: {}; retrying in {} seconds", e.what(),
                                std::chrono::duration_cast<std::chrono::seconds>(retryInterval).count());
            try {
                reset();
            } catch (const std::exception& resetError) {
                SPDLOG_LOGGER_ERROR(logger(), "Reset after a failed cycle failed: {}", resetError.what());
            }
            pauseFor(retryInterval);
        }
    }
}

void UpgradeManager::cycle() {
    SPDLOG_LOGGER_INFO(logger(), "Waiting for the DeviceManager to be in service...");

    // A status that did not change since the last cycle counts again.
    applyCurrentDeviceManagerStatus(false);

    lookUpAgain(kDeviceManagerChannel);
    if (isDeviceManagerDead() && isWaitingEndOfTransactions()) installAndReboot();

    {
        std::unique_lock<std::mutex> lock(inService.mutex);
        inService.condition.wait(lock, [this] { return inService.flag.load() || stopRequested.load(); });
        if (stopRequested) return;
    }

    SPDLOG_LOGGER_INFO(logger(), "DeviceManager is in service, let's start the daemon");
    {
        std::lock_guard<std::mutex> lock(inService.mutex);
        inService.flag = false;
    }

    init();
    run();
    reset();
}

void UpgradeManager::stop() {
    stopRequested = true;
    {
        std::lock_guard<std::mutex> lock(inService.mutex);
        inService.condition.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(outOfService.mutex);
        outOfService.condition.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(firmwareStateMutex);
        firmwareStateChanged.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        stopCondition.notify_all();
    }
    installRuns().cancel(this);
}

void UpgradeManager::killInstallScripts() {
    installRuns().killAll();
}

bool UpgradeManager::pauseFor(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(stopMutex);
    return !stopCondition.wait_for(lock, duration, [this] { return stopRequested.load(); });
}

void UpgradeManager::onDataConnectorChange(const std::string& name, const std::optional<qvn::common::TValue>& value) {
    if (name != "Status.OperatingStatus" || !value || value->index() != 3) return;
    // Notifications may run at once, out of order, or repeat a value: the status in force is the
    // one read last, under the lock. Only when it cannot be read is the notified one taken.
    try {
        applyCurrentDeviceManagerStatus(true);
        return;
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "DeviceManager status cannot be read again: {}", e.what());
    }
    std::lock_guard<std::mutex> lock(statusMutex);
    const unsigned status = std::get<unsigned>(*value);
    SPDLOG_LOGGER_INFO(logger(), "DeviceManager status changed to {}",
                       qvn::common::service::toString(static_cast<qvn::common::service::OperatingStatus>(status)));
    onDeviceManagerStatus(status);
}

bool UpgradeManager::applyCurrentDeviceManagerStatus(bool logChange) {
    if (!deviceManagerStatusConnector) return false;
    std::lock_guard<std::mutex> lock(statusMutex);
    const auto value = deviceManagerStatusConnector->getValue();
    if (!value || value->index() != 3) return false;
    const unsigned status = std::get<unsigned>(*value);
    if (logChange) {
        SPDLOG_LOGGER_INFO(logger(), "DeviceManager status changed to {}",
                           qvn::common::service::toString(static_cast<qvn::common::service::OperatingStatus>(status)));
    }
    onDeviceManagerStatus(status);
    return true;
}

void UpgradeManager::onDeviceManagerStatus(std::uint32_t status) {
    if (status == kStatusInService) {
        {
            std::lock_guard<std::mutex> lock(inService.mutex);
            inService.flag = true;
        }
        {
            std::lock_guard<std::mutex> lock(outOfService.mutex);
            outOfService.flag = false;
        }
        inService.condition.notify_all();
        return;
    }
    // An in-service status seen before (a repeated notification) no longer holds: the next cycle
    // waits for a new one.
    {
        std::lock_guard<std::mutex> lock(inService.mutex);
        inService.flag = false;
    }
    {
        std::lock_guard<std::mutex> lock(outOfService.mutex);
        outOfService.flag = true;
        outOfService.condition.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(firmwareStateMutex);
        firmwareStateChanged.notify_all();
    }
}

bool UpgradeManager::isDeviceManagerDead() {
    if (deviceManagerStatusChannelId == kUnresolved) return true;
    std::string problem;
    const auto status = getChannelUint32(accessor.inBand(), deviceManagerStatusChannelId, problem);
    if (!status) {
        // A DeviceManager whose status cannot be read does not answer.
        SPDLOG_LOGGER_WARN(logger(), "DeviceManager status cannot be read: {}", problem);
        return true;
    }
    return *status == kStatusOutOfService;
}

bool UpgradeManager::isWaitingEndOfTransactions() {
    return firmwareUpdateAccessor.getState() == kStateWaitingEndOfTransactions;
}

bool UpgradeManager::isUpdatingStations() {
    return firmwareUpdateAccessor.isInProgress() && firmwareUpdateAccessor.getState() == kStateUpdatingStations;
}

UpgradeManager::StationChannels UpgradeManager::lookUpStation(std::uint64_t deviceId, std::uint32_t index, bool logIt) {
    auto log = logger();
    auto& inBand = accessor.inBand();
    StationChannels channels;
    channels.communicationStateChannelId = inBand.getCatchedChannelId(deviceId, "CommunicationStatus.State");
    if (logIt) SPDLOG_LOGGER_INFO(log, "\t- CommunicationStatus.State => {}", channels.communicationStateChannelId);
    channels.upgradeActionChannelId = inBand.getCatchedChannelId(deviceId, "Action.Upgrade");
    if (logIt) SPDLOG_LOGGER_INFO(log, "\t- Action.Upgrade => {}", channels.upgradeActionChannelId);

    const std::uint64_t firmwareDeviceId =
        inBand.getDeviceId(deviceId, "Stations." + std::to_string(index) + ".FirmwareUpgrade");
    channels.progressChannelId = inBand.getCatchedChannelId(firmwareDeviceId, "Status.Progress");
    if (logIt) SPDLOG_LOGGER_INFO(log, "\t- Status.Progress => {}", channels.progressChannelId);
    channels.stateChannelId = inBand.getCatchedChannelId(firmwareDeviceId, "Status.State");
    if (logIt) SPDLOG_LOGGER_INFO(log, "\t- Status.State => {}", channels.stateChannelId);
    channels.lastResultChannelId = inBand.getCatchedChannelId(firmwareDeviceId, "Status.LastResult");
    if (logIt) SPDLOG_LOGGER_INFO(log, "\t- Status.LastResult => {}", channels.lastResultChannelId);
    channels.deviceId = deviceId;
    if (logIt) SPDLOG_LOGGER_INFO(log, "\t- Station device id => {}", deviceId);
    return channels;
}

void UpgradeManager::init() {
    auto log = logger();
    auto& inBand = accessor.inBand();

    clusterOngoingChannelId = inBand.getCatchedChannelId(kClusterDevice, "FirmwareUpdate.Status.Ongoing");
    clusterReadyChannelId = inBand.getCatchedChannelId(kClusterDevice, "FirmwareUpdate.Status.Ready");
    clusterRequiredChannelId = inBand.getCatchedChannelId(kClusterDevice, "FirmwareUpdate.Status.Required");
    clusterPrepareChannelId = inBand.getCatchedChannelId(kClusterDevice, "FirmwareUpdate.Control.Prepare");

    const std::uint64_t stationsDeviceId = inBand.getDeviceId(kClusterDevice, "Stations");
    const std::vector<qwz::CDevice> devices = accessor.getSubDevices(stationsDeviceId, kStationDeviceType);

    {
        std::lock_guard<std::mutex> lock(stationsMutex);
        for (const auto& device : devices) {
            const auto index = stationIndexFromName(device.name);
            if (!index) {
                SPDLOG_LOGGER_ERROR(log, "Unable to retrieve station index from device with name ='{}'", device.name);
                continue;
            }
            SPDLOG_LOGGER_INFO(log, "Finding channels for station #{}", *index);
            stations[*index] = lookUpStation(device.id, *index, true);
        }
    }

    qvn::cardmanagement::FirmwareUpdateAccessor::Subscription subscription;
    // Every notification wakes the wait, which reads the state itself: notifications that run at
    // once or out of order cannot leave it asleep on a state that passed.
    subscription.onStateChange = [this](const std::string& /*state*/) {
        std::lock_guard<std::mutex> lock(firmwareStateMutex);
        firmwareStateChanged.notify_all();
    };
    firmwareUpdateAccessor.subscribe(subscription);
}

void UpgradeManager::lookUpAgain(unsigned what) {
    if (stopRequested) return;
    auto log = logger();
    auto& inBand = accessor.inBand();
    try {
        accessor.invalidateCache();
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(log, "Invalidating the data-store cache failed: {}", e.what());
    }
    try {
        if (what & kDeviceManagerChannel) {
            follow(log, deviceManagerStatusChannelId,
                   inBand.getCatchedChannelId(kDeviceManagerDevice, "Status.OperatingStatus"), "Status.OperatingStatus",
                   "the DeviceManager");
        }
        if (what & kClusterChannels) {
            const std::string cluster = "the cluster";
            follow(log, clusterOngoingChannelId,
                   inBand.getCatchedChannelId(kClusterDevice, "FirmwareUpdate.Status.Ongoing"),
                   "FirmwareUpdate.Status.Ongoing", cluster);
            follow(log, clusterReadyChannelId,
                   inBand.getCatchedChannelId(kClusterDevice, "FirmwareUpdate.Status.Ready"),
                   "FirmwareUpdate.Status.Ready", cluster);
            follow(log, clusterRequiredChannelId,
                   inBand.getCatchedChannelId(kClusterDevice, "FirmwareUpdate.Status.Required"),
                   "FirmwareUpdate.Status.Required", cluster);
            follow(log, clusterPrepareChannelId,
                   inBand.getCatchedChannelId(kClusterDevice, "FirmwareUpdate.Control.Prepare"),
                   "FirmwareUpdate.Control.Prepare", cluster);
        }
        if (what & kStationChannels) lookUpStationsAgain();
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(log, "Looking the channels up again failed: {}", e.what());
    }
}

void UpgradeManager::lookUpStationsAgain() {
    {
        std::lock_guard<std::mutex> lock(stationsMutex);
        if (stations.empty()) return;
    }
    auto& inBand = accessor.inBand();
    const std::uint64_t stationsDeviceId = inBand.getDeviceId(kClusterDevice, "Stations");
    const std::vector<qwz::CDevice> devices = accessor.getSubDevices(stationsDeviceId, kStationDeviceType);
    std::map<std::uint32_t, StationChannels> found;
    for (const auto& device : devices) {
        const auto index = stationIndexFromName(device.name);
        if (index) found[*index] = lookUpStation(device.id, *index, false);
    }

    auto log = logger();
    std::lock_guard<std::mutex> lock(stationsMutex);
    // Only the stations found by init: one that shows up later was never asked to update.
    for (auto& [index, known] : stations) {
        const auto it = found.find(index);
        if (it == found.end()) continue;
        const StationChannels& now = it->second;
        const std::string owner = "station #" + std::to_string(index);
        follow(log, known.communicationStateChannelId, now.communicationStateChannelId, "CommunicationStatus.State",
               owner);
        follow(log, known.upgradeActionChannelId, now.upgradeActionChannelId, "Action.Upgrade", owner);
        follow(log, known.progressChannelId, now.progressChannelId, "Status.Progress", owner);
        follow(log, known.stateChannelId, now.stateChannelId, "Status.State", owner);
        follow(log, known.lastResultChannelId, now.lastResultChannelId, "Status.LastResult", owner);
        follow(log, known.deviceId, now.deviceId, "the device id", owner);
    }
}

std::optional<std::uint32_t> UpgradeManager::readStationUint32(std::uint32_t index, std::uint64_t channelId,
                                                               const char* channel) {
    std::string problem;
    const auto value = getChannelUint32(accessor.inBand(), channelId, problem);
    if (!value) SPDLOG_LOGGER_WARN(logger(), "{} of Station #{} cannot be read: {}", channel, index, problem);
    return value;
}

std::string UpgradeManager::stationVersion(std::uint32_t index, std::uint64_t deviceId) {
    try {
        return accessor.inBand().getDeviceAttribute(deviceId, ::vrxapi::DeviceAttribute::FIRMWARE_VERSION);
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_WARN(logger(), "Firmware version of Station #{} cannot be read: {}", index, e.what());
        return {};
    }
}

void UpgradeManager::audit(std::uint32_t code, const std::string& text) {
    try {
        firmwareUpdateAccessor.log(kAuditSeverity, code, text);
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "The firmware update refused the audit entry {:#x} '{}': {}", code, text,
                            e.what());
    }
}

void UpgradeManager::run() {
    if (mode == kPreReboot) {
        preReboot();
    } else {
        upgradeRoutinePostReboot();
    }
}

void UpgradeManager::reset() {
    {
        std::lock_guard<std::mutex> lock(stationsMutex);
        stations.clear();
    }
    firmwareUpdateAccessor.unsubscribe(qvn::cardmanagement::FirmwareUpdateAccessor::Subscription::Type{0});
}

// ---------------------------------------------------------------------------------------------
// Before the reboot

void UpgradeManager::preReboot() {
    while (waitForUpdateEvent()) {
        if (waitForTransactionsToFinish() && installAndReboot()) waitUntilStopped();
    }
}

bool UpgradeManager::waitForUpdateEvent() {
    SPDLOG_LOGGER_INFO(logger(), "Waiting for a cluster update event...");
    std::unique_lock<std::mutex> lock(firmwareStateMutex);
    firmwareStateChanged.wait(lock, [this] {
        return outOfService.flag.load() || stopRequested.load() || isWaitingEndOfTransactions();
    });
    return !outOfService.flag && !stopRequested;
}

bool UpgradeManager::waitForTransactionsToFinish() {
    SPDLOG_LOGGER_INFO(logger(), "Waiting for all transactions to finish and no upgrade to be on going");
    audit(kAuditWaitingForTransactions, "Waiting for all transactions to finish");
    const bool result = waitForClusterToBeServicingAndNoOngoingUpdate();
    if (result) SPDLOG_LOGGER_INFO(logger(), "All Transactions Finished");
    return result;
}

bool UpgradeManager::waitForClusterToBeServicingAndNoOngoingUpdate() {
    setClusterServicingMode(true);
    unsigned deadCount = 0;
    // A duration, not a wall-clock instant: clock changes neither shorten nor stretch the wait.
    const auto start = std::chrono::steady_clock::now();

    while (!stopRequested && !outOfService.flag) {
        if (!pauseFor(settings.clusterCheckPause)) break;
        const auto now = std::chrono::steady_clock::now();
        lookUpAgain(kDeviceManagerChannel | kClusterChannels);
        auto log = logger();

        if (isClusterInServicingMode() && !isClusterUpdateOngoing()) {
            SPDLOG_LOGGER_INFO(log, "Cluster is in servicing mode and no ongoing update");
            return true;
        }
        if (isDeviceManagerDead()) {
            ++deadCount;
            SPDLOG_LOGGER_ERROR(log, "[waitForClusterToBeServicing] Device manager is dead for {} times ", deadCount);
        }
        if (deadCount >= settings.deadLimit) {
            SPDLOG_LOGGER_ERROR(log,
                                "[waitForClusterToBeServicing] Device manager is really dead, we won't wait for "
                                "cluster to be ready for update...");
            return true;
        }
        if (now - start > settings.clusterWaitLimit) {
            SPDLOG_LOGGER_ERROR(log, "Cluster is not ready for update");
            return true;
        }
    }
    return false;
}

void UpgradeManager::setClusterServicingMode(bool on) {
    if (clusterPrepareChannelId == kUnresolved) {
        SPDLOG_LOGGER_ERROR(logger(), "FirmwareUpdate.Control.Prepare channel ID is not found on the cluster");
        return;
    }
    accessor.inBand().setChannelCValue(clusterPrepareChannelId, qwz::CValue(on));
}

bool UpgradeManager::readClusterFlag(std::uint64_t channelId, const char* channel, const char* missingText) {
    if (channelId == kUnresolved) {
        SPDLOG_LOGGER_ERROR(logger(), "{}", missingText);
        return true;
    }
    std::string problem;
    const auto flag = getChannelBool(accessor.inBand(), channelId, problem);
    if (!flag) {
        // Counts as a channel that is not found.
        SPDLOG_LOGGER_ERROR(logger(), "{} of the cluster cannot be read: {}", channel, problem);
        return true;
    }
    return *flag;
}

bool UpgradeManager::isClusterInServicingMode() {
    return readClusterFlag(clusterReadyChannelId, "FirmwareUpdate.Status.Ready",
                           "FirmwareUpdate.Status.Ready channel ID not found on cluster");
}

bool UpgradeManager::isClusterUpdateRequired() {
    return readClusterFlag(clusterRequiredChannelId, "FirmwareUpdate.Status.Required",
                           "FirmwareUpdate.Status.Required channel ID not found on cluster");
}

bool UpgradeManager::isClusterUpdateOngoing() {
    return readClusterFlag(clusterOngoingChannelId, "FirmwareUpdate.Status.Ongoing",
                           "FirmwareUpdate.Status.Ongoing channel ID not found on cluster");
}

bool UpgradeManager::installAndReboot() {
    RunLock runLock;
    runLock.path = settings.installLock;
    // The pace of the cluster wait, which also paces the runs that follow a failed one.
    runLock.poll = settings.clusterCheckPause;
    runLock.onLockBusy = [this] {
        SPDLOG_LOGGER_WARN(logger(), "Another run of {} holds {}, waiting for it to end", settings.installScript,
                           settings.installLock);
    };
    const InstallRuns::Outcome outcome =
        installRuns().run(settings.installScript, settings.scriptKillGrace, std::move(runLock), this, stopRequested);
    const ScriptResult& result = outcome.result;
    auto log = logger();
    if (outcome.shared) {
        SPDLOG_LOGGER_INFO(log, "{} was already run for this request, sharing its result", settings.installScript);
    }
    if (result.lockError != 0) {
        SPDLOG_LOGGER_ERROR(log, "Cannot lock {}: {}; {} ran without it", settings.installLock,
                            std::strerror(result.lockError), settings.installScript);
    }
    if (!result.succeeded()) {
        if (result.cancelled) {
            SPDLOG_LOGGER_ERROR(log, "{} was ended: the upgrade manager is stopping", settings.installScript);
        } else if (!result.started) {
            SPDLOG_LOGGER_ERROR(log, "Cannot start {}: {}", settings.installScript, std::strerror(result.error));
        } else if (result.exited) {
            SPDLOG_LOGGER_ERROR(log, "{} exited with status {}", settings.installScript, result.exitStatus);
        } else if (result.signal != 0) {
            SPDLOG_LOGGER_ERROR(log, "{} was killed by signal {}", settings.installScript, result.signal);
        } else {
            SPDLOG_LOGGER_ERROR(log, "Waiting for {} failed: {}", settings.installScript, std::strerror(result.error));
        }
        SPDLOG_LOGGER_ERROR(log, "Failed to activate and reboot");
        return false;
    }
    SPDLOG_LOGGER_INFO(log, "New partition was activated, rebooting...");
    return true;
}

void UpgradeManager::waitUntilStopped() {
    while (!stopRequested) pauseFor(retryInterval);
}

// ---------------------------------------------------------------------------------------------
// After the reboot

void UpgradeManager::upgradeRoutinePostReboot() {
    while (!outOfService.flag && !stopRequested) {
        lookUpAgain(kDeviceManagerChannel | kClusterChannels | kStationChannels);
        if (isClusterUpdateRequired()) {
            const auto now = std::chrono::steady_clock::now();
            // The limit runs from the update's start, whatever restarted the routine since.
            if (update.lastError && update.start && now - *update.start > overallTimeout &&
                completeUpdate("Upgrade not finished within the expected time because " + *update.lastError)) {
                update = UpdateRecord{};
            }
            if (!update.start) update.start = now;
            SPDLOG_LOGGER_INFO(logger(), "Cluster update is required, triggering cluster update with firmware={}",
                               kStationPackagePath);
            startClusterUpdate(kStationPackagePath);
            if (!pauseFor(settings.stationsTriggerPause)) return;
            std::optional<std::string> result = waitForCompleteUpdate(stationsTimeout);
            // A wait ended by a stop proves nothing.
            if (stopRequested) return;
            update.lastError = std::move(result);
            update.waited = true;
        } else if (isUpdatingStations()) {
            // Success only after a completion wait of this update returned an empty result. An
            // update this process did not wait for (the daemon restarted) is judged as the
            // wait's tail judges it: by the stations' last results.
            std::optional<std::string> error = update.lastError;
            if (!update.waited && hasErrorOccurred()) error = "Not all stations were updated";
            if (completeUpdate(error)) update = UpdateRecord{};
        }

        SPDLOG_LOGGER_INFO(logger(), "Retrying in {} seconds, cluster update is {}...",
                           std::chrono::duration_cast<std::chrono::seconds>(retryInterval).count(),
                           isClusterUpdateRequired() ? "required" : "not required");

        std::unique_lock<std::mutex> lock(outOfService.mutex);
        outOfService.condition.wait_until(lock, std::chrono::steady_clock::now() + retryInterval, [this] {
            return outOfService.flag.load() || stopRequested.load();
        });
    }
}

void UpgradeManager::startClusterUpdate(const std::string& firmware) {
    if (isUpdatingStations()) setClusterServicingMode(true);
    audit(kAuditStartingClusterUpdate, "Starting cluster update");

    std::lock_guard<std::mutex> lock(stationsMutex);
    for (const auto& entry : stations) triggerStationUpdate(entry.first, firmware);
}

void UpgradeManager::triggerStationUpdate(std::uint32_t index, const std::string& firmware) {
    const auto it = stations.find(index);
    if (it == stations.end()) return;
    const StationChannels& station = it->second;

    auto log = logger();
    if (station.upgradeActionChannelId == kUnresolved) {
        SPDLOG_LOGGER_ERROR(log, "Upgrade channel is unknown for Station #{}", index);
        return;
    }
    SPDLOG_LOGGER_INFO(log, "Triggering update for Station #{} with firmware={}", index, firmware);
    // One station that cannot be asked does not keep the others from being asked.
    try {
        setChannelString(accessor.inBand(), station.upgradeActionChannelId, firmware);
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(log, "Triggering update for Station #{} failed: {}", index, e.what());
        return;
    }
    const std::string version = stationVersion(index, station.deviceId);
    audit(kAuditStationStartsUpdate, "Station #" + std::to_string(index) + " starts update with version=" + version);
}

std::optional<std::string> UpgradeManager::waitForCompleteUpdate(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    unsigned deadCount = 0;
    std::optional<std::string> result;
    bool allUpdated = false;

    for (;;) {
        if (areAllStationsUpdated()) {
            allUpdated = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        setUpdateProgress();
        // A stop ends the wait at once; nothing is known about the stations then.
        if (!pauseFor(settings.completionCheckPause)) return std::nullopt;
        lookUpAgain(kDeviceManagerChannel | kStationChannels);
        if (isDeviceManagerDead()) {
            ++deadCount;
            SPDLOG_LOGGER_ERROR(logger(), "[waitForCompleteUpdate] Device manager is dead for {} times", deadCount);
        }
        if (deadCount >= settings.deadLimit) {
            SPDLOG_LOGGER_ERROR(logger(),
                                "[waitForCompleteUpdate] Device manager is really dead, we won't update the stations...");
            result = "Device manager is not responding";
            break;
        }
    }

    if (std::chrono::steady_clock::now() < deadline) {
        if (hasErrorOccurred()) {
            result = "Not all stations were updated";
        } else if (allUpdated) {
            // Only stations that reported their update get the "is updated" audit entry.
            logStationsUpdated();
        }
        return result;
    }
    result = "Timeout waiting for stations to be updated";
    return result;
}

bool UpgradeManager::areAllStationsUpdated() {
    std::lock_guard<std::mutex> lock(stationsMutex);
    for (const auto& [index, station] : stations) {
        if (station.stateChannelId == kUnresolved) continue;
        // A state that cannot be read is not "updated".
        const auto state = readStationUint32(index, station.stateChannelId, "Status.State");
        if (!state || *state != 0) {
            SPDLOG_LOGGER_INFO(logger(), "Station #{} is not updated yet", index);
            return false;
        }
    }
    return true;
}

bool UpgradeManager::hasErrorOccurred() {
    std::lock_guard<std::mutex> lock(stationsMutex);
    for (const auto& [index, station] : stations) {
        if (station.lastResultChannelId == kUnresolved) continue;
        // A last result that cannot be read is no proof of success.
        const auto lastResult = readStationUint32(index, station.lastResultChannelId, "Status.LastResult");
        if (!lastResult || *lastResult != 0) {
            SPDLOG_LOGGER_INFO(logger(), "Error occurred while updating station #{}", index);
            return true;
        }
    }
    return false;
}

void UpgradeManager::setUpdateProgress() {
    float average = 0.0f;
    {
        std::lock_guard<std::mutex> lock(stationsMutex);
        // The map may have been emptied since the caller's check.
        if (stations.empty()) return;
        auto log = logger();
        auto& inBand = accessor.inBand();
        float sum = 0.0f;
        for (const auto& [index, station] : stations) {
            if (station.stateChannelId == kUnresolved || station.progressChannelId == kUnresolved) {
                SPDLOG_LOGGER_ERROR(log, "Upgrade state or progress channel are unknown for Station #{}", index);
                continue;
            }
            // A station whose channels cannot be read adds nothing, as one with unknown channels.
            const auto state = readStationUint32(index, station.stateChannelId, "Status.State");
            if (!state) continue;
            float progress = 100.0f;
            if (*state != 0) {
                std::string problem;
                const auto percent = getChannelPercent(inBand, station.progressChannelId, problem);
                if (!percent) {
                    SPDLOG_LOGGER_WARN(log, "Status.Progress of Station #{} cannot be read: {}", index, problem);
                    continue;
                }
                progress = *percent;
            }
            SPDLOG_LOGGER_INFO(log, "Progress on Station #{}, state={}, progress={}", index, *state, progress);
            sum += progress;
        }
        average = sum / static_cast<float>(stations.size());
    }
    if (isUpdatingStations()) {
        SPDLOG_LOGGER_INFO(logger(), "Updating the progress={}", average);
        try {
            firmwareUpdateAccessor.setProgress(kStateUpdatingStations, average);
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_ERROR(logger(), "The firmware update refused the progress {}: {}", average, e.what());
        }
    }
}

void UpgradeManager::logStationsUpdated() {
    std::lock_guard<std::mutex> lock(stationsMutex);
    for (const auto& [index, station] : stations) {
        audit(kAuditStationUpdated, "Station #" + std::to_string(index) +
                                        " is updated with version=" + stationVersion(index, station.deviceId));
    }
}

bool UpgradeManager::completeUpdate(const std::optional<std::string>& error) {
    if (!isUpdatingStations()) return false;
    auto log = logger();
    SPDLOG_LOGGER_INFO(log, "Setting cluster in 'in service' mode");
    setClusterServicingMode(false);
    try {
        if (error) {
            SPDLOG_LOGGER_INFO(log, "Completing the upgrade with error={}", *error);
            firmwareUpdateAccessor.completeUpdateFailure(*error);
        } else {
            SPDLOG_LOGGER_INFO(log, "Completing the upgrade successfully");
            firmwareUpdateAccessor.completeUpdateSuccess(std::nullopt);
        }
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(log, "The firmware update refused the completion: {}", e.what());
        return false;
    }
    return true;
}

}  // namespace qvn::zavi
