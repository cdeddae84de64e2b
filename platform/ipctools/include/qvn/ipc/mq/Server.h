#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qvn/ipc/mq/Message.h>

namespace qvn::ipc::mq {

// Server of requests from Clients over a POSIX message queue.
//
// The constructor creates the served queue "/qvn_pq_ipc_server_<name>" (file
// "/dev/mqueue/qvn_pq_ipc_server_<name>" where the queue file system is mounted), removing a
// queue of that name left behind by an earlier server first; it throws std::system_error when
// the queue cannot be created and std::invalid_argument for an empty name or one containing '/'.
// The queue is created for its owner only (mode 0600 whatever the umask), so that no client of
// another user can open it before `setPermissions` hands it over.
// `run` receives requests until `exit` and calls the handler once for every request; an engaged
// result is sent back to the requesting client as the reply, without waiting: a reply whose
// queue is full or gone is dropped. A request that is not a valid client request (for example
// one of the wrong size) is dropped. Dropped messages and replies are logged at a bounded rate.
// When `run` returns after `exit`, and at the latest in the destructor, the server stops
// serving: the queue is removed (unless another server has replaced it meanwhile), so no new
// client reaches it. Clients that reached it before see it as gone only once it is destroyed.
class Server {
public:
    using Handler = std::function<std::optional<Message>(const Message&)>;

    static std::string queueName(const std::string& serverName);  // "/qvn_pq_ipc_server_<name>"
    static std::string queueFile(const std::string& serverName);  // "/dev/mqueue/qvn_pq_ipc_server_<name>"

    Server(const std::string& name, Handler handler);
    ~Server();

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Sets owner, group and mode (e.g. 0620) of the served queue. Returns false, and logs the
    // reason, when the user or group is unknown or the change is not permitted.
    bool setPermissions(const std::string& user, const std::string& group, unsigned int mode);

    // Serves until `exit`; returns at once when `exit` was already called, and on its own (after
    // logging why) when waiting for requests fails. The request being handled when `exit` is
    // called is finished and its reply sent; requests not yet taken from the queue are not
    // answered (their clients stop waiting at once).
    void run();
    // Makes `run` return; callable from any thread, also before `run` starts.
    void exit();

    const std::string& name() const;

    // Within the handler: the reply queue named by the request being handled (for
    // Client::replyQueueInUse), e.g. "/qvn_pq_ipc_client_<name>_<pid>_<x>".
    const std::string& replyQueueOfRequest() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qvn::ipc::mq
