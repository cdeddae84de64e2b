#include <qvn/logging/Audit.h>
#include <qvn/logging/Logger.h>

#include "FileSink.h"
#include "WallClockStamp.h"

#include <spdlog/sinks/ostream_sink.h>

#include <fcntl.h>
#include "Preload.h"
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() / ("qvn-logging-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name, const std::string& content = {}) const {
        const auto p = (path_ / name).string();
        if (!content.empty()) std::ofstream(p) << content;
        return p;
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(loggingLogger, NamedLoggersAreSharedRegisteredAndUsableAtOnce) {
    auto a = qvn::logging::getLogger("logging-test.shared");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, qvn::logging::getLogger("logging-test.shared"));
    EXPECT_EQ(a, spdlog::get("logging-test.shared"));
    EXPECT_EQ(a->level(), spdlog::level::info);

    // Created concurrently from many threads: one logger.
    std::vector<std::shared_ptr<spdlog::logger>> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&seen, i] {
            seen[i] = qvn::logging::getLogger("logging-test.concurrent");
            SPDLOG_LOGGER_DEBUG(seen[i], "from thread {}", i);
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& l : seen) EXPECT_EQ(l, seen[0]);
}

TEST(loggingLogger, ConfigFileSetsLevelsSinksAndPattern) {
    TempDir dir;
    const std::string logFile = dir.file("core.log");
    auto existing = qvn::logging::getLogger("logging-test.other");
    const std::string config = dir.file("config.json", R"({
        "default_level": "warn",
        "loggers": [
            {"name": "logging-test.core", "level": "debug", "sinks": [{"file": ")" + logFile + R"("}]},
            {"name": "logging-test.quiet", "level": "error", "sinks": ["stderr"]}
        ]
    })");
    const auto cfg = qvn::logging::loadConfigFile(config, false);
    EXPECT_EQ(cfg.defaultLevel, spdlog::level::warn);
    ASSERT_EQ(cfg.loggers.size(), 2u);

    auto core = qvn::logging::getLogger("logging-test.core");
    EXPECT_EQ(core->level(), spdlog::level::debug);
    EXPECT_EQ(qvn::logging::getLogger("logging-test.quiet")->level(), spdlog::level::err);
    EXPECT_EQ(existing->level(), spdlog::level::warn);                                  // present, not listed
    EXPECT_EQ(qvn::logging::getLogger("logging-test.later")->level(), spdlog::level::warn);  // created later

    SPDLOG_LOGGER_DEBUG(core, "value is {}", 42);
    SPDLOG_LOGGER_TRACE(core, "not written");
    core->flush();
    const std::string text = readAll(logFile);
    EXPECT_NE(text.find("[logging-test.core] [debug] [LoggingTest.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("value is 42"), std::string::npos) << text;
    EXPECT_NE(text.find("TestBody"), std::string::npos) << text;  // the function name
    EXPECT_EQ(text.find("not written"), std::string::npos) << text;

    // A second load keeping existing loggers leaves them alone.
    const std::string second = dir.file("second.json", R"({"loggers": [{"name": "logging-test.core", "level": "critical"}]})");
    qvn::logging::loadConfigFile(second, true);
    EXPECT_EQ(core->level(), spdlog::level::debug);
}

// A file sink creates the folders it misses, also below a folder changed after the end of a
// 32-bit time_t (a stat with a 32-bit time_t fails for that folder on the 32-bit target).
TEST(loggingLogger, FileSinkCreatesMissingFoldersBelowLateOnes) {
    TempDir dir;
    fs::create_directory(dir.file("late"));
    const timespec times[2] = {{2200000000, 0}, {2200000000, 0}};  // 2039-09-18
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("late").c_str(), times, 0), 0);
    const std::string logFile = dir.file("late/new/deeper/files.log");
    const std::string config = dir.file("config.json", R"({
        "loggers": [{"name": "logging-test.files", "level": "info", "sinks": [{"file": ")" + logFile + R"("}]}]
    })");
    qvn::logging::loadConfigFile(config, true);
    auto files = qvn::logging::getLogger("logging-test.files");
    SPDLOG_LOGGER_INFO(files, "into a new folder");
    files->flush();
    EXPECT_NE(readAll(logFile).find("[logging-test.files] [info] [LoggingTest.cpp:"), std::string::npos)
        << readAll(logFile);
}

// A record is in the file when its log call returns, without a flush, so that a process that is
// killed loses none; the sync thread puts the file's data on the medium soon after.
TEST(loggingLogger, FileRecordsAreWrittenAtOnceAndSyncedSoonAfter) {
    TempDir dir;
    const std::string logFile = dir.file("sink.log");
    auto sink = std::make_shared<qvn::logging::detail::FileSink>(logFile, std::chrono::milliseconds(10));
    spdlog::logger logger("logging-test.sink", sink);
    for (int i = 1; i <= 3; ++i) {
        SPDLOG_LOGGER_INFO(&logger, "record {}", i);
        EXPECT_NE(readAll(logFile).find("record " + std::to_string(i) + "\n"), std::string::npos) << readAll(logFile);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sink->syncs() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(sink->syncs(), 1u);
}

// A program the process starts (an install script, a plug-in's helper) does not get the log file.
TEST(loggingLogger, TheLogFileIsClosedInStartedPrograms) {
    TempDir dir;
    const std::string logFile = dir.file("inherited.log");
    qvn::logging::detail::FileSink sink(logFile);
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) != logFile) continue;
        ++found;
        const int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
        EXPECT_NE(flags & FD_CLOEXEC, 0);
    }
    EXPECT_EQ(found, 1);
}

// A file that cannot take a record (here a device that is always full) serving two loggers: the
// other sink gets every record of both, and the failure is told once, not once per logger.
TEST(loggingLogger, AFailingFileSharedByLoggersIsReportedOnceAndKeepsNothingFromTheOthers) {
    auto full = std::make_shared<qvn::logging::detail::FileSink>("/dev/full");
    std::ostringstream shown;
    auto other = std::make_shared<spdlog::sinks::ostream_sink_mt>(shown);
    other->set_pattern("%n %l %v");
    spdlog::logger a("logging-test.full-a", std::make_shared<qvn::logging::detail::StampingDistSink>(
                                                std::vector<spdlog::sink_ptr>{full, other}, "logging-test.full-a"));
    spdlog::logger b("logging-test.full-b", std::make_shared<qvn::logging::detail::StampingDistSink>(
                                                std::vector<spdlog::sink_ptr>{full, other}, "logging-test.full-b"));
    for (int i = 1; i <= 3; ++i) {
        SPDLOG_LOGGER_INFO(&a, "a {}", i);
        SPDLOG_LOGGER_INFO(&b, "b {}", i);
    }
    a.flush();
    EXPECT_EQ(shown.str(),
              "logging-test.full-a error Log file /dev/full cannot be written (No space left on device); its records "
              "are dropped until it can be written again\n"
              "logging-test.full-a info a 1\nlogging-test.full-b info b 1\n"
              "logging-test.full-a info a 2\nlogging-test.full-b info b 2\n"
              "logging-test.full-a info a 3\nlogging-test.full-b info b 3\n");
}

TEST(loggingLogger, BadConfigFilesThrowAndChangeNothing) {
    TempDir dir;
    const std::string plainFile = dir.file("plain.txt", "x");  // a file cannot hold a log file
    auto probe = qvn::logging::getLogger("logging-test.probe");
    probe->set_level(spdlog::level::info);
    const struct {
        const char* label;
        std::string content;
    } cases[] = {
        {"not JSON", "{\"loggers\": ["},
        {"not an object", "[1, 2]"},
        {"unknown level", R"({"default_level": "loud"})"},
        {"unknown key", R"({"defaultLevel": "debug"})"},
        {"logger without name", R"({"default_level": "debug", "loggers": [{"level": "debug"}]})"},
        {"bad sink", R"({"default_level": "debug", "loggers": [{"name": "x", "sinks": ["syslog"]}]})"},
        {"unopenable file sink",
         R"({"default_level": "debug", "loggers": [{"name": "x", "sinks": [{"file": ")" + plainFile + R"(/y.log"}]}]})"},
        {"loggers not an array", R"({"loggers": {"name": "x"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = dir.file("bad.json", c.content);
        EXPECT_THROW(qvn::logging::loadConfigFile(path, false), spdlog::spdlog_ex);
        EXPECT_EQ(probe->level(), spdlog::level::info);
    }
    EXPECT_THROW(qvn::logging::loadConfigFile(dir.file("missing.json"), false), spdlog::spdlog_ex);
}

// Hostile files are refused with their cause, at once and without deep recursion.
TEST(loggingLogger, HostileConfigFilesAreRefusedWithTheirCause) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.file("zero");
    fs::create_symlink("/dev/zero", zero);
    const std::string huge = dir.file("huge.json", "{}");
    fs::resize_file(huge, 1048577);
    const std::string folder = dir.file("folder");
    fs::create_directory(folder);
    const std::string deep = dir.file("deep.json", std::string(300 * 1024, '['));
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    const std::string deepObjects = dir.file("objects.json", objects);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "is not a regular file"},
        {zero, "is not a regular file"},
        {folder, "is not a regular file"},
        {huge, "is larger than 1048576 bytes"},
        {dir.file("missing.json"), "cannot be read: No such file or directory"},
        {deep, "JSON error at offset 64: nesting too deep"},
        {deepObjects, "JSON error at offset 320: nesting too deep"},
    };
    for (const auto& [path, cause] : cases) {
        SCOPED_TRACE(path);
        try {
            qvn::logging::loadConfigFile(path, false);
            ADD_FAILURE() << "accepted";
        } catch (const spdlog::spdlog_ex& e) {
            EXPECT_EQ(std::string(e.what()), "logger configuration " + path + ": " + cause);
        }
    }
}

TEST(loggingLogger, VerbosityAndBacktrace) {
    TempDir dir;
    const std::string logFile = dir.file("bt.log");
    qvn::logging::loadConfigFile(dir.file("c.json", R"({"loggers": [{"name": "logging-test.bt", "level": "error",
        "sinks": [{"file": ")" + logFile + R"("}]}]})"), false);
    auto bt = qvn::logging::getLogger("logging-test.bt");
    SPDLOG_LOGGER_DEBUG(bt, "earlier detail {}", 7);
    bt->flush();
    EXPECT_EQ(readAll(logFile).find("earlier detail 7"), std::string::npos);

    qvn::logging::dumpBacktrace();
    EXPECT_NE(readAll(logFile).find("earlier detail 7"), std::string::npos);

    qvn::logging::increaseVerbosity();
    EXPECT_EQ(bt->level(), spdlog::level::warn);
    for (int i = 0; i < 6; ++i) qvn::logging::increaseVerbosity();
    EXPECT_EQ(bt->level(), spdlog::level::trace);
}

TEST(loggingAudit, SeverityValues) {
    using qvn::logging::audit::Severity;
    EXPECT_EQ(static_cast<int>(Severity::Warning), 4);
    EXPECT_EQ(qvn::logging::audit::toString(static_cast<Severity>(4)), "Warning");
    EXPECT_EQ(qvn::logging::audit::toString(static_cast<Severity>(42)), "Severity(42)");
}

namespace {

struct ProbeRun {
    int status = -1;
    std::string err;
};

// Runs the probe program with QVN_LOG_CONFIG set to `config` (unset when empty).
ProbeRun runProbe(const TempDir& dir, const std::string& config) {
    const std::string errFile = dir.file("probe.err");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (config.empty()) {
            ::unsetenv("QVN_LOG_CONFIG");
        } else {
            ::setenv("QVN_LOG_CONFIG", config.c_str(), 1);
        }
        if (std::freopen(errFile.c_str(), "w", stderr) == nullptr) ::_exit(126);
        ::execl(LOGGING_PROBE, LOGGING_PROBE, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ProbeRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.err = readAll(errFile);
    return run;
}

}  // namespace

TEST(loggingEnvironment, ConfigurationNamedByTheEnvironmentAppliesFromTheFirstLogger) {
    TempDir dir;
    const std::string logFile = dir.file("probe.log");
    const ProbeRun run = runProbe(dir, dir.file("env.json", R"({"default_level": "warn", "loggers": [
        {"name": "logging-probe", "level": "trace", "sinks": [{"file": ")" + logFile + R"("}]}]})"));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = readAll(logFile);
    EXPECT_NE(log.find("probe trace line"), std::string::npos) << log;
    EXPECT_NE(log.find("probe debug line"), std::string::npos) << log;
    EXPECT_NE(log.find("probe info line"), std::string::npos) << log;
    EXPECT_EQ(run.err.find("probe"), std::string::npos) << run.err;
}

TEST(loggingEnvironment, WithoutTheVariableTheDefaultsHold) {
    TempDir dir;
    const ProbeRun run = runProbe(dir, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find("probe debug line"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[logging-probe] [info]"), std::string::npos) << run.err;
}

TEST(loggingEnvironment, AConfigurationThatDoesNotLoadEndsTheProcessWithStatus2) {
    TempDir dir;
    for (const std::string& config : {dir.file("missing.json"), dir.file("bad.json", R"({"default_level": "loud"})")}) {
        SCOPED_TRACE(config);
        const ProbeRun run = runProbe(dir, config);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("qvn logging: QVN_LOG_CONFIG: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find("probe"), std::string::npos) << run.err;
    }
}

// A log file whose sync thread cannot be started is written all the same: that is said once on
// standard error, and each record is synced as it is written.
TEST(loggingEnvironment, AFileWithoutItsSyncThreadSyncsEachRecord) {
    TempDir dir;
    const std::string logFile = dir.file("unthreaded.log");
    const std::string config = dir.file("unthreaded.json", R"({"loggers": [
        {"name": "logging-probe", "level": "trace", "sinks": [{"file": ")" + logFile + R"("}]}]})");
    const std::string errFile = dir.file("unthreaded.err");
    const std::string syncs = dir.file("syncs.txt");
    const std::string asanOptions = qvn::testing::preloadAsanOptions();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QVN_LOG_CONFIG", config.c_str(), 1);
        qvn::testing::setPreload({QVN_THREAD_FAIL_LIBRARY, QVN_SYNC_REPORT_LIBRARY});
        ::setenv("QVN_THREAD_FAIL_AT", "1", 1);  // the probe starts no thread of its own
        ::setenv("QVN_SYNC_REPORT", syncs.c_str(), 1);
        ::setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        if (std::freopen(errFile.c_str(), "w", stderr) == nullptr) ::_exit(126);
        ::execl(LOGGING_PROBE, LOGGING_PROBE, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(errFile);
    EXPECT_EQ(readAll(errFile), "qvn logging: cannot start the sync thread of log file " + logFile +
                                    " (Resource temporarily unavailable); each record is synced as it is written\n");
    // A sync after each of the three records, each with the file one record longer.
    std::vector<std::size_t> sizes;
    std::istringstream report(readAll(syncs));
    for (std::string thread, path, size; report >> thread >> path >> size;) {
        if (path == logFile && (sizes.empty() || sizes.back() != std::stoul(size))) sizes.push_back(std::stoul(size));
    }
    const std::string log = readAll(logFile);
    ASSERT_EQ(sizes.size(), 3u) << readAll(syncs);
    EXPECT_EQ(sizes[0], log.find('\n') + 1);
    EXPECT_EQ(sizes[1], log.find('\n', sizes[0]) + 1);
    EXPECT_EQ(sizes[2], log.size());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

// A program killed with SIGKILL (as a watchdog or a second signal ends it) leaves every record it
// had logged in its file.
TEST(loggingEnvironment, RecordsLoggedBeforeASigkillAreInTheFile) {
    TempDir dir;
    const std::string logFile = dir.file("killed.log");
    const std::string config = dir.file("kill.json", R"({"loggers": [
        {"name": "logging-probe", "level": "info", "sinks": [{"file": ")" + logFile + R"("}]}]})");
    constexpr int kRecords = 27;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QVN_LOG_CONFIG", config.c_str(), 1);
        if (::dup2(out[1], STDOUT_FILENO) < 0) ::_exit(126);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(LOGGING_KILL_PROBE, LOGGING_KILL_PROBE, std::to_string(kRecords).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ASSERT_GT(pid, 0);
    // Every log call has returned once the probe says so (or it ended: end of file).
    std::string said;
    char buffer[64];
    for (ssize_t n; said.find('\n') == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
        if (n < 0 && errno != EINTR) break;
    }
    ::close(out[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_EQ(said, "logged\n");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const std::string log = readAll(logFile);
    std::istringstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        ++count;
        EXPECT_NE(line.find("[logging-probe] [info] [KillProbe.cpp:"), std::string::npos) << line;
        EXPECT_NE(line.find("probe record " + std::to_string(count) + " of " + std::to_string(kRecords)),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(count, kRecords) << log;
}

namespace {

struct DiskRun {
    int status = -1;
    std::string err;    // standard error
    std::string log;    // the log file as the probe left it
    std::string syncs;  // the syncs it made (qvn_sync_report)
};

constexpr int kNoNamespace = 77;

// Runs the disk probe with `count` records per phase, its log file "probe.log" on a small file
// system of its own (a private mount namespace) and the logger's sinks as given ("<log>" stands
// for the log file's path).
DiskRun runDiskProbe(const TempDir& dir, std::string sinks, int count) {
    const std::string disk = dir.file("disk");
    fs::create_directory(disk);
    const std::string logFile = disk + "/probe.log";
    for (auto at = sinks.find("<log>"); at != std::string::npos; at = sinks.find("<log>")) sinks.replace(at, 5, logFile);
    const std::string config =
        dir.file("disk.json", R"({"loggers": [{"name": "logging-probe", "level": "info", "sinks": )" + sinks + "}]}");
    const std::string errFile = dir.file("disk.err");
    const std::string syncFile = dir.file("syncs.txt");
    const std::string copy = dir.file("probe.log");
    const std::string asanOptions = qvn::testing::preloadAsanOptions();

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The file system goes with the namespace: the log file is copied out before it does.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
            ::_exit(kNoNamespace);
        }
        const pid_t probe = ::fork();
        if (probe == 0) {
            ::setenv("QVN_LOG_CONFIG", config.c_str(), 1);
            qvn::testing::setPreload({QVN_SYNC_REPORT_LIBRARY});
            ::setenv("QVN_SYNC_REPORT", syncFile.c_str(), 1);
            ::setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
            if (std::freopen(errFile.c_str(), "w", stderr) == nullptr) ::_exit(126);
            ::execl(LOGGING_DISK_PROBE, LOGGING_DISK_PROBE, disk.c_str(), std::to_string(count).c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (probe < 0 || ::waitpid(probe, &status, 0) != probe) ::_exit(125);
        const int in = ::open(logFile.c_str(), O_RDONLY);
        const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char buffer[4096];
        for (ssize_t n; in >= 0 && out >= 0 && (n = ::read(in, buffer, sizeof buffer)) > 0;) {
            if (::write(out, buffer, static_cast<std::size_t>(n)) != n) ::_exit(124);
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    DiskRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.err = readAll(errFile);
    run.log = readAll(copy);
    run.syncs = readAll(syncFile);
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// The log file's file system fills up while the program logs, then frees again. Standard error
// keeps every record whichever sink comes first; the file takes the records that fit, says once
// on the other sinks that it cannot be written and once that it is written again, with the
// number of records it dropped, and goes on with a line of its own. A logger whose only sink is
// the file says so on standard error. At the return from main the file is synced, from the
// main thread, with the last record in it.
TEST(loggingDiskFull, TheOtherSinksKeepEveryRecordAndTheFileSaysWhatItDropped) {
    struct Case {
        const char* name;
        const char* sinks;
        bool stderrSink;
    };
    const Case cases[] = {
        {"file first", R"([{"file": "<log>"}, "stderr"])", true},
        {"standard error first", R"(["stderr", {"file": "<log>"}])", true},
        {"file only", R"([{"file": "<log>"}])", false},
    };
    constexpr int kCount = 100;  // a phase's records: far more than the last page of the file holds
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const DiskRun run = runDiskProbe(dir, c.sinks, kCount);
        if (run.status == kNoNamespace) GTEST_SKIP() << "no private mount namespace here";
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string logFile = dir.file("disk") + "/probe.log";
        const std::string failure =
            "Log file " + logFile +
            " cannot be written (No space left on device); its records are dropped until it can be written again";
        const std::string recovery = "Log file " + logFile + " is written again; ";
        EXPECT_EQ(run.err.find("LOG ERROR"), std::string::npos) << run.err;

        // The file: every record before and after, those of the full phase that fitted (a first
        // part, the next one maybe cut short), the recovery line with the number of the others.
        const std::string recoveryLine = "] [logging-probe] [warning] [WallClockStamp.cpp:";
        const auto notice = run.log.find(recoveryLine);
        ASSERT_NE(notice, std::string::npos) << run.log;
        const std::string recoveryText = run.log.substr(notice, run.log.find('\n', notice) - notice);
        ASSERT_NE(recoveryText.find(recovery), std::string::npos) << recoveryText;
        const std::size_t dropped = std::stoul(recoveryText.substr(recoveryText.find(recovery) + recovery.size()));
        const std::string recovered = recovery + std::to_string(dropped) + " records were dropped";
        EXPECT_EQ(countOf(run.log, recovered + "\n"), 1u) << run.log;
        EXPECT_GT(notice, run.log.find("] after 1\n"));
        EXPECT_LT(notice, run.log.find("] after 2\n"));
        EXPECT_EQ(countOf(run.log, "cannot be written"), 0u) << run.log;
        ASSERT_GE(dropped, 1u);
        ASSERT_LE(dropped, static_cast<std::size_t>(kCount));
        const std::size_t kept = kCount - dropped;
        std::vector<std::string> full;
        std::size_t others = 0;
        for (const std::string& line : linesOf(run.log)) {
            const bool record = line.find("] [logging-probe] [info] [DiskProbe.cpp:") != std::string::npos;
            if (record && line.find("] [main] full ") != std::string::npos) {
                full.push_back(line.substr(line.find("] [main] ") + 9));
            } else if (!record && line.find(recoveryLine) == std::string::npos) {
                ++others;
            }
        }
        for (int i = 1; i <= kCount; ++i) {
            EXPECT_EQ(countOf(run.log, "] [main] before " + std::to_string(i) + "\n"), 1u) << i;
            EXPECT_EQ(countOf(run.log, "] [main] after " + std::to_string(i) + "\n"), 1u) << i;
        }
        // At most one record cut short: the one after the last that fitted.
        ASSERT_GE(full.size(), kept) << run.log;
        EXPECT_LE(full.size() + others, kept + 1) << run.log;
        for (std::size_t i = 0; i < kept; ++i) EXPECT_EQ(full[i], "full " + std::to_string(i + 1));

        if (c.stderrSink) {
            // Standard error: every record, the failure before the first record the file dropped, the
            // recovery after the first record it took again.
            for (const char* phase : {"before ", "full ", "after "}) {
                for (int i = 1; i <= kCount; ++i) {
                    EXPECT_EQ(countOf(run.err, phase + std::to_string(i) + "\n"), 1u) << phase << i;
                }
            }
            EXPECT_EQ(countOf(run.err, "] [logging-probe] [error] [WallClockStamp.cpp:"), 1u) << run.err;
            EXPECT_EQ(countOf(run.err, failure + "\n"), 1u) << run.err;
            EXPECT_EQ(countOf(run.err, recovered + "\n"), 1u) << run.err;
            EXPECT_GT(run.err.find(failure), run.err.find("] before " + std::to_string(kCount) + "\n"));
            EXPECT_LT(run.err.find(failure), run.err.find("] after 1\n"));
            EXPECT_GT(run.err.find(recovered), run.err.find("] full " + std::to_string(kCount) + "\n"));
            EXPECT_LT(run.err.find(recovered), run.err.find("] after 2\n"));
        } else {
            EXPECT_EQ(run.err, "qvn logging: [logging-probe] " + failure + "\n");
        }

        // Synced at the end, on the main thread, with every record in it.
        EXPECT_NE(("\n" + run.syncs).find("\nmain " + logFile + " " + std::to_string(run.log.size()) + "\n"),
                  std::string::npos)
            << run.syncs << "log size " << run.log.size();
    }
}
