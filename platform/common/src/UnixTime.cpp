#include <qvn/common/time/UnixTime.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace qvn::common::time {

UnixTime UnixTime::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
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
    const auto whole = static_cast<std::time_t>(std::floor(t.seconds()));
    std::tm tm{};
    if (gmtime_r(&whole, &tm) == nullptr) return os << "UNDEFINED";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return os << buf;
}

}  // namespace qvn::common::time
