#include "HandoverWait.h"

#include <cerrno>
#include <ctime>
#include <system_error>

namespace qvn::display {

HandoverWait::HandoverWait() {
    if (sem_init(&semaphore_, 0, 0) != 0) {
        throw std::system_error(errno, std::generic_category(), "sem_init");
    }
}

HandoverWait::~HandoverWait() { sem_destroy(&semaphore_); }

void HandoverWait::release() noexcept {
    // sem_post is async-signal-safe; an extra release (two signals, or a signal racing the
    // hand-over) only leaves a count nobody waits for any more.
    sem_post(&semaphore_);
}

void HandoverWait::wait() noexcept {
    while (sem_wait(&semaphore_) != 0 && errno == EINTR) {
    }
}

bool HandoverWait::waitFor(std::chrono::milliseconds limit) noexcept {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nanoseconds = deadline.tv_nsec + static_cast<long long>(limit.count() % 1000) * 1000000;
    deadline.tv_sec += static_cast<time_t>(limit.count() / 1000 + nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    int rc;
    while ((rc = sem_clockwait(&semaphore_, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

bool HandoverWait::isReleased() const noexcept {
    int value = 0;
    return sem_getvalue(&semaphore_, &value) == 0 && value > 0;
}

}  // namespace qvn::display
