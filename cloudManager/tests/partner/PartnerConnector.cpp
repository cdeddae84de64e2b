// Connector plug-in built against CloudPluginInterfaces.h only. Once started, its own thread
// subscribes to "partner/commands"; when the data model's "hello" arrives it asks "partner/ask"
// (synchronously and asynchronously), publishes on "partner/telemetry", reads the broker's
// state, tells the daemon that the settings changed and finally asks it to stop. Its
// subscription is taken back in stop().
//
// With TARNWICK_PARTNER_CASE set, its thread instead plays one case of request subscribers removed
// while requests to them run, journals how it ended and leaves the stop to the daemon's signal:
// - "cross": two request subscribers each remove the other from inside their own onRequest,
//   while both requests run;
// - "locked": onRequest takes the plug-in's mutex while another thread of the plug-in removes the
//   subscriber holding that mutex.

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "CloudPluginInterfaces.h"
#include "PartnerSupport.h"

namespace {

using namespace qvn::cloudmanager;
using common::Broker;
using common::IMessage;
using common::db::IDbSettings;
using common::db::IDbSettingsAccessor;
using common::db::ISettingsChangeObserver;
using qvn::common::TValue;

class Settings : public IDbSettings {
public:
    bool isEnabled() const override { return true; }
};

class SettingsAccessor : public IDbSettingsAccessor {
public:
    std::shared_ptr<IDbSettings> getSettings() override {
        partner::journal("settings.getSettings");
        return std::make_shared<Settings>();
    }
    void store(const IDbSettings&) override {}
    void addObserver(ISettingsChangeObserver* observer) override {
        std::lock_guard<std::mutex> lock(mutex_);
        observers_.insert(observer);
        partner::journal("settings.addObserver");
    }
    void removeObserver(ISettingsChangeObserver* observer) override {
        std::lock_guard<std::mutex> lock(mutex_);
        observers_.erase(observer);
        partner::journal("settings.removeObserver");
    }
    void changed() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (ISettingsChangeObserver* observer : observers_) {
            observer->onSettingsChanged();
        }
    }

private:
    std::mutex mutex_;
    std::set<ISettingsChangeObserver*> observers_;
};

class SettingsAccessorFactory : public ISettingsAccessorFactory {
public:
    std::unique_ptr<IDbSettingsAccessor> create(const std::string& name, const CipherConfig& cipher) override {
        partner::journal("settingsFactory.create " + name + " cipher=" + cipher.cipherLibPath + "|" +
                         cipher.cipherName);
        return std::make_unique<SettingsAccessor>();
    }
};

// A one-shot signal between the callback thread and the connector's thread.
class Flag {
public:
    void raise() {
        std::lock_guard<std::mutex> lock(mutex_);
        raised_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool raised_ = false;
};

class CommandListener : public Broker::Subscriber {
public:
    void onMessage(const std::string& topic, std::shared_ptr<IMessage> message) override {
        partner::journal("connector.onMessage " + topic + " " + (message ? message->toString() : "<none>"));
        hello.raise();
    }
    Flag hello;
};

// Lets a number of threads go on only once all of them have arrived.
class Meeting {
public:
    explicit Meeting(int count) : left_(count) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--left_ == 0) {
            cv_.notify_all();
        }
        cv_.wait(lock, [this] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int left_;
};

std::string replyText(const Broker::Reply& reply) {
    return reply.ok() ? std::get<std::string>(reply.value()) : "error " + reply.errorText();
}

// Answers a request only after removing the other request subscriber, once both requests run.
class Crosser : public Broker::RequestSubscriber {
public:
    Crosser(Broker* broker, Meeting& meeting) : broker_(broker), meeting_(meeting) {}
    void setOther(const std::string& topic, Crosser* other) {
        otherTopic_ = topic;
        other_ = other;
    }
    Broker::Reply onRequest(const std::string& topic, const TValue&) override {
        meeting_.arriveAndWait();
        broker_->unsubscribeRequest(otherTopic_, other_);
        partner::journal("cross.removed " + otherTopic_);
        return Broker::Reply(TValue("answered " + topic));
    }
    void onRequestAsync(const std::string&, const TValue&, Broker::ReplyCallback reply) override {
        reply(Broker::Reply::error("not asked"));
    }

private:
    Broker* broker_;
    Meeting& meeting_;
    std::string otherTopic_;
    Crosser* other_ = nullptr;
};

// Takes the plug-in's mutex to answer.
class LockedAnswerer : public Broker::RequestSubscriber {
public:
    explicit LockedAnswerer(std::mutex& pluginMutex) : pluginMutex_(pluginMutex) {}
    Broker::Reply onRequest(const std::string& topic, const TValue&) override {
        entered.raise();
        std::lock_guard<std::mutex> lock(pluginMutex_);
        return Broker::Reply(TValue("answered " + topic));
    }
    void onRequestAsync(const std::string&, const TValue&, Broker::ReplyCallback reply) override {
        reply(Broker::Reply::error("not asked"));
    }
    Flag entered;

private:
    std::mutex& pluginMutex_;
};

std::string describe(const std::vector<Descriptor>& descriptors) {
    std::string text;
    for (const Descriptor& d : descriptors) {
        text += " " + std::to_string(d.number) + ":" + d.text1 + ":" + d.text11 + ":" +
                std::to_string(d.children.size());
        for (std::uint32_t v : d.values) {
            text += ":" + std::to_string(v);
        }
    }
    return text;
}

class Connector : public ICloudConnector {
public:
    explicit Connector(const ConnectorContext& context)
        : broker_(context.broker), accessor_(std::dynamic_pointer_cast<SettingsAccessor>(context.settingsAccessor)) {
        partner::journal("connector.context descriptors" + describe(*context.descriptors) +
                         " verify=" + std::to_string(context.tlsConfiguration->shouldVerifyServer ? 1 : 0) +
                         " cipher=" + context.cipherConfig->cipherLibPath + "|" + context.cipherConfig->cipherName);
    }
    ~Connector() override { partner::journal("connector.destroy"); }

    void start() override {
        partner::journal("connector.start");
        thread_ = std::thread([this] { run(); });
    }
    void shutdown() override { partner::journal("connector.shutdown"); }
    void stop() override {
        if (thread_.joinable()) {
            thread_.join();
        }
        broker_->unsubscribe("partner/commands", &listener_);
        partner::journal("connector.stop");
    }
    void setObserver(ICloudConnectorObserver* observer) override { observer_ = observer; }

private:
    void run() {
        if (const char* name = std::getenv("TARNWICK_PARTNER_CASE")) {
            const std::string chosen = name;
            if (chosen == "cross") {
                runCross();
            } else if (chosen == "locked") {
                runLocked();
            }
            return;
        }
        broker_->subscribe("partner/commands", &listener_);
        listener_.hello.wait();

        const Broker::Reply reply = broker_->request("partner/ask", TValue(std::string("ping")));
        partner::journal("connector.reply " + (reply.ok() ? std::get<std::string>(reply.value()) : reply.errorText()));

        Flag answered;
        broker_->performRequestAsync("partner/ask", TValue(std::string("async")), [&answered](Broker::Reply r) {
            partner::journal("connector.asyncReply " + (r.ok() ? std::get<std::string>(r.value()) : r.errorText()));
            answered.raise();
        });
        answered.wait();

        broker_->publish("partner/telemetry", std::make_unique<partner::TextMessage>("42"), false);
        std::string table = broker_->toString();
        for (char& c : table) {
            c = c == '\n' ? '|' : c;
        }
        partner::journal("connector.brokerText " + table);
        const std::shared_ptr<IMessage> last = broker_->getLastMessage("partner/commands");
        partner::journal("connector.lastMessage " + (last ? last->toString() : "<none>"));
        const Broker::Statistics stats = broker_->getStatistics();
        partner::journal("connector.statistics " + std::to_string(stats.topics) + " " +
                         std::to_string(stats.subscriptions) + " " + std::to_string(stats.requestSubscriptions));

        if (accessor_) {
            accessor_->changed();
        }
        partner::journal("connector.done");
        observer_->triggerAction(1);
    }

    void runCross() {
        Meeting both(2);
        Crosser a(broker_, both);
        Crosser b(broker_, both);
        a.setOther("partner/cross/b", &b);
        b.setOther("partner/cross/a", &a);
        broker_->subscribeRequest("partner/cross/a", &a);
        broker_->subscribeRequest("partner/cross/b", &b);
        std::string second;
        std::thread other([&] { second = replyText(broker_->request("partner/cross/b", TValue(std::string("x")))); });
        const std::string first = replyText(broker_->request("partner/cross/a", TValue(std::string("x"))));
        other.join();
        partner::journal("cross.reply " + first);
        partner::journal("cross.reply " + second);
        finishCase("cross");
    }

    void runLocked() {
        std::mutex pluginMutex;
        LockedAnswerer answerer(pluginMutex);
        broker_->subscribeRequest("partner/locked", &answerer);
        std::string reply;
        std::thread requester;
        {
            std::lock_guard<std::mutex> lock(pluginMutex);
            requester = std::thread(
                [&] { reply = replyText(broker_->request("partner/locked", TValue(std::string("x")))); });
            answerer.entered.wait();
            broker_->unsubscribeRequest("partner/locked", &answerer);
            partner::journal("locked.removed");
        }
        requester.join();
        partner::journal("locked.reply " + reply);
        finishCase("locked");
    }

    // The request subscriptions left: the data model's one only.
    void finishCase(const std::string& name) {
        const Broker::Statistics stats = broker_->getStatistics();
        partner::journal(name + ".requestSubscriptions " + std::to_string(stats.requestSubscriptions));
        partner::journal(name + ".done");
    }

    Broker* broker_;
    std::shared_ptr<SettingsAccessor> accessor_;
    ICloudConnectorObserver* observer_ = nullptr;
    CommandListener listener_;
    std::thread thread_;
};

class ConnectorFactory : public ICloudConnectorFactory {
public:
    std::unique_ptr<ICloudConnector> create(qvn::vrxapi::connectors::ConnectorFactory*,
                                            const ConnectorContext& context) override {
        return std::make_unique<Connector>(context);
    }
};

class Plugin : public IConnectorPlugin {
public:
    Plugin() { partner::journal("connectorPlugin.load"); }
    ~Plugin() override { partner::journal("connectorPlugin.unload"); }

    std::unique_ptr<ICloudConnectorFactory> createConnectorFactory() override {
        return std::make_unique<ConnectorFactory>();
    }
    std::unique_ptr<ISettingsAccessorFactory> createSettingsAccessorFactory() override {
        return std::make_unique<SettingsAccessorFactory>();
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* qvnCommonPluginCreateRoot() {
    IConnectorPlugin* root = new Plugin();
    return root;
}

extern "C" __attribute__((visibility("default"))) void qvnCommonPluginDestroyRoot(void* root) {
    delete static_cast<IConnectorPlugin*>(root);
}
