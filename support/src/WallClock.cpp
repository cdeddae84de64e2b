#include <qvn/support/WallClock.h>

#include <time.h>

static_assert(sizeof(time_t) >= 8,
              "a 32-bit time_t ends in 2038: build with -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64 (glibc 2.34 or later)");

namespace qvn::support {

std::chrono::system_clock::time_point wallClockNow() noexcept {
    timespec ts{};
    // CLOCK_REALTIME with a valid pointer cannot fail.
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const auto since = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

}  // namespace qvn::support
