// A library of broker types for the broker tests: the test loads it, hands its objects to a
// broker and unloads it again.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <qvn/cloudmanager/common/Broker.h>

namespace {

using qvn::cloudmanager::common::Broker;
using qvn::cloudmanager::common::IMessage;
using qvn::common::TValue;

class LibraryMessage : public IMessage {
public:
    explicit LibraryMessage(std::string text) : value_(std::move(text)) {}
    std::string type() const override { return "library"; }
    std::unique_ptr<IMessage> clone() const override { return std::make_unique<LibraryMessage>(*this); }
    std::string toString() const override { return std::get<std::string>(value_); }
    const TValue& value() const override { return value_; }

private:
    TValue value_;
};

class LibrarySubscriber : public Broker::Subscriber {
public:
    explicit LibrarySubscriber(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
    void onMessage(const std::string& topic, std::shared_ptr<IMessage> message) override {
        sink_("library " + topic + " " + (message ? message->toString() : std::string("<empty>")));
    }

private:
    std::function<void(const std::string&)> sink_;
};

class LibraryReplier : public Broker::RequestSubscriber {
public:
    Broker::Reply onRequest(const std::string& topic, const TValue&) override { return Broker::Reply(TValue(topic)); }
    void onRequestAsync(const std::string& topic, const TValue&, Broker::ReplyCallback reply) override {
        reply(Broker::Reply(TValue(topic)));
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IMessage* brokerTypesMessage(const char* text) {
    return new LibraryMessage(text);
}

extern "C" __attribute__((visibility("default"))) Broker::Subscriber* brokerTypesSubscriber(
    std::function<void(const std::string&)>* sink) {
    return new LibrarySubscriber(*sink);
}

extern "C" __attribute__((visibility("default"))) Broker::RequestSubscriber* brokerTypesReplier() {
    return new LibraryReplier();
}
