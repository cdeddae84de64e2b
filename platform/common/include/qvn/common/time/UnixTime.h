#pragma once

#include <cstdint>
#include <ostream>

namespace qvn::common::time {

// A point in time as seconds since the epoch. A default-built or UNDEFINED value marks a
// missing time.
class UnixTime {
public:
    constexpr UnixTime() = default;
    // `flags` is reserved (0 everywhere); an explicitly given time is always defined.
    constexpr explicit UnixTime(double secondsSinceEpoch, std::uint8_t flags = 0)
        : seconds_(secondsSinceEpoch), flags_(flags), defined_(true) {}

    static const UnixTime UNDEFINED;

    static UnixTime now();

    constexpr bool isDefined() const { return defined_; }
    constexpr double seconds() const { return seconds_; }
    constexpr std::uint8_t flags() const { return flags_; }

    // Whole seconds since the epoch, truncated, as a 32-bit count (0 when undefined).
    std::uint32_t toIntegralType() const;

    friend constexpr bool operator==(const UnixTime& a, const UnixTime& b) {
        return a.defined_ == b.defined_ && (!a.defined_ || a.seconds_ == b.seconds_);
    }
    friend constexpr bool operator!=(const UnixTime& a, const UnixTime& b) { return !(a == b); }

private:
    double seconds_ = 0.0;
    std::uint8_t flags_ = 0;
    bool defined_ = false;
};

inline constexpr UnixTime UnixTime::UNDEFINED{};

// Prints "UNDEFINED" or the UTC time as "YYYY-MM-DD HH:MM:SS".
std::ostream& operator<<(std::ostream& os, const UnixTime& t);

}  // namespace qvn::common::time
