// The daemon's configuration file as the daemon reads it (file, JSON reader, record), and the
// record printed as at start.

#include "Configuration.h"

#include "FuzzInput.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qvn::fuzz::MemoryFile file;
    const qvn::cloudmanager::Configuration config = qvn::cloudmanager::loadConfiguration(file.write(data, size));
    std::ostringstream out;
    out << config;
    return 0;
}
