// Stop charging info screen: charging that a card started is stopped with that card. A
// temporary screen that closes when charging ends, on cancel, or after 30 s.

#include <exception>

#include "ScreenCommon.h"
#include "Screens.h"
#include "Ui.h"
#include "helpers/UiEvse.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct StopChargingInfoScreenState {
    Title title;
    Content content;
    LargePills pills;
    int subscriptionId;
};

StopChargingInfoScreenState state;

void timeoutCallback() {
    SPDLOG_LOGGER_INFO(screenLogger(), "StopChargingInfoScreen did reach the timeout without action, closing...");
    uiRestoreScreenFlow();
}

ScreenTimeout timeoutTimer(timeoutCallback);

void cancelPillCallback(bool pressed) {
    if (pressed) {
        uiRestoreScreenFlow();
    }
}

void stopChargingInfoScreenModelCallback(void*) {
    try {
        if (readUiEvse().transaction.state != TransactionState::Charging) {
            uiRestoreScreenFlow();
        }
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(screenLogger(), "Stop charging info update failed: {}", e.what());
    }
}

}  // namespace

int stopChargingInfoScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = StopChargingInfoScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_STOPCHARGING"));
    contentCreate(&state.content, nullptr, assetSource("images/cardtap.png").c_str());

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    rows[3].enabled = true;
    rows[3].style = PillStyleOutline;
    rows[3].icon = assetSource("icons/cancel.png");
    rows[3].label = gettext("LABEL_BUTTON_CANCEL");
    rows[3].callback = cancelPillCallback;
    createLargePill(&state.pills, screenContainer(), rows);

    state.subscriptionId = subscribeScreenToModel(stopChargingInfoScreenModelCallback);
    timeoutTimer.start();
    return 0;
}

int stopChargingInfoScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    unsubscribeScreenFromModel(state.subscriptionId);
    timeoutTimer.stop();
    return 0;
}

}  // namespace qvn::display
