#include <qvn/support/Calendar.h>

#include <limits>

namespace qvn::support {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// 400 Gregorian years, the period of the calendar.
constexpr std::int64_t kDaysPerEra = 146097;
// Days from 0000-03-01 to 1970-01-01.
constexpr std::int64_t kEpochShift = 719468;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years counted from March, so that the leap day ends the year.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * kDaysPerEra + dayOfEra - kEpochShift;
}

std::optional<std::tm> utcCalendar(std::int64_t secondsSinceEpoch) {
    const std::int64_t days = floorDiv(secondsSinceEpoch, kSecondsPerDay);
    const std::int64_t secondOfDay = secondsSinceEpoch - days * kSecondsPerDay;

    const std::int64_t shifted = days + kEpochShift;
    const std::int64_t era = floorDiv(shifted, kDaysPerEra);
    const std::int64_t dayOfEra = shifted - era * kDaysPerEra;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    if (year - 1900 < std::numeric_limits<int>::min() || year - 1900 > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = static_cast<int>(month - 1);
    tm.tm_mday = static_cast<int>(day);
    tm.tm_hour = static_cast<int>(secondOfDay / 3600);
    tm.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    tm.tm_sec = static_cast<int>(secondOfDay % 60);
    tm.tm_wday = static_cast<int>(days - floorDiv(days + 4, 7) * 7 + 4);  // 1970-01-01 was a Thursday
    tm.tm_yday = static_cast<int>(days - daysFromCivil(year, 1, 1));
    tm.tm_isdst = 0;
#ifdef __GLIBC__
    tm.tm_gmtoff = 0;
    tm.tm_zone = "GMT";
#endif
    return tm;
}

}  // namespace qvn::support
