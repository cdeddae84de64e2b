#pragma once

#include <optional>
#include <string>

#include <qvn/common/TValue.h>
#include <qvn/db/ConnectorSettings.h>
#include <qvn/db/IDbConnectorListener.h>

namespace qvn::db {

// Follows one data-store item (a channel, a keyed value or a device attribute).
// Listeners are told of every change whether or not connect() was called, but not after
// disconnect() (until connect() again).
class IDbConnector {
public:
    virtual ~IDbConnector() = default;

    // The item's name, as passed to the listeners.
    virtual const std::string& getName() const = 0;
    virtual bool connect() = 0;
    virtual void disconnect() = 0;
    virtual bool isConnected() const = 0;

    // Registers a listener (not owned; it must stay alive until removeListener returns). A
    // listener registered twice is called once.
    virtual bool addListener(IDbConnectorListener* listener, ListenerOptions options = {}) = 0;
    // Returns once the listener is no longer being called and never will be again by this
    // connector; callable from inside the listener's own callback.
    virtual bool removeListener(IDbConnectorListener* listener) = 0;

    // The current value; empty when the item holds none.
    virtual std::optional<qvn::common::TValue> getValue() = 0;
    // Writes the value (converted to the channel's kind); throws std::invalid_argument when it
    // cannot be converted, std::logic_error on a read-only item.
    virtual bool setValue(const qvn::common::TValue& value) = 0;
};

}  // namespace qvn::db
