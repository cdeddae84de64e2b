#pragma once

#include <memory>
#include <string>
#include <cstddef>
#include <vector>

#include <spdlog/spdlog.h>

namespace qvn::logging {

// The logger of that name, created on first use: registered in spdlog's registry, level from the
// configuration (info by default), writing to standard error with the pattern
//   "[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] [%s:%#] [%!] %v"
// (time, logger, level, source file:line, function, message). Thread-safe; never null.
// Log through spdlog's source-location macros: SPDLOG_LOGGER_INFO(logger, "x={}", x).
std::shared_ptr<spdlog::logger> getLogger(const std::string& name);

// A sink of a configured logger: "stderr", "stdout" or a file path (appended to).
struct SinkConfig {
    enum class Kind { Stderr, Stdout, File };
    Kind kind = Kind::Stderr;
    std::string path;  // Kind::File only
};

struct LoggerConfig {
    std::string name;
    spdlog::level::level_enum level = spdlog::level::info;
    std::vector<SinkConfig> sinks;  // never empty after loading (stderr when none given)
};

// What a configuration file held (see platform/logging/README.md for the format).
struct LoggingConfig {
    std::string path;
    spdlog::level::level_enum defaultLevel = spdlog::level::info;
    std::string pattern;  // empty: the default pattern
    std::vector<LoggerConfig> loggers;
};

// Reads the logger configuration file at `path` and applies it: the named loggers get their
// level and sinks (created when they do not exist yet), every other logger, present and future,
// the default level. With `keepExistingLoggers` true, loggers that already exist are left as
// they are. Throws spdlog::spdlog_ex when the file cannot be read or is not a valid
// configuration; then nothing is changed.
LoggingConfig loadConfigFile(const std::string& path, bool keepExistingLoggers);

// Reads and checks the configuration file like loadConfigFile, without applying it (no sink is
// opened). Throws spdlog::spdlog_ex like loadConfigFile.
LoggingConfig readConfigFile(const std::string& path);

// Makes every logger, and the default level for loggers created later, one level more verbose
// (error -> warn -> info -> debug -> trace; trace stays trace).
void increaseVerbosity();

// Writes out the backtrace buffer of every logger (the last messages of any level, also those
// below the logger's level) through the logger's sinks, then empties it.
void dumpBacktrace();

// Number of messages each logger keeps for dumpBacktrace.
constexpr std::size_t kBacktraceSize = 64;

}  // namespace qvn::logging
