// Maintenance details screen: the texts of the five most important active alarms of the
// cluster. A temporary screen that closes itself 30 s after it was built.

#include "MaintenanceDetails.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "ScreenCommon.h"
#include "Screens.h"
#include "Styles.h"
#include "Ui.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct MaintenanceDetailsScreenState {
    Title title;
    Content content;
    LargePills pills;
};

MaintenanceDetailsScreenState state;

struct AlarmKey {
    std::uint16_t number;
    const char* key;
};

const AlarmKey kQjKeys[] = {
    {8, N_("LABEL_SUBTITLE_MAINTENANCE_COMMUNICATION_WITH_ENERGY_METER_LOST_WARNING")},
    {9, N_("LABEL_SUBTITLE_MAINTENANCE_ENERGY_METER_CONFIG_NOT_VALID_WARNING")},
    {10, N_("LABEL_SUBTITLE_MAINTENANCE_FALLBACK_CURRENT_MODE_ACTIVATED_WARNING")},
    {200, N_("LABEL_SUBTITLE_MAINTENANCE_REMOTE_SHUTOFF_REQUESTED_DETECTED_WARNING")},
    {201, N_("LABEL_SUBTITLE_MAINTENANCE_DISCOVERY_FAILED_WARNING")},
    {202, N_("LABEL_SUBTITLE_MAINTENANCE_DISCOVERY_COMPELETED_WITH_ERROR_WARNING")},
    {301, N_("LABEL_SUBTITLE_MAINTENANCE_FIRMWARE_UPGRADE_INPROGRESS_WARNING")},
    {302, N_("LABEL_SUBTITLE_MAINTENANCE_STATION_NOT_SUPPORTED_REASON_UNKNOWN_ERROR")},
    {303, N_("LABEL_SUBTITLE_MAINTENANCE_STATION_NOT_SUPPORTED_PRODUCT_NOT_RECOGNIZED")},
    {304, N_("LABEL_SUBTITLE_MAINTENANCE_STATION_NOT_SUPPORTED_VERSION_OUTDATED_ERROR")},
    {305, N_("LABEL_SUBTITLE_MAINTENANCE_STATION_NOT_SUPPORTED_VERSION_TOO_RECENT_ERROR")},
    {306, N_("LABEL_SUBTITLE_MAINTENANCE_ENCLOSURE_OPENED_ERROR")},
    {308, N_("LABEL_SUBTITLE_MAINTENANCE_POSITION_WARNING")},
    {309, N_("LABEL_SUBTITLE_MAINTENANCE_POSITION_ERROR")},
    {310, N_("LABEL_SUBTITLE_MAINTENANCE_TEMPERATURE_SENSOR_DEVICE_FAULT_WARNING")},
    {311, N_("LABEL_SUBTITLE_MAINTENANCE_TEMPERATURE_TOO_LOW_WARNING")},
    {313, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_UNKNOWN_STATION_ERROR")},
    {402, N_("LABEL_SUBTITLE_MAINTENANCE_COMMUNICATION_FAILURE_ERROR")},
    {404, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_EV_PROTOCOL_DEVICE_ERROR")},
    {405, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_EV_PROTOCOL_DEVICE_COMMUNICATION_ERROR")},
    {406, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_ENERGY_METER_DEVICE_ERROR")},
    {407, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_ENERGY_METER_DEVICE_COMMUNICATION_ERROR")},
    {408, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_LOCK_ERROR")},
    {409, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_INSULATION_DEVICE_ERROR")},
    {410, N_("LABEL_SUBTITLE_MAINTENANCE_INSULATION_DEFECT_DETECTED_WARNING")},
    {411, N_("LABEL_SUBTITLE_MAINTENANCE_TEMPERATURE_SENSOR_DEVICE_ERROR")},
    {412, N_("LABEL_SUBTITLE_MAINTENANCE_TEMPERATURE_TOO_HIGH_ERROR")},
    {413, N_("LABEL_SUBTITLE_MAINTENANCE_TEMPERATURE_TOO_LOW_ERROR")},
    {414, N_("LABEL_SUBTITLE_MAINTENANCE_PERMANENT_CABLE_MISSING_ERROR")},
    {415, N_("LABEL_SUBTITLE_MAINTENANCE_EVSE_UNKNOWN_STATE_WARNING")},
    {416, N_("LABEL_SUBTITLE_MAINTENANCE_CONNECTOR_UNAVAILABLE_WARNING")},
    {417, N_("LABEL_SUBTITLE_MAINTENANCE_EVSE_FAULT_DETECTED_ERROR")},
    {418, N_("LABEL_SUBTITLE_MAINTENANCE_EVSE_UNAVAILABLE_WARNING")},
    {419, N_("LABEL_SUBTITLE_MAINTENANCE_RFID_READER_ERROR")},
    {420, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_UNKNOWN_ERROR")},
    {422, N_("LABEL_SUBTITLE_MAINTENANCE_EV_UNKNOWN_ERROR")},
    {423, N_("LABEL_SUBTITLE_MAINTENANCE_EV_AUTHORIZATION_TIMEOUT")},
    {501, N_("LABEL_SUBTITLE_MAINTENANCE_DAB_OUTPUT_VOLTAGE_FAULTS")},
    {502, N_("LABEL_SUBTITLE_MAINTENANCE_DAB_OUTPUT_CURRENT_FAULTS")},
    {503, N_("LABEL_SUBTITLE_MAINTENANCE_DAB_GATE_DRIVER_FAULTS")},
    {504, N_("LABEL_SUBTITLE_MAINTENANCE_DAB_TEMPERATURE_FAULTS")},
    {505, N_("LABEL_SUBTITLE_MAINTENANCE_POWER_MODULE_EMERGENCY_FAULT")},
    {506, N_("LABEL_SUBTITLE_MAINTENANCE_DAB_SENSOR_FAULTS")},
    {507, N_("LABEL_SUBTITLE_MAINTENANCE_DAB_TEMPERATURE_SENSOR_FAULTS")},
    {508, N_("LABEL_SUBTITLE_MAINTENANCE_SENSOR_AFE")},
    {509, N_("LABEL_SUBTITLE_MAINTENANCE_PFCDC_OV_DAB_INPUT_FAULTS")},
    {510, N_("LABEL_SUBTITLE_MAINTENANCE_PFC_OVERCURRENT_FAULT")},
    {511, N_("LABEL_SUBTITLE_MAINTENANCE_PFC_GRID_GRID_OV_FAULT")},
    {512, N_("LABEL_SUBTITLE_MAINTENANCE_PFC_GATE_DRIVER_FAULT")},
    {513, N_("LABEL_SUBTITLE_MAINTENANCE_PFC_TEMPERATURE_FAULT")},
    {514, N_("LABEL_SUBTITLE_MAINTENANCE_PFC_GRID_FREQUENCY_FAULT")},
    {515, N_("LABEL_SUBTITLE_MAINTENANCE_PFC_RECTIFIER_OVERLOAD_FAULT")},
    {516, N_("LABEL_SUBTITLE_MAINTENANCE_PFC_INCORRECT_SEQUENCE_FAULT")},
};
const char* const kQjDefaultKey = N_("LABEL_SUBTITLE_MAINTENANCE_CSMS_CONNECTION_FAILURE_WARNING");

const AlarmKey kCxKeys[] = {
    {5, N_("LABEL_SUBTITLE_MAINTENANCE_CIRCUIT_BREAKER_TRIPPED")},
    {8, N_("LABEL_SUBTITLE_MAINTENANCE_EMERGENCY_BUTTON_PRESSED")},
    {17, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_CONTACTOR_ERROR")},
    {22, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_INSULATION_ERROR")},
    {25, N_("LABEL_SUBTITLE_MAINTENANCE_DETAILS_LOCK_DEVICE_ERROR")},
};
const char* const kCxDefaultKey = N_("LABEL_SUBTITLE_MAINTENANCE_TEMPERATURE_TOO_HIGH_WARNING");

std::uint32_t alarmLevel(const qwz::CAlarmUpdate& alarm) {
    return alarm.trigger ? alarm.trigger->level : 0;
}

const std::string& alarmCode(const qwz::CAlarmUpdate& alarm) {
    static const std::string none;
    return alarm.trigger ? alarm.trigger->code : none;
}

// The number after the prefix, read like atoi (white space, a sign, the digits up to the first
// other character; none gives 0) and reduced to 16 bits. Empty when it does not fit an int.
std::optional<std::uint16_t> alarmNumber(const std::string& code) {
    const char* digits = code.c_str() + 2;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(digits, &end, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(static_cast<unsigned int>(static_cast<int>(value)) & 0xFFFFu);
}

template <std::size_t N>
const char* lookUp(const AlarmKey (&table)[N], const char* defaultKey, const std::string& code) {
    const std::optional<std::uint16_t> number = alarmNumber(code);
    if (!number) {
        return defaultKey;
    }
    for (const AlarmKey& row : table) {
        if (row.number == *number) {
            return row.key;
        }
    }
    return defaultKey;
}

void timeoutCallback() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "MaintenanceDetailsScreen did reach the timeout without action, closing...");
    uiRestoreScreenFlow();
}

ScreenTimeout timeoutTimer(timeoutCallback);

void closePillCallback(bool pressed) {
    if (pressed) {
        uiRestoreScreenFlow();
    }
}

}  // namespace

bool compareAlarms(const qwz::CAlarmUpdate& a, const qwz::CAlarmUpdate& b) {
    const std::uint32_t levelA = alarmLevel(a);
    const std::uint32_t levelB = alarmLevel(b);
    if (levelA != levelB) {
        return levelA > levelB;
    }
    return a.globalCount > b.globalCount;
}

const char* alarmMessageKey(const std::string& code) {
    if (code.compare(0, 2, "QJ") == 0) {
        return lookUp(kQjKeys, kQjDefaultKey, code);
    }
    if (code.compare(0, 2, "CX") == 0) {
        return lookUp(kCxKeys, kCxDefaultKey, code);
    }
    return nullptr;
}

std::string getErrorText(qwz::CAlarmUpdate alarm) {
    SPDLOG_LOGGER_INFO(screenLogger(), "Alarm Data Global Count: {} level: {} code: {} str_val: {}",
                       alarm.globalCount, alarmLevel(alarm), alarmCode(alarm), alarm.stringValue);
    const char* key = alarmMessageKey(alarmCode(alarm));
    return key != nullptr ? std::string(gettext(key)) : std::string();
}

int maintenanceDetailsScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = MaintenanceDetailsScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_MAINTENANCE_DETAILS"));
    lv_obj_set_style_text_color(state.title.label, lv_color_hex(kColorAlertTitle), 0);

    std::vector<qwz::CAlarmUpdate> alarms = uiModel().getCluster().activeAlarms;
    std::sort(alarms.begin(), alarms.end(), compareAlarms);
    std::string text;
    const std::size_t shown = std::min(alarms.size(), kShownAlarms);
    for (std::size_t i = 0; i < shown; ++i) {
        text += getErrorText(alarms[i]);
        text += "\n";
    }
    contentCreate(&state.content, text.c_str(), nullptr);

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    rows[3].enabled = true;
    rows[3].style = PillStyleOutline;
    rows[3].icon = assetSource("icons/close.png");
    rows[3].label = gettext("LABEL_BUTTON_CLOSE");
    rows[3].callback = closePillCallback;
    createLargePill(&state.pills, screenContainer(), rows);

    timeoutTimer.start();
    return 0;
}

int maintenanceDetailsScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    timeoutTimer.stop();
    return 0;
}

}  // namespace qvn::display
