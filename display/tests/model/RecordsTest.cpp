#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "IntegrationParameters.h"
#include "LanguageManager.h"
#include "ModelTestSupport.h"
#include "Records.h"

using namespace qvn::display;

namespace {

const std::string kDefaultTariff =
    "{ format: { currency: '\xE2\x82\xAC', leadingCurrency: false, priceDecimals: 3, costDecimals: 2 }, "
    "charging: { kWhPrice: 0, hourPrice: 0, flatFees: 0 }, idle: { gracePeriod: 0, hourPrice: 0 } }";

TEST(modelRecords, DefaultTariffPrintsWithOneBlankSeparators) {
    EXPECT_EQ(fmt::format("{}", Tariff{}), kDefaultTariff);
}

TEST(modelRecords, TariffPrinterLeavesTheStreamsBooleanFormatAlone) {
    Tariff tariff;
    tariff.format.leadingCurrency = true;
    std::ostringstream os;
    os << tariff << ' ' << true;
    EXPECT_NE(os.str().find("leadingCurrency: true"), std::string::npos);
    EXPECT_EQ(os.str().back(), '1');
}

TEST(modelRecords, DefaultIdentificationPrintsUnknownTopology) {
    EXPECT_EQ(fmt::format("{}", Identification{}), "{ topology: 'UNKNOWN',  commercialPower: '' }");
    Identification dc{Topology::DC, "50 kW"};
    EXPECT_EQ(fmt::format("{}", dc), "{ topology: 'DC',  commercialPower: '50 kW' }");
}

TEST(modelRecords, DefaultEvsePrintsExactly) {
    const std::string expected =
        "{ cableConnected: 0,  cableReturned: 0,  errorCode: 'UnknownFault',  authorization: { pending: 0,  "
        "lastStatus: 'none' },  transaction: { state: 'UNKNOWN',  timeInitiated: UNDEFINED,  timeStart: UNDEFINED,  "
        "timeLast: UNDEFINED,  energyMeterStart: -1,  energyMeterLast: -1,  batteryLevelStart: -1,  "
        "batteryLevelLast: -1,  instantaneousActivePower: 0,  cost: 0,  stopReason: 'none',  language: '',  "
        "tariff: " + kDefaultTariff + " } }";
    EXPECT_EQ(fmt::format("{}", Evse{}), expected);
}

TEST(modelRecords, FilledEvsePrintsSixSignificantDigitsAndFlags) {
    Evse evse;
    evse.cableConnected = true;
    evse.errorCode = FaultCode{14};
    evse.warningCode = 9;  // not printed
    evse.authorization = {true, AuthorizationStatus::Accepted};
    evse.transaction.state = TransactionState::Charging;
    evse.transaction.timeStart = qvn::common::time::UnixTime(0.0);
    evse.transaction.energyMeterLast = 12345.678;
    evse.transaction.instantaneousActivePower = 7400.5f;
    evse.transaction.origin = 1;  // not printed
    evse.transaction.language = "de-DE";
    const std::string text = fmt::format("{}", evse);
    EXPECT_EQ(text.rfind("{ cableConnected: 1,  cableReturned: 0,  errorCode: 'TemperatureTooHigh',  "
                         "authorization: { pending: 1,  lastStatus: 'accepted' },  transaction: { state: 'charging',  "
                         "timeInitiated: UNDEFINED,  timeStart: 1970-01-01 00:00:00,  ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(",  energyMeterLast: 12345.7,  "), std::string::npos) << text;
    EXPECT_NE(text.find(",  instantaneousActivePower: 7400.5,  "), std::string::npos) << text;
    EXPECT_NE(text.find(",  language: 'de-DE',  "), std::string::npos) << text;
    EXPECT_EQ(text.find("origin"), std::string::npos);
    EXPECT_EQ(text.find("warning"), std::string::npos);
}

TEST(modelRecords, DefaultStationPrintsExactly) {
    Station station;
    station.friendlyName = "Station A";
    station.evseCount = 2;
    station.creditCardPaymentAvailable = true;  // not printed
    station.operatingStatus = 7;                // not printed
    EXPECT_EQ(fmt::format("{}", station),
              "{ friendlyName: 'Station A',  specifications: { topology: 'UNKNOWN',  commercialPower: '' },  "
              "evseCount: 2,  timezone: 'UTC',  contact: { phone: '',  email: '' },  tariff: " +
                  kDefaultTariff + " }");
}

TEST(modelRecords, DefaultsOfTheRecords) {
    const Station station;
    EXPECT_EQ(station.timezone, "UTC");
    EXPECT_EQ(station.operatingStatus, 3u);
    const Evse evse;
    EXPECT_EQ(evse.authorization.lastStatus, AuthorizationStatus::None);
    EXPECT_EQ(evse.transaction.stopReason, StopReason::None);
    EXPECT_EQ(static_cast<std::uint32_t>(evse.transaction.state), 0u);
    EXPECT_EQ(evse.transaction.timeLast, qvn::common::time::UnixTime::UNDEFINED);
    const Cluster cluster;
    EXPECT_EQ(cluster.authorizationMode, 0u);
    EXPECT_TRUE(cluster.activeAlarms.empty());
}

struct NameCase {
    std::string printed;
    std::string expected;
};

TEST(modelRecords, EnumerationNamesAndUnknownValues) {
    const NameCase cases[] = {
        {fmt::format("{}", TransactionState{0}), "UNKNOWN"},
        {fmt::format("{}", TransactionState{1}), "initializing"},
        {fmt::format("{}", TransactionState{8}), "suspended EVSE"},
        {fmt::format("{}", TransactionState{13}), "wait cable returned"},
        {fmt::format("{}", TransactionState{14}), "UNKNOWN"},
        {fmt::format("{}", AuthorizationStatus{0}), "UNKNOWN"},
        {fmt::format("{}", AuthorizationStatus{6}), "concurrentTx"},
        {fmt::format("{}", AuthorizationStatus{7}), "UNKNOWN"},
        {fmt::format("{}", Topology{0}), "UNKNOWN"},
        {fmt::format("{}", Topology{1}), "AC"},
        {fmt::format("{}", Topology{2}), "DC"},
        {toString(StopReason{1}), "none"},
        {toString(StopReason{19}), "soc limit reached"},
        {toString(StopReason{26}), "Internal Fault"},
        {toString(StopReason{27}), "Vehicle Issue"},
        {toString(StopReason{28}), "UNKNOWN"},
        {toString(StopReason{0}), "UNKNOWN"},
        {toString(FaultCode{0}), "UnknownFault"},
        {toString(FaultCode{4}), "EnergyMeterDeviceCommunicationFault"},
        {toString(FaultCode{15}), "TemperatureTooLow"},
        {toString(FaultCode{16}), "UNKNOWN"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.printed, c.expected);
}

TEST(modelRecords, ActiveTransactionStates) {
    for (std::uint32_t v = 0; v <= 14; ++v) {
        EXPECT_EQ(isActiveTransactionState(TransactionState{v}), v >= 4 && v <= 11) << v;
    }
}

TEST(modelRecords, LanguageCodeForms) {
    EXPECT_EQ(toDashLanguageCode("de_DE"), "de-DE");
    EXPECT_EQ(toDashLanguageCode("de-DE"), "de-DE");
    EXPECT_EQ(toUnderscoreLanguageCode("pt-BR"), "pt_BR");
    EXPECT_EQ(toUnderscoreLanguageCode("a-b_c-d"), "a_b_c_d");
    EXPECT_EQ(toDashLanguageCode(""), "");
}

struct ParametersCase {
    const char* name;
    const char* json;  // nullptr: no file
    bool card;
    Topology topology;
    const char* power;
    const char* logLine;  // expected line, nullptr: none of the two failure lines
    void (*make)(const std::string& path) = nullptr;  // places something at the path
};

TEST(modelIntegrationParameters, Table) {
    const ParametersCase cases[] = {
        {"dc", R"({"station":{"creditCardPaymentAvailable":true,"identification":{"topology":"DC","commercialPower":"50 kW"}}})",
         true, Topology::DC, "50 kW", nullptr},
        {"lower ac", R"({"station":{"creditCardPaymentAvailable":false,"identification":{"topology":"ac","commercialPower":"22 kW"}}})",
         false, Topology::AC, "22 kW", nullptr},
        {"lower dc", R"({"station":{"creditCardPaymentAvailable":false,"identification":{"topology":"dc","commercialPower":""}}})",
         false, Topology::DC, "", nullptr},
        {"mixed case", R"({"station":{"creditCardPaymentAvailable":true,"identification":{"topology":"Dc","commercialPower":"11 kW"}}})",
         true, Topology{0}, "11 kW", nullptr},
        {"extra members", R"({"x":1,"station":{"y":[1],"creditCardPaymentAvailable":true,"identification":{"z":{},"topology":"AC","commercialPower":"7 kW"}}})",
         true, Topology::AC, "7 kW", nullptr},
        {"no identification", R"({"station":{"creditCardPaymentAvailable":true}})", true, Topology{0}, "",
         "Failed to get station product integration parameters from JSON: "},
        {"no power", R"({"station":{"creditCardPaymentAvailable":true,"identification":{"topology":"AC"}}})", true,
         Topology::AC, "", "Failed to get station product integration parameters from JSON: "},
        {"card not boolean", R"({"station":{"creditCardPaymentAvailable":"yes","identification":{"topology":"AC","commercialPower":"1"}}})",
         false, Topology{0}, "", "Failed to get station product integration parameters from JSON: "},
        {"not json", "station: yes", false, Topology{0}, "", "Failed to get station product integration parameters from JSON: "},
        {"root not object", "[1,2]", false, Topology{0}, "", "Failed to get station product integration parameters from JSON: "},
        {"no file", nullptr, false, Topology{0}, "",
         "Product integration json file is broken: {path} cannot be read: No such file or directory"},
        // The folder of the file is writable by everybody: anything may lie there.
        {"fifo", nullptr, false, Topology{0}, "", "Product integration json file is broken: {path} is not a regular file",
         [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"device", nullptr, false, Topology{0}, "",
         "Product integration json file is broken: {path} is not a regular file",
         [](const std::string& p) { ::symlink("/dev/zero", p.c_str()); }},
        {"folder", nullptr, false, Topology{0}, "",
         "Product integration json file is broken: {path} is not a regular file",
         [](const std::string& p) { ::mkdir(p.c_str(), 0700); }},
        {"huge", nullptr, false, Topology{0}, "",
         "Product integration json file is broken: {path} is larger than 1048576 bytes",
         [](const std::string& p) {
             std::ofstream(p) << R"({"station":{"creditCardPaymentAvailable":true}})";
             ::truncate(p.c_str(), 1048577);
         }},
        {"truncated UTF-8", nullptr, false, Topology{0}, "",
         "Failed to get station product integration parameters from JSON: lwjson::deserializer parse error at "
         "offset 42: Invalid encoding in string.",
         [](const std::string& p) { std::ofstream(p) << "{\"station\":{\"identification\":{\"topology\":\"\xF1"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        modeltest::TempFile file;
        if (c.json) file.write(c.json);
        if (c.make) c.make(file.path());
        modeltest::LogCapture log;
        Station station;
        qvn::display::vrx::readIntegrationParameters(file.path(), station);
        EXPECT_EQ(station.creditCardPaymentAvailable, c.card);
        EXPECT_EQ(station.specifications.topology, c.topology);
        EXPECT_EQ(station.specifications.commercialPower, c.power);
        const auto lines = log.lines();
        if (c.logLine) {
            ASSERT_EQ(lines.size(), 1u);
            std::string expected = c.logLine;
            if (const auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, file.path());
            EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << lines[0];
            if (std::string(c.logLine).back() == ' ') {
                EXPECT_EQ(lines[0].back(), ' ');  // the warning ends with a blank
            }
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// The file's folder is writable by everybody: a link or a file that another user placed there is
// not used, even when it leads to a file only root may read. The defaults stay.
TEST(modelIntegrationParameters, ObjectsOfAnotherUserInASharedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "objects of another user need root";
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "file");
        modeltest::TempFile file;
        const std::string folder = file.path().substr(0, file.path().rfind('/'));
        ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
        const std::string secret = folder + "/secret.json";
        std::ofstream(secret) << R"({"station":{"creditCardPaymentAvailable":true,"identification":{"topology":"DC","commercialPower":"secret"}}})";
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        if (link) {
            ASSERT_EQ(::symlink(secret.c_str(), file.path().c_str()), 0);
            ASSERT_EQ(::lchown(file.path().c_str(), 65534, 65534), 0);
        } else {
            ASSERT_EQ(::rename(secret.c_str(), file.path().c_str()), 0);
            ASSERT_EQ(::chown(file.path().c_str(), 65534, 65534), 0);
        }
        modeltest::LogCapture log;
        Station station;
        qvn::display::vrx::readIntegrationParameters(file.path(), station);
        ::unlink(secret.c_str());
        EXPECT_FALSE(station.creditCardPaymentAvailable);
        EXPECT_EQ(station.specifications.topology, Topology{0});
        EXPECT_EQ(station.specifications.commercialPower, "");
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Product integration json file is broken: " + file.path() + " is " +
                                (link ? "a link" : "a file") +
                                " owned by another user (uid 65534) in a folder anyone may write to; not used");
    }
}

}  // namespace
