#include "WallClockStamp.h"

#include "SinkFailures.h"

#include <qvn/support/WallClock.h>

#include <spdlog/details/fmt_helper.h>
#include <spdlog/pattern_formatter.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>

namespace qvn::logging::detail {

namespace {

thread_local bool keepStamps = false;

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kFullDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kFullMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

constexpr const char* kTimeFlags = "aAbhBcCYDxmdHIMSprRTXz+";

// Local calendar fields of the message's second, kept per thread for the lines of one second
// (as spdlog does).
const std::tm& localTimeOf(const spdlog::details::log_msg& msg) {
    thread_local std::int64_t cachedSecond = std::numeric_limits<std::int64_t>::min();
    thread_local std::tm cached{};
    const std::int64_t second = std::chrono::floor<std::chrono::seconds>(msg.time.time_since_epoch()).count();
    if (second != cachedSecond) {
        const time_t t = static_cast<time_t>(second);
        std::tm local{};
        if (::localtime_r(&t, &local) == nullptr) local = std::tm{};
        cached = local;
        cachedSecond = second;
    }
    return cached;
}

int to12h(const std::tm& t) { return t.tm_hour > 12 ? t.tm_hour - 12 : t.tm_hour; }
const char* ampm(const std::tm& t) { return t.tm_hour >= 12 ? "PM" : "AM"; }

template <typename Table, std::size_t N>
const char* name(const Table (&table)[N], int index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : "???";
}

void text(const char* s, spdlog::memory_buf_t& dest) { spdlog::details::fmt_helper::append_string_view(s, dest); }

void hms(const std::tm& t, spdlog::memory_buf_t& dest) {
    using spdlog::details::fmt_helper::pad2;
    pad2(t.tm_hour, dest);
    dest.push_back(':');
    pad2(t.tm_min, dest);
    dest.push_back(':');
    pad2(t.tm_sec, dest);
}

// spdlog's default line: "[date time.ms] [name] [level] [file:line] message", the name and the
// source only when the message has them, the level as the colour range.
void fullLine(const spdlog::details::log_msg& msg, const std::tm& t, spdlog::memory_buf_t& dest) {
    using spdlog::details::fmt_helper::append_int;
    using spdlog::details::fmt_helper::append_string_view;
    using spdlog::details::fmt_helper::pad2;
    dest.push_back('[');
    append_int(t.tm_year + 1900, dest);
    dest.push_back('-');
    pad2(t.tm_mon + 1, dest);
    dest.push_back('-');
    pad2(t.tm_mday, dest);
    dest.push_back(' ');
    hms(t, dest);
    dest.push_back('.');
    spdlog::details::fmt_helper::pad3(
        static_cast<std::uint32_t>(spdlog::details::fmt_helper::time_fraction<std::chrono::milliseconds>(msg.time).count()),
        dest);
    text("] ", dest);
    if (msg.logger_name.size() > 0) {
        dest.push_back('[');
        append_string_view(msg.logger_name, dest);
        text("] ", dest);
    }
    dest.push_back('[');
    msg.color_range_start = dest.size();
    append_string_view(spdlog::level::to_string_view(msg.level), dest);
    msg.color_range_end = dest.size();
    text("] ", dest);
    if (!msg.source.empty()) {
        const char* slash = std::strrchr(msg.source.filename, '/');
        dest.push_back('[');
        text(slash != nullptr ? slash + 1 : msg.source.filename, dest);
        dest.push_back(':');
        append_int(msg.source.line, dest);
        text("] ", dest);
    }
    append_string_view(msg.payload, dest);
}

// The text of one flag, as spdlog writes it.
void field(char flag, const std::tm& t, spdlog::memory_buf_t& dest) {
    using spdlog::details::fmt_helper::append_int;
    using spdlog::details::fmt_helper::pad2;
    switch (flag) {
        case 'a': text(name(kDays, t.tm_wday), dest); break;
        case 'A': text(name(kFullDays, t.tm_wday), dest); break;
        case 'b':
        case 'h': text(name(kMonths, t.tm_mon), dest); break;
        case 'B': text(name(kFullMonths, t.tm_mon), dest); break;
        case 'c':
            text(name(kDays, t.tm_wday), dest);
            dest.push_back(' ');
            text(name(kMonths, t.tm_mon), dest);
            dest.push_back(' ');
            append_int(t.tm_mday, dest);
            dest.push_back(' ');
            hms(t, dest);
            dest.push_back(' ');
            append_int(t.tm_year + 1900, dest);
            break;
        case 'C': pad2(t.tm_year % 100, dest); break;
        case 'Y': append_int(t.tm_year + 1900, dest); break;
        case 'D':
        case 'x':
            pad2(t.tm_mon + 1, dest);
            dest.push_back('/');
            pad2(t.tm_mday, dest);
            dest.push_back('/');
            pad2(t.tm_year % 100, dest);
            break;
        case 'm': pad2(t.tm_mon + 1, dest); break;
        case 'd': pad2(t.tm_mday, dest); break;
        case 'H': pad2(t.tm_hour, dest); break;
        case 'I': pad2(to12h(t), dest); break;
        case 'M': pad2(t.tm_min, dest); break;
        case 'S': pad2(t.tm_sec, dest); break;
        case 'p': text(ampm(t), dest); break;
        case 'r':
            pad2(to12h(t), dest);
            dest.push_back(':');
            pad2(t.tm_min, dest);
            dest.push_back(':');
            pad2(t.tm_sec, dest);
            dest.push_back(' ');
            text(ampm(t), dest);
            break;
        case 'R':
            pad2(t.tm_hour, dest);
            dest.push_back(':');
            pad2(t.tm_min, dest);
            break;
        case 'T':
        case 'X': hms(t, dest); break;
        case 'z': {
            long minutes = t.tm_gmtoff / 60;
            dest.push_back(minutes < 0 ? '-' : '+');
            if (minutes < 0) minutes = -minutes;
            pad2(static_cast<int>(minutes / 60), dest);
            dest.push_back(':');
            pad2(static_cast<int>(minutes % 60), dest);
            break;
        }
        default: break;
    }
}

class TimeFlag final : public spdlog::custom_flag_formatter {
public:
    explicit TimeFlag(char flag) : flag_(flag) {}

    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        if (flag_ == '+') {
            fullLine(msg, localTimeOf(msg), dest);  // spdlog does not pad it either
            return;
        }
        spdlog::memory_buf_t value;
        field(flag_, localTimeOf(msg), value);
        pad(value, dest);
    }

    std::unique_ptr<custom_flag_formatter> clone() const override {
        auto copy = std::make_unique<TimeFlag>(flag_);
        copy->set_padding_info(padinfo_);
        return copy;
    }

private:
    // Width, side and truncation of the flag ("%-8H", "%=8a", "%3!B") as spdlog applies them.
    void pad(const spdlog::memory_buf_t& value, spdlog::memory_buf_t& dest) const {
        const auto size = static_cast<long>(value.size());
        const long width = padinfo_.enabled() ? static_cast<long>(padinfo_.width_) : size;
        long spaces = width - size;
        if (spaces < 0) {
            const std::size_t keep = padinfo_.truncate_ ? static_cast<std::size_t>(width) : value.size();
            dest.append(value.data(), value.data() + keep);
            return;
        }
        auto blanks = [&dest](long n) {
            for (long i = 0; i < n; ++i) dest.push_back(' ');
        };
        long before = 0;
        if (padinfo_.side_ == spdlog::details::padding_info::pad_side::left) before = spaces;
        if (padinfo_.side_ == spdlog::details::padding_info::pad_side::center) before = spaces / 2;
        blanks(before);
        dest.append(value.data(), value.data() + value.size());
        blanks(spaces - before);
    }

    char flag_;
};

// Set when the first of our sinks is made, before any message can reach one.
std::chrono::system_clock::time_point firstSinkMade() {
    static const auto made = qvn::support::wallClockNow();
    return made;
}

}  // namespace

std::unique_ptr<spdlog::formatter> makeFormatter(const std::string& pattern) {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    for (const char* f = kTimeFlags; *f != '\0'; ++f) formatter->add_flag<TimeFlag>(*f, *f);
    formatter->set_pattern(pattern);
    return formatter;
}

StampingDistSink::StampingDistSink(std::vector<spdlog::sink_ptr> sinks, std::string loggerName)
    : dist_sink(std::move(sinks)), loggerName_(std::move(loggerName)) {
    firstSinkMade();
}

void StampingDistSink::sink_it_(const spdlog::details::log_msg& msg) {
    const auto now = qvn::support::wallClockNow();
    if (keepStamps && msg.time >= firstSinkMade() - std::chrono::seconds(1) && msg.time <= now) {
        deliver(msg);
        return;
    }
    spdlog::details::log_msg stamped = msg;
    stamped.time = now;
    deliver(stamped);
}

void StampingDistSink::deliver(const spdlog::details::log_msg& msg) {
    for (const auto& sink : sinks_) {
        if (!sink->should_log(msg.level)) continue;
        try {
            sink->log(msg);
        } catch (const std::exception& e) {
            if (auto line = SinkFailures::failed(*sink, e, true)) report(spdlog::level::err, *line, sink.get());
            continue;
        } catch (...) {
            const std::runtime_error unknown("unknown error");
            if (auto line = SinkFailures::failed(*sink, unknown, true)) report(spdlog::level::err, *line, sink.get());
            continue;
        }
        if (auto line = SinkFailures::wrote(*sink)) report(spdlog::level::warn, *line, nullptr);
    }
}

void StampingDistSink::flush_() {
    for (const auto& sink : sinks_) {
        try {
            sink->flush();
        } catch (const std::exception& e) {
            if (auto line = SinkFailures::failed(*sink, e, false)) report(spdlog::level::err, *line, sink.get());
        } catch (...) {
            const std::runtime_error unknown("unknown error");
            if (auto line = SinkFailures::failed(*sink, unknown, false)) report(spdlog::level::err, *line, sink.get());
        }
    }
}

void StampingDistSink::report(spdlog::level::level_enum level, const std::string& text,
                              const spdlog::sinks::sink* failed) {
    spdlog::details::log_msg notice(spdlog::source_loc{__FILE__, __LINE__, static_cast<const char*>(__FUNCTION__)},
                                    loggerName_, level, text);
    notice.time = qvn::support::wallClockNow();
    bool told = false;
    for (const auto& sink : sinks_) {
        if (sink.get() == failed || !sink->should_log(level) || SinkFailures::failing(*sink)) continue;
        try {
            sink->log(notice);
            told = true;
        } catch (...) {
            // A sink that fails here too shows it with its next record.
        }
    }
    if (!told && failed != nullptr) {
        const std::string line = "qvn logging: " + (loggerName_.empty() ? "" : "[" + loggerName_ + "] ") + text + "\n";
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        (void)written;
    }
}

void StampingDistSink::set_pattern_(const std::string& pattern) { set_formatter_(makeFormatter(pattern)); }

KeepingStamps::KeepingStamps() : previous_(keepStamps) { keepStamps = true; }
KeepingStamps::~KeepingStamps() { keepStamps = previous_; }

}  // namespace qvn::logging::detail
