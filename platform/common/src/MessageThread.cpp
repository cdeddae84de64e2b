#include <qvn/common/thread/MessageThread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qvn::common::thread {

struct MessageThread::State {
    explicit State(Handler h) : handler(std::move(h)) {}

    const Handler handler;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Message> queue;
    bool started = false;
    bool quit = false;
    std::thread thread;

    void loop();
};

void MessageThread::State::loop() {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return quit || !queue.empty(); });
        if (quit) return;
        const Message message = queue.front();
        queue.pop_front();
        lock.unlock();
        try {
            if (handler) handler(message);
        } catch (...) {
            // The next message is handled as usual.
        }
        lock.lock();
    }
}

MessageThread::MessageThread(Handler handler) : state_(std::make_shared<State>(std::move(handler))) {}

MessageThread::~MessageThread() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->quit = true;
        state_->queue.clear();
        thread = std::move(state_->thread);
    }
    state_->wake.notify_all();
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // destroyed from its own handler: the thread ends after it
        } else {
            thread.join();
        }
    }
}

void MessageThread::start() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->started || state_->quit) return;
    state_->started = true;
    auto self = state_;
    state_->thread = std::thread([self] { self->loop(); });
}

void MessageThread::sendMessage(const Message& message) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->quit) return;
    state_->queue.push_back(message);
    state_->wake.notify_one();
}

}  // namespace qvn::common::thread
