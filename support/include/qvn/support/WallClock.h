#pragma once

#include <chrono>

namespace qvn::support {

// The wall clock (CLOCK_REALTIME), read by the C library's 64-bit call.
//
// Every wall-clock reading of the programs goes through here rather than through
// std::chrono::system_clock::now() or a logging library's own clock: on the 32-bit target the
// prebuilt C++ and logging libraries read the clock with a 32-bit time_t and give nonsense after
// 2038-01-19 03:14:07 UTC. The result is a system_clock time point (64-bit nanoseconds, good to
// 2262), so it compares and converts like one.
std::chrono::system_clock::time_point wallClockNow() noexcept;

}  // namespace qvn::support
