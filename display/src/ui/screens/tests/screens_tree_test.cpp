// Every screen and its variants, checked through the LVGL object tree: title, content text and
// picture, extra widgets, info-row values, which pills exist with which style, icon and label,
// and the model subscription.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens/Screens.h"
#include "Styles.h"
#include "TestSupport.h"
#include "helpers/Assets.h"

namespace qvn::display {
namespace {

using test::FakeModel;
using test::PillView;

std::string icon(const char* name) {
    return assetSource((std::string("icons/") + name).c_str());
}
std::string image(const char* name) {
    return assetSource((std::string("images/") + name).c_str());
}

const PillView kLanguagePill{2, 0, icon("languages.png"), "LABEL_BUTTON_LANGUAGE", false};

struct ScreenCase {
    std::string name;
    int (*create)();
    int (*destroy)();
    std::function<void(FakeModel&)> setup;
    std::string title;
    std::uint32_t titleColour;
    bool hasText;
    std::string text;
    std::string picture;
    int spinners;
    int bars;
    std::vector<std::string> rows;
    std::vector<PillView> pills;
    std::size_t subscriptions;
};

Evse chargingEvse() {
    Evse evse;
    evse.transaction.state = TransactionState::Charging;
    evse.transaction.energyMeterStart = 1000.0;
    evse.transaction.energyMeterLast = 2500.0;
    evse.transaction.timeStart = qvn::common::time::UnixTime(1700000000.0);
    evse.transaction.timeLast = qvn::common::time::UnixTime(1700003725.0);
    evse.transaction.instantaneousActivePower = 7400.0f;
    return evse;
}

void withCards(FakeModel& model) {
    Station station;
    station.creditCardPaymentAvailable = true;
    model.setStation(station);
}

void withState(FakeModel& model, TransactionState state) {
    Evse evse = chargingEvse();
    evse.transaction.state = state;
    model.setEvse(evse);
}

void withBatteryLevel(FakeModel& model, int level) {
    Evse evse = chargingEvse();
    evse.transaction.batteryLevelLast = level;
    model.setEvse(evse);
}

void withTopology(FakeModel& model, Topology topology) {
    Station station;
    station.specifications.topology = topology;
    model.setStation(station);
}

void withAuthorizationMode(FakeModel& model, std::uint32_t mode) {
    Cluster cluster;
    cluster.authorizationMode = mode;
    model.setCluster(cluster);
}

void withLastStatus(FakeModel& model, std::uint32_t status) {
    Evse evse;
    evse.authorization.lastStatus = static_cast<AuthorizationStatus>(status);
    model.setEvse(evse);
}

void withStopReason(FakeModel& model, std::uint32_t reason) {
    Evse evse;
    evse.transaction.stopReason = static_cast<StopReason>(reason);
    model.setEvse(evse);
}

qwz::CAlarmUpdate alarm(std::uint32_t level, std::uint64_t count, const char* code) {
    qwz::CAlarmUpdate a;
    a.trigger = qwz::CAlarmTrigger{level, code};
    a.globalCount = count;
    return a;
}

void withSevenAlarms(FakeModel& model) {
    Cluster cluster;
    qwz::CAlarmUpdate noTrigger;
    noTrigger.globalCount = 1000;
    cluster.activeAlarms = {
        alarm(1, 10, "QJ9"),      // 6th
        alarm(3, 1, "CX17"),      // 2nd
        noTrigger,                // 7th: level 0
        alarm(3, 2, "QJ402"),     // 1st
        alarm(2, 5, "QJ10"),      // 3rd
        alarm(1, 11, "qj402"),    // 5th: no prefix, empty line
        alarm(2, 4, "QJ421"),     // 4th
    };
    model.setCluster(cluster);
}


std::vector<ScreenCase> cases() {
    const std::uint32_t dark = kColorDarkSlate;
    const std::uint32_t red = kColorAlertTitle;
    const PillView stopPill{3, 0, icon("stop.png"), "LABEL_BUTTON_STOPCHARGING", false};
    const std::vector<std::string> chargingRows{"1.50", "01h02m05s", "7.40"};
    const std::vector<PillView> chargingPills{kLanguagePill, stopPill};
    const std::vector<PillView> cardPills{
        {0, 3, icon("rfid.png"), "LABEL_BUTTON_RFID", true},
        {1, 1, icon("credit-card.png"), "LABEL_BUTTON_CREDITCARD", false},
        kLanguagePill};
    const std::vector<PillView> mutedCardPills{
        {0, 3, icon("rfid.png"), "LABEL_BUTTON_RFID", true},
        {1, 4, icon("credit-card.png"), "LABEL_BUTTON_CREDITCARD", false},
        kLanguagePill};
    const PillView closeFilled{3, 2, icon("close.png"), "LABEL_BUTTON_CLOSE", false};
    const std::vector<PillView> rfidInvalidPills{kLanguagePill, closeFilled};
    auto none = [](FakeModel&) {};

    std::vector<ScreenCase> all = {
        {"available", availableScreenCreate, availableScreenDestroy, none,
         "LABEL_TITLE_RFIDTAP", dark, false, "", image("cardtap.png"), 0, 0, {}, {kLanguagePill}, 0},
        {"available with cards", availableScreenCreate, availableScreenDestroy, withCards,
         "LABEL_TITLE_RFIDTAP", dark, false, "", image("cardtap.png"), 0, 0, {}, cardPills, 0},
        {"authRfid", authRfidScreenCreate, authRfidScreenDestroy, none,
         "LABEL_TITLE_RFIDAUTH", dark, false, "", image("rfidcard.png"), 1, 0, {}, {kLanguagePill}, 0},
        {"authRfid with cards", authRfidScreenCreate, authRfidScreenDestroy, withCards,
         "LABEL_TITLE_RFIDAUTH", dark, false, "", image("rfidcard.png"), 1, 0, {}, mutedCardPills, 0},
        {"charging AC, no state of charge", chargingScreenCreate, chargingScreenDestroy, none,
         "LABEL_TITLE_CHARGING", dark, false, "", "", 0, 0, chargingRows, chargingPills, 1},
        {"charging with state of charge", chargingScreenCreate, chargingScreenDestroy,
         [](FakeModel& m) { withBatteryLevel(m, 42); },
         "LABEL_TITLE_CHARGING", dark, false, "", "", 0, 1, chargingRows, chargingPills, 1},
        {"charging DC, no state of charge", chargingScreenCreate, chargingScreenDestroy,
         [](FakeModel& m) { withTopology(m, Topology::DC); },
         "LABEL_TITLE_CHARGING", dark, false, "", "", 0, 1, chargingRows, chargingPills, 1},
        {"charging suspended by the EV", chargingScreenCreate, chargingScreenDestroy,
         [](FakeModel& m) { withState(m, TransactionState::SuspendedEV); },
         "LABEL_TITLE_SUSPENDED_EV", dark, false, "", "", 0, 0, chargingRows, chargingPills, 1},
        {"charging suspended by the EVSE", chargingScreenCreate, chargingScreenDestroy,
         [](FakeModel& m) { withState(m, TransactionState::SuspendedEVSE); },
         "LABEL_TITLE_SUSPENDED_EVSE", dark, false, "", "", 0, 0, chargingRows, chargingPills, 1},
        // A station without EVSE 1: the screen is still built whole, from a default record.
        {"charging without EVSE record", chargingScreenCreate, chargingScreenDestroy,
         [](FakeModel& m) { m.removeEvse(); },
         "LABEL_TITLE_CHARGING", dark, false, "", "", 0, 0, {"0.00", "00h00m00s", "0.00"}, chargingPills, 1},
        {"charging result", chargingResultScreenCreate, chargingResultScreenDestroy, none,
         "LABEL_TITLE_CHARGINGCOMPLETE", dark, true, "LABEL_SUBTITLE_CHARGINGCOMPLETE_THANK_YOU", "", 0, 0,
         {"1.50", "01h02m05s"}, {kLanguagePill, {3, 0, icon("select.png"), "LABEL_BUTTON_DONE", false}}, 1},
        {"language", languageScreenCreate, languageScreenDestroy, none,
         "LABEL_TITLE_LANGUAGE", dark, false, "", "", 0, 0, {},
         {{0, 1, icon("up.png"), "LABEL_BUTTON_UP", false},
          {1, 1, icon("down.png"), "LABEL_BUTTON_DOWN", false},
          {2, 0, icon("back.png"), "LABEL_BUTTON_BACK", false},
          {3, 2, icon("select.png"), "LABEL_BUTTON_SELECT", false}}, 0},
        {"maintenance", maintenanceScreenCreate, maintenanceScreenDestroy, none,
         "LABEL_TITLE_MAINTENANCE", red, true, "LABEL_SUBTITLE_MAINTENANCE", image("wrench.png"), 0, 0, {},
         {kLanguagePill, {3, 0, icon("details.png"), "LABEL_BUTTON_DETAILS", false}}, 0},
        {"maintenance details, no alarm", maintenanceDetailsScreenCreate, maintenanceDetailsScreenDestroy, none,
         "LABEL_TITLE_MAINTENANCE_DETAILS", red, true, "", "", 0, 0, {},
         {kLanguagePill, {3, 0, icon("close.png"), "LABEL_BUTTON_CLOSE", false}}, 0},
        {"maintenance details, seven alarms", maintenanceDetailsScreenCreate, maintenanceDetailsScreenDestroy,
         withSevenAlarms, "LABEL_TITLE_MAINTENANCE_DETAILS", red, true,
         "LABEL_SUBTITLE_MAINTENANCE_COMMUNICATION_FAILURE_ERROR\n"
         "LABEL_SUBTITLE_MAINTENANCE_DETAILS_CONTACTOR_ERROR\n"
         "LABEL_SUBTITLE_MAINTENANCE_FALLBACK_CURRENT_MODE_ACTIVATED_WARNING\n"
         "LABEL_SUBTITLE_MAINTENANCE_CSMS_CONNECTION_FAILURE_WARNING\n"
         "\n",
         "", 0, 0, {}, {kLanguagePill, {3, 0, icon("close.png"), "LABEL_BUTTON_CLOSE", false}}, 0},
        {"rfid invalid, blocked", rfidInvalidScreenCreate, rfidInvalidScreenDestroy,
         [](FakeModel& m) { withLastStatus(m, 3); }, "LABEL_TITLE_RFIDINVALID", red, true,
         "LABEL_SUBTITLE_RFIDINVALID_BLOCKED", image("red-exclamation-mark.png"), 0, 0, {}, rfidInvalidPills, 0},
        {"rfid invalid, expired", rfidInvalidScreenCreate, rfidInvalidScreenDestroy,
         [](FakeModel& m) { withLastStatus(m, 4); }, "LABEL_TITLE_RFIDINVALID", red, true,
         "LABEL_SUBTITLE_RFIDINVALID_EXPIRED", image("red-exclamation-mark.png"), 0, 0, {}, rfidInvalidPills, 0},
        {"rfid invalid, invalid", rfidInvalidScreenCreate, rfidInvalidScreenDestroy,
         [](FakeModel& m) { withLastStatus(m, 5); }, "LABEL_TITLE_RFIDINVALID", red, true,
         "LABEL_SUBTITLE_RFIDINVALID_INVALID", image("red-exclamation-mark.png"), 0, 0, {}, rfidInvalidPills, 0},
        {"rfid invalid, concurrent transaction", rfidInvalidScreenCreate, rfidInvalidScreenDestroy,
         [](FakeModel& m) { withLastStatus(m, 6); }, "LABEL_TITLE_RFIDINVALID", red, true,
         "LABEL_SUBTITLE_RFIDINVALID_CONCURRENTTX", image("red-exclamation-mark.png"), 0, 0, {}, rfidInvalidPills, 0},
        {"rfid invalid, accepted: no subtitle", rfidInvalidScreenCreate, rfidInvalidScreenDestroy,
         [](FakeModel& m) { withLastStatus(m, 2); }, "LABEL_TITLE_RFIDINVALID", red, true, "",
         image("red-exclamation-mark.png"), 0, 0, {}, rfidInvalidPills, 0},
        {"rfid invalid, unknown status: no subtitle", rfidInvalidScreenCreate, rfidInvalidScreenDestroy,
         [](FakeModel& m) { withLastStatus(m, 9); }, "LABEL_TITLE_RFIDINVALID", red, true, "",
         image("red-exclamation-mark.png"), 0, 0, {}, rfidInvalidPills, 0},
        {"stop charging info", stopChargingInfoScreenCreate, stopChargingInfoScreenDestroy, none,
         "LABEL_TITLE_STOPCHARGING", dark, false, "", image("cardtap.png"), 0, 0, {},
         {kLanguagePill, {3, 0, icon("cancel.png"), "LABEL_BUTTON_CANCEL", false}}, 1},
        {"connect vehicle, card identification", chargingConnectVehicleScreenCreate,
         chargingConnectVehicleScreenDestroy, [](FakeModel& m) { withAuthorizationMode(m, 2); },
         "LABEL_TITLE_CONNECTVEHICLE", dark, false, "", image("connect-car.png"), 0, 0, {},
         {kLanguagePill, {3, 0, icon("cancel.png"), "LABEL_BUTTON_CANCEL", false}}, 0},
        {"connect vehicle, free charging", chargingConnectVehicleScreenCreate, chargingConnectVehicleScreenDestroy,
         [](FakeModel& m) { withAuthorizationMode(m, 1); }, "LABEL_TITLE_CONNECTVEHICLE", dark, false, "",
         image("connect-car.png"), 0, 0, {}, {kLanguagePill}, 0},
        {"connect vehicle, other mode", chargingConnectVehicleScreenCreate, chargingConnectVehicleScreenDestroy,
         [](FakeModel& m) { withAuthorizationMode(m, 0); }, "LABEL_TITLE_CONNECTVEHICLE", dark, false, "",
         image("connect-car.png"), 0, 0, {}, {kLanguagePill}, 0},
        {"disconnect vehicle, stopped by EV", chargingDisconnectVehicleScreenCreate,
         chargingDisconnectVehicleScreenDestroy, [](FakeModel& m) { withStopReason(m, 21); },
         "LABEL_TITLE_CHARGINGCOMPLETE", dark, true,
         "LABEL_SUBTITLE_CHARGINGCOMPLETE_STOPPED_BY_EV\nLABEL_SUBTITLE_CHARGINGCOMPLETE_RETURN_CABLE",
         image("remove-car.png"), 0, 0, {}, {kLanguagePill}, 1},
        {"disconnect vehicle, vehicle issue", chargingDisconnectVehicleScreenCreate,
         chargingDisconnectVehicleScreenDestroy, [](FakeModel& m) { withStopReason(m, 27); },
         "LABEL_TITLE_CHARGINGCOMPLETE", dark, true,
         "LABEL_SUBTITLE_CHARGINGCOMPLETE_UNKNOW\nLABEL_SUBTITLE_CHARGINGCOMPLETE_RETURN_CABLE",
         image("remove-car.png"), 0, 0, {}, {kLanguagePill}, 1},
        {"vehicle connected", chargingVehicleConnectedScreenCreate, chargingVehicleConnectedScreenDestroy, none,
         "LABEL_TITLE_VEHICLECONNECTED", dark, true, "LABEL_SUBTITLE_CONNECTED", image("car-connected.png"), 0, 0,
         {}, {kLanguagePill}, 0},
        {"emergency stop", emergencyStopScreenCreate, emergencyStopScreenDestroy, none,
         "LABEL_TITLE_EMERGENCYSTOP", dark, true, "LABEL_SUBTITLE_EMERGENCYSTOP", image("emergency-stop.png"), 0, 0,
         {}, {kLanguagePill}, 0},
        {"unconfigured", unconfiguredScreenCreate, unconfiguredScreenDestroy, none,
         "LABEL_TITLE_UNCONFIGURED", dark, true, "LABEL_SUBTITLE_UNCONFIGURED", "", 0, 0, {}, {kLanguagePill}, 0},
        {"terminating info", terminatingInfoScreenCreate, terminatingInfoScreenDestroy, none,
         "LABEL_TITLE_TERMINATING_INFO", dark, false, "", "", 1, 0, {}, {kLanguagePill}, 0},
    };
    return all;
}

std::string describe(const std::vector<PillView>& pills) {
    std::string out;
    for (const PillView& p : pills) {
        out += "[" + std::to_string(p.position) + " style " + std::to_string(p.style) + " " + p.icon + " " + p.label +
               (p.checkMark ? " check" : "") + "] ";
    }
    return out;
}

class ScreenTree : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureLvgl();
        uiSetModel(&model);
        model.setEvse(chargingEvse());
    }
    void TearDown() override {
        uiSetModel(nullptr);
        test::RequestLog::instance().take();
    }
    FakeModel model;
};

TEST_F(ScreenTree, EveryScreenAndVariantBuildsItsTree) {
    for (const ScreenCase& c : cases()) {
        SCOPED_TRACE(c.name);
        FakeModel fresh;
        fresh.setEvse(chargingEvse());
        uiSetModel(&fresh);
        c.setup(fresh);

        lv_obj_t* container = test::prepareScreenContainer();
        EXPECT_EQ(c.create(), 0);

        const test::ScreenView view = test::viewOf(container);
        EXPECT_EQ(view.title, c.title);
        EXPECT_EQ(view.titleColour, c.titleColour);
        EXPECT_EQ(view.hasContentText, c.hasText);
        EXPECT_EQ(view.contentText, c.text);
        EXPECT_EQ(view.contentImage, c.picture);
        EXPECT_EQ(view.spinners, c.spinners);
        EXPECT_EQ(view.bars, c.bars);
        EXPECT_EQ(view.rowValues, c.rows);

        const std::vector<PillView> pills = test::pillsOf(container);
        EXPECT_EQ(describe(pills), describe(c.pills));
        EXPECT_EQ(fresh.subscriberCount(), c.subscriptions);

        EXPECT_EQ(c.destroy(), 0);
        EXPECT_EQ(fresh.subscriberCount(), 0u);
        uiSetModel(&model);
    }
}

TEST_F(ScreenTree, RefreshingAScreenLeavesOneSubscription) {
    for (int i = 0; i < 3; ++i) {
        chargingScreenDestroy();
        test::prepareScreenContainer();
        chargingScreenCreate();
    }
    EXPECT_EQ(model.subscriberCount(), 1u);
    chargingScreenDestroy();
    EXPECT_EQ(model.subscriberCount(), 0u);
}

TEST_F(ScreenTree, BatteryShowsTheStateOfCharge) {
    struct Case { int level; Topology topology; bool shown; int barValue; const char* text; };
    const Case cases[] = {
        {42, Topology::AC, true, 53, "42 %"},
        {-1, Topology::DC, true, 19, "-1 %"},
        {100, Topology::DC, true, 100, "100 %"},
        {-1, Topology::AC, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        withBatteryLevel(model, c.level);
        withTopology(model, c.topology);
        lv_obj_t* container = test::prepareScreenContainer();
        chargingScreenCreate();
        const auto bars = test::ofClass(container, &lv_bar_class);
        ASSERT_EQ(bars.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(lv_bar_get_value(bars[0]), c.barValue);
            bool found = false;
            for (lv_obj_t* label : test::ofClass(bars[0], &lv_label_class)) {
                found = found || test::labelText(label) == c.text;
            }
            EXPECT_TRUE(found);
        }
        chargingScreenDestroy();
    }
}

TEST_F(ScreenTree, LanguageListMarksTheLanguageInForce) {
    model.setEvseLanguageValue("de_DE");
    lv_obj_t* container = test::prepareScreenContainer();
    languageScreenCreate();
    std::vector<std::string> names;
    for (lv_obj_t* label : test::ofClass(container, &lv_label_class)) {
        names.push_back(test::labelText(label));
    }
    for (const char* name : {"Čeština", "Deutsch", "English", "Español", "Français", "Italiano", "Nederlands",
                             "Norsk", "Polski", "Português", "Română", "Türkçe"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    int checkMarks = 0;
    for (lv_obj_t* img : test::ofClass(lv_obj_get_child(container, 1), &lv_image_class)) {
        checkMarks += test::imageSource(img) == icon("select.png") ? 1 : 0;
    }
    EXPECT_EQ(checkMarks, 1);
    languageScreenDestroy();
}

}  // namespace
}  // namespace qvn::display
