#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qwz/CAlarmUpdate.h>
#include <qwz/CValue.h>
#include <qwz/Subscription.h>
#include <vrxapi/Types.h>

namespace vrxapi {

class ClientCore;

// Channel values, sub-devices, device attributes and their subscriptions. Obtained from
// VrxAccessor::inBand(); valid as long as its VrxAccessor. Every operation may be called from
// any thread, including from inside a subscription callback.
class InBandAccessor {
public:
    using ChannelCallback = std::function<void(std::uint64_t channelId, qwz::CValue value)>;
    using DeviceCallback = std::function<void(std::uint64_t deviceId)>;
    using AlarmCallback = std::function<void(const qwz::CAlarmUpdate&)>;

    InBandAccessor(const InBandAccessor&) = delete;
    InBandAccessor& operator=(const InBandAccessor&) = delete;

    // The id of channel `name` of the device, or UNRESOLVED_ID.
    ChannelId getCatchedChannelId(DeviceId deviceId, const std::string& name);
    // The id of the child named `name` of `parentId`, or UNRESOLVED_ID.
    DeviceId getDeviceId(DeviceId parentId, const std::string& name);
    // Ids of the sub-devices of the given type, in the order they were added.
    std::vector<DeviceId> getSubDevicesIds(DeviceId deviceId, std::uint32_t type);

    // The current value (empty when the channel holds none). Throws std::out_of_range for an
    // unknown channel id.
    qwz::CValue getChannelCValue(ChannelId channelId);
    // One value per id, in the order of the ids; empty for a channel without data or an
    // unknown/unresolved id.
    std::vector<qwz::CValue> getMultipleChannelValue(const std::vector<ChannelId>& channelIds);
    // Writes the value; a following read returns it and subscribers are notified. Throws
    // std::out_of_range for an unknown channel id.
    Status setChannelCValue(ChannelId channelId, const qwz::CValue& value);

    // The attribute text, empty when the device has no such attribute. Throws std::out_of_range
    // for an unknown device.
    std::string getDeviceAttribute(DeviceId deviceId, DeviceAttribute attribute);

    // `type` must be qwz::sub::CHANNEL_VALUE: `callback` gets (channel id, new value) after every
    // change of a listed channel. Unresolved ids in the list are skipped. The new subscription's id
    // is written to *subscriptionId when it is not null.
    Status subscribeMultipleChannels(const std::vector<ChannelId>& channelIds, ChannelCallback callback,
                                     qwz::sub::subscription_type type, SubscriptionId* subscriptionId);
    // `type` SUB_DEVICE_ADDED or SUB_DEVICE_REMOVED: `callback` gets the added or removed
    // sub-device's id. `recursive` is accepted and ignored (only direct sub-devices are followed).
    Status subscribeDevice(DeviceId deviceId, DeviceCallback callback, qwz::sub::subscription_type type,
                           bool recursive, SubscriptionId* subscriptionId);
    // `callback` gets every raised, changed or cleared alarm of the device.
    Status subscribeDeviceAlarms(DeviceId deviceId, AlarmCallback callback, SubscriptionId* subscriptionId);

    // Ends a subscription made through this accessor of this client. Returns once no callback of
    // it runs any more (from inside its own callback: at once, and no further call starts).
    // NOT_FOUND for any other id (another client's, or one made through outOfBand()), which stays.
    Status unsubscribe(SubscriptionId subscriptionId);

private:
    friend class VrxAccessor;
    explicit InBandAccessor(std::shared_ptr<ClientCore> core) : core_(std::move(core)) {}
    std::shared_ptr<ClientCore> core_;
};

}  // namespace vrxapi
