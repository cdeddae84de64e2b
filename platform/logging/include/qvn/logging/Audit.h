#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace qvn::logging::audit {

// Severity of an audit entry (syslog order: lower is more severe).
enum class Severity : std::uint8_t {
    Emergency = 0,
    Alert = 1,
    Critical = 2,
    Error = 3,
    Warning = 4,
    Notice = 5,
    Informational = 6,
    Debug = 7,
};

// "Emergency", "Alert", ..., "Debug"; other values as "Severity(<number>)".
std::string toString(Severity severity);
std::ostream& operator<<(std::ostream& os, Severity severity);

}  // namespace qvn::logging::audit
