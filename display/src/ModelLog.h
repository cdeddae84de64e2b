#pragma once

#include <memory>

#include <spdlog/spdlog.h>

#include <qvn/logging/Logger.h>

namespace qvn::display::vrx {

// The display program's logger.
inline const std::shared_ptr<spdlog::logger>& modelLogger() {
    static const std::shared_ptr<spdlog::logger> logger = qvn::logging::getLogger("quillon");
    return logger;
}

}  // namespace qvn::display::vrx
