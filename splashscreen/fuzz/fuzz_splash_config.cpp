// The splash configuration through every reader, in the program's order (each on its own, so
// that later readers also meet odd files).

#include "SplashConfig.h"

#include "FuzzInput.h"

#include <exception>

using namespace qvn::splash;

namespace {

template <typename F>
void attempt(F read) {
    try {
        read();
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const Deserializer reader(qvn::fuzz::text(data, size), Deserializer::Options(1));
        attempt([&] { (void)readDisplaySettings(reader); });
        attempt([&] { (void)refreshPeriod(readTargetFps(reader)); });
        attempt([&] { (void)readBackgroundColor(reader); });
        attempt([&] { (void)readImageSettings(reader); });
        attempt([&] { (void)readSpinnerSettings(reader); });
        attempt([&] { (void)readLabelSettings(reader); });
    } catch (const std::exception&) {
    }
    return 0;
}
