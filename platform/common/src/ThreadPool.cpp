#include <qvn/common/ThreadPool.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace qvn::common {

struct ThreadPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    std::size_t running = 0;
    bool quit = false;
    std::vector<std::thread> workers;
    std::vector<std::thread::id> workerIds;

    bool isIdleLocked() const { return queue.empty() && running == 0; }

    void loop() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return quit || !queue.empty(); });
            if (quit) return;
            std::function<void()> task = std::move(queue.front());
            queue.pop_front();
            ++running;
            lock.unlock();
            try {
                task();
            } catch (...) {
                // asyncNoFuture drops exceptions; async keeps them in its future.
            }
            task = nullptr;  // release what the task holds before reporting idle
            lock.lock();
            --running;
            if (isIdleLocked()) idle.notify_all();
        }
    }
};

ThreadPool::ThreadPool(std::size_t workers) : state_(std::make_shared<State>()) {
    const std::size_t n = std::max<std::size_t>(workers, 1);
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (std::size_t i = 0; i < n; ++i) {
        auto self = state_;
        state_->workers.emplace_back([self] { self->loop(); });
        state_->workerIds.push_back(state_->workers.back().get_id());
    }
}

ThreadPool::~ThreadPool() {
    std::vector<std::thread> workers;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->quit = true;
        workers = std::move(state_->workers);
        dropped.swap(state_->queue);
    }
    state_->wake.notify_all();
    state_->idle.notify_all();
    const auto self = std::this_thread::get_id();
    for (auto& t : workers) {
        if (t.get_id() == self) {
            t.detach();  // destroyed from one of its own tasks
        } else {
            t.join();
        }
    }
    // `dropped` is destroyed here, outside the lock: futures of dropped tasks see broken_promise.
}

void ThreadPool::enqueue(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->quit) return;
    state_->queue.push_back(std::move(task));
    state_->wake.notify_one();
}

// The worker ids never change after construction, so they are read without the lock (the
// caller may hold the pool's mutex).
bool ThreadPool::isWorkerThread(std::thread::id id) const {
    return std::find(state_->workerIds.begin(), state_->workerIds.end(), id) != state_->workerIds.end();
}

ThreadPool::TaskReport ThreadPool::tasks() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return {state_->queue.size(), state_->running};
}

std::mutex& ThreadPool::mutex() const { return state_->mutex; }
std::condition_variable& ThreadPool::idleCondition() const { return state_->idle; }
bool ThreadPool::_isIdle() const { return state_->isIdleLocked(); }

std::size_t ThreadPool::workerCount() const {
    return state_->workerIds.size();
}

}  // namespace qvn::common
