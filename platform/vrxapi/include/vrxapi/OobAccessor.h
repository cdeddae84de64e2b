#pragma once

#include <functional>
#include <memory>
#include <string>

#include <qwz/proto/Toolkit.h>
#include <vrxapi/Types.h>

namespace vrxapi {

class ClientCore;

// Keyed configuration records ("DISPLAY_CONFIGURATION", "TIME_SERVICE", ...).
class OobAccessor {
public:
    using KeyCallback = std::function<void(const std::string& key)>;

    OobAccessor(const OobAccessor&) = delete;
    OobAccessor& operator=(const OobAccessor&) = delete;

    // The record; an empty one when the store holds none for the key.
    qwz::proto::toolkitStruct get(const std::string& key);
    // `callback` gets the key after every change of that record (set or removed). The
    // subscription ends with unsubscribe() or when the VrxAccessor is destroyed.
    Status subscribe(const std::string& key, KeyCallback callback, SubscriptionId* subscriptionId = nullptr);
    // Same guarantees as InBandAccessor::unsubscribe, for the subscriptions made through this
    // accessor of this client (NOT_FOUND for any other).
    Status unsubscribe(SubscriptionId subscriptionId);

private:
    friend class VrxAccessor;
    explicit OobAccessor(std::shared_ptr<ClientCore> core) : core_(std::move(core)) {}
    std::shared_ptr<ClientCore> core_;
};

}  // namespace vrxapi
