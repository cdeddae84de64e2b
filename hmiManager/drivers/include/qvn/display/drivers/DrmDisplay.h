#pragma once

#include "lvgl.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qvn::display::drivers {

// An LVGL display on a DRM card: the given connector (-1: the first connected one), its preferred
// mode, one RGB565 dumb buffer that flushes copy into. Setting the mode needs DRM master; while
// another program holds it, every flush tries again until it succeeds once. A program that
// (re)gains master calls showDrmFrame, since the CRTC keeps whatever the previous master left on
// it. Nothing waits for a page flip: the buffer is scanned out as it is written.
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

// The descriptor of the display's card file, -1 without one. Safe while another thread opens
// the card afresh or closes it (the first field of the driver data is not).
int drmCardDescriptor(lv_display_t* display);

// Opens the display's card file afresh (a file opened while the card has no DRM master becomes
// master). When keep(fresh descriptor) says so, the display moves to the fresh file: a new dumb
// buffer and frame buffer there hold the picture shown so far, the mode is set from them, and
// the old file is closed; otherwise the fresh file is closed again. Whether it moved (never for
// a display that was not made on a card). Any thread; flushes wait for the move.
bool reopenDrmCard(lv_display_t* display, const std::function<bool(int fd)>& keep);

// Closes the display's card file, its mapping, frame buffer and dumb buffer first (a mapping
// would keep the file open): DRM master held by the file is freed. The display goes on drawing,
// into memory, and shows that picture again once reopenDrmCard moves it to a fresh file.
void releaseDrmCard(lv_display_t* display);

// Sets the mode again from the display's own frame buffer, which holds the picture drawn so far,
// so that it is on the panel at once: for a program that (re)gained DRM master, whose picture
// another master may have replaced meanwhile, or whose CRTC went dark when the frame buffer it
// scanned out went with the program that made it. Without master it changes nothing and the
// flushes try again. Any thread; nothing for a display without a card.
void showDrmFrame(lv_display_t* display);

// How the display maps a dumb buffer of its card (read and write, shared): ::mmap at the offset
// the card handed out. Tests of the driver, whose card is not a DRM device, put their own in its
// place before they make a display; nullptr puts ::mmap back.
using DumbBufferMap = void* (*)(std::size_t length, int fd, std::uint64_t offset);
void setDumbBufferMap(DumbBufferMap map);

// How the display opens its card file (read and write, close-on-exec): ::open. Tests whose card
// must see each opening (a test card that keeps DRM master per open file) put their own in its
// place before they make a display; nullptr puts ::open back.
using CardOpen = int (*)(const char* path);
void setCardOpen(CardOpen open);

}  // namespace qvn::display::drivers
