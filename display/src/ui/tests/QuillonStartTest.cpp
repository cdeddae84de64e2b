// The program refuses to start without what it needs to run here, with one line that names it
// and a failure status: no scenario for the data store, a snapshot folder that cannot be written.
// It runs in private mount and IPC namespaces, so the hand-over queue it looks for is not the
// host's and the read-only folder is its own.

#include "Preload.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The freedoms of the data store (platform/vrxapi/README.md) the program runs under: all of them,
// since the program must not rely on any.
constexpr const char* kStoreFreedoms = "all";

constexpr int kNoNamespaces = 77;

const char* kScenario = R"json({
  "devices": [
    {"name": "Root", "id": 1, "attributes": {"6": "Station 42"}},
    {"name": "Stations", "id": 10, "parent": 1},
    {"name": "Stations.1", "id": 11, "parent": "Stations", "type": 1,
     "channels": [{"name": "Status.OperatingStatus", "kind": 4, "value": 1}]},
    {"name": "EVSupplyEquipments", "id": 20, "parent": 1},
    {"name": "cluster", "id": 30, "parent": 1,
     "channels": [{"name": "Setting.AuthorizationMode", "kind": 4, "value": 2}]}
  ]
})json";

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

enum class Snapshots { Folder, Missing, File, ReadOnly };

struct Case {
    const char* name;
    bool scenario;
    Snapshots snapshots;
    int status;
    std::string line;  // the line on standard error, with <dir> for the snapshot folder
};

class QuillonStart : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ui-quillon-start-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        std::ofstream(root / "scenario.json") << kScenario;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Runs the program as the case asks; its exit status, or -1 with `outcome` set.
    int run(const Case& c, const fs::path& snapshots) {
        const pid_t pid = ::fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            if (::unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0) ::_exit(kNoNamespaces);
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(kNoNamespaces);
            // No card: the display is the headless one whatever this machine has.
            if (fs::exists("/dev/dri") && ::mount("tmpfs", "/dev/dri", "tmpfs", 0, nullptr) != 0) ::_exit(kNoNamespaces);
            if (c.snapshots == Snapshots::ReadOnly &&
                (::mount(snapshots.c_str(), snapshots.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                 ::mount(nullptr, snapshots.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)) {
                ::_exit(kNoNamespaces);
            }
            const int log = ::open((root / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log < 0 || ::dup2(log, STDERR_FILENO) < 0) ::_exit(126);
            ::unsetenv("QVN_STORE_SCENARIO");
            if (c.scenario) ::setenv("QVN_STORE_SCENARIO", (root / "scenario.json").c_str(), 1);
            ::setenv("LV_HEADLESS_SNAPSHOT_DIR", snapshots.c_str(), 1);
            ::setenv("QVN_STORE_FREEDOMS", kStoreFreedoms, 1);
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            ::execl(QUILLON_PATH, "quillon", static_cast<char*>(nullptr));
            std::fprintf(stderr, "test: cannot start %s\n", QUILLON_PATH);
            ::_exit(127);
        }
        // Bounded, so that a program that starts after all does not hold the suite.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (!stopAt.empty() && readText(root / "stderr.log").find(stopAt) != std::string::npos) {
                stopped();
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return kStopped;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                outcome = "quillon did not end";
                return -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (!WIFEXITED(status)) {
            outcome = "quillon ended by signal " + std::to_string(WTERMSIG(status));
            return -1;
        }
        return WEXITSTATUS(status);
    }

    fs::path root;
    std::string outcome;
    // Set in the program's environment besides the case's.
    std::vector<std::pair<std::string, std::string>> environment;
    // When not empty: once standard error holds it, `stopped` runs and the program is killed
    // (run returns kStopped).
    std::string stopAt;
    std::function<void()> stopped = [] {};
    static constexpr int kStopped = -2;
};

}  // namespace

TEST_F(QuillonStart, RefusesToStartWithOneLineThatNamesTheCause) {
    const Case cases[] = {
        {"no scenario", false, Snapshots::Folder, 2,
         "qvn data store: no scenario: set QVN_STORE_SCENARIO to a scenario file (platform/vrxapi/README.md)"},
        {"no snapshot folder", true, Snapshots::Missing, 1,
         "Start-up failed: snapshot folder '<dir>' (LV_HEADLESS_SNAPSHOT_DIR) cannot be written: No such file or "
         "directory"},
        {"a file as the snapshot folder", true, Snapshots::File, 1,
         "Start-up failed: snapshot folder '<dir>' (LV_HEADLESS_SNAPSHOT_DIR) cannot be written: Not a directory"},
        {"a read-only snapshot folder", true, Snapshots::ReadOnly, 1,
         "Start-up failed: snapshot folder '<dir>' (LV_HEADLESS_SNAPSHOT_DIR) cannot be written: Read-only file "
         "system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path snapshots = root / (std::string("snapshots-") + std::to_string(&c - cases));
        if (c.snapshots == Snapshots::Folder || c.snapshots == Snapshots::ReadOnly) fs::create_directory(snapshots);
        if (c.snapshots == Snapshots::File) std::ofstream(snapshots) << "not a folder\n";

        const int status = run(c, snapshots);
        if (status == kNoNamespaces) GTEST_SKIP() << "no private namespaces here";
        const std::string log = readText(root / "stderr.log");
        EXPECT_EQ(status, c.status) << outcome << "\n" << log;

        std::string line = c.line;
        if (const auto at = line.find("<dir>"); at != std::string::npos) line.replace(at, 5, snapshots.string());
        // The cause, once, on the last line; nothing of an unhandled exception.
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
        ASSERT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find(line + "\n"), log.size() - line.size() - 1) << log;
        EXPECT_EQ(log.find("terminate called"), std::string::npos) << log;
    }
}

// Every thread the program starts before it runs (the data store's, the model's, the display's,
// the screen manager, the overlay clock, the LVGL handler timer) may fail to start: each failure
// in turn ends the program with the one line and status 1, never through std::terminate (134).
TEST_F(QuillonStart, EachThreadThatCannotStartEndsItWithOneLineAndStatus1) {
    const fs::path snapshots = root / "snapshots";
    fs::create_directory(snapshots);
    // A step gives the data store its scenario thread too (its action, an hour on, never runs).
    std::string scenario = kScenario;
    scenario.replace(scenario.rfind('}'), 1,
                     R"(, "steps": [{"afterMs": 3600000, "attributes": [{"device": "Root", "attribute": 6, "text": "x"}]}]})");
    std::ofstream(root / "scenario.json") << scenario;
    const std::string report = (root / "threads.txt").string();
    environment = {{"QVN_THREAD_FAIL_REPORT", report}, {"ASAN_OPTIONS", qvn::testing::preloadAsanOptions()}};
    for (const auto& entry : qvn::testing::preloadEntries(QVN_THREAD_FAIL_LIBRARY)) {
        environment.push_back(entry);
    }
    const Case running{"running", true, Snapshots::Folder, 0, ""};

    // The thread starts up to the first screen request, the last step of the start-up: counted in
    // a run that fails none (the report has a line for each start before it returns). Every
    // thread of the program's own code and libraries is a std::thread, whose start routine lies in
    // the C++ runtime. A stock LVGL 9.1 also starts its render thread by itself in lv_init; it
    // ignores a failed start and then waits for that thread for ever, which no public call of it
    // lets the program see, so that start is not one the program can answer for.
    std::ofstream(root / "logging.json") << R"({"loggers": [{"name": "quillon", "level": "debug"}]})";
    environment.emplace_back("QVN_LOG_CONFIG", (root / "logging.json").string());
    stopAt = "] TransactionState: ";
    std::vector<std::string> starts;  // the object holding each start's routine, by start number - 1
    stopped = [&] {
        std::ifstream in(report);
        std::string number, what, object;
        while (in >> number >> what >> object) starts.push_back(object);
    };
    const int status = run(running, snapshots);
    if (status == kNoNamespaces) GTEST_SKIP() << "no private namespaces here";
    ASSERT_EQ(status, kStopped) << outcome << "\n" << readText(root / "stderr.log");
    std::vector<std::size_t> programStarts;
    for (std::size_t n = 1; n <= starts.size(); ++n) {
        if (starts[n - 1].find("libstdc++") != std::string::npos) programStarts.push_back(n);
    }
    ASSERT_GE(programStarts.size(), 1u) << readText(report);
    environment.pop_back();
    stopAt.clear();

    const std::string line = "Start-up failed: Resource temporarily unavailable";
    for (const std::size_t n : programStarts) {
        SCOPED_TRACE("thread start " + std::to_string(n) + " of " + std::to_string(starts.size()) + " fails");
        fs::remove(report);
        environment.emplace_back("QVN_THREAD_FAIL_AT", std::to_string(n));
        const Case failing{"failing", true, Snapshots::Folder, 1, line};
        const int ended = run(failing, snapshots);
        environment.pop_back();
        const std::string log = readText(root / "stderr.log");
        EXPECT_NE(("\n" + readText(report)).find("\n" + std::to_string(n) + " failed "), std::string::npos)
            << readText(report);
        EXPECT_EQ(ended, 1) << outcome << "\n" << log;
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
        EXPECT_EQ(log.find(line + "\n"), log.size() - line.size() - 1) << log;
        EXPECT_EQ(log.find("terminate called"), std::string::npos) << log;
    }
}

// The end after a failed start-up is a normal one: the log file is synced at the exit, from the
// main thread, with the line that names the cause in it.
TEST_F(QuillonStart, AFailedStartUpLeavesItsLogFileSynced) {
    const fs::path logFile = root / "quillon.log";
    const fs::path syncs = root / "syncs.txt";
    std::ofstream(root / "logging.json") << R"({"loggers": [{"name": "quillon", "sinks": [{"file": ")"
                                         << logFile.string() << R"("}, "stderr"]}]})";
    environment = qvn::testing::preloadEntries(QVN_SYNC_REPORT_LIBRARY);
    environment.insert(environment.end(), {{"QVN_SYNC_REPORT", syncs.string()},
                                           {"QVN_LOG_CONFIG", (root / "logging.json").string()},
                                           {"ASAN_OPTIONS", qvn::testing::preloadAsanOptions()}});
    const fs::path snapshots = root / "missing";
    const int status = run(Case{"no snapshot folder", true, Snapshots::Missing, 1, ""}, snapshots);
    if (status == kNoNamespaces) GTEST_SKIP() << "no private namespaces here";
    ASSERT_EQ(status, 1) << outcome << "\n" << readText(root / "stderr.log");
    const std::string kept = readText(logFile);
    EXPECT_NE(kept.find("Start-up failed: snapshot folder '" + snapshots.string() + "'"), std::string::npos) << kept;
    EXPECT_NE(("\n" + readText(syncs)).find("\nmain " + logFile.string() + " " + std::to_string(kept.size()) + "\n"),
              std::string::npos)
        << readText(syncs) << "log size " << kept.size();
}

// Killed with SIGKILL while it logs about 30 lines a second (the handler timer's debug line), the
// program leaves every line it had logged in its log file. The file is its first sink and
// standard error its second, so each line on standard error had been handed to the file before.
TEST_F(QuillonStart, LinesLoggedBeforeASigkillAreInTheLogFile) {
    const fs::path snapshots = root / "snapshots";
    fs::create_directory(snapshots);
    const fs::path logFile = root / "quillon.log";
    std::ofstream(root / "logging.json") << R"({"loggers": [{"name": "quillon", "level": "debug", "sinks": [{"file": ")"
                                         << logFile.string() << R"("}, "stderr"]}]})";
    environment = {{"QVN_LOG_CONFIG", (root / "logging.json").string()}};
    // Well into the handler timer's lines.
    stopAt = "] [lvglTimerHandlerTask] lvgl timer handler called";
    const int status = run(Case{"running", true, Snapshots::Folder, 0, ""}, snapshots);
    if (status == kNoNamespaces) GTEST_SKIP() << "no private namespaces here";
    ASSERT_EQ(status, kStopped) << outcome << "\n" << readText(root / "stderr.log");

    // The lines of the logger "quillon" (the other loggers write to standard error only).
    const auto logLines = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.find("] [quillon] [") != std::string::npos) lines.push_back(line);
        }
        return lines;
    };
    const std::vector<std::string> shown = logLines(readText(root / "stderr.log"));
    const std::vector<std::string> kept = logLines(readText(logFile));
    ASSERT_FALSE(shown.empty());
    // The kill may fall between the two sinks of one line: the file then holds one more.
    ASSERT_GE(kept.size(), shown.size());
    EXPECT_LE(kept.size(), shown.size() + 1);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_EQ(kept[i], shown[i]) << "line " << i + 1 << " of " << shown.size();
    }
}
