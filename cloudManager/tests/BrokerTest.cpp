#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <qvn/cloudmanager/common/Broker.h>

namespace qvn::cloudmanager::common {
namespace {

using namespace std::chrono_literals;
using qvn::common::TValue;

class TestMessage : public IMessage {
public:
    explicit TestMessage(TValue value) : value_(std::move(value)) {}
    std::string type() const override { return "test"; }
    std::unique_ptr<IMessage> clone() const override { return std::make_unique<TestMessage>(*this); }
    std::string toString() const override {
        return value_.index() == 8 ? std::get<std::string>(value_) : std::string("<value>");
    }
    const TValue& value() const override { return value_; }

private:
    TValue value_;
};

std::unique_ptr<IMessage> text(const std::string& s) {
    return std::make_unique<TestMessage>(TValue(s));
}

// A one-shot gate a test opens from its own thread.
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lk(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [this] { return open_; });
    }
    bool waitFor(std::chrono::milliseconds t) {
        std::unique_lock<std::mutex> lk(m_);
        return cv_.wait_for(lk, t, [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Shared record of what the subscribers saw, in order.
class Log {
public:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lk(m_);
        lines_.push_back(line);
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lk(m_);
        return lines_;
    }

private:
    std::mutex m_;
    std::vector<std::string> lines_;
};

class Recorder : public Broker::Subscriber {
public:
    Recorder(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    void onMessage(const std::string& topic, std::shared_ptr<IMessage> message) override {
        log_.add(name_ + " " + topic + " " + (message ? message->toString() : std::string("<empty>")));
        if (action) {
            action(topic);
        }
    }
    std::function<void(const std::string&)> action;

private:
    std::string name_;
    Log& log_;
};

class Replier : public Broker::RequestSubscriber {
public:
    Broker::Reply onRequest(const std::string& topic, const TValue& value) override {
        if (onSync) {
            onSync();
        }
        return Broker::Reply(TValue(topic + ":" + std::get<std::string>(value)));
    }
    void onRequestAsync(const std::string& topic, const TValue& value, Broker::ReplyCallback reply) override {
        asyncCalls.fetch_add(1);
        reply(Broker::Reply(TValue(topic + ":" + std::get<std::string>(value))));
    }
    std::function<void()> onSync;
    std::atomic<int> asyncCalls{0};
};

struct Fixture {
    Broker broker;
    Log log;
    Recorder a{"A", log};
    Recorder b{"B", log};
};

struct SemanticsCase {
    const char* name;
    std::function<void(Fixture&)> steps;
    std::vector<std::string> deliveries;
    std::uint32_t topics;
    std::uint32_t subscriptions;
    const char* lastMessage;  // of topic "t"; nullptr: none
};

const SemanticsCase kSemantics[] = {
    {"RetainedThenSubscribe",
     [](Fixture& f) {
         f.broker.publish("t", text("m1"), true);
         f.broker.subscribe("t", &f.a);
     },
     {"A t m1"}, 1, 1, "m1"},
    {"SubscribeTwiceChangesNothing",
     [](Fixture& f) {
         f.broker.publish("t", text("m1"), true);
         f.broker.subscribe("t", &f.a);
         f.broker.subscribe("t", &f.a);
         f.broker.publish("t", text("m2"), true);
     },
     {"A t m1", "A t m2"}, 1, 1, "m2"},
    {"PlainToUnusedTopicIsDropped", [](Fixture& f) { f.broker.publish("t", text("m"), false); }, {}, 0, 0, nullptr},
    {"PlainEndsRetentionAndKeepsSubscribedTopic",
     [](Fixture& f) {
         f.broker.publish("t", text("m1"), true);
         f.broker.subscribe("t", &f.a);
         f.broker.publish("t", text("m2"), false);
     },
     {"A t m1", "A t m2"}, 1, 1, nullptr},
    {"PlainOnRetainedOnlyTopicRemovesIt",
     [](Fixture& f) {
         f.broker.publish("t", text("m1"), true);
         f.broker.publish("t", text("m2"), false);
     },
     {}, 0, 0, nullptr},
    {"OneArgumentPublishDeliversEmptyAndClearsRetained",
     [](Fixture& f) {
         f.broker.publish("t", text("m1"), true);
         f.broker.subscribe("t", &f.a);
         f.broker.publish("t");
     },
     {"A t m1", "A t <empty>"}, 1, 1, nullptr},
    {"DeliveryInSubscriptionOrder",
     [](Fixture& f) {
         f.broker.subscribe("t", &f.b);
         f.broker.subscribe("t", &f.a);
         f.broker.publish("t", text("m"), false);
     },
     {"B t m", "A t m"}, 1, 2, nullptr},
    {"UnsubscribeLastRemovesTopic",
     [](Fixture& f) {
         f.broker.subscribe("t", &f.a);
         f.broker.subscribe("u", &f.a);
         f.broker.unsubscribe("t", &f.a);
         f.broker.unsubscribe("t", &f.a);       // no longer registered
         f.broker.unsubscribe("nowhere", &f.b);  // unknown topic
         f.broker.publish("t", text("m"), false);
     },
     {}, 1, 1, nullptr},
    {"ThrowingSubscriberDoesNotStopOthers",
     [](Fixture& f) {
         f.a.action = [](const std::string&) { throw std::runtime_error("bad subscriber"); };
         f.broker.subscribe("t", &f.a);
         f.broker.subscribe("t", &f.b);
         f.broker.publish("t", text("m"), false);
     },
     {"A t m", "B t m"}, 1, 2, nullptr},
    {"AsyncFormsFromInsideDelivery",
     [](Fixture& f) {
         f.a.action = [&f](const std::string& topic) {
             if (topic == "t") {
                 f.broker.subscribeAsync("u", &f.b);
                 f.broker.unsubscribeAsync("t", &f.a);
             }
         };
         f.broker.subscribe("t", &f.a);
         f.broker.publish("u", text("r"), true);
         f.broker.publish("t", text("m"), false);
     },
     {"A t m", "B u r"}, 1, 1, nullptr},
};

void PrintTo(const SemanticsCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokerSemantics : public ::testing::TestWithParam<SemanticsCase> {};

TEST_P(BrokerSemantics, Run) {
    const SemanticsCase& c = GetParam();
    Fixture f;
    c.steps(f);
    const std::shared_ptr<IMessage> last = f.broker.getLastMessage("t");
    const Broker::Statistics stats = f.broker.getStatistics();
    EXPECT_EQ(c.deliveries, f.log.lines());
    EXPECT_EQ(c.topics, stats.topics);
    EXPECT_EQ(c.subscriptions, stats.subscriptions);
    EXPECT_EQ(0u, stats.requestSubscriptions);
    if (c.lastMessage == nullptr) {
        EXPECT_EQ(nullptr, last);
    } else {
        ASSERT_NE(nullptr, last);
        EXPECT_EQ(c.lastMessage, last->toString());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BrokerSemantics, ::testing::ValuesIn(kSemantics),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrokerToString, EmptyRetainedAndUnprintable) {
    Broker broker;
    EXPECT_EQ("No topics !", broker.toString());

    Log log;
    Recorder a("A", log);
    broker.subscribe("only-subscribers", &a);
    EXPECT_EQ("", broker.toString());

    broker.publish("b", text("two"), true);
    broker.publish("a", text("one"), true);
    broker.publish("c", std::make_unique<TestMessage>(TValue(std::any(42))), true);
    broker.publish("d", std::make_unique<TestMessage>(TValue(7u)), true);
    EXPECT_EQ("a one\nb two\nd <value>\n", broker.toString());
}

struct ErrorCase {
    const char* name;
    std::function<void(Broker&, Replier&, Recorder&)> call;
    const char* what;
    bool logicError;  // otherwise std::runtime_error only
};

const ErrorCase kErrors[] = {
    {"RequestWithoutTopic", [](Broker& b, Replier&, Recorder&) { b.request("t", TValue(std::string("x"))); },
     "Trying to perform request on t but no request subscribers found", true},
    {"RequestWithOnlySubscribers",
     [](Broker& b, Replier&, Recorder& r) {
         b.subscribe("t", &r);
         b.request("t", TValue(std::string("x")));
     },
     "Attempt to publish request on t that doesn't have any request subscribers", true},
    {"AsyncRequestWithoutTopic",
     [](Broker& b, Replier&, Recorder&) { b.performRequestAsync("t", TValue(std::string("x")), [](Broker::Reply) {}); },
     "Trying to perfrom request on t but no request subscribers found", true},
    {"AsyncRequestWithOnlySubscribers",
     [](Broker& b, Replier&, Recorder& r) {
         b.subscribe("t", &r);
         b.performRequestAsync("t", TValue(std::string("x")), [](Broker::Reply) {});
     },
     "Attempt to publish request on t that doesn't have any request subscribers", true},
    {"AsyncRequestWithoutCallback",
     [](Broker& b, Replier& q, Recorder&) {
         b.subscribeRequest("t", &q);
         b.performRequestAsync("t", TValue(std::string("x")), Broker::ReplyCallback());
     },
     "Invalid reply callback", true},
    {"SecondRequestSubscriber",
     [](Broker& b, Replier& q, Recorder&) {
         b.subscribeRequest("t", &q);
         b.subscribeRequest("t", &q);
     },
     "t: attempt to subscribe for Request when another subscriber already set", true},
    {"UnsubscribeOtherRequestSubscriber",
     [](Broker& b, Replier& q, Recorder&) {
         Replier other;
         b.subscribeRequest("t", &q);
         b.unsubscribeRequest("t", &other);
     },
     "t: attempt to unsubscribe from Request, but the subscriber is not that was set before", true},
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokerErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BrokerErrors, Throws) {
    const ErrorCase& c = GetParam();
    Broker broker;
    Replier replier;
    Log log;
    Recorder recorder("R", log);
    try {
        c.call(broker, replier, recorder);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_TRUE(c.logicError);
        EXPECT_STREQ(c.what, e.what());
    }
    // The broker stays usable after a failed operation.
    EXPECT_NO_THROW(broker.getStatistics());
}

INSTANTIATE_TEST_SUITE_P(Table, BrokerErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

struct GuardCase {
    const char* name;
    std::function<void(Broker&, Recorder&, Replier&)> call;
    const char* what;
};

const GuardCase kGuards[] = {
    {"Subscribe", [](Broker& b, Recorder& r, Replier&) { b.subscribe("x", &r); },
     "Calling synchronous Broker::subscribe from callback thread"},
    {"Unsubscribe", [](Broker& b, Recorder& r, Replier&) { b.unsubscribe("x", &r); },
     "Calling synchronous Broker::unsubscribe from callback thread"},
    {"SubscribeRequest", [](Broker& b, Recorder&, Replier& q) { b.subscribeRequest("x", &q); },
     "Calling synchronous Broker::subscribeRequest from callback thread"},
    {"UnsubscribeRequest", [](Broker& b, Recorder&, Replier& q) { b.unsubscribeRequest("x", &q); },
     "Calling synchronous Broker::unsubscribeRequest from callback thread"},
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokerCallbackThreadGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(BrokerCallbackThreadGuard, RefusesWaitingOperation) {
    const GuardCase& c = GetParam();
    Broker broker;
    Log log;
    Recorder caller("C", log);
    Recorder other("O", log);
    Replier replier;
    std::string error;
    caller.action = [&](const std::string&) {
        try {
            c.call(broker, other, replier);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        // The reading operations run directly on the callback thread.
        error += "|" + broker.toString();
    };
    broker.subscribe("t", &caller);
    broker.publish("t", text("go"), false);
    broker.getStatistics();  // queued behind the delivery
    EXPECT_EQ(std::string(c.what) + "|", error);
    EXPECT_EQ(1u, broker.getStatistics().subscriptions);
}

INSTANTIATE_TEST_SUITE_P(Table, BrokerCallbackThreadGuard, ::testing::ValuesIn(kGuards),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrokerRequests, SyncAndAsyncReplies) {
    Broker broker;
    Replier replier;
    broker.subscribeRequest("t", &replier);
    const Broker::Reply reply = broker.request("t", TValue(std::string("ping")));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ("t:ping", std::get<std::string>(reply.value()));

    std::promise<std::string> got;
    broker.performRequestAsync("t", TValue(std::string("async")), [&](Broker::Reply r) {
        got.set_value(r.ok() ? std::get<std::string>(r.value()) : "error: " + r.errorText());
    });
    auto f = got.get_future();
    ASSERT_EQ(std::future_status::ready, f.wait_for(10s));
    EXPECT_EQ("t:async", f.get());

    EXPECT_EQ(1u, broker.getStatistics().requestSubscriptions);
    broker.unsubscribeRequest("t", &replier);
    const Broker::Statistics stats = broker.getStatistics();
    EXPECT_EQ(0u, stats.requestSubscriptions);
    EXPECT_EQ(0u, stats.topics);
}

TEST(BrokerRequests, SubscriberMayUnsubscribeItselfFromOnRequest) {
    Broker broker;
    Replier replier;
    replier.onSync = [&] { broker.unsubscribeRequest("t", &replier); };
    broker.subscribeRequest("t", &replier);
    EXPECT_TRUE(broker.request("t", TValue(std::string("x"))).ok());
    EXPECT_EQ(0u, broker.getStatistics().requestSubscriptions);
}

// A removal returns once its task has run; it does not wait for requests to the subscriber that
// run on other threads, which may themselves be waiting for the remover.
struct RemovalCase {
    const char* name;
    // Runs the case to its end on the calling thread; the replies it got.
    std::function<std::vector<std::string>(Broker&)> run;
    std::vector<std::string> replies;
};

std::string replyText(const Broker::Reply& reply) {
    return reply.ok() ? std::get<std::string>(reply.value()) : "error: " + reply.errorText();
}

// A countdown for threads that must all be inside their calls at once.
class Meeting {
public:
    explicit Meeting(int count) : left_(count) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lk(m_);
        if (--left_ == 0) {
            cv_.notify_all();
        }
        cv_.wait(lk, [this] { return left_ == 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int left_;
};

const RemovalCase kRemovals[] = {
    // Two request subscribers each remove the other from inside their own onRequest, while both
    // requests run.
    {"Cross",
     [](Broker& broker) {
         Replier a;
         Replier b;
         Meeting both(2);
         a.onSync = [&] {
             both.arriveAndWait();
             broker.unsubscribeRequest("b", &b);
         };
         b.onSync = [&] {
             both.arriveAndWait();
             broker.unsubscribeRequest("a", &a);
         };
         broker.subscribeRequest("a", &a);
         broker.subscribeRequest("b", &b);
         std::vector<std::string> replies(2);
         std::thread other([&] { replies[1] = replyText(broker.request("b", TValue(std::string("x")))); });
         replies[0] = replyText(broker.request("a", TValue(std::string("x"))));
         other.join();
         return replies;
     },
     {"a:x", "b:x"}},
    // onRequest takes the plug-in's mutex; another thread removes the subscriber holding it.
    {"Locked",
     [](Broker& broker) {
         std::mutex pluginMutex;
         Gate entered;
         Replier r;
         r.onSync = [&] {
             entered.open();
             std::lock_guard<std::mutex> lk(pluginMutex);
         };
         broker.subscribeRequest("t", &r);
         std::vector<std::string> replies(1);
         std::thread requester;
         {
             std::lock_guard<std::mutex> lk(pluginMutex);
             requester = std::thread([&] { replies[0] = replyText(broker.request("t", TValue(std::string("x")))); });
             entered.wait();
             broker.unsubscribeRequest("t", &r);
         }
         requester.join();
         return replies;
     },
     {"t:x"}},
};

void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokerRemovalDuringRequest : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(BrokerRemovalDuringRequest, EndsAndEveryRequestIsAnswered) {
    Broker broker;
    Gate done;
    std::vector<std::string> replies;
    std::thread runner([&] {
        replies = GetParam().run(broker);
        done.open();
    });
    if (!done.waitFor(60s)) {
        // The threads wait on each other for good and cannot be cleaned up.
        std::fprintf(stderr, "%s: the removal during a running request hangs\n", GetParam().name);
        std::_Exit(1);
    }
    runner.join();
    EXPECT_EQ(GetParam().replies, replies);
    const Broker::Statistics stats = broker.getStatistics();
    EXPECT_EQ(0u, stats.requestSubscriptions);
    EXPECT_EQ(0u, stats.topics);
}

INSTANTIATE_TEST_SUITE_P(Table, BrokerRemovalDuringRequest, ::testing::ValuesIn(kRemovals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrokerRequests, QueuedAsyncRequestDoesNotReachRemovedSubscriber) {
    Broker broker;
    Log log;
    Recorder blocker("Blocker", log);
    Gate blocked;
    Gate release;
    blocker.action = [&](const std::string&) {
        blocked.open();
        release.wait();
    };
    Replier replier;
    Recorder keeper("Keeper", log);  // keeps topic "t" in the table after the removal
    broker.subscribe("t", &keeper);
    broker.subscribeRequest("t", &replier);
    broker.subscribe("block", &blocker);
    broker.publish("block", text("hold"), false);
    ASSERT_TRUE(blocked.waitFor(10s));

    // Queued behind the blocked delivery: first the removal, then the request, whose check on
    // this thread still sees the subscriber.
    broker.unsubscribeRequestAsync("t", &replier);
    std::promise<Broker::Reply> got;
    broker.performRequestAsync("t", TValue(std::string("late")), [&](Broker::Reply r) { got.set_value(r); });
    release.open();
    auto f = got.get_future();
    ASSERT_EQ(std::future_status::ready, f.wait_for(10s));
    const Broker::Reply reply = f.get();
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ("Attempt to publish request on t that doesn't have any request subscribers", reply.errorText());
    EXPECT_EQ(0, replier.asyncCalls.load());
}

TEST(BrokerIdle, WaitForIdleWaitsForRunningDeliveries) {
    Broker broker;
    Log log;
    Recorder slow("Slow", log);
    slow.action = [](const std::string&) { std::this_thread::sleep_for(200ms); };
    broker.subscribe("t", &slow);
    broker.publish("t", text("1"), false);
    broker.publish("t", text("2"), false);
    EXPECT_TRUE(broker.waitForIdle(std::chrono::seconds(20)));
    EXPECT_EQ(2u, log.lines().size());
}

TEST(BrokerIdle, WaitForIdleGivesUpWhileBusy) {
    Broker broker;
    Log log;
    Recorder blocker("Blocker", log);
    Gate release;
    blocker.action = [&](const std::string&) { release.wait(); };
    broker.subscribe("t", &blocker);
    broker.publish("t", text("hold"), false);
    EXPECT_FALSE(broker.waitForIdle(50ms));
    release.open();
    EXPECT_TRUE(broker.waitForIdle(std::chrono::seconds(20)));
}

// The form without argument is a member of its own (plug-ins built against it call that symbol)
// and waits a bounded time.
TEST(BrokerIdle, WaitForIdleWithoutArgument) {
    bool (Broker::*const noArgument)() = &Broker::waitForIdle;
    Broker broker;
    EXPECT_TRUE((broker.*noArgument)());
    Log log;
    Recorder blocker("Blocker", log);
    Gate release;
    blocker.action = [&](const std::string&) { release.wait(); };
    broker.subscribe("t", &blocker);
    broker.publish("t", text("hold"), false);
    EXPECT_FALSE(broker.waitForIdle());
    release.open();
    EXPECT_TRUE(broker.waitForIdle(std::chrono::seconds(20)));
}

// A plug-in that destroys its subscribers without unsubscribing them: they are never called
// again, their entries go as their removals would, and a new object at a freed address is a
// subscriber of its own.
TEST(BrokerDestroyedSubscriber, IsNeverCalledAgain) {
    Broker broker;
    Log log;
    auto first = std::make_unique<Recorder>("First", log);
    Recorder last("Last", log);
    broker.subscribe("t", first.get());
    broker.subscribe("t", &last);
    broker.publish("t", text("m1"), true);
    // Queued before the destruction, run after it.
    auto late = std::make_unique<Recorder>("Late", log);
    Gate hold;
    Recorder blocker("Blocker", log);
    blocker.action = [&](const std::string& topic) {
        if (topic == "block") hold.wait();
    };
    broker.subscribe("block", &blocker);
    broker.publish("block", text("b"), false);
    broker.subscribeAsync("t", late.get());
    late.reset();
    first.reset();
    hold.open();
    // Likely at one of the freed addresses.
    Recorder* reused[4];
    std::vector<std::unique_ptr<Recorder>> fresh;
    for (auto*& r : reused) {
        fresh.push_back(std::make_unique<Recorder>("Fresh", log));
        r = fresh.back().get();
    }
    broker.unsubscribe("t", reused[0]);  // not subscribed: changes nothing
    broker.publish("t", text("m2"), false);
    EXPECT_TRUE(broker.waitForIdle(std::chrono::seconds(20)));
    EXPECT_EQ((std::vector<std::string>{"First t m1", "Last t m1", "Blocker block b", "Last t m2"}), log.lines());
    const Broker::Statistics stats = broker.getStatistics();
    EXPECT_EQ(2u, stats.subscriptions);  // Last and Blocker
    EXPECT_EQ(2u, stats.topics);
    // A fresh subscriber at a freed address is delivered to after the old entries.
    broker.subscribe("t", reused[3]);
    broker.publish("t", text("m3"), false);
    EXPECT_TRUE(broker.waitForIdle(std::chrono::seconds(20)));
    EXPECT_EQ("Fresh t m3", log.lines().back());
    EXPECT_EQ(3u, broker.getStatistics().subscriptions);
    broker.unsubscribe("t", reused[3]);
}

// A subscriber destroyed while a delivery to it runs on the callback thread: its memory is not
// released before that delivery has returned. Its derived part is destroyed first, so this one
// touches nothing of its own during the delivery. One that destroys itself from inside its
// delivery does not wait for itself.
struct BlockingState {
    Gate entered;
    Gate release;
    std::atomic<bool> done{false};
};
BlockingState* blockingState = nullptr;

class Blocking : public Broker::Subscriber {
public:
    void onMessage(const std::string&, std::shared_ptr<IMessage>) override {
        BlockingState& state = *blockingState;
        state.entered.open();
        state.release.wait();
        state.done = true;
    }
};

TEST(BrokerDestroyedSubscriber, DestructionWaitsForADeliveryOnAnotherThread) {
    Broker broker;
    Log log;
    BlockingState state;
    blockingState = &state;
    auto busy = std::make_unique<Blocking>();
    broker.subscribe("t", busy.get());
    broker.publish("t", text("m"), false);
    ASSERT_TRUE(state.entered.waitFor(20s));
    auto destroyed = std::async(std::launch::async, [&] { busy.reset(); });
    EXPECT_EQ(std::future_status::timeout, destroyed.wait_for(100ms));
    state.release.open();
    destroyed.get();
    EXPECT_TRUE(state.done);
    blockingState = nullptr;

    Recorder* self = new Recorder("Self", log);
    self->action = [self](const std::string&) { delete self; };
    broker.subscribe("u", self);
    broker.publish("u", text("once"), false);
    broker.publish("u", text("twice"), false);
    EXPECT_TRUE(broker.waitForIdle(std::chrono::seconds(20)));
    EXPECT_EQ("Self u once", log.lines().back());
}

// The destructor knows no broker: a subscriber destroyed while subscribed to two brokers is
// called by neither again. A removal asked for before the destruction still takes its entry away
// when it runs after it.
TEST(BrokerDestroyedSubscriber, EndsInEveryBrokerAndQueuedRemovalsStillRun) {
    Broker first;
    Broker second;
    Log log;
    auto both = std::make_unique<Recorder>("Both", log);
    auto leaving = std::make_unique<Recorder>("Leaving", log);
    first.subscribe("t", both.get());
    second.subscribe("t", both.get());
    second.subscribe("t", leaving.get());

    Gate hold;
    Recorder blocker("Blocker", log);
    blocker.action = [&](const std::string&) { hold.wait(); };
    second.subscribe("block", &blocker);
    second.publish("block", text("b"), false);
    second.unsubscribeAsync("t", leaving.get());
    leaving.reset();  // before its removal has run
    both.reset();
    hold.open();

    first.publish("t", text("m1"), false);
    second.publish("t", text("m2"), false);
    EXPECT_TRUE(first.waitForIdle(std::chrono::seconds(20)));
    EXPECT_TRUE(second.waitForIdle(std::chrono::seconds(20)));
    EXPECT_EQ((std::vector<std::string>{"Blocker block b"}), log.lines());
    EXPECT_EQ(0u, first.getStatistics().subscriptions);
    EXPECT_EQ(0u, first.getStatistics().topics);
    EXPECT_EQ(1u, second.getStatistics().subscriptions);  // Blocker
    EXPECT_EQ(1u, second.getStatistics().topics);
}

TEST(BrokerDestroyedSubscriber, RequestSubscriberIsNeverCalledAgain) {
    Broker broker;
    Log log;
    auto replier = std::make_unique<Replier>();
    broker.subscribeRequest("r", replier.get());
    EXPECT_TRUE(broker.request("r", TValue(std::string("x"))).ok());
    // Its entry is taken away behind the tasks queued so far: held back here, so that the
    // request below still finds it.
    Gate hold;
    Recorder blocker("Blocker", log);
    blocker.action = [&](const std::string&) { hold.wait(); };
    broker.subscribe("block", &blocker);
    broker.publish("block", text("b"), false);
    replier.reset();
    try {
        broker.request("r", TValue(std::string("x")));
        ADD_FAILURE() << "a request reached a destroyed subscriber";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string("Attempt to publish request on r that doesn't have any request subscribers"), e.what());
    }
    std::promise<Broker::Reply> reply;
    broker.performRequestAsync("r", TValue(std::string("x")), [&](Broker::Reply r) { reply.set_value(std::move(r)); });
    hold.open();
    auto answer = reply.get_future();
    ASSERT_EQ(std::future_status::ready, answer.wait_for(20s));
    EXPECT_FALSE(answer.get().ok());
    // The entry has gone, and the topic with it.
    const Broker::Statistics stats = broker.getStatistics();
    EXPECT_EQ(0u, stats.requestSubscriptions);
    EXPECT_EQ(1u, stats.topics);  // "block"
    EXPECT_THROW(broker.request("r", TValue(std::string("x"))), std::logic_error);
    broker.unsubscribe("block", &blocker);
}

// Subscribers destroyed while subscribed do not count any more: the counters come back to what
// the living subscribers and the retained messages account for.
TEST(BrokerDestroyedSubscriber, NoLongerCounted) {
    Broker broker;
    Log log;
    Recorder living("Living", log);
    broker.subscribe("t0", &living);
    broker.publish("kept", text("retained"), true);
    constexpr int kDestroyed = 51;
    for (int i = 0; i < kDestroyed; ++i) {
        auto r = std::make_unique<Recorder>("Gone", log);
        broker.subscribe("t" + std::to_string(i % 3), r.get());
        broker.subscribe("kept", r.get());
        if (i % 10 == 0) {
            auto q = std::make_unique<Replier>();
            broker.subscribeRequest("q" + std::to_string(i), q.get());
        }
    }
    const Broker::Statistics stats = broker.getStatistics();
    EXPECT_EQ(1u, stats.subscriptions);  // Living
    EXPECT_EQ(0u, stats.requestSubscriptions);
    EXPECT_EQ(2u, stats.topics);  // "t0" and "kept"
    broker.publish("t0", text("m"), false);
    EXPECT_TRUE(broker.waitForIdle(std::chrono::seconds(20)));
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(kDestroyed, std::count(lines.begin(), lines.end(), "Gone kept retained"));
    EXPECT_EQ("Living t0 m", lines.back());
    broker.unsubscribe("t0", &living);
}

// A request subscriber deleted right after its removal, while a request to it still runs on
// another thread: the memory stays until that request has returned.
struct RequestState {
    Gate entered;
    Gate release;
    std::atomic<bool> done{false};
};
RequestState* requestState = nullptr;

class BlockingReplier : public Broker::RequestSubscriber {
public:
    Broker::Reply onRequest(const std::string&, const TValue&) override {
        RequestState& state = *requestState;
        state.entered.open();
        state.release.wait();
        state.done = true;
        return Broker::Reply(TValue(std::string("late")));
    }
    void onRequestAsync(const std::string&, const TValue&, Broker::ReplyCallback) override {}
};

TEST(BrokerDestroyedSubscriber, DestructionWaitsForARequestOnAnotherThread) {
    Broker broker;
    RequestState state;
    requestState = &state;
    auto replier = std::make_unique<BlockingReplier>();
    broker.subscribeRequest("r", replier.get());
    auto request = std::async(std::launch::async, [&] { return broker.request("r", TValue(std::string("x"))); });
    ASSERT_TRUE(state.entered.waitFor(20s));
    broker.unsubscribeRequest("r", replier.get());  // returns although the request still runs
    auto destroyed = std::async(std::launch::async, [&] { replier.reset(); });
    EXPECT_EQ(std::future_status::timeout, destroyed.wait_for(100ms));
    state.release.open();
    destroyed.get();
    EXPECT_TRUE(state.done);
    EXPECT_EQ("late", std::get<std::string>(request.get().value()));
    requestState = nullptr;
}

TEST(BrokerReset, RunsQueuedTasksThenDropsEverything) {
    Broker broker;
    Log log;
    Recorder a("A", log);
    Replier replier;
    broker.subscribe("t", &a);
    broker.subscribeRequest("r", &replier);
    broker.publish("kept", text("retained"), true);
    broker.publish("t", text("queued"), false);

    const Broker::Statistics before = broker.reset();
    EXPECT_EQ(3u, before.topics);
    EXPECT_EQ(1u, before.subscriptions);
    EXPECT_EQ(1u, before.requestSubscriptions);
    EXPECT_EQ((std::vector<std::string>{"A t queued"}), log.lines());

    broker.publish("t", text("after"), false);
    const Broker::Statistics after = broker.getStatistics();
    EXPECT_EQ(0u, after.topics);
    EXPECT_EQ(0u, after.subscriptions);
    EXPECT_EQ(0u, after.requestSubscriptions);
    EXPECT_EQ(nullptr, broker.getLastMessage("kept"));
    EXPECT_EQ(1u, log.lines().size());
    EXPECT_THROW(broker.request("r", TValue(std::string("x"))), std::logic_error);
}

// The drop ends the request subscribers' use by the broker: it waits for a request running on
// another thread, never for one running on its own thread (called from inside onRequest).
TEST(BrokerReset, WaitsForARunningRequestButNotForItsOwnThread) {
    Broker broker;
    RequestState state;
    requestState = &state;
    BlockingReplier replier;
    broker.subscribeRequest("r", &replier);
    auto request = std::async(std::launch::async, [&] { return broker.request("r", TValue(std::string("x"))); });
    ASSERT_TRUE(state.entered.waitFor(20s));
    auto reset = std::async(std::launch::async, [&] { return broker.reset(); });
    EXPECT_EQ(std::future_status::timeout, reset.wait_for(100ms));
    state.release.open();
    EXPECT_EQ(1u, reset.get().requestSubscriptions);
    EXPECT_TRUE(state.done);
    EXPECT_TRUE(request.get().ok());
    requestState = nullptr;

    Replier self;
    self.onSync = [&] { broker.reset(); };
    broker.subscribeRequest("s", &self);
    EXPECT_TRUE(broker.request("s", TValue(std::string("x"))).ok());
    EXPECT_EQ(0u, broker.getStatistics().topics);
}

// A separately loaded library of broker types (plugins/BrokerTypes.cpp).
class TypesLibrary {
public:
    TypesLibrary() : handle_(dlopen(BROKER_TYPES_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~TypesLibrary() { unload(); }
    TypesLibrary(const TypesLibrary&) = delete;
    TypesLibrary& operator=(const TypesLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    void unload() {
        if (handle_ != nullptr) {
            dlclose(handle_);
            handle_ = nullptr;
        }
    }
    template <typename F>
    F* function(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle_, name));
    }

private:
    void* handle_;
};

// Everything the library defines goes before it is unloaded, and nothing else: topics still used
// by the program's own subscribers stay, the library's subscriber destroyed before the release
// (as an orphan would be) has already gone, and the broker works on afterwards.
TEST(BrokerRelease, DropsExactlyWhatTheLibraryDefines) {
    Broker broker;
    Log log;
    Recorder own("Own", log);
    Replier ownReplier;
    TypesLibrary library;
    ASSERT_TRUE(library.loaded()) << dlerror();
    auto* makeMessage = library.function<IMessage*(const char*)>("brokerTypesMessage");
    auto* makeSubscriber =
        library.function<Broker::Subscriber*(std::function<void(const std::string&)>*)>("brokerTypesSubscriber");
    auto* makeReplier = library.function<Broker::RequestSubscriber*()>("brokerTypesReplier");
    ASSERT_TRUE(makeMessage && makeSubscriber && makeReplier);

    std::function<void(const std::string&)> sink = [&log](const std::string& line) { log.add(line); };
    std::unique_ptr<Broker::Subscriber> orphan(makeSubscriber(&sink));
    std::unique_ptr<Broker::Subscriber> subscriber(makeSubscriber(&sink));
    std::unique_ptr<Broker::RequestSubscriber> replier(makeReplier());

    broker.subscribe("shared", &own);
    broker.subscribe("shared", subscriber.get());
    broker.subscribe("library", orphan.get());
    broker.publish("shared", std::unique_ptr<IMessage>(makeMessage("from library")), true);
    broker.publish("own", text("from program"), true);
    broker.subscribeRequest("ask", replier.get());
    broker.subscribeRequest("ownAsk", &ownReplier);
    EXPECT_EQ("ask", std::get<std::string>(broker.request("ask", TValue(std::string("x"))).value()));
    orphan.reset();

    const Broker::Statistics dropped = broker.releaseLibrary(reinterpret_cast<const void*>(makeMessage));
    EXPECT_EQ(1u, dropped.topics);  // "ask"; "library" went with the destroyed orphan
    EXPECT_EQ(1u, dropped.subscriptions);
    EXPECT_EQ(1u, dropped.requestSubscriptions);
    const Broker::Statistics left = broker.getStatistics();
    EXPECT_EQ(3u, left.topics);  // "shared", "own", "ownAsk"
    EXPECT_EQ(1u, left.subscriptions);
    EXPECT_EQ(1u, left.requestSubscriptions);

    subscriber.reset();
    replier.reset();
    library.unload();

    EXPECT_EQ(nullptr, broker.getLastMessage("shared"));
    ASSERT_NE(nullptr, broker.getLastMessage("own"));
    EXPECT_EQ("from program", broker.getLastMessage("own")->toString());
    broker.publish("shared", text("after"), false);
    broker.publish("library", text("after"), false);
    EXPECT_THROW(broker.request("ask", TValue(std::string("x"))), std::logic_error);
    EXPECT_EQ("ownAsk:x", std::get<std::string>(broker.request("ownAsk", TValue(std::string("x"))).value()));
    EXPECT_TRUE(broker.waitForIdle(std::chrono::seconds(20)));
    EXPECT_EQ((std::vector<std::string>{"Own shared from library", "library shared from library", "Own shared after"}),
              log.lines());
}

// The operations that drop topics wait for the callback thread; from a delivery they would free
// the topic being delivered. They are refused there, and the delivery goes on unharmed.
TEST(BrokerRelease, DroppingOperationsAreRefusedFromACallback) {
    struct Case {
        const char* text;
        std::function<void(Broker&)> call;
    };
    const Case cases[] = {
        {"Calling synchronous Broker::reset from callback thread", [](Broker& b) { b.reset(); }},
        {"Calling synchronous Broker::releaseLibrary from callback thread",
         [](Broker& b) { b.releaseLibrary(reinterpret_cast<const void*>(&text)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Broker broker;
        Log log;
        Recorder a("A", log);
        Recorder b("B", log);
        std::string refusal;
        a.action = [&](const std::string& topic) {
            try {
                c.call(broker);
            } catch (const std::runtime_error& e) {
                refusal = e.what();
            }
            log.add("A still sees " + topic);
        };
        broker.subscribe("t", &a);
        broker.subscribe("t", &b);
        broker.publish("t", text("1"), true);
        EXPECT_TRUE(broker.waitForIdle(std::chrono::seconds(20)));
        EXPECT_EQ(c.text, refusal);
        EXPECT_EQ((std::vector<std::string>{"A t 1", "A still sees t", "B t 1"}), log.lines());
        const Broker::Statistics stats = broker.getStatistics();
        EXPECT_EQ(1u, stats.topics);
        EXPECT_EQ(2u, stats.subscriptions);
        ASSERT_NE(nullptr, broker.getLastMessage("t"));
        broker.unsubscribe("t", &a);
        broker.unsubscribe("t", &b);
    }
}

TEST(BrokerConcurrency, ManyPublishersOneSubscriberSeesEveryMessage) {
    Broker broker;
    std::atomic<int> received{0};
    Log log;
    Recorder counter("C", log);
    counter.action = [&](const std::string&) { received.fetch_add(1); };
    broker.subscribe("t", &counter);
    Replier replier;
    broker.subscribeRequest("q", &replier);

    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&broker] {
            for (int n = 0; n < kEach; ++n) {
                broker.publish("t", text("m"), n % 2 == 0);
                broker.request("q", TValue(std::string("x")));
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_TRUE(broker.waitForIdle(std::chrono::seconds(30)));
    EXPECT_EQ(kThreads * kEach, received.load());
    broker.unsubscribe("t", &counter);
    broker.unsubscribeRequest("q", &replier);
}

}  // namespace
}  // namespace qvn::cloudmanager::common
