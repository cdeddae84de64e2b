// Test connector plug-in: settings accessor factory, settings accessor (with observers) and a
// cloud connector, each journaling the calls it receives and acting as the script says.

#include <atomic>
#include <mutex>
#include <set>

#include <qvn/cloudmanager/IConnectorPlugin.h>
#include <qvn/common/DynamicLibrary.h>

#include "Script.h"

namespace tarnwick::testplugin {

namespace {

using qvn::cloudmanager::CipherConfig;
using qvn::cloudmanager::ConnectorContext;
using qvn::cloudmanager::ICloudConnector;
using qvn::cloudmanager::ICloudConnectorFactory;
using qvn::cloudmanager::ICloudConnectorObserver;
using qvn::cloudmanager::IConnectorPlugin;
using qvn::cloudmanager::ISettingsAccessorFactory;
using qvn::cloudmanager::common::db::IDbSettings;
using qvn::cloudmanager::common::db::IDbSettingsAccessor;
using qvn::cloudmanager::common::db::ISettingsChangeObserver;

class Settings : public IDbSettings {
public:
    explicit Settings(bool enabled) : enabled_(enabled) {}
    bool isEnabled() const override { return enabled_; }

private:
    bool enabled_;
};

class SettingsAccessor : public IDbSettingsAccessor {
public:
    SettingsAccessor() : enabled_(script().enabled), context_(std::make_shared<ActorContext>()) {
        context_->name = "settings";
        context_->subscriber = std::make_shared<JournalSubscriber>("settings");
        context_->setEnabled = [this](bool value) { setEnabled(value); };
        context_->settingsChanged = [this] { notifyObservers(); };
    }

    ~SettingsAccessor() override {
        actor_.drain();
        journal("settings.destroy");
    }

    std::shared_ptr<IDbSettings> getSettings() override {
        const bool value = enabled_.load();
        record("settings.getSettings", std::to_string(value ? 1 : 0), &actor_, context_);
        return std::make_shared<Settings>(value);
    }

    void saveSettings(const IDbSettings& settings) override {
        record("settings.saveSettings", std::to_string(settings.isEnabled() ? 1 : 0));
        setEnabled(settings.isEnabled());
    }

    void addObserver(ISettingsChangeObserver* observer) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            observers_.insert(observer);
        }
        record("settings.addObserver", {}, &actor_, context_);
    }

    void removeObserver(ISettingsChangeObserver* observer) override {
        // Observers are called under the mutex, so none is called once this returns.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            observers_.erase(observer);
        }
        record("settings.removeObserver", {}, &actor_, context_);
    }

    void setEnabled(bool value) { enabled_.store(value); }

    void notifyObservers() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (ISettingsChangeObserver* observer : observers_) {
            observer->onSettingsChanged();
        }
    }

private:
    std::atomic<bool> enabled_;
    std::mutex mutex_;
    std::set<ISettingsChangeObserver*> observers_;
    std::shared_ptr<ActorContext> context_;
    Actor actor_;
};

class SettingsAccessorFactory : public ISettingsAccessorFactory {
public:
    ~SettingsAccessorFactory() override { journal("settingsFactory.destroy"); }

    std::unique_ptr<IDbSettingsAccessor> create(const std::string& name, const CipherConfig& cipher) override {
        record("settingsFactory.create", name + " " + cipher.cipherLibPath + " " + cipher.cipherName);
        return std::make_unique<SettingsAccessor>();
    }
};

class Connector : public ICloudConnector {
public:
    explicit Connector(const ConnectorContext& ctx) : context_(std::make_shared<ActorContext>()) {
        context_->name = "connector";
        context_->broker = ctx.broker;
        context_->subscriber = std::make_shared<JournalSubscriber>("connector");
        auto* accessor = dynamic_cast<SettingsAccessor*>(ctx.settingsAccessor.get());
        if (accessor != nullptr) {
            // The accessor outlives every connector (the daemon and the context hold it).
            context_->setEnabled = [accessor](bool value) { accessor->setEnabled(value); };
            context_->settingsChanged = [accessor] { accessor->notifyObservers(); };
        }
    }

    ~Connector() override {
        actor_.drain();
        journal("connector.destroy");
    }

    void start() override { record("connector.start", {}, &actor_, context_); }

    void shutdown() override {
        record("connector.shutdown", {}, &actor_, context_);
        actor_.drain();
    }

    void stop() override {
        record("connector.stop", {}, &actor_, context_);
        // Once stopped the connector calls neither the broker nor the observer.
        actor_.drain();
    }

    void setObserver(ICloudConnectorObserver* observer) override {
        context_->observer = observer;
        record("connector.setObserver", {}, &actor_, context_);
    }

private:
    std::shared_ptr<ActorContext> context_;
    Actor actor_;
};

class ConnectorFactory : public ICloudConnectorFactory {
public:
    ~ConnectorFactory() override { journal("connectorFactory.destroy"); }

    std::unique_ptr<ICloudConnector> create(qvn::vrxapi::connectors::ConnectorFactory* factory,
                                            const ConnectorContext& context) override {
        std::string details = std::string("factory=") + (factory != nullptr ? "1" : "0");
        details += " accessor=" + std::string(context.settingsAccessor ? "1" : "0");
        details += " descriptors=" + std::to_string(context.descriptors ? context.descriptors->size() : 0);
        if (context.tlsConfiguration != nullptr) {
            details += " verify=" + std::to_string(context.tlsConfiguration->shouldVerifyServer ? 1 : 0);
            details += " ca=" + context.tlsConfiguration->caFilePath;
            details += " ciphers=" + context.tlsConfiguration->allowedCiphers;
        }
        if (context.cipherConfig != nullptr) {
            details += " cipher=" + context.cipherConfig->cipherLibPath + "|" + context.cipherConfig->cipherName;
        }
        record("connectorFactory.create", details);
        return std::make_unique<Connector>(context);
    }
};

class ConnectorPlugin : public IConnectorPlugin {
public:
    ConnectorPlugin() { journal("connectorPlugin.load"); }
    ~ConnectorPlugin() override { journal("connectorPlugin.unload"); }

    std::unique_ptr<ICloudConnectorFactory> createConnectorFactory() override {
        record("connectorPlugin.createConnectorFactory");
        return std::make_unique<ConnectorFactory>();
    }

    std::unique_ptr<ISettingsAccessorFactory> createSettingsAccessorFactory() override {
        record("connectorPlugin.createSettingsAccessorFactory");
        return std::make_unique<SettingsAccessorFactory>();
    }
};

}  // namespace

}  // namespace tarnwick::testplugin

QVN_COMMON_PLUGIN_ROOT(qvn::cloudmanager::IConnectorPlugin, tarnwick::testplugin::ConnectorPlugin)
