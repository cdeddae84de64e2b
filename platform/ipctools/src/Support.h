#pragma once

// Helpers of the client and server sources (not of the wire format).

#include <time.h>

#include <chrono>
#include <memory>

#include <qvn/logging/Logger.h>

namespace qvn::ipc::mq::detail {

inline std::shared_ptr<spdlog::logger> log() { return qvn::logging::getLogger("qvn-jkv-ipctools"); }

// Absolute CLOCK_REALTIME deadline `d` from now, as the timed queue calls want it.
inline timespec deadlineIn(std::chrono::milliseconds d) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const auto total = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec) + d;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(total);
    ts.tv_sec = static_cast<time_t>(secs.count());
    ts.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(total - secs).count());
    return ts;
}

}  // namespace qvn::ipc::mq::detail
