#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <boost/optional.hpp>

namespace qwz {

// What raised an alarm.
struct CAlarmTrigger {
    std::uint32_t level = 0;  // the greater, the more severe
    std::string code;         // e.g. "QJ12" or "CX3"

    friend bool operator==(const CAlarmTrigger& a, const CAlarmTrigger& b) {
        return a.level == b.level && a.code == b.code;
    }
};

// One alarm record of a device, a plain value.
struct CAlarmUpdate {
    std::uint64_t deviceId = 0;            // the device the alarm belongs to
    std::string name;                      // identifies the alarm on its device
    boost::optional<CAlarmTrigger> trigger;
    std::uint64_t globalCount = 0;         // store-wide order in which alarms were raised
    std::string stringValue;               // free text
    bool active = false;                   // the alarm is currently raised

    friend bool operator==(const CAlarmUpdate& a, const CAlarmUpdate& b) {
        return a.deviceId == b.deviceId && a.name == b.name && a.trigger == b.trigger &&
               a.globalCount == b.globalCount && a.stringValue == b.stringValue && a.active == b.active;
    }
};

std::ostream& operator<<(std::ostream& os, const CAlarmUpdate& a);

}  // namespace qwz
