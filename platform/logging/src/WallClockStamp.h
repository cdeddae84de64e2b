#pragma once

// Log time stamps from the project's own 64-bit clock reading.
//
// The prebuilt spdlog stamps each message through libstdc++'s system_clock::now() and turns the
// stamp into calendar fields through a 32-bit time_t on the 32-bit target: both go wrong after
// 2038-01-19 03:14:07 UTC. Our loggers' sinks therefore restamp every message from
// qvn::support::wallClockNow(), and their formatters fill the date and time flags from that
// stamp in 64 bits, with the same text spdlog gives.

#include <spdlog/formatter.h>
#include <spdlog/sinks/dist_sink.h>

#include <memory>
#include <mutex>
#include <string>

namespace qvn::logging::detail {

// A pattern formatter for `pattern` whose date and time flags (%a %A %b %h %B %c %C %Y %D %x %m
// %d %H %I %M %S %p %r %R %T %X %z, and the default line %+) come from the message's time point
// in 64 bits.
std::unique_ptr<spdlog::formatter> makeFormatter(const std::string& pattern);

// The distribution sink of each of our loggers: it hands every message on with the time of our
// own clock, and gives its children our formatter when a pattern is set through it. Each child
// gets every message whatever another one does: a child that fails is reported once through the
// others and skipped until it writes again (SinkFailures.h). `loggerName` names the logger in
// those reports.
class StampingDistSink final : public spdlog::sinks::dist_sink<std::mutex> {
public:
    StampingDistSink(std::vector<spdlog::sink_ptr> sinks, std::string loggerName);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;
    void set_pattern_(const std::string& pattern) override;

private:
    void deliver(const spdlog::details::log_msg& msg);
    // Writes `text` through every child that works, but `failed`; a failure that no child can
    // take goes to standard error.
    void report(spdlog::level::level_enum level, const std::string& text, const spdlog::sinks::sink* failed);

    const std::string loggerName_;
};

// While one lives on a thread, that thread's messages keep the time they carry when it can be
// right (after the first of our loggers was made, not in the future): a backtrace written out
// later keeps the times its messages were logged at. spdlog stamped those itself, so on the
// 32-bit target after 2038 they cannot be right, and they are written with the present time.
class KeepingStamps {
public:
    KeepingStamps();
    ~KeepingStamps();
    KeepingStamps(const KeepingStamps&) = delete;
    KeepingStamps& operator=(const KeepingStamps&) = delete;

private:
    bool previous_;
};

}  // namespace qvn::logging::detail
