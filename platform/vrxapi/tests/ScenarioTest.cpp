#include <any>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vrxapi/VrxAccessor.h>

// Scenario files are read when the first client of a process is created, so each case runs in
// a child process of its own (a death test re-executing this binary).

namespace {

using namespace std::chrono_literals;

// The folder of this run's files. A death test's child runs the test's body again up to its own
// death test, writing the same files, and ends without cleaning up: it finds the folder through the
// environment, and the process that made the folder removes it as it ends.
class Scratch {
public:
    static std::string path(const std::string& name) {
        static const Scratch scratch;
        return scratch.dir_ + "/" + name;
    }

    ~Scratch() {
        if (owner_ != ::getpid()) return;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

private:
    static constexpr const char* kVariable = "STORE_SCENARIO_TEST_DIR";

    Scratch() {
        if (const char* inherited = std::getenv(kVariable); inherited != nullptr && *inherited != '\0') {
            dir_ = inherited;
            return;
        }
        std::string pattern = ::testing::TempDir() + "store_scenario_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("store_scenario: mkdtemp");
            std::abort();
        }
        dir_ = pattern;
        owner_ = ::getpid();
        ::setenv(kVariable, dir_.c_str(), 1);
    }

    std::string dir_;
    pid_t owner_ = 0;
};

std::string writeFile(const std::string& name, const std::string& text) {
    std::string path = Scratch::path(name);
    std::ofstream(path) << text;
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

template <typename Pred>
bool eventually(Pred pred) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

const char* const GOOD = R"({
  "devices": [
    {"name": "Card", "id": 1, "attributes": {"6": "Station One", "4294967295": "last"},
     "keys": {"RemoteMonitoringService": {"deviceUuidOf": "RemoteMonitoringService"}}},
    {"name": "RemoteMonitoringService", "id": 30, "parent": "Card"},
    {"name": "cluster", "id": 20, "parent": 1, "channels": [
      {"name": "FirmwareUpdate.Control.Prepare", "kind": 1, "value": false},
      {"name": "FirmwareUpdate.Status.Ready", "kind": 1, "value": false}]},
    {"name": "Stations", "id": 21, "parent": "cluster"},
    {"name": "Stations.1", "id": 22, "parent": "Stations", "type": 1, "attributes": {"15": "1.0"},
     "channels": [
      {"name": "ChargingService.Transaction.Status.State", "kind": 4, "value": 0},
      {"name": "ChargingService.Transaction.Measure.EnergyMeterLast", "kind": 6, "value": 1.5},
      {"name": "ChargingService.Transaction.Specification.TimeStart", "kind": 8, "value": 1700000000},
      {"name": "ChargingService.Transaction.Setting.Language", "kind": 9}]}
  ],
  "records": {"DISPLAY_CONFIGURATION": {"defaultLanguage": "de-DE"}, "TIME_SERVICE": {"timeZone": "Europe/Paris"}},
  "alarms": [{"device": 1, "name": "A1", "level": 3, "code": "QJ12", "text": "hot"}],
  "firmwareUpdate": {"state": "waiting end of transactions"},
  "steps": [
    {"afterMs": 50, "set": [{"device": "Stations.1", "channel": "ChargingService.Transaction.Status.State", "value": 3}]},
    {"waitWritten": {"device": "cluster", "channel": "FirmwareUpdate.Control.Prepare", "value": true},
     "timeoutMs": 20000,
     "set": [{"device": "cluster", "channel": "FirmwareUpdate.Status.Ready", "value": true}]}
  ]
})";

// Runs in the child: returns an error text, empty when everything held.
std::string runGoodScenario(const std::string& scenario, const std::string& journal) {
    setenv("QVN_STORE_SCENARIO", scenario.c_str(), 1);
    setenv("QVN_STORE_JOURNAL", journal.c_str(), 1);
    vrxapi::VrxAccessor client("UpgradeManager", true);
    auto& in = client.inBand();
    auto station = client.getDeviceByName("Stations.1", client.getDeviceByName("Stations"), 1);
    auto state = in.getCatchedChannelId(station, "ChargingService.Transaction.Status.State");
    auto values = in.getMultipleChannelValue(
        {in.getCatchedChannelId(station, "ChargingService.Transaction.Measure.EnergyMeterLast"),
         in.getCatchedChannelId(station, "ChargingService.Transaction.Specification.TimeStart"),
         in.getCatchedChannelId(station, "ChargingService.Transaction.Setting.Language")});
    if (values[0].as_double() != 1.5) return "energy";
    if (values[1].as_timestamp().seconds() != 1700000000u) return "time start";
    if (values[2].is_valid()) return "language should hold no value";
    if (in.getDeviceAttribute(station, vrxapi::DeviceAttribute::FIRMWARE_VERSION) != "1.0") return "version";
    if (in.getDeviceAttribute(1, static_cast<vrxapi::DeviceAttribute>(4294967295u)) != "last") return "last attribute";
    if (client.outOfBand().get("DISPLAY_CONFIGURATION").display_configuration().settings().default_language().value() !=
        "de-DE")
        return "default language";
    if (client.outOfBand().get("TIME_SERVICE").time_service().time_zone().value() != "Europe/Paris") return "time zone";
    auto alarms = client.dataAlarms().getActive(1, false);
    if (alarms.size() != 1 || !alarms[0].active || alarms[0].trigger->code != "QJ12") return "alarms";
    if (!eventually([&] { return in.getChannelCValue(state).as_uint32() == 3; })) return "timed step";

    auto cluster = client.getDeviceByName("cluster");
    auto ready = in.getCatchedChannelId(cluster, "FirmwareUpdate.Status.Ready");
    in.setChannelCValue(in.getCatchedChannelId(cluster, "FirmwareUpdate.Control.Prepare"), qwz::CValue(true));
    if (!eventually([&] { return in.getChannelCValue(ready).as_bool(); })) return "step after a write";
    if (readFile(journal).find("\"channel\":\"FirmwareUpdate.Control.Prepare\"") == std::string::npos)
        return "journal file: " + readFile(journal);
    return {};
}

TEST(store_scenario, LoadsInitialContentRunsStepsAndWritesTheJournal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string scenario = writeFile("good.json", GOOD);
    const std::string journal = Scratch::path("journal");
    EXPECT_EXIT(
        {
            std::string error = runGoodScenario(scenario, journal);
            if (!error.empty()) std::fprintf(stderr, "scenario check failed: %s\n", error.c_str());
            std::fflush(stderr);
            std::_Exit(error.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(scenario.c_str());
    std::remove(journal.c_str());
}

// A step with waitFile runs once another process creates the file, and not before: the step
// after it waits for a write that the child makes first, so both run only when the file appears.
TEST(store_scenario, StepWaitsForItsFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string gate = Scratch::path("gate");
    std::remove(gate.c_str());
    const std::string scenario = writeFile("gate.json", R"({
      "devices": [{"name": "Box", "id": 1, "channels": [
        {"name": "Gate", "kind": 4, "value": 0}, {"name": "After", "kind": 4, "value": 0},
        {"name": "Written", "kind": 1, "value": false}]}],
      "steps": [
        {"waitFile": ")" + gate + R"(", "timeoutMs": 30000, "set": [{"device": "Box", "channel": "Gate", "value": 1}]},
        {"waitWritten": {"device": "Box", "channel": "Written"}, "set": [{"device": "Box", "channel": "After", "value": 2}]}
      ]})");
    EXPECT_EXIT(
        {
            setenv("QVN_STORE_SCENARIO", scenario.c_str(), 1);
            vrxapi::VrxAccessor client("Display", true);
            auto& in = client.inBand();
            const auto box = client.getDeviceByName("Box");
            const auto gateChannel = in.getCatchedChannelId(box, "Gate");
            const auto after = in.getCatchedChannelId(box, "After");
            in.setChannelCValue(in.getCatchedChannelId(box, "Written"), qwz::CValue(true));
            const bool closed = in.getChannelCValue(gateChannel).as_uint32() == 0 &&
                                in.getChannelCValue(after).as_uint32() == 0;
            std::ofstream(gate) << "open";
            const bool opened = eventually([&] {
                return in.getChannelCValue(gateChannel).as_uint32() == 1 && in.getChannelCValue(after).as_uint32() == 2;
            });
            std::_Exit(closed && opened ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(gate.c_str());
    std::remove(scenario.c_str());
}

// A device that a step adds is announced to its parent's subscribers with its channels in place,
// as a configured device appears: a subscriber that looks at it at once finds all of them.
TEST(store_scenario, AddedDeviceComesWithItsChannels) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string scenario = writeFile("added.json", R"({
      "devices": [{"name": "Root", "id": 1}, {"name": "Equipments", "id": 2, "parent": 1}],
      "steps": [{"afterMs": 200, "addDevices": [{"name": "Unit", "id": 3, "parent": "Equipments", "type": 1,
        "channels": [{"name": "A", "kind": 4, "value": 5}, {"name": "B", "kind": 1}, {"name": "C", "kind": 9, "value": "x"}]}]}]
    })");
    EXPECT_EXIT(
        {
            setenv("QVN_STORE_SCENARIO", scenario.c_str(), 1);
            vrxapi::VrxAccessor client("Display", true);
            auto& in = client.inBand();
            std::atomic<int> found{-1};
            vrxapi::SubscriptionId added = 0;
            in.subscribeDevice(
                2,
                [&](std::uint64_t device) {
                    int n = 0;
                    for (const char* name : {"A", "B", "C"}) n += in.getCatchedChannelId(device, name) != vrxapi::UNRESOLVED_ID;
                    found = n;
                },
                qwz::sub::SUB_DEVICE_ADDED, false, &added);
            std::_Exit(eventually([&] { return found.load() >= 0; }) && found.load() == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(scenario.c_str());
}

TEST(store_scenario, FileThatNeverComesStopsTheSteps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string scenario = writeFile("nogate.json", R"({
      "devices": [{"name": "Box", "id": 1, "channels": [{"name": "After", "kind": 4, "value": 0}]}],
      "steps": [{"waitFile": "no-such-gate-file", "timeoutMs": 50},
                {"set": [{"device": "Box", "channel": "After", "value": 2}]}]})");
    const std::string errors = Scratch::path("nogate-errors");
    EXPECT_EXIT(
        {
            if (std::freopen(errors.c_str(), "w", stderr) == nullptr) std::_Exit(3);
            std::setvbuf(stderr, nullptr, _IONBF, 0);
            setenv("QVN_STORE_SCENARIO", scenario.c_str(), 1);
            vrxapi::VrxAccessor client("Display", true);
            const std::string line = "steps[0]: no file no-such-gate-file within 50 ms; steps stop";
            if (!eventually([&] { return readFile(errors).find(line) != std::string::npos; })) std::_Exit(4);
            // The line is written as the steps stop: the step after it never ran.
            const auto box = client.getDeviceByName("Box");
            std::_Exit(client.inBand().getChannelCValue(client.inBand().getCatchedChannelId(box, "After")).as_uint32());
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(errors.c_str());
    std::remove(scenario.c_str());
}

struct BadCase {
    const char* name;
    std::string text;
    const char* message;                            // regex matched against stderr
    void (*make)(const std::string& path) = nullptr;  // in place of writing `text`
};

// Loading the file (by the first client of a child process) ends that process with status 2 and
// the message on stderr.
void expectScenarioError(const BadCase& c) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.text);
    const std::string path = Scratch::path(c.name);
    if (c.make != nullptr) {
        c.make(path);
    } else {
        writeFile(c.name, c.text);
    }
    EXPECT_EXIT(
        {
            setenv("QVN_STORE_SCENARIO", path.c_str(), 1);
            vrxapi::VrxAccessor client("Display", true);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(2), std::string("scenario file '.*") + c.name + "': .*" + c.message);
    ::rmdir(path.c_str());
    std::remove(path.c_str());
}

TEST(store_scenario, MalformedFileEndsTheProcessWithAClearError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const BadCase cases[] = {
        {"syntax.json", R"({"devices": [ )", "JSON error at line 1"},
        {"member.json", R"({"devices": [{"nmae": "Card", "id": 1}]})", "devices\\[0\\]: unknown member \"nmae\""},
        {"kind.json", R"({"devices": [{"name": "Card", "id": 1, "channels": [{"name": "X", "kind": 1, "value": 3}]}]})",
         "kind 1 needs true or false"},
        {"parent.json", R"({"devices": [{"name": "Card", "id": 1, "parent": "Nowhere"}]})", "no device named 'Nowhere'"},
        {"missing.json", "", "cannot be read: No such file or directory", [](const std::string&) {}},
        // Far deeper than the stack allows for a recursive reader.
        {"deep.json", "{\"steps\": " + std::string(200000, '['), "JSON error at offset 73: nesting too deep"},
        {"folder.json", "", "is not a regular file", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }},
        {"fifo.json", "", "is not a regular file", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"zero.json", "", "is not a regular file", [](const std::string& p) { ::symlink("/dev/zero", p.c_str()); }},
        {"huge.json", "", "is larger than 1048576 bytes",
         [](const std::string& p) {
             std::ofstream(p) << "{}";
             ::truncate(p.c_str(), 1048577);
         }},
    };
    for (const auto& c : cases) expectScenarioError(c);
}

// A program's first client without a scenario (this test links no test controls) ends the
// process: the store would have none of the station's devices.
TEST(store_scenario, NoScenarioEndsTheProcessWithAClearError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(value == nullptr ? "unset" : "empty");
        EXPECT_EXIT(
            {
                if (value == nullptr) unsetenv("QVN_STORE_SCENARIO");
                else setenv("QVN_STORE_SCENARIO", value, 1);
                vrxapi::VrxAccessor client("Display", true);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(2),
            "qvn data store: no scenario: set QVN_STORE_SCENARIO to a scenario file \\(platform/vrxapi/README.md\\)");
    }
}

TEST(store_scenario, UnknownFreedomEndsTheProcessWithAClearError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string scenario = writeFile("freedoms.json", R"({"devices": [{"name": "Card", "id": 1}]})");
    EXPECT_EXIT(
        {
            setenv("QVN_STORE_SCENARIO", scenario.c_str(), 1);
            setenv("QVN_STORE_FREEDOMS", "concurrent,lenient", 1);
            vrxapi::VrxAccessor client("Display", true);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(2),
        "qvn data store: QVN_STORE_FREEDOMS: unknown freedom 'lenient' \\(all, none, concurrent, unchanged, cache\\)");
    std::remove(scenario.c_str());
}

TEST(store_scenario, AttributeNumbersAreDecimalAndFitIn32Bits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // strtoul with a 32-bit long would take the first three as 4294967295.
    for (const char* key : {"4294967296", "-1", "99999999999", "18446744073709551616", "+7", " 7", "7 ", "7x", "0x7", ""}) {
        const std::string text =
            std::string(R"({"devices": [{"name": "Card", "id": 1, "attributes": {")") + key + R"(": "x"}}]})";
        expectScenarioError({"attribute.json", text, "devices\\[0\\]\\.attributes: \".*\" is not an attribute number"});
    }
}

}  // namespace
