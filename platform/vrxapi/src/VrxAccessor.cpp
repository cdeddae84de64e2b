#include <vrxapi/VrxAccessor.h>

#include <stdexcept>

#include <fmt/format.h>

#include <vrxapi/detail/ClientCore.h>

namespace vrxapi {

const char* toString(Status s) {
    switch (s) {
        case Status::OK: return "OK";
        case Status::NOT_FOUND: return "NOT_FOUND";
        case Status::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case Status::FAILED: return "FAILED";
    }
    return "UNKNOWN";
}

std::ostream& operator<<(std::ostream& os, Status s) { return os << toString(s); }

// --- VrxAccessor -----------------------------------------------------------------------------

VrxAccessor::VrxAccessor(const std::string& clientName, bool cached)
    : core_(std::make_shared<ClientCore>(clientName, cached)), inBand_(core_), oob_(core_), alarms_(core_) {}

VrxAccessor::~VrxAccessor() {
    core_->closed = true;
    core_->store.unsubscribeOwner(core_->id);
}

DeviceId VrxAccessor::getDeviceByName(const std::string& name) {
    core_->store.check("VrxAccessor::getDeviceByName");
    return core_->lookUp({'d', 0, 0, name}, [&] { return core_->store.deviceByName(name); });
}

DeviceId VrxAccessor::getDeviceByName(const std::string& name, DeviceId parentId, std::uint32_t type) {
    core_->store.check("VrxAccessor::getDeviceByName");
    return core_->lookUp({'t', parentId, type, name}, [&] { return core_->store.deviceByName(name, parentId, type); });
}

std::vector<qwz::CDevice> VrxAccessor::getSubDevices(DeviceId deviceId, std::uint32_t type) {
    core_->store.check("VrxAccessor::getSubDevices");
    return core_->store.subDevices(deviceId, type);
}

qvn::common::Uuid VrxAccessor::getDeviceUuid(DeviceId deviceId) {
    core_->store.check("VrxAccessor::getDeviceUuid");
    if (auto u = core_->store.deviceUuid(deviceId)) return *u;
    throw std::out_of_range(fmt::format("unknown device id {}", deviceId));
}

void VrxAccessor::invalidateCache() {
    core_->store.check("VrxAccessor::invalidateCache");
    core_->invalidateCache();
}

InBandAccessor& VrxAccessor::inBand() { return inBand_; }
OobAccessor& VrxAccessor::outOfBand() { return oob_; }
DataAlarms& VrxAccessor::dataAlarms() { return alarms_; }

// --- InBandAccessor --------------------------------------------------------------------------

ChannelId InBandAccessor::getCatchedChannelId(DeviceId deviceId, const std::string& name) {
    core_->store.check("InBandAccessor::getCatchedChannelId");
    if (deviceId == UNRESOLVED_ID) return UNRESOLVED_ID;
    return core_->lookUp({'c', deviceId, 0, name}, [&] { return core_->store.channelId(deviceId, name); });
}

DeviceId InBandAccessor::getDeviceId(DeviceId parentId, const std::string& name) {
    core_->store.check("InBandAccessor::getDeviceId");
    if (parentId == UNRESOLVED_ID) return UNRESOLVED_ID;
    return core_->lookUp({'p', parentId, 0, name}, [&] { return core_->store.childByName(parentId, name); });
}

std::vector<DeviceId> InBandAccessor::getSubDevicesIds(DeviceId deviceId, std::uint32_t type) {
    core_->store.check("InBandAccessor::getSubDevicesIds");
    std::vector<DeviceId> ids;
    for (const auto& d : core_->store.subDevices(deviceId, type)) ids.push_back(d.id);
    return ids;
}

qwz::CValue InBandAccessor::getChannelCValue(ChannelId channelId) {
    core_->store.check("InBandAccessor::getChannelCValue");
    return core_->store.value(channelId);
}

std::vector<qwz::CValue> InBandAccessor::getMultipleChannelValue(const std::vector<ChannelId>& channelIds) {
    core_->store.check("InBandAccessor::getMultipleChannelValue");
    return core_->store.values(channelIds);
}

Status InBandAccessor::setChannelCValue(ChannelId channelId, const qwz::CValue& value) {
    core_->store.check("InBandAccessor::setChannelCValue");
    core_->store.write(core_->name, channelId, value);
    return Status::OK;
}

std::string InBandAccessor::getDeviceAttribute(DeviceId deviceId, DeviceAttribute attribute) {
    core_->store.check("InBandAccessor::getDeviceAttribute");
    bool known = false;
    auto text = core_->store.attribute(deviceId, static_cast<std::uint32_t>(attribute), &known);
    if (!known) throw std::out_of_range(fmt::format("unknown device id {}", deviceId));
    return text.value_or(std::string());
}

Status InBandAccessor::subscribeMultipleChannels(const std::vector<ChannelId>& channelIds, ChannelCallback callback,
                                                 qwz::sub::subscription_type type, SubscriptionId* subscriptionId) {
    core_->store.check("InBandAccessor::subscribeMultipleChannels");
    if (type != qwz::sub::CHANNEL_VALUE || !callback) return Status::INVALID_ARGUMENT;
    auto sub = std::make_shared<detail::Sub>();
    sub->owner = core_->id;
    sub->kind = detail::SubKind::Channels;
    for (ChannelId id : channelIds)
        if (id != UNRESOLVED_ID) sub->channels.insert(id);
    sub->channelCb = std::move(callback);
    SubscriptionId id = core_->store.subscribe(std::move(sub));
    if (subscriptionId) *subscriptionId = id;
    return Status::OK;
}

Status InBandAccessor::subscribeDevice(DeviceId deviceId, DeviceCallback callback, qwz::sub::subscription_type type,
                                       bool /*recursive*/, SubscriptionId* subscriptionId) {
    core_->store.check("InBandAccessor::subscribeDevice");
    if ((type != qwz::sub::SUB_DEVICE_ADDED && type != qwz::sub::SUB_DEVICE_REMOVED) || !callback)
        return Status::INVALID_ARGUMENT;
    if (deviceId == UNRESOLVED_ID) return Status::NOT_FOUND;
    auto sub = std::make_shared<detail::Sub>();
    sub->owner = core_->id;
    sub->kind = type == qwz::sub::SUB_DEVICE_ADDED ? detail::SubKind::DeviceAdded : detail::SubKind::DeviceRemoved;
    sub->device = deviceId;
    sub->deviceCb = std::move(callback);
    SubscriptionId id = core_->store.subscribe(std::move(sub));
    if (subscriptionId) *subscriptionId = id;
    return Status::OK;
}

Status InBandAccessor::subscribeDeviceAlarms(DeviceId deviceId, AlarmCallback callback,
                                             SubscriptionId* subscriptionId) {
    core_->store.check("InBandAccessor::subscribeDeviceAlarms");
    if (!callback) return Status::INVALID_ARGUMENT;
    if (deviceId == UNRESOLVED_ID) return Status::NOT_FOUND;
    auto sub = std::make_shared<detail::Sub>();
    sub->owner = core_->id;
    sub->kind = detail::SubKind::Alarms;
    sub->device = deviceId;
    sub->alarmCb = std::move(callback);
    SubscriptionId id = core_->store.subscribe(std::move(sub));
    if (subscriptionId) *subscriptionId = id;
    return Status::OK;
}

Status InBandAccessor::unsubscribe(SubscriptionId subscriptionId) {
    core_->store.check("InBandAccessor::unsubscribe");
    using detail::SubKind;
    return core_->store.unsubscribe(subscriptionId, core_->id,
                                    {SubKind::Channels, SubKind::DeviceAdded, SubKind::DeviceRemoved, SubKind::Alarms})
               ? Status::OK
               : Status::NOT_FOUND;
}

// --- OobAccessor -----------------------------------------------------------------------------

qwz::proto::toolkitStruct OobAccessor::get(const std::string& key) {
    core_->store.check("OobAccessor::get");
    return core_->store.record(key);
}

Status OobAccessor::subscribe(const std::string& key, KeyCallback callback, SubscriptionId* subscriptionId) {
    core_->store.check("OobAccessor::subscribe");
    if (!callback) return Status::INVALID_ARGUMENT;
    auto sub = std::make_shared<detail::Sub>();
    sub->owner = core_->id;
    sub->kind = detail::SubKind::Record;
    sub->name = key;
    sub->keyCb = std::move(callback);
    SubscriptionId id = core_->store.subscribe(std::move(sub));
    if (subscriptionId) *subscriptionId = id;
    return Status::OK;
}

Status OobAccessor::unsubscribe(SubscriptionId subscriptionId) {
    core_->store.check("OobAccessor::unsubscribe");
    return core_->store.unsubscribe(subscriptionId, core_->id, {detail::SubKind::Record}) ? Status::OK
                                                                                          : Status::NOT_FOUND;
}

// --- DataAlarms ------------------------------------------------------------------------------

std::vector<qwz::CAlarmUpdate> DataAlarms::getActive(DeviceId deviceId, bool /*includeChildren*/) {
    core_->store.check("DataAlarms::getActive");
    return core_->store.alarms(deviceId);
}

}  // namespace vrxapi
