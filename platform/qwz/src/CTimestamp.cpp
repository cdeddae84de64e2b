#include <qwz/CTimestamp.h>

#include <ctime>

#include <qvn/support/Calendar.h>

namespace qwz {

void CTimestamp::to(proto::Timestamp& ts) const {
    ts.set_seconds(static_cast<std::int64_t>(seconds_));
    ts.set_nanos(static_cast<std::int32_t>(nanos_));
}

std::string CTimestamp::toString() const {
    // Every 32-bit seconds value has its date (to 2106), whatever the width of time_t.
    const auto tm = qvn::support::utcCalendar(static_cast<std::int64_t>(seconds_));
    char buf[128];
    std::size_t n = tm ? std::strftime(buf, sizeof buf, format_.c_str(), &*tm) : 0;
    return std::string(buf, n);
}

std::ostream& operator<<(std::ostream& os, const CTimestamp& t) { return os << t.toString(); }

}  // namespace qwz
