// The state machine run in-process with the real test plug-in libraries; each scenario checks the
// journal of plug-in calls, the log, the status written into the store, the result of exec and
// whether the exit alarm was armed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <any>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <qvn/common/Uuid.h>
#include <spdlog/spdlog.h>
#include <vrxapi/testing/StoreControl.h>

#include "CloudManagerImpl.h"
#include "Configuration.h"
#include "TestSupport.h"

namespace qvn::cloudmanager {

class CloudManagerImplTestAccess {
public:
    // Makes the next read of the self-pipe see end of file.
    static void closeWriteEnd(CloudManagerImpl& impl) {
        ::close(impl.pipeFds[1]);
        impl.pipeFds[1] = -1;
    }
    // Bytes written to the self-pipe and not read yet.
    static int unread(CloudManagerImpl& impl) {
        int n = -1;
        ::ioctl(impl.pipeFds[0], FIONREAD, &n);
        return n;
    }
    // How many codes the self-pipe holds before a writer blocks.
    static int capacityInCodes(CloudManagerImpl& impl) { return ::fcntl(impl.pipeFds[0], F_GETPIPE_SZ) / 4; }
};

namespace {

using namespace std::chrono_literals;
using tarnwick::test::containsInOrder;
using tarnwick::test::mainThreadCalls;
using tarnwick::test::readLines;
using tarnwick::test::TempDir;
using tarnwick::test::waitUntil;
using tarnwick::test::writeFile;
using ::vrxapi::testing::StoreControl;
using Lines = std::vector<std::string>;
using Status = std::pair<unsigned, unsigned>;

const char* const kTls = "verify=0 ca= ciphers= cipher=/opt/cipher.so|aes";

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Lines prepare(bool monitor) {
    Lines l{"connectorPlugin.load", "connectorPlugin.createSettingsAccessorFactory",
            "settingsFactory.create SettingsAccessor /opt/cipher.so aes"};
    if (monitor) {
        l.push_back("settings.addObserver");
    }
    return l;
}

Lines running(bool load, const std::string& tls = kTls) {
    Lines l;
    if (load) {
        l.push_back("dataModelPlugin.load");
    }
    return l + Lines{"dataModelPlugin.getFactory",
                     "dataModelPlugin.subscribeDependencies broker=1 factory=1 observer=1",
                     "dataModelPlugin.waitForDependencies",
                     "dataModelFactory.create broker=1 factory=1 observer=1",
                     "dataModel.init",
                     "dataModel.connect",
                     "dataModel.start",
                     "connectorPlugin.createConnectorFactory",
                     "dataModelFactory.getDescriptors factory=1",
                     "connectorFactory.create factory=1 accessor=1 descriptors=2 " + tls,
                     "connector.setObserver",
                     "connector.start",
                     "dataModelPlugin.activate broker=1 factory=1 observer=1"};
}

Lines withoutLast(Lines l) {
    l.pop_back();
    return l;
}

Lines teardown(bool unload) {
    Lines l{"connector.stop",   "connector.shutdown", "dataModel.stop",
            "dataModel.deinit", "dataModel.destroy",  "connector.destroy",
            "dataModelPlugin.unsubscribeDependencies"};
    if (unload) {
        l.push_back("dataModelPlugin.unload");
    }
    l.push_back("connectorFactory.destroy");
    return l;
}

Lines finish(bool monitor, bool dataModelLoaded) {
    Lines l;
    if (monitor) {
        l.push_back("settings.removeObserver");
    }
    l = l + Lines{"settingsFactory.destroy", "settings.destroy", "connectorPlugin.unload"};
    if (dataModelLoaded) {
        l.push_back("dataModelPlugin.unload");
    }
    return l;
}

void addDevice(const std::string& name, ::vrxapi::DeviceId id, ::vrxapi::DeviceId parent) {
    ::vrxapi::testing::DeviceSpec spec;
    spec.name = name;
    spec.id = id;
    spec.parent = parent;
    StoreControl::addDevice(spec);
}

class StateMachineTest : public ::testing::Test {
protected:
    struct Outcome {
        int exitCode = -1;
        bool alarmArmed = false;
    };

    void SetUp() override {
        // exec arms alarm(10) at the end; the test reads and cancels it instead of dying of it.
        ::signal(SIGALRM, SIG_IGN);
        ::alarm(0);
        StoreControl::reset();
        addDevice("Card", 1, ::vrxapi::UNRESOLVED_ID);
        addDevice("RemoteMonitoringService", 2, 1);
        addDevice("RemoteMonitoringService.CloudManager", 3, 2);
        for (const char* leaf : {"State", "Reason"}) {
            StoreControl::addChannel(3, std::string("CloudManager.Status.") + leaf, qwz::CValue::KIND_UINT32);
        }
        StoreControl::addChannel(3, "CloudManager.Status.Since", qwz::CValue::KIND_TIMESTAMP);
        StoreControl::setKey(1, "RemoteMonitoringService",
                             qvn::common::TValue(std::in_place_index<9>, std::any(qvn::common::Uuid::fromNumber(2))));
        writeFile(dir_ / "journal.log", "");
        writeFile(dir_ / "logger.json", R"({"default_level": "trace", "loggers": [
            {"name": "cloud.core", "sinks": [{"file": ")" + (dir_ / "cloud.log") + R"("}]},
            {"name": "cloud.core.broker", "sinks": [{"file": ")" + (dir_ / "cloud.log") + R"("}]}]})");
    }

    void TearDown() override {
        ::unsetenv("TARNWICK_TEST_PLUGIN_SCRIPT");
        ::unsetenv("QVN_TEST_HOLD");
        ::unsetenv("QVN_TEST_HOLD_DIR");
        StoreControl::reset();
    }

    // The state machine parks at `stage` until releaseHold (see qvn/support/StageHold.h).
    void holdAt(const std::string& stage) const {
        ::setenv("QVN_TEST_HOLD", stage.c_str(), 1);
        ::setenv("QVN_TEST_HOLD_DIR", dir_.path().c_str(), 1);
    }

public:
    bool holdReached(const std::string& stage) const {
        return waitUntil([&] { return std::filesystem::exists(dir_ / (stage + ".reached")); });
    }
    void releaseHold(const std::string& stage) const { writeFile(dir_ / (stage + ".go"), ""); }

protected:

    void script(bool enabled, const std::string& rules) {
        writeFile(dir_ / "script.json", "{\"journal\": \"" + (dir_ / "journal.log") + "\", \"enabled\": " +
                                            (enabled ? "true" : "false") + ", \"descriptors\": 2, \"rules\": [" +
                                            rules + "]}");
        ::setenv("TARNWICK_TEST_PLUGIN_SCRIPT", (dir_ / "script.json").c_str(), 1);
    }

    Configuration config(bool monitor, Configuration::Members extra = {}) const {
        Configuration::Members m{
            {"connectorLib", TARNWICK_TEST_CONNECTOR_PLUGIN},
            {"dataModelLib", TARNWICK_TEST_DATAMODEL_PLUGIN},
            {"loggerConfigPath", dir_ / "logger.json"},
            {"cipherLibPath", "/opt/cipher.so"},
            {"cipherName", "aes"},
            {"shouldVerifyServer", "false"},
            {"mustMonitorOobEnabledField", monitor ? "true" : "false"},
        };
        for (auto& [k, v] : extra) {
            m[k] = v;
        }
        return Configuration(dir_ / "config.json", m);
    }

    // `before` runs on the object before exec starts.
    Outcome run(const Configuration& cfg, const std::function<void(CloudManagerImpl&)>& drive = {},
                const std::function<void(CloudManagerImpl&)>& before = {}) {
        auto impl = std::make_unique<CloudManagerImpl>();
        if (before) {
            before(*impl);
        }
        std::promise<int> result;
        auto done = result.get_future();
        std::thread runner([&] { result.set_value(impl->exec(cfg)); });
        if (drive) {
            drive(*impl);
        }
        if (done.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "exec did not end";
            while (done.wait_for(100ms) != std::future_status::ready) {
                impl->triggerAction(1);
            }
        }
        runner.join();
        Outcome outcome;
        outcome.exitCode = done.get();
        outcome.alarmArmed = ::alarm(0) > 0;
        impl.reset();
        return outcome;
    }

    Lines journal() const { return readLines(dir_ / "journal.log"); }
    Lines log() const {
        spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
        return readLines(dir_ / "cloud.log");
    }

public:
    bool journalHas(const std::string& line, int times = 1) const {
        return waitUntil([&] { return tarnwick::test::countContaining(journal(), line) >= times; });
    }
    bool logHas(const std::string& text) const {
        return waitUntil([&] { return tarnwick::test::countContaining(log(), text) >= 1; });
    }

protected:
    // The (State, Reason) pairs written into the Status channels, in order.
    static std::vector<Status> statuses() {
        std::vector<Status> out;
        unsigned state = 0;
        for (const auto& e : StoreControl::journal()) {
            if (e.channel == "CloudManager.Status.State") {
                state = e.value.as_uint32();
            } else if (e.channel == "CloudManager.Status.Reason") {
                out.emplace_back(state, e.value.as_uint32());
            }
        }
        return out;
    }

    void expectLog(const Lines& expected) const {
        std::string missing;
        EXPECT_TRUE(containsInOrder(log(), expected, &missing)) << "missing or out of order: " << missing;
    }

    TempDir dir_;
};

struct Scenario {
    const char* name;
    bool enabled;
    bool monitor;
    std::string rules;
    std::function<void(StateMachineTest&, CloudManagerImpl&)> drive;
    int exitCode;
    bool alarmArmed;
    Lines journal;
    std::vector<Status> statuses;
    Lines log;
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class StateMachineScenario : public StateMachineTest, public ::testing::WithParamInterface<Scenario> {
public:
    // Friend access for the drive functions of the table.
    bool waitJournal(const std::string& line, int times = 1) const { return journalHas(line, times); }
    bool waitLog(const std::string& text) const { return logHas(text); }
};

const Scenario kScenarios[] = {
    {"DisabledAtStartWithoutObserverOnlyStops",
     false,
     false,
     // Enabling without a notification changes nothing until the next start.
     R"({"on": "settings.getSettings", "nth": 1, "do": [{"action": "setEnabled", "value": true}]})",
     [](StateMachineTest& t, CloudManagerImpl& impl) {
         EXPECT_TRUE(static_cast<StateMachineScenario&>(t).waitLog("will do nothing until something changes"));
         impl.triggerAction(0);  // a restart of a disabled service is dropped
         impl.triggerAction(1);
     },
     0,
     true,
     prepare(false) + Lines{"settings.getSettings 0"} + finish(false, false),
     {{1, 2}},
     {"Start CloudManager state machine",
      "Service is disabled in the settings, will do nothing until something changes...",
      "Shutdown requested, no need to wait", "CloudManager state machine stop", "Exiting... Bye-bye."}},

    {"EnabledByObserverStartsInSameCycle",
     false,
     true,
     R"({"on": "settings.getSettings", "nth": 1, "do": [{"action": "setEnabled", "value": true},
                                                        {"action": "settingsChanged"}]},
        {"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 1}]})",
     {},
     0,
     true,
     prepare(true) + Lines{"settings.getSettings 0", "settings.getSettings 1"} + running(true) + teardown(false) +
         finish(true, true),
     {{1, 2}, {4, 3}, {1, 1}},
     {"We are enabled now, starting service...", "Starting CloudManager...", "Subscribing to dependencies...",
      "Waiting for dependencies to be ready...", "Dependencies are ready :)", "Shutdown requested, wrapping up...",
      "Shutting down the CloudManager...", "Unsubscribing to dependencies...", "End of the CloudManager execution",
      "Broker stats: 0 subscriptions and 0 requestSubscriptions left orphaned", "CloudManager state machine stop",
      "Exiting... Bye-bye."}},

    {"RestartKeepsLibraryLoaded",
     true,
     false,
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 0}]},
        {"on": "dataModelPlugin.activate", "nth": 2, "do": [{"action": "triggerAction", "value": 1}]})",
     {},
     0,
     true,
     prepare(false) + Lines{"settings.getSettings 1"} + running(true) + teardown(false) +
         Lines{"settings.getSettings 1"} + running(false) + teardown(false) + finish(false, true),
     {{4, 3}, {4, 3}, {1, 1}},
     {"Restart requested, wrapping up...", "End of the CloudManager execution", "Starting CloudManager...",
      "Shutdown requested, wrapping up...", "End of the CloudManager execution", "Exiting... Bye-bye."}},

    {"DisableUnloadsThenEnableReloads",
     true,
     true,
     // The data model leaves a subscriber and a retained message behind in the first cycle; the
     // second cycle's publication on that topic must reach neither.
     R"({"on": "connector.start", "nth": 1, "do": [{"action": "setEnabled", "value": false},
                                                  {"action": "settingsChanged"}]},
        {"on": "dataModel.start", "nth": 1, "do": [{"action": "publish", "topic": "orphan", "value": "v1", "retain": true},
                                                  {"action": "subscribe", "topic": "orphan"}]},
        {"on": "settings.getSettings", "nth": 3, "do": [{"action": "setEnabled", "value": true},
                                                       {"action": "settingsChanged"}]},
        {"on": "dataModel.start", "nth": 2, "do": [{"action": "publish", "topic": "orphan", "value": "v2", "retain": false}]},
        {"on": "dataModelPlugin.activate", "nth": 2, "do": [{"action": "triggerAction", "value": 1}]})",
     {},
     0,
     true,
     prepare(true) + Lines{"settings.getSettings 1"} + running(true) + Lines{"settings.getSettings 0"} +
         teardown(true) + Lines{"settings.getSettings 0", "settings.getSettings 1"} + running(true) +
         teardown(false) + finish(true, true),
     {{4, 3}, {1, 2}, {1, 2}, {4, 3}, {1, 1}},
     {"We are disabled now, stopping service...", "End of the CloudManager execution",
      "Unloading libraries to free some memory...",
      "Broker stats: 1 subscriptions and 0 requestSubscriptions left orphaned",
      "Service is disabled in the settings, will do nothing until something changes...",
      "We are enabled now, starting service...", "Start loading dynamic library", "Shutdown requested, wrapping up..."}},

    {"StopAndWaitForSignal",
     true,
     false,
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 2}]})",
     [](StateMachineTest& t, CloudManagerImpl& impl) {
         EXPECT_TRUE(static_cast<StateMachineScenario&>(t).waitLog("Waiting for SIGINT or SIGKILL..."));
         impl.triggerAction(0);  // consumed and dropped by the wait
         impl.onSettingsChanged();
         impl.triggerAction(1);
     },
     0,
     false,
     prepare(false) + Lines{"settings.getSettings 1"} + running(true) + teardown(false) + finish(false, true),
     {{4, 3}, {1, 1}},
     {"Shutdown requested, wrapping up...", "CloudManager state machine stop", "Waiting for SIGINT or SIGKILL...",
      "Exiting... Bye-bye."}},

    {"RestartAfterStopStaysStopped",
     true,
     false,
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 1},
                                                           {"action": "triggerAction", "value": 0}]})",
     {},
     0,
     true,
     prepare(false) + Lines{"settings.getSettings 1"} + running(true) + teardown(false) + finish(false, true),
     {{4, 3}, {1, 1}},
     {"Shutdown requested, wrapping up...", "CloudManager state machine stop", "Exiting... Bye-bye."}},

    {"RestartAfterStopAndWaitStillWaits",
     true,
     false,
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 2},
                                                           {"action": "triggerAction", "value": 0}]})",
     [](StateMachineTest& t, CloudManagerImpl& impl) {
         EXPECT_TRUE(static_cast<StateMachineScenario&>(t).waitLog("Waiting for SIGINT or SIGKILL..."));
         impl.stop();
     },
     0,
     false,
     prepare(false) + Lines{"settings.getSettings 1"} + running(true) + teardown(false) + finish(false, true),
     {{4, 3}, {1, 1}},
     {"CloudManager state machine stop", "Waiting for SIGINT or SIGKILL...", "Exiting... Bye-bye."}},

    {"ExceptionInDataModelStartTearsDownAndFails",
     true,
     true,
     R"({"on": "dataModel.start", "nth": 1, "throw": "data model refused to start"})",
     {},
     1,
     false,
     prepare(true) + Lines{"settings.getSettings 1", "dataModelPlugin.load", "dataModelPlugin.getFactory",
                           "dataModelPlugin.subscribeDependencies broker=1 factory=1 observer=1",
                           "dataModelPlugin.waitForDependencies",
                           "dataModelFactory.create broker=1 factory=1 observer=1", "dataModel.init",
                           "dataModel.connect", "dataModel.start", "dataModel.stop", "dataModel.deinit",
                           "dataModel.destroy", "dataModelPlugin.unsubscribeDependencies"} +
         finish(true, true),
     {{4, 3}, {1, 1}},
     {"CloudManager aborted with exception, I will print detailed backtraces that may help to understand what happened",
      "Finally: CloudManager aborted with exception: data model refused to start"}},

    {"ExceptionInConnectorStartTearsDownAndFails",
     true,
     false,
     R"({"on": "connector.start", "nth": 1, "throw": "no cloud today"})",
     {},
     1,
     false,
     // activate is never reached; the connector is stopped and shut down as it had started.
     prepare(false) + Lines{"settings.getSettings 1"} + withoutLast(running(true)) + teardown(false) +
         finish(false, true),
     {{4, 3}, {1, 1}},
     {"Finally: CloudManager aborted with exception: no cloud today"}},

    {"ClosedPipeIsAStop",
     false,
     true,
     R"({"on": "settings.getSettings", "nth": 1, "do": [{"action": "settingsChanged"}]})",
     [](StateMachineTest& t, CloudManagerImpl& impl) {
         // The change left the service disabled; then the pipe breaks.
         EXPECT_TRUE(static_cast<StateMachineScenario&>(t).waitJournal("settings.getSettings 0", 2));
         CloudManagerImplTestAccess::closeWriteEnd(impl);
     },
     0,
     true,
     prepare(true) + Lines{"settings.getSettings 0", "settings.getSettings 0"} + finish(true, false),
     {{1, 2}},
     {"Failed to read action request from pipe: end of file", "CloudManager state machine stop",
      "Exiting... Bye-bye."}},

    // The cycle after a restart fails before it starts anything: the store was last told that the
    // service runs, so it is told that it stopped.
    {"SettingsFailureAfterRestartShowsStopped",
     true,
     false,
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 0}]},
        {"on": "settings.getSettings", "nth": 2, "throw": "settings store gone"})",
     {},
     1,
     false,
     prepare(false) + Lines{"settings.getSettings 1"} + running(true) + teardown(false) +
         Lines{"settings.getSettings 1"} + finish(false, true),
     {{4, 3}, {1, 1}},
     {"Restart requested, wrapping up...", "End of the CloudManager execution",
      "Finally: CloudManager aborted with exception: settings store gone"}},

    // The next cycle cannot even build its status reporter: the one of the cycle before writes.
    {"ReporterFailureAfterRestartShowsStoppedThroughTheLastReporter",
     true,
     false,
     "",
     [](StateMachineTest& t, CloudManagerImpl& impl) {
         EXPECT_TRUE(t.journalHas("dataModelPlugin.activate"));
         StoreControl::failOperation("ConnectorFactory::createPathConnector", "store down", 1);
         impl.triggerAction(0);
     },
     1,
     false,
     prepare(false) + Lines{"settings.getSettings 1"} + running(true) + teardown(false) + finish(false, true),
     {{4, 3}, {1, 1}},
     {"Restart requested, wrapping up...", "End of the CloudManager execution",
      "Finally: CloudManager aborted with exception: store down"}},

    // A restart asked for while the cycle before is taken down for a restart is kept: the next
    // cycle restarts once more. It is the third cycle's stop that ends the loop.
    {"RestartDuringRestartTeardownRestartsAgain",
     true,
     false,
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 0},
                                                           {"action": "sleep", "ms": 300},
                                                           {"action": "triggerAction", "value": 0}]},
        {"on": "dataModelPlugin.activate", "nth": 3, "do": [{"action": "triggerAction", "value": 1}]})",
     {},
     0,
     true,
     prepare(false) + Lines{"settings.getSettings 1"} + running(true) + teardown(false) +
         Lines{"settings.getSettings 1"} + running(false) + teardown(false) + Lines{"settings.getSettings 1"} +
         running(false) + teardown(false) + finish(false, true),
     {{4, 3}, {4, 3}, {4, 3}, {1, 1}},
     {"Restart requested, wrapping up...", "Restart requested, wrapping up...", "Shutdown requested, wrapping up...",
      "Exiting... Bye-bye."}},
};

TEST_P(StateMachineScenario, Run) {
    const Scenario& s = GetParam();
    script(s.enabled, s.rules);
    const Outcome outcome = run(config(s.monitor), [&](CloudManagerImpl& impl) {
        if (s.drive) {
            s.drive(*this, impl);
        }
    });
    EXPECT_EQ(s.exitCode, outcome.exitCode);
    EXPECT_EQ(s.alarmArmed, outcome.alarmArmed);

    EXPECT_EQ(s.journal, mainThreadCalls(journal()));
    EXPECT_EQ(s.statuses, statuses());
    expectLog(s.log);
    // Nothing the first data model left in the broker is reached after it is gone.
    EXPECT_EQ(0, tarnwick::test::countContaining(journal(), "onMessage orphan v2"));
}

INSTANTIATE_TEST_SUITE_P(Table, StateMachineScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoadFailure {
    const char* name;
    const char* key;
    std::string path;
    const char* reason;
};

void PrintTo(const LoadFailure& f, std::ostream* os) {
    *os << f.name;
}

class StateMachineLoadFailure : public StateMachineTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(StateMachineLoadFailure, EndsExecWithFailure) {
    const LoadFailure& f = GetParam();
    script(true, "");
    const Outcome outcome = run(config(false, {{f.key, f.path}}));
    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_FALSE(outcome.alarmArmed);
    expectLog({"Start loading dynamic library " + f.path, "Failed to load dynamic library from " + f.path + ": " + f.reason,
               "CloudManager aborted with exception", "Finally: CloudManager aborted with exception: "});
    EXPECT_EQ(0, tarnwick::test::countContaining(log(), "Dynamic library " + f.path + " successfully loaded"));
    if (std::string(f.key) == "dataModelLib") {
        EXPECT_EQ(prepare(false) + Lines{"settings.getSettings 1"} + finish(false, false), mainThreadCalls(journal()));
        EXPECT_EQ((std::vector<Status>{{4, 3}, {1, 1}}), statuses());
    } else {
        EXPECT_TRUE(journal().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StateMachineLoadFailure,
    ::testing::Values(LoadFailure{"MissingDataModelLibrary", "dataModelLib", "/nonexistent/libdatamodel.so", ""},
                      LoadFailure{"EmptyConnectorPath", "connectorLib", "", "plug-in library path must be absolute"},
                      LoadFailure{"RelativeConnectorPath", "connectorLib", "libconnector.so",
                                  "plug-in library path must be absolute"},
                      LoadFailure{"RelativeDataModelPath", "dataModelLib", "./libdatamodel.so",
                                  "plug-in library path must be absolute"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TlsCase {
    const char* name;
    bool verify;
    const char* ciphers;  // content of the allowed-ciphers file; nullptr: no file
    enum { NoCa, CaFile, CaDirectory } ca;
    const char* expectedCiphers;
    Lines logs;
    Lines absent;
};

const char* const kWarnCiphers =
    "Server verification required but no allowed ciphers are specified, connection to cloud shall not be established";
const char* const kWarnCa =
    "Server verification required but CA file is not specified or does not exist, connection to cloud shall not be "
    "established";
const char* const kVerified = "Allowed ciphers and path to CA cert file correctly loaded. Server verification enabled.";
const char* const kUnverified = "Server verification disabled in TLS configuration.";

void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << c.name;
}

class StateMachineTls : public StateMachineTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(StateMachineTls, HandsSettingsToConnector) {
    const TlsCase& c = GetParam();
    script(true, R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 1}]})");
    Configuration::Members extra{{"shouldVerifyServer", c.verify ? "true" : "false"},
                                 {"allowedCiphersPath", dir_ / "ciphers"}};
    if (c.ciphers != nullptr) {
        writeFile(dir_ / "ciphers", c.ciphers);
    }
    std::string ca;
    if (c.ca == TlsCase::CaFile) {
        ca = dir_ / "ca.pem";
        writeFile(ca, "certificate");
    } else if (c.ca == TlsCase::CaDirectory) {
        ca = dir_.path();
    }
    extra["caFilePath"] = ca;
    const Outcome outcome = run(config(false, extra));
    EXPECT_EQ(0, outcome.exitCode);
    const std::string expected = std::string("verify=") + (c.verify ? "1" : "0") + " ca=" + ca + " ciphers=" +
                                 c.expectedCiphers + " cipher=/opt/cipher.so|aes";
    EXPECT_EQ(1, tarnwick::test::countContaining(journal(), "connectorFactory.create factory=1 accessor=1 descriptors=2 " +
                                                                expected))
        << expected;
    expectLog(c.logs);
    for (const auto& text : c.absent) {
        EXPECT_EQ(0, tarnwick::test::countContaining(log(), text)) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StateMachineTls,
    ::testing::Values(
        TlsCase{"VerifiedWithCaAndCiphers", true, "AES128\n\nAES256\nCHACHA20\n", TlsCase::CaFile,
                "AES128:AES256:CHACHA20", {kVerified}, {kWarnCiphers, kWarnCa}},
        TlsCase{"CaDirectoryCountsAsExisting", true, "AES128\n", TlsCase::CaDirectory, "AES128", {kVerified},
                {kWarnCiphers, kWarnCa}},
        TlsCase{"NoCiphersNoCaBothWarnings", true, "", TlsCase::NoCa, "", {kWarnCiphers, kWarnCa}, {kVerified}},
        TlsCase{"MissingCipherFileWarns", true, nullptr, TlsCase::CaFile, "", {kWarnCiphers}, {kVerified, kWarnCa}},
        TlsCase{"UnverifiedStillReadsCiphers", false, "AES128\nAES256\n", TlsCase::NoCa, "AES128:AES256",
                {kUnverified}, {kVerified, kWarnCiphers, kWarnCa}}),
    [](const auto& info) { return std::string(info.param.name); });

// The broker lives as long as the daemon: a retained message of the first cycle reaches a
// subscriber of the next one, after a restart that keeps the library defining it loaded.
TEST_F(StateMachineTest, RetainedMessagesOutliveARestart) {
    script(true, R"({"on": "dataModel.start", "nth": 1, "do": [{"action": "publish", "topic": "model", "value": "m1", "retain": true}]},
        {"on": "connector.start", "nth": 1, "do": [{"action": "publish", "topic": "cloud", "value": "c1", "retain": true}]},
        {"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 0}]},
        {"on": "dataModel.start", "nth": 2, "do": [{"action": "subscribe", "topic": "model"},
                                                  {"action": "subscribe", "topic": "cloud"}]},
        {"on": "dataModelPlugin.activate", "nth": 2, "do": [{"action": "triggerAction", "value": 1}]})");
    const Outcome outcome = run(config(false));
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ(1, tarnwick::test::countContaining(journal(), "dataModel.onMessage model m1"));
    EXPECT_EQ(1, tarnwick::test::countContaining(journal(), "dataModel.onMessage cloud c1"));
    EXPECT_EQ(2, tarnwick::test::countContaining(journal(), "connector.start"));
}

// Unloading the data-model library takes from the broker exactly what points into its code: its
// retained message and the subscriber it left behind go, the connector library's message stays.
TEST_F(StateMachineTest, UnloadDropsOnlyWhatTheLibraryDefines) {
    script(true, R"({"on": "dataModel.start", "nth": 1, "do": [{"action": "publish", "topic": "model", "value": "m1", "retain": true},
                                                  {"action": "subscribe", "topic": "orphan"}]},
        {"on": "connector.start", "nth": 1, "do": [{"action": "publish", "topic": "cloud", "value": "c1", "retain": true},
                                                  {"action": "setEnabled", "value": false},
                                                  {"action": "settingsChanged"}]},
        {"on": "settings.getSettings", "nth": 3, "do": [{"action": "setEnabled", "value": true},
                                                       {"action": "settingsChanged"}]},
        {"on": "dataModel.start", "nth": 2, "do": [{"action": "subscribe", "topic": "model"},
                                                  {"action": "subscribe", "topic": "cloud"},
                                                  {"action": "publish", "topic": "orphan", "value": "o2", "retain": false}]},
        {"on": "dataModelPlugin.activate", "nth": 2, "do": [{"action": "triggerAction", "value": 1}]})");
    const Outcome outcome = run(config(true));
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ(2, tarnwick::test::countContaining(journal(), "dataModelPlugin.load"));
    EXPECT_EQ(1, tarnwick::test::countContaining(journal(), "dataModel.onMessage cloud c1"));
    EXPECT_EQ(0, tarnwick::test::countContaining(journal(), "onMessage model"));
    EXPECT_EQ(0, tarnwick::test::countContaining(journal(), "onMessage orphan"));
    expectLog({"Unloading libraries to free some memory...",
               "Broker stats: 1 subscriptions and 0 requestSubscriptions left orphaned",
               "We are enabled now, starting service..."});
}

// The orphan count is taken once the data model has had its chance to take its subscriptions
// back in unsubscribeDependencies.
TEST_F(StateMachineTest, OrphansAreCountedAfterUnsubscribeDependencies) {
    struct Case {
        const char* unsubscribe;
        const char* stats;
    };
    const Case cases[] = {
        {R"([{"action": "unsubscribe", "topic": "deps"}])",
         "Broker stats: 0 subscriptions and 0 requestSubscriptions left orphaned"},
        {"[]", "Broker stats: 1 subscriptions and 0 requestSubscriptions left orphaned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stats);
        writeFile(dir_ / "journal.log", "");
        writeFile(dir_ / "cloud.log", "");
        script(true, std::string(R"({"on": "dataModelPlugin.subscribeDependencies", "do": [{"action": "subscribe", "topic": "deps"}]},
            {"on": "dataModelPlugin.unsubscribeDependencies", "do": )") +
                         c.unsubscribe + R"(},
            {"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 1}]})");
        EXPECT_EQ(0, run(config(false)).exitCode);
        expectLog({"Unsubscribing to dependencies...", "End of the CloudManager execution", c.stats});
    }
}

// A stop asked for before exec (while the daemon is being set up) starts nothing.
TEST_F(StateMachineTest, StopBeforeExecStartsNothing) {
    script(true, "");
    const Outcome outcome = run(config(false), {}, [](CloudManagerImpl& impl) { impl.stop(); });
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_TRUE(outcome.alarmArmed);
    EXPECT_EQ(prepare(false) + finish(false, false), mainThreadCalls(journal()));
    EXPECT_TRUE(statuses().empty());
    expectLog({"Start CloudManager state machine", "CloudManager state machine stop", "Exiting... Bye-bye."});
}

// A process that ends itself while the service runs (second stop signal during a hung plug-in
// call) leaves the store saying the service no longer runs, and nothing overwrites that.
TEST_F(StateMachineTest, ReportNotRunningWhileRunning) {
    script(true, "");
    const Outcome outcome = run(config(false), [&](CloudManagerImpl& impl) {
        EXPECT_TRUE(journalHas("dataModelPlugin.activate"));
        impl.reportNotRunning();
        EXPECT_EQ((std::vector<Status>{{4, 3}, {1, 1}}), statuses());
        impl.stop();
    });
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ((std::vector<Status>{{4, 3}, {1, 1}}), statuses());
}

TEST_F(StateMachineTest, WithoutMonitoringServiceRunsAndWritesNoStatus) {
    StoreControl::removeKey(1, "RemoteMonitoringService");
    script(true, R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 1}]})");
    const Outcome outcome = run(config(false));
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_TRUE(statuses().empty());
    EXPECT_EQ(1, tarnwick::test::countContaining(journal(), "connector.start"));
}

// Where a stop-and-wait lands decides nothing: the daemon ends in the wait for a signal, and
// neither the stop-and-wait's own code nor any other code but a later stop ends that wait.
struct StopAndWaitCase {
    const char* name;
    bool enabled;
    std::string rules;
    std::function<void(CloudManagerImpl&)> before;                     // on the object before exec
    std::function<void(StateMachineTest&, CloudManagerImpl&)> drive;  // while exec runs
    bool waits;
    std::vector<Status> statuses;  // from the first cycle on; last: after the loop
};

void PrintTo(const StopAndWaitCase& c, std::ostream* os) {
    *os << c.name;
}

class StateMachineStopAndWait : public StateMachineTest, public ::testing::WithParamInterface<StopAndWaitCase> {
protected:
    // Once the wait has begun, codes that must not end it follow whatever the pipe still holds (a
    // restart, a settings change, another stop-and-wait); all of them are read and it goes on.
    void expectWaitingForSignal(CloudManagerImpl& impl) const {
        ASSERT_TRUE(logHas("Waiting for SIGINT or SIGKILL..."));
        impl.triggerAction(0);
        impl.onSettingsChanged();
        impl.triggerAction(2);
        EXPECT_TRUE(waitUntil([&] { return CloudManagerImplTestAccess::unread(impl) == 0; }))
            << "the wait ended before it read every code";
        EXPECT_EQ(0, tarnwick::test::countContaining(log(), "Exiting... Bye-bye."));
    }
};

const StopAndWaitCase kStopAndWaitCases[] = {
    // The restart ends the running wait; the stop-and-wait comes while that cycle is taken down.
    {"AfterARestartDuringTheTeardown",
     true,
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 0},
                                                           {"action": "sleep", "ms": 300},
                                                           {"action": "triggerAction", "value": 2}]})",
     {},
     {},
     true,
     {{4, 3}, {1, 1}}},
    // Somewhere between the end of the restarted cycle and the next one's wait.
    {"AfterARestartBetweenCycles",
     true,
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 0}]})",
     {},
     [](StateMachineTest& t, CloudManagerImpl& impl) {
         EXPECT_TRUE(t.journalHas("connectorFactory.destroy"));
         impl.triggerAction(2);
     },
     true,
     {}},
    {"WhileDisabled",
     false,
     "",
     {},
     [](StateMachineTest& t, CloudManagerImpl& impl) {
         EXPECT_TRUE(t.logHas("will do nothing until something changes"));
         impl.triggerAction(2);
     },
     true,
     {{1, 2}}},
    {"BeforeExec", true, "", [](CloudManagerImpl& impl) { impl.triggerAction(2); }, {}, true, {}},
    // Among the plug-in's own stops the latest decides.
    {"AfterAPluginStop",
     true,
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 1},
                                                           {"action": "triggerAction", "value": 2}]})",
     {},
     {},
     true,
     {{4, 3}, {1, 1}}},
    {"FollowedByAPluginStop",
     true,
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 2},
                                                           {"action": "triggerAction", "value": 1}]})",
     {},
     {},
     false,
     {{4, 3}, {1, 1}}},
    // The stop of a signal is the signal the wait would be for.
    {"AfterTheStopOfASignal",
     true,
     "",
     {},
     [](StateMachineTest& t, CloudManagerImpl& impl) {
         EXPECT_TRUE(t.journalHas("dataModelPlugin.activate"));
         impl.stop();
         impl.triggerAction(2);
     },
     false,
     {{4, 3}, {1, 1}}},
};

TEST_P(StateMachineStopAndWait, EndsInTheWaitForASignal) {
    const StopAndWaitCase& c = GetParam();
    script(c.enabled, c.rules);
    const Outcome outcome = run(
        config(false),
        [&](CloudManagerImpl& impl) {
            if (c.drive) {
                c.drive(*this, impl);
            }
            if (c.waits) {
                expectWaitingForSignal(impl);
                impl.stop();
            }
        },
        c.before);
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ(!c.waits, outcome.alarmArmed);
    EXPECT_EQ(c.waits ? 1 : 0, tarnwick::test::countContaining(log(), "Waiting for SIGINT or SIGKILL..."));
    expectLog({"CloudManager state machine stop", "Exiting... Bye-bye."});
    if (c.statuses.empty()) {
        // Where the stop lands decides how many cycles ran; the store ends up told it stopped.
        const std::vector<Status> s = statuses();
        if (!s.empty()) {
            EXPECT_EQ(Status(1, 1), s.back());
        }
    } else {
        EXPECT_EQ(c.statuses, statuses());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StateMachineStopAndWait, ::testing::ValuesIn(kStopAndWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last-moment write of the signal paths, wherever the main thread is: it reaches the store
// whenever the store was last told that the service runs, also between two cycles when the one
// cycle's objects are gone and the next one's are not made yet; nothing is written after it.
struct LastWriteCase {
    const char* name;
    bool enabled;
    const char* rules;
    const char* hold;   // the stage the main thread is parked at, or nullptr
    const char* ready;  // without hold: the log text that shows the main thread is there
    std::vector<Status> statuses;
};

void PrintTo(const LastWriteCase& c, std::ostream* os) {
    *os << c.name;
}

class StateMachineLastWrite : public StateMachineTest, public ::testing::WithParamInterface<LastWriteCase> {};

TEST_P(StateMachineLastWrite, ShowsStoppedOnlyAfterRunning) {
    const LastWriteCase& c = GetParam();
    script(c.enabled, c.rules);
    if (c.hold != nullptr) {
        holdAt(c.hold);
    }
    const Outcome outcome = run(config(false), [&](CloudManagerImpl& impl) {
        // On to the stop and the release even when the stage was not seen, so that exec ends.
        if (c.hold != nullptr) {
            EXPECT_TRUE(holdReached(c.hold));
        } else {
            EXPECT_TRUE(logHas(c.ready));
        }
        impl.reportNotRunning();
        EXPECT_EQ(c.statuses, statuses());
        impl.stop();
        if (c.hold != nullptr) {
            releaseHold(c.hold);
        }
    });
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ(c.statuses, statuses());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StateMachineLastWrite,
    ::testing::Values(
        LastWriteCase{"BetweenCyclesAfterARestart", true,
                      R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 0}]})",
                      "tarnwick.cycle-end", nullptr, {{4, 3}, {1, 1}}},
        LastWriteCase{"WhileDisabled", false, "", nullptr, "will do nothing until something changes", {{1, 2}}},
        LastWriteCase{"BeforeTheFirstCycle", true, "", "tarnwick.plugin-load", nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Settings notifications may come from several threads at once and repeat unchanged values, more
// of them than the pipe holds while the main thread is busy elsewhere: none blocks its thread,
// and a change after them is still seen.
TEST_F(StateMachineTest, SettingsNotificationsInABurstNeverBlockTheNotifier) {
    script(true, R"({"on": "connector.start", "nth": 1, "do": [{"action": "setEnabled", "value": false},
                                                               {"action": "settingsChanged"}]})");
    holdAt("tarnwick.plugin-load");
    const Outcome outcome = run(config(true), [&](CloudManagerImpl& impl) {
        EXPECT_TRUE(holdReached("tarnwick.plugin-load"));
        const int perThread = CloudManagerImplTestAccess::capacityInCodes(impl) / 4 + 100;
        std::vector<std::future<void>> notifiers;
        for (int i = 0; i < 4; ++i) {
            notifiers.push_back(std::async(std::launch::async, [&impl, perThread] {
                for (int n = 0; n < perThread; ++n) {
                    impl.onSettingsChanged();
                }
            }));
        }
        for (auto& notifier : notifiers) {
            EXPECT_EQ(std::future_status::ready, notifier.wait_for(20s)) << "a notifier blocked";
        }
        releaseHold("tarnwick.plugin-load");
        for (auto& notifier : notifiers) {
            notifier.get();
        }
        EXPECT_TRUE(logHas("We are disabled now, stopping service..."));
        EXPECT_TRUE(logHas("will do nothing until something changes"));
        impl.stop();
    });
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ((std::vector<Status>{{4, 3}, {1, 2}, {1, 2}}), statuses());
}

}  // namespace
}  // namespace qvn::cloudmanager
