#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "Configuration.h"

namespace qvn::cloudmanager {
namespace {

struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    void (*adjust)(Configuration&);      // expected record = defaults + adjust
    const char* stderrText;              // expected beginning of standard error ("" for nothing)
};

void none(Configuration&) {}

const Case kCases[] = {
    {"EmptyObject", "{}", none, ""},
    {"OnlyVerifyFalse", R"({"shouldVerifyServer": false})", [](Configuration& c) { c.shouldVerifyServer = false; }, ""},
    {"EveryKey",
     R"({"maxThreads": 7, "maxQueueSize": 12, "cipherLibPath": "/lib/c.so", "cipherName": "aes",
         "loggerConfigPath": "/l.json", "dataModelLib": "/dm.so", "connectorLib": "/co.so",
         "caFilePath": "/ca.pem", "allowedCiphersPath": "/ciphers", "shouldVerifyServer": false,
         "mustMonitorOobEnabledField": true})",
     [](Configuration& c) {
         c.maxThreads = 7;
         c.maxQueueSize = 12;
         c.cipherLibPath = "/lib/c.so";
         c.cipherName = "aes";
         c.loggerConfigPath = "/l.json";
         c.dataModelLib = "/dm.so";
         c.connectorLib = "/co.so";
         c.caFilePath = "/ca.pem";
         c.allowedCiphersPath = "/ciphers";
         c.shouldVerifyServer = false;
         c.mustMonitorOobEnabledField = true;
     },
     ""},
    {"FirstOccurrenceCounts", R"({"connectorLib": "/first.so", "connectorLib": "/second.so"})",
     [](Configuration& c) { c.connectorLib = "/first.so"; }, ""},
    {"UnknownKeysObjectsAndArraysIgnored",
     R"({"other": 1, "maxThreads": {"x": 1}, "connectorLib": ["/a.so"], "dataModelLib": "/dm.so"})",
     [](Configuration& c) { c.dataModelLib = "/dm.so"; }, ""},
    {"NegativeNumberGivesAllDefaults", R"({"connectorLib": "/co.so", "maxThreads": -1})", none,
     "Failed to load configuration file (json): "},
    {"TextForNumberGivesAllDefaults", R"({"maxThreads": "many", "connectorLib": "/co.so"})", none,
     "Failed to load configuration file (json): "},
    {"BadBooleanGivesAllDefaults", R"({"shouldVerifyServer": "perhaps", "connectorLib": "/co.so"})", none,
     "Failed to load configuration file (json): "},
    {"SyntaxErrorGivesAllDefaults", R"({"connectorLib": "/co.so",)", none,
     "Failed to load configuration file (json): "},
    {"MissingFile", std::nullopt, none, "Configuration file not found: "},
    {"TruncatedUtf8GivesAllDefaults", "{\"cipherName\":\"" + std::string(45, 'A') + "\xF1", none,
     "Failed to load configuration file (json): lwjson::deserializer parse error at offset 60: Invalid encoding"},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ConfigurationTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cloud_configuration_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
};

void expectEqual(const Configuration& expected, const Configuration& actual) {
    EXPECT_EQ(expected.path, actual.path);
    EXPECT_EQ(expected.maxThreads, actual.maxThreads);
    EXPECT_EQ(expected.maxQueueSize, actual.maxQueueSize);
    EXPECT_EQ(expected.cipherLibPath, actual.cipherLibPath);
    EXPECT_EQ(expected.cipherName, actual.cipherName);
    EXPECT_EQ(expected.loggerConfigPath, actual.loggerConfigPath);
    EXPECT_EQ(expected.dataModelLib, actual.dataModelLib);
    EXPECT_EQ(expected.connectorLib, actual.connectorLib);
    EXPECT_EQ(expected.caFilePath, actual.caFilePath);
    EXPECT_EQ(expected.allowedCiphersPath, actual.allowedCiphersPath);
    EXPECT_EQ(expected.shouldVerifyServer, actual.shouldVerifyServer);
    EXPECT_EQ(expected.mustMonitorOobEnabledField, actual.mustMonitorOobEnabledField);
}

TEST_P(ConfigurationTest, Loads) {
    const Case& c = GetParam();
    const std::string path = dir_ + "/config.json";
    if (c.content) {
        std::ofstream(path) << *c.content;
    }
    testing::internal::CaptureStderr();
    const Configuration actual = loadConfiguration(path);
    const std::string err = testing::internal::GetCapturedStderr();

    Configuration expected(path, {});
    c.adjust(expected);
    expectEqual(expected, actual);
    if (std::string(c.stderrText).empty()) {
        EXPECT_EQ("", err);
    } else {
        EXPECT_EQ(0u, err.rfind(c.stderrText, 0)) << err;
        EXPECT_EQ('\n', err.back());
    }
    if (!c.content) {
        EXPECT_EQ("Configuration file not found: " + path + "\n", err);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigurationDefaults, DefaultRecord) {
    const Configuration c;
    EXPECT_EQ("", c.path);
    EXPECT_EQ(5u, c.maxThreads);
    EXPECT_EQ(1000u, c.maxQueueSize);
    EXPECT_TRUE(c.shouldVerifyServer);
    EXPECT_FALSE(c.mustMonitorOobEnabledField);
    EXPECT_EQ("", c.connectorLib);
}

TEST(ConfigurationStream, DefaultsGiveThirteenLines) {
    std::ostringstream os;
    os << Configuration();
    EXPECT_EQ(
        "Configuration:\n{\n  maxThreads=5\n  maxQueueSize=1000\n  cipherLibPath=\n  cipherName=\n"
        "  loggerConfigPath=\n  dataModelLib=\n  connectorLib=\n  caFilePath=\n  allowedCiphersPath=\n"
        "  shouldVerifyServer=1\n}",
        os.str());
}

TEST(ConfigurationStream, ValuesWithoutQuotesAndNoMonitorFlag) {
    Configuration c("/x.json", {{"connectorLib", "/co.so"},
                                {"shouldVerifyServer", "false"},
                                {"mustMonitorOobEnabledField", "true"}});
    std::ostringstream os;
    os << c;
    const std::string text = os.str();
    EXPECT_NE(std::string::npos, text.find("\n  connectorLib=/co.so\n"));
    EXPECT_NE(std::string::npos, text.find("\n  shouldVerifyServer=0\n}"));
    EXPECT_EQ(std::string::npos, text.find("mustMonitorOobEnabledField"));
    EXPECT_EQ(std::string::npos, text.find("/x.json"));
}

}  // namespace
}  // namespace qvn::cloudmanager
