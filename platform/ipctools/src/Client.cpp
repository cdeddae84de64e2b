#include <qvn/ipc/mq/Client.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <qvn/ipc/mq/Server.h>
#include <qvn/logging/Logger.h>

#include "Frame.h"
#include "Support.h"

namespace qvn::ipc::mq {

using namespace detail;

namespace {

// A live server holds an exclusive lock on its queue for as long as it exists, a live client on
// its reply queue.
bool lockedByOwner(mqd_t fd) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

bool allHexDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A name part that no other user can guess, so that nobody can create the reply queue first.
std::string unpredictablePart() {
    std::random_device source;
    const std::uint64_t value = (static_cast<std::uint64_t>(source()) << 32) | source();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The process id in a reply queue's file name "qvn_pq_ipc_client_<name>_<pid>_<x>" (x: hex
// digits); 0 when the name is not of that form.
pid_t replyQueueOwner(const std::string& file) {
    const std::string prefix = kClientPrefix + 1;  // without the leading '/'
    if (file.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::size_t counterAt = file.rfind('_');
    if (counterAt == std::string::npos || counterAt <= prefix.size()) return 0;
    const std::size_t pidAt = file.rfind('_', counterAt - 1);
    if (pidAt == std::string::npos || pidAt < prefix.size()) return 0;
    const std::string pid = file.substr(pidAt + 1, counterAt - pidAt - 1);
    // Nine digits at most: beyond any process id, and within an unsigned long of 32 bits.
    if (pid.size() > 9 || !allDigits(pid) || !allHexDigits(file.substr(counterAt + 1))) return 0;
    const unsigned long value = std::stoul(pid);
    return value > 0 && value <= static_cast<unsigned long>(std::numeric_limits<pid_t>::max())
               ? static_cast<pid_t>(value)
               : 0;
}

bool processExists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

using Clock = std::chrono::steady_clock;

// How often a reply wait looks whether the server is still there.
constexpr std::chrono::milliseconds kReplySlice{100};

enum class Ready { Yes, TimedOut, Failed };

// Waits until `fd` is ready for `events`, or until `until` passes. The queue descriptors are
// pollable, and poll's timeout runs on the monotonic clock: a wall clock set back meanwhile (the
// station's time service setting it at boot) does not stretch the wait, as it does an absolute
// CLOCK_REALTIME deadline of the timed queue calls.
Ready waitReady(mqd_t fd, short events, Clock::time_point until) {
    for (;;) {
        // Rounded up: the wait never ends before `until`, and never turns into a spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
                                      left.count(), 0, std::numeric_limits<int>::max())));
        if (n > 0) return Ready::Yes;
        if (n == 0) return Ready::TimedOut;
        if (errno != EINTR) return Ready::Failed;
    }
}

}  // namespace

std::size_t Client::removeStaleReplyQueues(const std::string& queueDir) {
    DIR* dir = opendir(queueDir.c_str());
    if (dir == nullptr) {
        const int e = errno;
        SPDLOG_LOGGER_DEBUG(log(), "Cannot list {}: {}", queueDir, std::strerror(e));
        return 0;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        const pid_t owner = replyQueueOwner(file);
        if (owner != 0 && !processExists(owner)) candidates.push_back(file);
    }
    closedir(dir);

    std::size_t removed = 0;
    for (const std::string& file : candidates) {
        const std::string queue = "/" + file;
        // A live client holds a lock on its reply queue; that also covers a client of another
        // process-id namespace whose id only looks unused here.
        mqd_t fd = mq_open(queue.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd == static_cast<mqd_t>(-1)) fd = mq_open(queue.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd == static_cast<mqd_t>(-1)) continue;
        const bool locked = lockedByOwner(fd);
        mq_close(fd);
        if (!locked && mq_unlink(queue.c_str()) == 0) {
            SPDLOG_LOGGER_INFO(log(), "Removed the reply queue {} of a client that ended", queue);
            ++removed;
        }
    }
    return removed;
}

bool Client::replyQueueInUse(const std::string& queue) {
    mqd_t fd = mq_open(queue.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd == static_cast<mqd_t>(-1)) fd = mq_open(queue.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd == static_cast<mqd_t>(-1)) return false;
    const bool locked = lockedByOwner(fd);
    mq_close(fd);
    return locked;
}

struct Client::Impl {
    std::string name;
    std::chrono::milliseconds timeout;
    OwnerCheck trustedOwner;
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

void Client::trustServerOwner(OwnerCheck trusted) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->trustedOwner = std::move(trusted);
}

const std::string& Client::name() const { return impl_->name; }

bool Client::connect(const std::string& server) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->close();
    if (!validPart(server, kMaxServerName)) {
        SPDLOG_LOGGER_WARN(log(), "Invalid server name \"{}\"", server);
        return false;
    }
    const std::string serverQueue = Server::queueName(server);
    // Non-blocking, like the reply queue: every wait is a poll with a monotonic timeout.
    mqd_t sfd = mq_open(serverQueue.c_str(), O_WRONLY | O_NONBLOCK);
    if (sfd == static_cast<mqd_t>(-1)) {
        const int e = errno;
        SPDLOG_LOGGER_DEBUG(log(), "No server queue {}: {}", serverQueue, std::strerror(e));
        return false;
    }
    struct stat st {};
    if (impl_->trustedOwner) {
        if (fstat(sfd, &st) != 0 || !impl_->trustedOwner(st.st_uid, st.st_gid)) {
            SPDLOG_LOGGER_ERROR(log(), "Refusing the queue {} of user id {} and group id {}: not a trusted owner",
                                serverQueue, st.st_uid, st.st_gid);
            mq_close(sfd);
            return false;
        }
    }
    if (!lockedByOwner(sfd)) {
        SPDLOG_LOGGER_DEBUG(log(), "Queue {} is not served", serverQueue);
        mq_close(sfd);
        return false;
    }

    // A fresh unpredictable name, created exclusively: a queue somebody else made beforehand is
    // never used.
    std::string replyQueue;
    mq_attr attr = queueAttr(kReplyQueueDepth);
    mqd_t rfd = static_cast<mqd_t>(-1);
    for (int attempt = 0; attempt < 4 && rfd == static_cast<mqd_t>(-1); ++attempt) {
        replyQueue = kClientPrefix + impl_->name + "_" + std::to_string(getpid()) + "_" + unpredictablePart();
        rfd = mq_open(replyQueue.c_str(), O_CREAT | O_EXCL | O_RDONLY | O_NONBLOCK, 0620, &attr);
        if (rfd == static_cast<mqd_t>(-1) && errno != EEXIST) break;
    }
    if (rfd == static_cast<mqd_t>(-1)) {
        const int e = errno;
        SPDLOG_LOGGER_ERROR(log(), "Cannot create reply queue {}: {}", replyQueue, std::strerror(e));
        mq_close(sfd);
        return false;
    }
    // Owner read/write, and write for the server's group so that a server running as another
    // user of that group can answer.
    if (fstat(sfd, &st) == 0 && fchown(rfd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        const int e = errno;
        SPDLOG_LOGGER_DEBUG(log(), "Reply queue {} keeps its group: {}", replyQueue, std::strerror(e));
    }
    fchmod(rfd, 0620);
    // Marks the queue as in use for removeStaleReplyQueues of other processes; released with
    // the descriptor.
    if (flock(rfd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        SPDLOG_LOGGER_DEBUG(log(), "Cannot lock reply queue {}: {}", replyQueue, std::strerror(e));
    }

    impl_->serverFd = sfd;
    impl_->replyFd = rfd;
    impl_->serverQueue = serverQueue;
    impl_->replyQueue = replyQueue;
    return true;
}

bool Client::isConnected() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->serverFd != static_cast<mqd_t>(-1) && lockedByOwner(impl_->serverFd);
}

void Client::disconnect() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->close();
}

bool Client::sendMessageWithReply(Message& request, Message& reply) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->serverFd == static_cast<mqd_t>(-1)) return false;
    if (!lockedByOwner(impl_->serverFd)) {
        SPDLOG_LOGGER_WARN(log(), "Server of {} has stopped", impl_->serverQueue);
        return false;
    }

    Frame frame;
    frame.sequence = ++impl_->sequence;
    std::memcpy(frame.replyQueue, impl_->replyQueue.c_str(), impl_->replyQueue.size() + 1);
    frame.payload = request;

    const auto end = Clock::now() + impl_->timeout;
    while (mq_send(impl_->serverFd, reinterpret_cast<const char*>(&frame), sizeof frame, 0) != 0) {
        int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN) {
            // The server's queue is full: wait for room until the timeout.
            const Ready ready = waitReady(impl_->serverFd, POLLOUT, end);
            if (ready == Ready::Yes) continue;
            e = ready == Ready::TimedOut ? ETIMEDOUT : errno;
        }
        SPDLOG_LOGGER_WARN(log(), "Cannot send to {}: {}", impl_->serverQueue, std::strerror(e));
        return false;
    }

    std::vector<char> buf(sizeof(Frame) + 1);
    bool lastLook = false;
    while (true) {
        const ssize_t got = mq_receive(impl_->replyFd, buf.data(), buf.size(), nullptr);
        if (got < 0) {
            const int e = errno;
            if (e == EINTR) continue;
            if (e != EAGAIN) {
                SPDLOG_LOGGER_WARN(log(), "Receiving the reply from {} failed: {}", impl_->serverQueue, std::strerror(e));
                return false;
            }
            if (lastLook || Clock::now() >= end) {
                SPDLOG_LOGGER_WARN(log(), "No reply from {}", impl_->serverQueue);
                return false;
            }
            // Wait in short slices, so that a server that goes away ends the wait early.
            const Ready ready = waitReady(impl_->replyFd, POLLIN, std::min(end, Clock::now() + kReplySlice));
            if (ready == Ready::Failed) {
                const int pollError = errno;
                SPDLOG_LOGGER_WARN(log(), "Waiting for the reply from {} failed: {}", impl_->serverQueue,
                                   std::strerror(pollError));
                return false;
            }
            // A server that stopped may have sent the reply just before: look once more.
            if (ready == Ready::TimedOut && !lockedByOwner(impl_->serverFd)) lastLook = true;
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
