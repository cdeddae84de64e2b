#pragma once

#include "lvgl.h"

#include <cstdint>
#include <string>

namespace qvn::display::drivers {

// A display without hardware: flushes copy into an RGB565 frame kept in memory. Null for a size
// that is not positive.
lv_display_t* createHeadlessDisplay(std::int32_t width, std::int32_t height);

// The frame of a headless display (RGB565, stride = width), or null for any other display
// (a DRM display without a card included). Valid until the display is deleted.
const std::uint16_t* headlessFrame(lv_display_t* display, std::int32_t* width, std::int32_t* height);

// Flushes the display has received (headless and DRM displays of this folder).
std::uint32_t flushCount(lv_display_t* display);

// Writes the current frame of a headless display as an 8-bit RGB PNG.
bool writeSnapshotPng(lv_display_t* display, const std::string& path);

// Snapshot files written so far by a display that writes them on its own (LV_HEADLESS_SNAPSHOT_DIR);
// 0 for any other display. waitForSnapshots blocks until at least `count` were written.
std::uint32_t snapshotsWritten(lv_display_t* display);
void waitForSnapshots(lv_display_t* display, std::uint32_t count);

// Writes RGB565 pixels (`stride` pixels per row) as an 8-bit RGB PNG.
bool writePngRgb565(const std::string& path, const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                    std::int32_t stride);

}  // namespace qvn::display::drivers
