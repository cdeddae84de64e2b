#pragma once

// Helpers of the client and server sources (not of the wire format).

#include <memory>

#include <qvn/logging/Logger.h>

namespace qvn::ipc::mq::detail {

inline std::shared_ptr<spdlog::logger> log() { return qvn::logging::getLogger("qvn-jkv-ipctools"); }

}  // namespace qvn::ipc::mq::detail
