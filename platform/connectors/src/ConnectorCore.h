#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <qvn/db/IDbConnector.h>
#include <qvn/vrxapi/connectors/IVrxDataAccessor.h>
#include <vrxapi/detail/Store.h>

namespace qvn::vrxapi::connectors {

// What every connector of this library does, whatever it follows.
class ConnectorCore {
public:
    enum class Target { Channel, Attribute, Key };

    ConnectorCore(Target target, ::vrxapi::DeviceId device, std::string name, std::uint32_t attribute,
                  qvn::db::ConnectorSettings settings, std::shared_ptr<IVrxDataAccessor> dataAccessor,
                  std::string client);
    ~ConnectorCore();

    const std::string& name() const { return name_; }
    bool connect();
    void disconnect();
    bool isConnected() const;
    bool addListener(qvn::db::IDbConnectorListener* listener, qvn::db::ListenerOptions options);
    bool removeListener(qvn::db::IDbConnectorListener* listener);
    std::optional<qvn::common::TValue> getValue();
    bool setValue(const qvn::common::TValue& value);

private:
    ::vrxapi::detail::Store& store_;
    const Target target_;
    const ::vrxapi::DeviceId device_;
    const std::string name_;
    const std::uint32_t attribute_;
    const qvn::db::ConnectorSettings settings_;
    const std::shared_ptr<IVrxDataAccessor> dataAccessor_;
    const std::string client_;
    mutable std::mutex mutex_;
    bool connected_ = false;
    // Set by disconnect (until connect): the listeners are no longer told of changes.
    const std::shared_ptr<std::atomic<bool>> silenced_ = std::make_shared<std::atomic<bool>>(false);
    std::map<qvn::db::IDbConnectorListener*, ::vrxapi::SubscriptionId> listeners_;
};

// A connector over a core, for what has no public class (keyed values).
class CoreConnector : public qvn::db::IDbConnector {
public:
    explicit CoreConnector(std::shared_ptr<ConnectorCore> core) : core_(std::move(core)) {}
    const std::string& getName() const override { return core_->name(); }
    bool connect() override { return core_->connect(); }
    void disconnect() override { core_->disconnect(); }
    bool isConnected() const override { return core_->isConnected(); }
    bool addListener(qvn::db::IDbConnectorListener* l, qvn::db::ListenerOptions o = {}) override {
        return core_->addListener(l, o);
    }
    bool removeListener(qvn::db::IDbConnectorListener* l) override { return core_->removeListener(l); }
    std::optional<qvn::common::TValue> getValue() override { return core_->getValue(); }
    bool setValue(const qvn::common::TValue& v) override { return core_->setValue(v); }

private:
    std::shared_ptr<ConnectorCore> core_;
};

}  // namespace qvn::vrxapi::connectors
