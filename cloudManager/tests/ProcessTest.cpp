// The real tarnwick binary with the test plug-ins. The daemon reads its fixed configuration path
// and switches to the user "cloudmanager"; each run therefore happens in a private mount
// namespace where a temporary configuration is laid over /usr/share (overlay) and temporary
// passwd and group files are bind-mounted over /etc. Nothing of the host changes.

#include "Preload.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

#include <ClockShift.h>

namespace {

// The freedoms of the data store (platform/vrxapi/README.md) the program runs under.
constexpr const char* kStoreFreedoms = "all";

using namespace std::chrono_literals;
using tarnwick::test::countContaining;
using tarnwick::test::readFile;
using tarnwick::test::readLines;
using tarnwick::test::TempDir;
using tarnwick::test::waitUntil;
using tarnwick::test::writeFile;

constexpr unsigned kUid = 4242;
const char* const kTarnwick = TARNWICK_BINARY;

const char* const kScenario = R"({"devices": [
  {"name": "Card", "id": 1, "keys": {"RemoteMonitoringService": {"deviceUuidOf": "RemoteMonitoringService"}}},
  {"name": "RemoteMonitoringService", "id": 2, "parent": "Card"},
  {"name": "RemoteMonitoringService.CloudManager", "id": 3, "parent": "RemoteMonitoringService", "channels": [
    {"name": "CloudManager.Status.State", "kind": 4},
    {"name": "CloudManager.Status.Since", "kind": 8},
    {"name": "CloudManager.Status.Reason", "kind": 4}]}]})";

// Mount steps done in the child, before exec; only system calls (the test process has threads).
struct Mounts {
    std::string upper, work, passwd, group;
    std::string config;  // upper/qvn/zavi/config.json
};

// Returns 0 or the failing step's number, with errno set.
int enterNamespace(const Mounts& m) {
    if (unshare(CLONE_NEWNS) != 0) return 1;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 2;
    const std::string options = "lowerdir=/usr/share,upperdir=" + m.upper + ",workdir=" + m.work;
    if (mount("overlay", "/usr/share", "overlay", 0, options.c_str()) != 0) {
        // Without overlay support: an empty /usr/share holding only the configuration.
        if (mount("tmpfs", "/usr/share", "tmpfs", 0, "mode=0755") != 0) return 3;
        if (mkdir("/usr/share/qvn", 0755) != 0 || mkdir("/usr/share/qvn/zavi", 0755) != 0) return 6;
        if (access(m.config.c_str(), F_OK) == 0) {
            const int fd = open("/usr/share/qvn/zavi/config.json", O_WRONLY | O_CREAT, 0644);
            if (fd < 0) return 7;
            close(fd);
            if (mount(m.config.c_str(), "/usr/share/qvn/zavi/config.json", nullptr, MS_BIND, nullptr) != 0) return 8;
        }
    }
    if (mount(m.passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) return 4;
    if (mount(m.group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0) return 5;
    return 0;
}

class Daemon {
public:
    struct Options {
        bool withUser = true;
        bool enabled = true;
        std::string rules;
        bool withConfig = true;
        // The data store holds the daemon inside the state machine's construction until the test
        // opens the gate (openLoadGate).
        bool loadGate = false;
        // Added to the daemon's environment.
        std::vector<std::string> environment{};
        // Stages at which the daemon parks until released (see qvn/support/StageHold.h).
        std::vector<std::string> holds{};
        std::string connectorLib = TARNWICK_TEST_CONNECTOR_PLUGIN;
        std::string dataModelLib = TARNWICK_TEST_DATAMODEL_PLUGIN;
    };

    explicit Daemon(const Options& options) {
        ::chmod(dir_.path().c_str(), 0755);
        std::filesystem::create_directories(dir_ / "upper/qvn/zavi");
        std::filesystem::create_directories(dir_ / "work");
        const std::string configFile = options.withConfig ? "upper/qvn/zavi/config.json" : "unused-config.json";
        writeFile(dir_ / configFile,
                  std::string(R"({"connectorLib": ")") + options.connectorLib + R"(", "dataModelLib": ")" +
                      options.dataModelLib + R"(", "shouldVerifyServer": false, "mustMonitorOobEnabledField": true})");
        writeFile(dir_ / "journal.log", "");
        ::chmod((dir_ / "journal.log").c_str(), 0666);
        writeFile(dir_ / "script.json", "{\"journal\": \"" + (dir_ / "journal.log") + "\", \"enabled\": " +
                                            (options.enabled ? "true" : "false") + ", \"rules\": [" + options.rules +
                                            "]}");
        writeFile(dir_ / "scenario.json", kScenario);
        loadGate_ = options.loadGate;
        environment_ = options.environment;
        holds_ = options.holds;
        // Written by the daemon after it has dropped its privileges.
        std::filesystem::create_directories(dir_ / "holds");
        ::chmod((dir_ / "holds").c_str(), 0777);
        writeFile(dir_ / "store.log", "");
        ::chmod((dir_ / "store.log").c_str(), 0666);
        std::string passwd = readFile("/etc/passwd");
        std::string group = readFile("/etc/group");
        if (options.withUser) {
            passwd += "cloudmanager:x:" + std::to_string(kUid) + ":" + std::to_string(kUid) +
                      "::/nonexistent:/usr/sbin/nologin\n";
            group += "cloudmanager:x:" + std::to_string(kUid) + ":\n";
        }
        writeFile(dir_ / "passwd", passwd);
        writeFile(dir_ / "group", group);
        for (const std::string& f : {configFile, std::string("script.json"), std::string("scenario.json"),
                                     std::string("passwd"), std::string("group")}) {
            ::chmod((dir_ / f).c_str(), 0644);
        }
        mounts_ = Mounts{dir_ / "upper", dir_ / "work", dir_ / "passwd", dir_ / "group",
                         dir_ / "upper/qvn/zavi/config.json"};
    }

    ~Daemon() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Whether this machine lets the test build the namespace at all.
    static std::string namespaceProblem() {
        TempDir probe;
        std::filesystem::create_directories(probe / "upper");
        std::filesystem::create_directories(probe / "work");
        writeFile(probe / "passwd", readFile("/etc/passwd"));
        writeFile(probe / "group", readFile("/etc/group"));
        const Mounts m{probe / "upper", probe / "work", probe / "passwd", probe / "group", probe / "none"};
        // The failing step and its errno come back through a pipe: an exit status holds only 8 bits.
        int report[2];
        if (::pipe(report) != 0) return std::string("cannot probe the namespace: pipe: ") + std::strerror(errno);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            const int step = enterNamespace(m);
            const int failure[2] = {step, errno};
            _exit(::write(report[1], failure, sizeof failure) == static_cast<ssize_t>(sizeof failure) ? 0 : 1);
        }
        ::close(report[1]);
        int failure[2] = {-1, 0};
        const ssize_t got = ::read(report[0], failure, sizeof failure);
        ::close(report[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (got == static_cast<ssize_t>(sizeof failure) && failure[0] == 0) {
            return {};
        }
        const std::string step = got == static_cast<ssize_t>(sizeof failure)
                                     ? std::to_string(failure[0]) + ": " + std::strerror(failure[1])
                                     : std::string("unknown: the probe ended without a report");
        return "cannot build a private mount namespace here (step " + step +
               "; unshare -m and mounts need root in the initial user namespace)";
    }

    void start() {
        std::vector<std::string> env{"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                     "QVN_STORE_SCENARIO=" + (dir_ / "scenario.json"),
                                     // every freedom the daemon must not rely on
                                     std::string("QVN_STORE_FREEDOMS=") + kStoreFreedoms,
                                     "QVN_STORE_JOURNAL=" + (dir_ / "store.log"),
                                     "TARNWICK_TEST_PLUGIN_SCRIPT=" + (dir_ / "script.json"),
                                     "TARNWICK_PARTNER_JOURNAL=" + (dir_ / "journal.log")};
        if (loadGate_) {
            env.push_back("QVN_STORE_LOAD_GATE=" + (dir_ / "load-gate"));
        }
        // First: the first of two entries of a name is the one the daemon sees.
        env.insert(env.begin(), environment_.begin(), environment_.end());
        if (!holds_.empty()) {
            std::string list;
            for (const auto& stage : holds_) {
                list += (list.empty() ? "" : ",") + stage;
            }
            env.push_back("QVN_TEST_HOLD=" + list);
            env.push_back("QVN_TEST_HOLD_DIR=" + (dir_ / "holds"));
        }
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* v = std::getenv(name)) {
                env.push_back(std::string(name) + "=" + v);
            }
        }
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const std::string out = dir_ / "stdout";
        const std::string err = dir_ / "stderr";
        char* argv[] = {const_cast<char*>(kTarnwick), nullptr};

        pid_ = ::fork();
        if (pid_ == 0) {
            if (enterNamespace(mounts_) != 0) _exit(120);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0) _exit(121);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::execve(kTarnwick, argv, envp.data());
            _exit(122);
        }
        ASSERT_GT(pid_, 0);
    }

    void signal(int sig) const { ::kill(pid_, sig); }

    // Where the file the daemon sees as its configuration lies before start().
    std::filesystem::path configFile() const { return dir_ / "upper/qvn/zavi/config.json"; }

    // Whether it has ended; its status is then waitExit's.
    bool ended() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            endStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return pid_ == 0;
    }

    // The exit status, or -1 when it did not end in time (then it is killed).
    int waitExit(std::chrono::milliseconds timeout = 30s) {
        if (pid_ == 0) {
            return endStatus_;
        }
        int status = 0;
        const bool ended = waitUntil(
            [&] {
                const pid_t r = ::waitpid(pid_, &status, WNOHANG);
                return r == pid_;
            },
            timeout);
        if (!ended) {
            return -1;
        }
        pid_ = 0;
        endStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return endStatus_;
    }

    bool running() const {
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

    pid_t pid() const { return pid_; }

    void openLoadGate() { writeFile(dir_ / "load-gate", ""); }

    bool waitReached(const std::string& stage) const {
        return waitUntil([&] { return std::filesystem::exists(dir_ / ("holds/" + stage + ".reached")); });
    }
    void release(const std::string& stage) { writeFile(dir_ / ("holds/" + stage + ".go"), ""); }

    // The (State, Reason) pairs the daemon wrote into its Status channels, in order.
    std::vector<std::pair<std::string, std::string>> statuses() const {
        std::vector<std::pair<std::string, std::string>> out;
        std::string state;
        for (const auto& line : readLines(dir_ / "store.log")) {
            const auto at = line.find("\"value\":\"");
            if (at == std::string::npos) {
                continue;
            }
            const std::string value = line.substr(at + 9, line.find('"', at + 9) - (at + 9));
            if (line.find("\"channel\":\"CloudManager.Status.State\"") != std::string::npos) {
                state = value;
            } else if (line.find("\"channel\":\"CloudManager.Status.Reason\"") != std::string::npos) {
                out.emplace_back(state, value);
            }
        }
        return out;
    }
    // The values the daemon wrote into its Status.Since channel, in order.
    std::vector<std::string> sinceValues() const {
        std::vector<std::string> out;
        for (const auto& line : readLines(dir_ / "store.log")) {
            const auto at = line.find("\"value\":\"");
            if (at != std::string::npos && line.find("\"channel\":\"CloudManager.Status.Since\"") != std::string::npos) {
                out.push_back(line.substr(at + 9, line.find('"', at + 9) - (at + 9)));
            }
        }
        return out;
    }
    std::string stdoutText() const { return readFile(dir_ / "stdout"); }
    std::string stderrText() const { return readFile(dir_ / "stderr"); }
    std::vector<std::string> journal() const { return readLines(dir_ / "journal.log"); }

    bool waitJournal(const std::string& line) const {
        return waitUntil([&] { return countContaining(journal(), line) > 0; });
    }
    bool waitStderr(const std::string& text) const {
        return waitUntil([&] { return stderrText().find(text) != std::string::npos; });
    }

private:
    TempDir dir_;
    Mounts mounts_;
    pid_t pid_ = 0;
    int endStatus_ = -1;
    bool loadGate_ = false;
    std::vector<std::string> environment_;
    std::vector<std::string> holds_;
};

class TarnwickProcess : public ::testing::Test {
protected:
    void SetUp() override {
        static const std::string problem = Daemon::namespaceProblem();
        if (!problem.empty()) {
            GTEST_SKIP() << "tarnwick process tests skipped: " << problem;
        }
    }

    static const char* running() { return "dataModelPlugin.activate"; }
};

// "OCPP daemon built Mmm dd yyyy hh:mm:ss starting...\n" then the details line.
bool isBanner(const std::string& text) {
    const std::string head = "OCPP daemon built ";
    const std::string tail = " starting...\nOCPP daemon details: qvn-jkv-cloudmanager 3.12.0.\n";
    if (text.size() != head.size() + 20 + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(head.size() + 20, std::string::npos, tail) != 0) {
        return false;
    }
    // "Mmm dd yyyy hh:mm:ss": letters, a right-aligned day, digits and separators.
    const std::string stamp = text.substr(head.size(), 20);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return std::isupper(static_cast<unsigned char>(stamp[0])) && std::islower(static_cast<unsigned char>(stamp[1])) &&
           std::islower(static_cast<unsigned char>(stamp[2])) && stamp[3] == ' ' &&
           (stamp[4] == ' ' || digit(stamp[4])) && digit(stamp[5]) && stamp[6] == ' ' && digit(stamp[7]) &&
           digit(stamp[8]) && digit(stamp[9]) && digit(stamp[10]) && stamp[11] == ' ' && digit(stamp[12]) &&
           digit(stamp[13]) && stamp[14] == ':' && digit(stamp[15]) && digit(stamp[16]) && stamp[17] == ':' &&
           digit(stamp[18]) && digit(stamp[19]);
}

std::string signalLine(int sig) {
    return std::string("*** Signal handling thread got signal ") + strsignal(sig) + "***\n";
}

TEST_F(TarnwickProcess, BannerThenSigtermEndsWithZero) {
    Daemon d({});
    d.start();
    ASSERT_TRUE(d.waitJournal(running())) << d.stderrText();
    d.signal(SIGTERM);
    EXPECT_EQ(0, d.waitExit());
    EXPECT_TRUE(isBanner(d.stdoutText())) << d.stdoutText();
    const std::string err = d.stderrText();
    const auto sigLine = err.find(signalLine(SIGTERM));
    const auto shutdown = err.find("Shutdown requested, wrapping up...");
    const auto bye = err.find("Exiting... Bye-bye.");
    ASSERT_NE(std::string::npos, sigLine) << err;
    ASSERT_NE(std::string::npos, shutdown) << err;
    ASSERT_NE(std::string::npos, bye) << err;
    EXPECT_LT(sigLine, shutdown);
    EXPECT_LT(shutdown, bye);
    EXPECT_EQ(std::string::npos, err.find("second attempt"));
    // The whole teardown ran: every plug-in object and both libraries are gone.
    const auto journal = d.journal();
    EXPECT_EQ(1, countContaining(journal, "connectorPlugin.unload"));
    EXPECT_EQ(1, countContaining(journal, "dataModelPlugin.unload"));
}

TEST_F(TarnwickProcess, SecondStopSignalEndsAtOnceWithOne) {
    // The connector takes its time to stop, so the second signal arrives during the teardown.
    Daemon d({true, true, R"({"on": "connector.stop", "do": [{"action": "sleep", "ms": 8000}]})"});
    d.start();
    ASSERT_TRUE(d.waitJournal(running())) << d.stderrText();
    d.signal(SIGTERM);
    ASSERT_TRUE(d.waitJournal("connector.stop"));
    d.signal(SIGINT);
    EXPECT_EQ(1, d.waitExit());
    const std::string err = d.stderrText();
    EXPECT_NE(std::string::npos,
              err.find(signalLine(SIGINT) + "It is a second attempt to interrupt, we have to kill ourself :( \n"))
        << err;
    EXPECT_EQ(std::string::npos, err.find("Exiting... Bye-bye."));
    EXPECT_EQ(0, countContaining(d.journal(), "connector.destroy"));
}

// A plug-in call that never returns keeps the daemon from stopping on the first signal; the
// second ends it with 1, and the store no longer shows the service running.
TEST_F(TarnwickProcess, SecondSignalDuringHungPluginCallLeavesStatusNotRunning) {
    for (const char* call : {"dataModelPlugin.waitForDependencies", "connector.stop"}) {
        SCOPED_TRACE(call);
        Daemon d({true, true, std::string(R"({"on": ")") + call + R"(", "hang": true})"});
        d.start();
        ASSERT_TRUE(d.waitJournal(std::string(call) == "connector.stop" ? running() : call)) << d.stderrText();
        d.signal(SIGTERM);
        ASSERT_TRUE(d.waitStderr(signalLine(SIGTERM)));
        if (std::string(call) == "connector.stop") {
            ASSERT_TRUE(d.waitJournal(call));
        }
        d.signal(SIGTERM);
        EXPECT_EQ(1, d.waitExit());
        EXPECT_NE(std::string::npos, d.stderrText().find("It is a second attempt to interrupt")) << d.stderrText();
        const std::vector<std::pair<std::string, std::string>> expected{{"4", "3"}, {"1", "1"}};
        EXPECT_EQ(expected, d.statuses());
    }
}

// A stop signal that arrives while the state machine is still being built is not lost: the
// daemon ends without starting the plug-ins.
TEST_F(TarnwickProcess, SigtermWhileBuildingStopsWithoutStartingPlugins) {
    Daemon::Options options;
    options.loadGate = true;
    Daemon d(options);
    d.start();
    ASSERT_TRUE(d.waitStderr("qvn data store: waiting for")) << d.stderrText();
    d.signal(SIGTERM);
    ASSERT_TRUE(d.waitStderr(signalLine(SIGTERM)));
    d.openLoadGate();
    EXPECT_EQ(0, d.waitExit()) << d.stderrText();
    EXPECT_NE(std::string::npos, d.stderrText().find("Exiting... Bye-bye.")) << d.stderrText();
    const auto journal = d.journal();
    EXPECT_EQ(0, countContaining(journal, "dataModelPlugin.load"));
    EXPECT_EQ(0, countContaining(journal, "connector.start"));
    EXPECT_EQ(1, countContaining(journal, "connectorPlugin.unload"));
    EXPECT_TRUE(d.statuses().empty());
}

// Plug-ins built against the interfaces as their description lays them out (partner/), not
// against the daemon's headers, run a whole cycle: they subscribe, are delivered to, request and
// are requested, take their subscriptions back, and the daemon stops cleanly at their request.
TEST_F(TarnwickProcess, PartnerPluginsRunACycleAndTheDaemonStopsCleanly) {
    Daemon::Options options;
    options.connectorLib = TARNWICK_PARTNER_CONNECTOR_PLUGIN;
    options.dataModelLib = TARNWICK_PARTNER_DATAMODEL_PLUGIN;
    Daemon d(options);
    d.start();
    EXPECT_EQ(0, d.waitExit()) << d.stderrText();
    EXPECT_NE(std::string::npos, d.stderrText().find("Exiting... Bye-bye.")) << d.stderrText();
    std::vector<std::string> journal = d.journal();
    // At the start of the cycle, and once more when the connector says the settings changed
    // (its own thread races the daemon's main thread there).
    EXPECT_EQ(2, countContaining(journal, "settings.getSettings"));
    journal.erase(std::remove(journal.begin(), journal.end(), "settings.getSettings"), journal.end());
    const std::vector<std::string> expected{
        "connectorPlugin.load",
        "settingsFactory.create SettingsAccessor cipher=|",
        "settings.addObserver",
        "dataModelPlugin.load",
        "dataModelPlugin.subscribed",
        "dataModelFactory.create broker=1 observer=1",
        "dataModel.init",
        "dataModel.connect",
        "dataModel.start",
        "connector.context descriptors 7:first:first.default:0:7:107 8:second:second.default:1:8:108 verify=0 cipher=|",
        "connector.start",
        "dataModelPlugin.activate",
        "connector.onMessage partner/commands hello",
        "dataModel.onRequest partner/ask ping",
        "connector.reply pong:ping",
        "dataModel.onRequestAsync partner/ask async",
        "connector.asyncReply later:async",
        "dataModel.onMessage partner/telemetry 42",
        "connector.brokerText partner/commands hello|",
        "connector.lastMessage hello",
        "connector.statistics 3 2 1",
        "connector.done",
        "connector.stop",
        "connector.shutdown",
        "dataModel.stop",
        "dataModel.deinit",
        "dataModel.destroy",
        "connector.destroy",
        "dataModelPlugin.unsubscribed 1 0 0",
        "settings.removeObserver",
        "connectorPlugin.unload",
        "dataModelPlugin.unload",
    };
    EXPECT_EQ(expected, journal);
}

// Request subscribers of the partner plug-ins removed while requests to them run (see
// partner/PartnerConnector.cpp): each case ends, every request is answered, and the daemon then
// ends on its signal.
struct RemovalCase {
    const char* name;
    std::vector<std::string> lines;  // in the journal, in any order
};

void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.name;
}

class TarnwickPartnerRemoval : public TarnwickProcess, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(TarnwickPartnerRemoval, EndsAndTheDaemonStopsOnSigterm) {
    const RemovalCase& c = GetParam();
    Daemon::Options options;
    options.connectorLib = TARNWICK_PARTNER_CONNECTOR_PLUGIN;
    options.dataModelLib = TARNWICK_PARTNER_DATAMODEL_PLUGIN;
    options.environment = {std::string("TARNWICK_PARTNER_CASE=") + c.name};
    Daemon d(options);
    d.start();
    const std::string done = std::string(c.name) + ".done";
    ASSERT_TRUE(d.waitJournal(done)) << "the case hangs";
    d.signal(SIGTERM);
    EXPECT_EQ(0, d.waitExit()) << d.stderrText();
    const std::vector<std::string> journal = d.journal();
    for (const std::string& line : c.lines) {
        EXPECT_EQ(1, countContaining(journal, line)) << line;
    }
    EXPECT_EQ(1, countContaining(journal, std::string(c.name) + ".requestSubscriptions 1"));
    EXPECT_EQ(1, countContaining(journal, "connector.stop"));
}

const RemovalCase kRemovals[] = {
    {"cross",
     {"cross.removed partner/cross/a", "cross.removed partner/cross/b", "cross.reply answered partner/cross/a",
      "cross.reply answered partner/cross/b"}},
    {"locked", {"locked.removed", "locked.reply answered partner/locked"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TarnwickPartnerRemoval, ::testing::ValuesIn(kRemovals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarnwickProcess, UserSignalsKeepItRunning) {
    Daemon d({});
    d.start();
    ASSERT_TRUE(d.waitJournal(running())) << d.stderrText();
    d.signal(SIGUSR1);
    ASSERT_TRUE(d.waitStderr(signalLine(SIGUSR1)));
    d.signal(SIGUSR2);
    ASSERT_TRUE(d.waitStderr(signalLine(SIGUSR2)));
    ASSERT_TRUE(d.waitStderr("Backtrace Start"));
    EXPECT_TRUE(d.running());
    d.signal(SIGTERM);
    EXPECT_EQ(0, d.waitExit());
    // SIGUSR1 raised the level from info to debug: the teardown's debug lines are in the log.
    EXPECT_NE(std::string::npos, d.stderrText().find("[debug]"));
    EXPECT_NE(std::string::npos, d.stderrText().find("Shutting down the CloudManager..."));
}

TEST_F(TarnwickProcess, SigabrtIsLoggedAndStops) {
    Daemon d({});
    d.start();
    ASSERT_TRUE(d.waitJournal(running())) << d.stderrText();
    d.signal(SIGABRT);
    EXPECT_EQ(0, d.waitExit());
    const std::string err = d.stderrText();
    EXPECT_NE(std::string::npos, err.find(signalLine(SIGABRT)));
    EXPECT_NE(std::string::npos, err.find("Terminating CloudManager because of unhandled exception (SIGABRT)"));
    EXPECT_NE(std::string::npos, err.find("Exiting... Bye-bye."));
}

// abort() on a plug-in's thread (an uncaught exception there) unblocks SIGABRT in that thread only:
// it reaches the signal thread like a fault, with its logs, and the store, told that the service
// runs, is told that it stopped before the process ends with 1.
TEST_F(TarnwickProcess, AbortOnAPluginThreadIsLoggedAndShowsTheServiceStopped) {
    Daemon d({true, true, R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "abort"}]})"});
    d.start();
    EXPECT_EQ(1, d.waitExit(40s)) << d.stderrText();
    const std::string err = d.stderrText();
    const auto sigLine = err.find(signalLine(SIGABRT));
    EXPECT_NE(std::string::npos, sigLine) << err;
    EXPECT_NE(std::string::npos, err.find("Terminating CloudManager because of unhandled exception (SIGABRT)", sigLine))
        << err;
    const std::vector<std::pair<std::string, std::string>> expected{{"4", "3"}, {"1", "1"}};
    EXPECT_EQ(expected, d.statuses());
}

TEST_F(TarnwickProcess, SigintEndsWaitAfterStopAndWait) {
    Daemon d({true, true, R"({"on": "dataModelPlugin.activate", "do": [{"action": "triggerAction", "value": 2}]})"});
    d.start();
    ASSERT_TRUE(d.waitStderr("Waiting for SIGINT or SIGKILL...")) << d.stderrText();
    EXPECT_TRUE(d.running());
    d.signal(SIGINT);
    EXPECT_EQ(0, d.waitExit());
    EXPECT_NE(std::string::npos, d.stderrText().find("Exiting... Bye-bye."));
}

// A restart and then, 300 ms later while that cycle is taken down, a stop-and-wait: the daemon
// stays idle until the signal, and the store shows the service stopped.
TEST_F(TarnwickProcess, StopAndWaitAfterARestartWaitsForTheSignal) {
    Daemon d({true, true, R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [
        {"action": "triggerAction", "value": 0}, {"action": "sleep", "ms": 300},
        {"action": "triggerAction", "value": 2}]})"});
    d.start();
    ASSERT_TRUE(d.waitStderr("Waiting for SIGINT or SIGKILL...")) << d.stderrText();
    d.signal(SIGTERM);
    EXPECT_EQ(0, d.waitExit());
    const std::string err = d.stderrText();
    const auto restart = err.find("Restart requested, wrapping up...");
    const auto waiting = err.find("Waiting for SIGINT or SIGKILL...");
    const auto sigLine = err.find(signalLine(SIGTERM));
    const auto bye = err.find("Exiting... Bye-bye.");
    ASSERT_NE(std::string::npos, restart) << err;
    ASSERT_NE(std::string::npos, sigLine) << err;
    ASSERT_NE(std::string::npos, bye) << err;
    EXPECT_LT(restart, waiting);
    // The wait ended on the signal, not on a code left in the pipe.
    EXPECT_LT(sigLine, bye) << err;
    EXPECT_EQ(std::string::npos, err.find("second attempt")) << err;
    EXPECT_EQ(1, countContaining(d.journal(), "connector.start"));
    const std::vector<std::pair<std::string, std::string>> expected{{"4", "3"}, {"1", "1"}};
    EXPECT_EQ(expected, d.statuses());
}

// The cycle after a restart fails before it starts anything: the daemon ends with 1, and the store,
// last told that the service runs, is told that it stopped.
TEST_F(TarnwickProcess, FailureAfterARestartShowsTheServiceStopped) {
    Daemon d({true, true, R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 0}]},
        {"on": "settings.getSettings", "nth": 2, "throw": "settings store gone"})"});
    d.start();
    EXPECT_EQ(1, d.waitExit()) << d.stderrText();
    EXPECT_NE(std::string::npos, d.stderrText().find("Finally: CloudManager aborted with exception: settings store gone"))
        << d.stderrText();
    const std::vector<std::pair<std::string, std::string>> expected{{"4", "3"}, {"1", "1"}};
    EXPECT_EQ(expected, d.statuses());
}

// The ways out that skip the rest of the state machine, taken while the daemon is between two
// cycles after a restart (the one cycle's objects gone, the next one's not made): the store, last
// told that the service runs, is told that it stopped. The second stop signal is in TarnwickStop.
struct AtOnceCase {
    const char* name;
    int sig;
    std::string notice;  // on standard error right after the signal's line
    std::string logged;  // on standard error somewhere after it
};

void PrintTo(const AtOnceCase& c, std::ostream* os) {
    *os << c.name;
}

class TarnwickEndsBetweenCycles : public TarnwickProcess, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(TarnwickEndsBetweenCycles, WithOneAndTheServiceShownStopped) {
    const AtOnceCase& c = GetParam();
    Daemon::Options options;
    options.rules = R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 0}]})";
    options.holds = {"tarnwick.cycle-end"};
    Daemon d(options);
    d.start();
    ASSERT_TRUE(d.waitReached("tarnwick.cycle-end")) << d.stderrText();
    d.signal(c.sig);
    // A fault ends the process ten seconds after it.
    EXPECT_EQ(1, d.waitExit(40s)) << d.stderrText();
    const std::string err = d.stderrText();
    const auto sigLine = err.find(signalLine(c.sig) + c.notice);
    EXPECT_NE(std::string::npos, sigLine) << err;
    EXPECT_NE(std::string::npos, err.find(c.logged, sigLine)) << err;
    const std::vector<std::pair<std::string, std::string>> expected{{"4", "3"}, {"1", "1"}};
    EXPECT_EQ(expected, d.statuses());
    EXPECT_EQ(1, countContaining(d.journal(), "connector.start"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TarnwickEndsBetweenCycles,
    ::testing::Values(AtOnceCase{"Alarm", SIGALRM, "It is a second attempt to interrupt, we have to kill ourself :( \n", ""},
                      AtOnceCase{"Fault", SIGSEGV, "", "Terminating CloudManager because of segmentation fault (SIGSEGV)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarnwickProcess, DropsPrivilegesKeepingOnlyCapability25) {
    Daemon d({true, false, ""});  // disabled: the daemon just waits
    d.start();
    ASSERT_TRUE(d.waitStderr("Service is disabled in the settings")) << d.stderrText();
    const auto status = readLines("/proc/" + std::to_string(d.pid()) + "/status");
    const std::string id = std::to_string(kUid);
    const std::string ids = id + "\t" + id + "\t" + id + "\t" + id;
    EXPECT_EQ(1, countContaining(status, "Uid:\t" + ids));
    EXPECT_EQ(1, countContaining(status, "Gid:\t" + ids));
    EXPECT_EQ(1, countContaining(status, "CapEff:\t0000000002000000"));
    EXPECT_EQ(1, countContaining(status, "CapPrm:\t0000000002000000"));
    d.signal(SIGTERM);
    EXPECT_EQ(0, d.waitExit());
}

TEST_F(TarnwickProcess, MissingUserEndsWithOneBeforeAnythingStarts) {
    Daemon d({false, true, ""});
    d.start();
    EXPECT_EQ(1, d.waitExit());
    EXPECT_EQ("Failed to drop privileges to start under 'cloudmanager' user\n", d.stderrText());
    EXPECT_NE(std::string::npos, d.stdoutText().find("OCPP daemon details: "));
    EXPECT_TRUE(d.journal().empty());
}

TEST_F(TarnwickProcess, MissingConfigurationEndsWithFailure) {
    Daemon d({true, true, "", false});
    d.start();
    EXPECT_EQ(1, d.waitExit());
    const std::string err = d.stderrText();
    EXPECT_EQ(0u, err.find("Configuration file not found: /usr/share/qvn/zavi/config.json\n")) << err;
    EXPECT_NE(std::string::npos,
              err.find("Finally: CloudManager aborted with exception: plug-in library path must be absolute: ''"))
        << err;
    EXPECT_TRUE(d.journal().empty());
}

// Whatever lies at the configuration path, the daemon reads at most the cap, never blocks, says
// what is wrong and goes on with the defaults (ending like a missing configuration).
TEST_F(TarnwickProcess, HostileConfigurationGivesDefaultsWithItsCause) {
    const std::string path = "/usr/share/qvn/zavi/config.json";
    struct Case {
        const char* name;
        void (*place)(const std::filesystem::path&);
        std::string firstLine;
    } cases[] = {
        {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
         "Configuration file " + path + " is not a regular file"},
        {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0644)); },
         "Configuration file " + path + " is not a regular file"},
        {"device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "Configuration file " + path + " is not a regular file"},
        {"huge",
         [](const std::filesystem::path& p) {
             writeFile(p, "{}");
             std::filesystem::resize_file(p, 2ull << 30);  // sparse
         },
         "Configuration file " + path + " is larger than 1048576 bytes"},
        {"unreadable", [](const std::filesystem::path& p) { ::chmod(p.c_str(), 0600); },
         "Configuration file " + path + " cannot be read: Permission denied"},
        {"truncated UTF-8",
         [](const std::filesystem::path& p) { writeFile(p, "{\"cipherName\":\"" + std::string(45, 'A') + "\xF1"); },
         "Failed to load configuration file (json): lwjson::deserializer parse error at offset 60: "
         "Invalid encoding in string."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Daemon d({true, true, "", true});
        std::filesystem::remove(d.configFile());
        if (std::string(c.name) == "unreadable") writeFile(d.configFile(), "{}");
        c.place(d.configFile());
        d.start();
        EXPECT_EQ(1, d.waitExit());
        const std::string err = d.stderrText();
        EXPECT_EQ(0u, err.find(c.firstLine + "\n")) << err;
        EXPECT_NE(std::string::npos,
                  err.find("Finally: CloudManager aborted with exception: plug-in library path must be absolute: ''"))
            << err;
    }
}

// A logger configuration of 300 KB of '[' is refused by the logging library; the daemon goes on
// with the default logging and runs normally.
TEST_F(TarnwickProcess, DeeplyNestedLoggerConfigurationLeavesTheDefaults) {
    Daemon d({});
    const std::filesystem::path deep = d.configFile().parent_path().parent_path().parent_path() / "deep.json";
    writeFile(deep, std::string(300 * 1024, '['));
    ::chmod(deep.c_str(), 0644);
    writeFile(d.configFile(), std::string(R"({"connectorLib": ")") + TARNWICK_TEST_CONNECTOR_PLUGIN +
                                  R"(", "dataModelLib": ")" + TARNWICK_TEST_DATAMODEL_PLUGIN +
                                  R"(", "loggerConfigPath": ")" + deep.string() + R"(", "shouldVerifyServer": false})");
    d.start();
    ASSERT_TRUE(d.waitJournal(running())) << d.stderrText();
    d.signal(SIGTERM);
    EXPECT_EQ(0, d.waitExit());
    EXPECT_NE(std::string::npos, d.stderrText().find("loggerConfigPath=" + deep.string())) << d.stderrText();
}

// A stop signal at each stage of start-up, of a cycle and of shut-down.
struct StopStage {
    const char* name;
    const char* hold;     // the stage the daemon parks at, or nullptr
    const char* rules;    // plug-in script rules
    const char* ready;    // without hold: the journal line that shows the stage is reached
    int connectorStarts;  // connector starts the run has in the end: none after the stop
};

const StopStage kStopStages[] = {
    {"BeforeConstruction", "tarnwick.before-construction", "", nullptr, 0},
    {"DuringConstruction", "tarnwick.construction", "", nullptr, 0},
    {"AfterConstruction", "tarnwick.after-construction", "", nullptr, 0},
    {"PluginLoad", "tarnwick.plugin-load", "", nullptr, 0},
    {"Exec", nullptr, "", "dataModelPlugin.activate", 1},
    // The first cycle asks for a restart; the daemon parks between the two cycles.
    {"Restart", "tarnwick.cycle-end",
     R"({"on": "dataModelPlugin.activate", "nth": 1, "do": [{"action": "triggerAction", "value": 0}]})", nullptr, 1},
};

struct StopCase {
    StopStage stage;
    int sig;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.stage.name << " " << strsignal(c.sig);
}

std::string stopCaseName(const ::testing::TestParamInfo<StopCase>& info) {
    const int sig = info.param.sig;
    return std::string(info.param.stage.name) + (sig == SIGTERM ? "Sigterm" : sig == SIGINT ? "Sigint" : "Sighup");
}

std::vector<StopCase> stopCases() {
    std::vector<StopCase> cases;
    for (const StopStage& stage : kStopStages) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            cases.push_back({stage, sig});
        }
    }
    return cases;
}

class TarnwickStop : public TarnwickProcess, public ::testing::WithParamInterface<StopCase> {
protected:
    // Starts the daemon and waits until it is at the stage; `extraHolds` parks it there as well.
    void startAtStage(Daemon::Options options, const std::vector<std::string>& extraHolds = {}) {
        const StopStage& stage = GetParam().stage;
        options.rules = stage.rules;
        if (stage.hold != nullptr) {
            options.holds.push_back(stage.hold);
        }
        options.holds.insert(options.holds.end(), extraHolds.begin(), extraHolds.end());
        daemon_ = std::make_unique<Daemon>(options);
        daemon_->start();
        if (stage.hold != nullptr) {
            ASSERT_TRUE(daemon_->waitReached(stage.hold)) << daemon_->stderrText();
        } else {
            ASSERT_TRUE(daemon_->waitJournal(stage.ready)) << daemon_->stderrText();
        }
    }

    void releaseStage() {
        if (GetParam().stage.hold != nullptr) {
            daemon_->release(GetParam().stage.hold);
        }
    }

    std::unique_ptr<Daemon> daemon_;
};

// The stop holds whatever exists at the time: the daemon ends with 0 and starts nothing after it.
TEST_P(TarnwickStop, EndsWithZeroAndStartsNothingAfterTheStop) {
    startAtStage({});
    if (HasFatalFailure()) return;
    Daemon& d = *daemon_;
    d.signal(GetParam().sig);
    ASSERT_TRUE(d.waitStderr(signalLine(GetParam().sig))) << d.stderrText();
    releaseStage();
    EXPECT_EQ(0, d.waitExit(20s)) << d.stderrText();
    const std::string err = d.stderrText();
    EXPECT_NE(std::string::npos, err.find("Exiting... Bye-bye.")) << err;
    EXPECT_EQ(std::string::npos, err.find("second attempt")) << err;
    EXPECT_EQ(GetParam().stage.connectorStarts, countContaining(d.journal(), "connector.start"));
    // The store does not go on showing a running service.
    const auto statuses = d.statuses();
    if (!statuses.empty()) {
        EXPECT_NE("4", statuses.back().first);
    }
}

// After the first stop signal at that stage, a second one ends the process at once with 1. The
// daemon is kept from ending on its own before the second signal arrives.
TEST_P(TarnwickStop, SecondSignalEndsWithOne) {
    startAtStage({}, {"tarnwick.exit"});
    if (HasFatalFailure()) return;
    Daemon& d = *daemon_;
    const int first = GetParam().sig;
    const int second = first == SIGTERM ? SIGINT : SIGTERM;
    d.signal(first);
    ASSERT_TRUE(d.waitStderr(signalLine(first))) << d.stderrText();
    d.signal(second);
    EXPECT_EQ(1, d.waitExit(20s)) << d.stderrText();
    EXPECT_NE(std::string::npos,
              d.stderrText().find(signalLine(second) + "It is a second attempt to interrupt, we have to kill ourself :( \n"))
        << d.stderrText();
    EXPECT_EQ(GetParam().stage.connectorStarts, countContaining(d.journal(), "connector.start"));
    // Between two cycles too, the store does not go on showing a running service.
    const auto statuses = d.statuses();
    if (!statuses.empty()) {
        EXPECT_NE("4", statuses.back().first);
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, TarnwickStop, ::testing::ValuesIn(stopCases()), stopCaseName);

}  // namespace

// Started a minute before the end of a 32-bit time_t, and set to just before it once running
// (however long the start took): after the crossing, the status the stop writes carries the time
// in Status.Since, and every log line its stamp. Past the end of the store's unsigned 32-bit
// seconds (2106-02-07 06:28:15 UTC) the store refuses the time: Since keeps its value rather than
// wrapping to 1970, and the daemon runs and stops as usual.
TEST_F(TarnwickProcess, SinceAndLogStampsPastTheEndOf32BitTime) {
    using qvn::testing::kEndOfTime32;
    using qvn::testing::kEndOfUnsigned32;
    qvn::testing::ClockShift clock(kEndOfTime32 - 60);
    Daemon::Options options;
    options.environment = clock.environment();
    Daemon d(options);
    d.start();
    ASSERT_TRUE(d.waitJournal(running())) << d.stderrText();

    {
        const qvn::testing::ClockShift late(kEndOfUnsigned32 + 5);
        Daemon::Options lateOptions;
        lateOptions.environment = late.environment();
        Daemon past2106(lateOptions);
        past2106.start();
        ASSERT_TRUE(past2106.waitJournal(running())) << past2106.stderrText();
        past2106.signal(SIGTERM);
        EXPECT_EQ(0, past2106.waitExit());
        for (const auto& since : past2106.sinceValues()) {
            EXPECT_GE(qvn::testing::parseUtc(since), kEndOfUnsigned32 - 1) << since;
        }
        EXPECT_EQ(qvn::testing::checkLogStamps(past2106.stderrText(), kEndOfUnsigned32 + 4, late.now() + 1,
                                               kEndOfUnsigned32 + 5),
                  "")
            << past2106.stderrText();
    }

    clock.setTo(kEndOfTime32 - 2);
    clock.waitUntil(kEndOfTime32 + 2);
    d.signal(SIGTERM);
    EXPECT_EQ(0, d.waitExit());
    const auto since = d.sinceValues();
    ASSERT_FALSE(since.empty());
    for (const auto& value : since) {
        EXPECT_GE(qvn::testing::parseUtc(value), kEndOfTime32 - 61) << value;
        EXPECT_LE(qvn::testing::parseUtc(value), clock.now()) << value;
    }
    EXPECT_GE(qvn::testing::parseUtc(since.back()), kEndOfTime32 + 2) << since.back();
    EXPECT_EQ(qvn::testing::checkLogStamps(d.stderrText(), kEndOfTime32 - 61, clock.now() + 1, kEndOfTime32 + 2), "")
        << d.stderrText();
}

namespace {

// The preload's environment for a daemon that runs as "cloudmanager": the report lies in a
// folder that user can write.
std::vector<std::string> threadFailEnvironment(const TempDir& dir, const std::string& report) {
    ::chmod(dir.path().c_str(), 0755);
    writeFile(report, "");
    ::chmod(report.c_str(), 0666);
    return qvn::testing::preloadAssignments({QVN_THREAD_FAIL_LIBRARY}, {"QVN_THREAD_FAIL_REPORT=" + report});
}

// "<n> started <object>" lines of the preload's report: the object of each start, by number - 1.
std::vector<std::string> startsIn(const std::string& report) {
    std::vector<std::string> objects;
    for (const std::string& line : readLines(report)) {
        std::istringstream in(line);
        std::string number, what, object;
        in >> number >> what >> object;
        objects.push_back(object);
    }
    return objects;
}

}  // namespace

// Every thread start up to the running service (the signal thread, the data store's, the
// state machine's and the plug-ins') may fail: each failure in turn ends the daemon with status 1
// and one line that names the cause last on standard error, never through std::terminate.
TEST_F(TarnwickProcess, EachThreadThatCannotStartEndsItWithOneLineAndStatus1) {
    TempDir dir;
    const std::string report = dir / "threads.txt";
    std::vector<std::string> starts;
    {
        Daemon::Options options;
        options.environment = threadFailEnvironment(dir, report);
        Daemon d(options);
        d.start();
        ASSERT_TRUE(d.waitJournal(running())) << d.stderrText();
        starts = startsIn(report);
        d.signal(SIGTERM);
        ASSERT_EQ(0, d.waitExit()) << d.stderrText();
    }
    ASSERT_FALSE(starts.empty());
    const std::string cause = "Resource temporarily unavailable";
    for (std::size_t n = 1; n <= starts.size(); ++n) {
        SCOPED_TRACE("thread start " + std::to_string(n) + " of " + std::to_string(starts.size()) + " fails");
        Daemon::Options options;
        options.environment = threadFailEnvironment(dir, report);
        writeFile(report, "");
        options.environment.push_back("QVN_THREAD_FAIL_AT=" + std::to_string(n));
        Daemon d(options);
        d.start();
        EXPECT_EQ(1, d.waitExit()) << d.stderrText();
        EXPECT_NE(std::string::npos, ("\n" + readFile(report)).find("\n" + std::to_string(n) + " failed "))
            << readFile(report);
        const std::string err = d.stderrText();
        EXPECT_EQ(std::string::npos, err.find("terminate called")) << err;
        EXPECT_EQ(err.find(cause), err.rfind(cause)) << err;
        // The last line: "Start-up failed: ..." from main, or the state machine's own last word.
        ASSERT_GE(err.size(), cause.size() + 1) << err;
        EXPECT_EQ(err.size() - cause.size() - 1, err.rfind(cause + "\n")) << err;
        const std::string last = err.substr(err.rfind('\n', err.size() - 2) + 1);
        EXPECT_TRUE(last.rfind("Start-up failed: ", 0) == 0 ||
                    last.find("Finally: CloudManager aborted with exception: ") != std::string::npos)
            << last;
    }
}

// An orderly stop leaves the last records, "Exiting... Bye-bye." included, synced: the main
// thread syncs the log file at the exit with all of them in it.
TEST_F(TarnwickProcess, OrderlyStopSyncsTheLogFileAtTheExit) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string logFile = dir / "cloud.log";
    const std::string syncs = dir / "syncs.txt";
    writeFile(syncs, "");
    ::chmod(syncs.c_str(), 0666);
    const std::string loggerConfig = dir / "logging.json";
    writeFile(loggerConfig, R"({"loggers": [{"name": "cloud.core", "level": "info", "sinks": [{"file": ")" + logFile +
                                R"("}, "stderr"]}]})");
    ::chmod(loggerConfig.c_str(), 0644);
    Daemon::Options options;
    options.environment = qvn::testing::preloadAssignments({QVN_SYNC_REPORT_LIBRARY}, {"QVN_SYNC_REPORT=" + syncs});
    Daemon d(options);
    writeFile(d.configFile(), std::string(R"({"connectorLib": ")") + TARNWICK_TEST_CONNECTOR_PLUGIN +
                                  R"(", "dataModelLib": ")" + TARNWICK_TEST_DATAMODEL_PLUGIN +
                                  R"(", "loggerConfigPath": ")" + loggerConfig + R"(", "shouldVerifyServer": false})");
    d.start();
    ASSERT_TRUE(d.waitJournal(running())) << d.stderrText();
    d.signal(SIGTERM);
    ASSERT_EQ(0, d.waitExit()) << d.stderrText();
    const std::string log = readFile(logFile);
    ASSERT_NE(std::string::npos, log.find("Exiting... Bye-bye.")) << log;
    EXPECT_NE(std::string::npos,
              ("\n" + readFile(syncs)).find("\nmain " + logFile + " " + std::to_string(log.size()) + "\n"))
        << readFile(syncs) << "log size " << log.size();
}
