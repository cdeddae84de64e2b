#pragma once

// Preloading a test's stand-in library into a program. LD_PRELOAD splits at spaces and colons,
// which the build tree's path may hold: the library goes by its file name, found in its own
// folder through LD_LIBRARY_PATH, which splits at colons only.

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qvn::testing {

// The environment entries (name, value) that preload `libraries` (their paths, in that order)
// into a program started with them; LD_LIBRARY_PATH keeps what this process has after the
// libraries' folders.
inline std::vector<std::pair<std::string, std::string>> preloadEntries(std::initializer_list<std::string> libraries) {
    std::string names;
    std::string folders;
    for (const std::string& library : libraries) {
        const auto slash = library.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
        names += (names.empty() ? "" : ":") + library.substr(slash == std::string::npos ? 0 : slash + 1);
        folders += (folders.empty() ? "" : ":") + folder;
    }
    const char* searched = std::getenv("LD_LIBRARY_PATH");
    return {{"LD_PRELOAD", names},
            {"LD_LIBRARY_PATH", folders + (searched != nullptr && *searched != '\0' ? ":" + std::string(searched) : "")}};
}

inline std::vector<std::pair<std::string, std::string>> preloadEntries(const std::string& library) {
    return preloadEntries({library});
}

// The same as "NAME=value" texts, for an environment given as such.
inline std::vector<std::string> preloadAssignments(std::initializer_list<std::string> libraries) {
    std::vector<std::string> assignments;
    for (const auto& [name, value] : preloadEntries(libraries)) assignments.push_back(name + "=" + value);
    return assignments;
}

// ASAN_OPTIONS for a program with a preloaded library: that library comes before a sanitizer
// runtime in the library list, which the runtime refuses unless told not to check. The options
// this process has are kept.
inline std::string preloadAsanOptions() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
}

// preloadAssignments(libraries), then `settings` ("NAME=value" texts, the preloaded libraries'
// own among them), then the ASAN_OPTIONS they need.
inline std::vector<std::string> preloadAssignments(std::initializer_list<std::string> libraries,
                                                   const std::vector<std::string>& settings) {
    std::vector<std::string> assignments = preloadAssignments(libraries);
    assignments.insert(assignments.end(), settings.begin(), settings.end());
    assignments.push_back("ASAN_OPTIONS=" + preloadAsanOptions());
    return assignments;
}

// Sets them in this process (a child about to exec the program).
inline void setPreload(std::initializer_list<std::string> libraries) {
    for (const auto& [name, value] : preloadEntries(libraries)) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace qvn::testing
