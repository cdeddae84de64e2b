#pragma once

// The alarm texts of the maintenance details screen.

#include <string>

#include <qwz/CAlarmUpdate.h>

namespace qvn::display {

// The alarms shown on the details screen, at most this many.
inline constexpr std::size_t kShownAlarms = 5;

// True when a is shown before b: the higher level first, then the greater global count. An
// alarm without trigger counts as level 0.
bool compareAlarms(const qwz::CAlarmUpdate& a, const qwz::CAlarmUpdate& b);
// Message key for an alarm code: "QJ" or "CX" and a number; null for any other prefix (also for
// an alarm without trigger, whose code is empty).
const char* alarmMessageKey(const std::string& code);
// The translated text of one alarm (logged at info), empty when its code has neither prefix.
std::string getErrorText(qwz::CAlarmUpdate alarm);

}  // namespace qvn::display
