// Unconfigured screen: the station has no charging point.

#include "ScreenCommon.h"
#include "Screens.h"
#include "Ui.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct UnconfiguredScreenState {
    Title title;
    Content content;
    LargePills pills;
};

UnconfiguredScreenState state;

}  // namespace

int unconfiguredScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = UnconfiguredScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_UNCONFIGURED"));
    contentCreate(&state.content, gettext("LABEL_SUBTITLE_UNCONFIGURED"), nullptr);

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    createLargePill(&state.pills, screenContainer(), rows);
    return 0;
}

int unconfiguredScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    return 0;
}

}  // namespace qvn::display
