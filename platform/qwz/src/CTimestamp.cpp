#include <qwz/CTimestamp.h>

#include <ctime>

namespace qwz {

void CTimestamp::to(proto::Timestamp& ts) const {
    ts.set_seconds(static_cast<std::int64_t>(seconds_));
    ts.set_nanos(static_cast<std::int32_t>(nanos_));
}

std::string CTimestamp::toString() const {
    std::time_t t = static_cast<std::time_t>(seconds_);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[128];
    std::size_t n = std::strftime(buf, sizeof buf, format_.c_str(), &tm);
    return std::string(buf, n);
}

std::ostream& operator<<(std::ostream& os, const CTimestamp& t) { return os << t.toString(); }

}  // namespace qwz
