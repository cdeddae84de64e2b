// Data-model plug-in built against CloudPluginInterfaces.h only. It answers requests on
// "partner/ask", listens on "partner/telemetry", and once activated publishes a retained "hello"
// on "partner/commands" for the connector. It takes its subscriptions back in
// unsubscribeDependencies.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CloudPluginInterfaces.h"
#include "PartnerSupport.h"

namespace {

using namespace qvn::cloudmanager;
using common::Broker;
using common::IMessage;
using qvn::common::TValue;

class Listener : public Broker::Subscriber {
public:
    void onMessage(const std::string& topic, std::shared_ptr<IMessage> message) override {
        partner::journal("dataModel.onMessage " + topic + " " + (message ? message->toString() : "<none>"));
    }
};

class Answerer : public Broker::RequestSubscriber {
public:
    Broker::Reply onRequest(const std::string& topic, const TValue& value) override {
        partner::journal("dataModel.onRequest " + topic + " " + std::get<std::string>(value));
        return Broker::Reply(TValue("pong:" + std::get<std::string>(value)));
    }
    void onRequestAsync(const std::string& topic, const TValue& value, Broker::ReplyCallback reply) override {
        partner::journal("dataModel.onRequestAsync " + topic + " " + std::get<std::string>(value));
        reply(Broker::Reply(TValue("later:" + std::get<std::string>(value))));
    }
};

class DataModel : public IDataModel {
public:
    void deinit() override { partner::journal("dataModel.deinit"); }
    void init() override { partner::journal("dataModel.init"); }
    void connect() override { partner::journal("dataModel.connect"); }
    void start() override { partner::journal("dataModel.start"); }
    void stop() override { partner::journal("dataModel.stop"); }
    ~DataModel() override { partner::journal("dataModel.destroy"); }
};

Descriptor descriptor(std::uint32_t number, const std::string& name) {
    Descriptor d{};
    d.number = number;
    d.text1 = name;
    d.text11 = name + ".default";
    d.values = {number, number + 100};
    return d;
}

class Factory : public IDataModelFactory {
public:
    std::unique_ptr<IDataModel> create(Broker* broker, qvn::vrxapi::connectors::ConnectorFactory*,
                                       ICloudConnectorObserver* observer) override {
        partner::journal(std::string("dataModelFactory.create broker=") + (broker ? "1" : "0") +
                         " observer=" + (observer ? "1" : "0"));
        return std::make_unique<DataModel>();
    }
    std::vector<Descriptor> getDescriptors(qvn::vrxapi::connectors::ConnectorFactory*) override {
        std::vector<Descriptor> result{descriptor(7, "first"), descriptor(8, "second")};
        result[1].children.push_back(descriptor(9, "child"));
        return result;
    }
};

class Plugin : public IDataModelPlugin {
public:
    Plugin() { partner::journal("dataModelPlugin.load"); }
    ~Plugin() override { partner::journal("dataModelPlugin.unload"); }

    IDataModelFactory* getFactory() override { return &factory_; }

    void activate(Dependencies dependencies) override {
        partner::journal("dataModelPlugin.activate");
        dependencies.broker->publish("partner/commands", std::make_unique<partner::TextMessage>("hello"), true);
    }

    void subscribeDependencies(Dependencies dependencies) override {
        broker_ = dependencies.broker;
        broker_->subscribeRequest("partner/ask", &answerer_);
        broker_->subscribe("partner/telemetry", &listener_);
        partner::journal("dataModelPlugin.subscribed");
    }

    void waitForDependencies() override {}

    void unsubscribeDependencies() override {
        broker_->unsubscribe("partner/telemetry", &listener_);
        broker_->unsubscribeRequest("partner/ask", &answerer_);
        const Broker::Statistics left = broker_->getStatistics();
        broker_ = nullptr;
        partner::journal("dataModelPlugin.unsubscribed " + std::to_string(left.topics) + " " +
                         std::to_string(left.subscriptions) + " " + std::to_string(left.requestSubscriptions));
    }

private:
    Factory factory_;
    Broker* broker_ = nullptr;
    Listener listener_;
    Answerer answerer_;
};

}  // namespace

// The loader's root object convention: a create and a destroy function, the root handed over as
// a pointer to the interface.
extern "C" __attribute__((visibility("default"))) void* qvnCommonPluginCreateRoot() {
    IDataModelPlugin* root = new Plugin();
    return root;
}

extern "C" __attribute__((visibility("default"))) void qvnCommonPluginDestroyRoot(void* root) {
    delete static_cast<IDataModelPlugin*>(root);
}
