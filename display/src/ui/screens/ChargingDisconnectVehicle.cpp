// Disconnect-vehicle screen: why the transaction stopped, and a reminder to return the cable.

#include "ChargingDisconnectVehicle.h"

#include <exception>
#include <string>

#include "LvglLock.h"
#include "ScreenCommon.h"
#include "Screens.h"
#include "Ui.h"
#include "helpers/UiEvse.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct ChargingDisconnectVehicleScreenState {
    Title title;
    Content content;
    LargePills pills;
    int subscriptionId;
};

ChargingDisconnectVehicleScreenState state;

// Indexed by stop reason 1 to 25; every other value has no text of its own.
const char* const kStopReasonKeys[] = {
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_NONE"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_ABORTED"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_DEAUTHORIZED"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_EMERGENCY_STOP"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_ENERGY_LIMIT_REACHED"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_EV_DISCONNECTED"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_GROUND_FAULT"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_HARD_RESET"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_IMMEDIATE_RESET"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_LOCAL"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_LOCAL_OUT_OF_CREDIT"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_MASTER_PASS"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_OTHER"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_OVER_CURRENT_FAULT"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_POWER_QUALITY"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_POWER_LOSS"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_REBOOT"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_REMOTE"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_SOC_LIMIT_REACHED"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_SOFT_RESET"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_STOPPED_BY_EV"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_STOPPED_BY_EV_AUTHORIZATION_TIMEOUT"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_TIME_LIMIT_REACHED"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_TIMEOUT"),
    N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_UNLOCK_COMMAND"),
};
constexpr std::uint32_t kStopReasonKeyCount = sizeof(kStopReasonKeys) / sizeof(kStopReasonKeys[0]);

void updateStopReasonText() {
    const StopReason reason = readUiEvse().transaction.stopReason;
    std::string text;
    text += gettext(stopReasonSubtitleKey(reason));
    text += "\n";
    text += gettext("LABEL_SUBTITLE_CHARGINGCOMPLETE_RETURN_CABLE");
    contentSetText(&state.content, text.c_str());
}

void chargingDisconnectVehicleScreenModelCallback(void*) {
    try {
        LvglLockGuard lock;
        updateStopReasonText();
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(screenLogger(), "Disconnect screen update failed: {}", e.what());
    }
}

}  // namespace

const char* stopReasonSubtitleKey(StopReason reason) {
    const auto value = static_cast<std::uint32_t>(reason);
    if (value >= 1 && value <= kStopReasonKeyCount) {
        return kStopReasonKeys[value - 1];
    }
    return N_("LABEL_SUBTITLE_CHARGINGCOMPLETE_UNKNOW");
}

int chargingDisconnectVehicleScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = ChargingDisconnectVehicleScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_CHARGINGCOMPLETE"));
    contentCreate(&state.content, "", assetSource("images/remove-car.png").c_str());
    updateStopReasonText();

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    createLargePill(&state.pills, screenContainer(), rows);

    state.subscriptionId = subscribeScreenToModel(chargingDisconnectVehicleScreenModelCallback);
    return 0;
}

int chargingDisconnectVehicleScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    unsubscribeScreenFromModel(state.subscriptionId);
    return 0;
}

}  // namespace qvn::display
