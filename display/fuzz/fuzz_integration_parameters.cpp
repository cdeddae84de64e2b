// The integration parameters file as the station accessor reads it.

#include "IntegrationParameters.h"

#include <qvn/logging/Logger.h>

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qvn::fuzz::MemoryFile file;
    static const bool quiet = [] {
        qvn::logging::getLogger("quillon")->set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    qvn::display::Station station;
    qvn::display::vrx::readIntegrationParameters(file.write(data, size), station);
    return 0;
}
