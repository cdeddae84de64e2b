#pragma once

// The process's in-process data store behind the client, connector and firmware-update
// libraries of this platform. Internal: programs use the public headers only.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <qvn/common/TValue.h>
#include <qvn/common/Uuid.h>
#include <qwz/CAlarmUpdate.h>
#include <qwz/CDevice.h>
#include <qwz/CValue.h>
#include <qwz/proto/Toolkit.h>
#include <vrxapi/Types.h>

namespace vrxapi::detail {

enum class SubKind { Channels, DeviceAdded, DeviceRemoved, Alarms, Record, Watch, Firmware };
enum class WatchKind { Channel, Attribute, Key };

struct FirmwareCallbacks {
    std::function<void(const std::string&)> onState;
    std::function<void(const std::string&, std::optional<float>)> onProgress;
    std::function<void(bool, const std::optional<std::string>&)> onCompletion;
};

struct Sub {
    SubscriptionId id = 0;
    std::uint64_t owner = 0;  // client id; 0 for connector and firmware registrations
    SubKind kind = SubKind::Channels;
    std::set<ChannelId> channels;
    DeviceId device = 0;
    std::string name;  // record key, watched channel or key name
    std::uint32_t attribute = 0;
    WatchKind watch = WatchKind::Channel;

    std::function<void(std::uint64_t, qwz::CValue)> channelCb;
    std::function<void(std::uint64_t)> deviceCb;
    std::function<void(const qwz::CAlarmUpdate&)> alarmCb;
    std::function<void(const std::string&)> keyCb;
    std::function<void(const std::string&, const std::optional<qvn::common::TValue>&)> watchCb;
    FirmwareCallbacks firmwareCb;

    // Dispatch state, guarded by the store's mutex. In order (the default) the events wait in
    // `queue` and the subscription is in the ready list at most once; with the freedom
    // `concurrent` every event is a ready item of its own.
    std::deque<std::function<void(Sub&)>> queue;
    bool scheduled = false;
    std::size_t running = 0;  // callbacks of this subscription running now
    bool cancelled = false;
};

// What the data store may do that the programs must not rely on either way (README.md,
// "Freedoms"). None is used unless asked for, by QVN_STORE_FREEDOMS or the test controls.
struct Freedoms {
    // One subscription's callbacks may run at the same time and in any order.
    bool concurrent = false;
    // A write of the value a channel already holds notifies nobody, and each notification of a
    // channel or keyed value is delivered twice (the second with an unchanged value).
    bool unchanged = false;
    // A client built with `cached` true answers the look-ups of names it has resolved before from
    // what it resolved then, until invalidateCache.
    bool cache = false;
};
// Reads "all", "none" or a comma-separated list of concurrent, unchanged, cache; throws
// std::invalid_argument naming a word it does not know.
Freedoms parseFreedoms(const std::string& text);

struct DeviceData {
    std::string name;
    DeviceId id = 0;
    DeviceId parent = UNRESOLVED_ID;
    std::uint32_t type = 0;
    qvn::common::Uuid uuid;
    std::map<std::uint32_t, std::string> attributes;
    std::map<std::string, qvn::common::TValue> keys;
    std::vector<DeviceId> children;  // in order of addition
    std::map<std::string, ChannelId> channels;
};

struct ChannelData {
    ChannelId id = 0;
    DeviceId device = 0;
    std::string name;
    std::uint32_t kind = 0;  // 0: any
    qwz::CValue value;
};

struct JournalRecord {
    std::string client;
    DeviceId deviceId = 0;
    std::string device;
    ChannelId channelId = 0;
    std::string channel;
    qwz::CValue value;
};

struct ProgressRecord {
    std::string state;
    std::optional<float> percent;
};
struct CompletionRecord {
    bool success = false;
    std::optional<std::string> message;
};
struct AuditRecord {
    int severity = 0;
    std::uint32_t code = 0;
    std::string text;
};

struct FirmwareData {
    std::string state = "idle";
    bool inProgress = false;
    std::vector<ProgressRecord> progress;
    std::vector<CompletionRecord> completions;
    std::vector<AuditRecord> audit;
};

struct DeviceSpecData {
    std::string name;
    DeviceId id = 0;
    DeviceId parent = UNRESOLVED_ID;
    std::uint32_t type = 0;
    std::optional<qvn::common::Uuid> uuid;
    std::map<std::uint32_t, std::string> attributes;
    // Channels the device comes with: they exist before its parent's subscribers hear of it.
    struct Channel {
        std::string name;
        std::uint32_t kind = 0;
        qwz::CValue initial;
        ChannelId id = 0;
    };
    std::vector<Channel> channels;
};

// CValue <-> TValue as the connectors hand values out and take them in.
std::optional<qvn::common::TValue> toTValue(const qwz::CValue& v);
// Converts to the given kind (0: the natural kind); throws std::invalid_argument.
qwz::CValue toCValue(const qvn::common::TValue& v, std::uint32_t kind);
std::string attributeName(std::uint32_t attribute);

// Ends the process with status 2 after the line "qvn data store: <problem>" on standard error:
// the store cannot stand in for the station's.
[[noreturn]] void endProcess(const std::string& problem);

class Store {
public:
    // The process's store, created (and the scenario loaded) on first use. Never destroyed.
    // Without a scenario it ends the process (endProcess), unless the test controls are in the
    // process: tests fill the store through them.
    static Store& instance();
    // Called when the test controls are loaded.
    static void allowWithoutScenario();

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    std::uint64_t newClientId();
    // Throws std::runtime_error when a failure was injected for `operation`.
    void check(const char* operation);

    // Devices
    DeviceId deviceByName(const std::string& name);
    DeviceId deviceByName(const std::string& name, DeviceId parent, std::uint32_t type);
    std::optional<DeviceId> findDevice(const std::string& name);
    DeviceId childByName(DeviceId parent, const std::string& name);  // UNRESOLVED_ID when none
    std::vector<qwz::CDevice> subDevices(DeviceId id, std::uint32_t type);
    std::optional<qvn::common::Uuid> deviceUuid(DeviceId id);
    DeviceId deviceByUuid(const qvn::common::Uuid& uuid);  // UNRESOLVED_ID when none
    std::optional<DeviceId> rootDevice();
    std::optional<std::string> attribute(DeviceId id, std::uint32_t attribute, bool* deviceKnown = nullptr);
    std::optional<qvn::common::TValue> key(DeviceId id, const std::string& key, bool* present = nullptr);
    bool hasKey(DeviceId id, const std::string& key);

    // Channels
    ChannelId channelId(DeviceId device, const std::string& name);
    qwz::CValue value(ChannelId id);  // throws std::out_of_range
    std::vector<qwz::CValue> values(const std::vector<ChannelId>& ids);
    std::optional<std::uint32_t> channelKind(ChannelId id);
    // A client's write: kind-checked, journaled, notified. An empty value (which clears the
    // channel) only with `mayClear`.
    void write(const std::string& client, ChannelId id, const qwz::CValue& value, bool mayClear = false);

    Freedoms freedoms();
    void setFreedoms(const Freedoms& freedoms);

    qwz::proto::toolkitStruct record(const std::string& key);
    std::vector<qwz::CAlarmUpdate> alarms(DeviceId id);

    // Subscriptions
    SubscriptionId subscribe(std::shared_ptr<Sub> sub);
    // Ends a subscription; waits unless called from its own callback. False when unknown.
    bool unsubscribe(SubscriptionId id);
    // Ends a subscription of that owner made of one of those kinds; false for any other (another
    // client's, or one made through another accessor), which stays.
    bool unsubscribe(SubscriptionId id, std::uint64_t owner, std::initializer_list<SubKind> kinds);
    void unsubscribeOwner(std::uint64_t owner);
    std::size_t subscriptionCount();

    // Firmware update
    FirmwareData firmware();
    void setFirmwareState(const std::string& state, std::optional<bool> inProgress);
    bool firmwareProgress(const std::string& state, std::optional<float> percent);
    bool firmwareComplete(bool success, const std::optional<std::string>& message);
    void firmwareAudit(int severity, std::uint32_t code, const std::string& text);
    void clearFirmwareRecords();
    bool waitFirmware(std::function<bool(const FirmwareData&)> pred, std::chrono::milliseconds timeout);

    // Test controls
    void reset();
    void addDevice(const DeviceSpecData& spec);
    void removeDevice(DeviceId id);
    void setAttribute(DeviceId id, std::uint32_t attribute, const std::string& text);
    void setKey(DeviceId id, const std::string& key, const qvn::common::TValue& value);
    void removeKey(DeviceId id, const std::string& key);
    ChannelId addChannel(DeviceId device, const std::string& name, std::uint32_t kind, const qwz::CValue& initial,
                         ChannelId id);
    void setValue(ChannelId id, const qwz::CValue& value);
    void setRecord(const std::string& key, const qwz::proto::toolkitStruct& record);
    void removeRecord(const std::string& key);
    void setAlarm(const qwz::CAlarmUpdate& alarm);
    void clearAlarm(DeviceId device, const std::string& name, bool remove);
    void failOperation(const std::string& operation, const std::string& message, int times);
    void clearFailures();
    std::vector<JournalRecord> journal();
    void clearJournal();
    bool waitForWrite(const std::string& device, const std::string& channel, std::chrono::milliseconds timeout);
    bool waitIdle(std::chrono::milliseconds timeout);

    struct Step;  // a timed scenario step
    // A scenario text read: what builds the initial store, and the timed steps.
    struct ScenarioProgram {
        std::vector<std::function<void(Store&)>> initial;
        std::vector<std::shared_ptr<Step>> steps;
    };
    // Reads a scenario text without touching the store; throws std::runtime_error naming the
    // problem.
    static ScenarioProgram parseScenario(const std::string& text);
    // Scenario: loads the file (exits the process with status 2 on a malformed file).
    void loadScenario(const std::string& path);

private:
    Store();

    using Lock = std::unique_lock<std::mutex>;
    void enqueue(const std::shared_ptr<Sub>& sub, std::function<void(Sub&)> ev);  // under lock
    // A notification of a changed value: twice with the freedom `unchanged`.
    void enqueueChange(const std::shared_ptr<Sub>& sub, const std::function<void(Sub&)>& ev);  // under lock
    void notifyChannel(const ChannelData& ch);                                     // under lock
    void notifyAttribute(const DeviceData& d, std::uint32_t attribute);            // under lock
    void notifyKey(const DeviceData& d, const std::string& key);                   // under lock
    void notifyAlarm(const qwz::CAlarmUpdate& a);                                  // under lock
    void notifyFirmwareState();                                                    // under lock
    void removeDeviceLocked(DeviceId id);
    ChannelId addChannelLocked(DeviceId device, const std::string& name, std::uint32_t kind,
                               const qwz::CValue& initial, ChannelId id);
    void cancelLocked(Lock& lock, const std::shared_ptr<Sub>& sub);
    // The next ready item (under lock, ready_ not empty): the first, or with the freedom
    // `concurrent` any.
    std::pair<std::shared_ptr<Sub>, std::function<void(Sub&)>> takeReadyLocked();
    void workerLoop();
    // Ends and joins the worker threads (a constructor or a first load that fails).
    void stopWorkers();
    void journalToFile(const std::string& line);
    bool isIdleLocked() const;

    void runSteps(std::vector<std::shared_ptr<Step>> steps, std::uint64_t generation);

    std::mutex mutex_;
    std::condition_variable workCv_;   // workers: ready queue changed
    std::condition_variable stateCv_;  // waiters: a callback ended, a write, a firmware record
    // Subscriptions with events to deliver; with the freedom `concurrent` one item per event.
    std::deque<std::pair<std::shared_ptr<Sub>, std::function<void(Sub&)>>> ready_;
    Freedoms freedoms_;
    Freedoms initialFreedoms_;  // those of QVN_STORE_FREEDOMS, brought back by reset()
    std::uint64_t shuffle_ = 0x9e3779b97f4a7c15ull;  // picks ready items in any order
    std::map<SubscriptionId, std::shared_ptr<Sub>> subs_;
    std::size_t running_ = 0;
    SubscriptionId nextSub_ = 1;
    std::uint64_t nextClient_ = 1;
    ChannelId nextChannel_ = 1000;
    std::uint64_t nextAlarmCount_ = 1;
    std::uint64_t generation_ = 0;  // bumped by reset(): stops scenario steps

    std::map<DeviceId, DeviceData> devices_;
    std::map<ChannelId, ChannelData> channels_;
    // Ids of removed channels: never handed out again, so that an id a client kept from a device
    // that left cannot reach the channel of another (or of that device come back).
    std::set<ChannelId> retiredChannels_;
    std::map<std::string, qwz::proto::toolkitStruct> records_;
    std::map<DeviceId, std::vector<qwz::CAlarmUpdate>> alarms_;
    FirmwareData firmware_;
    std::vector<JournalRecord> journal_;
    struct Failure {
        std::string message;
        int times;
    };
    std::map<std::string, Failure> failures_;

    std::mutex fileMutex_;
    std::string journalPath_;

    // Joinable for the store's life, which lasts as long as the process once it is made.
    std::vector<std::thread> workers_;
    bool stopWorkers_ = false;  // under mutex_
    std::thread scenarioThread_;
};

}  // namespace vrxapi::detail
