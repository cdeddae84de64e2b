#include <exception>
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
    supplyEquipmentsDeviceId = accessor.getDeviceByName("EVSupplyEquipments");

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

        accessor.inBand().subscribeDevice(
            supplyEquipmentsDeviceId, [this](std::uint64_t) { onEvseDevicesChange("Station supply equipments added"); },
            qwz::sub::SUB_DEVICE_ADDED, false, &addedSubscriptionId);
        accessor.inBand().subscribeDevice(
            supplyEquipmentsDeviceId,
            [this](std::uint64_t) { onEvseDevicesChange("Station supply equipments removed"); },
            qwz::sub::SUB_DEVICE_REMOVED, false, &removedSubscriptionId);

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
    subscription.end(accessor.inBand());
    if (timeServiceSubscriptionId != 0) {
        guarded([&] { accessor.outOfBand().unsubscribe(timeServiceSubscriptionId); });
        timeServiceSubscriptionId = 0;
    }
}

void VrxModel::StationAccessor::onEvseDevicesChange(const char* what) {
    SPDLOG_LOGGER_INFO(modelLogger(), "{}", what);
    // Set before the pass: a pass that takes it reads the device list after the change.
    evseDevicesChanged = true;
    readAll();
}

bool VrxModel::StationAccessor::resolveAgain(bool all) {
    auto& inBand = accessor.inBand();
    bool changed = false;
    try {
        if (all) {
            // A station device that came back under another id; while it is away the old id stays.
            try {
                stationDeviceId = getStationDeviceId(accessor);
            } catch (const std::out_of_range&) {
            }
        }
        changed = resolveChannelRows(channels, all, [&](const std::string& name) {
            return inBand.getCatchedChannelId(stationDeviceId, name);
        });
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_DEBUG(modelLogger(), "Station channels not looked up: {}", e.what());
    }
    if (changed) channelIds = resolvedChannelIds(channels);
    subscription.follow(inBand, channelIds, [this](std::uint64_t, qwz::CValue) { onAnyChannelChange(); });
    return changed;
}

void VrxModel::StationAccessor::recheck() {
    {
        std::lock_guard<std::recursive_mutex> lock(passMutex);
        if (resolveAgain(true)) readAll();
    }
    subscription.endRetired(accessor.inBand());
}

void VrxModel::StationAccessor::readAll() {
    std::lock_guard<std::recursive_mutex> lock(passMutex);
    resolveAgain(false);
    const bool devicesChanged = evseDevicesChanged.exchange(false);
    try {
        evseDeviceIds = accessor.inBand().getSubDevicesIds(supplyEquipmentsDeviceId, 1);
        Station record = station;
        record.friendlyName = friendlyNameFromValue(friendlyNameConnector->getValue());
        record.evseCount = static_cast<std::uint32_t>(evseDeviceIds.size());
        record.timezone = readTimeZone();
        const auto values = accessor.inBand().getMultipleChannelValue(channelIds);
        applyChannelValues(channels, values, record, [](const std::string& name) {
            SPDLOG_LOGGER_INFO(modelLogger(), "Value is empty for channel {} to fill in ChargingStations", name);
        });
        callback(record, evseDeviceIds, devicesChanged);
    } catch (const std::exception& e) {
        // The change is still to be delivered by a later pass.
        if (devicesChanged) evseDevicesChanged = true;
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
