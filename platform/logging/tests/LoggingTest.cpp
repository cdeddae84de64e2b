#include <qvn/logging/Audit.h>
#include <qvn/logging/Logger.h>

#include "FileSink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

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
