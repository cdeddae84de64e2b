// The daemon as a process over a scenario store: stop and second-signal behaviour.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Preload.h"
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <ClockShift.h>

extern char** environ;

namespace upgrade_test {
namespace {

// The freedoms of the data store (platform/vrxapi/README.md) the program runs under.
constexpr const char* kStoreFreedoms = "all";

// DeviceManager in service, no update required, one station: both instances reach their
// routines and wait there (the post-reboot one in its 30 s pause between passes).
const char* const kScenario = R"({
  "devices": [
    {"name": "DeviceManager", "id": 2,
     "channels": [{"name": "Status.OperatingStatus", "kind": 4, "value": 16}]},
    {"name": "cluster", "id": 20,
     "channels": [
       {"name": "FirmwareUpdate.Status.Required", "kind": 1, "value": false},
       {"name": "FirmwareUpdate.Status.Ready", "kind": 1, "value": false},
       {"name": "FirmwareUpdate.Status.Ongoing", "kind": 1, "value": false},
       {"name": "FirmwareUpdate.Control.Prepare", "kind": 1, "value": false}]},
    {"name": "Stations", "id": 21, "parent": 20},
    {"name": "Stations.1", "id": 31, "parent": 21, "type": 1, "attributes": {"15": "1.0.0"},
     "channels": [{"name": "Action.Upgrade", "kind": 9, "value": ""}]},
    {"name": "Stations.1.FirmwareUpgrade", "id": 131, "parent": 31,
     "channels": [
       {"name": "Status.Progress", "kind": 6, "value": 0.0},
       {"name": "Status.State", "kind": 4, "value": 0},
       {"name": "Status.LastResult", "kind": 4, "value": 0}]}
  ],
  "firmwareUpdate": {"state": "idle"}
})";

// The DeviceManager is out of service while the firmware update waits for the end of
// transactions: each instance's cycle runs the install script at once.
const char* const kInstallScenario = R"({
  "devices": [
    {"name": "DeviceManager", "id": 2,
     "channels": [{"name": "Status.OperatingStatus", "kind": 4, "value": 5}]},
    {"name": "cluster", "id": 20}
  ],
  "firmwareUpdate": {"state": "waiting end of transactions"}
})";

// The command prefix that runs a program in a private mount namespace (a user namespace too
// when not root); empty when there is no unshare program.
std::vector<std::string> privateMountNamespace() {
    for (const char* p : {"/usr/bin/unshare", "/bin/unshare"}) {
        if (access(p, X_OK) != 0) continue;
        std::vector<std::string> cmd{p};
        if (geteuid() != 0) cmd.push_back("--map-root-user");
        cmd.insert(cmd.end(), {"--mount", "--propagation", "private"});
        return cmd;
    }
    return {};
}

bool privateMountNamespaceWorks() {
    const auto cmd = privateMountNamespace();
    if (cmd.empty()) return false;
    std::string line;
    for (const auto& c : cmd) line += c + " ";
    return std::system((line + "/bin/true >/dev/null 2>&1").c_str()) == 0;
}

class Daemon {
public:
    // With `usrBin`, the daemon runs in a private mount namespace in which that folder is
    // mounted over /usr/bin, so that its fixed install-script path leads to the test's stand-in,
    // and the folder "run" of `dir` over /run, where it keeps its install lock (shared by the
    // daemons of one test). `environment` entries replace those of the test's environment. Its
    // files in `dir` are named after `name`. With `loggerConfigs` too, a folder holding the two
    // logger configuration files, those lie at their fixed paths there.
    Daemon(const TempDir& dir, const std::string& scenarioText, const std::string& usrBin = {},
           const std::vector<std::string>& holds = {}, const std::vector<std::string>& environment = {},
           const std::string& name = "odrel", const std::string& loggerConfigs = {})
        : output_(dir.file(name + ".out")), journal_(dir.file(name + ".journal")), holdDir_(dir.file(name + "-holds")) {
        const std::string scenario = dir.file(name + "-scenario.json");
        writeFile(scenario, scenarioText);

        std::vector<std::string> env = qvn::testing::environmentOver(environment, "QVN_STORE_");
        env.push_back("QVN_STORE_SCENARIO=" + scenario);
        env.push_back("QVN_STORE_JOURNAL=" + journal_);
        // The data store takes every freedom the daemon must not rely on (unless the test says).
        if (std::none_of(environment.begin(), environment.end(),
                         [](const std::string& e) { return e.rfind("QVN_STORE_FREEDOMS=", 0) == 0; }))
            env.push_back(std::string("QVN_STORE_FREEDOMS=") + kStoreFreedoms);
        if (!holds.empty()) {
            mkdir(holdDir_.c_str(), 0755);
            std::string list;
            for (const auto& stage : holds) list += (list.empty() ? "" : ",") + stage;
            env.push_back("QVN_TEST_HOLD=" + list);
            env.push_back("QVN_TEST_HOLD_DIR=" + holdDir_);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

        std::vector<std::string> args;
        if (usrBin.empty()) {
            args = {ODREL_BINARY};
        } else {
            const std::string run = dir.file("run");
            mkdir(run.c_str(), 0755);
            args = privateMountNamespace();
            if (loggerConfigs.empty()) {
                args.insert(args.end(), {"/bin/sh", "-c", "mount --bind \"$1\" /run && mount --bind \"$0\" /usr/bin && exec \"$2\"",
                                         usrBin, run, ODREL_BINARY});
            } else {
                // /usr/bin last: the commands before it come from there.
                const std::string folder = "/usr/share/qvn/zavi/chargingmanager";
                args.insert(args.end(), {"/bin/sh", "-c",
                                         "mount --bind \"$1\" /run && mount -t tmpfs tmpfs /usr/share && mkdir -p " + folder +
                                             " && cp \"$3\"/*.json " + folder + " && mount --bind \"$0\" /usr/bin && exec \"$2\"",
                                         usrBin, run, ODREL_BINARY, loggerConfigs});
            }
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) pid_ = -1;
    }

    ~Daemon() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    bool running() {
        int status = 0;
        if (exited_ || waitpid(pid_, &status, WNOHANG) != 0) {
            exited_ = true;
            return false;
        }
        return true;
    }
    std::string output() const { return readFile(output_); }
    std::string journal() const { return readFile(journal_); }
    std::size_t count(const std::string& text) const {
        const std::string out = output();
        std::size_t n = 0;
        for (auto pos = out.find(text); pos != std::string::npos; pos = out.find(text, pos + 1)) ++n;
        return n;
    }
    bool waitForOutput(const std::string& text, std::size_t n = 1,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        return waitUntil([&] { return count(text) >= n; }, timeout);
    }
    void signal(int sig) const { kill(pid_, sig); }
    bool waitReached(const std::string& stage) const {
        return waitUntil([&] { return fileExists(holdDir_ + "/" + stage + ".reached"); }, 30s);
    }
    void release(const std::string& stage) const { writeFile(holdDir_ + "/" + stage + ".go", ""); }

    // The exit status, or nullopt when the process did not end in time or was killed.
    std::optional<int> waitExit(std::chrono::milliseconds timeout) {
        int status = 0;
        const bool ended = waitUntil(
            [&] {
                const pid_t r = waitpid(pid_, &status, WNOHANG);
                return r == pid_;
            },
            timeout);
        if (!ended) return std::nullopt;
        exited_ = true;
        if (!WIFEXITED(status)) return std::nullopt;
        return WEXITSTATUS(status);
    }

private:
    std::string output_;
    std::string journal_;
    std::string holdDir_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

class upgradeOdrelProcess : public ::testing::Test {
protected:
    // Both instances exist and wait in their routines; a signal before that would be ignored.
    void waitUntilRunning(Daemon& daemon) {
        ASSERT_TRUE(daemon.started());
        ASSERT_TRUE(daemon.waitForOutput("Waiting for a cluster update event...")) << daemon.output();
        ASSERT_TRUE(daemon.waitForOutput("Retrying in 30 seconds, cluster update is not required...")) << daemon.output();
    }

    TempDir dir;
};

TEST_F(upgradeOdrelProcess, SigtermStopsBothInstancesPromptly) {
    Daemon daemon(dir, kScenario);
    waitUntilRunning(daemon);

    daemon.signal(SIGTERM);
    const auto status = daemon.waitExit(10s);  // well below the 30 s pauses of the instances
    ASSERT_TRUE(status.has_value()) << daemon.output();
    EXPECT_EQ(*status, 0) << daemon.output();
    EXPECT_EQ(daemon.count("Signal handling thread got signal Terminated\n"), 1u) << daemon.output();
    EXPECT_EQ(daemon.count("It is a second attempt"), 0u);
}

// The install-script stand-in at the daemon's fixed path, with the given marker files (see
// SignalProbe.cpp); "" when no private mount namespace is available.
std::string installScriptStandIn(const TempDir& dir, std::initializer_list<const char*> markers) {
    if (!privateMountNamespaceWorks()) return {};
    const std::string usrBin = dir.file("usr-bin");
    if (mkdir(usrBin.c_str(), 0755) != 0) return {};
    const std::string script = usrBin + "/FW_upgrade_installAndReboot.sh";
    std::filesystem::copy_file(UPGRADE_SIGNAL_PROBE, script);
    writeFile(script + ".hold", "");
    for (const char* marker : markers) writeFile(script + marker, "");
    // The script may outlive the daemon for a moment; adopt it so that it is reaped here.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    return usrBin;
}

// Both instances ask for the install script (the DeviceManager does not answer while an update
// waits); a stop ends the script with everything it started, also a child in a session of its
// own, counts the run as failed and ends the daemon normally. Nothing of the script is left.
TEST_F(upgradeOdrelProcess, StopEndsTheInstallScriptAndTheDaemon) {
    for (const bool ownSession : {false, true}) {
        SCOPED_TRACE(ownSession ? "child in its own session" : "child in the script's group");
        TempDir runDir;
        const std::string usrBin = ownSession ? installScriptStandIn(runDir, {".fork", ".orphanable", ".setsid"})
                                              : installScriptStandIn(runDir, {".fork", ".orphanable"});
        if (usrBin.empty()) GTEST_SKIP() << "no private mount namespace available";
        const std::string script = usrBin + "/FW_upgrade_installAndReboot.sh";

        Daemon daemon(runDir, kInstallScenario, usrBin);
        ASSERT_TRUE(daemon.started());
        ASSERT_TRUE(waitUntil([&] { return !readFile(script + ".child").empty(); }, 30s)) << daemon.output();

        daemon.signal(SIGTERM);
        const auto status = daemon.waitExit(30s);
        ASSERT_TRUE(status.has_value()) << daemon.output();
        EXPECT_EQ(*status, 0) << daemon.output();
        EXPECT_GE(daemon.count("was ended: the upgrade manager is stopping"), 1u) << daemon.output();
        EXPECT_EQ(daemon.count("New partition was"), 0u) << daemon.output();
        EXPECT_EQ(daemon.count("It is a second attempt"), 0u);
        EXPECT_EQ(splitLines(readFile(script + ".runs")).size(), 1u);
        // Gone: an escaped child would have been adopted here (subreaper) and still be running.
        EXPECT_TRUE(waitUntil([] { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }, 10s));
    }
}

// The install script gets no descriptor of the daemon (its log files, the data store's), and the
// stop that ends it leaves both instances' log files synced at the exit, from the main thread,
// with their last records in them.
TEST_F(upgradeOdrelProcess, TheScriptInheritsNoDescriptorAndTheStopSyncsTheLogFiles) {
    const std::string usrBin = installScriptStandIn(dir, {});
    if (usrBin.empty()) GTEST_SKIP() << "no private mount namespace available";
    const std::string script = usrBin + "/FW_upgrade_installAndReboot.sh";
    const std::string configs = dir.file("configs");
    ASSERT_EQ(mkdir(configs.c_str(), 0755), 0);
    const std::string logs[] = {dir.file("pre.log"), dir.file("post.log")};
    writeFile(configs + "/loggerConfigUpgradeManagerPreReboot.json",
              R"({"loggers": [{"name": "zavi.upgrademanager.pre", "sinks": [{"file": ")" + logs[0] + R"("}, "stderr"]}]})");
    writeFile(configs + "/loggerConfigUpgradeManagerPostReboot.json",
              R"({"loggers": [{"name": "zavi.upgrademanager.post", "sinks": [{"file": ")" + logs[1] + R"("}, "stderr"]}]})");
    const std::string syncs = dir.file("syncs.txt");
    const std::vector<std::string> environment =
        qvn::testing::preloadAssignments({QVN_SYNC_REPORT_LIBRARY}, {"QVN_SYNC_REPORT=" + syncs});

    Daemon daemon(dir, kInstallScenario, usrBin, {}, environment, "odrel", configs);
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(waitUntil([&] { return fileExists(script + ".runs"); }, 30s)) << daemon.output();
    // The script runs for one instance; the other may not have begun its routine yet (its thread
    // starts later), and a stop before that leaves it nothing to end. Once its cycle began it asks
    // for the script, and that request ends with the stop wherever the stop meets it.
    for (const std::string& log : logs) {
        ASSERT_TRUE(waitUntil(
            [&] { return readFile(log).find("Waiting for the DeviceManager to be in service...") != std::string::npos; },
            30s))
            << log << ":\n" << readFile(log);
    }
    // Only what the test itself handed on to the daemon.
    std::map<int, std::string> handedOn;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        const int flags = fcntl(fd, F_GETFD);
        if (fd > 2 && !ec && flags >= 0 && (flags & FD_CLOEXEC) == 0) handedOn[fd] = target.string();
    }
    std::string expected;
    for (const auto& [fd, target] : handedOn) expected += std::to_string(fd) + " " + target + "\n";
    // Besides, by design, the install lock, held for as long as the script runs.
    std::string inherited, lock;
    for (const std::string& line : splitLines(readFile(script + ".fds"))) {
        if (line.size() > 24 && line.compare(line.size() - 24, 24, " /run/odrel-install.lock") == 0) {
            lock += line + "\n";
        } else {
            inherited += line + "\n";
        }
    }
    EXPECT_EQ(inherited, expected);
    EXPECT_EQ(std::count(lock.begin(), lock.end(), '\n'), 1) << lock;

    daemon.signal(SIGTERM);
    const auto status = daemon.waitExit(30s);
    ASSERT_TRUE(status.has_value()) << daemon.output();
    EXPECT_EQ(*status, 0) << daemon.output();
    for (const std::string& log : logs) {
        SCOPED_TRACE(log);
        const std::string text = readFile(log);
        ASSERT_NE(text.find("was ended: the upgrade manager is stopping"), std::string::npos) << text;
        EXPECT_NE(("\n" + readFile(syncs)).find("\nmain " + log + " " + std::to_string(text.size()) + "\n"),
                  std::string::npos)
            << readFile(syncs) << "log size " << text.size();
    }
}

// A second signal while the first stop is still in progress (the install script ignores SIGTERM,
// so the daemon waits out the grace before SIGKILL) ends the process at once with status 1, and
// takes the script's process group with it.
TEST_F(upgradeOdrelProcess, SecondSignalEndsTheProcessWithStatusOne) {
    const std::string usrBin = installScriptStandIn(dir, {".ignore-term", ".fork", ".orphanable"});
    if (usrBin.empty()) GTEST_SKIP() << "no private mount namespace available";
    const std::string script = usrBin + "/FW_upgrade_installAndReboot.sh";

    Daemon daemon(dir, kInstallScenario, usrBin);
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(waitUntil([&] { return !readFile(script + ".child").empty(); }, 30s)) << daemon.output();

    daemon.signal(SIGTERM);
    ASSERT_TRUE(daemon.waitForOutput("Signal handling thread got signal Terminated\n")) << daemon.output();
    EXPECT_TRUE(daemon.running());  // still waiting for the script

    daemon.signal(SIGINT);
    const auto status = daemon.waitExit(10s);
    ASSERT_TRUE(status.has_value()) << daemon.output();
    EXPECT_EQ(*status, 1) << daemon.output();
    EXPECT_EQ(daemon.count("Signal handling thread got signal Interrupt\n"), 1u) << daemon.output();
    EXPECT_EQ(daemon.count("It is a second attempt to interrupt, we have to kill ourself :( \n"), 1u)
        << daemon.output();
    // The script was started without the daemon's blocked signals.
    EXPECT_EQ(splitLines(readFile(script + ".out")).at(0), "blocked:");

    // It ends with the daemon.
    EXPECT_TRUE(waitUntil([] { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }, 10s));
}

// Started a minute before the end of a 32-bit time_t, and set to just before it once running
// (however long the start took): the log lines after the crossing (the instances' next passes,
// the stop) carry the time.
TEST_F(upgradeOdrelProcess, LogStampsPastTheEndOf32BitTime) {
    using qvn::testing::kEndOfTime32;
    qvn::testing::ClockShift clock(kEndOfTime32 - 60);
    Daemon daemon(dir, kScenario, {}, {}, clock.environment());
    waitUntilRunning(daemon);
    clock.setTo(kEndOfTime32 - 2);
    clock.waitUntil(kEndOfTime32 + 2);
    // The passes come every 30 s: the next one begins after the crossing.
    const std::string pass = "Retrying in 30 seconds, cluster update is not required...";
    ASSERT_TRUE(daemon.waitForOutput(pass, daemon.count(pass) + 1, std::chrono::seconds(60))) << daemon.output();

    daemon.signal(SIGTERM);
    const auto status = daemon.waitExit(10s);
    ASSERT_TRUE(status.has_value()) << daemon.output();
    EXPECT_EQ(*status, 0) << daemon.output();
    EXPECT_EQ(qvn::testing::checkLogStamps(daemon.output(), kEndOfTime32 - 61, clock.now() + 1, kEndOfTime32), "")
        << daemon.output();
}

// The DeviceManager is not in service (and not dead): both instances wait for it.
const char* const kServiceWaitScenario = R"({
  "devices": [
    {"name": "DeviceManager", "id": 2,
     "channels": [{"name": "Status.OperatingStatus", "kind": 4, "value": 3}]},
    {"name": "cluster", "id": 20}
  ],
  "firmwareUpdate": {"state": "idle"}
})";

// An update waits for the end of transactions while the cluster is not ready (the pre-reboot
// instance is in its cluster wait) and the stations are to be updated (the post-reboot instance
// triggers them and pauses).
const char* const kBusyScenario = R"({
  "devices": [
    {"name": "DeviceManager", "id": 2,
     "channels": [{"name": "Status.OperatingStatus", "kind": 4, "value": 16}]},
    {"name": "cluster", "id": 20,
     "channels": [
       {"name": "FirmwareUpdate.Status.Required", "kind": 1, "value": true},
       {"name": "FirmwareUpdate.Status.Ready", "kind": 1, "value": false},
       {"name": "FirmwareUpdate.Status.Ongoing", "kind": 1, "value": false},
       {"name": "FirmwareUpdate.Control.Prepare", "kind": 1, "value": false}]},
    {"name": "Stations", "id": 21, "parent": 20},
    {"name": "Stations.1", "id": 31, "parent": 21, "type": 1, "attributes": {"15": "1.0.0"},
     "channels": [{"name": "Action.Upgrade", "kind": 9, "value": ""}]},
    {"name": "Stations.1.FirmwareUpgrade", "id": 131, "parent": 31,
     "channels": [
       {"name": "Status.Progress", "kind": 6, "value": 10.0},
       {"name": "Status.State", "kind": 4, "value": 3},
       {"name": "Status.LastResult", "kind": 4, "value": 0}]}
  ],
  "firmwareUpdate": {"state": "waiting end of transactions"}
})";

// A stop signal at each stage of start-up, of the routines' waits, of the install script and of
// shut-down.
struct StopStage {
    const char* name;
    const char* scenario;
    const char* hold;                   // the stage the daemon parks at, or nullptr
    std::vector<const char*> ready;     // without hold: the output lines that show the stage
    bool script;                        // needs the install-script stand-in
    const char* scriptMarkers;          // "hold": it keeps running until the test ends
    std::size_t runs;                   // script runs in the end: none after the stop
};

const StopStage kStopStages[] = {
    // The install scenario would run the script at once: a stop before the instances exist
    // must keep it from running.
    {"BeforeInstances", kInstallScenario, "odrel.before-instances", {}, true, "", 0},
    {"BetweenInstances", kInstallScenario, "odrel.between-instances", {}, true, "", 0},
    {"AfterInstances", kInstallScenario, "odrel.after-instances", {}, true, "", 0},
    {"ServiceWait", kServiceWaitScenario, nullptr,
     {"Waiting for the DeviceManager to be in service...", "Waiting for the DeviceManager to be in service..."},
     false, "", 0},
    {"UpdateEventAndRetryPause", kScenario, nullptr,
     {"Waiting for a cluster update event...", "Retrying in 30 seconds, cluster update is not required..."}, false, "",
     0},
    {"ClusterWaitAndTriggerPause", kBusyScenario, nullptr,
     {"Waiting for all transactions to finish and no upgrade to be on going", "Triggering update for Station #1"},
     false, "", 0},
    {"InstallScript", kInstallScenario, nullptr, {}, true, "hold", 1},
    {"AfterInstall", kInstallScenario, nullptr, {"New partition was activated, rebooting..."}, true, "", 1},
};

struct StopCase {
    const StopStage* stage;
    int sig;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.stage->name << " " << strsignal(c.sig); }

std::vector<StopCase> stopCases() {
    std::vector<StopCase> cases;
    for (const StopStage& stage : kStopStages) {
        for (int sig : {SIGTERM, SIGINT}) cases.push_back({&stage, sig});
    }
    return cases;
}

class upgradeOdrelStop : public ::testing::TestWithParam<StopCase> {
protected:
    const StopStage& stage() const { return *GetParam().stage; }

    // Starts the daemon and waits until it is at the stage; `extraHolds` parks it as well.
    void startAtStage(const std::vector<std::string>& extraHolds = {}) {
        std::vector<std::string> holds = extraHolds;
        if (stage().hold != nullptr) holds.push_back(stage().hold);
        if (stage().script) {
            usrBin_ = installScriptStandIn(dir, {});
            if (usrBin_.empty()) GTEST_SKIP() << "no private mount namespace available";
            if (std::string(stage().scriptMarkers) != "hold") std::remove((script() + ".hold").c_str());
        }
        daemon_ = std::make_unique<Daemon>(dir, stage().scenario, usrBin_, holds);
        ASSERT_TRUE(daemon_->started());
        if (stage().hold != nullptr) {
            ASSERT_TRUE(daemon_->waitReached(stage().hold)) << daemon_->output();
        } else if (stage().ready.empty()) {
            ASSERT_TRUE(waitUntil([&] { return runs() == 1; }, 30s)) << daemon_->output();
        }
        for (std::size_t i = 0; i < stage().ready.size(); ++i) {
            const std::string line = stage().ready[i];
            std::size_t n = 0;
            for (std::size_t j = 0; j <= i; ++j) n += line == stage().ready[j];
            ASSERT_TRUE(daemon_->waitForOutput(line, n)) << daemon_->output();
        }
    }

    std::string script() const { return usrBin_ + "/FW_upgrade_installAndReboot.sh"; }
    std::size_t runs() const { return usrBin_.empty() ? 0 : splitLines(readFile(script() + ".runs")).size(); }

    TempDir dir;
    std::string usrBin_;
    std::unique_ptr<Daemon> daemon_;
};

// The stop holds for whatever exists at the time and for what is made after it: the daemon ends
// with 0 before the instances' 30 s pauses would have ended, and runs no install script after the
// stop.
TEST_P(upgradeOdrelStop, EndsWithZeroAndRunsNoScriptAfterTheStop) {
    startAtStage();
    if (IsSkipped() || HasFatalFailure()) return;
    Daemon& d = *daemon_;
    d.signal(GetParam().sig);
    ASSERT_TRUE(d.waitForOutput(std::string("Signal handling thread got signal ") + strsignal(GetParam().sig)));
    if (stage().hold != nullptr) d.release(stage().hold);
    // Below the instances' 30 s pauses, with room for emulation and load.
    const auto status = d.waitExit(25s);
    ASSERT_TRUE(status.has_value()) << d.output();
    EXPECT_EQ(*status, 0) << d.output();
    EXPECT_EQ(d.count("It is a second attempt"), 0u) << d.output();
    EXPECT_EQ(runs(), stage().runs) << d.output();
    if (stage().ready.empty() || stage().runs == 0) {
        // Not run, or ended by the stop: never counted as a success.
        EXPECT_EQ(d.count("New partition was activated"), 0u) << d.output();
    }

}

// After the first signal at that stage a second one ends the process at once with 1. The daemon
// is kept from ending on its own before the second signal arrives.
TEST_P(upgradeOdrelStop, SecondSignalEndsWithOne) {
    startAtStage({"odrel.exit"});
    if (IsSkipped() || HasFatalFailure()) return;
    Daemon& d = *daemon_;
    const int first = GetParam().sig;
    const int second = first == SIGTERM ? SIGINT : SIGTERM;
    d.signal(first);
    ASSERT_TRUE(d.waitForOutput(std::string("Signal handling thread got signal ") + strsignal(first)));
    d.signal(second);
    const auto status = d.waitExit(20s);
    ASSERT_TRUE(status.has_value()) << d.output();
    EXPECT_EQ(*status, 1) << d.output();
    EXPECT_EQ(d.count("It is a second attempt to interrupt, we have to kill ourself :( \n"), 1u) << d.output();
    EXPECT_EQ(runs(), stage().runs) << d.output();
}

INSTANTIATE_TEST_SUITE_P(Stages, upgradeOdrelStop, ::testing::ValuesIn(stopCases()),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.stage->name) +
                                    (info.param.sig == SIGTERM ? "Sigterm" : "Sigint");
                         });

// ---------------------------------------------------------------------------------------------
// How an update ends, across restarts of the post-reboot routine and of the daemon; channels that
// cannot be read or moved; install runs of two daemons.

// The DeviceManager in service, the cluster with its firmware-update channels (Required as
// given), one station whose firmware-upgrade channels are given as JSON channel lists, and the
// firmware update in the given state; `steps` is the scenario's list of steps.
std::string updateScenario(bool required, const std::string& stationChannels, const std::string& firmwareState,
                           const std::string& steps = "[]") {
    return R"({
  "devices": [
    {"name": "DeviceManager", "id": 2,
     "channels": [{"name": "Status.OperatingStatus", "kind": 4, "value": 16}]},
    {"name": "cluster", "id": 20,
     "channels": [
       {"name": "FirmwareUpdate.Status.Required", "kind": 1, "value": )" +
           std::string(required ? "true" : "false") + R"(},
       {"name": "FirmwareUpdate.Status.Ready", "kind": 1, "value": true},
       {"name": "FirmwareUpdate.Status.Ongoing", "kind": 1, "value": false},
       {"name": "FirmwareUpdate.Control.Prepare", "kind": 1, "value": false}]},
    {"name": "Stations", "id": 21, "parent": 20},
    {"name": "Stations.1", "id": 31, "parent": 21, "type": 1, "attributes": {"15": "1.0.0"},
     "channels": [{"name": "Action.Upgrade", "kind": 9, "value": ""}]},
    {"name": "Stations.1.FirmwareUpgrade", "id": 131, "parent": 31, "channels": )" +
           stationChannels + R"(}
  ],
  "firmwareUpdate": {"state": ")" + firmwareState + R"("},
  "steps": )" + steps + R"(
})";
}

std::string stationChannels(const std::string& state, const std::string& lastResult) {
    return R"([{"name": "Status.Progress", "kind": 6, "value": 100.0}, {"name": "Status.State", "kind": 4)" + state +
           R"(}, {"name": "Status.LastResult", "kind": 4)" + lastResult + "}]";
}

class upgradeOdrelUpdate : public ::testing::Test {
protected:
    // Stops the daemon; it ends normally.
    void stop(Daemon& daemon) {
        daemon.signal(SIGTERM);
        const auto status = daemon.waitExit(30s);
        ASSERT_TRUE(status.has_value()) << daemon.output();
        EXPECT_EQ(*status, 0) << daemon.output();
    }

    TempDir dir;
};

// A completion wait ends with "Not all stations were updated"; then the DeviceManager leaves
// service, the cluster stops requiring the update and the DeviceManager comes back: the update
// ends as failed, with the error the wait found.
TEST_F(upgradeOdrelUpdate, TheWaitsErrorOutlivesTheDeviceManagerLeaving) {
    const std::string steps = R"([
    {"waitFile": ")" + dir.file("leave") + R"(",
     "set": [{"device": "DeviceManager", "channel": "Status.OperatingStatus", "value": 5},
             {"device": "cluster", "channel": "FirmwareUpdate.Status.Required", "value": false}]},
    {"waitFile": ")" + dir.file("back") + R"(",
     "set": [{"device": "DeviceManager", "channel": "Status.OperatingStatus", "value": 16}]}])";
    Daemon daemon(dir, updateScenario(true, stationChannels(R"(, "value": 0)", R"(, "value": 7)"), "updating stations", steps));
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(daemon.waitForOutput("Retrying in 30 seconds, cluster update is required...")) << daemon.output();
    EXPECT_EQ(daemon.count("Error occurred while updating station #1"), 1u) << daemon.output();
    // The pre-reboot instance in its routine too, so that the leave ends a cycle of each.
    ASSERT_TRUE(daemon.waitForOutput("Waiting for a cluster update event...")) << daemon.output();

    writeFile(dir.file("leave"), "");
    // Both instances start a new cycle.
    ASSERT_TRUE(daemon.waitForOutput("Waiting for the DeviceManager to be in service...", 4)) << daemon.output();
    writeFile(dir.file("back"), "");
    ASSERT_TRUE(daemon.waitForOutput("Completing the upgrade with error=Not all stations were updated"))
        << daemon.output();
    EXPECT_NE(daemon.journal().find(R"({"firmware":"complete","success":false,"message":"Not all stations were updated"})"),
              std::string::npos)
        << daemon.journal();
    EXPECT_EQ(daemon.count("Completing the upgrade successfully"), 0u) << daemon.output();
    stop(daemon);
}

// The daemon starts (as after its own restart) while the accessor is updating stations and the
// cluster no longer requires the update: it completes the update without asking the stations,
// as the stations' last results say.
struct RestartCase {
    const char* label;
    const char* lastResult;  // JSON members after the kind
    const char* completion;  // the journal's completion line
};
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.label; }

class upgradeOdrelRestart : public upgradeOdrelUpdate, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(upgradeOdrelRestart, CompletesAsTheStationsLastResultsSay) {
    Daemon daemon(dir, updateScenario(false, stationChannels(R"(, "value": 0)", GetParam().lastResult), "updating stations"));
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(waitUntil([&] { return daemon.journal().find(R"("firmware":"complete")") != std::string::npos; }, 30s))
        << daemon.output();
    EXPECT_NE(daemon.journal().find(GetParam().completion), std::string::npos) << daemon.journal();
    EXPECT_EQ(daemon.count("Triggering update"), 0u) << daemon.output();
    EXPECT_EQ(daemon.count("Station #1 is not updated yet"), 0u) << daemon.output();
    stop(daemon);
}

INSTANTIATE_TEST_SUITE_P(
    LastResults, upgradeOdrelRestart,
    ::testing::Values(
        RestartCase{"Error", R"(, "value": 7)",
                    R"({"firmware":"complete","success":false,"message":"Not all stations were updated"})"},
        RestartCase{"NoValue", "", R"({"firmware":"complete","success":false,"message":"Not all stations were updated"})"},
        RestartCase{"NoError", R"(, "value": 0)", R"({"firmware":"complete","success":true,"message":""})"}),
    [](const auto& info) { return std::string(info.param.label); });

// A station's state channel holds no value: the station counts as not updated, check after check,
// and no cycle fails over it (the stations are asked once, not again and again).
TEST_F(upgradeOdrelUpdate, StationStateWithoutValueCountsAsNotUpdated) {
    Daemon daemon(dir, updateScenario(true, stationChannels("", R"(, "value": 0)"), "updating stations"));
    ASSERT_TRUE(daemon.started());
    // Checks 10 s apart, after the 5 s pause that follows the trigger.
    ASSERT_TRUE(daemon.waitForOutput("Station #1 is not updated yet", 2, 60s)) << daemon.output();
    EXPECT_GE(daemon.count("Status.State of Station #1 cannot be read: it holds no value"), 2u) << daemon.output();
    EXPECT_EQ(daemon.count("Triggering update for Station #1"), 1u) << daemon.output();
    EXPECT_EQ(daemon.count("Upgrade cycle failed"), 0u) << daemon.output();
    EXPECT_EQ(daemon.count("Completing the upgrade"), 0u) << daemon.output();
    stop(daemon);
}

// The DeviceManager leaves the store during the cluster wait and comes back out of service under
// new channel ids: its status is looked up again, the install goes ahead.
TEST_F(upgradeOdrelUpdate, DeviceManagerThatComesBackIsLookedUpAgain) {
    const std::string usrBin = installScriptStandIn(dir, {});
    if (usrBin.empty()) GTEST_SKIP() << "no private mount namespace available";
    const std::string script = usrBin + "/FW_upgrade_installAndReboot.sh";
    std::remove((script + ".hold").c_str());
    // It leaves once both instances wait in their routines: an instance that began its cycle only
    // while it was gone would count it as dead and run the script without ever seeing it back.
    const std::string scenario = R"({
  "devices": [
    {"name": "DeviceManager", "id": 2,
     "channels": [{"name": "Status.OperatingStatus", "kind": 4, "value": 16}]},
    {"name": "cluster", "id": 20,
     "channels": [
       {"name": "FirmwareUpdate.Status.Required", "kind": 1, "value": false},
       {"name": "FirmwareUpdate.Status.Ready", "kind": 1, "value": false},
       {"name": "FirmwareUpdate.Status.Ongoing", "kind": 1, "value": false},
       {"name": "FirmwareUpdate.Control.Prepare", "kind": 1, "value": false}]}
  ],
  "firmwareUpdate": {"state": "waiting end of transactions"},
  "steps": [
    {"waitFile": ")" + dir.file("leave") + R"(",
     "waitWritten": {"device": "cluster", "channel": "FirmwareUpdate.Control.Prepare", "value": true},
     "removeDevices": ["DeviceManager"]},
    {"addDevices": [{"name": "DeviceManager", "id": 2,
                     "channels": [{"name": "Status.OperatingStatus", "kind": 4, "value": 5}]}]}
  ]
})";
    Daemon daemon(dir, scenario, usrBin);
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(daemon.waitForOutput("Waiting for all transactions to finish and no upgrade to be on going"))
        << daemon.output();
    ASSERT_TRUE(daemon.waitForOutput("Retrying in 30 seconds, cluster update is not required...")) << daemon.output();
    writeFile(dir.file("leave"), "");
    ASSERT_TRUE(daemon.waitForOutput("New partition was activated, rebooting...")) << daemon.output();
    EXPECT_GE(daemon.count("Looked up again: Status.OperatingStatus of the DeviceManager => "), 1u) << daemon.output();
    EXPECT_EQ(daemon.count("Upgrade cycle failed"), 0u) << daemon.output();
    EXPECT_EQ(splitLines(readFile(script + ".runs")).size(), 1u);
    stop(daemon);
}

// The daemon is killed while the install script runs and started again, as a supervisor would:
// the new daemon says once that a run is going on and waits for it; its own run follows, never
// beside the first.
TEST_F(upgradeOdrelUpdate, KilledDaemonsInstallRunIsWaitedFor) {
    // The script outlives the daemon that started it.
    const std::string usrBin = installScriptStandIn(dir, {".orphanable"});
    if (usrBin.empty()) GTEST_SKIP() << "no private mount namespace available";
    const std::string script = usrBin + "/FW_upgrade_installAndReboot.sh";
    const auto runs = [&] { return splitLines(readFile(script + ".runs")).size(); };

    Daemon first(dir, kInstallScenario, usrBin, {}, {}, "first");
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitUntil([&] { return runs() == 1; }, 30s)) << first.output();
    first.signal(SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !first.running(); }, 30s));

    Daemon second(dir, kInstallScenario, usrBin, {}, {}, "second");
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitForOutput("holds /run/odrel-install.lock, waiting for it to end")) << second.output();
    EXPECT_EQ(runs(), 1u);

    std::remove((script + ".hold").c_str());  // the first run ends
    ASSERT_TRUE(second.waitForOutput("New partition was activated, rebooting...")) << second.output();
    EXPECT_EQ(runs(), 2u);
    EXPECT_EQ(readFile(script + ".overlaps"), "") << "two runs at once";
    EXPECT_EQ(second.count("waiting for it to end"), 1u) << second.output();
    stop(second);
}

}  // namespace
}  // namespace upgrade_test

namespace upgrade_test {
namespace {

std::vector<std::string> threadFailEnvironment(const std::string& report) {
    return qvn::testing::preloadAssignments({QVN_THREAD_FAIL_LIBRARY}, {"QVN_THREAD_FAIL_REPORT=" + report});
}

// Every thread start up to the running instances (the signal thread, the data store's, the two
// tasks') may fail: each failure in turn ends the daemon with status 1 and "Exception: " with the
// cause as its last line, never through std::terminate and never with a task left deferred (the
// daemon would then wait for it for ever).
TEST(upgradeOdrelThreads, EachThreadThatCannotStartEndsItWithOneLineAndStatus1) {
    TempDir dir;
    const std::string report = dir.file("threads.txt");
    std::size_t starts = 0;
    {
        Daemon daemon(dir, kScenario, {}, {}, threadFailEnvironment(report));
        ASSERT_TRUE(daemon.waitForOutput("Waiting for a cluster update event...")) << daemon.output();
        ASSERT_TRUE(daemon.waitForOutput("Retrying in 30 seconds, cluster update is not required..."))
            << daemon.output();
        starts = splitLines(readFile(report)).size();
        daemon.signal(SIGTERM);
        ASSERT_EQ(daemon.waitExit(10s), std::optional<int>(0)) << daemon.output();
    }
    ASSERT_GE(starts, 3u) << readFile(report);  // at least the signal thread and the two tasks
    const std::string line = "Exception: Resource temporarily unavailable\n";
    for (std::size_t n = 1; n <= starts; ++n) {
        SCOPED_TRACE("thread start " + std::to_string(n) + " of " + std::to_string(starts) + " fails");
        writeFile(report, "");
        auto environment = threadFailEnvironment(report);
        environment.push_back("QVN_THREAD_FAIL_AT=" + std::to_string(n));
        Daemon daemon(dir, kScenario, {}, {}, environment);
        ASSERT_TRUE(daemon.started());
        EXPECT_EQ(daemon.waitExit(30s), std::optional<int>(1)) << daemon.output();
        EXPECT_NE(("\n" + readFile(report)).find("\n" + std::to_string(n) + " failed "), std::string::npos)
            << readFile(report);
        const std::string out = daemon.output();
        EXPECT_EQ(daemon.count(line), 1u) << out;
        EXPECT_EQ(out.rfind(line), out.size() - line.size()) << out;
        EXPECT_EQ(daemon.count("terminate called"), 0u) << out;
    }
}

}  // namespace
}  // namespace upgrade_test
