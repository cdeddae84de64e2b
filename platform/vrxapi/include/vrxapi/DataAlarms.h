#pragma once

#include <memory>
#include <vector>

#include <qwz/CAlarmUpdate.h>
#include <vrxapi/Types.h>

namespace vrxapi {

class ClientCore;

// Alarm records of devices.
class DataAlarms {
public:
    DataAlarms(const DataAlarms&) = delete;
    DataAlarms& operator=(const DataAlarms&) = delete;

    // The device's alarm records (raised ones have `active` set), in the order they were first
    // raised. `includeChildren` is accepted and ignored. Empty for an unknown device.
    std::vector<qwz::CAlarmUpdate> getActive(DeviceId deviceId, bool includeChildren);

private:
    friend class VrxAccessor;
    explicit DataAlarms(std::shared_ptr<ClientCore> core) : core_(std::move(core)) {}
    std::shared_ptr<ClientCore> core_;
};

}  // namespace vrxapi
