#include "ConnectorCore.h"

#include <stdexcept>
#include <vector>

#include <fmt/format.h>

namespace qvn::vrxapi::connectors {

using ::vrxapi::UNRESOLVED_ID;
namespace detail = ::vrxapi::detail;

ConnectorCore::ConnectorCore(Target target, ::vrxapi::DeviceId device, std::string name, std::uint32_t attribute,
                             qvn::db::ConnectorSettings settings, std::shared_ptr<IVrxDataAccessor> dataAccessor,
                             std::string client)
    : store_(detail::Store::instance()),
      target_(target),
      device_(device),
      name_(std::move(name)),
      attribute_(attribute),
      settings_(settings),
      dataAccessor_(std::move(dataAccessor)),
      client_(std::move(client)) {}

ConnectorCore::~ConnectorCore() {
    std::map<qvn::db::IDbConnectorListener*, ::vrxapi::SubscriptionId> listeners;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listeners.swap(listeners_);
    }
    for (auto& [l, id] : listeners) store_.unsubscribe(id);
}

bool ConnectorCore::connect() {
    store_.check("IDbConnector::connect");
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = true;
    *silenced_ = false;
    return true;
}

void ConnectorCore::disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = false;
    *silenced_ = true;
}

bool ConnectorCore::isConnected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

bool ConnectorCore::addListener(qvn::db::IDbConnectorListener* listener, qvn::db::ListenerOptions /*options*/) {
    store_.check("IDbConnector::addListener");
    if (!listener) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (listeners_.count(listener)) return false;
    auto sub = std::make_shared<detail::Sub>();
    sub->kind = detail::SubKind::Watch;
    sub->watch = target_ == Target::Channel     ? detail::WatchKind::Channel
                 : target_ == Target::Attribute ? detail::WatchKind::Attribute
                                                : detail::WatchKind::Key;
    sub->device = device_;
    sub->name = name_;
    sub->attribute = attribute_;
    sub->watchCb = [listener, silenced = silenced_](const std::string& name,
                                                    const std::optional<qvn::common::TValue>& value) {
        if (!*silenced) listener->onDataConnectorChange(name, value);
    };
    listeners_[listener] = store_.subscribe(std::move(sub));
    return true;
}

bool ConnectorCore::removeListener(qvn::db::IDbConnectorListener* listener) {
    ::vrxapi::SubscriptionId id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = listeners_.find(listener);
        if (it == listeners_.end()) return false;
        id = it->second;
        listeners_.erase(it);
    }
    // Outside our lock: this waits for a running notification of that listener.
    store_.unsubscribe(id);
    return true;
}

std::optional<qvn::common::TValue> ConnectorCore::getValue() {
    store_.check("IDbConnector::getValue");
    switch (target_) {
        case Target::Channel: {
            auto id = store_.channelId(device_, name_);
            if (id == UNRESOLVED_ID) return std::nullopt;
            if (dataAccessor_) return dataAccessor_->read(id);
            return detail::toTValue(store_.value(id));
        }
        case Target::Attribute:
            // Always text: an attribute the device lacks reads as the empty text.
            return qvn::common::TValue(std::in_place_index<8>, store_.attribute(device_, attribute_).value_or(""));
        case Target::Key: return store_.key(device_, name_);
    }
    return std::nullopt;
}

bool ConnectorCore::setValue(const qvn::common::TValue& value) {
    store_.check("IDbConnector::setValue");
    switch (target_) {
        case Target::Channel: {
            auto id = store_.channelId(device_, name_);
            if (id == UNRESOLVED_ID)
                throw std::out_of_range(fmt::format("channel '{}' of device {} does not exist", name_, device_));
            if (dataAccessor_) return dataAccessor_->write(id, value);
            // An undefined time clears the channel (toCValue's only empty value).
            store_.write(client_, id, detail::toCValue(value, store_.channelKind(id).value_or(0)), true);
            return true;
        }
        case Target::Attribute: throw std::logic_error("device attribute '" + name_ + "' is read-only");
        case Target::Key: store_.setKey(device_, name_, value); return true;
    }
    return false;
}

}  // namespace qvn::vrxapi::connectors
