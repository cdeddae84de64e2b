// Logs one line at each level through a fresh logger, in a process of its own, so that the
// environment is read as at a program's start.
#include <qvn/logging/Logger.h>

int main() {
    auto logger = qvn::logging::getLogger("logging-probe");
    SPDLOG_LOGGER_TRACE(logger, "probe trace line");
    SPDLOG_LOGGER_DEBUG(logger, "probe debug line");
    SPDLOG_LOGGER_INFO(logger, "probe info line");
    logger->flush();
    return 0;
}
