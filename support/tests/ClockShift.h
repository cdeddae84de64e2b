#pragma once

// Running a program with its wall clock moved (clock_shift.c preloaded), for the tests of the
// times a 32-bit time_t or an unsigned 32-bit count of seconds cannot hold.

#include "Preload.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace qvn::testing {

// 2038-01-19 03:14:08 UTC: the first second a signed 32-bit time_t cannot hold.
constexpr std::int64_t kEndOfTime32 = 2147483648;
// 2106-02-07 06:28:16 UTC: the first second an unsigned 32-bit count of seconds cannot hold.
constexpr std::int64_t kEndOfUnsigned32 = 4294967296;

// The machine's own wall clock, in seconds.
inline std::int64_t machineSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

// A wall clock that reads `startAt` now and runs on at the machine's pace; setTo() sets it, also
// in the programs running on it.
class ClockShift {
public:
    explicit ClockShift(std::int64_t startAt) : seconds_(startAt - machineSeconds()) {
        // The step of setTo(), shared with the programs run on this clock: they inherit the
        // descriptor (no close-on-exec) and map it.
        stepFd_ = ::memfd_create("qvn-clock-shift-step", 0);
        if (stepFd_ < 0 || ::ftruncate(stepFd_, sizeof(std::int64_t)) != 0) {
            throw std::system_error(errno, std::generic_category(), "clock shift step");
        }
        void* mapped = ::mmap(nullptr, sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, stepFd_, 0);
        if (mapped == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "clock shift step");
        step_ = static_cast<std::int64_t*>(mapped);
    }
    ~ClockShift() {
        ::munmap(step_, sizeof(std::int64_t));
        ::close(stepFd_);
    }
    ClockShift(const ClockShift&) = delete;
    ClockShift& operator=(const ClockShift&) = delete;

    std::int64_t now() const { return machineSeconds() + seconds_ + __atomic_load_n(step_, __ATOMIC_ACQUIRE); }

    // Sets this clock, and with it the clock of every program running on it, to read `at` now.
    void setTo(std::int64_t at) { __atomic_store_n(step_, at - machineSeconds() - seconds_, __ATOMIC_RELEASE); }

    // The environment entries of a program run on this clock, in UTC.
    std::vector<std::string> environment() const {
        return preloadAssignments({QVN_CLOCK_SHIFT_LIBRARY}, {"QVN_CLOCK_SHIFT_SECONDS=" + std::to_string(seconds_),
                                                              "QVN_CLOCK_SHIFT_STEP_FD=" + std::to_string(stepFd_),
                                                              "TZ=UTC0"});
    }

    // Sets them in this process: for a child between fork and exec.
    void apply() const {
        for (const auto& entry : environment()) {
            const auto eq = entry.find('=');
            ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }

    // Returns once this clock reads `at` or later.
    void waitUntil(std::int64_t at) const {
        while (now() < at) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

private:
    std::int64_t seconds_;
    int stepFd_ = -1;
    std::int64_t* step_ = nullptr;
};

// `own` entries first, then this process's environment less the names `own` sets and less the
// entries that start with `dropPrefix` (when given).
inline std::vector<std::string> environmentOver(const std::vector<std::string>& own,
                                                const std::string& dropPrefix = {}) {
    std::vector<std::string> env = own;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = !dropPrefix.empty() && entry.compare(0, dropPrefix.size(), dropPrefix) == 0;
        for (const auto& mine : own) replaced = replaced || mine.compare(0, name.size(), name) == 0;
        if (!replaced) env.push_back(entry);
    }
    return env;
}

// Runs `argv` on `clock` with this process's environment besides, its standard output and error
// into `output`; its exit status (128 + signal when killed, -1 when it did not start).
inline int runOn(const ClockShift& clock, const std::vector<std::string>& argv, const std::string& output) {
    std::vector<std::string> env = environmentOver(clock.environment());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Seconds since the epoch of a UTC "YYYY-MM-DD HH:MM:SS" at `text[at]`; -1 when there is none.
inline std::int64_t parseUtc(const std::string& text, std::size_t at = 0) {
    int y, mo, d, h, mi, s, used = 0;
    if (at >= text.size() ||
        std::sscanf(text.c_str() + at, "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 ||
        used != 19) {
        return -1;
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return static_cast<std::int64_t>(::timegm(&tm));
}

// The stamps of the log lines of `text` ("[YYYY-MM-DD HH:MM:SS.mmm] ..."), in UTC seconds; a
// line that starts with "[" and a digit but holds no such stamp gives -1.
inline std::vector<std::int64_t> logStamps(const std::string& text) {
    std::vector<std::int64_t> stamps;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end - start > 2 && text[start] == '[' && text[start + 1] >= '0' && text[start + 1] <= '9') {
            const bool millis = end - start > 25 && text[start + 20] == '.' && text[start + 24] == ']';
            stamps.push_back(millis ? parseUtc(text, start + 1) : -1);
        }
        start = end + 1;
    }
    return stamps;
}

// Empty when every log line of `text` carries a stamp within [from, to] and at least one lies at
// `mustReach` or later; otherwise what is wrong.
inline std::string checkLogStamps(const std::string& text, std::int64_t from, std::int64_t to,
                                  std::int64_t mustReach) {
    const auto stamps = logStamps(text);
    bool reached = false;
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        if (stamps[i] < from || stamps[i] > to) {
            return "log line " + std::to_string(i + 1) + " has a stamp outside [" + std::to_string(from) + ", " +
                   std::to_string(to) + "]: " + std::to_string(stamps[i]);
        }
        reached = reached || stamps[i] >= mustReach;
    }
    if (!reached) return "no log line stamped at " + std::to_string(mustReach) + " or later";
    return {};
}

}  // namespace qvn::testing
