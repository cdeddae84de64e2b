#pragma once

#include "lvgl.h"

#include <cstdint>
#include <string>

namespace qvn::display::drivers {

// An LVGL display on a DRM card: the given connector (-1: the first connected one), its preferred
// mode, one RGB565 dumb buffer that flushes copy into. Setting the mode needs DRM master; while
// another program holds it, every flush tries again, so the frame appears once master is handed
// over. Nothing waits for a page flip: the buffer is scanned out as it is written.
//
// The first field of the display's driver data (lv_display_get_driver_data) is the card's file
// descriptor, -1 without a card.
//
// When the card cannot be used the display stays without output (800 x 480) and the program goes
// on, or, with LV_HEADLESS_SNAPSHOT_DIR set, becomes a headless display writing PNG snapshots
// (see HeadlessDisplay.h and the README of this folder). A snapshot folder that does not exist,
// is no folder or cannot be written throws std::runtime_error naming it and the cause; no
// display is left then.
lv_display_t* createDrmDisplay(const std::string& file, std::int64_t connectorId = -1);

}  // namespace qvn::display::drivers
