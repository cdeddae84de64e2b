// Scenario texts through the scenario reader (the store itself is left alone).

#include <vrxapi/detail/Store.h>

#include "FuzzInput.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)vrxapi::detail::Store::parseScenario(qvn::fuzz::text(data, size));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
