#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qvn::common {

// A fixed set of worker threads taking tasks from one FIFO queue. With one worker the tasks run
// one at a time in the order they were queued.
//
// `async` returns a future of the task's result (an exception of the task is stored in it);
// `asyncNoFuture` drops the result and any exception. The destructor lets running tasks finish,
// drops the queued ones (their futures then report std::future_errc::broken_promise) and joins
// the workers.
class ThreadPool {
public:
    // first: tasks queued and not started yet; second: tasks running now.
    using TaskReport = std::pair<std::size_t, std::size_t>;

    explicit ThreadPool(std::size_t workers = 1);
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    template <typename F, typename... Args>
    auto async(F&& f, Args&&... args) -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>> {
        using R = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>;
        auto task = std::make_shared<std::packaged_task<R()>>(
            [fn = std::forward<F>(f), tup = std::make_tuple(std::forward<Args>(args)...)]() mutable -> R {
                return std::apply(fn, std::move(tup));
            });
        std::future<R> result = task->get_future();
        enqueue([task]() { (*task)(); });
        return result;
    }

    template <typename F>
    void asyncNoFuture(F&& f) {
        auto fn = std::make_shared<std::decay_t<F>>(std::forward<F>(f));
        enqueue([fn]() { (*fn)(); });
    }

    // True when `id` is one of this pool's workers.
    bool isWorkerThread(std::thread::id id = std::this_thread::get_id()) const;

    TaskReport tasks() const;

    // The pool's mutex and the condition notified whenever the pool becomes idle (no task queued
    // or running). `_isIdle` must be called with `mutex()` held by the caller, e.g.
    //   std::unique_lock lock(pool.mutex());
    //   pool.idleCondition().wait_for(lock, timeout, [&] { return pool._isIdle(); });
    std::mutex& mutex() const;
    std::condition_variable& idleCondition() const;
    bool _isIdle() const;

    std::size_t workerCount() const;

private:
    void enqueue(std::function<void()> task);

    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qvn::common
