#pragma once

#include <cstdint>

namespace qwz::proto {

// A point in time as seconds and nanoseconds since the epoch.
class Timestamp {
public:
    std::int64_t seconds() const { return seconds_; }
    void set_seconds(std::int64_t v) { seconds_ = v; }
    std::int32_t nanos() const { return nanos_; }
    void set_nanos(std::int32_t v) { nanos_ = v; }
    void Clear() { *this = Timestamp{}; }

    friend bool operator==(const Timestamp& a, const Timestamp& b) {
        return a.seconds_ == b.seconds_ && a.nanos_ == b.nanos_;
    }
    friend bool operator!=(const Timestamp& a, const Timestamp& b) { return !(a == b); }

private:
    std::int64_t seconds_ = 0;
    std::int32_t nanos_ = 0;
};

}  // namespace qwz::proto
