#include <qvn/common/time/Timer.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qvn::common::time {

// Shared by the timer object and its thread, so that the thread can outlive the object when the
// object is destroyed from its own callback.
struct Timer::State {
    using Clock = std::chrono::steady_clock;

    State(Callback cb, std::chrono::milliseconds p, bool once) : callback(std::move(cb)), period(p), oneShot(once) {}

    const Callback callback;
    const std::chrono::milliseconds period;
    const bool oneShot;

    std::mutex mutex;
    std::condition_variable wake;
    bool armed = false;
    bool quit = false;
    Clock::time_point deadline{};
    std::thread thread;

    void loop(const std::shared_ptr<State>& self);
};

void Timer::State::loop(const std::shared_ptr<State>& self) {
    (void)self;  // keeps the state alive for the thread's whole life
    std::unique_lock<std::mutex> lock(mutex);
    while (!quit) {
        if (!armed) {
            wake.wait(lock);
            continue;
        }
        const auto now = Clock::now();
        if (now < deadline) {
            wake.wait_until(lock, deadline);
            continue;
        }
        if (oneShot) {
            armed = false;
        } else {
            deadline += period;
            // After a long stall start from now instead of firing a burst of late expiries.
            if (deadline + period < now) deadline = now + period;
        }
        lock.unlock();
        try {
            if (callback) callback();
        } catch (...) {
            // A failing callback must not end the timer thread.
        }
        lock.lock();
    }
}

Timer::Timer(Callback callback, std::chrono::milliseconds period, Recurrence recurrence)
    : state_(std::make_shared<State>(std::move(callback),
                                     (recurrence == Recurrence::Periodic && period.count() <= 0)
                                         ? std::chrono::milliseconds(1)
                                         : std::max(period, std::chrono::milliseconds(0)),
                                     recurrence == Recurrence::OneShot)) {}

Timer::~Timer() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->quit = true;
        state_->armed = false;
        thread = std::move(state_->thread);
    }
    state_->wake.notify_all();
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // destroyed from its own callback: the thread ends after it
        } else {
            thread.join();
        }
    }
}

// Both notify under the lock, so that nothing of the timer is touched after the lock is released
// (the callback may destroy the timer as soon as it can run).
void Timer::start() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->quit) return;
    state_->armed = true;
    state_->deadline = State::Clock::now() + state_->period;
    if (!state_->thread.joinable()) {
        auto self = state_;
        state_->thread = std::thread([self] { self->loop(self); });
    }
    state_->wake.notify_all();
}

void Timer::stop() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->armed = false;
    state_->wake.notify_all();
}

}  // namespace qvn::common::time
