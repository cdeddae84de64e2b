#pragma once

// Test controls of the process's in-process data store (target qvn-jkv-vrxapi-testing).
// Every function acts on the one store of the process, may be called from any thread, and
// notifies subscribers exactly as a write by a client would.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qvn/common/TValue.h>
#include <qvn/common/Uuid.h>
#include <qwz/CAlarmUpdate.h>
#include <qwz/CValue.h>
#include <qwz/proto/Toolkit.h>
#include <vrxapi/Types.h>

namespace vrxapi::testing {

struct DeviceSpec {
    std::string name;
    DeviceId id = 0;                       // must be unique and not UNRESOLVED_ID
    DeviceId parent = UNRESOLVED_ID;       // UNRESOLVED_ID: a top-level device
    std::uint32_t type = 0;                // sub-device type (1 for stations / EVSEs)
    std::optional<qvn::common::Uuid> uuid; // default: Uuid::fromNumber(id)
    std::map<std::uint32_t, std::string> attributes;  // DeviceAttribute number -> text
};

// One write made through a client (InBandAccessor::setChannelCValue or a connector's setValue).
struct JournalEntry {
    std::string client;    // the writing client's name
    DeviceId deviceId = 0;
    std::string device;    // the device's name
    ChannelId channelId = 0;
    std::string channel;   // the channel's name
    qwz::CValue value;
};

class StoreControl {
public:
    // Empties the store: devices, channels, records, alarms, firmware-update state, journal,
    // injected failures. Ends every subscription and listener registration (waiting for running
    // callbacks; existing clients stay usable). Stops running scenario steps.
    static void reset();

    // Adds a device. When it has a parent, subscribers of SUB_DEVICE_ADDED on the parent are
    // told. Throws std::invalid_argument on a duplicate id or unknown parent.
    static void addDevice(const DeviceSpec& spec);
    // Removes a device with its channels and sub-devices (children first); subscribers of
    // SUB_DEVICE_REMOVED on each removed device's parent are told.
    static void removeDevice(DeviceId id);
    static void setAttribute(DeviceId id, std::uint32_t attribute, const std::string& text);
    // A keyed value on a device, as followed by key connectors. A device reference is a
    // std::any holding a qvn::common::Uuid (TValue alternative 9).
    static void setKey(DeviceId id, const std::string& key, const qvn::common::TValue& value);
    static void removeKey(DeviceId id, const std::string& key);

    // Defines a channel of a device; `kind` 0 accepts every value kind, otherwise writes of
    // another kind are refused. `id` 0 picks a fresh id. Returns the channel id.
    static ChannelId addChannel(DeviceId device, const std::string& name, std::uint32_t kind = 0,
                                const qwz::CValue& initial = {}, ChannelId id = 0);
    // The channel id, or UNRESOLVED_ID.
    static ChannelId channelId(DeviceId device, const std::string& name);
    // Sets (or, with an empty value, clears) a channel's value and notifies. Not journaled. The
    // (device, name) form defines the channel (with the value's kind) when it does not exist.
    static void setValue(ChannelId id, const qwz::CValue& value);
    static void setValue(DeviceId device, const std::string& name, const qwz::CValue& value);
    static void clearValue(ChannelId id) { setValue(id, qwz::CValue{}); }
    static qwz::CValue value(ChannelId id);

    static void setRecord(const std::string& key, const qwz::proto::toolkitStruct& record);
    static void removeRecord(const std::string& key);

    // Raises or updates the alarm (deviceId, name). globalCount 0 takes the next store-wide count.
    static void setAlarm(const qwz::CAlarmUpdate& alarm);
    // Marks the alarm inactive (kept in the records), or removes it altogether.
    static void clearAlarm(DeviceId device, const std::string& name);
    static void removeAlarm(DeviceId device, const std::string& name);

    // Makes the named operation throw std::runtime_error(message) `times` times (-1: until
    // clearFailures). Names are "Class::operation", e.g. "InBandAccessor::setChannelCValue",
    // "VrxAccessor::getDeviceByName", "OobAccessor::get", "DataAlarms::getActive",
    // "ConnectorFactory::createPathConnector", "IDbConnector::getValue",
    // "FirmwareUpdateAccessor::getState".
    static void failOperation(const std::string& operation, const std::string& message, int times = -1);
    static void clearFailures();

    static std::vector<JournalEntry> journal();
    static void clearJournal();
    // Waits until the journal holds a write to (device, channel) name; false on timeout.
    static bool waitForWrite(const std::string& device, const std::string& channel,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Waits until no callback is queued or running (and no scenario step is due now); false on
    // timeout.
    static bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Number of live subscriptions and listener registrations.
    static std::size_t subscriptionCount();

    // Which freedoms of the data store the stand-in uses from now on (README.md, "Freedoms"):
    // "all", "none" or a comma-separated list of "concurrent", "unchanged", "cache"; throws
    // std::invalid_argument for another word. reset() brings back those of QVN_STORE_FREEDOMS.
    static void setFreedoms(const std::string& freedoms);
};

}  // namespace vrxapi::testing
