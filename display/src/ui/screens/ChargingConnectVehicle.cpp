// Connect-vehicle screen: asks for the cable; with card identification it offers a cancel pill.

#include "ScreenCommon.h"
#include "Screens.h"
#include "Ui.h"
#include "helpers/UiEvse.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct ChargingConnectVehicleScreenState {
    Title title;
    Content content;
    LargePills pills;
};

ChargingConnectVehicleScreenState state;

void cancelPillCallback(bool pressed) {
    if (pressed) {
        uiModel().skipTimeout(kUiEvseId);
    }
}

}  // namespace

int chargingConnectVehicleScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = ChargingConnectVehicleScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_CONNECTVEHICLE"));
    contentCreate(&state.content, nullptr, assetSource("images/connect-car.png").c_str());

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    if (uiModel().getCluster().authorizationMode == 2) {
        rows[3].enabled = true;
        rows[3].style = PillStyleOutline;
        rows[3].icon = assetSource("icons/cancel.png");
        rows[3].label = gettext("LABEL_BUTTON_CANCEL");
        rows[3].callback = cancelPillCallback;
    }
    createLargePill(&state.pills, screenContainer(), rows);
    return 0;
}

int chargingConnectVehicleScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    return 0;
}

}  // namespace qvn::display
