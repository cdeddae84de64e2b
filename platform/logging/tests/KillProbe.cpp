// Logs the number of info records given as its argument through the logger "logging-probe"
// (QVN_LOG_CONFIG sends them to a file), says "logged" on standard output once every log call
// has returned, and waits to be killed.
#include <qvn/logging/Logger.h>

#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    auto logger = qvn::logging::getLogger("logging-probe");
    for (long i = 1; i <= count; ++i) SPDLOG_LOGGER_INFO(logger, "probe record {} of {}", i, count);
    static const char logged[] = "logged\n";
    if (::write(STDOUT_FILENO, logged, sizeof logged - 1) != sizeof logged - 1) return 1;
    for (;;) ::pause();
}
