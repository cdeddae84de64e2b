#pragma once

// LVGL's clock for the display programs: LVGL reads the monotonic clock when it needs the time
// (lv_tick_set_cb) instead of a thread advancing a counter.

#include <time.h>

#include <cstdint>

namespace qvn::display {

// Milliseconds of the monotonic clock, wrapping at 2^32 as LVGL's tick does.
inline std::uint32_t lvglTickMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace qvn::display
