#include "LvglLog.h"

#include <qvn/logging/Logger.h>

#include <lvgl.h>

#include <string_view>

namespace qvn::display {

namespace {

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

void forward(lv_log_level_t level, const char* buf) {
    std::string_view line(buf != nullptr ? buf : "");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    qvn::logging::getLogger("qvn-jkv-display-hmiManager")->log(levelOf(level), "{}", line);
}

}  // namespace

void routeLvglLogToLogger() { lv_log_register_print_cb(forward); }

}  // namespace qvn::display
