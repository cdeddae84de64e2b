// The screens that follow the model, driven by a fake model's notifications, and the 30 s
// timeouts of the temporary screens with a shortened period.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LvglLock.h"
#include "TestSupport.h"
#include "helpers/LargePill.h"
#include "screens/ScreenCommon.h"
#include "screens/Screens.h"

namespace qvn::display {
namespace {

using namespace std::chrono_literals;
using test::FakeModel;
using Strings = std::vector<std::string>;
using qvn::common::time::UnixTime;

class ModelFollowing : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureLvgl();
        evse.transaction.state = TransactionState::Charging;
        evse.transaction.energyMeterStart = 0.0;
        evse.transaction.energyMeterLast = 1500.0;
        evse.transaction.timeStart = UnixTime(1700000000.0);
        evse.transaction.timeLast = UnixTime(1700000059.0);
        evse.transaction.instantaneousActivePower = 7400.0f;
        evse.transaction.batteryLevelLast = 20;
        model.setEvse(evse);
        uiSetModel(&model);
        test::RequestLog::instance().take();
    }
    void TearDown() override {
        uiSetModel(nullptr);
        test::RequestLog::instance().take();
    }
    lv_obj_t* show(int (*create)()) {
        lv_obj_t* container = test::prepareScreenContainer();
        create();
        return container;
    }
    FakeModel model;
    Evse evse;
};

TEST_F(ModelFollowing, ChargingScreenRewritesRowsBatteryAndTitle) {
    lv_obj_t* screen = show(chargingScreenCreate);
    EXPECT_EQ(test::viewOf(screen).rowValues, (Strings{"1.50", "00h00m59s", "7.40"}));

    evse.transaction.energyMeterLast = 12346.0;
    evse.transaction.timeLast = UnixTime(1700003725.0);
    evse.transaction.instantaneousActivePower = 11000.0f;
    evse.transaction.batteryLevelLast = 80;
    evse.transaction.state = TransactionState::SuspendedEV;
    model.setEvse(evse);
    model.notify();

    test::ScreenView view = test::viewOf(screen);
    EXPECT_EQ(view.rowValues, (Strings{"12.35", "01h02m05s", "11.00"}));
    EXPECT_EQ(view.title, "LABEL_TITLE_SUSPENDED_EV");
    const auto bars = test::ofClass(screen, &lv_bar_class);
    ASSERT_EQ(bars.size(), 1u);
    test::runLvgl(1000);  // the bar glides to its new value
    EXPECT_EQ(lv_bar_get_value(bars[0]), 83);

    evse.transaction.state = TransactionState::Charging;
    model.setEvse(evse);
    model.notify();
    EXPECT_EQ(test::viewOf(screen).title, "LABEL_TITLE_CHARGING");
    chargingScreenDestroy();
}

TEST_F(ModelFollowing, ChargingScreenWithoutBatteryNeverAddsOne) {
    evse.transaction.batteryLevelLast = -1;
    model.setEvse(evse);
    lv_obj_t* screen = show(chargingScreenCreate);
    evse.transaction.batteryLevelLast = 55;
    model.setEvse(evse);
    model.notify();
    EXPECT_EQ(test::viewOf(screen).bars, 0);
    chargingScreenDestroy();
}

TEST_F(ModelFollowing, ChargingResultRowsFollowTitleStays) {
    lv_obj_t* screen = show(chargingResultScreenCreate);
    evse.transaction.energyMeterLast = 3000.0;
    evse.transaction.timeLast = UnixTime(1700000120.0);
    model.setEvse(evse);
    model.notify();
    const test::ScreenView view = test::viewOf(screen);
    EXPECT_EQ(view.rowValues, (Strings{"3.00", "00h02m00s"}));
    EXPECT_EQ(view.title, "LABEL_TITLE_CHARGINGCOMPLETE");
    EXPECT_EQ(view.contentText, "LABEL_SUBTITLE_CHARGINGCOMPLETE_THANK_YOU");
    chargingResultScreenDestroy();
}

TEST_F(ModelFollowing, DisconnectScreenFollowsTheStopReason) {
    evse.transaction.stopReason = StopReason::Remote;
    model.setEvse(evse);
    lv_obj_t* screen = show(chargingDisconnectVehicleScreenCreate);
    EXPECT_EQ(test::viewOf(screen).contentText,
              "LABEL_SUBTITLE_CHARGINGCOMPLETE_REMOTE\nLABEL_SUBTITLE_CHARGINGCOMPLETE_RETURN_CABLE");

    evse.transaction.stopReason = StopReason::StoppedByEv;
    model.setEvse(evse);
    model.notify();
    EXPECT_EQ(test::viewOf(screen).contentText,
              "LABEL_SUBTITLE_CHARGINGCOMPLETE_STOPPED_BY_EV\nLABEL_SUBTITLE_CHARGINGCOMPLETE_RETURN_CABLE");
    chargingDisconnectVehicleScreenDestroy();
}

TEST_F(ModelFollowing, StopChargingInfoClosesWhenChargingEnds) {
    show(stopChargingInfoScreenCreate);
    model.notify();
    EXPECT_TRUE(test::RequestLog::instance().take().empty());

    evse.transaction.state = TransactionState::Stopping;
    model.setEvse(evse);
    model.notify();
    EXPECT_EQ(test::RequestLog::instance().take(), Strings{"restore"});
    stopChargingInfoScreenDestroy();
    EXPECT_EQ(model.subscriberCount(), 0u);
}

TEST_F(ModelFollowing, StopChargingInfoOpenedWhileSuspendedClosesAtTheFirstChange) {
    evse.transaction.state = TransactionState::SuspendedEVSE;
    model.setEvse(evse);
    show(stopChargingInfoScreenCreate);
    EXPECT_TRUE(test::RequestLog::instance().take().empty());
    model.notify();
    EXPECT_EQ(test::RequestLog::instance().take(), Strings{"restore"});
    stopChargingInfoScreenDestroy();
}

// With EVSE 1 gone the callbacks must neither throw into the model's notification pass nor
// leave the LVGL lock held.
TEST_F(ModelFollowing, CallbacksSurviveAMissingEvse) {
    int (*const creates[])() = {chargingScreenCreate, chargingResultScreenCreate,
                                chargingDisconnectVehicleScreenCreate, stopChargingInfoScreenCreate};
    int (*const destroys[])() = {chargingScreenDestroy, chargingResultScreenDestroy,
                                 chargingDisconnectVehicleScreenDestroy, stopChargingInfoScreenDestroy};
    for (std::size_t i = 0; i < 4; ++i) {
        model.setEvse(evse);
        show(creates[i]);
        model.removeEvse();
        EXPECT_NO_THROW(model.notify());
        { LvglLockGuard lock; }
        destroys[i]();
    }
}

class ScreenTimeouts : public ModelFollowing {
protected:
    void TearDown() override {
        setScreenTimeoutPeriod(kScreenTimeout);
        ModelFollowing::TearDown();
    }
};

TEST_F(ScreenTimeouts, TemporaryScreensCloseThemselves) {
    setScreenTimeoutPeriod(100ms);
    int (*const creates[])() = {languageScreenCreate, maintenanceDetailsScreenCreate, stopChargingInfoScreenCreate};
    int (*const destroys[])() = {languageScreenDestroy, maintenanceDetailsScreenDestroy, stopChargingInfoScreenDestroy};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        show(creates[i]);
        ASSERT_TRUE(test::RequestLog::instance().waitForAny(10s));
        EXPECT_EQ(test::RequestLog::instance().take(), Strings{"restore"});
        destroys[i]();
    }
}

TEST_F(ScreenTimeouts, DestroyStopsTheTimeout) {
    // Only a screen destroyed within its period shows anything: on a slow run (emulation, a
    // loaded machine) the timeout may rightly end it first, so try again with a longer period.
    for (auto period = 100ms; period <= 12800ms; period *= 2) {
        setScreenTimeoutPeriod(period);
        const auto shown = std::chrono::steady_clock::now();
        show(maintenanceDetailsScreenCreate);
        maintenanceDetailsScreenDestroy();
        show(languageScreenCreate);
        languageScreenDestroy();
        if (std::chrono::steady_clock::now() - shown < period) {
            EXPECT_FALSE(test::RequestLog::instance().waitForAny(period + 400ms));
            return;
        }
        test::RequestLog::instance().take();
    }
    FAIL() << "no run destroyed the screens within their period";
}

TEST_F(ScreenTimeouts, MovingTheFocusRestartsTheLanguageTimeout) {
    const auto period = 2000ms;
    setScreenTimeoutPeriod(period);
    show(languageScreenCreate);
    std::this_thread::sleep_for(300ms);

    const auto pressed = std::chrono::steady_clock::now();
    test::keyDown(kKeyRightUp);
    test::runLvgl(33);
    test::keyUp();
    test::runLvgl(66);

    ASSERT_TRUE(test::RequestLog::instance().waitForAny(20s));
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(test::RequestLog::instance().take(), Strings{"restore"});
    // A new full period from the press, not what was left of the first one.
    EXPECT_GE(closed - pressed, period - 50ms);
    languageScreenDestroy();
}

}  // namespace
}  // namespace qvn::display
