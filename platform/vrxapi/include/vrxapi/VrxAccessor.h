#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <qvn/common/Uuid.h>
#include <qwz/CDevice.h>
#include <vrxapi/DataAlarms.h>
#include <vrxapi/InBandAccessor.h>
#include <vrxapi/OobAccessor.h>
#include <vrxapi/Types.h>

namespace vrxapi {

class ClientCore;

// A client of the process's data store. Every client of a process sees the same store; the
// first client created in a process loads the scenario file named by QVN_STORE_SCENARIO, and
// ends a process without one that does not link the test controls (platform/vrxapi/README.md).
// Destroying a client ends all subscriptions made through it (waiting for running callbacks).
class VrxAccessor {
public:
    // `clientName` identifies the writer in the journal of writes. `cached` is accepted and
    // ignored: reads always see the store's current content.
    VrxAccessor(const std::string& clientName, bool cached);
    ~VrxAccessor();
    VrxAccessor(const VrxAccessor&) = delete;
    VrxAccessor& operator=(const VrxAccessor&) = delete;

    const std::string& clientName() const;

    // Id of the device with that name (the name must be unique in the store). Throws
    // std::out_of_range when there is no such device.
    DeviceId getDeviceByName(const std::string& name);
    // Id of the child `name` of `parentId` with that device type; throws std::out_of_range.
    DeviceId getDeviceByName(const std::string& name, DeviceId parentId, std::uint32_t type);
    // Sub-devices of the given type, in the order they were added.
    std::vector<qwz::CDevice> getSubDevices(DeviceId deviceId, std::uint32_t type);
    // The device's Uuid; throws std::out_of_range for an unknown device.
    qvn::common::Uuid getDeviceUuid(DeviceId deviceId);
    // No cache is kept; kept for the interface.
    void invalidateCache();

    InBandAccessor& inBand();
    OobAccessor& outOfBand();
    DataAlarms& dataAlarms();

    // For the connector library of this platform; not for programs.
    std::shared_ptr<ClientCore> core() const { return core_; }

private:
    std::shared_ptr<ClientCore> core_;
    InBandAccessor inBand_;
    OobAccessor oob_;
    DataAlarms alarms_;
};

}  // namespace vrxapi
