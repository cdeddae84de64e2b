#include <qvn/cloudmanager/common/Broker.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <qvn/common/ThreadPool.h>
#include <qvn/logging/Logger.h>

namespace qvn::cloudmanager::common {

namespace {

// Whether a subscriber object may still be called, and which threads are calling it. Shared by
// the broker's entries for the object, so that an entry outlives the object safely.
class Liveness {
public:
    // True when the object is alive; the call then counts until leave().
    bool enter() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!alive_) {
            return false;
        }
        callers_.push_back(std::this_thread::get_id());
        return true;
    }

    void leave() {
        std::lock_guard<std::mutex> lock(mutex_);
        callers_.erase(std::find(callers_.begin(), callers_.end(), std::this_thread::get_id()));
        left_.notify_all();
    }

    // The object is being destroyed: no call starts any more.
    void end() {
        std::lock_guard<std::mutex> lock(mutex_);
        alive_ = false;
    }

    // Waits for the calls running on other threads. A call on this thread is not waited for: it
    // is the object destroying itself from inside its own callback, or from a call that runs
    // on this thread's stack below the destruction.
    void waitForOtherCallers() {
        const auto self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(mutex_);
        left_.wait(lock, [&] {
            return std::all_of(callers_.begin(), callers_.end(), [&](std::thread::id t) { return t == self; });
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable left_;
    bool alive_ = true;
    std::vector<std::thread::id> callers_;
};

// The subscriber objects (Subscriber or RequestSubscriber parts) that a broker holds or is about
// to hold an entry for, by address: how the library's destructors find what the brokers keep about
// an object destroyed while subscribed. A record lives from the first hold on the object until
// its last hold is given back or the object is destroyed, so that a new object at a freed address
// starts with a record of its own.
class LiveSubscribers {
public:
    // Taken on the caller's thread while the object is alive (a subscription on its way).
    std::shared_ptr<Liveness> claim(const void* object) {
        std::lock_guard<std::mutex> lock(mutex_);
        Record& record = records_[object];
        if (!record.liveness) {
            record.liveness = std::make_shared<Liveness>();
        }
        ++record.holds;
        return record.liveness;
    }

    // One more hold on the record of that object life, as long as the record is there (it is not
    // once the object is being destroyed).
    bool share(const void* object, const std::shared_ptr<Liveness>& liveness) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = records_.find(object);
        if (it == records_.end() || it->second.liveness != liveness) {
            return false;
        }
        ++it->second.holds;
        return true;
    }

    // The object's record, empty when no broker holds or is about to hold an entry for it.
    std::shared_ptr<Liveness> find(const void* object) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = records_.find(object);
        return it == records_.end() ? nullptr : it->second.liveness;
    }

    // A hold taken with `liveness` is given back.
    void release(const void* object, const std::shared_ptr<Liveness>& liveness) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = records_.find(object);
        if (it != records_.end() && it->second.liveness == liveness && --it->second.holds == 0) {
            records_.erase(it);
        }
    }

    // The object is being destroyed: its record goes (a new object at the address starts a record
    // of its own) and is returned, ended: the object is never called again. Empty when no broker
    // holds or is about to hold an entry for it.
    std::shared_ptr<Liveness> destroyed(const void* object) {
        std::shared_ptr<Liveness> liveness;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = records_.find(object);
            if (it == records_.end()) {
                return nullptr;
            }
            liveness = std::move(it->second.liveness);
            records_.erase(it);
        }
        liveness->end();
        return liveness;
    }

private:
    struct Record {
        std::shared_ptr<Liveness> liveness;
        std::size_t holds = 0;
    };

    std::mutex mutex_;
    std::unordered_map<const void*, Record> records_;
};

LiveSubscribers& liveSubscribers() {
    // Never destroyed: subscribers of static storage may be destroyed after it.
    static LiveSubscribers* const instance = new LiveSubscribers;
    return *instance;
}

// A share in the record of a subscriber object, held by a queued subscription and then by the
// broker's entry for the object, and by a request while it runs; given back to the record when
// its holder goes, whichever way.
class Hold {
public:
    Hold() = default;
    explicit Hold(const void* object)
        : object_(object), liveness_(object == nullptr ? nullptr : liveSubscribers().claim(object)) {}
    // Another share in a record that an entry holds; none when the record has gone.
    Hold(const void* object, const std::shared_ptr<Liveness>& liveness)
        : object_(object), liveness_(liveSubscribers().share(object, liveness) ? liveness : nullptr) {}
    ~Hold() { giveBack(); }
    Hold(Hold&& other) noexcept : object_(other.object_), liveness_(std::move(other.liveness_)) {}
    Hold& operator=(Hold&& other) noexcept {
        if (this != &other) {
            giveBack();
            object_ = other.object_;
            liveness_ = std::move(other.liveness_);
        }
        return *this;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Null for a null object, and once handed on.
    const std::shared_ptr<Liveness>& liveness() const { return liveness_; }

private:
    void giveBack() {
        if (liveness_) {
            liveSubscribers().release(object_, liveness_);
        }
    }

    const void* object_ = nullptr;
    std::shared_ptr<Liveness> liveness_;
};

// One call into a subscriber object, made only while the object is alive.
class Call {
public:
    explicit Call(const std::shared_ptr<Liveness>& liveness) : liveness_(liveness), entered_(liveness->enter()) {}
    ~Call() {
        if (entered_) {
            liveness_->leave();
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    explicit operator bool() const { return entered_; }

private:
    const std::shared_ptr<Liveness> liveness_;
    const bool entered_;
};

const std::shared_ptr<spdlog::logger>& logger() {
    static const std::shared_ptr<spdlog::logger> instance = qvn::logging::getLogger("cloud.core.broker");
    return instance;
}

// The load address of the loaded module (executable or shared library) that holds `address`;
// null when no module holds it.
const void* moduleAt(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0) {
        return nullptr;
    }
    return info.dli_fbase;
}

// The module that defines the class of `object`: its type information lies beside its virtual
// table, in the code that an unloaded library takes with it.
template <typename T>
const void* definingModule(const T* object) {
    return object == nullptr ? nullptr : moduleAt(&typeid(*object));
}

// A subscriber with the module of its class, taken when it subscribed: an orphaned subscriber
// may already be destroyed when its library is unloaded, so it is never looked at again. The
// liveness of its hold (the record of the object's life) tells whether it may still be called.
struct Registration {
    Broker::Subscriber* subscriber;
    const void* module;
    Hold hold;
};

class TopicHandler {
public:
    explicit TopicHandler(std::string topicName) : name(std::move(topicName)) {}

    bool unused() const { return !retained && subscribers.empty() && requestSubscriber == nullptr; }

    // The entry of that object life (a destroyed object's entry may carry the address of a new
    // object); none for an empty record.
    std::vector<Registration>::iterator findSubscriber(const std::shared_ptr<Liveness>& life) {
        if (!life) {
            return subscribers.end();
        }
        return std::find_if(subscribers.begin(), subscribers.end(),
                            [&life](const Registration& r) { return r.hold.liveness() == life; });
    }

    std::string name;
    std::vector<Registration> subscribers;
    Broker::RequestSubscriber* requestSubscriber = nullptr;
    const void* requestSubscriberModule = nullptr;
    Hold requestSubscriberHold;
    std::shared_ptr<IMessage> retained;
};

class ReadLock {
public:
    explicit ReadLock(pthread_rwlock_t& lock) : lock_(lock) { pthread_rwlock_rdlock(&lock_); }
    ~ReadLock() { pthread_rwlock_unlock(&lock_); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    pthread_rwlock_t& lock_;
};

class WriteLock {
public:
    explicit WriteLock(pthread_rwlock_t& lock) : lock_(lock) { pthread_rwlock_wrlock(&lock_); }
    ~WriteLock() { pthread_rwlock_unlock(&lock_); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    pthread_rwlock_t& lock_;
};

std::string noRequestSubscriberText(const std::string& topic) {
    return "Attempt to publish request on " + topic + " that doesn't have any request subscribers";
}

}  // namespace

class Broker::Impl {
public:
    Impl() : pool(std::make_unique<qvn::common::ThreadPool>(1)) {
        std::lock_guard<std::mutex> lk(registryMutex());
        registry().push_back(this);
    }

    ~Impl() {
        {
            // From here on no destroyed subscriber queues its removal on the pool that goes.
            std::lock_guard<std::mutex> lk(registryMutex());
            auto& brokers = registry();
            brokers.erase(std::find(brokers.begin(), brokers.end(), this));
        }
        // No task may run while the table goes away.
        pool.reset();
        pthread_rwlock_destroy(&lock);
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Requests run on the callers' threads; they are recorded while they call a request
    // subscriber so that `reset` and `releaseLibrary`, after which the subscriber's code may be
    // gone, can wait for them. A plain removal does not: the request may be waiting for the
    // remover (its lock, or a request of its own that this one removes in turn).
    struct InFlight {
        const RequestSubscriber* subscriber;
        std::string topic;
        std::thread::id thread;
    };

    class InFlightGuard {
    public:
        InFlightGuard(Impl& impl, std::list<InFlight>::iterator it) : impl_(impl), it_(it) {}
        ~InFlightGuard() {
            std::lock_guard<std::mutex> lk(impl_.inFlightMutex);
            impl_.inFlight.erase(it_);
            impl_.inFlightDone.notify_all();
        }
        InFlightGuard(const InFlightGuard&) = delete;
        InFlightGuard& operator=(const InFlightGuard&) = delete;

    private:
        Impl& impl_;
        std::list<InFlight>::iterator it_;
    };

    bool onCallbackThread() const { return pool->isWorkerThread(std::this_thread::get_id()); }

    void refuseOnCallbackThread(const char* text) const {
        if (onCallbackThread()) {
            SPDLOG_LOGGER_CRITICAL(logger(), "{}", text);
            throw std::runtime_error(text);
        }
    }

    // Runs `f` as a task and waits for it. A failure of the task is thrown again here as a new
    // exception of the same kind and text: the exception object itself never crosses threads.
    template <typename F>
    void runAndWait(F&& f) {
        struct Failure {
            int kind = 0;  // 0 none, 1 invalid_argument, 2 logic_error, 3 runtime_error
            std::string what;
        };
        const Failure failure = pool->async([fn = std::forward<F>(f)]() mutable -> Failure {
                                        try {
                                            fn();
                                            return Failure{};
                                        } catch (const std::invalid_argument& e) {
                                            return Failure{1, e.what()};
                                        } catch (const std::logic_error& e) {
                                            return Failure{2, e.what()};
                                        } catch (const std::exception& e) {
                                            return Failure{3, e.what()};
                                        }
                                    }).get();
        switch (failure.kind) {
            case 1:
                throw std::invalid_argument(failure.what);
            case 2:
                throw std::logic_error(failure.what);
            case 3:
                throw std::runtime_error(failure.what);
            default:
                break;
        }
    }

    template <typename F>
    auto runOnCallbackThread(F&& f) -> decltype(f()) {
        if (onCallbackThread()) {
            return f();
        }
        return pool->async(std::forward<F>(f)).get();
    }

    TopicHandler* findTopic(const std::string& name) {
        auto it = table.find(name);
        return it == table.end() ? nullptr : &it->second;
    }

    TopicHandler& getOrCreateTopic(const std::string& name) {
        auto it = table.find(name);
        if (it == table.end()) {
            WriteLock wl(lock);
            it = table.emplace(name, TopicHandler(name)).first;
        }
        stats.topics = static_cast<std::uint32_t>(table.size());
        return it->second;
    }

    void removeTopicIfUnused(TopicHandler& handler) {
        if (!handler.unused()) {
            return;
        }
        WriteLock wl(lock);
        table.erase(handler.name);
        stats.topics = static_cast<std::uint32_t>(table.size());
    }

    // What a delivery needs of an entry.
    struct Receiver {
        Subscriber* subscriber;
        std::shared_ptr<Liveness> liveness;
    };

    void notify(const TopicHandler& handler, const Receiver& receiver, const std::shared_ptr<IMessage>& message) {
        if (receiver.subscriber == nullptr) {
            return;
        }
        // A subscriber destroyed without unsubscribing keeps its entry but is not called.
        const Call call(receiver.liveness);
        if (!call) {
            return;
        }
        try {
            receiver.subscriber->onMessage(handler.name, message);
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_WARN(logger(), "While processing {} subscriber thrown an exception: {}",
                               message ? message->toString() : std::string("<no message>"), e.what());
        }
    }

    // Requests read the request subscriber under the read lock; its hold is given back after the
    // write lock.
    void dropRequestSubscriber(TopicHandler& handler) {
        Hold gone;
        {
            WriteLock wl(lock);
            handler.requestSubscriber = nullptr;
            handler.requestSubscriberModule = nullptr;
            gone = std::move(handler.requestSubscriberHold);
        }
    }

    void doSubscribe(const std::string& topic, Subscriber* subscriber, Hold& hold) {
        if (!hold.liveness()) {
            return;  // a null subscriber
        }
        // An asynchronous subscription may arrive after the subscriber was destroyed.
        const Call call(hold.liveness());
        if (!call) {
            return;
        }
        TopicHandler& handler = getOrCreateTopic(topic);
        auto& subs = handler.subscribers;
        if (handler.findSubscriber(hold.liveness()) != subs.end()) {
            return;
        }
        subs.push_back(Registration{subscriber, definingModule(subscriber), std::move(hold)});
        if (handler.retained) {
            notify(handler, Receiver{subscriber, subs.back().hold.liveness()}, handler.retained);
        }
        ++stats.subscriptions;
    }

    // `life`: the subscriber's record when the removal was asked for.
    void doUnsubscribe(const std::string& topic, const std::shared_ptr<Liveness>& life) {
        TopicHandler* handler = findTopic(topic);
        if (handler == nullptr) {
            return;
        }
        auto& subs = handler->subscribers;
        auto it = handler->findSubscriber(life);
        const bool present = it != subs.end();
        if (present) {
            subs.erase(it);
        }
        removeTopicIfUnused(*handler);
        if (present) {
            --stats.subscriptions;
        }
    }

    void doSubscribeRequest(const std::string& topic, RequestSubscriber* subscriber, Hold& hold) {
        if (subscriber == nullptr) {
            throw std::invalid_argument("Broker::subscribeRequest: null request subscriber");
        }
        const Call call(hold.liveness());
        if (!call) {
            return;
        }
        TopicHandler& handler = getOrCreateTopic(topic);
        if (handler.requestSubscriber != nullptr) {
            throw std::logic_error(topic + ": attempt to subscribe for Request when another subscriber already set");
        }
        const void* module = definingModule(subscriber);
        {
            WriteLock wl(lock);
            handler.requestSubscriber = subscriber;
            handler.requestSubscriberModule = module;
            handler.requestSubscriberHold = std::move(hold);
        }
        ++stats.requestSubscriptions;
    }

    void doUnsubscribeRequest(const std::string& topic, RequestSubscriber* subscriber) {
        if (subscriber == nullptr) {
            throw std::invalid_argument("Broker::unsubscribeRequest: null request subscriber");
        }
        TopicHandler* handler = findTopic(topic);
        if (handler == nullptr) {
            return;
        }
        if (handler->requestSubscriber != subscriber) {
            throw std::logic_error(topic +
                                   ": attempt to unsubscribe from Request, but the subscriber is not that was set before");
        }
        dropRequestSubscriber(*handler);
        removeTopicIfUnused(*handler);
        --stats.requestSubscriptions;
    }

    void doPublish(const std::string& topic, const std::shared_ptr<IMessage>& message, bool retain) {
        TopicHandler* handler = nullptr;
        if (retain) {
            handler = &getOrCreateTopic(topic);
            handler->retained = message;
        } else {
            handler = findTopic(topic);
            if (handler == nullptr) {
                return;
            }
            handler->retained.reset();
        }
        std::vector<Receiver> receivers;
        receivers.reserve(handler->subscribers.size());
        for (const Registration& r : handler->subscribers) {
            receivers.push_back(Receiver{r.subscriber, r.hold.liveness()});
        }
        for (const Receiver& receiver : receivers) {
            notify(*handler, receiver, message);
        }
        // Looked up again: the deliveries ran plug-in code.
        handler = findTopic(topic);
        if (handler != nullptr) {
            removeTopicIfUnused(*handler);
        }
    }

    void doRequestAsync(const std::string& topic, const qvn::common::TValue& value, const ReplyCallback& callback,
                        RequestSubscriber* subscriber, const std::shared_ptr<Liveness>& liveness) {
        // The subscriber may have been removed (and destroyed) since the request was queued.
        TopicHandler* handler = findTopic(topic);
        if (handler == nullptr || handler->requestSubscriber != subscriber ||
            handler->requestSubscriberHold.liveness() != liveness) {
            callback(Reply::error(noRequestSubscriberText(topic)));
            return;
        }
        const Call call(liveness);
        if (!call) {
            callback(Reply::error(noRequestSubscriberText(topic)));
            return;
        }
        subscriber->onRequestAsync(topic, value, callback);
    }

    std::list<InFlight>::iterator enterRequest(const std::string& topic, RequestSubscriber* subscriber) {
        std::lock_guard<std::mutex> lk(inFlightMutex);
        return inFlight.insert(inFlight.end(), InFlight{subscriber, topic, std::this_thread::get_id()});
    }

    // Waits until no other thread runs a request of `subscriber` on `topic` (any subscriber and
    // topic when `subscriber` is null). Requests of the calling thread itself are not waited for:
    // the caller may be running inside one of them.
    void waitForRequests(const RequestSubscriber* subscriber, const std::string* topic) {
        const auto self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lk(inFlightMutex);
        inFlightDone.wait(lk, [&] {
            return std::none_of(inFlight.begin(), inFlight.end(), [&](const InFlight& f) {
                return f.thread != self && (subscriber == nullptr || (f.subscriber == subscriber && f.topic == *topic));
            });
        });
    }

    // Every broker that exists, for the subscribers' destructors, which know no broker. Never
    // destroyed: subscribers and brokers of static storage may go after it.
    static std::mutex& registryMutex() {
        static std::mutex* const instance = new std::mutex;
        return *instance;
    }
    static std::vector<Impl*>& registry() {
        static std::vector<Impl*>* const instance = new std::vector<Impl*>;
        return *instance;
    }

    // An object of that life was destroyed while some broker still held an entry for it: every
    // broker takes its entries away on its callback thread, behind the tasks queued so far. Only
    // queued, so that the destruction never waits for a callback thread that may be waiting for
    // the destroying thread.
    static void forgetEverywhere(const std::shared_ptr<Liveness>& life) {
        std::lock_guard<std::mutex> lk(registryMutex());
        for (Impl* impl : registry()) {
            impl->pool->asyncNoFuture([impl, life] { impl->doForget(life); });
        }
    }

    // Takes the entries of a destroyed object away as its removals would have.
    void doForget(const std::shared_ptr<Liveness>& life) {
        for (auto it = table.begin(); it != table.end();) {
            TopicHandler& handler = it->second;
            auto& subs = handler.subscribers;
            const auto gone = std::remove_if(subs.begin(), subs.end(),
                                             [&life](const Registration& r) { return r.hold.liveness() == life; });
            stats.subscriptions -= static_cast<std::uint32_t>(subs.end() - gone);
            subs.erase(gone, subs.end());
            if (handler.requestSubscriber != nullptr && handler.requestSubscriberHold.liveness() == life) {
                dropRequestSubscriber(handler);
                --stats.requestSubscriptions;
            }
            if (handler.unused()) {
                WriteLock wl(lock);
                it = table.erase(it);
            } else {
                ++it;
            }
        }
        stats.topics = static_cast<std::uint32_t>(table.size());
    }

    Statistics currentStatistics() const {
        Statistics copy = stats;
        copy.tasks = static_cast<std::uint32_t>(pool->tasks().first);
        return copy;
    }

    Statistics doReset() {
        const Statistics before = currentStatistics();
        std::map<std::string, TopicHandler> dropped;
        {
            WriteLock wl(lock);
            dropped.swap(table);
        }
        stats.topics = 0;
        stats.subscriptions = 0;
        stats.requestSubscriptions = 0;
        // `dropped` releases the retained messages and gives its entries' holds back here, on the
        // callback thread.
        return before;
    }

    struct DroppedRequest {
        RequestSubscriber* subscriber;
        std::string topic;
    };

    // Drops what belongs to `module` (everything when it is null) and returns the counts of what
    // went; the removed request subscribers are added to `requests`.
    Statistics doRelease(const void* module, std::vector<DroppedRequest>& requests) {
        const auto belongs = [module](const void* owner) { return module == nullptr || owner == module; };
        Statistics dropped;
        for (auto it = table.begin(); it != table.end();) {
            TopicHandler& handler = it->second;
            auto& subs = handler.subscribers;
            const auto kept = std::remove_if(subs.begin(), subs.end(),
                                             [&](const Registration& r) { return belongs(r.module); });
            dropped.subscriptions += static_cast<std::uint32_t>(subs.end() - kept);
            subs.erase(kept, subs.end());
            if (handler.requestSubscriber != nullptr && belongs(handler.requestSubscriberModule)) {
                requests.push_back(DroppedRequest{handler.requestSubscriber, handler.name});
                dropRequestSubscriber(handler);
                ++dropped.requestSubscriptions;
            }
            if (handler.retained && belongs(definingModule(handler.retained.get()))) {
                // The message's destructor is the library's code: it runs now, while it is loaded.
                handler.retained.reset();
            }
            if (handler.unused()) {
                WriteLock wl(lock);
                it = table.erase(it);
                ++dropped.topics;
            } else {
                ++it;
            }
        }
        stats.topics = static_cast<std::uint32_t>(table.size());
        stats.subscriptions -= dropped.subscriptions;
        stats.requestSubscriptions -= dropped.requestSubscriptions;
        return dropped;
    }

    std::map<std::string, TopicHandler> table;
    std::unique_ptr<qvn::common::ThreadPool> pool;
    Statistics stats;
    pthread_rwlock_t lock = PTHREAD_RWLOCK_INITIALIZER;

    std::mutex inFlightMutex;
    std::condition_variable inFlightDone;
    std::list<InFlight> inFlight;
};

namespace {

// What the brokers keep about an object destroyed while subscribed ends here (see Broker.h for
// what that covers and what it cannot).
void endLife(const void* object) {
    const std::shared_ptr<Liveness> life = liveSubscribers().destroyed(object);
    if (!life) {
        return;  // unsubscribed everywhere: nothing to do
    }
    Broker::Impl::forgetEverywhere(life);
    // The memory must not go while another thread is inside a call to the object.
    life->waitForOtherCallers();
}

}  // namespace

// The library's destructors.
Broker::Subscriber::~Subscriber() {
    endLife(this);
}

Broker::RequestSubscriber::~RequestSubscriber() {
    endLife(this);
}

Broker::Broker() : impl_(std::make_unique<Impl>()) {}

Broker::~Broker() = default;

// The subscribing operations claim the object on the caller's thread, where it is known to be
// alive: the queued task must not take a destroyed object for a new one at the same address.
void Broker::subscribe(const std::string& topic, Subscriber* subscriber) {
    impl_->refuseOnCallbackThread("Calling synchronous Broker::subscribe from callback thread");
    impl_->runAndWait([this, &topic, subscriber, hold = Hold(subscriber)]() mutable {
        impl_->doSubscribe(topic, subscriber, hold);
    });
}

void Broker::unsubscribe(const std::string& topic, Subscriber* subscriber) {
    impl_->refuseOnCallbackThread("Calling synchronous Broker::unsubscribe from callback thread");
    impl_->runAndWait([this, &topic, life = liveSubscribers().find(subscriber)] { impl_->doUnsubscribe(topic, life); });
}

void Broker::subscribeRequest(const std::string& topic, RequestSubscriber* subscriber) {
    impl_->refuseOnCallbackThread("Calling synchronous Broker::subscribeRequest from callback thread");
    impl_->runAndWait([this, &topic, subscriber, hold = Hold(subscriber)]() mutable {
        impl_->doSubscribeRequest(topic, subscriber, hold);
    });
}

void Broker::unsubscribeRequest(const std::string& topic, RequestSubscriber* subscriber) {
    impl_->refuseOnCallbackThread("Calling synchronous Broker::unsubscribeRequest from callback thread");
    impl_->runAndWait([this, &topic, subscriber] { impl_->doUnsubscribeRequest(topic, subscriber); });
}

void Broker::subscribeAsync(const std::string& topic, Subscriber* subscriber) {
    impl_->pool->asyncNoFuture([this, topic, subscriber, hold = Hold(subscriber)]() mutable {
        impl_->doSubscribe(topic, subscriber, hold);
    });
}

void Broker::unsubscribeAsync(const std::string& topic, Subscriber* subscriber) {
    impl_->pool->asyncNoFuture(
        [this, topic, life = liveSubscribers().find(subscriber)] { impl_->doUnsubscribe(topic, life); });
}

void Broker::subscribeRequestAsync(const std::string& topic, RequestSubscriber* subscriber) {
    impl_->pool->asyncNoFuture([this, topic, subscriber, hold = Hold(subscriber)]() mutable {
        impl_->doSubscribeRequest(topic, subscriber, hold);
    });
}

void Broker::unsubscribeRequestAsync(const std::string& topic, RequestSubscriber* subscriber) {
    impl_->pool->asyncNoFuture([this, topic, subscriber] { impl_->doUnsubscribeRequest(topic, subscriber); });
}

void Broker::publish(const std::string& topic, std::unique_ptr<IMessage> message, bool retain) {
    std::shared_ptr<IMessage> shared(std::move(message));
    impl_->pool->asyncNoFuture([this, topic, shared, retain] { impl_->doPublish(topic, shared, retain); });
}

void Broker::publish(const std::string& topic) {
    publish(topic, nullptr, true);
}

Broker::Reply Broker::request(const std::string& topic, const qvn::common::TValue& value) {
    RequestSubscriber* subscriber = nullptr;
    std::shared_ptr<Liveness> liveness;
    Hold running;
    std::list<Impl::InFlight>::iterator entry;
    {
        ReadLock rl(impl_->lock);
        TopicHandler* handler = impl_->findTopic(topic);
        if (handler == nullptr) {
            throw std::logic_error("Trying to perform request on " + topic + " but no request subscribers found");
        }
        subscriber = handler->requestSubscriber;
        if (subscriber == nullptr) {
            throw std::logic_error(noRequestSubscriberText(topic));
        }
        liveness = handler->requestSubscriberHold.liveness();
        // Taken while the entry still holds the object's record: once its removal (under the
        // write lock) has given the entry's hold back, the record stays for this request, so that
        // the object's destruction still finds it and waits for the call below.
        running = Hold(subscriber, liveness);
        // Recorded before the read lock goes, so a drop by `reset` or `releaseLibrary` (under the
        // write lock) either happens before this request saw the subscriber or waits for it.
        entry = impl_->enterRequest(topic, subscriber);
    }
    Impl::InFlightGuard guard(*impl_, entry);
    const Call call(liveness);
    if (!call) {
        throw std::logic_error(noRequestSubscriberText(topic));
    }
    return subscriber->onRequest(topic, value);
}

void Broker::performRequestAsync(const std::string& topic, const qvn::common::TValue& value,
                                 ReplyCallback callback) {
    if (!callback) {
        throw std::logic_error("Invalid reply callback");
    }
    RequestSubscriber* subscriber = nullptr;
    std::shared_ptr<Liveness> liveness;
    {
        ReadLock rl(impl_->lock);
        TopicHandler* handler = impl_->findTopic(topic);
        if (handler == nullptr) {
            throw std::logic_error("Trying to perfrom request on " + topic + " but no request subscribers found");
        }
        subscriber = handler->requestSubscriber;
        liveness = handler->requestSubscriberHold.liveness();
    }
    if (subscriber == nullptr) {
        throw std::logic_error(noRequestSubscriberText(topic));
    }
    impl_->pool->asyncNoFuture([this, callback = std::move(callback), value, topic, subscriber, liveness] {
        impl_->doRequestAsync(topic, value, callback, subscriber, liveness);
    });
}

std::shared_ptr<IMessage> Broker::getLastMessage(const std::string& topic) {
    return impl_->runOnCallbackThread([this, &topic]() -> std::shared_ptr<IMessage> {
        TopicHandler* handler = impl_->findTopic(topic);
        return handler == nullptr ? nullptr : handler->retained;
    });
}

std::string Broker::toString() {
    return impl_->runOnCallbackThread([this]() -> std::string {
        if (impl_->table.empty()) {
            return "No topics !";
        }
        std::string text;
        for (const auto& [name, handler] : impl_->table) {
            if (!handler.retained) {
                continue;
            }
            // Values that cannot be printed (std::any) are left out.
            if (handler.retained->value().index() == 9) {
                continue;
            }
            text += name;
            text += ' ';
            text += handler.retained->toString();
            text += '\n';
        }
        return text;
    });
}

Broker::Statistics Broker::getStatistics() {
    return impl_->runOnCallbackThread([this] { return impl_->currentStatistics(); });
}

bool Broker::waitForIdle() {
    return waitForIdle(std::chrono::seconds(1));
}

bool Broker::waitForIdle(std::chrono::milliseconds timeout) {
    qvn::common::ThreadPool& pool = *impl_->pool;
    if (impl_->onCallbackThread()) {
        return false;  // the running task itself keeps the pool busy
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lk(pool.mutex());
    return pool.idleCondition().wait_until(lk, deadline, [&pool] { return pool._isIdle(); });
}

Broker::Statistics Broker::releaseLibrary(const void* addressInLibrary) {
    impl_->refuseOnCallbackThread("Calling synchronous Broker::releaseLibrary from callback thread");
    const void* module = moduleAt(addressInLibrary);
    Statistics dropped;
    std::vector<Impl::DroppedRequest> requests;
    impl_->runAndWait([this, module, &dropped, &requests] { dropped = impl_->doRelease(module, requests); });
    for (const auto& request : requests) {
        impl_->waitForRequests(request.subscriber, &request.topic);
    }
    return dropped;
}

Broker::Statistics Broker::reset() {
    impl_->refuseOnCallbackThread("Calling synchronous Broker::reset from callback thread");
    Statistics before;
    impl_->runAndWait([this, &before] { before = impl_->doReset(); });
    impl_->waitForRequests(nullptr, nullptr);
    return before;
}

}  // namespace qvn::cloudmanager::common
