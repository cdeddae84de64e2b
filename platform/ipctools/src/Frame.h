#pragma once

// Wire format shared by Client and Server: a small envelope around the user's Message.

#include <mqueue.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <qvn/ipc/mq/Message.h>

namespace qvn::ipc::mq::detail {

constexpr std::uint32_t kFrameMagic = 0x4d4e5651;  // "QVNM"
constexpr std::uint32_t kKindRequest = 1;
constexpr std::uint32_t kKindReply = 2;
constexpr std::size_t kReplyNameSize = 128;

constexpr const char* kServerPrefix = "/qvn_pq_ipc_server_";
constexpr const char* kClientPrefix = "/qvn_pq_ipc_client_";
constexpr std::size_t kMaxServerName = 200;
constexpr std::size_t kMaxClientName = 80;

// Queue depths stay small: queue memory counts against the user's RLIMIT_MSGQUEUE.
constexpr long kServerQueueDepth = 4;
constexpr long kReplyQueueDepth = 2;

struct Frame {
    std::uint32_t magic = kFrameMagic;
    std::uint32_t kind = kKindRequest;
    std::uint64_t sequence = 0;
    char replyQueue[kReplyNameSize] = {};  // NUL-terminated queue name (requests only)
    Message payload;
};
static_assert(sizeof(Frame) == 16 + kReplyNameSize + Message::kSize, "unexpected padding in Frame");

inline mq_attr queueAttr(long depth) {
    mq_attr a{};
    a.mq_maxmsg = depth;
    a.mq_msgsize = static_cast<long>(sizeof(Frame));
    return a;
}

// A name usable inside a queue name: non-empty, no '/', no NUL, not too long.
inline bool validPart(const std::string& s, std::size_t maxLen) {
    return !s.empty() && s.size() <= maxLen && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos;
}

}  // namespace qvn::ipc::mq::detail
