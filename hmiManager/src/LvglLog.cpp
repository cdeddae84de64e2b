#include "LvglLog.h"

#include <qvn/logging/Logger.h>

#include <lvgl.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_set>

namespace qvn::display {

namespace {

constexpr std::string_view kLevelNames[] = {"Trace", "Info", "Warn", "Error", "User"};

spdlog::level::level_enum levelOf(lv_log_level_t level) {
    switch (level) {
        case LV_LOG_LEVEL_TRACE:
            return spdlog::level::trace;
        case LV_LOG_LEVEL_INFO:
            return spdlog::level::info;
        case LV_LOG_LEVEL_WARN:
            return spdlog::level::warn;
        case LV_LOG_LEVEL_ERROR:
            return spdlog::level::err;
        default:
            return spdlog::level::info;
    }
}

// Skips "\t(12.345, +6)\t".
bool skipTimestamp(std::string_view& rest) {
    if (rest.substr(0, 2) != "\t(") return false;
    const auto end = rest.find(")\t");
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 2);
    return true;
}

// spdlog keeps a line's source names as pointers, also after the call (its backtrace holds the
// line), so each name LVGL gives is kept for the rest of the process. LVGL's own functions and
// files are a few hundred names; past the bound a line goes out without a source instead.
const char* keptName(std::string_view name) {
    constexpr std::size_t kMaxNames = 4096;
    static std::mutex mutex;
    static std::unordered_set<std::string> names;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = names.find(std::string(name));
    if (found == names.end()) {
        if (names.size() >= kMaxNames) return nullptr;
        found = names.emplace(name).first;
    }
    return found->c_str();
}

void forward(lv_log_level_t level, const char* buf) {
    std::string_view text(buf != nullptr ? buf : "");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    const LvglLogLine parsed = parseLvglLogLine(text);
    spdlog::source_loc where;
    std::string_view message = text;
    // Without a line number spdlog shows no source at all, so such a line keeps LVGL's whole text.
    if (parsed.line > 0) {
        const char* file = keptName(parsed.file);
        const char* function = keptName(parsed.function);
        if (file != nullptr && function != nullptr) {
            where = spdlog::source_loc{file, parsed.line, function};
            message = parsed.message;
        }
    }
    qvn::logging::getLogger("qvn-jkv-display-hmiManager")->log(where, levelOf(level), "{}", message);
}

}  // namespace

LvglLogLine parseLvglLogLine(std::string_view text, bool withTimestamp, bool withFileLine) {
    LvglLogLine whole;
    whole.message = text;
    if (text.empty() || text.front() != '[') return whole;
    const auto close = text.find(']');
    if (close == std::string_view::npos) return whole;
    if (std::find(std::begin(kLevelNames), std::end(kLevelNames), text.substr(1, close - 1)) == std::end(kLevelNames)) {
        return whole;
    }
    std::string_view rest = text.substr(close + 1);
    if (withTimestamp && !skipTimestamp(rest)) return whole;
    if (rest.empty() || rest.front() != ' ') return whole;
    rest.remove_prefix(1);
    const auto colon = rest.find(": ");
    if (colon == 0 || colon == std::string_view::npos || rest.substr(0, colon).find(' ') != std::string_view::npos) {
        return whole;
    }
    LvglLogLine parsed;
    parsed.function = rest.substr(0, colon);
    parsed.message = rest.substr(colon + 2);
    if (!withFileLine) return parsed;

    const auto space = parsed.message.rfind(' ');
    if (space == std::string_view::npos) return whole;
    const std::string_view where = parsed.message.substr(space + 1);
    const auto separator = where.rfind(':');
    if (separator == 0 || separator == std::string_view::npos) return whole;
    const std::string_view digits = where.substr(separator + 1);
    int line = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
    if (digits.empty() || digits.front() == '-' || error != std::errc() || end != digits.data() + digits.size()) {
        return whole;
    }
    parsed.file = where.substr(0, separator);
    parsed.line = line;
    parsed.message = parsed.message.substr(0, space);
    return parsed;
}

LvglLogLine parseLvglLogLine(std::string_view text) {
    return parseLvglLogLine(text, LV_LOG_USE_TIMESTAMP != 0, LV_LOG_USE_FILE_LINE != 0);
}

void routeLvglLogToLogger() { lv_log_register_print_cb(forward); }

}  // namespace qvn::display
