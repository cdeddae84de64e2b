#include <qvn/ipc/mq/Server.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <qvn/logging/Logger.h>

#include "Frame.h"
#include "Support.h"

namespace qvn::ipc::mq {

using namespace detail;

namespace {

bool sameQueue(mqd_t a, mqd_t b) {
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Lets the first kBurst warnings of every period through and counts the rest, so that a peer
// flooding the queue cannot flood the log as well.
class LogBudget {
public:
    static constexpr unsigned kBurst = 5;
    static constexpr std::chrono::seconds kPeriod{10};

    // Whether the next warning may be logged; when it may, heldBack() tells how many were not.
    bool allow() {
        const auto now = std::chrono::steady_clock::now();
        if (logged_ == 0 || now - periodStart_ >= kPeriod) {
            periodStart_ = now;
            logged_ = 0;
        }
        if (logged_ >= kBurst) {
            ++suppressed_;
            return false;
        }
        ++logged_;
        reported_ = suppressed_;
        suppressed_ = 0;
        return true;
    }

    // " (N more not logged)" for the warnings held back before the one just allowed, else "".
    std::string heldBack() const {
        return reported_ == 0 ? std::string() : " (" + std::to_string(reported_) + " more not logged)";
    }

private:
    std::chrono::steady_clock::time_point periodStart_{};
    unsigned logged_ = 0;
    std::uint64_t suppressed_ = 0;
    std::uint64_t reported_ = 0;
};

}  // namespace

struct Server::Impl {
    std::string name;
    std::string queue;
    Handler handler;
    mqd_t fd = -1;
    int exitFd = -1;
    std::atomic<bool> exitRequested{false};
    bool removed = false;
    std::string currentReplyQueue;  // only the serving thread uses it
    // Only the serving thread logs through these.
    LogBudget invalidLog;  // messages that are not valid requests
    LogBudget replyLog;    // replies that could not be delivered

    void handle(const Frame& request);
    void stopServing();
};

// Called once the server stops serving: the queue name is freed, unless a newer server has taken
// it over meanwhile, so that no new client reaches this server. The lock stays until the
// destructor: clients that already reached it see it alive for as long as it exists.
void Server::Impl::stopServing() {
    if (removed) return;
    removed = true;
    mqd_t byName = mq_open(queue.c_str(), O_RDONLY | O_NONBLOCK);
    if (byName == static_cast<mqd_t>(-1)) byName = mq_open(queue.c_str(), O_WRONLY | O_NONBLOCK);
    if (byName != static_cast<mqd_t>(-1)) {
        if (sameQueue(byName, fd)) mq_unlink(queue.c_str());
        mq_close(byName);
    } else if (errno != ENOENT) {
        mq_unlink(queue.c_str());
    }
}

std::string Server::queueName(const std::string& serverName) { return kServerPrefix + serverName; }
std::string Server::queueFile(const std::string& serverName) { return "/dev/mqueue" + queueName(serverName); }

Server::Server(const std::string& name, Handler handler) : impl_(std::make_unique<Impl>()) {
    if (!validPart(name, kMaxServerName)) throw std::invalid_argument("ipc server: invalid name \"" + name + "\"");
    impl_->name = name;
    impl_->queue = queueName(name);
    impl_->handler = std::move(handler);

    // A queue of this name left by a server that ended is removed; one that a live server holds
    // (it keeps an exclusive lock on its queue) is not taken away from it.
    mqd_t old = mq_open(impl_->queue.c_str(), O_RDONLY | O_NONBLOCK);
    if (old == static_cast<mqd_t>(-1)) old = mq_open(impl_->queue.c_str(), O_WRONLY | O_NONBLOCK);
    if (old != static_cast<mqd_t>(-1)) {
        const bool live = flock(old, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        mq_close(old);
        if (live) {
            throw std::system_error(EADDRINUSE, std::generic_category(),
                                    "ipc server: another server serves " + impl_->queue);
        }
    }
    if (mq_unlink(impl_->queue.c_str()) == 0) {
        SPDLOG_LOGGER_INFO(log(), "Removed stale queue {}", impl_->queue);
    }

    mq_attr attr = queueAttr(kServerQueueDepth);
    impl_->fd = mq_open(impl_->queue.c_str(), O_CREAT | O_EXCL | O_RDONLY | O_NONBLOCK, 0600, &attr);
    if (impl_->fd == static_cast<mqd_t>(-1)) {
        throw std::system_error(errno, std::generic_category(), "ipc server: cannot create " + impl_->queue);
    }
    fchmod(impl_->fd, 0600);  // independent of the umask
    if (flock(impl_->fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        mq_close(impl_->fd);
        mq_unlink(impl_->queue.c_str());
        throw std::system_error(e, std::generic_category(), "ipc server: cannot lock " + impl_->queue);
    }
    impl_->exitFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->exitFd < 0) {
        const int e = errno;
        mq_close(impl_->fd);
        mq_unlink(impl_->queue.c_str());
        throw std::system_error(e, std::generic_category(), "ipc server: eventfd");
    }
}

Server::~Server() {
    impl_->stopServing();
    flock(impl_->fd, LOCK_UN);
    mq_close(impl_->fd);
    close(impl_->exitFd);
}

const std::string& Server::name() const { return impl_->name; }

const std::string& Server::replyQueueOfRequest() const { return impl_->currentReplyQueue; }

bool Server::setPermissions(const std::string& user, const std::string& group, unsigned int mode) {
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* pwr = nullptr;
    if (getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &pwr) != 0 || pwr == nullptr) {
        SPDLOG_LOGGER_ERROR(log(), "Cannot set permissions of {}: unknown user {}", impl_->queue, user);
        return false;
    }
    const uid_t uid = pw.pw_uid;
    struct group gr {};
    struct group* grr = nullptr;
    if (getgrnam_r(group.c_str(), &gr, buf.data(), buf.size(), &grr) != 0 || grr == nullptr) {
        SPDLOG_LOGGER_ERROR(log(), "Cannot set permissions of {}: unknown group {}", impl_->queue, group);
        return false;
    }
    const gid_t gid = gr.gr_gid;
    if (fchown(impl_->fd, uid, gid) != 0) {
        const int e = errno;
        SPDLOG_LOGGER_ERROR(log(), "Cannot change owner of {} to {}:{}: {}", impl_->queue, user, group,
                            std::strerror(e));
        return false;
    }
    if (fchmod(impl_->fd, static_cast<mode_t>(mode & 0777)) != 0) {
        const int e = errno;
        SPDLOG_LOGGER_ERROR(log(), "Cannot change mode of {} to {:o}: {}", impl_->queue, mode, std::strerror(e));
        return false;
    }
    return true;
}

void Server::run() {
    std::vector<char> buf(sizeof(Frame) + 1);
    mq_attr attr{};
    if (mq_getattr(impl_->fd, &attr) == 0 && attr.mq_msgsize > 0 &&
        static_cast<std::size_t>(attr.mq_msgsize) >= buf.size()) {
        buf.resize(static_cast<std::size_t>(attr.mq_msgsize));
    }
    while (!impl_->exitRequested.load()) {
        pollfd fds[2] = {{impl_->fd, POLLIN, 0}, {impl_->exitFd, POLLIN, 0}};
        const int n = poll(fds, 2, -1);
        if (n < 0) {
            const int e = errno;
            if (e == EINTR) continue;
            SPDLOG_LOGGER_ERROR(log(), "poll on {} failed: {}", impl_->queue, std::strerror(e));
            return;
        }
        if (fds[1].revents != 0 || impl_->exitRequested.load()) break;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const ssize_t got = mq_receive(impl_->fd, buf.data(), buf.size(), nullptr);
        if (got < 0) {
            const int e = errno;
            if (e != EAGAIN && e != EINTR) {
                SPDLOG_LOGGER_ERROR(log(), "Receiving on {} failed: {}", impl_->queue, std::strerror(e));
            }
            continue;
        }
        if (static_cast<std::size_t>(got) != sizeof(Frame)) {
            if (impl_->invalidLog.allow()) {
                SPDLOG_LOGGER_WARN(log(), "Dropped a message of {} bytes on {} (expected {}){}", got, impl_->queue,
                                   sizeof(Frame), impl_->invalidLog.heldBack());
            }
            continue;
        }
        Frame request;
        std::memcpy(&request, buf.data(), sizeof(Frame));
        impl_->handle(request);
    }
    if (impl_->exitRequested.load()) impl_->stopServing();
}

void Server::Impl::handle(const Frame& request) {
    if (request.magic != kFrameMagic || request.kind != kKindRequest) {
        if (invalidLog.allow()) {
            SPDLOG_LOGGER_WARN(log(), "Dropped a message on {} that is not a request{}", queue, invalidLog.heldBack());
        }
        return;
    }
    // The reply goes only to a client reply queue named in the request, never to another queue.
    const std::size_t len = strnlen(request.replyQueue, kReplyNameSize);
    const std::string prefix = kClientPrefix;
    const std::string replyName(request.replyQueue, len);
    if (len == kReplyNameSize || replyName.compare(0, prefix.size(), prefix) != 0 ||
        !validPart(replyName.substr(1), kReplyNameSize)) {
        if (invalidLog.allow()) {
            SPDLOG_LOGGER_WARN(log(), "Dropped a request on {} with an invalid reply queue{}", queue,
                               invalidLog.heldBack());
        }
        return;
    }

    currentReplyQueue = replyName;
    std::optional<Message> reply;
    try {
        if (handler) reply = handler(request.payload);
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(log(), "Handler of {} threw: {}", queue, e.what());
        return;
    } catch (...) {
        SPDLOG_LOGGER_ERROR(log(), "Handler of {} threw", queue);
        return;
    }
    if (!reply) return;

    // The reply is sent without waiting: a client whose reply queue is full or gone has stopped
    // listening, and waiting for it would hold up every other client. Such a reply is dropped.
    mqd_t out = mq_open(replyName.c_str(), O_WRONLY | O_NONBLOCK);
    if (out == static_cast<mqd_t>(-1)) {
        const int e = errno;
        if (replyLog.allow()) {
            SPDLOG_LOGGER_WARN(log(), "Dropped the reply to {}: {}{}", replyName, std::strerror(e), replyLog.heldBack());
        }
        return;
    }
    Frame frame;
    frame.kind = kKindReply;
    frame.sequence = request.sequence;
    frame.payload = *reply;
    int rc;
    while ((rc = mq_send(out, reinterpret_cast<const char*>(&frame), sizeof frame, 0)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int e = errno;
        if (replyLog.allow()) {
            SPDLOG_LOGGER_WARN(log(), "Dropped the reply to {}: {}{}", replyName,
                               e == EAGAIN ? "its queue is full" : std::strerror(e), replyLog.heldBack());
        }
    }
    mq_close(out);
}

void Server::exit() {
    impl_->exitRequested.store(true);
    const std::uint64_t one = 1;
    ssize_t rc = ::write(impl_->exitFd, &one, sizeof one);
    (void)rc;
}

}  // namespace qvn::ipc::mq
