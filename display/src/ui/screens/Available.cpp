// Available screen: tap a card to start.

#include "ScreenCommon.h"
#include "Screens.h"
#include "Ui.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct AvailableScreenState {
    Title title;
    Content content;
    LargePills pills;
};

AvailableScreenState state;

}  // namespace

int availableScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = AvailableScreenState{};

    titleCreate(&state.title, gettext("LABEL_TITLE_RFIDTAP"));
    contentCreate(&state.content, nullptr, assetSource("images/cardtap.png").c_str());

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    if (uiModel().getStation().creditCardPaymentAvailable) {
        addCardPills(rows, PillStyleWhite);
    }
    createLargePill(&state.pills, screenContainer(), rows);
    return 0;
}

int availableScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    return 0;
}

}  // namespace qvn::display
