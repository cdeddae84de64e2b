#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <qvn/ipc/mq/Message.h>

namespace qvn::ipc::mq {

// Client of a Server over POSIX message queues.
//
// Requests go to the server's queue "/qvn_pq_ipc_server_<server>"; replies come back on a
// reply queue of this client, "/qvn_pq_ipc_client_<name>_<pid>_<x>" with x sixteen random hex
// digits, created exclusively by `connect` (a queue made beforehand by anybody else is never
// used) and removed by the destructor. Names must be non-empty and must not contain '/'
// (std::invalid_argument otherwise).
class Client {
public:
    static constexpr std::chrono::milliseconds kDefaultReplyTimeout{5000};

    // Whether a server queue of that owner user and group may be talked to.
    using OwnerCheck = std::function<bool(uid_t uid, gid_t gid)>;

    explicit Client(const std::string& name, std::chrono::milliseconds replyTimeout = kDefaultReplyTimeout);
    ~Client();

    // From then on, `connect` refuses (and logs) a server queue whose owner fails the check and
    // never sends to it. Without a check every owner is accepted.
    void trustServerOwner(OwnerCheck trusted);

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects to the server of that name. Succeeds only when a server serves the queue now: a
    // queue left behind by a server that ended counts as no server. Returns isConnected().
    bool connect(const std::string& server);
    bool isConnected() const;
    void disconnect();

    // Sends `request` and waits up to the reply timeout for the server's reply, which is copied
    // into `reply`. Returns false (reply unchanged) when not connected, when the request cannot
    // be queued within the timeout, or when no reply arrives in time. Replies to earlier
    // requests that arrive late are discarded.
    bool sendMessageWithReply(Message& request, Message& reply) const;

    const std::string& name() const;

    // Removes the reply queues, listed in queueDir (where the queue file system is mounted), that
    // clients of ended processes left behind (a process killed before its Client was destroyed).
    // A queue whose client still runs stays. Returns how many were removed.
    static std::size_t removeStaleReplyQueues(const std::string& queueDir = "/dev/mqueue");

    // Whether the client of that reply queue (queue name, with the leading '/') still exists:
    // a client holds a lock on its reply queue until it is destroyed or its process ends.
    static bool replyQueueInUse(const std::string& queue);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qvn::ipc::mq
