#pragma once

// The sinks that cannot write at the moment, and what to say about them.
//
// A sink that fails (a full file system, a log file on a device that went away, an I/O error)
// must neither keep its loggers' other sinks from a record nor flood them with errors. The
// distribution sinks therefore hand each record to every sink on its own, and note a failure
// here: the first failure of a sink is reported once, through the sinks that still work, and
// its records are dropped (and counted) until one is written again, which is reported once too.
// A sink may serve several loggers, so the state is the sink's, kept for the whole process.

#include <spdlog/sinks/sink.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qvn::logging::detail {

class SinkFailures {
public:
    // After `sink` failed (a record, counted as dropped when `record`, or a flush): the line to
    // report when this is the first failure since it last wrote. The caller reports it.
    static std::optional<std::string> failed(const spdlog::sinks::sink& sink, const std::exception& error,
                                             bool record);
    // Whether `sink` is failing at the moment (a report is not sent through it).
    static bool failing(const spdlog::sinks::sink& sink);
    // After `sink` wrote: when it had been failing, the line that says it works again.
    static std::optional<std::string> wrote(const spdlog::sinks::sink& sink);
    // `sink` is being destroyed: another one made at its address starts afresh.
    static void forget(const spdlog::sinks::sink& sink);
};

}  // namespace qvn::logging::detail
