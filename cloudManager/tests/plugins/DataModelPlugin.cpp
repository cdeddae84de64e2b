// Test data-model plug-in: root object, data-model factory and data model, each journaling the
// calls it receives and acting as the script says.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <qvn/cloudmanager/IDataModelPlugin.h>
#include <qvn/common/DynamicLibrary.h>

#include "Script.h"

namespace tarnwick::testplugin {

namespace {

using qvn::cloudmanager::Dependencies;
using qvn::cloudmanager::Descriptor;
using qvn::cloudmanager::ICloudConnectorObserver;
using qvn::cloudmanager::IDataModel;
using qvn::cloudmanager::IDataModelFactory;
using qvn::cloudmanager::IDataModelPlugin;
using qvn::cloudmanager::common::Broker;

// The subscribers this library made live until it is unloaded: one the script leaves subscribed
// is an orphan that is still alive, as in a plug-in that forgets to unsubscribe (the broker counts
// it at the end of the cycle and drops it with the library), not a destroyed one, which the broker
// forgets at once.
class KeptSubscribers {
public:
    void keep(std::shared_ptr<JournalSubscriber> subscriber) {
        std::lock_guard<std::mutex> lock(mutex_);
        kept_.push_back(std::move(subscriber));
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        kept_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<JournalSubscriber>> kept_;
};

KeptSubscribers& keptSubscribers() {
    static KeptSubscribers instance;
    return instance;
}

std::shared_ptr<ActorContext> makeContext(const std::string& name, Broker* broker, ICloudConnectorObserver* observer) {
    auto context = std::make_shared<ActorContext>();
    context->name = name;
    context->broker = broker;
    context->observer = observer;
    context->subscriber = std::make_shared<JournalSubscriber>(name);
    keptSubscribers().keep(context->subscriber);
    return context;
}

class DataModel : public IDataModel {
public:
    DataModel(Broker* broker, ICloudConnectorObserver* observer)
        : context_(makeContext("dataModel", broker, observer)) {}

    ~DataModel() override {
        actor_.drain();
        journal("dataModel.destroy");
    }

    void deinit() override {
        record("dataModel.deinit", {}, &actor_, context_);
        actor_.drain();
    }
    void init() override { record("dataModel.init", {}, &actor_, context_); }
    void connect() override { record("dataModel.connect", {}, &actor_, context_); }
    void start() override { record("dataModel.start", {}, &actor_, context_); }
    void stop() override {
        record("dataModel.stop", {}, &actor_, context_);
        actor_.drain();
    }

private:
    std::shared_ptr<ActorContext> context_;
    Actor actor_;
};

class DataModelFactory : public IDataModelFactory {
public:
    std::unique_ptr<IDataModel> create(Broker* broker, qvn::vrxapi::connectors::ConnectorFactory* factory,
                                       ICloudConnectorObserver* observer) override {
        record("dataModelFactory.create", std::string("broker=") + (broker ? "1" : "0") +
                                              " factory=" + (factory ? "1" : "0") +
                                              " observer=" + (observer ? "1" : "0"));
        return std::make_unique<DataModel>(broker, observer);
    }

    std::vector<Descriptor> getDescriptors(qvn::vrxapi::connectors::ConnectorFactory* factory) override {
        record("dataModelFactory.getDescriptors", std::string("factory=") + (factory ? "1" : "0"));
        std::vector<Descriptor> result;
        for (int i = 0; i < script().descriptors; ++i) {
            Descriptor d;
            d.id = static_cast<std::uint32_t>(i + 1);
            d.name = "descriptor" + std::to_string(i + 1);
            result.push_back(d);
        }
        return result;
    }
};

class DataModelPlugin : public IDataModelPlugin {
public:
    DataModelPlugin() { journal("dataModelPlugin.load"); }
    ~DataModelPlugin() override {
        actor_.reset();
        keptSubscribers().clear();
        journal("dataModelPlugin.unload");
    }

    IDataModelFactory* getFactory() override {
        record("dataModelPlugin.getFactory");
        return &factory_;
    }

    void activate(Dependencies dependencies) override {
        record("dataModelPlugin.activate", describe(dependencies), actor_ ? &*actor_ : nullptr, context_);
    }

    void subscribeDependencies(Dependencies dependencies) override {
        // The root acts only between subscribeDependencies and unsubscribeDependencies.
        context_ = makeContext("dataModelPlugin", dependencies.broker, dependencies.observer);
        actor_.emplace();
        record("dataModelPlugin.subscribeDependencies", describe(dependencies), &*actor_, context_);
    }

    void waitForDependencies() override {
        record("dataModelPlugin.waitForDependencies", {}, actor_ ? &*actor_ : nullptr, context_);
        if (actor_) {
            actor_->drain();
        }
    }

    void unsubscribeDependencies() override {
        record("dataModelPlugin.unsubscribeDependencies", {}, actor_ ? &*actor_ : nullptr, context_);
        actor_.reset();
        context_.reset();
    }

private:
    static std::string describe(const Dependencies& d) {
        return std::string("broker=") + (d.broker ? "1" : "0") + " factory=" + (d.connectorFactory ? "1" : "0") +
               " observer=" + (d.observer ? "1" : "0");
    }

    DataModelFactory factory_;
    std::shared_ptr<ActorContext> context_;
    std::optional<Actor> actor_;
};

}  // namespace

}  // namespace tarnwick::testplugin

QVN_COMMON_PLUGIN_ROOT(qvn::cloudmanager::IDataModelPlugin, tarnwick::testplugin::DataModelPlugin)
