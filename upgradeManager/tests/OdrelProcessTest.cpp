// The daemon as a process over a scenario store: stop and second-signal behaviour.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <ClockShift.h>

extern char** environ;

namespace upgrade_test {
namespace {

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
    // mounted over /usr/bin, so that its fixed install-script path leads to the test's stand-in.
    // `environment` entries replace those of the test's environment.
    Daemon(const TempDir& dir, const char* scenarioText, const std::string& usrBin = {},
           const std::vector<std::string>& environment = {})
        : output_(dir.file("odrel.out")) {
        const std::string scenario = dir.file("scenario.json");
        writeFile(scenario, scenarioText);

        std::vector<std::string> env = environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = entry.rfind("QVN_STORE_", 0) == 0;
            for (const auto& own : environment) replaced = replaced || own.rfind(name, 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        env.push_back("QVN_STORE_SCENARIO=" + scenario);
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
            args = privateMountNamespace();
            args.insert(args.end(), {"/bin/sh", "-c", "mount --bind \"$0\" /usr/bin && exec \"$1\"", usrBin, ODREL_BINARY});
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
    std::size_t count(const std::string& text) const {
        const std::string out = output();
        std::size_t n = 0;
        for (auto pos = out.find(text); pos != std::string::npos; pos = out.find(text, pos + 1)) ++n;
        return n;
    }
    bool waitForOutput(const std::string& text, std::size_t n = 1) const {
        return waitUntil([&] { return count(text) >= n; }, 30s);
    }
    void signal(int sig) const { kill(pid_, sig); }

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
// waits); a stop ends the script's process group, counts the run as failed and ends the daemon
// normally. Nothing of the script is left.
TEST_F(upgradeOdrelProcess, StopEndsTheInstallScriptAndTheDaemon) {
    const std::string usrBin = installScriptStandIn(dir, {".fork", ".orphanable"});
    if (usrBin.empty()) GTEST_SKIP() << "no private mount namespace available";
    const std::string script = usrBin + "/FW_upgrade_installAndReboot.sh";

    Daemon daemon(dir, kInstallScenario, usrBin);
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
    EXPECT_TRUE(waitUntil([] { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }, 10s));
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

// Started a minute before the end of a 32-bit time_t: the log lines after the crossing (the
// instances' next passes, the stop) carry the time.
TEST_F(upgradeOdrelProcess, LogStampsPastTheEndOf32BitTime) {
    using qvn::testing::kEndOfTime32;
    const qvn::testing::ClockShift clock(kEndOfTime32 - 60);
    Daemon daemon(dir, kScenario, {}, clock.environment());
    waitUntilRunning(daemon);
    clock.waitUntil(kEndOfTime32 + 2);
    // The passes every 30 s: the third begins after the crossing.
    ASSERT_TRUE(daemon.waitForOutput("Retrying in 30 seconds, cluster update is not required...", 3))
        << daemon.output();

    daemon.signal(SIGTERM);
    const auto status = daemon.waitExit(10s);
    ASSERT_TRUE(status.has_value()) << daemon.output();
    EXPECT_EQ(*status, 0) << daemon.output();
    EXPECT_EQ(qvn::testing::checkLogStamps(daemon.output(), kEndOfTime32 - 61, clock.now() + 1, kEndOfTime32), "")
        << daemon.output();
}

}  // namespace
}  // namespace upgrade_test
