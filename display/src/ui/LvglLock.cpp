#include "LvglLock.h"

namespace qvn::display {

namespace {
// Made on first use so that it is ready for any other static initialiser; the reference below
// makes sure it exists before main. Never replaced.
const std::shared_ptr<std::mutex>& lvglMutex() {
    static const std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    return mutex;
}
[[maybe_unused]] const std::shared_ptr<std::mutex>& madeAtStart = lvglMutex();
}  // namespace

void lvglLock() { lvglMutex()->lock(); }

void lvglUnlock() { lvglMutex()->unlock(); }

std::shared_ptr<std::mutex> getLvglMutex() { return lvglMutex(); }

LvglLockGuard::LvglLockGuard() : lock_(*lvglMutex()) {}

LvglLockGuard::~LvglLockGuard() = default;

}  // namespace qvn::display
