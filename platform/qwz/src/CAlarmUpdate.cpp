#include <qwz/CAlarmUpdate.h>

namespace qwz {

std::ostream& operator<<(std::ostream& os, const CAlarmUpdate& a) {
    os << "alarm '" << a.name << "' of device " << a.deviceId << " count " << a.globalCount;
    if (a.trigger) os << " level " << a.trigger->level << " code " << a.trigger->code;
    return os << (a.active ? " active" : " inactive") << " '" << a.stringValue << "'";
}

}  // namespace qwz
