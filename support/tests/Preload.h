#pragma once

// Preloading a test's stand-in library into a program. LD_PRELOAD splits at spaces and colons,
// which the build tree's path may hold: the library goes by its file name, found in its own
// folder through LD_LIBRARY_PATH, which splits at colons only.

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace qvn::testing {

// The environment entries (name, value) that preload `library` (its path) into a program started
// with them; LD_LIBRARY_PATH keeps what this process has after the library's folder.
inline std::vector<std::pair<std::string, std::string>> preloadEntries(const std::string& library) {
    const auto slash = library.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
    const char* searched = std::getenv("LD_LIBRARY_PATH");
    return {{"LD_PRELOAD", library.substr(slash + 1)},
            {"LD_LIBRARY_PATH", folder + (searched != nullptr && *searched != '\0' ? ":" + std::string(searched) : "")}};
}

}  // namespace qvn::testing
