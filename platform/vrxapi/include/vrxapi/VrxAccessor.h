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
namespace detail {
struct ClientAccess;
}

// A client of the process's data store. Every client of a process sees the same store; the
// first client created in a process loads the scenario file named by QVN_STORE_SCENARIO, and
// ends a process without one that does not link the test controls (platform/vrxapi/README.md).
// Destroying a client ends all subscriptions made through it (waiting for running callbacks).
class VrxAccessor {
public:
    // `clientName` identifies the writer in the journal of writes. With `cached` true the client
    // may answer name look-ups from what it resolved before (only with the freedom `cache`,
    // platform/vrxapi/README.md), until invalidateCache.
    VrxAccessor(const std::string& clientName, bool cached);
    ~VrxAccessor();
    VrxAccessor(const VrxAccessor&) = delete;
    VrxAccessor& operator=(const VrxAccessor&) = delete;

    // Id of the device with that name. Throws std::out_of_range when there is no such device and
    // std::runtime_error when the name is not unique in the store.
    DeviceId getDeviceByName(const std::string& name);
    // Id of the child `name` of `parentId` with that device type; throws std::out_of_range.
    DeviceId getDeviceByName(const std::string& name, DeviceId parentId, std::uint32_t type);
    // Sub-devices of the given type, in the order they were added.
    std::vector<qwz::CDevice> getSubDevices(DeviceId deviceId, std::uint32_t type);
    // The device's Uuid; throws std::out_of_range for an unknown device.
    qvn::common::Uuid getDeviceUuid(DeviceId deviceId);
    // Later look-ups go to the store afresh.
    void invalidateCache();

    InBandAccessor& inBand();
    OobAccessor& outOfBand();
    DataAlarms& dataAlarms();

private:
    friend struct detail::ClientAccess;
    std::shared_ptr<ClientCore> core_;
    InBandAccessor inBand_;
    OobAccessor oob_;
    DataAlarms alarms_;
};

}  // namespace vrxapi
