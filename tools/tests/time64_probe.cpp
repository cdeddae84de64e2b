// Small programs for the test of the 32-bit time import check: each one calls what its build
// selects, so that its imports hold that call and nothing else of interest.

#include <chrono>
#include <filesystem>

int main(int argc, char** argv) {
#if defined(TIME64_PROBE_SYSTEM_CLOCK)
    (void)argv;
    return std::chrono::system_clock::now().time_since_epoch().count() > argc ? 0 : 1;
#elif defined(TIME64_PROBE_FILE_STATUS)
    return std::filesystem::exists(argc > 1 ? argv[1] : "/") ? 0 : 1;
#else
    (void)argv;
    return std::chrono::steady_clock::now().time_since_epoch().count() > argc ? 0 : 1;
#endif
}
