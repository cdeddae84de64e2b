#pragma once

// Helpers of the client and server sources (not of the wire format).

#include <time.h>

#include <chrono>
#include <memory>

#include <qvn/logging/Logger.h>

namespace qvn::ipc::mq::detail {

inline std::shared_ptr<spdlog::logger> log() { return qvn::logging::getLogger("qvn-jkv-ipctools"); }

static_assert(sizeof(time_t) >= 8, "the queue deadlines are absolute wall-clock times: build with -D_TIME_BITS=64");

// Absolute CLOCK_REALTIME deadline `d` from now, as the timed queue calls want it. Read and
// handed over with a 64-bit time_t: a 32-bit one cannot hold a time after 2038-01-19 03:14:07
// UTC, and a deadline in the past makes every timed call return at once.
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
