// Language screen: the twelve languages, moved through with the top pills; select hands the
// focused one to the model, back leaves without a change. Closes itself 30 s after the last
// move.

#include <string>

#include "ScreenCommon.h"
#include "Screens.h"
#include "Ui.h"
#include "helpers/LangList.h"
#include "helpers/UiEvse.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct LanguageScreenState {
    Title title;
    Content content;
    LargePills pills;
    LangList langList;
};

LanguageScreenState state;

void timeoutCallback() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "LanguageScreen did reach the timeout without action, closing...");
    uiRestoreScreenFlow();
}

ScreenTimeout timeoutTimer(timeoutCallback);

void upPillCallback(bool pressed) {
    if (pressed) {
        timeoutTimer.start();
        langListPrev(&state.langList);
    }
}

void downPillCallback(bool pressed) {
    if (pressed) {
        timeoutTimer.start();
        langListNext(&state.langList);
    }
}

void backPillCallback(bool pressed) {
    if (pressed) {
        uiRestoreScreenFlow();
    }
}

void selectPillCallback(bool pressed) {
    if (pressed) {
        uiModel().setEvseLanguage(kUiEvseId, std::string(langListSelectedCode(&state.langList)));
        uiRestoreScreenFlow();
    }
}

LargePillDefinition pillRow(std::int32_t style, const char* icon, const char* labelKey, LargePillCallback callback) {
    LargePillDefinition row;
    row.enabled = true;
    row.style = style;
    row.icon = assetSource(icon);
    row.label = gettext(labelKey);
    row.callback = callback;
    return row;
}

}  // namespace

int languageScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = LanguageScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_LANGUAGE"));
    contentCreate(&state.content, nullptr, nullptr);
    lv_obj_t* area = contentGetImageArea(&state.content);

    state.langList = LangList{};
    langListCreate(&state.langList, area);
    lv_obj_align(state.langList.container, LV_ALIGN_TOP_MID, 0, 32);

    LargePillDefinition rows[kPillCount];
    rows[0] = pillRow(PillStyleWhite, "icons/up.png", N_("LABEL_BUTTON_UP"), upPillCallback);
    rows[1] = pillRow(PillStyleWhite, "icons/down.png", N_("LABEL_BUTTON_DOWN"), downPillCallback);
    rows[2] = pillRow(PillStyleOutline, "icons/back.png", N_("LABEL_BUTTON_BACK"), backPillCallback);
    rows[3] = pillRow(PillStyleFilled, "icons/select.png", N_("LABEL_BUTTON_SELECT"), selectPillCallback);
    createLargePill(&state.pills, screenContainer(), rows);

    timeoutTimer.start();
    return 0;
}

int languageScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    timeoutTimer.stop();
    return 0;
}

}  // namespace qvn::display
