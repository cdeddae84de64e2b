#pragma once

#include "lvgl.h"

#include <string>

namespace qvn::display::drivers {

// An LVGL keypad fed by a Linux input device (or a FIFO carrying `struct input_event` records),
// opened without blocking. Key codes reach LVGL exactly as the device sends them, so that the
// side keys (614 to 617) and any other code arrive unchanged; see KeypadReader for how the records
// become key states. Returns null when the path cannot be opened.
lv_indev_t* createEvdevKeypad(const std::string& path);

// Closes the device and deletes the keypad. Deleting the keypad through LVGL (lv_indev_delete,
// lv_deinit) closes the device too.
void deleteEvdevKeypad(lv_indev_t* keypad);

}  // namespace qvn::display::drivers
