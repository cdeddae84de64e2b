#pragma once

// The overlay above every screen (top bar with clock, type and power; station bar with the
// station's name), its clock thread and model subscription, and the number formats of the
// charging screens.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace qvn::display {

// Builds the overlay, starts the clock thread and subscribes to the model. Returns 0.
int uiOverlayInit();
// Asks the clock thread to stop and ends the overlay's model subscription (shut-down only).
void uiOverlayStop();
// Joins the clock thread (after uiOverlayStop).
void uiOverlayJoin();
void overlayClockTask();
void overlayModelCallback(void* userData);

// The value with exactly `precision` digits after the decimal point ("." whatever the locale).
std::string toFixedString(double value, int precision);
std::string toFixedString(float value, int precision);
// "HHhMMmSSs", each number at least two digits wide (hours may be more).
std::string formatDuration(std::chrono::seconds duration);

// Whether `zone` is a time-zone name or rule (as "Europe/Paris", ":Europe/Paris", "UTC" or
// "CET-1CEST,M3.5.0,M10.5.0/3") and not a path: the C library opens the file a TZ text names, so
// an absolute path or one that climbs out of the zone folder ("..") could name a FIFO that
// blocks, a device or any other file. Control characters, blanks and very long texts are refused
// too.
bool isTimeZoneName(const std::string& zone);

// Local time of `time` (seconds since the epoch) in the POSIX time zone `zone` (the TZ text);
// a zone that isn't a name (see isTimeZoneName) is logged and UTC is used in its place.
// Every local-time reader of the program goes through here: TZ is set only when the zone
// changes, under the lock that the conversion takes. Times a 32-bit time_t cannot hold (after
// 2038-01-19) are converted too.
std::tm localTimeIn(const std::string& zone, std::int64_t time);
// "HH:MM" of `time` in `zone`.
std::string formatClock(const std::string& zone, std::int64_t time);

}  // namespace qvn::display
