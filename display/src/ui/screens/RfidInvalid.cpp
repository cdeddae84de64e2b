// RFID invalid screen: the card was refused, and why.

#include "RfidInvalid.h"

#include "ScreenCommon.h"
#include "Screens.h"
#include "Styles.h"
#include "Ui.h"
#include "helpers/UiEvse.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct RfidInvalidScreenState {
    Title title;
    Content content;
    LargePills pills;
};

RfidInvalidScreenState state;

void closePillCallback(bool pressed) {
    if (pressed) {
        uiModel().skipTimeout(kUiEvseId);
    }
}

}  // namespace

const char* rfidInvalidSubtitleKey(AuthorizationStatus status) {
    switch (status) {
        case AuthorizationStatus::Blocked: return N_("LABEL_SUBTITLE_RFIDINVALID_BLOCKED");
        case AuthorizationStatus::Expired: return N_("LABEL_SUBTITLE_RFIDINVALID_EXPIRED");
        case AuthorizationStatus::Invalid: return N_("LABEL_SUBTITLE_RFIDINVALID_INVALID");
        case AuthorizationStatus::ConcurrentTx: return N_("LABEL_SUBTITLE_RFIDINVALID_CONCURRENTTX");
        default: return nullptr;
    }
}

int rfidInvalidScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = RfidInvalidScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_RFIDINVALID"));
    contentCreate(&state.content, "", assetSource("images/red-exclamation-mark.png").c_str());

    const char* subtitle = rfidInvalidSubtitleKey(readUiEvse().authorization.lastStatus);
    if (subtitle != nullptr) {
        contentSetText(&state.content, gettext(subtitle));
    } else {
        SPDLOG_LOGGER_ERROR(screenLogger(), "authorization.lastStatus ({}) has no subtitle",
                            readUiEvse().authorization.lastStatus);
    }

    lv_obj_set_style_text_color(state.title.label, lv_color_hex(kColorAlertTitle), 0);

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    rows[3].enabled = true;
    rows[3].style = PillStyleFilled;
    rows[3].icon = assetSource("icons/close.png");
    rows[3].label = gettext("LABEL_BUTTON_CLOSE");
    rows[3].callback = closePillCallback;
    createLargePill(&state.pills, screenContainer(), rows);
    return 0;
}

int rfidInvalidScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    return 0;
}

}  // namespace qvn::display
