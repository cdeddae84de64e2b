// Placeholder screens: the screen manager has already made the empty screen container, so a
// screen that is not built yet shows an empty page with the overlay.

#include "Screens.h"

#include <qvn/logging/Logger.h>

namespace qvn::display {

namespace {
const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = qvn::logging::getLogger("quillon");
    return instance;
}
}  // namespace

int authRfidScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int authRfidScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int chargingScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int chargingScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int chargingResultScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int chargingResultScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int languageScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int languageScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int maintenanceScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int maintenanceScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int availableScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int availableScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int rfidInvalidScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int rfidInvalidScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int stopChargingInfoScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int stopChargingInfoScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int chargingConnectVehicleScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int chargingConnectVehicleScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int chargingVehicleConnectedScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int chargingVehicleConnectedScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int chargingDisconnectVehicleScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int chargingDisconnectVehicleScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int maintenanceDetailsScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int maintenanceDetailsScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int emergencyStopScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int emergencyStopScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int unconfiguredScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int unconfiguredScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int terminatingInfoScreenCreate() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

int terminatingInfoScreenDestroy() {
    SPDLOG_LOGGER_TRACE(logger(), "{} called", __func__);
    return 0;
}

}  // namespace qvn::display
