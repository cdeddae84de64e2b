#pragma once

// The fifteen screens: each one a create and a destroy function, called only by the screen
// manager on its thread (create with the LVGL lock held, destroy without it). Both return 0.

namespace qvn::display {

int authRfidScreenCreate();
int authRfidScreenDestroy();
int chargingScreenCreate();
int chargingScreenDestroy();
int chargingResultScreenCreate();
int chargingResultScreenDestroy();
int languageScreenCreate();
int languageScreenDestroy();
int maintenanceScreenCreate();
int maintenanceScreenDestroy();
int availableScreenCreate();
int availableScreenDestroy();
int rfidInvalidScreenCreate();
int rfidInvalidScreenDestroy();
int stopChargingInfoScreenCreate();
int stopChargingInfoScreenDestroy();
int chargingConnectVehicleScreenCreate();
int chargingConnectVehicleScreenDestroy();
int chargingVehicleConnectedScreenCreate();
int chargingVehicleConnectedScreenDestroy();
int chargingDisconnectVehicleScreenCreate();
int chargingDisconnectVehicleScreenDestroy();
int maintenanceDetailsScreenCreate();
int maintenanceDetailsScreenDestroy();
int emergencyStopScreenCreate();
int emergencyStopScreenDestroy();
int unconfiguredScreenCreate();
int unconfiguredScreenDestroy();
int terminatingInfoScreenCreate();
int terminatingInfoScreenDestroy();

}  // namespace qvn::display
