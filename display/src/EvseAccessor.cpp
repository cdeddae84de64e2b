#include <atomic>
#include <exception>
#include <utility>

#include <qwz/CTimestamp.h>

#include "ModelLog.h"
#include "VrxModel.h"

namespace qvn::display::vrx {

namespace {

constexpr const char* kSkipTimeoutChannel = "ChargingService.Action.SkipTimeout";
constexpr const char* kStopChannel = "ChargingService.Action.Stop";
constexpr const char* kLanguageChannel = "ChargingService.Transaction.Setting.Language";

// One counter for every EVSE read of the process, so that the model can tell which of two
// records was read later.
std::atomic<std::uint64_t> readSequenceCounter{0};

common::time::UnixTime toUnixTime(const qwz::CValue& value) {
    // Whole seconds only.
    return common::time::UnixTime(static_cast<double>(value.as_timestamp().seconds()), 0);
}

std::vector<ChannelEntry<Evse>> makeEvseChannelTable() {
    const qwz::CValue zeroTimestamp{qwz::CTimestamp(0)};
    return {
        {"ChargingService.Status.Authorizing", qwz::CValue(false),
         [](Evse& e, const qwz::CValue& v) { e.authorization.pending = v.as_bool(); }},
        {"ChargingService.Status.LastAuthorizationStatus", qwz::CValue(std::uint32_t{0}),
         [](Evse& e, const qwz::CValue& v) { e.authorization.lastStatus = AuthorizationStatus{v.as_uint32()}; }},
        {"ChargingService.Status.CableConnected", qwz::CValue(false),
         [](Evse& e, const qwz::CValue& v) { e.cableConnected = v.as_bool(); }},
        {"ChargingService.Status.CableReturned", qwz::CValue(true),
         [](Evse& e, const qwz::CValue& v) { e.cableReturned = v.as_bool(); }},
        {"ChargingService.Status.ErrorCode", qwz::CValue(std::uint32_t{0}),
         [](Evse& e, const qwz::CValue& v) { e.errorCode = FaultCode{v.as_uint32()}; }},
        {"ChargingService.Status.WarningCode", qwz::CValue(std::uint32_t{0}),
         [](Evse& e, const qwz::CValue& v) { e.warningCode = v.as_uint32(); }},
        {"ChargingService.Transaction.Status.State", qwz::CValue(std::uint32_t{0}),
         [](Evse& e, const qwz::CValue& v) { e.transaction.state = TransactionState{v.as_uint32()}; }},
        {"ChargingService.Transaction.Status.StopReason", qwz::CValue(std::uint32_t{0}),
         [](Evse& e, const qwz::CValue& v) { e.transaction.stopReason = StopReason{v.as_uint32()}; }},
        {"ChargingService.Transaction.Specification.BatteryLevelStart", qwz::CValue(std::int32_t{0}),
         [](Evse& e, const qwz::CValue& v) { e.transaction.batteryLevelStart = v.as_int32(); }},
        {"ChargingService.Transaction.Specification.EnergyMeterStart", qwz::CValue(0.0f),
         [](Evse& e, const qwz::CValue& v) { e.transaction.energyMeterStart = v.as_double(); }},
        {"ChargingService.Transaction.Specification.TimeInitiated", zeroTimestamp,
         [](Evse& e, const qwz::CValue& v) { e.transaction.timeInitiated = toUnixTime(v); }},
        {"ChargingService.Transaction.Specification.TimeStart", zeroTimestamp,
         [](Evse& e, const qwz::CValue& v) { e.transaction.timeStart = toUnixTime(v); }},
        {"ChargingService.Transaction.Measure.BatteryLevelLast", qwz::CValue(std::int32_t{0}),
         [](Evse& e, const qwz::CValue& v) { e.transaction.batteryLevelLast = v.as_int32(); }},
        {"ChargingService.Transaction.Measure.EnergyMeterLast", qwz::CValue(0.0f),
         [](Evse& e, const qwz::CValue& v) { e.transaction.energyMeterLast = v.as_double(); }},
        {"ChargingService.Transaction.Measure.TimeLast", zeroTimestamp,
         [](Evse& e, const qwz::CValue& v) { e.transaction.timeLast = toUnixTime(v); }},
        {"ChargingService.Transaction.Measure.ActivePower", qwz::CValue(0.0f),
         [](Evse& e, const qwz::CValue& v) { e.transaction.instantaneousActivePower = v.as_float(); }},
        {"ChargingService.Transaction.Measure.Cost", qwz::CValue(0.0f),
         [](Evse& e, const qwz::CValue& v) { e.transaction.cost = v.as_float(); }},
        {kLanguageChannel, qwz::CValue(""),
         [](Evse& e, const qwz::CValue& v) { e.transaction.language = v.as_string(); }},
        {"ChargingService.Transaction.Origin", qwz::CValue(std::uint32_t{0}),
         [](Evse& e, const qwz::CValue& v) { e.transaction.origin = v.as_uint32(); }},
    };
}

}  // namespace

VrxModel::EvseAccessor::EvseAccessor(std::uint64_t deviceId, ::vrxapi::VrxAccessor& accessor, Callback callback)
    : accessor(accessor), deviceId(deviceId), callback(std::move(callback)) {
    auto& inBand = accessor.inBand();
    skipTimeoutChannelId = inBand.getCatchedChannelId(deviceId, kSkipTimeoutChannel);
    stopChannelId = inBand.getCatchedChannelId(deviceId, kStopChannel);
    languageChannelId = inBand.getCatchedChannelId(deviceId, kLanguageChannel);

    channels = makeEvseChannelTable();
    channelIds.reserve(channels.size());
    for (auto& row : channels) {
        row.channelId = accessor.inBand().getCatchedChannelId(deviceId, row.name);
        if (row.channelId != ::vrxapi::UNRESOLVED_ID) channelIds.push_back(row.channelId);
    }
}

VrxModel::EvseAccessor::~EvseAccessor() { stop(); }

void VrxModel::EvseAccessor::start() {
    {
        std::lock_guard<std::recursive_mutex> lock(passMutex);
        subscription.replace(accessor.inBand(), channelIds, [this](std::uint64_t, qwz::CValue) { readAll(); });
    }
    readAll();
}

void VrxModel::EvseAccessor::stop() {
    stopped = true;
    subscription.end(accessor.inBand());
    // A pass that a writer started on another thread ends before the accessor is given up.
    std::lock_guard<std::recursive_mutex> wait(passMutex);
}

bool VrxModel::EvseAccessor::resolveAgain(bool all) {
    auto& inBand = accessor.inBand();
    bool changed = false;
    try {
        const auto lookUp = [&](const std::string& name) { return inBand.getCatchedChannelId(deviceId, name); };
        for (auto [id, name] : {std::pair{&skipTimeoutChannelId, kSkipTimeoutChannel},
                                std::pair{&stopChannelId, kStopChannel}, std::pair{&languageChannelId, kLanguageChannel}}) {
            if (!all && *id != ::vrxapi::UNRESOLVED_ID) continue;
            const std::uint64_t found = lookUp(name);
            if (found != ::vrxapi::UNRESOLVED_ID) *id = found;
        }
        changed = resolveChannelRows(channels, all, lookUp);
    } catch (const std::exception& e) {
        // The ids held stay; the next pass looks again.
        SPDLOG_LOGGER_DEBUG(modelLogger(), "Channels of device {} not looked up: {}", deviceId, e.what());
    }
    if (changed) channelIds = resolvedChannelIds(channels);
    subscription.follow(inBand, channelIds, [this](std::uint64_t, qwz::CValue) { readAll(); });
    return changed;
}

void VrxModel::EvseAccessor::readAll() {
    std::lock_guard<std::recursive_mutex> lock(passMutex);
    if (stopped) return;
    // Only the channels without an id: cheap enough for every pass.
    resolveAgain(false);
    readLocked();
}

void VrxModel::EvseAccessor::recheck() {
    {
        std::lock_guard<std::recursive_mutex> lock(passMutex);
        if (stopped) return;
        if (resolveAgain(true)) readLocked();
    }
    subscription.endRetired(accessor.inBand());
}

void VrxModel::EvseAccessor::readLocked() {
    try {
        const std::uint64_t sequence = ++readSequenceCounter;
        const auto values = accessor.inBand().getMultipleChannelValue(channelIds);
        Evse evse;
        applyChannelValues(
            channels, values, evse,
            [](const std::string& name) { SPDLOG_LOGGER_INFO(modelLogger(), "Value is empty for channel {}", name); },
            [](const std::string&, const char* error) {
                SPDLOG_LOGGER_ERROR(modelLogger(), "Exception occurred while reading new EVSE values: {}", error);
            });
        callback(evse, sequence);
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(modelLogger(), "Exception occurred while reading new EVSE values: {}", e.what());
    }
}

std::string VrxModel::EvseAccessor::readLanguage() {
    // An unresolved channel reads as a blank, which never equals a language code.
    std::string language = " ";
    const std::uint64_t id = languageChannelId;
    if (id != ::vrxapi::UNRESOLVED_ID) {
        const qwz::CValue value = accessor.inBand().getChannelCValue(id);
        // A channel without a value holds no language; reading it must not fail.
        language = value.is_valid() ? value.as_string() : std::string();
    }
    return language;
}

void VrxModel::EvseAccessor::writeLanguage(const std::string& language) {
    const std::uint64_t id = languageChannelId;
    if (id == ::vrxapi::UNRESOLVED_ID) return;
    accessor.inBand().setChannelCValue(id, qwz::CValue(language));
    readAll();
}

void VrxModel::EvseAccessor::skipTimeout() {
    const std::uint64_t id = skipTimeoutChannelId;
    if (id == ::vrxapi::UNRESOLVED_ID) return;
    accessor.inBand().setChannelCValue(id, qwz::CValue(true));
}

void VrxModel::EvseAccessor::stopCharging() {
    const std::uint64_t id = stopChannelId;
    if (id == ::vrxapi::UNRESOLVED_ID) return;
    accessor.inBand().setChannelCValue(id, qwz::CValue(true));
}

}  // namespace qvn::display::vrx
