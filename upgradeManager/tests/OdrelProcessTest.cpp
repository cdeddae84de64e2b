// The daemon as a process over a scenario store: stop and second-signal behaviour.

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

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

class Daemon {
public:
    Daemon(const TempDir& dir) : output_(dir.file("odrel.out")) {
        const std::string scenario = dir.file("scenario.json");
        writeFile(scenario, kScenario);

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("QVN_STORE_", 0) != 0) env.emplace_back(*e);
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

        std::string binary = ODREL_BINARY;
        char* argv[] = {binary.data(), nullptr};
        const int rc = posix_spawn(&pid_, binary.c_str(), &actions, &attr, argv, envp.data());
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
    Daemon daemon(dir);
    waitUntilRunning(daemon);

    daemon.signal(SIGTERM);
    const auto status = daemon.waitExit(10s);  // well below the 30 s pauses of the instances
    ASSERT_TRUE(status.has_value()) << daemon.output();
    EXPECT_EQ(*status, 0) << daemon.output();
    EXPECT_EQ(daemon.count("Signal handling thread got signal Terminated\n"), 1u) << daemon.output();
    EXPECT_EQ(daemon.count("It is a second attempt"), 0u);
}

TEST_F(upgradeOdrelProcess, SecondSignalEndsTheProcessWithStatusOne) {
    Daemon daemon(dir);
    waitUntilRunning(daemon);

    // Both signals are pending before the daemon runs again, so the second one is seen while
    // the first stop is still in progress.
    daemon.signal(SIGSTOP);
    daemon.signal(SIGTERM);
    daemon.signal(SIGINT);
    daemon.signal(SIGCONT);

    const auto status = daemon.waitExit(10s);
    ASSERT_TRUE(status.has_value()) << daemon.output();
    EXPECT_EQ(*status, 1) << daemon.output();
    EXPECT_EQ(daemon.count("Signal handling thread got signal Terminated\n"), 1u) << daemon.output();
    EXPECT_EQ(daemon.count("Signal handling thread got signal Interrupt\n"), 1u) << daemon.output();
    EXPECT_EQ(daemon.count("It is a second attempt to interrupt, we have to kill ourself :( \n"), 1u)
        << daemon.output();
}

}  // namespace
}  // namespace upgrade_test
