#pragma once

// Shared helpers of the model tests: a station in the in-process data store, a capture of the
// "quillon" logger, waits with deadlines and temporary files.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <qvn/logging/Logger.h>
#include <qwz/CValue.h>
#include <qwz/proto/Toolkit.h>
#include <vrxapi/testing/StoreControl.h>

#include "LogCapture.h"

namespace modeltest {

using vrxapi::testing::StoreControl;
using namespace std::chrono_literals;

inline constexpr std::uint64_t kRootId = 1;
inline constexpr std::uint64_t kStationsId = 10;
inline constexpr std::uint64_t kStationId = 11;
inline constexpr std::uint64_t kEvsesId = 20;
inline constexpr std::uint64_t kClusterId = 90;  // above the EVSEs of a 16-EVSE station (21 to 36)
inline constexpr std::uint64_t kTimeServiceId = 40;
inline constexpr std::uint64_t kUnresolved = ~std::uint64_t{0};

// Polls `condition` until it holds or the deadline passes.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

using displaytest::LogCapture;

// A file in a fresh temporary directory, removed with the object.
class TempFile {
public:
    TempFile() {
        char pattern[] = "/tmp/quillon-model-test-XXXXXX";
        const char* dir = mkdtemp(pattern);
        dir_ = dir ? dir : "/tmp";
        path_ = dir_ + "/integration_parameters.json";
    }
    ~TempFile() {
        std::remove(path_.c_str());
        std::remove(dir_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void write(const std::string& text) const { std::ofstream(path_) << text; }
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

inline const std::vector<std::string>& evseChannelNames() {
    static const std::vector<std::string> names = {
        "ChargingService.Status.Authorizing",
        "ChargingService.Status.LastAuthorizationStatus",
        "ChargingService.Status.CableConnected",
        "ChargingService.Status.CableReturned",
        "ChargingService.Status.ErrorCode",
        "ChargingService.Status.WarningCode",
        "ChargingService.Transaction.Status.State",
        "ChargingService.Transaction.Status.StopReason",
        "ChargingService.Transaction.Specification.BatteryLevelStart",
        "ChargingService.Transaction.Specification.EnergyMeterStart",
        "ChargingService.Transaction.Specification.TimeInitiated",
        "ChargingService.Transaction.Specification.TimeStart",
        "ChargingService.Transaction.Measure.BatteryLevelLast",
        "ChargingService.Transaction.Measure.EnergyMeterLast",
        "ChargingService.Transaction.Measure.TimeLast",
        "ChargingService.Transaction.Measure.ActivePower",
        "ChargingService.Transaction.Measure.Cost",
        "ChargingService.Transaction.Setting.Language",
        "ChargingService.Transaction.Origin",
    };
    return names;
}

inline constexpr const char* kStateChannel = "ChargingService.Transaction.Status.State";
inline constexpr const char* kLanguageChannel = "ChargingService.Transaction.Setting.Language";
inline constexpr const char* kStopChannel = "ChargingService.Action.Stop";
inline constexpr const char* kSkipChannel = "ChargingService.Action.SkipTimeout";

inline qwz::proto::toolkitStruct displayConfiguration(const std::string& language) {
    qwz::proto::toolkitStruct record;
    record.mutable_display_configuration()->mutable_settings()->mutable_default_language()->set_value(language);
    return record;
}

inline qwz::proto::toolkitStruct timeService(const std::string& zone) {
    qwz::proto::toolkitStruct record;
    record.mutable_time_service()->mutable_time_zone()->set_value(zone);
    return record;
}

// A device of the store.
inline vrxapi::testing::DeviceSpec device(const std::string& name, std::uint64_t id, std::uint64_t parent = kUnresolved,
                                          std::uint32_t type = 0) {
    vrxapi::testing::DeviceSpec spec;
    spec.name = name;
    spec.id = id;
    spec.parent = parent;
    spec.type = type;
    return spec;
}

// The EVSE channels of device `id`; `withValues` false leaves them defined but empty.
inline void addEvseChannels(std::uint64_t id, bool withValues = true, std::uint32_t state = 3,
                            const std::string& language = "") {
    StoreControl::addChannel(id, kStopChannel, qwz::CValue::KIND_BOOL);
    StoreControl::addChannel(id, kSkipChannel, qwz::CValue::KIND_BOOL);
    for (const auto& name : evseChannelNames()) StoreControl::addChannel(id, name);
    if (!withValues) return;
    StoreControl::setValue(id, "ChargingService.Status.Authorizing", qwz::CValue(false));
    StoreControl::setValue(id, "ChargingService.Status.LastAuthorizationStatus", qwz::CValue(std::uint32_t{2}));
    StoreControl::setValue(id, "ChargingService.Status.CableConnected", qwz::CValue(true));
    StoreControl::setValue(id, "ChargingService.Status.CableReturned", qwz::CValue(false));
    StoreControl::setValue(id, "ChargingService.Status.ErrorCode", qwz::CValue(std::uint32_t{0}));
    StoreControl::setValue(id, "ChargingService.Status.WarningCode", qwz::CValue(std::uint32_t{0}));
    StoreControl::setValue(id, kStateChannel, qwz::CValue(state));
    StoreControl::setValue(id, "ChargingService.Transaction.Status.StopReason", qwz::CValue(std::uint32_t{1}));
    StoreControl::setValue(id, "ChargingService.Transaction.Specification.BatteryLevelStart", qwz::CValue(std::int32_t{20}));
    StoreControl::setValue(id, "ChargingService.Transaction.Specification.EnergyMeterStart", qwz::CValue(1000.0));
    StoreControl::setValue(id, "ChargingService.Transaction.Measure.BatteryLevelLast", qwz::CValue(std::int32_t{40}));
    StoreControl::setValue(id, "ChargingService.Transaction.Measure.EnergyMeterLast", qwz::CValue(12345.678));
    StoreControl::setValue(id, "ChargingService.Transaction.Measure.ActivePower", qwz::CValue(7400.0f));
    StoreControl::setValue(id, "ChargingService.Transaction.Measure.Cost", qwz::CValue(1.5f));
    StoreControl::setValue(id, kLanguageChannel, qwz::CValue(language));
    StoreControl::setValue(id, "ChargingService.Transaction.Origin", qwz::CValue(std::uint32_t{1}));
}

// EVSE device `id`, named "EVSE<id>", under "EVSupplyEquipments".
inline void addEvse(std::uint64_t id, bool withChannels = true, bool withValues = true,
                    std::uint32_t state = 3, const std::string& language = "") {
    StoreControl::addDevice(device("EVSE" + std::to_string(id), id, kEvsesId, 1));
    if (withChannels) addEvseChannels(id, withValues, state, language);
}

// A station with `evseCount` EVSEs (device ids 21, 22, ...), a cluster in authorisation mode 2,
// a time service and a display configuration with the default language de-DE.
enum class StationChannels { Valued, Empty, None };

inline void buildStation(int evseCount = 1, const std::string& defaultLanguage = "de-DE",
                         StationChannels stationChannels = StationChannels::Valued) {
    StoreControl::reset();
    auto root = device("Root", kRootId);
    root.attributes = {{6, "Station A"}};
    StoreControl::addDevice(root);
    StoreControl::addDevice(device("Stations", kStationsId));
    StoreControl::addDevice(device("Stations.1", kStationId, kStationsId, 1));
    if (stationChannels != StationChannels::None) {
        const bool valued = stationChannels == StationChannels::Valued;
        StoreControl::addChannel(kStationId, "PrivateStatus.Errors", 0, valued ? qwz::CValue(std::uint32_t{0x40}) : qwz::CValue());
        StoreControl::addChannel(kStationId, "PrivateStatus.Warnings", 0, valued ? qwz::CValue(std::uint32_t{2}) : qwz::CValue());
        StoreControl::addChannel(kStationId, "Status.OperatingStatus", 0, valued ? qwz::CValue(std::uint32_t{1}) : qwz::CValue());
    }
    StoreControl::addDevice(device("EVSupplyEquipments", kEvsesId));
    StoreControl::addDevice(device("cluster", kClusterId));
    StoreControl::addChannel(kClusterId, "Setting.AuthorizationMode", 0, qwz::CValue(std::uint32_t{2}));
    StoreControl::addDevice(device("TIME_SERVICE", kTimeServiceId));
    StoreControl::addChannel(kTimeServiceId, "TimeService.Status.HasChanged", 0, qwz::CValue(false));
    StoreControl::setRecord("TIME_SERVICE", timeService("Europe/Paris"));
    if (!defaultLanguage.empty()) StoreControl::setRecord("DISPLAY_CONFIGURATION", displayConfiguration(defaultLanguage));
    for (int i = 0; i < evseCount; ++i) addEvse(21 + static_cast<std::uint64_t>(i));
}

inline std::vector<std::string> languageWrites(std::uint64_t evseDeviceId) {
    std::vector<std::string> writes;
    for (const auto& entry : StoreControl::journal()) {
        if (entry.deviceId == evseDeviceId && entry.channel == kLanguageChannel) writes.push_back(entry.value.as_string());
    }
    return writes;
}

inline std::size_t writesTo(std::uint64_t deviceId, const std::string& channel) {
    std::size_t n = 0;
    for (const auto& entry : StoreControl::journal()) n += (entry.deviceId == deviceId && entry.channel == channel) ? 1 : 0;
    return n;
}

}  // namespace modeltest
