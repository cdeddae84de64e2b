#include <exception>
#include <stdexcept>

#include "ModelLog.h"
#include "VrxModel.h"

namespace qvn::display::vrx {

namespace {

// The alarms shown are those of the station's root device, not of "cluster".
constexpr std::uint64_t kAlarmDeviceId = 1;

std::vector<ChannelEntry<Cluster>> makeClusterChannelTable() {
    return {
        {"Setting.AuthorizationMode", qwz::CValue(std::uint32_t{0}),
         [](Cluster& c, const qwz::CValue& v) { c.authorizationMode = v.as_uint32(); }},
    };
}

std::uint64_t getClusterDeviceId(::vrxapi::VrxAccessor& accessor) { return accessor.getDeviceByName("cluster"); }

}  // namespace

VrxModel::ClusterAccessor::ClusterAccessor(::vrxapi::VrxAccessor& accessor, Callback callback)
    : channels(makeClusterChannelTable()), accessor(accessor) {
    clusterDeviceId = getClusterDeviceId(accessor);
    this->callback = std::move(callback);
    channelIds.reserve(1);
    SPDLOG_LOGGER_INFO(modelLogger(), "Cluster device ID: {}", clusterDeviceId);

    auto& row = channels.front();
    row.channelId = accessor.inBand().getCatchedChannelId(clusterDeviceId, row.name);
    SPDLOG_LOGGER_INFO(modelLogger(), "Subscribed Cluster channel: {}", row.channelId);
    if (row.channelId != ::vrxapi::UNRESOLVED_ID) channelIds.push_back(row.channelId);

    subscription.replace(accessor.inBand(), channelIds, [this](std::uint64_t, qwz::CValue) { onAnyChannelChange(); });

    try {
        const auto status = accessor.inBand().subscribeDeviceAlarms(
            kAlarmDeviceId, [this](const qwz::CAlarmUpdate& update) { readAll(update); }, &alarmSubscriptionId);
        SPDLOG_LOGGER_INFO(modelLogger(), "Subscription to Device Alarms returned:{}", status);
    } catch (...) {
        release();
        throw;
    }

    readAll(qwz::CAlarmUpdate{});
}

VrxModel::ClusterAccessor::~ClusterAccessor() { release(); }

void VrxModel::ClusterAccessor::release() noexcept {
    if (alarmSubscriptionId != 0) {
        try {
            accessor.inBand().unsubscribe(alarmSubscriptionId);
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_ERROR(modelLogger(), "Failed to end a cluster subscription: {}", e.what());
        } catch (...) {
        }
        alarmSubscriptionId = 0;
    }
    subscription.end(accessor.inBand());
}

bool VrxModel::ClusterAccessor::resolveAgain(bool all) {
    auto& inBand = accessor.inBand();
    bool changed = false;
    try {
        if (all) {
            // A cluster device that came back under another id; while it is away the old id stays.
            try {
                clusterDeviceId = getClusterDeviceId(accessor);
            } catch (const std::out_of_range&) {
            }
        }
        changed = resolveChannelRows(channels, all, [&](const std::string& name) {
            return inBand.getCatchedChannelId(clusterDeviceId, name);
        });
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_DEBUG(modelLogger(), "Cluster channel not looked up: {}", e.what());
    }
    if (changed) channelIds = resolvedChannelIds(channels);
    subscription.follow(inBand, channelIds, [this](std::uint64_t, qwz::CValue) { onAnyChannelChange(); });
    return changed;
}

void VrxModel::ClusterAccessor::recheck() {
    {
        std::lock_guard<std::mutex> lock(passMutex);
        if (resolveAgain(true)) {
            SPDLOG_LOGGER_INFO(modelLogger(), "Calling ReadAll");
            readLocked();
        }
    }
    subscription.endRetired(accessor.inBand());
}

void VrxModel::ClusterAccessor::readAll(const qwz::CAlarmUpdate&) {
    SPDLOG_LOGGER_INFO(modelLogger(), "Calling ReadAll");
    // Passes run one at a time, so the record delivered last is the one read last.
    std::lock_guard<std::mutex> lock(passMutex);
    resolveAgain(false);
    readLocked();
}

void VrxModel::ClusterAccessor::readLocked() {
    try {
        Cluster record = cluster;
        const auto values = accessor.inBand().getMultipleChannelValue(channelIds);
        applyChannelValues(
            channels, values, record,
            [](const std::string& name) {
                SPDLOG_LOGGER_INFO(modelLogger(), "Value is empty for channel {} to fill in Cluster", name);
            },
            [](const std::string&, const char* error) {
                SPDLOG_LOGGER_ERROR(modelLogger(), "Exception occurred while reading new Cluster values: {}", error);
            });
        for (const auto& alarm : accessor.dataAlarms().getActive(kAlarmDeviceId, false)) {
            if (!alarm.active) continue;
            SPDLOG_LOGGER_INFO(modelLogger(), "Push active alarms");
            record.activeAlarms.push_back(alarm);
        }
        callback(record);
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(modelLogger(), "Exception occurred while reading new Cluster values: {}", e.what());
    }
}

void VrxModel::ClusterAccessor::onAnyChannelChange() {
    SPDLOG_LOGGER_INFO(modelLogger(), "Cluster channel changed");
    readAll(qwz::CAlarmUpdate{});
}

void VrxModel::ClusterAccessor::onDataConnectorChange(const std::string& name,
                                                      const std::optional<qvn::common::TValue>&) {
    SPDLOG_LOGGER_INFO(modelLogger(), "Cluster attribute '{}' changed", name);
    readAll(qwz::CAlarmUpdate{});
}

}  // namespace qvn::display::vrx
