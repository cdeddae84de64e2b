#pragma once

// The screen manager and the screen selection as objects, so that the rules can run against
// any model, screen table and grace time. The Ui functions drive one process-wide pair.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "lvgl.h"

#include "IModel.h"
#include "Ui.h"

namespace qvn::display {

using ScreenTable = std::array<ScreenFunctions, kScreenCount>;

// The production table: row 0 is screenNoOp, rows 1 to 15 the screens.
const ScreenTable& defaultScreenTable();

// Maps the station's state to a screen.
class ScreenSelection {
public:
    struct Options {
        std::function<IModel&()> model = [] () -> IModel& { return uiModel(); };
        // How long state preparing waits before it reads the cluster.
        std::chrono::milliseconds preparingDelay{200};
    };

    ScreenSelection() : ScreenSelection(Options{}) {}
    explicit ScreenSelection(Options options) : options_(std::move(options)) {}

    ScreenId screenIdForState(TransactionState state);
    TransactionState transactionState();
    bool waitingForEnergyFlow() const { return waitForEnergyFlow_.load(); }

private:
    IModel& model() { return options_.model(); }

    Options options_;
    // Set at start and when a transaction finishes; cleared when energy flows in state charging.
    std::atomic<bool> waitForEnergyFlow_{true};
};

class ScreenManager {
public:
    struct Options {
        ScreenTable table = defaultScreenTable();
        std::chrono::milliseconds graceTime{1000};
        // The 1024 x 600 container each screen is built into.
        int32_t containerWidth = 1024;
        int32_t containerHeight = 600;
    };

    ScreenManager(ScreenSelection& selection) : ScreenManager(selection, Options{}) {}
    ScreenManager(ScreenSelection& selection, Options options);

    void goToScreen(ScreenId id, bool forceRefresh, bool skipGraceTime);
    // A request of the state flow: dropped while a temporary screen is shown or asked for.
    void goToFlowScreen(ScreenId id);
    void goToTemporaryScreen(ScreenId id);
    void refreshScreen();
    void restoreScreenFlow();
    // The model subscriber's work: maps the state and asks for its screen unless a temporary
    // screen is shown.
    void onModelChange();

    void setScreenStyle(const lv_style_t& style) { screenStyle_ = style; }

    // The manager's loop; returns after requestStop.
    void run();
    void requestStop();

    ScreenId actualScreen() const { return actualScreen_.load(); }
    // No request waits and the manager is not carrying one out (it may be in its grace time).
    bool isIdle() const;
    bool temporaryScreenShown() const;
    ScreenId screenToRestore() const;

private:
    enum class Target { Screen, Current };

    struct Request {
        ScreenId screen = ScreenIdNoScreen;
        Target target = Target::Screen;
        bool temporary = false;
        bool forceRefresh = false;
        bool skipGraceTime = false;
        bool pending() const { return target == Target::Current || screen != ScreenIdNoScreen; }
    };

    // Queues `request` unless a pending temporary-screen request would be lost (or, for a flow
    // request, a temporary screen is shown). Called with mutex_ held; returns whether queued.
    bool queueLocked(const Request& request, bool flow);
    void wakeLocked();
    void switchTo(ScreenId next);
    void graceSleep();
    void setIdle();

    ScreenSelection& selection_;
    const Options options_;
    lv_style_t screenStyle_{};

    // Guards the request slot, the wake flag, the temporary-screen state and stop_. A leaf lock.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool wakePending_ = true;  // the first pass finds no request and waits
    bool stop_ = false;
    Request request_;
    bool temporaryScreenShown_ = false;
    ScreenId screenToRestore_ = ScreenIdNoScreen;
    // True from the destroy of the shown screen until the next screen's create begins: a restore
    // asked for then comes from the screen on its way out.
    bool leavingScreen_ = false;
    bool busy_ = false;  // from taking a request until its switch is done
    // The screen shown or being built: what "the current screen" means to a refresh request.
    std::atomic<ScreenId> currentScreen_{ScreenIdNoScreen};
    std::atomic<ScreenId> actualScreen_{ScreenIdNoScreen};
};

}  // namespace qvn::display
