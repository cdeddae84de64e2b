#pragma once

namespace qvn::display {

// From now on (until lv_deinit) LVGL's own lines go to the display bring-up's logger at their
// level, without the trailing newline. Call after lv_init.
void routeLvglLogToLogger();

}  // namespace qvn::display
