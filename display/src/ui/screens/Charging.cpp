// Charging screen: energy, duration and power of the running transaction, the state of charge
// when known, and the stop pill.

#include "Charging.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "LvglLock.h"
#include "Overlay.h"
#include "ScreenCommon.h"
#include "Screens.h"
#include "Ui.h"
#include "helpers/UiEvse.h"
#include "helpers/Widgets.h"

namespace qvn::display {

namespace {

struct ChargingScreenState {
    Title title;
    Content content;
    InfoRow energyRow;
    InfoRow durationRow;
    InfoRow powerRow;
    LargePills pills;
    Battery battery;
    bool batteryShown;
    int subscriptionId;
    std::uint32_t lastState;
};

ChargingScreenState state;

void chargingScreenModelCallback(void*) {
    // An exception would end the model's notification pass for the subscribers after this one.
    try {
        LvglLockGuard lock;
        infoRowSetValue(&state.energyRow, transactionEnergyText(readUiEvse().transaction).c_str());
        infoRowSetValue(&state.durationRow, transactionDurationText(readUiEvse().transaction).c_str());
        infoRowSetValue(&state.powerRow, transactionPowerText(readUiEvse().transaction).c_str());
        if (state.batteryShown) {
            batterySetPercent(&state.battery, readUiEvse().transaction.batteryLevelLast);
        }
        const TransactionState current = readUiEvse().transaction.state;
        if (static_cast<std::uint32_t>(current) != state.lastState) {
            titleSetText(&state.title, gettext(chargingTitleKey(current)));
            state.lastState = static_cast<std::uint32_t>(current);
        }
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(screenLogger(), "Charging screen update failed: {}", e.what());
    }
}

void stopChargingPillCallback(bool pressed) {
    if (!pressed) {
        return;
    }
    if (uiModel().getCluster().authorizationMode == 1) {
        uiModel().stopCharging(kUiEvseId);
        return;
    }
    if (readUiEvse().transaction.origin == 1) {
        uiGoToTemporaryScreen(ScreenIdStopChargingInfo);
    } else {
        uiModel().stopCharging(kUiEvseId);
    }
}

}  // namespace

double getTransactionEnergy(const Transaction& transaction) {
    const double energy = transaction.energyMeterLast - transaction.energyMeterStart;
    return energy < 0.0 ? 0.0 : energy;
}

std::uint32_t getTransactionDuration(const Transaction& transaction) {
    // Without a start time the difference would count from the epoch.
    if (!transaction.timeStart.isDefined() || transaction.timeStart.seconds() == 0.0) {
        return 0;
    }
    const double start = transaction.timeStart.seconds();
    const double last = transaction.timeLast.seconds();
    const double scale = std::max(std::fabs(start), std::fabs(last));
    if (scale == 0.0 || (last - start) / scale <= std::numeric_limits<double>::epsilon()) {
        return 0;
    }
    return transaction.timeLast.toIntegralType() - transaction.timeStart.toIntegralType();
}

std::int64_t durationCount(std::uint32_t duration) {
    if (duration == std::numeric_limits<std::uint32_t>::max()) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(duration);
}

std::string transactionEnergyText(const Transaction& transaction) {
    return toFixedString(getTransactionEnergy(transaction) / 1000.0, 2);
}

std::string transactionDurationText(const Transaction& transaction) {
    return formatDuration(std::chrono::seconds(durationCount(getTransactionDuration(transaction))));
}

std::string transactionPowerText(const Transaction& transaction) {
    return toFixedString(transaction.instantaneousActivePower / 1000.0f, 2);
}

const char* chargingTitleKey(TransactionState transactionState) {
    switch (transactionState) {
        case TransactionState::SuspendedEV: return N_("LABEL_TITLE_SUSPENDED_EV");
        case TransactionState::SuspendedEVSE: return N_("LABEL_TITLE_SUSPENDED_EVSE");
        default: return N_("LABEL_TITLE_CHARGING");
    }
}

int chargingScreenCreate() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    state = ChargingScreenState{};

    const TransactionState current = readUiEvse().transaction.state;
    state.lastState = static_cast<std::uint32_t>(current);
    titleCreate(&state.title, gettext(chargingTitleKey(current)));

    contentCreate(&state.content, nullptr, nullptr);
    lv_obj_t* area = contentGetImageArea(&state.content);

    if (readUiEvse().transaction.batteryLevelLast != -1 ||
        uiModel().getStation().specifications.topology == Topology::DC) {
        batteryCreate(&state.battery, area);
        lv_obj_align(batteryGetObj(&state.battery), LV_ALIGN_TOP_MID, 0, 0);
        state.batteryShown = true;
    }

    infoRowCreate(&state.energyRow, area, assetSource("icons/energy.png").c_str(), gettext("LABEL_CHARGING_ENERGY"),
                  transactionEnergyText(readUiEvse().transaction).c_str(), "kWh");
    if (state.batteryShown) {
        lv_obj_align_to(infoRowGetObj(&state.energyRow), batteryGetObj(&state.battery), LV_ALIGN_OUT_BOTTOM_MID, 0,
                        16);
    } else {
        lv_obj_align(infoRowGetObj(&state.energyRow), LV_ALIGN_TOP_MID, 0, 0);
    }

    infoRowCreate(&state.durationRow, area, assetSource("icons/timer.png").c_str(),
                  gettext("LABEL_CHARGING_DURATION"), transactionDurationText(readUiEvse().transaction).c_str(), "");
    lv_obj_align_to(infoRowGetObj(&state.durationRow), infoRowGetObj(&state.energyRow), LV_ALIGN_OUT_BOTTOM_MID, 0,
                    16);

    infoRowCreate(&state.powerRow, area, assetSource("icons/power_ac.png").c_str(), gettext("LABEL_CHARGING_POWER"),
                  transactionPowerText(readUiEvse().transaction).c_str(), "kW");
    lv_obj_align_to(infoRowGetObj(&state.powerRow), infoRowGetObj(&state.durationRow), LV_ALIGN_OUT_BOTTOM_MID, 0,
                    16);

    LargePillDefinition rows[kPillCount];
    rows[2] = languagePillDefinition();
    rows[3].enabled = true;
    rows[3].style = PillStyleOutline;
    rows[3].icon = assetSource("icons/stop.png");
    rows[3].label = gettext("LABEL_BUTTON_STOPCHARGING");
    rows[3].callback = stopChargingPillCallback;
    createLargePill(&state.pills, screenContainer(), rows);

    state.subscriptionId = subscribeScreenToModel(chargingScreenModelCallback);
    return 0;
}

int chargingScreenDestroy() {
    SPDLOG_LOGGER_TRACE(screenLogger(), "{} called", __func__);
    unsubscribeScreenFromModel(state.subscriptionId);
    return 0;
}

}  // namespace qvn::display
