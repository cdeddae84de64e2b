#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace qvn::common::thread {

// A message posted to a MessageThread. Both fields are free for the user.
struct Message {
    constexpr Message(std::uint32_t id = 0, std::uint64_t param = 0) : id(id), param(param) {}
    std::uint32_t id;
    std::uint64_t param;
};

// One thread that calls a handler once for every posted message, in posting order.
//
// `sendMessage` never waits: it may be called from any thread, from the handler itself and
// while the caller holds locks that the handler takes, because the handler runs with no lock of
// the message thread held. Messages posted before `start` are handled after it. An exception
// leaving the handler is swallowed and the next message is handled. The destructor lets the
// message being handled finish, drops the ones not yet handled and joins the thread.
class MessageThread {
public:
    using Handler = std::function<void(const Message&)>;

    explicit MessageThread(Handler handler);
    ~MessageThread();

    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    // Starts the thread; a second call does nothing.
    void start();

    void sendMessage(const Message& message);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qvn::common::thread
