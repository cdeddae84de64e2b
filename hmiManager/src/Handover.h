#pragma once

#include "DrmOps.h"
#include "HandoverWait.h"

#include <qvn/ipc/mq/Client.h>
#include <qvn/ipc/mq/Message.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qvn::display::handover {

using HandoverMessage = qvn::ipc::mq::Message;

enum HandoverMessageId : std::uint32_t {
    HandoverMessageIdNone = 0,
    HandoverMessageIdHello = 1000,
    HandoverMessageIdTakeOver = 1001,
    HandoverMessageIdHelloReply = 1002,
    HandoverMessageIdTakeOverReply = 1003,
};

inline constexpr std::size_t kIdOffset = 4;
inline constexpr std::size_t kMagicOffset = 8;

// A zero-filled message carrying id and magic.
HandoverMessage makeMessage(std::uint32_t id, std::uint32_t magic = 0);
std::uint32_t messageId(const HandoverMessage& message);
std::uint32_t messageMagic(const HandoverMessage& message);

// The steps of the hand-over on either side, where a test may park a process.
enum class Step {
    ClientConnected,         // a server was reached, nothing sent yet
    ClientHelloAnswered,     // after the Hello exchange, before the side keys
    ClientTakeOverAnswered,  // TakeOver confirmed, DRM master not yet requested
    ServerServing,           // the queue is served, before the wait
    ServerHello,             // a Hello received, not yet answered
    ServerTakeOver,          // a TakeOver received, magic not yet authorised
    ServerAuthorised,        // magic authorised, master not yet let go
    ServerDropped,           // master let go (dropped, or the card closed), the wait not yet released
    ServerStopped,           // the server stopped, before the pause
};

struct Settings {
    std::string serverName = "HmiManagerServer";
    std::string clientName = "HmiManagerClient";
    std::string queueFile = "/dev/mqueue/qvn_pq_ipc_server_HmiManagerServer";
    std::string queueUser = "display";
    std::string queueGroup = "display";
    unsigned int queueMode = 0620;
    // How long the client waits for each reply.
    std::chrono::milliseconds replyTimeout = qvn::ipc::mq::Client::kDefaultReplyTimeout;
    // Without a confirmed TakeOver, how long the client waits at most for the holder to end
    // before it requests DRM master anyway.
    std::chrono::milliseconds holderWait{30000};
    // Pause between stopping the server and returning to the caller.
    std::chrono::milliseconds stopPause{1000};
    // Without DRM master after the hand-over the client tries again, first after retryFirst,
    // then after twice the pause before, up to retryLongest. A program that may not set master
    // (EACCES) opens its card afresh instead at each try.
    std::chrono::milliseconds retryFirst{100};
    std::chrono::milliseconds retryLongest{2000};
    // How often a waiting server removes the reply queues of clients that ended.
    std::chrono::milliseconds staleQueueLook{5000};
    // Tests: called at each step of the hand-over (on the thread taking it); may park there.
    std::function<void(Step)> step;
};

// Tries again and again, on a thread of its own, with growing pauses, until an attempt
// succeeds or it is stopped.
class MasterKeeper {
public:
    MasterKeeper() = default;
    ~MasterKeeper();
    MasterKeeper(const MasterKeeper&) = delete;
    MasterKeeper& operator=(const MasterKeeper&) = delete;

    // `attempt` gets a function telling whether to give up early. A keeper still trying goes on
    // with its old attempt.
    void start(std::function<bool(const std::function<bool()>& stopping)> attempt, std::chrono::milliseconds first,
               std::chrono::milliseconds longest);
    // Ends the tries; waits for an attempt under way.
    void stop();
    // Whether it still tries.
    bool trying() const { return trying_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> trying_{false};
    std::thread thread_;
};

enum class ClientResult {
    NoServer,     // nobody served: side keys attached, nothing sent
    TookOver,     // 1003 received, DRM master requested
    Unconfirmed,  // no 1003 (no reply, the holder ended or answered otherwise): DRM master
                  // requested once the holder had ended or holderWait had passed
};

// The client side. card is this program's display card.
// attachSideKeys runs once, also when no server answers. Once a server was reached, DRM master
// is always requested, so that the panel is not left without a master when the holder dropped
// it without the confirmation arriving; without a server, only when this program is not master
// (its holder ended before serving). Master is requested with drmSetMaster; where the kernel
// refuses that (EACCES: no CAP_SYS_ADMIN), the card is opened afresh instead, which makes the
// fresh file master once no other program holds the card (logged once). A server queue of an
// owner other than the configured user and group (or root) counts as no server. When this
// program is not master at the end, keeper (if given) goes on trying, the whole hand-over
// included, until it is. Whenever it makes the program master, card.show puts the program's
// picture on the panel. Reply queues that ended clients left in the folder of
// settings.queueFile are removed first.
ClientResult takeOver(const DrmCard& card, const DrmOps& drm, const std::function<void()>& attachSideKeys,
                      const Settings& settings = Settings{}, MasterKeeper* keeper = nullptr);

// What became of this program's DRM master when it handed the display over.
enum class Release {
    Dropped,      // drmDropMaster
    Closed,       // dropping was refused; the card file was closed, which frees master
    NotHeld,      // this program's file was not master, or it has no card
    NotReleased,  // dropping failed and the card cannot be closed: master goes with the program
};

// The server's handler: one reply for each request. On TakeOver it authorises the request's
// magic on the card (a failure is logged), lets DRM master go (drmDropMaster; where the kernel
// refuses that, by closing the card file), sets handedOver and released (when given) and
// releases wait. The reply is 1003 once master is surely let go; 0 when it could not be.
HandoverMessage handleHandoverRequest(const HandoverMessage& request, const DrmCard& card, const DrmOps& drm,
                                      HandoverWait& wait, const Settings& settings = Settings{},
                                      std::atomic<bool>* handedOver = nullptr, Release* released = nullptr);

// The server side: removes a queue file that no running server serves or whose owner is not
// the configured user and group (nor root), serves until wait is released, stops the server,
// pauses and returns. The queue stays locked (its server seen alive) until after the pause.
// After a hand-over it waits while the client that took the display over exists; when that
// client ended and nobody became master, it takes master back (opening its card afresh when it
// closed it or may not set master), shows its picture again (card.show) and serves again. A queue file that cannot be removed throws
// std::filesystem::filesystem_error; a queue that another server still serves after
// settings.holderWait, std::system_error.
// When the server stops serving on its own (an error), the wait ends and, after the pause, a
// std::runtime_error (or the server's exception) tells why.
void serve(const DrmCard& card, const DrmOps& drm, HandoverWait& wait, const Settings& settings = Settings{});

}  // namespace qvn::display::handover
