#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <qvn/common/Result.h>
#include <qvn/common/TValue.h>

namespace qvn::cloudmanager::common {

// A message travelling through the broker. The broker never changes a message; it is shared
// between the retained slot and the deliveries.
class IMessage {
public:
    virtual ~IMessage() = default;
    // A short name of the message's kind.
    virtual std::string type() const = 0;
    virtual std::unique_ptr<IMessage> clone() const = 0;
    virtual std::string toString() const = 0;
    // May be an empty (valueless) TValue.
    virtual const qvn::common::TValue& value() const = 0;
};

// Publish/subscribe and request/reply switchboard shared by the plug-ins. Topic table changes and
// deliveries run on the broker's single callback thread, requests on the caller's thread.
class Broker {
public:
    using Reply = qvn::common::Result<qvn::common::TValue, std::string>;
    using ReplyCallback = std::function<void(Reply)>;

    // The objects a plug-in subscribes carry no data of the broker's (plug-ins built separately
    // rely on their layout: a virtual table and nothing else); what the broker keeps about a
    // subscriber lives inside the broker, found by the object's address.
    //
    // When a plug-in may delete a subscriber: once no call to it runs and none can start any more.
    // - Subscriber: once `unsubscribe` has returned for every topic it was subscribed to (its task
    //   ran on the callback thread after any delivery to it, and no delivery starts afterwards), or
    //   the removals queued by `unsubscribeAsync` have run (for example `waitForIdle` has returned
    //   true since).
    // - RequestSubscriber: once `unsubscribeRequest` has returned (or the removal queued by
    //   `unsubscribeRequestAsync` has run) and every `request` to its topic that began before has
    //   returned. `unsubscribeRequest` does not wait for those: a request running on another thread
    //   may be waiting for the caller (a lock the caller holds, or a request the caller's own
    //   `onRequest` serves). `onRequestAsync` runs on the callback thread; none runs or starts
    //   once the removal has run.
    //
    // What the broker still guards when a subscriber is deleted while subscribed (a fault of the
    // plug-in) and its destruction reaches the destructor below (the library's): from that point
    // on the object is never called again, and its entries go in every broker, as its removals
    // would (queued behind the tasks so far; they no longer count in the statistics); a request to
    // its topic fails as after its removal. Its memory is not released while
    // a delivery or request to it runs on another thread; one that runs on the destroying thread
    // itself (an object deleted from inside its own callback) is not waited for. The destructors
    // that run before that point cannot be guarded: each of them, this one's first instructions
    // included, turns the object into an object of its own class, so a delivery or request that
    // runs or starts meanwhile reaches a half-destroyed object, and once only this base is left
    // the process ends with "pure virtual method called" (a class whose own destructor is trivial
    // is no exception: deleted during a flood of publishes, it ends so). A plug-in whose
    // declaration of this class defines the destructor inline cannot count on any of this
    // (whether its objects reach the library's destructor is up to its compiler and the loader);
    // when they do not, the broker goes on calling the freed object.
    class Subscriber {
    public:
        Subscriber() = default;
        Subscriber(const Subscriber&) = default;
        Subscriber& operator=(const Subscriber&) = default;
        virtual ~Subscriber();
        // `message` is empty after the one-argument publish.
        virtual void onMessage(const std::string& topic, std::shared_ptr<IMessage> message) = 0;
    };

    // As for Subscriber.
    class RequestSubscriber {
    public:
        RequestSubscriber() = default;
        RequestSubscriber(const RequestSubscriber&) = default;
        RequestSubscriber& operator=(const RequestSubscriber&) = default;
        virtual ~RequestSubscriber();
        // Runs on the requesting thread, without any broker lock held.
        virtual Reply onRequest(const std::string& topic, const qvn::common::TValue& value) = 0;
        // Runs on the callback thread; answer by calling `reply` once, from any thread.
        virtual void onRequestAsync(const std::string& topic, const qvn::common::TValue& value,
                                    ReplyCallback reply) = 0;
    };

    struct Statistics {
        std::uint32_t topics = 0;
        std::uint32_t subscriptions = 0;
        std::uint32_t requestSubscriptions = 0;
        std::uint32_t tasks = 0;
    };

    Broker();
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Queued on the callback thread and waited for; refused (std::runtime_error) when called on
    // the callback thread itself. An exception of the task is rethrown here. Each returns once its
    // task has run, behind every task queued before it, deliveries included: a caller must not
    // hold a lock that `onMessage` or `onRequestAsync` may be waiting for.
    void subscribe(const std::string& topic, Subscriber* subscriber);
    void unsubscribe(const std::string& topic, Subscriber* subscriber);
    void subscribeRequest(const std::string& topic, RequestSubscriber* subscriber);
    // Does not wait for requests to `subscriber` running on other threads (see above).
    void unsubscribeRequest(const std::string& topic, RequestSubscriber* subscriber);

    // Queued without waiting; a failure of the task is dropped.
    void subscribeAsync(const std::string& topic, Subscriber* subscriber);
    void unsubscribeAsync(const std::string& topic, Subscriber* subscriber);
    void subscribeRequestAsync(const std::string& topic, RequestSubscriber* subscriber);
    void unsubscribeRequestAsync(const std::string& topic, RequestSubscriber* subscriber);

    void publish(const std::string& topic, std::unique_ptr<IMessage> message, bool retain);
    // Publishes an empty, retained message.
    void publish(const std::string& topic);

    Reply request(const std::string& topic, const qvn::common::TValue& value);
    void performRequestAsync(const std::string& topic, const qvn::common::TValue& value,
                             ReplyCallback callback);

    // Run on the callback thread (queued and waited for from other threads, behind the tasks
    // queued before, as the waiting subscription operations are).
    std::shared_ptr<IMessage> getLastMessage(const std::string& topic);
    std::string toString();
    Statistics getStatistics();

    // Waits up to one second for the callback thread to have nothing to do; true when idle.
    bool waitForIdle();
    // The same with a limit of the caller's choice.
    bool waitForIdle(std::chrono::milliseconds timeout);

    // For the daemon only, before it unloads a plug-in library: runs every task queued so far,
    // then drops exactly what points into the library's code: the subscribers and request
    // subscribers whose class the library defines (as they were when they subscribed) and the
    // retained messages whose class it defines. The library is named by any address inside it
    // (for example the type information of an object it made). Then waits until no request to a
    // dropped request subscriber runs on another thread. Everything else stays. Returns what was
    // dropped (`topics`: the topics that went away with it). When the address lies in no loaded
    // module, everything is dropped, so that nothing can outlive the code it needs.
    // Refused on the callback thread (std::runtime_error), like the waiting subscriptions.
    Statistics releaseLibrary(const void* addressInLibrary);

    // Runs every task queued so far, then drops every topic with its subscribers, request
    // subscriber and retained message. Returns the statistics as they were before the drop.
    // Refused on the callback thread (std::runtime_error): a delivery in progress still uses the
    // topic it would free.
    Statistics reset();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qvn::cloudmanager::common
