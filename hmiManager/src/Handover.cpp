#include "Handover.h"

#include <qvn/ipc/mq/Client.h>
#include <qvn/ipc/mq/Server.h>
#include <qvn/logging/Logger.h>

#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <mqueue.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace qvn::display::handover {

namespace {

std::shared_ptr<spdlog::logger> logger() { return qvn::logging::getLogger("qvn-jkv-display-hmiManager"); }

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void step(const Settings& settings, Step at) {
    if (settings.step) {
        settings.step(at);
    }
}

// The queue is trusted when it belongs to the configured user and group, or to root (the
// serving program creates it as root before handing it to them).
qvn::ipc::mq::Client::OwnerCheck trustedOwner(const Settings& settings) {
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* user = nullptr;
    const bool userKnown = getpwnam_r(settings.queueUser.c_str(), &pw, buffer.data(), buffer.size(), &user) == 0 &&
                           user != nullptr;
    const uid_t uid = userKnown ? pw.pw_uid : 0;
    struct group gr {};
    struct group* group = nullptr;
    const bool groupKnown = getgrnam_r(settings.queueGroup.c_str(), &gr, buffer.data(), buffer.size(), &group) == 0 &&
                            group != nullptr;
    const gid_t gid = groupKnown ? gr.gr_gid : 0;
    return [uid, gid](uid_t owner, gid_t ownerGroup) {
        return (owner == 0 || owner == uid) && (ownerGroup == 0 || ownerGroup == gid);
    };
}

// The queue file of a holder that still ran when this program asked for master.
struct HoldersQueue {
    bool alive = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// Waits while the holder still serves its queue (its lock shows it alive), up to a bound;
// whether it ended.
bool waitForHolderEnd(const qvn::ipc::mq::Client& client, std::chrono::milliseconds bound, bool loud,
                      const std::function<bool()>& stopping) {
    constexpr std::chrono::milliseconds kLook{20};
    const auto end = std::chrono::steady_clock::now() + bound;
    while (client.isConnected() && !stopping()) {
        if (std::chrono::steady_clock::now() >= end) {
            if (loud) {
                SPDLOG_LOGGER_WARN(logger(), "The display's holder still runs after {} ms; requesting DRM master anyway",
                                   bound.count());
            }
            return false;
        }
        std::this_thread::sleep_for(kLook);
    }
    return !client.isConnected();
}

// Whether another open file holds a lock on the queue; takes none itself (a server that has just
// created the queue must still get its exclusive lock).
bool lockedByAnother(int fd) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

// The queue of a server that was killed stays behind until the next server; the display program,
// which may be the last program for a long time, removes it once it is surely not served: no
// server locks it at two looks apart (a server locks its queue right after creating it), and the
// name still stands for that queue. A queue of another owner is not the hand-over's to remove.
void removeDeadServerQueue(const Settings& settings) {
    struct stat named {};
    if (::lstat(settings.queueFile.c_str(), &named) != 0 || !trustedOwner(settings)(named.st_uid, named.st_gid)) {
        return;
    }
    const std::string queue = qvn::ipc::mq::Server::queueName(settings.serverName);
    mqd_t fd = mq_open(queue.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd == static_cast<mqd_t>(-1)) {
        fd = mq_open(queue.c_str(), O_RDONLY | O_NONBLOCK);
    }
    if (fd == static_cast<mqd_t>(-1)) {
        return;
    }
    bool dead = !lockedByAnother(fd);
    if (dead) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        struct stat opened {};
        dead = !lockedByAnother(fd) && ::fstat(fd, &opened) == 0 && ::lstat(settings.queueFile.c_str(), &named) == 0 &&
               opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
    }
    if (dead && mq_unlink(queue.c_str()) == 0) {
        SPDLOG_LOGGER_INFO(logger(), "Removed the hand-over queue {} of a server that ended", settings.queueFile);
    }
    mq_close(fd);
}

int descriptorOf(const DrmCard& card) { return card.descriptor ? card.descriptor() : -1; }

// What a program learnt over its tries for DRM master.
struct MasterRights {
    // drmSetMaster was refused (EACCES): the kernel lets only a file that was master, or only a
    // privileged caller, set it, so asking again cannot help.
    bool refused = false;
    // The program closed its card file to release master; its descriptor is gone.
    bool closed = false;
    // The program's descriptor is no open card (its display has none): it holds no master and
    // can get none, whatever libdrm's is-master check, which counts such a descriptor as master,
    // says of it.
    bool noCard = false;
};

// Errors of a DRM call on a descriptor that is not open on a card.
bool noCardError(int e) { return e == EBADF || e == ENOTTY; }

bool tryForMaster(const DrmCard& card, const DrmOps& drm, MasterRights& rights);

// Makes this program DRM master unless another program holds the card, and then shows its
// picture; whether it is master. On failure errno tells why (EBUSY: another program holds it;
// ENODEV: this program has no card).
bool becomeMaster(const DrmCard& card, const DrmOps& drm, MasterRights& rights) {
    if (!tryForMaster(card, drm, rights)) {
        return false;
    }
    if (card.show) {
        card.show();
    }
    return true;
}

bool tryForMaster(const DrmCard& card, const DrmOps& drm, MasterRights& rights) {
    if (rights.noCard) {
        errno = ENODEV;
        return false;
    }
    if (!rights.closed) {
        const int fd = descriptorOf(card);
        if (drm.isMaster(fd)) {
            return true;
        }
        if (!rights.refused) {
            if (drm.setMaster(fd) == 0) {
                return true;
            }
            if (errno != EACCES) {
                return false;
            }
            rights.refused = true;
            SPDLOG_LOGGER_WARN(logger(),
                               "Setting DRM master refused: {}; opening the display's card afresh instead, which makes "
                               "this program master once no other program holds the card",
                               std::strerror(EACCES));
        }
    }
    // A file opened while the card has no master is master, whatever the caller's privileges;
    // master needs no setting or dropping from this program afterwards, so any thread may open it.
    if (!card.reopen) {
        errno = EACCES;
        return false;
    }
    if (card.reopen(drm.isMaster)) {
        rights.closed = false;
        SPDLOG_LOGGER_INFO(logger(), "Opened the display's card afresh: DRM master");
        return true;
    }
    errno = EBUSY;
    return false;
}

// Lets this program's DRM master go. Dropping it may be refused by the kernel (no
// CAP_SYS_ADMIN; on some kernels only the thread that opened the card may); closing the card
// file then frees it, which the kernel never refuses.
Release releaseMaster(const DrmCard& card, const DrmOps& drm, MasterRights& rights) {
    if (rights.closed) {
        return Release::Closed;
    }
    const int fd = descriptorOf(card);
    if (drm.dropMaster(fd) == 0) {
        return Release::Dropped;
    }
    const int e = errno;
    // Without a card there is nothing to let go, although libdrm's is-master check says master.
    if (noCardError(e)) {
        rights.noCard = true;
        return Release::NotHeld;
    }
    if (!drm.isMaster(fd)) {
        return Release::NotHeld;
    }
    if (!card.close) {
        SPDLOG_LOGGER_ERROR(logger(),
                            "Dropping DRM master failed: {}; the display's card cannot be closed, so DRM master goes "
                            "only when this program ends",
                            std::strerror(e));
        return Release::NotReleased;
    }
    SPDLOG_LOGGER_WARN(logger(), "Dropping DRM master refused: {}; closing the display's card instead",
                       std::strerror(e));
    card.close();
    rights.closed = true;
    SPDLOG_LOGGER_INFO(logger(), "Closed the display's card: DRM master released");
    return Release::Closed;
}

// One hand-over from whoever holds the display; whether this program is DRM master afterwards.
// attachSideKeys: null after the first attempt. loud: warnings of the first attempt.
// holder: set when the holder still ran at the end.
bool attemptTakeOver(const DrmCard& card, const DrmOps& drm, const std::function<void()>* attachSideKeys,
                     const Settings& settings, bool loud, const std::function<bool()>& stopping,
                     MasterRights& rights, ClientResult& result, HoldersQueue& holder) {
    qvn::ipc::mq::Client client(settings.clientName, settings.replyTimeout);
    client.trustServerOwner(trustedOwner(settings));
    client.connect(settings.serverName);
    if (!client.isConnected()) {
        if (attachSideKeys != nullptr) {
            (*attachSideKeys)();
        }
        removeDeadServerQueue(settings);
        result = ClientResult::NoServer;
        // This program became master when it opened the card, unless a holder had it then; a
        // holder that ended without serving left master free.
        return becomeMaster(card, drm, rights);
    }
    step(settings, Step::ClientConnected);
    struct stat queue {};
    const bool queueKnown = ::lstat(settings.queueFile.c_str(), &queue) == 0;

    std::uint32_t magic = 0;
    if (drm.getMagic(descriptorOf(card), &magic) != 0) {
        magic = 0;
    }
    HandoverMessage request = makeMessage(HandoverMessageIdHello, magic);
    HandoverMessage reply;
    if (!client.sendMessageWithReply(request, reply) && loud) {
        SPDLOG_LOGGER_WARN(logger(), "No reply to the hand-over hello");
    }
    step(settings, Step::ClientHelloAnswered);

    if (attachSideKeys != nullptr) {
        (*attachSideKeys)();
    }

    request.putU32(kIdOffset, HandoverMessageIdTakeOver);
    reply.clear();
    if (client.sendMessageWithReply(request, reply) && messageId(reply) == HandoverMessageIdTakeOverReply) {
        step(settings, Step::ClientTakeOverAnswered);
        result = ClientResult::TookOver;
        return becomeMaster(card, drm, rights);
    }
    // Whether the holder dropped master is unknown: it may have done so and ended before
    // answering, or may still be about to. It ends once it dropped master, and its end (or its
    // death) frees master, so wait for that, then take master.
    if (loud) {
        SPDLOG_LOGGER_WARN(logger(), "Display hand-over not confirmed (reply id {}); waiting for the holder to end",
                           messageId(reply));
    }
    if (waitForHolderEnd(client, settings.holderWait, loud, stopping)) {
        removeDeadServerQueue(settings);
    } else if (queueKnown) {
        holder = HoldersQueue{true, queue.st_dev, queue.st_ino};
    }
    result = ClientResult::Unconfirmed;
    return becomeMaster(card, drm, rights);
}

// Whether the queue of a holder that still ran is gone (removed here once its holder ended).
bool holdersQueueGone(const Settings& settings, const HoldersQueue& holder) {
    const auto gone = [&settings, &holder] {
        struct stat now {};
        return ::lstat(settings.queueFile.c_str(), &now) != 0 || now.st_ino != holder.inode ||
               now.st_dev != holder.device;
    };
    if (gone()) {
        return true;
    }
    removeDeadServerQueue(settings);
    return gone();
}

// A queue file that no running server serves is a leftover of an earlier run, and one of an
// owner that is not trusted was never the hand-over's: both go. Returns whether a trusted live
// server serves it.
bool clearQueueFile(const Settings& settings) {
    struct stat st {};
    if (::lstat(settings.queueFile.c_str(), &st) != 0) {
        return false;
    }
    if (!trustedOwner(settings)(st.st_uid, st.st_gid)) {
        SPDLOG_LOGGER_WARN(logger(), "Removing the display hand-over queue {} of user id {} and group id {}: not a trusted owner",
                           settings.queueFile, st.st_uid, st.st_gid);
        std::filesystem::remove(settings.queueFile);
        return false;
    }
    qvn::ipc::mq::Client probe(settings.clientName);
    probe.trustServerOwner(trustedOwner(settings));
    if (probe.connect(settings.serverName)) {
        return true;
    }
    std::filesystem::remove(settings.queueFile);
    return false;
}

// The server, once the queue is free. A server still serving may be ending (this program may
// just have taken the display over from it), so it gets up to holderWait to go.
std::unique_ptr<qvn::ipc::mq::Server> createServer(const Settings& settings, qvn::ipc::mq::Server::Handler handler) {
    const auto end = std::chrono::steady_clock::now() + settings.holderWait;
    while (true) {
        if (!clearQueueFile(settings)) {
            try {
                return std::make_unique<qvn::ipc::mq::Server>(settings.serverName, handler);
            } catch (const std::system_error& e) {
                if (e.code().value() != EADDRINUSE) {
                    throw;
                }
            }
        }
        if (std::chrono::steady_clock::now() >= end) {
            SPDLOG_LOGGER_WARN(logger(), "The display hand-over queue {} is served by another program", settings.queueFile);
            throw std::system_error(EADDRINUSE, std::generic_category(), "another program serves " + settings.queueFile);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

HandoverMessage makeMessage(std::uint32_t id, std::uint32_t magic) {
    HandoverMessage message;
    message.putU32(kIdOffset, id);
    message.putU32(kMagicOffset, magic);
    return message;
}

std::uint32_t messageId(const HandoverMessage& message) { return message.getU32(kIdOffset); }

std::uint32_t messageMagic(const HandoverMessage& message) { return message.getU32(kMagicOffset); }

MasterKeeper::~MasterKeeper() { stop(); }

void MasterKeeper::start(std::function<bool(const std::function<bool()>& stopping)> attempt,
                         std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    if (thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    trying_.store(true);
    thread_ = std::thread([this, attempt = std::move(attempt), first, longest] {
        const std::function<bool()> stopping = [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return stopping_;
        };
        std::chrono::milliseconds pause = first;
        while (true) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (wake_.wait_for(lock, pause, [this] { return stopping_; })) {
                    break;
                }
            }
            bool master = false;
            try {
                master = attempt(stopping);
            } catch (const std::exception& e) {
                SPDLOG_LOGGER_ERROR(logger(), "Trying to become DRM master failed: {}", e.what());
            }
            if (master) {
                break;
            }
            pause = std::min(pause * 2, longest);
        }
        trying_.store(false);
    });
}

void MasterKeeper::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

ClientResult takeOver(const DrmCard& card, const DrmOps& drm, const std::function<void()>& attachSideKeys,
                      const Settings& settings, MasterKeeper* keeper) {
    qvn::ipc::mq::Client::removeStaleReplyQueues(std::filesystem::path(settings.queueFile).parent_path().string());

    ClientResult result = ClientResult::NoServer;
    struct State {
        bool master = false;
        HoldersQueue holder;
        MasterRights rights;
    };
    auto state = std::make_shared<State>();
    state->master = attemptTakeOver(card, drm, &attachSideKeys, settings, true, [] { return false; }, state->rights,
                                    result, state->holder);
    if (state->master && !state->holder.alive) {
        return result;
    }
    if (!state->master) {
        const int e = errno;
        SPDLOG_LOGGER_WARN(logger(), "Cannot become DRM master: {}; trying again until it is free", std::strerror(e));
    }
    if (keeper != nullptr) {
        keeper->start(
            [card, drm, settings, state](const std::function<bool()>& stopping) {
                if (!state->master) {
                    ClientResult ignored = ClientResult::NoServer;
                    state->holder = HoldersQueue{};
                    state->master = attemptTakeOver(card, drm, nullptr, settings, false, stopping, state->rights,
                                                    ignored, state->holder);
                    if (!state->master) {
                        return false;
                    }
                    SPDLOG_LOGGER_INFO(logger(), "Became DRM master");
                }
                // A holder that hangs after dropping master leaves its queue behind when it is
                // killed; nobody else would remove it.
                return !state->holder.alive || holdersQueueGone(settings, state->holder);
            },
            settings.retryFirst, settings.retryLongest);
    }
    return result;
}

namespace {

HandoverMessage handleRequest(const HandoverMessage& request, const DrmCard& card, const DrmOps& drm,
                              HandoverWait& wait, const Settings& settings, std::atomic<bool>* handedOver,
                              MasterRights& rights, Release* released) {
    switch (messageId(request)) {
        case HandoverMessageIdHello:
            step(settings, Step::ServerHello);
            return makeMessage(HandoverMessageIdHelloReply);
        case HandoverMessageIdTakeOver: {
            step(settings, Step::ServerTakeOver);
            const std::uint32_t magic = messageMagic(request);
            // The newcomer takes master itself after this program let it go, so the display
            // changes hands also when its magic is not accepted.
            if (drm.authMagic(descriptorOf(card), magic) != 0) {
                const int e = errno;
                SPDLOG_LOGGER_WARN(logger(), "Authorising the DRM magic {} of the next program failed: {}", magic,
                                   std::strerror(e));
            }
            step(settings, Step::ServerAuthorised);
            const Release release = releaseMaster(card, drm, rights);
            step(settings, Step::ServerDropped);
            // What became of master at the first hand-over is what counts.
            if (released != nullptr && (handedOver == nullptr || !handedOver->load())) {
                *released = release;
            }
            if (handedOver != nullptr) {
                handedOver->store(true);
            }
            wait.release();
            // Only a release that surely happened is confirmed; without the confirmation the
            // newcomer waits for this program to end, which frees master.
            return makeMessage(release == Release::NotReleased ? HandoverMessageIdNone
                                                                : HandoverMessageIdTakeOverReply);
        }
        default:
            return makeMessage(HandoverMessageIdNone);
    }
}

}  // namespace

HandoverMessage handleHandoverRequest(const HandoverMessage& request, const DrmCard& card, const DrmOps& drm,
                                      HandoverWait& wait, const Settings& settings, std::atomic<bool>* handedOver,
                                      Release* released) {
    MasterRights rights;
    return handleRequest(request, card, drm, wait, settings, handedOver, rights, released);
}

void serve(const DrmCard& card, const DrmOps& drm, HandoverWait& wait, const Settings& settings) {
    const std::string queueDir = std::filesystem::path(settings.queueFile).parent_path().string();
    // Touched by the handler on the server thread, read here once that thread is joined.
    MasterRights rights;
    while (true) {
        std::atomic<bool> handedOver{false};
        Release release = Release::NotHeld;
        std::string nextProgram;  // the reply queue of the TakeOver that was handled
        qvn::ipc::mq::Server* self = nullptr;
        std::unique_ptr<qvn::ipc::mq::Server> server = createServer(
            settings, [&card, &drm, &wait, &settings, &handedOver, &nextProgram, &self, &rights,
                       &release](const HandoverMessage& request) {
                HandoverMessage reply =
                    handleRequest(request, card, drm, wait, settings, &handedOver, rights, &release);
                if (messageId(reply) == HandoverMessageIdTakeOverReply && nextProgram.empty()) {
                    nextProgram = self->replyQueueOfRequest();
                }
                return std::optional<HandoverMessage>(reply);
            });
        self = server.get();
        server->setPermissions(settings.queueUser, settings.queueGroup, settings.queueMode);

        std::atomic<bool> stopping{false};
        std::exception_ptr serverError;
        std::thread serverThread([&server, &serverError, &wait, &stopping] {
            try {
                server->run();
                if (!stopping.load()) {
                    serverError = std::make_exception_ptr(std::runtime_error("the hand-over server stopped serving"));
                }
            } catch (...) {
                serverError = std::current_exception();
            }
            if (serverError) {
                SPDLOG_LOGGER_ERROR(logger(), "Hand-over server failed: {}", describe(serverError));
                // Nobody can take the display over any more; do not wait for it.
                wait.release();
            }
        });
        step(settings, Step::ServerServing);
        // Clients killed while connected leave their reply queues behind; nobody else removes them.
        while (!wait.waitFor(settings.staleQueueLook)) {
            qvn::ipc::mq::Client::removeStaleReplyQueues(queueDir);
        }
        stopping.store(true);
        // exit() lets a request being handled finish, so the TakeOver reply still goes out.
        server->exit();
        serverThread.join();
        step(settings, Step::ServerStopped);
        std::this_thread::sleep_for(settings.stopPause);
        if (serverError) {
            std::rethrow_exception(serverError);
        }
        // Master is let go (or this program ends holding it): clients waiting for its end may go on.
        server.reset();
        // Master that could not be let go goes with this program, which ends now.
        if (!handedOver.load() || release == Release::NotReleased) {
            return;
        }
        // The next program asks for master as soon as it has the reply, or, when the reply did
        // not reach it, once this program is gone; it is done with its client then. When it ended
        // without becoming master (killed on its way), nobody else will: this program takes the
        // display back and serves again. A stop signal ends the wait.
        while (!nextProgram.empty() && qvn::ipc::mq::Client::replyQueueInUse(nextProgram) && !wait.isReleased()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        qvn::ipc::mq::Client::removeStaleReplyQueues(queueDir);
        if (wait.isReleased() || !becomeMaster(card, drm, rights)) {
            return;
        }
        SPDLOG_LOGGER_WARN(logger(), "Nobody took the display over; serving the hand-over queue again");
    }
}

}  // namespace qvn::display::handover
