// Logger configuration files, read and checked as loadConfigFile does, without applying them (a
// fuzzed file sink could name any path).

#include <qvn/logging/Logger.h>

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qvn::fuzz::MemoryFile file;
    try {
        (void)qvn::logging::readConfigFile(file.write(data, size));
    } catch (const spdlog::spdlog_ex&) {
    }
    return 0;
}
