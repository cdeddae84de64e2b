#include "ScreenFlow.h"

#include <exception>
#include <thread>

#include <qvn/logging/Logger.h>

#include "LvglLock.h"
#include "screens/Screens.h"

namespace qvn::display {

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = qvn::logging::getLogger("quillon");
    return instance;
}

constexpr std::uint32_t kServicing = 2;
constexpr std::uint32_t kModeNoIdentification = 1;
constexpr std::uint32_t kModeCard = 2;
constexpr std::uint32_t kErrorEmergencyStop = 0x40;

bool isRejected(AuthorizationStatus status) {
    switch (status) {
        case AuthorizationStatus::Blocked:
        case AuthorizationStatus::Expired:
        case AuthorizationStatus::Invalid:
        case AuthorizationStatus::ConcurrentTx:
            return true;
        default:
            return false;
    }
}

}  // namespace

const ScreenTable& defaultScreenTable() {
    static const ScreenTable table = {{
        {screenNoOp, screenNoOp},
        {authRfidScreenCreate, authRfidScreenDestroy},
        {chargingScreenCreate, chargingScreenDestroy},
        {chargingResultScreenCreate, chargingResultScreenDestroy},
        {languageScreenCreate, languageScreenDestroy},
        {maintenanceScreenCreate, maintenanceScreenDestroy},
        {availableScreenCreate, availableScreenDestroy},
        {rfidInvalidScreenCreate, rfidInvalidScreenDestroy},
        {stopChargingInfoScreenCreate, stopChargingInfoScreenDestroy},
        {chargingConnectVehicleScreenCreate, chargingConnectVehicleScreenDestroy},
        {chargingVehicleConnectedScreenCreate, chargingVehicleConnectedScreenDestroy},
        {chargingDisconnectVehicleScreenCreate, chargingDisconnectVehicleScreenDestroy},
        {maintenanceDetailsScreenCreate, maintenanceDetailsScreenDestroy},
        {emergencyStopScreenCreate, emergencyStopScreenDestroy},
        {unconfiguredScreenCreate, unconfiguredScreenDestroy},
        {terminatingInfoScreenCreate, terminatingInfoScreenDestroy},
    }};
    return table;
}

int screenNoOp() { return 0; }

// ---------------------------------------------------------------------------------------------
// Screen selection

TransactionState ScreenSelection::transactionState() {
    try {
        return model().getEvse(1).transaction.state;
    } catch (const std::exception&) {
        SPDLOG_LOGGER_ERROR(logger(), "Failed to get TransactionState for EVSE {}", 1);
        return TransactionState{};
    }
}

ScreenId ScreenSelection::screenIdForState(TransactionState state) {
    if (model().getStation().evseCount == 0) {
        SPDLOG_LOGGER_TRACE(logger(), "Station is unconfigured because there are no EVSEs");
        return ScreenIdUnconfigured;
    }
    if (model().getStation().operatingStatus == kServicing) {
        SPDLOG_LOGGER_INFO(logger(), "Operating Status is servicing changing to Maintenance screen");
        return ScreenIdMaintenance;
    }

    ScreenId result = ScreenIdNoScreen;
    const auto value = static_cast<std::uint32_t>(state);
    switch (value) {
        case 0:
        case 1:
        case 12:
            result = ScreenIdMaintenance;
            break;
        case 3:
            result = model().getCluster().authorizationMode == kModeNoIdentification ? ScreenIdChargingConnectVehicle
                                                                                      : ScreenIdAvailable;
            break;
        case 4:
            std::this_thread::sleep_for(options_.preparingDelay);
            if (model().getCluster().authorizationMode != kModeCard) {
                result = ScreenIdNoScreen;
            } else if (isRejected(model().getEvse(1).authorization.lastStatus)) {
                result = ScreenIdRfidInvalid;
            } else if (model().getEvse(1).authorization.pending) {
                result = ScreenIdAuthRfid;
            } else {
                result = ScreenIdAvailable;
            }
            break;
        case 5:
            result = model().getEvse(1).cableConnected ? ScreenIdChargingVehicleConnected
                                                       : ScreenIdChargingConnectVehicle;
            break;
        case 6:
            if (!waitForEnergyFlow_.load()) {
                result = ScreenIdCharging;
            } else {
                const Evse evse = model().getEvse(1);
                const double energy = evse.transaction.energyMeterLast - evse.transaction.energyMeterStart;
                if (energy > 0 && evse.transaction.instantaneousActivePower > 0 &&
                    evse.transaction.batteryLevelLast >= 0) {
                    waitForEnergyFlow_.store(false);
                    result = ScreenIdCharging;
                } else {
                    result = ScreenIdChargingVehicleConnected;
                }
            }
            break;
        case 7:
        case 8:
            result = ScreenIdCharging;
            break;
        case 9:
            result = ScreenIdTerminatingInfo;
            break;
        case 10:
            waitForEnergyFlow_.store(true);
            result = ScreenIdChargingResult;
            break;
        case 11:
            result = (model().getStation().errors & kErrorEmergencyStop) != 0 ? ScreenIdEmergencyStop
                                                                             : ScreenIdMaintenance;
            break;
        case 13:
            result = ScreenIdChargingDisconnectVehicle;
            break;
        default:  // 2 (reserved) and values above 13
            SPDLOG_LOGGER_ERROR(logger(), "Transaction state received from vrx ({}) is not supported by UI\n", state);
            result = ScreenIdNoScreen;
            break;
    }
    SPDLOG_LOGGER_DEBUG(logger(), "State: {}, ScreenId: {}", state, static_cast<std::uint32_t>(result));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Screen manager

ScreenManager::ScreenManager(ScreenSelection& selection, Options options)
    : selection_(selection), options_(std::move(options)) {}

bool ScreenManager::queueLocked(const Request& request, bool flow) {
    if (flow && temporaryScreenShown_) {
        // The check of the flag and the request are one step: a flow request never overtakes a
        // temporary screen that was asked for meanwhile.
        SPDLOG_LOGGER_DEBUG(logger(), "Temporary screen shown, screen {} not requested",
                            static_cast<std::uint32_t>(request.screen));
        return false;
    }
    if (request_.temporary && !request.temporary) {
        // Replacing a temporary screen that was asked for would leave the flow frozen (the flag is
        // set, but the screen that ends it would never come). A refresh still applies to it.
        request_.forceRefresh = request_.forceRefresh || request.forceRefresh;
        SPDLOG_LOGGER_DEBUG(logger(), "Temporary screen {} pending, screen {} not requested",
                            static_cast<std::uint32_t>(request_.screen), static_cast<std::uint32_t>(request.screen));
        wakeLocked();
        return false;
    }
    if (request.target == Target::Current && request_.pending()) {
        // A refresh of "the current screen" while another screen is asked for: that one is the
        // screen that will be current, and it is built anew anyway.
        request_.forceRefresh = true;
        request_.skipGraceTime = request_.skipGraceTime || request.skipGraceTime;
        wakeLocked();
        return true;
    }
    request_.screen = request.screen;
    request_.target = request.target;
    request_.temporary = request.temporary;
    request_.forceRefresh = request_.forceRefresh || request.forceRefresh;
    request_.skipGraceTime = request_.skipGraceTime || request.skipGraceTime;
    wakeLocked();
    return true;
}

void ScreenManager::wakeLocked() {
    wakePending_ = true;
    wake_.notify_all();
}

void ScreenManager::goToScreen(ScreenId id, bool forceRefresh, bool skipGraceTime) {
    SPDLOG_LOGGER_TRACE(logger(), "Ask next screen: {}", static_cast<std::uint32_t>(id));
    if (id == ScreenIdNoScreen) {
        SPDLOG_LOGGER_ERROR(logger(), "ScreenIdNoScreen is not a valid screen id");
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    queueLocked(Request{id, Target::Screen, false, forceRefresh, skipGraceTime}, false);
}

void ScreenManager::goToFlowScreen(ScreenId id) {
    SPDLOG_LOGGER_TRACE(logger(), "Ask next screen: {}", static_cast<std::uint32_t>(id));
    if (id == ScreenIdNoScreen) {
        SPDLOG_LOGGER_ERROR(logger(), "ScreenIdNoScreen is not a valid screen id");
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    queueLocked(Request{id, Target::Screen, false, false, false}, true);
}

void ScreenManager::goToTemporaryScreen(ScreenId id) {
    SPDLOG_LOGGER_TRACE(logger(), "Ask next screen: {}", static_cast<std::uint32_t>(id));
    if (id == ScreenIdNoScreen) {
        SPDLOG_LOGGER_ERROR(logger(), "ScreenIdNoScreen is not a valid screen id");
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    temporaryScreenShown_ = true;
    // The screen to restore is taken by the manager when it carries the request out: only then
    // is it known which screen the temporary one replaces.
    queueLocked(Request{id, Target::Screen, true, false, true}, false);
}

void ScreenManager::refreshScreen() {
    std::unique_lock<std::mutex> lock(mutex_);
    const ScreenId current = request_.pending() && request_.target == Target::Screen ? request_.screen
                                                                                     : currentScreen_.load();
    SPDLOG_LOGGER_TRACE(logger(), "Ask next screen: {}", static_cast<std::uint32_t>(current));
    if (current == ScreenIdNoScreen) {
        lock.unlock();
        SPDLOG_LOGGER_ERROR(logger(), "ScreenIdNoScreen is not a valid screen id");
        return;
    }
    queueLocked(Request{ScreenIdNoScreen, Target::Current, false, true, false}, false);
}

void ScreenManager::restoreScreenFlow() {
    ScreenId taken = ScreenIdNoScreen;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (leavingScreen_ || request_.temporary) {
            // Asked for by a screen that is being replaced (its pill, timeout or model callback
            // fired while it goes): the screen that replaces it decides when the flow resumes.
            SPDLOG_LOGGER_DEBUG(logger(), "Restore screen flow ignored, the screen is being replaced");
            return;
        }
        taken = screenToRestore_;
        temporaryScreenShown_ = false;
        screenToRestore_ = ScreenIdNoScreen;
    }
    if (taken == ScreenIdStopChargingInfo || taken == ScreenIdMaintenanceDetails) {
        goToTemporaryScreen(taken);
        return;
    }
    const TransactionState state = selection_.transactionState();
    SPDLOG_LOGGER_DEBUG(logger(), "Restore screen flow, state: {}", static_cast<std::uint32_t>(state));
    const ScreenId id = selection_.screenIdForState(state);
    SPDLOG_LOGGER_TRACE(logger(), "Ask next screen: {}", static_cast<std::uint32_t>(id));
    if (id == ScreenIdNoScreen) {
        SPDLOG_LOGGER_ERROR(logger(), "ScreenIdNoScreen is not a valid screen id");
        return;
    }
    // A flow request: should a temporary screen have been asked for during the mapping, it stays.
    std::lock_guard<std::mutex> lock(mutex_);
    queueLocked(Request{id, Target::Screen, false, false, true}, true);
}

void ScreenManager::onModelChange() {
    const TransactionState state = selection_.transactionState();
    SPDLOG_LOGGER_DEBUG(logger(), "VRX callback, state: {}\n", static_cast<std::uint32_t>(state));
    if (temporaryScreenShown()) return;
    goToFlowScreen(selection_.screenIdForState(state));
}

void ScreenManager::setIdle() {
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
    leavingScreen_ = false;
}

bool ScreenManager::isIdle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !busy_ && !wakePending_ && !request_.pending();
}

bool ScreenManager::temporaryScreenShown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return temporaryScreenShown_;
}

ScreenId ScreenManager::screenToRestore() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return screenToRestore_;
}

void ScreenManager::requestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    wake_.notify_all();
}

void ScreenManager::run() {
    for (;;) {
        try {
            Request request;
            ScreenId next = ScreenIdNoScreen;
            const ScreenId actual = actualScreen_.load();
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return wakePending_ || stop_; });
                if (stop_) return;
                wakePending_ = false;
                busy_ = true;
                request = request_;
                request_ = Request{};
                next = request.target == Target::Current ? actual : request.screen;
                if (request.temporary && next != actual) screenToRestore_ = actual;
                if (next != ScreenIdNoScreen && (next != actual || request.forceRefresh)) {
                    leavingScreen_ = true;
                    currentScreen_.store(next);
                }
            }
            SPDLOG_LOGGER_DEBUG(logger(), "Screen manager, start working");
            SPDLOG_LOGGER_DEBUG(logger(), "Screen manager, next: {}, actual: {}, forceRefresh: {}, skipGraceTime: {}",
                                static_cast<std::uint32_t>(next), static_cast<std::uint32_t>(actual),
                                request.forceRefresh ? 1 : 0, request.skipGraceTime ? 1 : 0);
            if (next == actual && !request.forceRefresh) {
                SPDLOG_LOGGER_DEBUG(logger(), "Display wanted is already shown, don't refresh");
                setIdle();
                continue;
            }
            if (next == ScreenIdNoScreen) {
                setIdle();
                continue;
            }
            SPDLOG_LOGGER_DEBUG(logger(), "Clean actual screen and display next one");
            switchTo(next);
            setIdle();
            if (!request.forceRefresh && !request.skipGraceTime) graceSleep();
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_ERROR(logger(), "Screen manager: {}", e.what());
            setIdle();
        } catch (...) {
            SPDLOG_LOGGER_ERROR(logger(), "Screen manager: unknown exception");
            setIdle();
        }
    }
}

void ScreenManager::switchTo(ScreenId next) {
    const ScreenId previous = actualScreen_.load();
    try {
        options_.table[previous].destroy();
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "Destroy of screen {} failed: {}", static_cast<std::uint32_t>(previous), e.what());
    }
    try {
        {
            LvglLockGuard lock;
            lv_obj_clean(lv_screen_active());
        }
        {
            LvglLockGuard lock;
            lv_obj_add_style(lv_screen_active(), &screenStyle_, 0);
        }
        {
            LvglLockGuard lock;
            lv_obj_t* container = lv_obj_create(lv_screen_active());
            lv_obj_remove_style_all(container);
            lv_obj_set_size(container, options_.containerWidth, options_.containerHeight);
            lv_obj_align(container, LV_ALIGN_CENTER, 0, 0);
            {
                std::lock_guard<std::mutex> stateLock(mutex_);
                leavingScreen_ = false;
            }
            options_.table[next].create();
        }
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "Create of screen {} failed: {}", static_cast<std::uint32_t>(next), e.what());
    }
    {
        std::lock_guard<std::mutex> stateLock(mutex_);
        leavingScreen_ = false;
    }
    // Even a screen whose create failed counts as shown, so that its destroy runs next time.
    actualScreen_.store(next);
}

void ScreenManager::graceSleep() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Requests made meanwhile wait in the request slot; only a stop cuts the grace time short.
    wake_.wait_for(lock, options_.graceTime, [this] { return stop_; });
}

}  // namespace qvn::display
