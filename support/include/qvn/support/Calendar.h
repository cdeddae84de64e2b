#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace qvn::support {

// Gregorian calendar arithmetic in 64 bits. Unlike gmtime_r it does not go through time_t,
// which has 32 bits on the target and ends in 2038, well before the 32-bit unsigned timestamps
// of the data store (2106-02-07).

// Days from 1970-01-01 to the given date (negative before it); month 1-12, day 1-31.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);

bool isLeapYear(std::int64_t year);

// The UTC calendar fields of `secondsSinceEpoch` (tm_isdst 0, zone "GMT"); nullopt when the
// year does not fit the int of std::tm.
std::optional<std::tm> utcCalendar(std::int64_t secondsSinceEpoch);

}  // namespace qvn::support
