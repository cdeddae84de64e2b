// Terminating info screen: the transaction is ending; a spinner turns meanwhile.

#include "ScreenCommon.h"
#include "Screens.h"
#include "Styles.h"
#include "Ui.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct TerminatingInfoScreenState {
    Title title;
    Content content;
    LargePills pills;
    lv_obj_t* spinner;
};

TerminatingInfoScreenState state;

}  // namespace

int terminatingInfoScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = TerminatingInfoScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_TERMINATING_INFO"));
    contentCreate(&state.content, nullptr, nullptr);

    state.spinner = lv_spinner_create(contentGetImageArea(&state.content));
    lv_obj_set_size(state.spinner, 75, 75);
    lv_obj_align(state.spinner, LV_ALIGN_CENTER, 0, 0);
    lv_spinner_set_anim_params(state.spinner, 1440, 277);
    lv_obj_set_style_arc_color(state.spinner, lv_color_hex(kColorDarkSlate), LV_PART_INDICATOR);
    lv_obj_set_style_arc_opa(state.spinner, LV_OPA_TRANSP, 0);
    lv_obj_set_style_arc_width(state.spinner, 5, LV_PART_INDICATOR);
    lv_obj_set_style_arc_rounded(state.spinner, false, LV_PART_INDICATOR);

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    createLargePill(&state.pills, screenContainer(), rows);
    return 0;
}

int terminatingInfoScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    return 0;
}

}  // namespace qvn::display
