#include "Ui.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include <linux/input-event-codes.h>

#include <qvn/common/time/Timer.h>
#include <qvn/logging/Logger.h>

#include "HmiManager.h"
#include "LvglLock.h"
#include "LvglTick.h"
#include "Overlay.h"
#include "ScreenFlow.h"
#include "Styles.h"

namespace qvn::display {

namespace {

using namespace std::chrono_literals;

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = qvn::logging::getLogger("quillon");
    return instance;
}

std::atomic<IModel*> modelOverride{nullptr};

ScreenSelection& selection() {
    static ScreenSelection instance;
    return instance;
}

ScreenManager& manager() {
    static ScreenManager instance(selection());
    return instance;
}

qvn::common::time::Timer handlerTimer(lvglTimerHandlerTask, 33ms, qvn::common::time::Timer::Recurrence::Periodic);

// Whether LVGL may be driven; cleared under the LVGL lock before LVGL goes down, so that a
// timer callback already on its way does nothing.
bool lvglRunning = false;

std::uint64_t subId = 0;

}  // namespace

IModel& uiModel() {
    IModel* override = modelOverride.load();
    return override != nullptr ? *override : *model();
}

void uiSetModel(IModel* model) { modelOverride.store(model); }

void uiGoToScreen(ScreenId id, bool forceRefresh, bool skipGraceTime) {
    manager().goToScreen(id, forceRefresh, skipGraceTime);
}

void uiGoToTemporaryScreen(ScreenId id) { manager().goToTemporaryScreen(id); }

void uiRefreshScreen() { manager().refreshScreen(); }

void uiRestoreScreenFlow() { manager().restoreScreenFlow(); }

void screensManagerTask() { manager().run(); }

ScreenId uiGetScreenIdForState(TransactionState state) { return selection().screenIdForState(state); }

TransactionState getTransactionState() { return selection().transactionState(); }

void uiSubscriptionCallback(void*) {
    // A throwing subscriber would end the model's notification pass for every later subscriber.
    try {
        manager().onModelChange();
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "UI model callback failed: {}", e.what());
    }
}

void subscribeUiToModel() {
    subId = static_cast<std::uint64_t>(uiModel().subscribe(Subscriber{uiSubscriptionCallback, nullptr}));
    SPDLOG_LOGGER_DEBUG(logger(), "Subscribe return: {}, subId: {}", subId != 0 ? 1 : 0, subId);
}

void lvglTimerHandlerTask() {
    try {
        SPDLOG_LOGGER_DEBUG(logger(), "lvgl timer handler called");
        LvglLockGuard lock;
        if (lvglRunning) lv_timer_handler();
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "lvgl timer handler failed: {}", e.what());
    }
}

namespace {

// The shut-down path, also taken when a start-up step fails: stops whatever of the UI runs, in
// the order that keeps LVGL from being called after the HmiManager is gone. Steps that never ran
// are skipped, so that the exception reaches main with no thread of ours still joinable (which
// would end the program through std::terminate).
void stopUi(std::thread& managerThread, std::unique_ptr<HmiManager>& hmiManager) {
    uiOverlayStop();
    uiOverlayJoin();
    manager().requestStop();
    if (managerThread.joinable()) managerThread.join();
    if (subId != 0) {
        uiModel().unsubscribe(static_cast<int>(subId));
        subId = 0;
    }
    handlerTimer.stop();
    {
        LvglLockGuard lock;
        lvglRunning = false;
    }
    hmiManager.reset();
}

}  // namespace

void uiInit() {
    const HmiManager::ButtonList buttons = {{KEY_LEFT_UP, KEY_LEFT_DOWN}, {KEY_RIGHT_UP, KEY_RIGHT_DOWN}};
    auto hmiManager = std::make_unique<HmiManager>(1024, 600, buttons, getLvglMutex(), 2300, 2301);
    std::thread managerThread;
    try {
        {
            LvglLockGuard lock;
            // LVGL reads the monotonic clock itself: no thread has to wake up to advance it.
            lv_tick_set_cb(lvglTickMilliseconds);
            lvglRunning = true;
        }

        stylesInit();
        manager().setScreenStyle(getScreenStyle());

        managerThread = std::thread(screensManagerTask);

        uiOverlayInit();
        subscribeUiToModel();
        hmiManager->takeOverFromPreviousApplication();

        handlerTimer.start();

        const TransactionState state = getTransactionState();
        SPDLOG_LOGGER_DEBUG(logger(), "TransactionState: {}", static_cast<std::uint32_t>(state));
        manager().goToFlowScreen(uiGetScreenIdForState(state));
    } catch (...) {
        stopUi(managerThread, hmiManager);
        throw;
    }

    ::pause();

    SPDLOG_LOGGER_INFO(logger(), "Application will stop, joining the threads");
    stopUi(managerThread, hmiManager);
}

}  // namespace qvn::display
