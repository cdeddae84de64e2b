#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <future>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ScriptRunner.h"
#include "TestSupport.h"

namespace upgrade_test {
namespace {

using qvn::zavi::runScript;
using qvn::zavi::ScriptProcess;
using qvn::zavi::ScriptResult;

struct ScriptCase {
    const char* name;
    const char* body;
    bool succeeded;
    bool exited;
    int exitStatus;
    int signal;
    bool started;
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }


class upgradeScriptRunnerCases : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(upgradeScriptRunnerCases, SuccessOnlyOnExitStatusZero) {
    TempDir dir;
    const std::string path = dir.file("script.sh");
    writeFile(path, std::string("#!/bin/sh\n") + GetParam().body + "\n", true);

    const ScriptResult r = runScript(path);
    EXPECT_EQ(r.started, GetParam().started);
    EXPECT_EQ(r.succeeded(), GetParam().succeeded);
    EXPECT_EQ(r.exited, GetParam().exited);
    if (r.exited) {
        EXPECT_EQ(r.exitStatus, GetParam().exitStatus);
    }
    EXPECT_EQ(r.signal, GetParam().signal);
}

INSTANTIATE_TEST_SUITE_P(
    ExitKinds, upgradeScriptRunnerCases,
    ::testing::Values(ScriptCase{"exit0", "exit 0", true, true, 0, 0, true},
                      ScriptCase{"exit1", "exit 1", false, true, 1, 0, true},
                      ScriptCase{"exit255", "exit 255", false, true, 255, 0, true},
                      // The program's own 127 is an exit status like any other: it did run.
                      ScriptCase{"exit127", "exit 127", false, true, 127, 0, true},
                      // A script ended by a signal did not finish its work.
                      ScriptCase{"killedTerm", "kill -s TERM $$; sleep 5", false, false, -1, SIGTERM, true},
                      ScriptCase{"killedKill", "kill -s KILL $$; sleep 5", false, false, -1, SIGKILL, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(upgradeScriptRunner, MissingOrNonExecutableScriptIsAFailure) {
    TempDir dir;
    const ScriptResult absent = runScript(dir.file("absent.sh"));
    EXPECT_FALSE(absent.succeeded());
    EXPECT_FALSE(absent.started);
    EXPECT_EQ(absent.error, ENOENT);

    const std::string plain = dir.file("plain.sh");
    writeFile(plain, "#!/bin/sh\nexit 0\n", false);
    EXPECT_FALSE(runScript(plain).succeeded());
}

// The daemon's threads block SIGINT and SIGTERM; the script must not inherit that, nor ignored
// dispositions, nor the daemon's environment.
TEST(upgradeScriptRunner, ChildStartsWithDefaultSignalsAndMinimalEnvironment) {
    TempDir dir;
    const std::string probe = dir.file("probe");
    ASSERT_EQ(symlink(UPGRADE_SIGNAL_PROBE, probe.c_str()), 0);

    ASSERT_EQ(setenv("UPGRADE_TEST_SECRET", "leak", 1), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, &previous), 0);

    auto result = std::async(std::launch::async, [&] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        return runScript(probe);
    }).get();

    sigaction(SIGUSR2, &previous, nullptr);
    unsetenv("UPGRADE_TEST_SECRET");

    ASSERT_TRUE(result.succeeded());
    const auto lines = splitLines(readFile(probe + ".out"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "blocked:");
    EXPECT_EQ(lines[1], "ignored:");
    // Compared as a set: the order in which the environment reaches the child is not ours.
    std::vector<std::string> env(lines.begin() + 2, lines.end());
    std::sort(env.begin(), env.end());
    EXPECT_EQ(env, (std::vector<std::string>{"env LC_ALL=C", "env PATH=/usr/sbin:/usr/bin:/sbin:/bin"}));
}

// A file without "#!" line runs through /bin/sh, as system() would run it.
TEST(upgradeScriptRunner, ScriptWithoutInterpreterLineRunsThroughTheShell) {
    struct Case {
        const char* body;
        bool succeeded;
        int exitStatus;
    };
    for (const Case& c : {Case{"echo ran > \"$0.ran\"\nexit 0\n", true, 0}, Case{"echo ran > \"$0.ran\"\nexit 3\n", false, 3}}) {
        SCOPED_TRACE(c.body);
        TempDir dir;
        const std::string path = dir.file("plain.sh");
        writeFile(path, c.body, true);
        const ScriptResult r = runScript(path);
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.succeeded(), c.succeeded);
        EXPECT_EQ(readFile(path + ".ran"), "ran\n");
    }
}

bool processGone(pid_t pid) {
    // Gone, or a zombie left to whoever adopted it.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

// A cancelled run ends the script and every descendant, also one that made a session of its own:
// SIGTERM first, SIGKILL for what is left after the grace; the run counts as failed.
TEST(upgradeScriptRunner, CancelEndsEveryDescendant) {
    struct Case {
        const char* name;
        bool ignoresTerm;
        bool ownSession;
        std::chrono::milliseconds grace;
        int signal;
    };
    for (const Case& c : {Case{"obeys", false, false, 60s, SIGTERM}, Case{"ignores", true, false, 100ms, SIGKILL},
                          Case{"ownSession", false, true, 60s, SIGTERM},
                          Case{"ownSessionIgnores", true, true, 100ms, SIGKILL}}) {
        SCOPED_TRACE(c.name);
        if (c.ownSession && !childSubreaperAvailable()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": no child subreaper here (user-mode emulation)\n";
            continue;
        }
        TempDir dir;
        const std::string probe = dir.file("probe");
        ASSERT_EQ(symlink(UPGRADE_SIGNAL_PROBE, probe.c_str()), 0);
        writeFile(probe + ".hold", "");
        writeFile(probe + ".fork", "");
        writeFile(probe + ".orphanable", "");
        if (c.ignoresTerm) writeFile(probe + ".ignore-term", "");
        if (c.ownSession) writeFile(probe + ".setsid", "");

        ScriptProcess process(probe, c.grace);
        auto run = std::async(std::launch::async, [&] { return process.run(); });
        ASSERT_TRUE(waitUntil([&] { return !readFile(probe + ".child").empty(); }));
        const pid_t child = std::stoi(readFile(probe + ".child"));
        process.cancel();
        const ScriptResult r = run.get();
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(r.succeeded());
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_TRUE(waitUntil([&] { return processGone(child); })) << "the script's child survived";
    }
}

TEST(upgradeScriptRunner, CancelBeforeTheRunStartsNothing) {
    TempDir dir;
    const std::string probe = dir.file("probe");
    ASSERT_EQ(symlink(UPGRADE_SIGNAL_PROBE, probe.c_str()), 0);
    ScriptProcess process(probe, 10s);
    process.cancel();
    const ScriptResult r = process.run();
    EXPECT_FALSE(r.started);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(fileExists(probe + ".runs"));
}

// What a stop clears up after ended runs (orphans adopted here) spares a run that is starting at
// that moment: its program is never killed or reaped by that sweep, also in the instant between
// its start and the moment the run counts it as its own.
TEST(upgradeScriptRunner, TheSweepAfterEndedRunsSparesARunThatIsStarting) {
    TempDir dir;
    const std::string path = dir.file("script.sh");
    writeFile(path, "#!/bin/sh\nexit 0\n", true);
    std::atomic<bool> done{false};
    std::vector<std::thread> sweepers;
    for (int i = 0; i < 2; ++i) {
        sweepers.emplace_back([&] {
            while (!done.load()) qvn::zavi::signalDescendants(0, SIGKILL);
        });
    }
    std::atomic<int> failed{0};
    std::vector<std::thread> runners;
    for (int t = 0; t < 6; ++t) {
        runners.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                ScriptProcess process(path, 10s);
                if (!process.run().succeeded()) ++failed;
            }
        });
    }
    for (auto& r : runners) r.join();
    done = true;
    for (auto& s : sweepers) s.join();
    EXPECT_EQ(failed.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// The run lock

bool lockIsFree(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// The program holds the lock for its whole run, and so does what it leaves running: the lock
// is free only once the child it left behind has ended.
TEST(upgradeScriptRunner, TheLockIsHeldByTheProgramAndWhatItLeavesBehind) {
    if (!childSubreaperAvailable()) GTEST_SKIP() << "no child subreaper here (user-mode emulation)";
    TempDir dir;
    const std::string probe = dir.file("probe");
    ASSERT_EQ(symlink(UPGRADE_SIGNAL_PROBE, probe.c_str()), 0);
    for (const char* marker : {".hold", ".fork", ".orphanable", ".leave"}) writeFile(probe + marker, "");
    const std::string lock = dir.file("run.lock");

    ScriptProcess process(probe, 10s, qvn::zavi::RunLock{lock, 10ms, {}});
    const ScriptResult r = process.run();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.lockError, 0);
    ASSERT_FALSE(readFile(probe + ".child").empty());
    const pid_t child = std::stoi(readFile(probe + ".child"));
    EXPECT_FALSE(lockIsFree(lock)) << "the child left behind holds the lock";

    std::remove((probe + ".hold").c_str());
    // The child was adopted here (child subreaper): reaped here.
    EXPECT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(lockIsFree(lock));
}

// A run that finds the lock held says so once and waits: it starts once the lock is free, and a
// cancel ends the wait without a start.
TEST(upgradeScriptRunner, ARunWaitsForTheLock) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "lock released");
        TempDir dir;
        const std::string path = dir.file("script.sh");
        writeFile(path, "#!/bin/sh\necho run >> \"$0.runs\"\nexit 0\n", true);
        const std::string lock = dir.file("run.lock");
        const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);

        std::atomic<int> busy{0};
        ScriptProcess process(path, 10s, qvn::zavi::RunLock{lock, 10ms, [&] { ++busy; }});
        auto run = std::async(std::launch::async, [&] { return process.run(); });
        ASSERT_TRUE(waitUntil([&] { return busy.load() == 1; }));
        EXPECT_FALSE(fileExists(path + ".runs"));

        if (cancel) {
            process.cancel();
        } else {
            close(held);
        }
        const ScriptResult r = run.get();
        if (cancel) close(held);
        EXPECT_EQ(busy.load(), 1);
        EXPECT_EQ(r.cancelled, cancel);
        EXPECT_EQ(r.started, !cancel);
        EXPECT_EQ(r.succeeded(), !cancel);
        EXPECT_EQ(fileExists(path + ".runs"), !cancel);
    }
}

// A lock file that cannot be made does not keep the program from running; the result says so.
TEST(upgradeScriptRunner, ALockThatCannotBeMadeLetsTheRunGoAhead) {
    TempDir dir;
    const std::string path = dir.file("script.sh");
    writeFile(path, "#!/bin/sh\nexit 0\n", true);
    ScriptProcess process(path, 10s, qvn::zavi::RunLock{dir.file("absent/run.lock"), 10ms, {}});
    const ScriptResult r = process.run();
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.lockError, ENOENT);
}

}  // namespace
}  // namespace upgrade_test
