#pragma once

// The cloud daemon's plug-in interfaces as a plug-in maker outside this tree writes them down from
// their published description: names, member order and virtual table order only. Nothing here
// comes from the daemon's own headers; a plug-in built against this file must work with the
// daemon all the same. Only the common value types (TValue, Result) are taken from the common
// library, as any plug-in does.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <qvn/common/Result.h>
#include <qvn/common/TValue.h>

namespace qvn::vrxapi::connectors {
class ConnectorFactory;
}

namespace qvn::cloudmanager {

namespace common {

// Table: destructor (two entries), two entries the broker never calls, toString, value.
class IMessage {
public:
    virtual ~IMessage() = default;
    virtual std::string kind() const = 0;
    virtual std::string debugDump() const = 0;
    virtual std::string toString() const = 0;
    virtual const qvn::common::TValue& value() const = 0;
};

// One member: the pointer to its implementation. The daemon makes it; a plug-in only calls it.
class Broker {
public:
    class Impl;
    using Reply = qvn::common::Result<qvn::common::TValue, std::string>;
    using ReplyCallback = std::function<void(Reply)>;

    // Table: destructor (two entries), onMessage. No data.
    class Subscriber {
    public:
        virtual ~Subscriber() = default;
        virtual void onMessage(const std::string& topic, std::shared_ptr<IMessage> message) = 0;
    };

    // Table: destructor (two entries), onRequest, onRequestAsync. No data.
    class RequestSubscriber {
    public:
        virtual ~RequestSubscriber() = default;
        virtual Reply onRequest(const std::string& topic, const qvn::common::TValue& value) = 0;
        virtual void onRequestAsync(const std::string& topic, const qvn::common::TValue& value,
                                    ReplyCallback reply) = 0;
    };

    struct Statistics {
        std::uint32_t topics;
        std::uint32_t subscriptions;
        std::uint32_t requestSubscriptions;
        std::uint32_t tasks;
    };

    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    void subscribe(const std::string& topic, Subscriber* subscriber);
    void unsubscribe(const std::string& topic, Subscriber* subscriber);
    void subscribeRequest(const std::string& topic, RequestSubscriber* subscriber);
    void unsubscribeRequest(const std::string& topic, RequestSubscriber* subscriber);
    void subscribeAsync(const std::string& topic, Subscriber* subscriber);
    void unsubscribeAsync(const std::string& topic, Subscriber* subscriber);
    void subscribeRequestAsync(const std::string& topic, RequestSubscriber* subscriber);
    void unsubscribeRequestAsync(const std::string& topic, RequestSubscriber* subscriber);
    void publish(const std::string& topic, std::unique_ptr<IMessage> message, bool retain);
    void publish(const std::string& topic);
    Reply request(const std::string& topic, const qvn::common::TValue& value);
    void performRequestAsync(const std::string& topic, const qvn::common::TValue& value, ReplyCallback callback);
    std::shared_ptr<IMessage> getLastMessage(const std::string& topic);
    std::string toString();
    Statistics getStatistics();
    bool waitForIdle();

private:
    std::unique_ptr<Impl> impl;
};

namespace db {

class ISettingsChangeObserver {
public:
    virtual ~ISettingsChangeObserver() = default;
    virtual void onSettingsChanged() = 0;
};

// Table: two leading entries, isEnabled.
class IDbSettings {
public:
    virtual ~IDbSettings() = default;
    virtual bool isEnabled() const = 0;
};

// Table: destructor, getSettings, one entry the daemon never calls, addObserver, removeObserver.
class IDbSettingsAccessor {
public:
    virtual ~IDbSettingsAccessor() = default;
    virtual std::shared_ptr<IDbSettings> getSettings() = 0;
    virtual void store(const IDbSettings& settings) = 0;
    virtual void addObserver(ISettingsChangeObserver* observer) = 0;
    virtual void removeObserver(ISettingsChangeObserver* observer) = 0;
};

}  // namespace db
}  // namespace common

struct TlsConfiguration {
    std::string caFilePath;
    std::string allowedCiphers;
    bool shouldVerifyServer;
};

struct CipherConfig {
    std::string cipherLibPath;
    std::string cipherName;
};

class ICloudConnectorObserver {
public:
    virtual ~ICloudConnectorObserver() = default;
    virtual void triggerAction(int action) = 0;
};

struct Dependencies {
    common::Broker* broker;
    vrxapi::connectors::ConnectorFactory* connectorFactory;
    ICloudConnectorObserver* observer;
};

// A 32-bit value, eleven texts, the children, an ordered set of 32-bit values.
struct Descriptor {
    std::uint32_t number;
    std::string text1, text2, text3, text4, text5, text6, text7, text8, text9, text10, text11;
    std::vector<Descriptor> children;
    std::set<std::uint32_t> values;
};

struct ConnectorContext {
    common::Broker* broker;
    const std::vector<Descriptor>* descriptors;
    std::shared_ptr<common::db::IDbSettingsAccessor> settingsAccessor;
    const TlsConfiguration* tlsConfiguration;
    const CipherConfig* cipherConfig;
};

class ICloudConnector {
public:
    virtual ~ICloudConnector() = default;
    virtual void start() = 0;
    virtual void shutdown() = 0;
    virtual void stop() = 0;
    virtual void setObserver(ICloudConnectorObserver* observer) = 0;
};

class ICloudConnectorFactory {
public:
    virtual ~ICloudConnectorFactory() = default;
    virtual std::unique_ptr<ICloudConnector> create(vrxapi::connectors::ConnectorFactory* factory,
                                                    const ConnectorContext& context) = 0;
};

class ISettingsAccessorFactory {
public:
    virtual ~ISettingsAccessorFactory() = default;
    virtual std::unique_ptr<common::db::IDbSettingsAccessor> create(const std::string& name,
                                                                    const CipherConfig& cipher) = 0;
};

// Table: two leading entries, createConnectorFactory, createSettingsAccessorFactory.
class IConnectorPlugin {
public:
    virtual ~IConnectorPlugin() = default;
    virtual std::unique_ptr<ICloudConnectorFactory> createConnectorFactory() = 0;
    virtual std::unique_ptr<ISettingsAccessorFactory> createSettingsAccessorFactory() = 0;
};

// Table: deinit, init, connect, start, stop, then the destructor.
class IDataModel {
public:
    virtual void deinit() = 0;
    virtual void init() = 0;
    virtual void connect() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual ~IDataModel() = default;
};

// Table: two leading entries, create, getDescriptors.
class IDataModelFactory {
public:
    virtual ~IDataModelFactory() = default;
    virtual std::unique_ptr<IDataModel> create(common::Broker* broker, vrxapi::connectors::ConnectorFactory* factory,
                                               ICloudConnectorObserver* observer) = 0;
    virtual std::vector<Descriptor> getDescriptors(vrxapi::connectors::ConnectorFactory* factory) = 0;
};

// Table: two leading entries, getFactory, activate, subscribeDependencies, waitForDependencies,
// unsubscribeDependencies.
class IDataModelPlugin {
public:
    virtual ~IDataModelPlugin() = default;
    virtual IDataModelFactory* getFactory() = 0;
    virtual void activate(Dependencies dependencies) = 0;
    virtual void subscribeDependencies(Dependencies dependencies) = 0;
    virtual void waitForDependencies() = 0;
    virtual void unsubscribeDependencies() = 0;
};

}  // namespace qvn::cloudmanager
