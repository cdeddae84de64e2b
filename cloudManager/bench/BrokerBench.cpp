// Throughput of publish -> deliver through the broker, against the simplest equivalent: one
// mutex-protected queue drained by one thread that calls the subscriber.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <qvn/cloudmanager/common/Broker.h>

namespace {

using qvn::cloudmanager::common::Broker;
using qvn::cloudmanager::common::IMessage;
using qvn::common::TValue;

class Message : public IMessage {
public:
    explicit Message(int n) : value_(n) {}
    std::string type() const override { return "bench"; }
    std::unique_ptr<IMessage> clone() const override { return std::make_unique<Message>(*this); }
    std::string toString() const override { return std::to_string(std::get<int>(value_)); }
    const TValue& value() const override { return value_; }

private:
    TValue value_;
};

// Counts deliveries and lets the publisher wait for a given number.
class Counter {
public:
    void add() {
        if (count_.fetch_add(1, std::memory_order_acq_rel) + 1 >= target_.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lk(m_);
            cv_.notify_all();
        }
    }
    void expect(long n) { target_.store(n, std::memory_order_release); }
    void wait() {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [this] { return count_.load() >= target_.load(); });
    }

private:
    std::atomic<long> count_{0};
    std::atomic<long> target_{0};
    std::mutex m_;
    std::condition_variable cv_;
};

class CountingSubscriber : public Broker::Subscriber {
public:
    explicit CountingSubscriber(Counter& c) : counter_(c) {}
    void onMessage(const std::string&, std::shared_ptr<IMessage> message) override {
        benchmark::DoNotOptimize(message.get());
        counter_.add();
    }

private:
    Counter& counter_;
};

void BM_BrokerPublishDeliver(benchmark::State& state) {
    const int subscribers = static_cast<int>(state.range(0));
    Broker broker;
    Counter counter;
    std::vector<std::unique_ptr<CountingSubscriber>> subs;
    for (int i = 0; i < subscribers; ++i) {
        subs.push_back(std::make_unique<CountingSubscriber>(counter));
        broker.subscribe("bench/topic", subs.back().get());
    }
    constexpr int kBatch = 1000;
    long expected = 0;
    for (auto _ : state) {
        expected += static_cast<long>(kBatch) * subscribers;
        counter.expect(expected);
        for (int n = 0; n < kBatch; ++n) {
            broker.publish("bench/topic", std::make_unique<Message>(n), false);
        }
        counter.wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    for (auto& s : subs) {
        broker.unsubscribe("bench/topic", s.get());
    }
}
BENCHMARK(BM_BrokerPublishDeliver)->Arg(1)->Arg(4)->UseRealTime();

// Baseline: a queue of shared messages and one thread calling the subscribers.
class PlainQueue {
public:
    explicit PlainQueue(std::function<void(const std::shared_ptr<IMessage>&)> deliver)
        : deliver_(std::move(deliver)), thread_([this] { run(); }) {}
    ~PlainQueue() {
        {
            std::lock_guard<std::mutex> lk(m_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    void push(std::shared_ptr<IMessage> m) {
        {
            std::lock_guard<std::mutex> lk(m_);
            q_.push_back(std::move(m));
        }
        cv_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            cv_.wait(lk, [this] { return stop_ || !q_.empty(); });
            if (q_.empty()) {
                return;
            }
            auto m = std::move(q_.front());
            q_.pop_front();
            lk.unlock();
            deliver_(m);
            lk.lock();
        }
    }

    std::function<void(const std::shared_ptr<IMessage>&)> deliver_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<IMessage>> q_;
    bool stop_ = false;
    std::thread thread_;
};

void BM_PlainQueuePublishDeliver(benchmark::State& state) {
    const int subscribers = static_cast<int>(state.range(0));
    Counter counter;
    std::vector<std::unique_ptr<CountingSubscriber>> subs;
    for (int i = 0; i < subscribers; ++i) {
        subs.push_back(std::make_unique<CountingSubscriber>(counter));
    }
    PlainQueue queue([&](const std::shared_ptr<IMessage>& m) {
        for (auto& s : subs) {
            s->onMessage("bench/topic", m);
        }
    });
    constexpr int kBatch = 1000;
    long expected = 0;
    for (auto _ : state) {
        expected += static_cast<long>(kBatch) * subscribers;
        counter.expect(expected);
        for (int n = 0; n < kBatch; ++n) {
            queue.push(std::make_shared<Message>(n));
        }
        counter.wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainQueuePublishDeliver)->Arg(1)->Arg(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
