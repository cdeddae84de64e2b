#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <qwz/proto/Timestamp.h>

namespace qwz {

// Timestamp value of a channel: seconds since the epoch (first 32-bit word), nanoseconds, and
// the strftime format used to print it ("%F %T" by default, in UTC).
class CTimestamp {
public:
    static constexpr const char* DEFAULT_FORMAT = "%F %T";

    CTimestamp() = default;
    explicit CTimestamp(std::uint32_t seconds, std::uint32_t nanos = 0,
                        std::string format = DEFAULT_FORMAT)
        : seconds_(seconds), nanos_(nanos), format_(std::move(format)) {}

    std::uint32_t seconds() const { return seconds_; }
    std::uint32_t nanos() const { return nanos_; }
    const std::string& format() const { return format_; }

    // Fills `ts` with this time.
    void to(proto::Timestamp& ts) const;
    // The time printed with format() in UTC.
    std::string toString() const;

    friend bool operator==(const CTimestamp& a, const CTimestamp& b) {
        return a.seconds_ == b.seconds_ && a.nanos_ == b.nanos_ && a.format_ == b.format_;
    }
    friend bool operator!=(const CTimestamp& a, const CTimestamp& b) { return !(a == b); }

private:
    std::uint32_t seconds_ = 0;
    std::uint32_t nanos_ = 0;
    std::string format_ = DEFAULT_FORMAT;
};

std::ostream& operator<<(std::ostream& os, const CTimestamp& t);

}  // namespace qwz
