#include <qvn/common/time/UnixTime.h>

#include <qvn/support/Calendar.h>
#include <qvn/support/WallClock.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace qvn::common::time {

UnixTime UnixTime::now() {
    const auto since = qvn::support::wallClockNow().time_since_epoch();
    return UnixTime(std::chrono::duration<double>(since).count());
}

std::uint32_t UnixTime::toIntegralType() const {
    if (!defined_ || !std::isfinite(seconds_) || seconds_ <= 0.0) return 0;
    if (seconds_ >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(seconds_);
}

std::ostream& operator<<(std::ostream& os, const UnixTime& t) {
    if (!t.isDefined() || !std::isfinite(t.seconds())) return os << "UNDEFINED";
    // Through 64-bit calendar arithmetic, not time_t: a 32-bit time_t ends in 2038.
    const double whole = std::floor(t.seconds());
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return os << "UNDEFINED";
    const auto tm = qvn::support::utcCalendar(static_cast<std::int64_t>(whole));
    if (!tm) return os << "UNDEFINED";
    char buf[64];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &*tm) == 0) return os << "UNDEFINED";
    return os << buf;
}

}  // namespace qvn::common::time
