#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace qvn::common::time {

// A timer that calls its callback on a thread of its own.
//
// The timer is idle after construction. `start` arms it from now (and restarts the period when
// it is already armed); `stop` cancels a pending expiry. Neither waits for a callback that is
// running at that moment, so both may be called from the timer's own callback and while the
// caller holds a lock that the callback takes. After the destructor has returned the callback
// is not called any more (the destructor waits for a running callback unless it is called from
// that callback itself). A timer may be a static object: construction starts no thread (the
// thread is created by the first `start`) and destruction needs no other static object.
//
// An exception leaving the callback is swallowed; the timer keeps running.
class Timer {
public:
    using Callback = std::function<void()>;

    // 0: the callback runs every period until stopped; 1: once per `start`.
    enum class Recurrence : std::uint8_t { Periodic = 0, OneShot = 1 };

    // A periodic timer with a period of 0 ms runs with a period of 1 ms.
    Timer(Callback callback, std::chrono::milliseconds period,
          Recurrence recurrence = Recurrence::Periodic);
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start();
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qvn::common::time
