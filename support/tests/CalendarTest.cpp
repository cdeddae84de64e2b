// Calendar arithmetic in 64 bits: every date a 32-bit unsigned timestamp can hold, on targets
// whose time_t ends in 2038 too.

#include <qvn/support/Calendar.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

using namespace qvn::support;

namespace {

std::string text(const std::tm& tm) {
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %a yday %j", &tm);
    return buf;
}

}  // namespace

TEST(supportCalendar, UtcFieldsAcrossTheWholeUnsigned32BitRange) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00:00 Thu yday 001"},
        {-1, "1969-12-31 23:59:59 Wed yday 365"},
        {951782400, "2000-02-29 00:00:00 Tue yday 060"},
        {1700000000, "2023-11-14 22:13:20 Tue yday 318"},
        {2147483647, "2038-01-19 03:14:07 Tue yday 019"},
        {2147483648, "2038-01-19 03:14:08 Tue yday 019"},
        {4102444800, "2100-01-01 00:00:00 Fri yday 001"},
        {4107542400, "2100-03-01 00:00:00 Mon yday 060"},  // 2100 has no 29 February
        {4294967295, "2106-02-07 06:28:15 Sun yday 038"},
        {4294967296, "2106-02-07 06:28:16 Sun yday 038"},
        {-2208988800, "1900-01-01 00:00:00 Mon yday 001"},
        {253402300799, "9999-12-31 23:59:59 Fri yday 365"},
    };
    for (const auto& c : cases) {
        const auto tm = utcCalendar(c.seconds);
        ASSERT_TRUE(tm.has_value()) << c.seconds;
        EXPECT_EQ(text(*tm), c.text) << c.seconds;
        EXPECT_EQ(tm->tm_isdst, 0);
    }
    EXPECT_FALSE(utcCalendar(std::numeric_limits<std::int64_t>::max()).has_value());
    EXPECT_FALSE(utcCalendar(std::numeric_limits<std::int64_t>::min()).has_value());
}

// Where the C library can tell (time_t wide enough), it agrees day by day over whole 400-year
// cycles; an odd step in seconds walks through every time of day.
TEST(supportCalendar, AgreesWithTheCLibraryWhereTimeTCanHoldTheTime) {
    const std::int64_t first = daysFromCivil(1800, 1, 1) * 86400;
    const std::int64_t last = daysFromCivil(2401, 1, 1) * 86400;
    int compared = 0;
    for (std::int64_t s = first; s < last; s += 86400 + 7) {
        if (s < std::numeric_limits<std::time_t>::min() || s > std::numeric_limits<std::time_t>::max()) continue;
        const std::time_t t = static_cast<std::time_t>(s);
        std::tm expected{};
        ASSERT_NE(gmtime_r(&t, &expected), nullptr) << s;
        const auto tm = utcCalendar(s);
        ASSERT_TRUE(tm.has_value()) << s;
        ASSERT_EQ(text(*tm), text(expected)) << s;
        ++compared;
    }
    EXPECT_GT(compared, 40000);  // even a 32-bit time_t covers 1901-2038
}

TEST(supportCalendar, DaysFromCivilAndLeapYears) {
    EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(daysFromCivil(1969, 12, 31), -1);
    EXPECT_EQ(daysFromCivil(2106, 2, 7), 49710);
    EXPECT_EQ(daysFromCivil(2000, 3, 1) - daysFromCivil(2000, 2, 28), 2);
    EXPECT_EQ(daysFromCivil(2100, 3, 1) - daysFromCivil(2100, 2, 28), 1);
    for (std::int64_t y : {1600, 2000, 2004, 2096, 2104}) EXPECT_TRUE(isLeapYear(y)) << y;
    for (std::int64_t y : {1700, 1900, 2001, 2100, 2106}) EXPECT_FALSE(isLeapYear(y)) << y;
}
