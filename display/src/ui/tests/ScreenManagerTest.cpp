// Screen manager rules against a fake model and a recording screen table.

#include <condition_variable>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "ScreenFlow.h"
#include "UiTestSupport.h"

using namespace qvn::display;
using namespace std::chrono_literals;
using uitest::FakeModel;
using uitest::LogCapture;
using uitest::waitFor;

namespace {

// What the screens of the recording table did, and what they do when called.
class Recorder {
public:
    void record(char kind, std::uint32_t id) {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::string(1, kind) + std::to_string(id));
            auto it = hooks_.find(events_.back());
            if (it != hooks_.end()) {
                hook = std::move(it->second);
                hooks_.erase(it);
            }
        }
        if (hook) hook();
    }
    // Runs `hook` once, the next time the screen is created ('c') or destroyed ('d').
    void onceAt(char kind, std::uint32_t id, std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        hooks_[std::string(1, kind) + std::to_string(id)] = std::move(hook);
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::size_t count(const std::string& event) {
        const auto all = events();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), event));
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
        hooks_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
    std::map<std::string, std::function<void()>> hooks_;
};

Recorder& recorder() {
    static Recorder instance;
    return instance;
}

template <std::uint32_t N> int recordCreate() {
    recorder().record('c', N);
    return 0;
}
template <std::uint32_t N> int recordDestroy() {
    recorder().record('d', N);
    return 0;
}
template <std::size_t... I> ScreenTable makeTable(std::index_sequence<I...>) {
    return ScreenTable{{ScreenFunctions{recordCreate<I>, recordDestroy<I>}...}};
}

// A gate a screen function waits at until the test opens it.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        reached_ = true;
        reachedCondition_.notify_all();
        openCondition_.wait(lock, [this] { return open_; });
    }
    bool waitReached() {
        std::unique_lock<std::mutex> lock(mutex_);
        return reachedCondition_.wait_for(lock, 10s, [this] { return reached_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        openCondition_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable reachedCondition_;
    std::condition_variable openCondition_;
    bool reached_ = false;
    bool open_ = false;
};

class ScreenManagerTest : public ::testing::Test {
protected:
    void SetUp() override { recorder().clear(); }

    void start(std::chrono::milliseconds graceTime = 0ms) {
        ScreenSelection::Options selectionOptions;
        selectionOptions.model = [this]() -> IModel& { return model; };
        selectionOptions.preparingDelay = 200ms;
        selection = std::make_unique<ScreenSelection>(selectionOptions);
        ScreenManager::Options options;
        options.table = makeTable(std::make_index_sequence<kScreenCount>{});
        options.graceTime = graceTime;
        manager = std::make_unique<ScreenManager>(*selection, options);
        thread = std::thread([this] { manager->run(); });
        ASSERT_TRUE(waitFor([this] { return manager->isIdle(); }));
    }

    void TearDown() override {
        if (manager) manager->requestStop();
        if (thread.joinable()) thread.join();
        // The active screen keeps a pointer to this manager's screen style.
        LvglLockGuard lock;
        lv_obj_clean(lv_screen_active());
        lv_obj_remove_style_all(lv_screen_active());
    }

    // Waits until the manager has carried out every request.
    bool settle() { return waitFor([this] { return manager->isIdle(); }); }

    void show(ScreenId id) {
        manager->goToScreen(id, false, true);
        ASSERT_TRUE(settle());
        ASSERT_EQ(manager->actualScreen(), id);
    }

    FakeModel model;
    std::unique_ptr<ScreenSelection> selection;
    std::unique_ptr<ScreenManager> manager;
    std::thread thread;
};

}  // namespace

TEST_F(ScreenManagerTest, FirstPassFindsNothingToShow) {
    LogCapture log;
    start();
    EXPECT_EQ(manager->actualScreen(), ScreenIdNoScreen);
    EXPECT_TRUE(recorder().events().empty());
    EXPECT_EQ(log.count("Display wanted is already shown, don't refresh"), 1u);
}

TEST_F(ScreenManagerTest, SwitchDestroysThenCreatesIntoAFreshContainer) {
    start();
    show(ScreenIdAvailable);
    show(ScreenIdCharging);
    EXPECT_EQ(recorder().events(), (std::vector<std::string>{"d0", "c6", "d6", "c2"}));
    LvglLockGuard lock;
    lv_obj_t* screen = lv_screen_active();
    ASSERT_EQ(lv_obj_get_child_count(screen), 1u);
    lv_obj_t* container = lv_obj_get_child(screen, 0);
    lv_obj_update_layout(container);
    EXPECT_EQ(lv_obj_get_width(container), 1024);
    EXPECT_EQ(lv_obj_get_height(container), 600);
}

TEST_F(ScreenManagerTest, NoScreenIsRefused) {
    LogCapture log;
    start();
    manager->goToScreen(ScreenIdNoScreen, true, true);
    manager->refreshScreen();  // nothing shown yet
    ASSERT_TRUE(settle());
    EXPECT_EQ(log.count("ScreenIdNoScreen is not a valid screen id"), 2u);
    EXPECT_TRUE(recorder().events().empty());
}

TEST_F(ScreenManagerTest, NewestRequestWinsAndKeepsEarlierFlags) {
    start(30s);
    Gate gate;
    recorder().onceAt('c', ScreenIdAvailable, [&gate] { gate.wait(); });
    manager->goToScreen(ScreenIdAvailable, false, true);
    ASSERT_TRUE(gate.waitReached());
    manager->goToScreen(ScreenIdCharging, false, true);  // replaced before it is taken
    manager->goToScreen(ScreenIdMaintenance, false, false);
    gate.open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdMaintenance);
    EXPECT_EQ(recorder().count("c2"), 0u);
    // The skip flag of the replaced request still applied: no 30 s grace time now.
    manager->goToScreen(ScreenIdAvailable, false, false);
    EXPECT_TRUE(waitFor([this] { return manager->actualScreen() == ScreenIdAvailable; }));
}

TEST_F(ScreenManagerTest, SameScreenOnlyWithForce) {
    LogCapture log;
    start();
    show(ScreenIdAvailable);
    log.clear();
    manager->goToScreen(ScreenIdAvailable, false, true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(log.count("Display wanted is already shown, don't refresh"), 1u);
    EXPECT_EQ(recorder().count("c6"), 1u);
    manager->goToScreen(ScreenIdAvailable, true, false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder().events(), (std::vector<std::string>{"d0", "c6", "d6", "c6"}));
    EXPECT_EQ(log.count("Screen manager, next: 6, actual: 6, forceRefresh: 1, skipGraceTime: 0"), 1u);
}

TEST_F(ScreenManagerTest, GraceTimeDelaysTheNextSwitchToTheNewestRequest) {
    start(1500ms);
    manager->goToScreen(ScreenIdAvailable, false, false);
    ASSERT_TRUE(waitFor([this] { return manager->actualScreen() == ScreenIdAvailable; }));
    manager->goToScreen(ScreenIdCharging, false, false);
    manager->goToScreen(ScreenIdMaintenance, false, false);
    // Still within the grace time of the first screen.
    EXPECT_EQ(manager->actualScreen(), ScreenIdAvailable);
    ASSERT_TRUE(waitFor([this] { return manager->actualScreen() == ScreenIdMaintenance; }));
    EXPECT_EQ(recorder().count("c2"), 0u);
}

TEST_F(ScreenManagerTest, FlowRequestsStopWhileATemporaryScreenIsShown) {
    start();
    model.setState(TransactionState::Available);  // mode 0: the available screen
    show(ScreenIdAvailable);
    manager->goToTemporaryScreen(ScreenIdLanguage);
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdLanguage);
    model.setState(TransactionState::Stopping);
    manager->onModelChange();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdLanguage);
    manager->restoreScreenFlow();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdTerminatingInfo);
    EXPECT_FALSE(manager->temporaryScreenShown());
}

// Temporary-screen sequences: each step is a request, then the manager settles.
struct Step {
    enum Kind { Flow, Temporary, Restore } kind;
    ScreenId id;
    ScreenId shown;      // expected afterwards
    bool temporary;      // expected flag afterwards
};

struct Sequence {
    const char* name;
    std::uint32_t state;  // EVSE 1's state during the sequence
    std::vector<Step> steps;
};

class TemporaryScreens : public ScreenManagerTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(TemporaryScreens, Sequence) {
    start();
    model.setState(static_cast<TransactionState>(GetParam().state));
    int i = 0;
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
            case Step::Flow:
                manager->goToFlowScreen(step.id);
                break;
            case Step::Temporary:
                manager->goToTemporaryScreen(step.id);
                break;
            case Step::Restore:
                manager->restoreScreenFlow();
                break;
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(manager->actualScreen(), step.shown) << "step " << i;
        EXPECT_EQ(manager->temporaryScreenShown(), step.temporary) << "step " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TemporaryScreens,
    ::testing::Values(
        Sequence{"language_back_to_flow", 3,
                 {{Step::Flow, ScreenIdAvailable, ScreenIdAvailable, false},
                  {Step::Temporary, ScreenIdLanguage, ScreenIdLanguage, true},
                  {Step::Restore, ScreenIdNoScreen, ScreenIdAvailable, false}}},
        Sequence{"language_from_details_returns_to_details", 12,
                 {{Step::Flow, ScreenIdMaintenance, ScreenIdMaintenance, false},
                  {Step::Temporary, ScreenIdMaintenanceDetails, ScreenIdMaintenanceDetails, true},
                  {Step::Temporary, ScreenIdLanguage, ScreenIdLanguage, true},
                  {Step::Restore, ScreenIdNoScreen, ScreenIdMaintenanceDetails, true},
                  {Step::Restore, ScreenIdNoScreen, ScreenIdMaintenance, false}}},
        Sequence{"language_from_stop_info_returns_to_stop_info", 6,
                 {{Step::Flow, ScreenIdCharging, ScreenIdCharging, false},
                  {Step::Temporary, ScreenIdStopChargingInfo, ScreenIdStopChargingInfo, true},
                  {Step::Temporary, ScreenIdLanguage, ScreenIdLanguage, true},
                  {Step::Restore, ScreenIdNoScreen, ScreenIdStopChargingInfo, true},
                  {Step::Restore, ScreenIdNoScreen, ScreenIdChargingVehicleConnected, false}}},
        Sequence{"restore_to_no_screen_keeps_the_temporary_screen", 2,
                 {{Step::Flow, ScreenIdAvailable, ScreenIdAvailable, false},
                  {Step::Temporary, ScreenIdLanguage, ScreenIdLanguage, true},
                  {Step::Restore, ScreenIdNoScreen, ScreenIdLanguage, false},
                  {Step::Flow, ScreenIdCharging, ScreenIdCharging, false}}},
        Sequence{"temporary_screen_asked_again_does_not_remember_itself", 3,
                 {{Step::Flow, ScreenIdCharging, ScreenIdCharging, false},
                  {Step::Temporary, ScreenIdStopChargingInfo, ScreenIdStopChargingInfo, true},
                  {Step::Temporary, ScreenIdStopChargingInfo, ScreenIdStopChargingInfo, true},
                  {Step::Restore, ScreenIdNoScreen, ScreenIdAvailable, false}}}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// The language pill pressed on the stop-charging info while that screen's timeout restores the
// flow: the restore of the screen on its way out is ignored and the flow resumes later.
TEST_F(ScreenManagerTest, RestoreFromAScreenBeingReplacedIsIgnored) {
    start();
    model.setState(TransactionState::Available);
    show(ScreenIdCharging);
    manager->goToTemporaryScreen(ScreenIdStopChargingInfo);
    ASSERT_TRUE(settle());

    Gate gate;
    recorder().onceAt('d', ScreenIdStopChargingInfo, [&gate] { gate.wait(); });
    manager->goToTemporaryScreen(ScreenIdLanguage);
    ASSERT_TRUE(gate.waitReached());
    manager->restoreScreenFlow();  // the timeout of the screen being destroyed
    gate.open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdLanguage);
    EXPECT_EQ(manager->screenToRestore(), ScreenIdStopChargingInfo);

    manager->restoreScreenFlow();  // back pill of the language screen
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdStopChargingInfo);
    EXPECT_NE(manager->screenToRestore(), ScreenIdStopChargingInfo);
    manager->restoreScreenFlow();  // cancel pill: the flow resumes
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdAvailable);
    EXPECT_FALSE(manager->temporaryScreenShown());
}

TEST_F(ScreenManagerTest, RestoreWhileATemporaryScreenIsPendingIsIgnored) {
    start();
    model.setState(TransactionState::Available);
    show(ScreenIdCharging);
    manager->goToTemporaryScreen(ScreenIdStopChargingInfo);
    ASSERT_TRUE(settle());

    Gate gate;
    recorder().onceAt('c', ScreenIdMaintenance, [&gate] { gate.wait(); });
    manager->goToScreen(ScreenIdMaintenance, true, true);  // keeps the manager busy
    ASSERT_TRUE(gate.waitReached());
    manager->goToTemporaryScreen(ScreenIdLanguage);
    manager->restoreScreenFlow();
    gate.open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdLanguage);
    EXPECT_TRUE(manager->temporaryScreenShown());
}

// A refresh asked for while a switch is under way rebuilds the new screen, not the old one.
TEST_F(ScreenManagerTest, RefreshResolvesTheCurrentScreenWhenTaken) {
    start();
    show(ScreenIdAvailable);
    Gate gate;
    recorder().onceAt('c', ScreenIdLanguage, [&gate] { gate.wait(); });
    manager->goToTemporaryScreen(ScreenIdLanguage);
    ASSERT_TRUE(gate.waitReached());
    manager->refreshScreen();
    gate.open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdLanguage);
    EXPECT_EQ(recorder().events(), (std::vector<std::string>{"d0", "c6", "d6", "c4", "d4", "c4"}));
}

// Choosing a language: the select pill restores the flow, then the language change refreshes.
TEST_F(ScreenManagerTest, RefreshAfterRestoreDoesNotBringTheLanguageScreenBack) {
    start();
    model.setState(TransactionState::Available);
    show(ScreenIdAvailable);
    manager->goToTemporaryScreen(ScreenIdLanguage);
    ASSERT_TRUE(settle());
    recorder().clear();
    Gate gate;
    recorder().onceAt('d', ScreenIdLanguage, [&gate] { gate.wait(); });
    manager->restoreScreenFlow();
    ASSERT_TRUE(gate.waitReached());
    manager->refreshScreen();
    gate.open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdAvailable);
    EXPECT_EQ(recorder().count("c4"), 0u);
}

TEST_F(ScreenManagerTest, FlowRequestNeverReplacesAPendingTemporaryScreen) {
    start();
    model.setState(TransactionState::Stopping);
    show(ScreenIdCharging);
    Gate gate;
    recorder().onceAt('c', ScreenIdMaintenance, [&gate] { gate.wait(); });
    manager->goToScreen(ScreenIdMaintenance, true, true);
    ASSERT_TRUE(gate.waitReached());
    manager->goToTemporaryScreen(ScreenIdLanguage);
    manager->goToFlowScreen(ScreenIdTerminatingInfo);
    manager->goToScreen(ScreenIdTerminatingInfo, false, false);
    gate.open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdLanguage);
    EXPECT_EQ(recorder().count("c15"), 0u);
    manager->restoreScreenFlow();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdTerminatingInfo);
}

// The model callback checks the flag, then maps (state preparing sleeps 200 ms): a temporary
// screen asked for meanwhile wins.
TEST_F(ScreenManagerTest, TemporaryScreenAskedDuringTheMappingWins) {
    start();
    model.edit([](Station&, Cluster& c, std::map<std::uint32_t, Evse>& e) {
        c.authorizationMode = 2;
        e[1].transaction.state = TransactionState::Preparing;
        e[1].authorization.pending = true;
    });
    show(ScreenIdAvailable);
    std::thread callback([this] { manager->onModelChange(); });
    manager->goToTemporaryScreen(ScreenIdLanguage);
    callback.join();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdLanguage);
    EXPECT_EQ(recorder().count("c1"), 0u);
}

TEST_F(ScreenManagerTest, FailingCreateReleasesTheLockAndTheManagerGoesOn) {
    LogCapture log;
    start();
    recorder().onceAt('c', ScreenIdCharging, [] { throw std::runtime_error("broken screen"); });
    manager->goToScreen(ScreenIdCharging, false, true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(log.count("Create of screen 2 failed: broken screen"), 1u);
    {
        auto mutex = getLvglMutex();
        ASSERT_TRUE(mutex->try_lock());
        mutex->unlock();
    }
    show(ScreenIdAvailable);
    EXPECT_EQ(recorder().count("d2"), 1u);  // the broken screen is still destroyed
}

TEST_F(ScreenManagerTest, ModelCallbackRequestsTheStateScreen) {
    LogCapture log;
    start();
    model.setState(TransactionState::Finishing);
    manager->onModelChange();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdChargingResult);
    EXPECT_EQ(log.count("VRX callback, state: 10\n"), 1u);
    model.setState(static_cast<TransactionState>(2));
    manager->onModelChange();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager->actualScreen(), ScreenIdChargingResult);
    EXPECT_EQ(log.count("ScreenIdNoScreen is not a valid screen id"), 1u);
}

namespace {

// A keypad fed by the test: each queued press is reported pressed on one read, released on the next.
std::atomic<int> queuedPresses{0};
std::atomic<int> keysHandled{0};

void readKeypad(lv_indev_t*, lv_indev_data_t* data) {
    static bool down = false;
    data->key = 615;  // KEY_RIGHT_DOWN
    if (down) {
        down = false;
    } else if (queuedPresses.load() > 0) {
        --queuedPresses;
        down = true;
    }
    data->state = down ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

// A side key on every screen: it opens the language screen, and closes it again.
void onKey(lv_event_t* event) {
    auto* manager = static_cast<ScreenManager*>(lv_event_get_user_data(event));
    if (manager->actualScreen() == ScreenIdLanguage) {
        manager->restoreScreenFlow();
    } else {
        manager->goToTemporaryScreen(ScreenIdLanguage);
    }
    ++keysHandled;
}

}  // namespace

// Keys read inside the LVGL handler (LVGL lock held) ask for screens while the model's thread
// maps states and the manager builds screens.
TEST_F(ScreenManagerTest, KeysModelChangesAndSwitchesRunTogether) {
    start();
    model.setState(TransactionState::Available);
    lv_indev_t* keypad = nullptr;
    {
        LvglLockGuard lock;
        keypad = lv_indev_create();
        lv_indev_set_type(keypad, LV_INDEV_TYPE_KEYPAD);
        lv_indev_set_read_cb(keypad, readKeypad);
        lv_indev_set_group(keypad, lv_group_get_default());
    }
    // Every screen the keys move between takes the keys when it is built (create runs under the
    // LVGL lock); each hook arms itself again for the next build of its screen.
    std::atomic<bool> running{true};
    std::function<void(ScreenId)> bindKeysOn;
    bindKeysOn = [this, &bindKeysOn](ScreenId id) {
        recorder().onceAt('c', id, [this, &bindKeysOn, id] {
            lv_obj_t* container = lv_obj_get_child(lv_screen_active(), 0);
            lv_group_add_obj(lv_group_get_default(), container);
            lv_group_focus_obj(container);
            lv_obj_add_event_cb(container, onKey, LV_EVENT_KEY, manager.get());
            bindKeysOn(id);
        });
    };
    bindKeysOn(ScreenIdLanguage);
    bindKeysOn(ScreenIdAvailable);
    // A press reaches a screen only once that screen is built and holds the keypad's focus.
    const auto keysReachTheScreen = [this] {
        if (!manager->isIdle()) return false;
        LvglLockGuard lock;
        lv_obj_t* container = lv_obj_get_child(lv_screen_active(), 0);
        return container != nullptr && lv_group_get_focused(lv_group_get_default()) == container;
    };
    std::thread handler([&] {
        while (running) {
            {
                LvglLockGuard lock;
                lv_tick_inc(10);
                lv_timer_handler();
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    std::thread modelThread([&] {
        while (running) {
            model.notify();
            manager->onModelChange();
            std::this_thread::sleep_for(3ms);
        }
    });

    manager->goToFlowScreen(ScreenIdAvailable);
    for (int i = 0; i < 12; ++i) {
        if (!waitFor(keysReachTheScreen)) {
            ADD_FAILURE() << "no screen takes press " << i;
            break;
        }
        const int before = keysHandled.load();
        queuedPresses = 1;
        EXPECT_TRUE(waitFor([&] { return keysHandled.load() > before; })) << "press " << i;
    }
    running = false;
    handler.join();
    modelThread.join();
    recorder().clear();  // its hooks refer to this test's locals
    ASSERT_TRUE(settle());
    // Twelve presses: back where the flow is.
    EXPECT_EQ(manager->actualScreen(), ScreenIdAvailable);
    EXPECT_FALSE(manager->temporaryScreenShown());
    LvglLockGuard lock;
    lv_indev_delete(keypad);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new uitest::LvglEnvironment);
    return RUN_ALL_TESTS();
}
