// Emergency stop screen: the station's emergency stop is active.

#include "ScreenCommon.h"
#include "Screens.h"
#include "Ui.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct EmergencyStopScreenState {
    Title title;
    Content content;
    LargePills pills;
};

EmergencyStopScreenState state;

}  // namespace

int emergencyStopScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = EmergencyStopScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_EMERGENCYSTOP"));
    contentCreate(&state.content, gettext("LABEL_SUBTITLE_EMERGENCYSTOP"), assetSource("images/emergency-stop.png").c_str());

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    createLargePill(&state.pills, screenContainer(), rows);
    return 0;
}

int emergencyStopScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    return 0;
}

}  // namespace qvn::display
