#include <exception>
#include <map>
#include <stdexcept>
#include <variant>

#include <qvn/vrxapi/connectors/ChannelVrxConnector.h>
#include <qvn/vrxapi/connectors/DeviceAttributeVrxConnector.h>

#include "IntegrationParameters.h"
#include "ModelLog.h"
#include "VrxModel.h"

namespace qvn::display::vrx {

namespace {

constexpr const char* kTimeServiceKey = "TIME_SERVICE";
constexpr const char* kSupplyEquipmentsName = "EVSupplyEquipments";
constexpr std::uint64_t kFriendlyNameDeviceId = 1;

std::vector<ChannelEntry<Station>> makeStationChannelTable() {
    return {
        {"PrivateStatus.Errors", qwz::CValue(std::uint32_t{0}),
         [](Station& s, const qwz::CValue& v) { s.errors = v.as_uint32(); }},
        {"PrivateStatus.Warnings", qwz::CValue(std::uint32_t{0}),
         [](Station& s, const qwz::CValue& v) { s.warnings = v.as_uint32(); }},
        {"Status.OperatingStatus", qwz::CValue(std::uint32_t{0}),
         [](Station& s, const qwz::CValue& v) { s.operatingStatus = v.as_uint32(); }},
    };
}

std::uint64_t getStationDeviceId(::vrxapi::VrxAccessor& accessor) {
    const auto stations = accessor.getDeviceByName("Stations");
    return accessor.getDeviceByName("Stations.1", stations, 1);
}

std::uint64_t getTimeServiceDeviceId(::vrxapi::VrxAccessor& accessor) {
    try {
        return accessor.getDeviceByName(kTimeServiceKey);
    } catch (...) {
        return ::vrxapi::UNRESOLVED_ID;
    }
}

}  // namespace

VrxModel::StationAccessor::StationAccessor(::vrxapi::VrxAccessor& accessor, Callback callback,
                                           const std::string& integrationParametersPath)
    : channels(makeStationChannelTable()), accessor(accessor), integrationParametersPath(integrationParametersPath) {
    stationDeviceId = getStationDeviceId(accessor);
    friendlyNameConnector = std::make_shared<qvn::vrxapi::connectors::DeviceAttributeVrxConnector>(
        accessor, accessor.getDeviceUuid(kFriendlyNameDeviceId), ::vrxapi::DeviceAttribute::FRIENDLY_NAME,
        ::vrxapi::UNRESOLVED_ID, true);
    this->callback = std::move(callback);
    supplyEquipmentsDeviceId = accessor.getDeviceByName(kSupplyEquipmentsName);

    channelIds.reserve(channels.size());
    for (auto& row : channels) {
        row.channelId = accessor.inBand().getCatchedChannelId(stationDeviceId, row.name);
        SPDLOG_LOGGER_INFO(modelLogger(), "Subscribed station channel: {}", row.channelId);
        if (row.channelId != ::vrxapi::UNRESOLVED_ID) channelIds.push_back(row.channelId);
    }

    // From the first subscription on, passes wait until the base record is complete.
    std::unique_lock<std::recursive_mutex> lock(passMutex);
    try {
        subscription.replace(accessor.inBand(), channelIds,
                             [this](std::uint64_t, qwz::CValue) { onAnyChannelChange(); });

        friendlyNameConnector->addListener(this, qvn::db::ListenerOptions{0, 1});
        friendlyNameListening = true;

        const auto timeServiceDeviceId = getTimeServiceDeviceId(accessor);
        if (timeServiceDeviceId != ::vrxapi::UNRESOLVED_ID) {
            timeServiceConnector = std::make_shared<qvn::vrxapi::connectors::ChannelVrxConnector>(
                accessor, accessor.getDeviceUuid(timeServiceDeviceId), "TimeService.Status.HasChanged",
                qvn::db::ConnectorSettings{1, 1, 0, 1, 0});
            timeServiceConnector->addListener(this, qvn::db::ListenerOptions{1, 1});
            timeServiceListening = true;
        }

        readIntegrationParameters();

        subscribeEvseDevices(supplyEquipmentsDeviceId);

        accessor.outOfBand().subscribe(
            kTimeServiceKey, [this](const std::string& key) { onTimeServiceChange(key); },
            &timeServiceSubscriptionId);

        readAll();
    } catch (...) {
        // What was registered so far must not call back into an accessor that is never made.
        lock.unlock();
        release();
        throw;
    }
}

VrxModel::StationAccessor::~StationAccessor() { release(); }

void VrxModel::StationAccessor::release() noexcept {
    auto guarded = [](auto&& action) {
        try {
            action();
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_ERROR(modelLogger(), "Failed to end a station subscription: {}", e.what());
        } catch (...) {
        }
    };
    if (friendlyNameListening) {
        guarded([&] { friendlyNameConnector->removeListener(this); });
        friendlyNameListening = false;
    }
    if (timeServiceListening) {
        guarded([&] { timeServiceConnector->removeListener(this); });
        timeServiceListening = false;
    }
    for (std::uint64_t* id : {&addedSubscriptionId, &removedSubscriptionId}) {
        if (*id != 0) {
            guarded([&] { accessor.inBand().unsubscribe(*id); });
            *id = 0;
        }
    }
    for (const std::uint64_t id : retiredDeviceSubscriptionIds) guarded([&] { accessor.inBand().unsubscribe(id); });
    retiredDeviceSubscriptionIds.clear();
    subscription.end(accessor.inBand());
    if (timeServiceSubscriptionId != 0) {
        guarded([&] { accessor.outOfBand().unsubscribe(timeServiceSubscriptionId); });
        timeServiceSubscriptionId = 0;
    }
}

void VrxModel::StationAccessor::subscribeEvseDevices(std::uint64_t deviceId) {
    // Both on `deviceId` or neither: a failed second one ends the first with the old ones.
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
    try {
        accessor.inBand().subscribeDevice(
            deviceId, [this](std::uint64_t id) { onEvseDevicesChange("Station supply equipments added", id); },
            qwz::sub::SUB_DEVICE_ADDED, false, &added);
        accessor.inBand().subscribeDevice(
            deviceId, [this](std::uint64_t id) { onEvseDevicesChange("Station supply equipments removed", id); },
            qwz::sub::SUB_DEVICE_REMOVED, false, &removed);
    } catch (...) {
        if (added != 0) retiredDeviceSubscriptionIds.push_back(added);
        throw;
    }
    for (const std::uint64_t id : {addedSubscriptionId, removedSubscriptionId}) {
        if (id != 0) retiredDeviceSubscriptionIds.push_back(id);
    }
    addedSubscriptionId = added;
    removedSubscriptionId = removed;
}

void VrxModel::StationAccessor::onEvseDevicesChange(const char* what, std::uint64_t deviceId) {
    SPDLOG_LOGGER_INFO(modelLogger(), "{}", what);
    {
        // Noted before the pass: a pass that takes it reads the device list after the change.
        std::lock_guard<std::mutex> lock(changedEvseDevicesMutex);
        changedEvseDeviceIds.insert(deviceId);
    }
    readAll();
}

bool VrxModel::StationAccessor::resolveAgain(bool all) {
    auto& inBand = accessor.inBand();
    bool evseDevicesMoved = false;
    bool channelsChanged = false;
    if (all) {
        // An "EVSupplyEquipments" that came back under another id lists the EVSEs, and tells of
        // their changes, from there on; while it is away the old id stays.
        try {
            const std::uint64_t deviceId = accessor.getDeviceByName(kSupplyEquipmentsName);
            if (deviceId != supplyEquipmentsDeviceId) {
                subscribeEvseDevices(deviceId);
                SPDLOG_LOGGER_INFO(modelLogger(), "Station supply equipments now device {}", deviceId);
                supplyEquipmentsDeviceId = deviceId;
                // Its EVSEs may have come back under the ids they had: each is followed anew.
                std::lock_guard<std::mutex> lock(changedEvseDevicesMutex);
                changedEvseDeviceIds.insert(evseDeviceIds.begin(), evseDeviceIds.end());
                evseDevicesMoved = true;
            }
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_DEBUG(modelLogger(), "Station supply equipments not looked up: {}", e.what());
        }
    }
    try {
        if (all) {
            // A station device that came back under another id; while it is away the old id stays.
            try {
                stationDeviceId = getStationDeviceId(accessor);
            } catch (const std::out_of_range&) {
            }
        }
        channelsChanged = resolveChannelRows(channels, all, [&](const std::string& name) {
            return inBand.getCatchedChannelId(stationDeviceId, name);
        });
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_DEBUG(modelLogger(), "Station channels not looked up: {}", e.what());
    }
    if (channelsChanged) channelIds = resolvedChannelIds(channels);
    subscription.follow(inBand, channelIds, [this](std::uint64_t, qwz::CValue) { onAnyChannelChange(); });
    return channelsChanged || evseDevicesMoved;
}

void VrxModel::StationAccessor::recheck() {
    std::vector<std::uint64_t> retired;
    {
        std::lock_guard<std::recursive_mutex> lock(passMutex);
        if (resolveAgain(true)) readAll();
        retired.swap(retiredDeviceSubscriptionIds);
    }
    subscription.endRetired(accessor.inBand());
    for (const std::uint64_t id : retired) {
        try {
            accessor.inBand().unsubscribe(id);
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_ERROR(modelLogger(), "Failed to end a station subscription: {}", e.what());
        }
    }
}

std::vector<EvseDevice> VrxModel::StationAccessor::readEvseDevices() {
    evseDeviceIds = accessor.inBand().getSubDevicesIds(supplyEquipmentsDeviceId, 1);
    // The names tell a device that came back under another id; without them the ids do.
    std::map<std::uint64_t, std::string> names;
    try {
        for (const auto& device : accessor.getSubDevices(supplyEquipmentsDeviceId, 1)) names[device.id] = device.name;
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_DEBUG(modelLogger(), "EVSE device names not read: {}", e.what());
    }
    std::vector<EvseDevice> devices;
    devices.reserve(evseDeviceIds.size());
    for (const std::uint64_t id : evseDeviceIds) {
        const auto name = names.find(id);
        devices.push_back(EvseDevice{id, name == names.end() ? std::string() : name->second});
    }
    return devices;
}

void VrxModel::StationAccessor::readAll() {
    std::lock_guard<std::recursive_mutex> lock(passMutex);
    resolveAgain(false);
    std::set<std::uint64_t> changedDevices;
    {
        std::lock_guard<std::mutex> changedLock(changedEvseDevicesMutex);
        changedDevices.swap(changedEvseDeviceIds);
    }
    try {
        const std::vector<EvseDevice> devices = readEvseDevices();
        Station record = station;
        record.friendlyName = friendlyNameFromValue(friendlyNameConnector->getValue());
        record.evseCount = static_cast<std::uint32_t>(devices.size());
        record.timezone = readTimeZone();
        const auto values = accessor.inBand().getMultipleChannelValue(channelIds);
        applyChannelValues(
            channels, values, record,
            [](const std::string& name) {
                SPDLOG_LOGGER_INFO(modelLogger(), "Value is empty for channel {} to fill in ChargingStations", name);
            },
            [](const std::string&, const char* error) {
                SPDLOG_LOGGER_ERROR(modelLogger(), "Exception occurred while reading new Station values: {}", error);
            });
        callback(record, devices, changedDevices);
    } catch (const std::exception& e) {
        {
            // The changes are still to be delivered by a later pass.
            std::lock_guard<std::mutex> changedLock(changedEvseDevicesMutex);
            changedEvseDeviceIds.insert(changedDevices.begin(), changedDevices.end());
        }
        SPDLOG_LOGGER_ERROR(modelLogger(), "Exception occurred while reading new Station values: {}", e.what());
    }
}

std::string VrxModel::StationAccessor::friendlyNameFromValue(const std::optional<qvn::common::TValue>& value) {
    if (value) {
        if (const auto* text = std::get_if<std::string>(&*value)) return *text;
    }
    // A name that is not text must not cost the whole station record.
    SPDLOG_LOGGER_WARN(modelLogger(), "Friendly name is not a text, taken as an empty name");
    return {};
}

std::string VrxModel::StationAccessor::readTimeZone() {
    return accessor.outOfBand().get(kTimeServiceKey).time_service().time_zone().value();
}

void VrxModel::StationAccessor::readIntegrationParameters() {
    vrx::readIntegrationParameters(integrationParametersPath, station);
}

void VrxModel::StationAccessor::onDataConnectorChange(const std::string& name,
                                                      const std::optional<qvn::common::TValue>&) {
    SPDLOG_LOGGER_INFO(modelLogger(), "Station attribute '{}' changed", name);
    readAll();
}

void VrxModel::StationAccessor::onAnyChannelChange() {
    SPDLOG_LOGGER_INFO(modelLogger(), "Station channel changed");
    readAll();
}

void VrxModel::StationAccessor::onTimeServiceChange(const std::string& key) {
    if (key != kTimeServiceKey) return;
    SPDLOG_LOGGER_INFO(modelLogger(), "Station time configuration changed");
    readAll();
}

}  // namespace qvn::display::vrx
