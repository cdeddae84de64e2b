#pragma once

#include "DrmOps.h"
#include "HandoverWait.h"

#include <qvn/ipc/mq/Client.h>
#include <qvn/ipc/mq/Message.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
};

enum class ClientResult {
    NoServer,     // nobody served: side keys attached, nothing sent
    TookOver,     // 1003 received, DRM master requested
    Unconfirmed,  // no 1003 (no reply, the holder ended or answered otherwise): DRM master
                  // requested once the holder had ended or holderWait had passed
};

// The client side. drmFd is the descriptor of this program's display (negative: none).
// attachSideKeys runs once, also when no server answers. Once a server was reached, DRM master
// is always requested, so that the panel is not left without a master when the holder dropped
// it without the confirmation arriving. Reply queues that ended clients left in the folder of
// settings.queueFile are removed first.
ClientResult takeOver(int drmFd, const DrmOps& drm, const std::function<void()>& attachSideKeys,
                      const Settings& settings = Settings{});

// The server's handler: one reply for each request. On TakeOver it authorises the request's
// magic on drmFd (a failure is logged), drops DRM master and releases wait.
HandoverMessage handleHandoverRequest(const HandoverMessage& request, int drmFd, const DrmOps& drm,
                                      HandoverWait& wait);

// The server side: removes a queue file that no running server serves, serves until wait is
// released, stops the server, pauses and returns. A stale queue file that cannot be removed
// throws std::filesystem::filesystem_error; a queue another server serves, std::system_error.
// When the server stops serving on its own (an error), the wait ends and, after the pause, a
// std::runtime_error (or the server's exception) tells why.
void serve(int drmFd, const DrmOps& drm, HandoverWait& wait, const Settings& settings = Settings{});

}  // namespace qvn::display::handover
