// Side-key routing through a scripted keypad: which model action or screen request each key
// causes on each screen, on the press, while held (repeats) and on the release.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "helpers/LargePill.h"
#include "screens/Screens.h"

namespace qvn::display {
namespace {

using test::FakeModel;
using Strings = std::vector<std::string>;

struct KeyCase {
    std::string name;
    int (*create)();
    int (*destroy)();
    std::function<void(FakeModel&)> setup;
    std::uint32_t key;
    Strings actions;   // model actions after one press
    Strings requests;  // screen requests after one press
};

void mode(FakeModel& model, std::uint32_t authorizationMode) {
    Cluster cluster;
    cluster.authorizationMode = authorizationMode;
    model.setCluster(cluster);
}

void origin(FakeModel& model, std::uint32_t value) {
    Evse evse = model.evse();
    evse.transaction.origin = value;
    model.setEvse(evse);
}

void cards(FakeModel& model) {
    Station station;
    station.creditCardPaymentAvailable = true;
    model.setStation(station);
}

const std::string kToLanguage = "temporary:" + std::to_string(ScreenIdLanguage);

std::vector<KeyCase> keyCases() {
    auto none = [](FakeModel&) {};
    return {
        {"available: language", availableScreenCreate, availableScreenDestroy, cards, kKeyLeftDown, {}, {kToLanguage}},
        {"available: rfid pill has no action", availableScreenCreate, availableScreenDestroy, cards, kKeyLeftUp, {}, {}},
        {"available: card pill has no action", availableScreenCreate, availableScreenDestroy, cards, kKeyRightUp, {}, {}},
        {"available: no pill bottom right", availableScreenCreate, availableScreenDestroy, cards, kKeyRightDown, {}, {}},
        {"available: other key", availableScreenCreate, availableScreenDestroy, cards, 30, {}, {}},
        {"authRfid: language", authRfidScreenCreate, authRfidScreenDestroy, cards, kKeyLeftDown, {}, {kToLanguage}},
        {"authRfid: card pill has no action", authRfidScreenCreate, authRfidScreenDestroy, cards, kKeyRightUp, {}, {}},
        {"charging, free mode: stop", chargingScreenCreate, chargingScreenDestroy,
         [](FakeModel& m) { mode(m, 1); origin(m, 1); }, kKeyRightDown, {"stopCharging:1"}, {}},
        {"charging, card mode, card origin: stop info", chargingScreenCreate, chargingScreenDestroy,
         [](FakeModel& m) { mode(m, 2); origin(m, 1); }, kKeyRightDown, {},
         {"temporary:" + std::to_string(ScreenIdStopChargingInfo)}},
        {"charging, card mode, other origin: stop", chargingScreenCreate, chargingScreenDestroy,
         [](FakeModel& m) { mode(m, 2); origin(m, 0); }, kKeyRightDown, {"stopCharging:1"}, {}},
        {"charging: language", chargingScreenCreate, chargingScreenDestroy, none, kKeyLeftDown, {}, {kToLanguage}},
        {"charging: nothing top left", chargingScreenCreate, chargingScreenDestroy, none, kKeyLeftUp, {}, {}},
        {"charging result: done", chargingResultScreenCreate, chargingResultScreenDestroy, none, kKeyRightDown,
         {"skipTimeout:1"}, {}},
        {"language: up", languageScreenCreate, languageScreenDestroy, none, kKeyLeftUp, {}, {}},
        {"language: down", languageScreenCreate, languageScreenDestroy, none, kKeyRightUp, {}, {}},
        {"language: back", languageScreenCreate, languageScreenDestroy, none, kKeyLeftDown, {}, {"restore"}},
        {"language: select", languageScreenCreate, languageScreenDestroy, none, kKeyRightDown,
         {"setEvseLanguage:1:cs_CZ"}, {"restore"}},
        {"maintenance: details", maintenanceScreenCreate, maintenanceScreenDestroy, none, kKeyRightDown, {},
         {"temporary:" + std::to_string(ScreenIdMaintenanceDetails)}},
        {"maintenance: language", maintenanceScreenCreate, maintenanceScreenDestroy, none, kKeyLeftDown, {},
         {kToLanguage}},
        {"maintenance details: close", maintenanceDetailsScreenCreate, maintenanceDetailsScreenDestroy, none,
         kKeyRightDown, {}, {"restore"}},
        {"rfid invalid: close", rfidInvalidScreenCreate, rfidInvalidScreenDestroy, none, kKeyRightDown,
         {"skipTimeout:1"}, {}},
        {"stop charging info: cancel", stopChargingInfoScreenCreate, stopChargingInfoScreenDestroy, none,
         kKeyRightDown, {}, {"restore"}},
        {"connect vehicle, card mode: cancel", chargingConnectVehicleScreenCreate, chargingConnectVehicleScreenDestroy,
         [](FakeModel& m) { mode(m, 2); }, kKeyRightDown, {"skipTimeout:1"}, {}},
        {"connect vehicle, free mode: no cancel", chargingConnectVehicleScreenCreate,
         chargingConnectVehicleScreenDestroy, [](FakeModel& m) { mode(m, 1); }, kKeyRightDown, {}, {}},
        {"disconnect vehicle: language", chargingDisconnectVehicleScreenCreate, chargingDisconnectVehicleScreenDestroy,
         none, kKeyLeftDown, {}, {kToLanguage}},
        {"disconnect vehicle: nothing bottom right", chargingDisconnectVehicleScreenCreate,
         chargingDisconnectVehicleScreenDestroy, none, kKeyRightDown, {}, {}},
        {"vehicle connected: language", chargingVehicleConnectedScreenCreate, chargingVehicleConnectedScreenDestroy,
         none, kKeyLeftDown, {}, {kToLanguage}},
        {"emergency stop: language", emergencyStopScreenCreate, emergencyStopScreenDestroy, none, kKeyLeftDown, {},
         {kToLanguage}},
        {"emergency stop: nothing else", emergencyStopScreenCreate, emergencyStopScreenDestroy, none, kKeyRightUp,
         {}, {}},
        {"unconfigured: language", unconfiguredScreenCreate, unconfiguredScreenDestroy, none, kKeyLeftDown, {},
         {kToLanguage}},
        {"terminating: language", terminatingInfoScreenCreate, terminatingInfoScreenDestroy, none, kKeyLeftDown, {},
         {kToLanguage}},
    };
}

class KeyRouting : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureLvgl();
        resetModel();
    }
    void TearDown() override {
        test::keyUp();
        test::runLvgl(99);
        uiSetModel(nullptr);
        test::RequestLog::instance().take();
    }
    void resetModel() {
        model = std::make_unique<FakeModel>();
        Evse evse;
        evse.transaction.state = TransactionState::Charging;
        model->setEvse(evse);
        uiSetModel(model.get());
    }
    void show(int (*create)()) {
        test::prepareScreenContainer();
        create();
        test::runLvgl(66);
        model->clearActions();
        test::RequestLog::instance().take();
    }
    std::unique_ptr<FakeModel> model;
};

TEST_F(KeyRouting, PressReleaseEachKeyOnEachScreen) {
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(c.name);
        resetModel();
        c.setup(*model);
        show(c.create);

        test::keyDown(c.key);
        test::runLvgl(66);
        EXPECT_EQ(model->actions(), c.actions);
        EXPECT_EQ(test::RequestLog::instance().take(), c.requests);

        model->clearActions();
        test::keyUp();
        test::runLvgl(99);
        EXPECT_TRUE(model->actions().empty());
        EXPECT_TRUE(test::RequestLog::instance().take().empty());

        c.destroy();
    }
}

TEST_F(KeyRouting, HeldKeyRepeatsItsPillUntilReleased) {
    show(chargingResultScreenCreate);
    test::keyDown(kKeyRightDown);
    test::runLvgl(1000);
    // The press, then repeats from the 400 ms long press on, about every 100 ms.
    const std::size_t whileHeld = model->actions().size();
    EXPECT_GE(whileHeld, 4u);
    EXPECT_LE(whileHeld, 10u);
    test::keyUp();
    test::runLvgl(500);
    EXPECT_EQ(model->actions().size(), whileHeld);
    chargingResultScreenDestroy();
}

// Holding select on the language screen restores the flow; the charging screen that follows has
// its stop pill at the same key. The held key must not stop the charging.
TEST_F(KeyRouting, KeyHeldThroughAScreenChangeIsIgnoredUntilReleased) {
    mode(*model, 2);
    origin(*model, 0);
    show(languageScreenCreate);

    test::keyDown(kKeyRightDown);
    test::runLvgl(66);
    EXPECT_EQ(model->actions(), Strings{"setEvseLanguage:1:cs_CZ"});

    languageScreenDestroy();
    show(chargingScreenCreate);
    test::runLvgl(1500);  // long press and many repeats
    EXPECT_TRUE(model->actions().empty());

    test::keyUp();
    test::runLvgl(99);
    EXPECT_TRUE(model->actions().empty());

    test::keyDown(kKeyRightDown);
    test::runLvgl(66);
    EXPECT_EQ(model->actions(), Strings{"stopCharging:1"});
    test::keyUp();
    test::runLvgl(99);
    chargingScreenDestroy();
}

TEST_F(KeyRouting, AnotherKeyWorksWhileOneIsIgnored) {
    show(chargingScreenCreate);
    test::keyDown(kKeyLeftUp);  // no pill there
    test::runLvgl(66);
    chargingScreenDestroy();
    show(chargingScreenCreate);
    test::keyUp();  // released on the new screen, as a key driver reports it before the next key
    test::runLvgl(66);

    test::keyDown(kKeyLeftDown);
    test::runLvgl(66);
    EXPECT_EQ(test::RequestLog::instance().take(), Strings{kToLanguage});
    chargingScreenDestroy();
}

TEST_F(KeyRouting, FailingActionDoesNotEscapeIntoLvgl) {
    model->removeEvse();  // the model throws std::out_of_range for EVSE 1
    show(chargingResultScreenCreate);
    test::keyDown(kKeyRightDown);
    test::runLvgl(66);
    EXPECT_TRUE(model->actions().empty());
    test::keyUp();
    test::runLvgl(66);
    chargingResultScreenDestroy();
}

}  // namespace
}  // namespace qvn::display
