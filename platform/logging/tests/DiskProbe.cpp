// Logs through the logger "logging-probe" (QVN_LOG_CONFIG gives it its sinks) while the file
// system of its log file fills up and frees again: "<count>" records "before <i>", then it fills
// the folder given as its first argument with a file until no space is left, logs the records
// "full <i>", removes the file, logs the records "after <i>" and returns from main.
#include <qvn/logging/Logger.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string filler = std::string(argv[1]) + "/filler";
    const long count = std::strtol(argv[2], nullptr, 10);
    auto logger = qvn::logging::getLogger("logging-probe");
    for (long i = 1; i <= count; ++i) SPDLOG_LOGGER_INFO(logger, "before {}", i);

    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 3;
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    ::close(fd);
    for (long i = 1; i <= count; ++i) SPDLOG_LOGGER_INFO(logger, "full {}", i);

    if (::unlink(filler.c_str()) != 0) return 4;
    for (long i = 1; i <= count; ++i) SPDLOG_LOGGER_INFO(logger, "after {}", i);
    return 0;
}
