#pragma once

// The one process-wide mutex around every call into LVGL made by the program's own threads.
// Code that LVGL itself calls back (key events, pill callbacks) already runs under it and must
// not take it again: the mutex is not recursive.

#include <memory>
#include <mutex>

namespace qvn::display {

// Locks the LVGL mutex; throws std::system_error when the lock call fails.
void lvglLock();
void lvglUnlock();
// A new share of the LVGL mutex (the HmiManager keeps one for its whole life).
std::shared_ptr<std::mutex> getLvglMutex();

// Holds the LVGL lock for a scope. Prefer it to lvglLock/lvglUnlock: an exception on the way
// never leaves the lock held.
class LvglLockGuard {
public:
    LvglLockGuard();
    ~LvglLockGuard();
    LvglLockGuard(const LvglLockGuard&) = delete;
    LvglLockGuard& operator=(const LvglLockGuard&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace qvn::display
