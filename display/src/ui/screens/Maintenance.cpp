// Maintenance screen: the station is out of service; the details pill lists the alarms.

#include "ScreenCommon.h"
#include "Screens.h"
#include "Styles.h"
#include "Ui.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct MaintenanceScreenState {
    Title title;
    Content content;
    LargePills pills;
};

MaintenanceScreenState state;

void detailsPillCallback(bool pressed) {
    if (pressed) {
        uiGoToTemporaryScreen(ScreenIdMaintenanceDetails);
    }
}

}  // namespace

int maintenanceScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = MaintenanceScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_MAINTENANCE"));
    lv_obj_set_style_text_color(state.title.label, lv_color_hex(kColorAlertTitle), 0);
    contentCreate(&state.content, gettext("LABEL_SUBTITLE_MAINTENANCE"), assetSource("images/wrench.png").c_str());

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    rows[3].enabled = true;
    rows[3].style = PillStyleOutline;
    rows[3].icon = assetSource("icons/details.png");
    rows[3].label = gettext("LABEL_BUTTON_DETAILS");
    rows[3].callback = detailsPillCallback;
    createLargePill(&state.pills, screenContainer(), rows);
    return 0;
}

int maintenanceScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    return 0;
}

}  // namespace qvn::display
