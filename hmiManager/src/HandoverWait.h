#pragma once

#include <semaphore.h>

#include <chrono>

namespace qvn::display {

// One-shot release signal the serving program waits on until the next program took the
// display over. A POSIX semaphore so that a signal handler may release it.
class HandoverWait {
public:
    HandoverWait();
    ~HandoverWait();
    HandoverWait(const HandoverWait&) = delete;
    HandoverWait& operator=(const HandoverWait&) = delete;

    // Async-signal-safe; callable from any thread.
    void release() noexcept;

    // Blocks until released; an interruption by a signal resumes the wait.
    void wait() noexcept;

    // As wait(), for at most `limit`; true when released.
    bool waitFor(std::chrono::milliseconds limit) noexcept;

    // True once released (and not yet consumed by wait()).
    bool isReleased() const noexcept;

private:
    mutable sem_t semaphore_;
};

}  // namespace qvn::display
