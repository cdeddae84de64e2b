#include <qvn/common/ThreadPool.h>
#include <qvn/common/thread/MessageThread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using qvn::common::ThreadPool;
using qvn::common::thread::Message;
using qvn::common::thread::MessageThread;

namespace {
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}
}  // namespace

TEST(commonMessageThread, HandlesEveryMessageInPostingOrderAndSurvivesExceptions) {
    std::mutex m;
    std::vector<std::uint32_t> seen;
    MessageThread mt([&](const Message& msg) {
        {
            std::lock_guard<std::mutex> lock(m);
            seen.push_back(msg.id);
        }
        if (msg.id % 10 == 3) throw std::runtime_error("handler failure");
    });
    // Posted before start: handled after it.
    mt.sendMessage(Message(0, 0));
    mt.start();
    for (std::uint32_t i = 1; i < 500; ++i) mt.sendMessage(Message(i, 0));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(m);
        return seen.size() == 500;
    }));
    std::lock_guard<std::mutex> lock(m);
    for (std::uint32_t i = 0; i < 500; ++i) ASSERT_EQ(seen[i], i);
}

TEST(commonMessageThread, SendUnderALockTheHandlerTakesAndFromTheHandler) {
    std::mutex dataMutex;
    std::atomic<int> handled{0};
    const std::thread::id caller = std::this_thread::get_id();
    MessageThread* self = nullptr;
    MessageThread mt([&](const Message& msg) {
        std::lock_guard<std::mutex> lock(dataMutex);
        ++handled;
        EXPECT_NE(std::this_thread::get_id(), caller);
        if (msg.id == 1) self->sendMessage(Message(2, 0));  // posting from the handler
    });
    self = &mt;
    mt.start();
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        mt.sendMessage(Message(1, 0));
        std::this_thread::sleep_for(20ms);  // the handler is now waiting for dataMutex
        mt.sendMessage(Message(3, 0));
    }
    ASSERT_TRUE(waitFor([&] { return handled.load() == 3; }));
}

TEST(commonThreadPool, OneWorkerRunsTasksInQueueOrder) {
    ThreadPool pool(1);
    std::vector<int> order;  // touched only by the one worker until the futures are ready
    std::vector<std::future<void>> futures;
    for (int i = 0; i < 200; ++i) {
        if (i % 2 == 0) {
            futures.push_back(pool.async([&order, i] { order.push_back(i); }));
        } else {
            pool.asyncNoFuture([&order, i] { order.push_back(i); });
        }
    }
    auto last = pool.async([&order] { return order.size(); });
    EXPECT_EQ(last.get(), 200u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
}

TEST(commonThreadPool, AsyncResultsExceptionsAndWorkerIdentity) {
    ThreadPool pool(1);
    EXPECT_EQ(pool.async([](int a, int b) { return a + b; }, 2, 3).get(), 5);
    auto failing = pool.async([]() -> int { throw std::logic_error("task failure"); });
    EXPECT_THROW(failing.get(), std::logic_error);
    pool.asyncNoFuture([] { throw std::runtime_error("dropped"); });
    EXPECT_TRUE(pool.async([&pool] { return pool.isWorkerThread(std::this_thread::get_id()); }).get());
    EXPECT_FALSE(pool.isWorkerThread());
}

TEST(commonThreadPool, TaskCountAndIdleWait) {
    ThreadPool pool(1);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> running{false};
    pool.asyncNoFuture([gate, &running] {
        running = true;
        gate.wait();
    });
    pool.asyncNoFuture([] {});
    pool.asyncNoFuture([] {});
    ASSERT_TRUE(waitFor([&] { return running.load(); }));
    const auto report = pool.tasks();
    EXPECT_EQ(report.first, 2u);
    EXPECT_EQ(report.second, 1u);
    {
        std::unique_lock<std::mutex> lock(pool.mutex());
        EXPECT_FALSE(pool._isIdle());
    }
    release.set_value();
    std::unique_lock<std::mutex> lock(pool.mutex());
    EXPECT_TRUE(pool.idleCondition().wait_for(lock, 10s, [&] { return pool._isIdle(); }));
}

TEST(commonThreadPool, DestructionEndsTheWorkerAndDropsQueuedTasks) {
    std::future<int> dropped;
    std::atomic<bool> ranDropped{false};
    {
        ThreadPool pool(1);
        std::promise<void> started;
        auto startedFuture = started.get_future();
        pool.asyncNoFuture([&started] {
            started.set_value();
            std::this_thread::sleep_for(50ms);
        });
        dropped = pool.async([&ranDropped] {
            ranDropped = true;
            return 1;
        });
        startedFuture.wait();
    }
    EXPECT_FALSE(ranDropped.load());
    try {
        dropped.get();
        FAIL() << "a dropped task has no result";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
}
