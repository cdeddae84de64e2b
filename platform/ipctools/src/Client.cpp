#include <qvn/ipc/mq/Client.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <qvn/ipc/mq/Server.h>
#include <qvn/logging/Logger.h>

#include "Frame.h"
#include "Support.h"

namespace qvn::ipc::mq {

using namespace detail;

namespace {

// A live server holds an exclusive lock on its queue for as long as it exists.
bool serverAlive(mqd_t fd) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

std::atomic<unsigned> clientCounter{0};

}  // namespace

struct Client::Impl {
    std::string name;
    std::chrono::milliseconds timeout;
    std::string serverQueue;
    std::string replyQueue;
    mqd_t serverFd = -1;
    mqd_t replyFd = -1;
    mutable std::mutex mutex;  // one request at a time
    mutable std::uint64_t sequence = 0;

    void close() {
        if (serverFd != static_cast<mqd_t>(-1)) mq_close(serverFd);
        if (replyFd != static_cast<mqd_t>(-1)) {
            mq_close(replyFd);
            mq_unlink(replyQueue.c_str());
        }
        serverFd = replyFd = -1;
        serverQueue.clear();
        replyQueue.clear();
    }
};

Client::Client(const std::string& name, std::chrono::milliseconds replyTimeout) : impl_(std::make_unique<Impl>()) {
    if (!validPart(name, kMaxClientName)) throw std::invalid_argument("ipc client: invalid name \"" + name + "\"");
    impl_->name = name;
    impl_->timeout = replyTimeout;
}

Client::~Client() { impl_->close(); }

const std::string& Client::name() const { return impl_->name; }

bool Client::connect(const std::string& server) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->close();
    if (!validPart(server, kMaxServerName)) {
        SPDLOG_LOGGER_WARN(log(), "Invalid server name \"{}\"", server);
        return false;
    }
    const std::string serverQueue = Server::queueName(server);
    mqd_t sfd = mq_open(serverQueue.c_str(), O_WRONLY);
    if (sfd == static_cast<mqd_t>(-1)) {
        const int e = errno;
        SPDLOG_LOGGER_DEBUG(log(), "No server queue {}: {}", serverQueue, std::strerror(e));
        return false;
    }
    if (!serverAlive(sfd)) {
        SPDLOG_LOGGER_DEBUG(log(), "Queue {} is not served", serverQueue);
        mq_close(sfd);
        return false;
    }

    const std::string replyQueue = kClientPrefix + impl_->name + "_" + std::to_string(getpid()) + "_" +
                                   std::to_string(clientCounter.fetch_add(1));
    mq_unlink(replyQueue.c_str());  // left by an earlier process with the same pid
    mq_attr attr = queueAttr(kReplyQueueDepth);
    mqd_t rfd = mq_open(replyQueue.c_str(), O_CREAT | O_EXCL | O_RDONLY, 0620, &attr);
    if (rfd == static_cast<mqd_t>(-1)) {
        const int e = errno;
        SPDLOG_LOGGER_ERROR(log(), "Cannot create reply queue {}: {}", replyQueue, std::strerror(e));
        mq_close(sfd);
        return false;
    }
    // Owner read/write, and write for the server's group so that a server running as another
    // user of that group can answer.
    struct stat st {};
    if (fstat(sfd, &st) == 0 && fchown(rfd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        const int e = errno;
        SPDLOG_LOGGER_DEBUG(log(), "Reply queue {} keeps its group: {}", replyQueue, std::strerror(e));
    }
    fchmod(rfd, 0620);

    impl_->serverFd = sfd;
    impl_->replyFd = rfd;
    impl_->serverQueue = serverQueue;
    impl_->replyQueue = replyQueue;
    return true;
}

bool Client::isConnected() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->serverFd != static_cast<mqd_t>(-1) && serverAlive(impl_->serverFd);
}

void Client::disconnect() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->close();
}

bool Client::sendMessageWithReply(Message& request, Message& reply) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->serverFd == static_cast<mqd_t>(-1)) return false;
    if (!serverAlive(impl_->serverFd)) {
        SPDLOG_LOGGER_WARN(log(), "Server of {} has stopped", impl_->serverQueue);
        return false;
    }

    Frame frame;
    frame.sequence = ++impl_->sequence;
    std::memcpy(frame.replyQueue, impl_->replyQueue.c_str(), impl_->replyQueue.size() + 1);
    frame.payload = request;

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + impl_->timeout;
    const timespec sendDeadline = deadlineIn(impl_->timeout);
    int rc;
    while ((rc = mq_timedsend(impl_->serverFd, reinterpret_cast<const char*>(&frame), sizeof frame, 0,
                              &sendDeadline)) != 0 &&
           errno == EINTR) {
    }
    if (rc != 0) {
        const int e = errno;
        SPDLOG_LOGGER_WARN(log(), "Cannot send to {}: {}", impl_->serverQueue, std::strerror(e));
        return false;
    }

    // Wait in short slices, so that a server that goes away ends the wait early.
    std::vector<char> buf(sizeof(Frame) + 1);
    bool lastLook = false;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        const auto slice = lastLook ? std::chrono::milliseconds(0)
                                    : std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(100));
        const timespec deadline = deadlineIn(slice);
        const ssize_t got = mq_timedreceive(impl_->replyFd, buf.data(), buf.size(), nullptr, &deadline);
        if (got < 0) {
            const int e = errno;
            if (e == EINTR) continue;
            if (e != ETIMEDOUT) {
                SPDLOG_LOGGER_WARN(log(), "Receiving the reply from {} failed: {}", impl_->serverQueue, std::strerror(e));
                return false;
            }
            if (lastLook || Clock::now() >= end) {
                SPDLOG_LOGGER_WARN(log(), "No reply from {}", impl_->serverQueue);
                return false;
            }
            // A server that stopped may have sent the reply just before: look once more.
            if (!serverAlive(impl_->serverFd)) lastLook = true;
            continue;
        }
        if (static_cast<std::size_t>(got) != sizeof(Frame)) continue;
        Frame answer;
        std::memcpy(&answer, buf.data(), sizeof answer);
        if (answer.magic != kFrameMagic || answer.kind != kKindReply || answer.sequence != frame.sequence) {
            continue;  // a late reply to an earlier request, or not a reply at all
        }
        reply = answer.payload;
        return true;
    }
}

}  // namespace qvn::ipc::mq
