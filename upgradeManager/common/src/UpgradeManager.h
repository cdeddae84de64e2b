#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/logger.h>

#include <qvn/cardmanagement/FirmwareUpdateAccessor.h>
#include <qvn/common/TValue.h>
#include <qvn/db/IDbConnector.h>
#include <qvn/db/IDbConnectorListener.h>
#include <qvn/vrxapi/connectors/ConnectorFactory.h>
#include <vrxapi/VrxAccessor.h>

namespace qvn::zavi {

// The station index of a station device: the first run of decimal digits in its name, read as an
// unsigned 32-bit number. None when the name holds no digit or the number does not fit.
std::optional<std::uint32_t> stationIndexFromName(const std::string& name);

// Carries a firmware upgrade of the controller (mode 0, before the reboot) or of the charging
// stations behind it (mode 1, after the reboot). One instance per mode; each runs `exec` on a
// thread of its own until `stop` is called.
class UpgradeManager : public qvn::db::IDbConnectorListener {
public:
    static constexpr int kPreReboot = 0;
    static constexpr int kPostReboot = 1;

    // Timings, limits and fixed paths. The defaults are the production values; tests shorten them.
    struct Settings {
        std::chrono::milliseconds retryInterval{std::chrono::seconds(30)};
        std::chrono::milliseconds overallTimeout{std::chrono::seconds(2700)};
        std::chrono::milliseconds stationsTimeout{std::chrono::seconds(2700)};
        // Pre-reboot wait for the cluster to be in servicing mode with no update going on.
        std::chrono::milliseconds clusterCheckPause{std::chrono::seconds(10)};
        std::chrono::milliseconds clusterWaitLimit{std::chrono::hours(24)};
        // Post-reboot: pause after the stations were asked to update, and between the checks of
        // the completion wait.
        std::chrono::milliseconds stationsTriggerPause{std::chrono::seconds(5)};
        std::chrono::milliseconds completionCheckPause{std::chrono::seconds(10)};
        // Dead-DeviceManager checks that end the cluster wait and the completion wait.
        unsigned deadLimit = 10;
        std::string installScript{"/usr/bin/FW_upgrade_installAndReboot.sh"};
        // Held by every run of the install script, across instances of the daemon: a run waits
        // for one that another process started (see ScriptProcess).
        std::string installLock{"/run/odrel-install.lock"};
        // After a stop, how long the install script's process group has between SIGTERM and
        // SIGKILL.
        std::chrono::milliseconds scriptKillGrace{std::chrono::seconds(10)};
        std::string preRebootLoggerConfig{
            "/usr/share/qvn/zavi/chargingmanager/loggerConfigUpgradeManagerPreReboot.json"};
        std::string postRebootLoggerConfig{
            "/usr/share/qvn/zavi/chargingmanager/loggerConfigUpgradeManagerPostReboot.json"};
    };

    static constexpr const char* kStationPackagePath =
        "/usr/share/qvn/zavi/chargingmanager/brand_stationUpgradePackage.sta";

    UpgradeManager(int mode, std::chrono::seconds retryInterval, std::chrono::seconds overallTimeout,
                   std::chrono::seconds stationsTimeout);
    UpgradeManager(int mode, const Settings& settings);
    ~UpgradeManager() override;

    UpgradeManager(const UpgradeManager&) = delete;
    UpgradeManager& operator=(const UpgradeManager&) = delete;

    // The outer loop; returns once a stop is requested.
    void exec();
    // Asks the instance to end. Only raises the request and wakes every wait, so it never blocks
    // on a data-store call in progress; callable from any thread. An install script run for the
    // instance is ended (SIGTERM to its process group, SIGKILL after Settings::scriptKillGrace)
    // and counts as failed.
    void stop();

    // For a process about to end at once: kills the process group of every install script still
    // running. Returns at once; callable from any thread.
    static void killInstallScripts();

    void onDataConnectorChange(const std::string& name, const std::optional<qvn::common::TValue>& value) override;

    const std::string& getLoggerName() const { return loggerName; }

private:
    struct Event {
        std::condition_variable condition;
        std::atomic<bool> flag{false};
        std::mutex mutex;
    };

    struct StationChannels {
        std::uint64_t communicationStateChannelId = ::vrxapi::UNRESOLVED_ID;
        std::uint64_t upgradeActionChannelId = ::vrxapi::UNRESOLVED_ID;
        std::uint64_t progressChannelId = ::vrxapi::UNRESOLVED_ID;
        std::uint64_t stateChannelId = ::vrxapi::UNRESOLVED_ID;
        std::uint64_t lastResultChannelId = ::vrxapi::UNRESOLVED_ID;
        std::uint64_t deviceId = ::vrxapi::UNRESOLVED_ID;
    };

    // What the post-reboot routine knows of the update it carries. It outlives the routine (the
    // DeviceManager leaving service) and a failed cycle, so that neither turns an earlier failure
    // into success nor restarts the overall limit; it is cleared once the update was completed.
    struct UpdateRecord {
        std::optional<std::chrono::steady_clock::time_point> start;  // first pass that found it required
        std::optional<std::string> lastError;                        // result of the last completion wait
        bool waited = false;                                         // a completion wait returned
    };

    // Which channel ids a pass looks up again.
    enum LookUp : unsigned { kDeviceManagerChannel = 1, kClusterChannels = 2, kStationChannels = 4 };

    std::shared_ptr<spdlog::logger> logger() const;

    void setupLogger();
    void connectDeviceManager();
    void onDeviceManagerStatus(std::uint32_t status);
    bool isDeviceManagerDead();
    bool isWaitingEndOfTransactions();
    bool isUpdatingStations();

    // One cycle of `exec`: wait for the DeviceManager, then init, run and reset.
    void cycle();
    void init();
    void run();
    void reset();
    // Applies the DeviceManager status the connector holds now; false when it holds none.
    // `logChange` logs it as a change.
    bool applyCurrentDeviceManagerStatus(bool logChange);
    // Looks the channel ids of `what` (LookUp bits) up again, so that a device that left the
    // store and came back is followed under its new ids. A name that does not resolve keeps the
    // id known before: reads through it fail and count as the routines say.
    void lookUpAgain(unsigned what);
    void lookUpStationsAgain();
    // The channels of one station device, logged as the discovery logs them when `logIt`.
    StationChannels lookUpStation(std::uint64_t deviceId, std::uint32_t index, bool logIt);
    // A station channel's unsigned value, or none (logged) when it cannot be read as one.
    std::optional<std::uint32_t> readStationUint32(std::uint32_t index, std::uint64_t channelId, const char* channel);
    std::string stationVersion(std::uint32_t index, std::uint64_t deviceId);
    // Records an audit entry; a refusal is logged and the routine goes on.
    void audit(std::uint32_t code, const std::string& text);
    // Waits `duration` or until a stop is requested; false when stopped.
    bool pauseFor(std::chrono::milliseconds duration);

    // Pre-reboot routine.
    void preReboot();
    bool waitForUpdateEvent();
    bool waitForTransactionsToFinish();
    bool waitForClusterToBeServicingAndNoOngoingUpdate();
    void setClusterServicingMode(bool on);
    bool isClusterInServicingMode();
    bool isClusterUpdateOngoing();
    bool isClusterUpdateRequired();
    // A cluster flag; true (as the routines count a channel they cannot use) when the channel is
    // unresolved or cannot be read as a flag.
    bool readClusterFlag(std::uint64_t channelId, const char* channel, const char* missingText);
    bool installAndReboot();
    void waitUntilStopped();

    // Post-reboot routine.
    void upgradeRoutinePostReboot();
    void startClusterUpdate(const std::string& firmware);
    void triggerStationUpdate(std::uint32_t index, const std::string& firmware);
    std::optional<std::string> waitForCompleteUpdate(std::chrono::milliseconds timeout);
    void setUpdateProgress();
    bool areAllStationsUpdated();
    bool hasErrorOccurred();
    void logStationsUpdated();
    // True when the accessor took the completion.
    bool completeUpdate(const std::optional<std::string>& error);

    const int mode;
    const std::chrono::milliseconds retryInterval;
    const std::chrono::milliseconds overallTimeout;
    const std::chrono::milliseconds stationsTimeout;
    const Settings settings;
    std::string loggerName;
    std::atomic<bool> stopRequested{false};
    // Serialises reading and applying the DeviceManager status, so that notifications that run
    // at once or out of order leave the status last read in force.
    std::mutex statusMutex;
    std::mutex firmwareStateMutex;
    Event inService;
    Event outOfService;
    // Wakes the pauses of the routines when a stop is requested.
    std::mutex stopMutex;
    std::condition_variable stopCondition;
    qvn::cardmanagement::FirmwareUpdateAccessor firmwareUpdateAccessor;
    std::condition_variable firmwareStateChanged;
    std::uint64_t deviceManagerStatusChannelId = ::vrxapi::UNRESOLVED_ID;
    std::uint64_t clusterRequiredChannelId = ::vrxapi::UNRESOLVED_ID;
    std::uint64_t clusterReadyChannelId = ::vrxapi::UNRESOLVED_ID;
    std::uint64_t clusterPrepareChannelId = ::vrxapi::UNRESOLVED_ID;
    std::uint64_t clusterOngoingChannelId = ::vrxapi::UNRESOLVED_ID;
    std::shared_ptr<qvn::vrxapi::connectors::ConnectorFactory> connectorFactory;
    std::shared_ptr<qvn::db::IDbConnector> deviceManagerStatusConnector;
    ::vrxapi::VrxAccessor accessor;
    std::map<std::uint32_t, StationChannels> stations;
    std::mutex stationsMutex;
    // Used by the post-reboot routine on the task thread only.
    UpdateRecord update;
};

}  // namespace qvn::zavi
