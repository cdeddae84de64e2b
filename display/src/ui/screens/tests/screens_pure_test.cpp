// The numbers, keys and texts the screens compute, as tables.

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "helpers/LargePill.h"
#include "helpers/Widgets.h"
#include "screens/Charging.h"
#include "screens/ChargingDisconnectVehicle.h"
#include "screens/MaintenanceDetails.h"
#include "screens/RfidInvalid.h"

namespace qvn::display {
namespace {

using qvn::common::time::UnixTime;

Transaction meters(double start, double last) {
    Transaction t;
    t.energyMeterStart = start;
    t.energyMeterLast = last;
    return t;
}

TEST(TransactionEnergy, DifferenceOfTheMetersInWhNeverNegative) {
    struct Case { double start, last, wh; const char* text; };
    const Case cases[] = {
        {-1.0, -1.0, 0.0, "0.00"},         // meters not known yet
        {1000.0, 2500.0, 1500.0, "1.50"},
        {0.0, 12346.0, 12346.0, "12.35"},
        {5000.0, 4000.0, 0.0, "0.00"},     // meter went backwards
        {200.0, 200.0, 0.0, "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(getTransactionEnergy(meters(c.start, c.last)), c.wh);
        EXPECT_EQ(transactionEnergyText(meters(c.start, c.last)), c.text);
    }
}

TEST(TransactionPower, KilowattsWithTwoDecimals) {
    const std::pair<float, const char*> cases[] = {{7400.0f, "7.40"}, {0.0f, "0.00"}, {22000.0f, "22.00"}, {1234.5f, "1.23"}};
    for (const auto& c : cases) {
        Transaction t;
        t.instantaneousActivePower = c.first;
        EXPECT_EQ(transactionPowerText(t), c.second);
    }
}

TEST(TransactionDuration, WholeSecondsFromStartToLast) {
    const UnixTime undefined = UnixTime::UNDEFINED;
    struct Case { const char* name; UnixTime start, last; std::uint32_t seconds; const char* text; };
    const Case cases[] = {
        {"3725 s", UnixTime(1700000000.0), UnixTime(1700003725.0), 3725, "01h02m05s"},
        {"equal times", UnixTime(1700000000.0), UnixTime(1700000000.0), 0, "00h00m00s"},
        {"both zero", UnixTime(0.0), UnixTime(0.0), 0, "00h00m00s"},
        {"last before start", UnixTime(1700000100.0), UnixTime(1700000000.0), 0, "00h00m00s"},
        {"100 hours", UnixTime(1700000000.0), UnixTime(1700360000.0), 360000, "100h00m00s"},
        // No start time: counting from the epoch would show decades.
        {"start undefined", undefined, UnixTime(1700000000.0), 0, "00h00m00s"},
        {"start zero", UnixTime(0.0), UnixTime(1700000000.0), 0, "00h00m00s"},
        {"last undefined", UnixTime(1700000000.0), undefined, 0, "00h00m00s"},
        {"both undefined", undefined, undefined, 0, "00h00m00s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction t;
        t.timeStart = c.start;
        t.timeLast = c.last;
        EXPECT_EQ(getTransactionDuration(t), c.seconds);
        EXPECT_EQ(transactionDurationText(t), c.text);
    }
}

TEST(TransactionDuration, AllOnesWidensToTheLargestSignedCount) {
    EXPECT_EQ(durationCount(std::numeric_limits<std::uint32_t>::max()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(durationCount(std::numeric_limits<std::uint32_t>::max() - 1), 4294967294LL);
    EXPECT_EQ(durationCount(0), 0);
}

TEST(ChargingTitle, SuspendedStatesHaveTheirOwnTitle) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {7, "LABEL_TITLE_SUSPENDED_EV"}, {8, "LABEL_TITLE_SUSPENDED_EVSE"}, {6, "LABEL_TITLE_CHARGING"},
        {0, "LABEL_TITLE_CHARGING"},     {99, "LABEL_TITLE_CHARGING"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(chargingTitleKey(static_cast<TransactionState>(c.first)), c.second) << c.first;
    }
}

TEST(StopReasonKeys, OneKeyPerReasonAndUnknownForTheRest) {
    const char* const expected[] = {
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_UNKNOW",  // 0
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_NONE",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_ABORTED",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_DEAUTHORIZED",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_EMERGENCY_STOP",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_ENERGY_LIMIT_REACHED",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_EV_DISCONNECTED",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_GROUND_FAULT",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_HARD_RESET",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_IMMEDIATE_RESET",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_LOCAL",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_LOCAL_OUT_OF_CREDIT",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_MASTER_PASS",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_OTHER",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_OVER_CURRENT_FAULT",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_POWER_QUALITY",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_POWER_LOSS",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_REBOOT",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_REMOTE",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_SOC_LIMIT_REACHED",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_SOFT_RESET",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_STOPPED_BY_EV",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_STOPPED_BY_EV_AUTHORIZATION_TIMEOUT",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_TIME_LIMIT_REACHED",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_TIMEOUT",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_UNLOCK_COMMAND",
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_UNKNOW",  // 26 Internal Fault
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_UNKNOW",  // 27 Vehicle Issue
        "LABEL_SUBTITLE_CHARGINGCOMPLETE_UNKNOW",  // 28
    };
    for (std::uint32_t reason = 0; reason < sizeof(expected) / sizeof(expected[0]); ++reason) {
        EXPECT_STREQ(stopReasonSubtitleKey(static_cast<StopReason>(reason)), expected[reason]) << reason;
    }
    EXPECT_STREQ(stopReasonSubtitleKey(static_cast<StopReason>(0xFFFFFFFFu)), "LABEL_SUBTITLE_CHARGINGCOMPLETE_UNKNOW");
}

TEST(RfidInvalidKeys, OnlyTheFourRefusalsHaveASubtitle) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {1, nullptr}, {2, nullptr}, {3, "LABEL_SUBTITLE_RFIDINVALID_BLOCKED"},
        {4, "LABEL_SUBTITLE_RFIDINVALID_EXPIRED"}, {5, "LABEL_SUBTITLE_RFIDINVALID_INVALID"},
        {6, "LABEL_SUBTITLE_RFIDINVALID_CONCURRENTTX"}, {0, nullptr}, {9, nullptr},
    };
    for (const auto& c : cases) {
        const char* key = rfidInvalidSubtitleKey(static_cast<AuthorizationStatus>(c.first));
        if (c.second == nullptr) {
            EXPECT_EQ(key, nullptr) << c.first;
        } else {
            EXPECT_STREQ(key, c.second) << c.first;
        }
    }
}

TEST(AlarmKeys, CodesMapThroughTheirPrefixTable) {
    const char* const csms = "LABEL_SUBTITLE_MAINTENANCE_CSMS_CONNECTION_FAILURE_WARNING";
    const char* const hot = "LABEL_SUBTITLE_MAINTENANCE_TEMPERATURE_TOO_HIGH_WARNING";
    const char* const meterLost = "LABEL_SUBTITLE_MAINTENANCE_COMMUNICATION_WITH_ENERGY_METER_LOST_WARNING";
    const std::pair<const char*, const char*> cases[] = {
        {"QJ8", meterLost},
        {"QJ402", "LABEL_SUBTITLE_MAINTENANCE_COMMUNICATION_FAILURE_ERROR"},
        {"QJ313", "LABEL_SUBTITLE_MAINTENANCE_DETAILS_UNKNOWN_STATION_ERROR"},
        {"QJ516", "LABEL_SUBTITLE_MAINTENANCE_PFC_INCORRECT_SEQUENCE_FAULT"},
        {"QJ403", csms}, {"QJ421", csms}, {"QJ307", csms}, {"QJ312", csms}, {"QJ", csms}, {"QJx", csms},
        {"QJ65544", meterLost},   // 65536 + 8
        {"QJ-65528", meterLost},  // reduced to 16 bits as well
        {"QJ 8", meterLost},      // leading blanks are skipped
        {"QJ8abc", meterLost},    // digits up to the first other character
        // Numbers beyond an int take the table's default row instead of undefined behaviour.
        {"QJ99999999999999999999", csms},
        {"QJ-99999999999999999999", csms},
        {"QJ4294967304", csms},
        {"CX5", "LABEL_SUBTITLE_MAINTENANCE_CIRCUIT_BREAKER_TRIPPED"},
        {"CX8", "LABEL_SUBTITLE_MAINTENANCE_EMERGENCY_BUTTON_PRESSED"},
        {"CX17", "LABEL_SUBTITLE_MAINTENANCE_DETAILS_CONTACTOR_ERROR"},
        {"CX22", "LABEL_SUBTITLE_MAINTENANCE_DETAILS_INSULATION_ERROR"},
        {"CX25", "LABEL_SUBTITLE_MAINTENANCE_DETAILS_LOCK_DEVICE_ERROR"},
        {"CX", hot}, {"CX402", hot}, {"CX99999999999999999999", hot},
        {"qj402", nullptr}, {"AB12", nullptr}, {"Q", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        const char* key = alarmMessageKey(c.first);
        if (c.second == nullptr) {
            EXPECT_EQ(key, nullptr) << c.first;
        } else {
            EXPECT_STREQ(key, c.second) << c.first;
        }
    }
}

qwz::CAlarmUpdate alarm(std::uint32_t level, std::uint64_t count, const std::string& code) {
    qwz::CAlarmUpdate a;
    a.trigger = qwz::CAlarmTrigger{level, code};
    a.globalCount = count;
    return a;
}

TEST(AlarmOrder, HigherLevelFirstThenGreaterCount) {
    qwz::CAlarmUpdate noTrigger;
    noTrigger.globalCount = 99;
    struct Case { qwz::CAlarmUpdate a, b; bool aFirst; };
    const Case cases[] = {
        {alarm(3, 1, "QJ8"), alarm(2, 50, "QJ9"), true},
        {alarm(2, 50, "QJ9"), alarm(3, 1, "QJ8"), false},
        {alarm(2, 7, "QJ8"), alarm(2, 5, "QJ9"), true},
        {alarm(2, 5, "QJ8"), alarm(2, 7, "QJ9"), false},
        {alarm(2, 5, "QJ8"), alarm(2, 5, "QJ9"), false},
        // An alarm without trigger counts as level 0.
        {alarm(1, 1, "QJ8"), noTrigger, true},
        {noTrigger, alarm(1, 1, "QJ8"), false},
        {noTrigger, alarm(0, 1, "QJ8"), true},
    };
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        EXPECT_EQ(compareAlarms(cases[i].a, cases[i].b), cases[i].aFirst) << i;
    }
}

TEST(AlarmText, TranslatedKeyOrEmpty) {
    // No catalogue is bound in the tests, so a translation is the key itself.
    EXPECT_EQ(getErrorText(alarm(1, 1, "QJ402")), "LABEL_SUBTITLE_MAINTENANCE_COMMUNICATION_FAILURE_ERROR");
    EXPECT_EQ(getErrorText(alarm(1, 1, "ZZ1")), "");
    qwz::CAlarmUpdate noTrigger;
    noTrigger.stringValue = "lost trigger";
    EXPECT_EQ(getErrorText(noTrigger), "");
}

TEST(BatteryNumbers, BarValueAndText) {
    struct Case { int percent, barValue; const char* text; };
    // Outside 0 to 100 (INT32_MAX is a "not available" marker of some equipment) as unknown.
    const Case cases[] = {{-1, 19, "-1 %"},       {0, 19, "0 %"},           {1, 19, "1 %"},
                          {50, 59, "50 %"},       {100, 100, "100 %"},      {101, 19, "-1 %"},
                          {-2, 19, "-1 %"},       {30000000, 19, "-1 %"},   {INT32_MAX, 19, "-1 %"},
                          {INT32_MIN, 19, "-1 %"}};
    for (const Case& c : cases) {
        EXPECT_EQ(batteryBarValue(c.percent), c.barValue) << c.percent;
        EXPECT_EQ(batteryPercentText(c.percent), c.text);
    }
}

TEST(PillWidth, ContentPlus116WithinLimits) {
    struct Case { int32_t icon, label, check; bool selected; int32_t width; };
    const Case cases[] = {
        {32, 50, 0, false, 320},    // short label: minimum
        {32, 200, 0, false, 348},
        {32, 400, 0, false, 406},   // long label: maximum
        {32, 150, 32, true, 338},   // check mark and 8 more
        {32, 100, 32, false, 320},  // the check mark counts only for style 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(largePillWidth(c.icon, c.label, c.check, c.selected), c.width);
    }
}

}  // namespace
}  // namespace qvn::display
