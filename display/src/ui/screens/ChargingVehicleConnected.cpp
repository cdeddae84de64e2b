// Vehicle connected screen: the vehicle is plugged in, charging has not begun yet.

#include "ScreenCommon.h"
#include "Screens.h"
#include "Ui.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct ChargingVehicleConnectedScreenState {
    Title title;
    Content content;
    LargePills pills;
};

ChargingVehicleConnectedScreenState state;

}  // namespace

int chargingVehicleConnectedScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = ChargingVehicleConnectedScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_VEHICLECONNECTED"));
    contentCreate(&state.content, gettext("LABEL_SUBTITLE_CONNECTED"), assetSource("images/car-connected.png").c_str());

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    createLargePill(&state.pills, screenContainer(), rows);
    return 0;
}

int chargingVehicleConnectedScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    return 0;
}

}  // namespace qvn::display
