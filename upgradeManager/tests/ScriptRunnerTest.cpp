#include <csignal>
#include <cstdlib>
#include <future>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ScriptRunner.h"
#include "TestSupport.h"

namespace upgrade_test {
namespace {

using qvn::zavi::runScript;
using qvn::zavi::ScriptResult;

struct ScriptCase {
    const char* name;
    const char* body;
    bool succeeded;
    bool exited;
    int exitStatus;
    int signal;
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }


class upgradeScriptRunnerCases : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(upgradeScriptRunnerCases, SuccessOnlyOnExitStatusZero) {
    TempDir dir;
    const std::string path = dir.file("script.sh");
    writeFile(path, std::string("#!/bin/sh\n") + GetParam().body + "\n", true);

    const ScriptResult r = runScript(path);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.succeeded(), GetParam().succeeded);
    EXPECT_EQ(r.exited, GetParam().exited);
    if (r.exited) {
        EXPECT_EQ(r.exitStatus, GetParam().exitStatus);
    }
    EXPECT_EQ(r.signal, GetParam().signal);
}

INSTANTIATE_TEST_SUITE_P(
    ExitKinds, upgradeScriptRunnerCases,
    ::testing::Values(ScriptCase{"exit0", "exit 0", true, true, 0, 0},
                      ScriptCase{"exit1", "exit 1", false, true, 1, 0},
                      ScriptCase{"exit255", "exit 255", false, true, 255, 0},
                      // A script ended by a signal did not finish its work.
                      ScriptCase{"killedTerm", "kill -s TERM $$; sleep 5", false, false, -1, SIGTERM},
                      ScriptCase{"killedKill", "kill -s KILL $$; sleep 5", false, false, -1, SIGKILL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(upgradeScriptRunner, MissingOrNonExecutableScriptIsAFailure) {
    TempDir dir;
    EXPECT_FALSE(runScript(dir.file("absent.sh")).succeeded());
    EXPECT_FALSE(runScript(dir.file("absent.sh")).started);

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
    const std::vector<std::string> env(lines.begin() + 2, lines.end());
    EXPECT_EQ(env, (std::vector<std::string>{"env PATH=/usr/sbin:/usr/bin:/sbin:/bin", "env LC_ALL=C"}));
}

}  // namespace
}  // namespace upgrade_test
