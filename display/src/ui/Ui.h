#pragma once

// The display program's UI: start-up, the screen manager with its temporary screens, and the
// choice of the screen from the station's state. Every request function may be called from any
// thread, also with the LVGL lock held.

#include <cstdint>

#include "IModel.h"
#include "Records.h"

namespace qvn::display {

// Index of the screen table.
enum ScreenId : std::uint32_t {
    ScreenIdNoScreen = 0,
    ScreenIdAuthRfid = 1,
    ScreenIdCharging = 2,
    ScreenIdChargingResult = 3,
    ScreenIdLanguage = 4,
    ScreenIdMaintenance = 5,
    ScreenIdAvailable = 6,
    ScreenIdRfidInvalid = 7,
    ScreenIdStopChargingInfo = 8,
    ScreenIdChargingConnectVehicle = 9,
    ScreenIdChargingVehicleConnected = 10,
    ScreenIdChargingDisconnectVehicle = 11,
    ScreenIdMaintenanceDetails = 12,
    ScreenIdEmergencyStop = 13,
    ScreenIdUnconfigured = 14,
    ScreenIdTerminatingInfo = 15,
};
inline constexpr std::uint32_t kScreenCount = 16;

struct ScreenFunctions {
    int (*create)();
    int (*destroy)();
};

// Brings the UI up, waits for a signal, then shuts the UI down.
void uiInit();

// Queues a request for the screen (the newest request not yet taken wins; the flags of
// replaced requests stay set) and wakes the screen manager. ScreenIdNoScreen is refused.
void uiGoToScreen(ScreenId id, bool forceRefresh, bool skipGraceTime);
// Shows the screen as a temporary screen: model changes no longer move the display until
// uiRestoreScreenFlow; the screen shown when the manager takes the request is remembered.
void uiGoToTemporaryScreen(ScreenId id);
// Rebuilds the screen that is shown (or about to be shown) when the manager takes the request.
void uiRefreshScreen();
// Ends a temporary screen: shows the remembered stop-charging-info or maintenance-details
// screen again, or the screen of the current state.
void uiRestoreScreenFlow();

// Body of the screen-manager thread; returns once shut-down asks it to stop.
void screensManagerTask();
int screenNoOp();

// The screen for EVSE 1's transaction state (ScreenIdNoScreen: keep the shown screen). May sleep
// 200 ms (state preparing).
ScreenId uiGetScreenIdForState(TransactionState state);
// EVSE 1's transaction state; 0 when the model holds no record for it.
TransactionState getTransactionState();
// The UI's model subscriber.
void uiSubscriptionCallback(void* userData);
void subscribeUiToModel();

void lvglTimerHandlerTask();

// The model the UI works on: the process's model unless a test set another one.
IModel& uiModel();
// Test seam: makes the UI use `model` (null: the process's model again). Set it before the UI
// starts and reset it after the UI has stopped.
void uiSetModel(IModel* model);

}  // namespace qvn::display
