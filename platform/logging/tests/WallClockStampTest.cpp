// Log stamps from the project's own 64-bit time: the same text as spdlog's own flags wherever
// those are right, and right where they are not (after 2038 on a 32-bit time_t).

#include "WallClockStamp.h"

#include <qvn/logging/Logger.h>

#include <qvn/support/WallClock.h>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using namespace std::chrono;
using qvn::logging::detail::makeFormatter;

// Sets TZ for one test and puts the previous value back.
class Zone {
public:
    explicit Zone(const char* tz) {
        if (const char* old = std::getenv("TZ")) previous_ = old, hadOne_ = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~Zone() {
        if (hadOne_) {
            ::setenv("TZ", previous_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::string previous_;
    bool hadOne_ = false;
};

spdlog::details::log_msg messageAt(system_clock::time_point time) {
    return spdlog::details::log_msg(time, spdlog::source_loc{"src/Here.cpp", 42, "func"}, "unit", spdlog::level::info,
                                    "text");
}

std::string format(spdlog::formatter& formatter, system_clock::time_point time) {
    spdlog::memory_buf_t out;
    formatter.format(messageAt(time), out);
    return std::string(out.data(), out.size());
}

system_clock::time_point at(std::int64_t seconds, int millis = 0) {
    return system_clock::time_point(duration_cast<system_clock::duration>(std::chrono::seconds(seconds) +
                                                                         milliseconds(millis)));
}

TEST(loggingStamps, EveryDateAndTimeFlagReadsAsSpdlogsOwn) {
    const std::string pattern =
        "%a|%A|%b|%h|%B|%c|%C|%y|%Y|%D|%x|%m|%d|%H|%I|%M|%S|%p|%r|%R|%T|%X|%z|%e|%f|%E|"
        "%-6H|%6M|%=7a|%3!B|%-3!A|[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] [%s:%#] [%!] %v";
    struct Case {
        const char* zone;
        std::int64_t seconds;
        int millis;
    };
    const Case cases[] = {
        {"UTC0", 1797685525, 123},                          // Sat 2026-12-19 13:05:25.123 (PM)
        {"UTC0", 1797724800, 0},                            // midnight: the 12-hour clock shows 00
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1784757599, 999},    // summer time, 23:59:59 local
        {"<-0330>3:30", 2145916800, 7},                     // -03:30: 2037-12-31 20:30 local
        {"UTC0", 2147483647, 500},                          // the last second of a 32-bit time_t
    };
    for (const auto& c : cases) {
        const Zone zone(c.zone);
        auto ours = makeFormatter(pattern);
        spdlog::pattern_formatter stock(pattern);
        EXPECT_EQ(format(*ours, at(c.seconds, c.millis)), format(stock, at(c.seconds, c.millis)))
            << c.zone << " " << c.seconds;
    }
    // spdlog's default line, with and without a logger name and a source location.
    const Zone zone("UTC0");
    auto ours = makeFormatter("%+");
    spdlog::pattern_formatter stock("%+");
    for (const auto& msg :
         {messageAt(at(1797685525, 42)),
          spdlog::details::log_msg(at(1797685525, 42), spdlog::source_loc{}, "", spdlog::level::warn, "bare")}) {
        spdlog::memory_buf_t mine, theirs;
        ours->format(msg, mine);
        stock.format(msg, theirs);
        EXPECT_EQ(std::string(mine.data(), mine.size()), std::string(theirs.data(), theirs.size()));
    }
}

TEST(loggingStamps, TimesAfter2038AreWrittenInFull) {
    const Zone zone("UTC0");
    auto formatter = makeFormatter("[%Y-%m-%d %H:%M:%S.%e] %a %z");
    EXPECT_EQ(format(*formatter, at(2147483648, 250)), "[2038-01-19 03:14:08.250] Tue +00:00\n");
    // Where an unsigned 32-bit count of seconds ends, and past it.
    EXPECT_EQ(format(*formatter, at(4294967296, 1)), "[2106-02-07 06:28:16.001] Sun +00:00\n");
}

// The default logger gets our sink while the library loads, before any thread could be using it:
// changing its sinks later raced with threads that log through it or flush every logger.
TEST(loggingStamps, DefaultLoggerIsStampedBeforeTheFirstCall) {
    const auto sinks = spdlog::default_logger()->sinks();  // nothing of ours called yet in this process
    ASSERT_EQ(sinks.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<qvn::logging::detail::StampingDistSink>(sinks[0]), nullptr);
}

TEST(loggingStamps, SinksStampLinesWithTheTimeOfTheirLogging) {
    // What reaches the sinks of our loggers: restamped from our clock, whatever spdlog gave.
    struct Capture final : spdlog::sinks::base_sink<std::mutex> {
        system_clock::time_point seen{};
        void sink_it_(const spdlog::details::log_msg& msg) override { seen = msg.time; }
        void flush_() override {}
    };
    auto capture = std::make_shared<Capture>();
    qvn::logging::detail::StampingDistSink stamping({capture}, "logging-test.stamping");
    const auto before = qvn::support::wallClockNow();
    stamping.log(messageAt(at(86400)));  // a stamp of 1970, as a broken clock reading gives
    const auto after = qvn::support::wallClockNow();
    EXPECT_GE(capture->seen, before);
    EXPECT_LE(capture->seen, after);

    // A backtrace written out later keeps stamps that can be right, and replaces the others.
    {
        const qvn::logging::detail::KeepingStamps keep;
        stamping.log(messageAt(before));
        EXPECT_EQ(capture->seen, before);
        stamping.log(messageAt(at(86400)));
        EXPECT_GE(capture->seen, after);
    }
    stamping.log(messageAt(before));
    EXPECT_GE(capture->seen, after);

    // spdlog's default logger, which a program without a configuration logs through, too.
    const auto fallback = qvn::logging::getLogger("");
    ASSERT_EQ(fallback, spdlog::default_logger());
    ASSERT_EQ(fallback->sinks().size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<qvn::logging::detail::StampingDistSink>(fallback->sinks()[0]), nullptr);
}

}  // namespace
