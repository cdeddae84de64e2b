#include <qvn/common/time/Timer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using qvn::common::time::Timer;

namespace {

// Waits until `pred` holds or a generous deadline passes.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Built during static initialisation and left running: its destructor runs at static destruction.
std::atomic<int> staticTicks{0};
Timer staticTimer([] { ++staticTicks; }, 5ms, Timer::Recurrence::Periodic);

}  // namespace

TEST(commonTimer, IdleUntilStartedThenOneShotFiresOncePerStart) {
    std::atomic<int> fired{0};
    Timer t([&] { ++fired; }, 20ms, Timer::Recurrence::OneShot);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(fired.load(), 0);

    t.start();
    ASSERT_TRUE(waitFor([&] { return fired.load() == 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fired.load(), 1);

    t.start();
    ASSERT_TRUE(waitFor([&] { return fired.load() == 2; }));
}

TEST(commonTimer, StartOnArmedTimerRestartsThePeriod) {
    std::atomic<int> fired{0};
    Timer t([&] { ++fired; }, 2000ms, Timer::Recurrence::OneShot);
    t.start();
    // Re-arming well within the period keeps pushing the expiry out.
    for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_for(50ms);
        t.start();
    }
    EXPECT_EQ(fired.load(), 0);
    ASSERT_TRUE(waitFor([&] { return fired.load() == 1; }));
}

TEST(commonTimer, PeriodicFiresUntilStopped) {
    std::atomic<int> fired{0};
    Timer t([&] { ++fired; }, 5ms);
    t.start();
    ASSERT_TRUE(waitFor([&] { return fired.load() >= 3; }));
    t.stop();
    std::this_thread::sleep_for(50ms);  // a callback running during stop may still end
    const int settled = fired.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fired.load(), settled);
}

TEST(commonTimer, StopFromItsOwnCallback) {
    std::atomic<int> fired{0};
    std::unique_ptr<Timer> t;
    t = std::make_unique<Timer>(
        [&] {
            if (++fired == 3) t->stop();
        },
        2ms);
    t->start();
    ASSERT_TRUE(waitFor([&] { return fired.load() >= 3; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fired.load(), 3);
}

TEST(commonTimer, StartAndStopDoNotWaitForARunningCallback) {
    // The callback blocks on a mutex the caller holds while it starts and stops the timer.
    std::mutex m;
    std::atomic<bool> entered{false};
    std::atomic<int> finished{0};
    Timer t(
        [&] {
            entered = true;
            std::lock_guard<std::mutex> lock(m);
            ++finished;
        },
        1ms, Timer::Recurrence::OneShot);
    {
        std::unique_lock<std::mutex> lock(m);
        t.start();
        ASSERT_TRUE(waitFor([&] { return entered.load(); }));
        t.stop();
        t.start();
        t.stop();
    }
    ASSERT_TRUE(waitFor([&] { return finished.load() == 1; }));
}

TEST(commonTimer, NoCallbackAfterDestruction) {
    std::atomic<int> fired{0};
    {
        Timer t([&] { ++fired; }, 1ms);
        t.start();
        ASSERT_TRUE(waitFor([&] { return fired.load() >= 2; }));
    }
    const int atDestruction = fired.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fired.load(), atDestruction);
}

TEST(commonTimer, DestroyedFromItsOwnCallback) {
    std::atomic<bool> done{false};
    std::unique_ptr<Timer> t;
    t = std::make_unique<Timer>(
        [&] {
            t.reset();
            done = true;
        },
        1ms, Timer::Recurrence::OneShot);
    t->start();
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_EQ(t, nullptr);
}

TEST(commonTimer, ExceptionInCallbackKeepsTheTimerRunning) {
    std::atomic<int> fired{0};
    Timer t(
        [&] {
            ++fired;
            throw std::runtime_error("boom");
        },
        2ms);
    t.start();
    ASSERT_TRUE(waitFor([&] { return fired.load() >= 3; }));
}

TEST(commonTimer, StaticTimerRuns) {
    staticTimer.start();
    ASSERT_TRUE(waitFor([] { return staticTicks.load() >= 2; }));
}
