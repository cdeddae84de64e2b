#pragma once

#include <string_view>

namespace qvn::display {

// From now on (until lv_deinit) LVGL's own lines go to the display bring-up's logger at their
// level, with LVGL's function, file and line as the log line's source. Call after lv_init.
void routeLvglLogToLogger();

// One line as LVGL hands it to its print callback, taken apart:
//   "[Warn]" [time stamp] " function: message" [" file.c:line"] "\n"
// The time stamp "\t(seconds.millis, +millis)\t" is there when LV_LOG_USE_TIMESTAMP is on, the
// file and line when LV_LOG_USE_FILE_LINE is on (the defaults are the configuration's).
struct LvglLogLine {
    std::string_view function;  // empty when the text is not of that shape (then all of it is the message)
    std::string_view file;
    int line = 0;  // 0 when the line names no file
    std::string_view message;
};

LvglLogLine parseLvglLogLine(std::string_view text, bool withTimestamp, bool withFileLine);
LvglLogLine parseLvglLogLine(std::string_view text);

}  // namespace qvn::display
