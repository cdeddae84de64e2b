// Charging result screen: energy and duration of the finished transaction and the done pill.

#include <exception>

#include "Charging.h"
#include "LvglLock.h"
#include "ScreenCommon.h"
#include "Screens.h"
#include "Ui.h"
#include "helpers/UiEvse.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct ChargingResultScreenState {
    Title title;
    Content content;
    InfoRow energyRow;
    InfoRow durationRow;
    LargePills pills;
    int subscriptionId;
};

ChargingResultScreenState state;

void chargingResultScreenModelCallback(void*) {
    try {
        LvglLockGuard lock;
        infoRowSetValue(&state.energyRow, transactionEnergyText(readUiEvse().transaction).c_str());
        infoRowSetValue(&state.durationRow, transactionDurationText(readUiEvse().transaction).c_str());
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(screenLogger(), "Charging result screen update failed: {}", e.what());
    }
}

void donePillCallback(bool pressed) {
    if (pressed) {
        uiModel().skipTimeout(kUiEvseId);
    }
}

}  // namespace

int chargingResultScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = ChargingResultScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_CHARGINGCOMPLETE"));
    contentCreate(&state.content, gettext("LABEL_SUBTITLE_CHARGINGCOMPLETE_THANK_YOU"), nullptr);
    lv_obj_t* area = contentGetImageArea(&state.content);

    infoRowCreate(&state.energyRow, area, assetSource("icons/energy.png").c_str(), gettext("LABEL_CHARGING_ENERGY"),
                  transactionEnergyText(readUiEvse().transaction).c_str(), "kWh");
    lv_obj_align(infoRowGetObj(&state.energyRow), LV_ALIGN_TOP_MID, 0, 38);

    infoRowCreate(&state.durationRow, area, assetSource("icons/timer.png").c_str(),
                  gettext("LABEL_CHARGING_DURATION"), transactionDurationText(readUiEvse().transaction).c_str(), "");
    lv_obj_align_to(infoRowGetObj(&state.durationRow), infoRowGetObj(&state.energyRow), LV_ALIGN_OUT_BOTTOM_MID, 0,
                    16);

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    rows[3].enabled = true;
    rows[3].style = PillStyleOutline;
    rows[3].icon = assetSource("icons/select.png");
    rows[3].label = gettext("LABEL_BUTTON_DONE");
    rows[3].callback = donePillCallback;
    createLargePill(&state.pills, screenContainer(), rows);

    state.subscriptionId = subscribeScreenToModel(chargingResultScreenModelCallback);
    return 0;
}

int chargingResultScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    unsubscribeScreenFromModel(state.subscriptionId);
    return 0;
}

}  // namespace qvn::display
