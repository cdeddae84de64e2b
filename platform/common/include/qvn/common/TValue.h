#pragma once

#include <any>
#include <string>
#include <variant>

#include <qvn/common/time/UnixTime.h>

namespace qvn::common {

// Typed value of a connector or a broker message. The order of the alternatives is part of the
// interface (index 0 to 9).
using TValue = std::variant<bool, int, long long, unsigned, unsigned long long, float, double,
                            time::UnixTime, std::string, std::any>;

}  // namespace qvn::common
