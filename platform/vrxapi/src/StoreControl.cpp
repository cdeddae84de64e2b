#include <vrxapi/testing/StoreControl.h>

#include <vrxapi/detail/Store.h>

namespace vrxapi::testing {

namespace {
detail::Store& store() { return detail::Store::instance(); }

// A test fills its store through these controls: it needs no scenario.
[[maybe_unused]] const bool allowed = (detail::Store::allowWithoutScenario(), true);
}  // namespace

void StoreControl::reset() { store().reset(); }

void StoreControl::addDevice(const DeviceSpec& spec) {
    store().addDevice(detail::DeviceSpecData{spec.name, spec.id, spec.parent, spec.type, spec.uuid, spec.attributes, {}});
}
void StoreControl::removeDevice(DeviceId id) { store().removeDevice(id); }
void StoreControl::setAttribute(DeviceId id, std::uint32_t attribute, const std::string& text) {
    store().setAttribute(id, attribute, text);
}
void StoreControl::setKey(DeviceId id, const std::string& key, const qvn::common::TValue& value) {
    store().setKey(id, key, value);
}
void StoreControl::removeKey(DeviceId id, const std::string& key) { store().removeKey(id, key); }

ChannelId StoreControl::addChannel(DeviceId device, const std::string& name, std::uint32_t kind,
                                   const qwz::CValue& initial, ChannelId id) {
    return store().addChannel(device, name, kind, initial, id);
}
ChannelId StoreControl::channelId(DeviceId device, const std::string& name) { return store().channelId(device, name); }
void StoreControl::setValue(ChannelId id, const qwz::CValue& value) { store().setValue(id, value); }
void StoreControl::setValue(DeviceId device, const std::string& name, const qwz::CValue& value) {
    ChannelId id = store().channelId(device, name);
    if (id == UNRESOLVED_ID) id = store().addChannel(device, name, value.kind(), qwz::CValue{}, 0);
    store().setValue(id, value);
}
qwz::CValue StoreControl::value(ChannelId id) { return store().value(id); }

void StoreControl::setRecord(const std::string& key, const qwz::proto::toolkitStruct& record) {
    store().setRecord(key, record);
}
void StoreControl::removeRecord(const std::string& key) { store().removeRecord(key); }

void StoreControl::setAlarm(const qwz::CAlarmUpdate& alarm) { store().setAlarm(alarm); }
void StoreControl::clearAlarm(DeviceId device, const std::string& name) { store().clearAlarm(device, name, false); }
void StoreControl::removeAlarm(DeviceId device, const std::string& name) { store().clearAlarm(device, name, true); }

void StoreControl::failOperation(const std::string& operation, const std::string& message, int times) {
    store().failOperation(operation, message, times);
}
void StoreControl::clearFailures() { store().clearFailures(); }

std::vector<JournalEntry> StoreControl::journal() {
    std::vector<JournalEntry> out;
    for (auto& r : store().journal()) out.push_back(JournalEntry{r.client, r.deviceId, r.device, r.channelId, r.channel, r.value});
    return out;
}
void StoreControl::clearJournal() { store().clearJournal(); }
bool StoreControl::waitForWrite(const std::string& device, const std::string& channel,
                                std::chrono::milliseconds timeout) {
    return store().waitForWrite(device, channel, timeout);
}
bool StoreControl::waitIdle(std::chrono::milliseconds timeout) { return store().waitIdle(timeout); }
std::size_t StoreControl::subscriptionCount() { return store().subscriptionCount(); }

void StoreControl::setFreedoms(const std::string& freedoms) { store().setFreedoms(detail::parseFreedoms(freedoms)); }

}  // namespace vrxapi::testing
