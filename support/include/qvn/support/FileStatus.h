#pragma once

// What a path names, asked through the C library's stat with the build's 64-bit time_t.
//
// std::filesystem's status calls (exists, is_directory, ...) live in the prebuilt libstdc++,
// which on the 32-bit target stats with a 32-bit time_t: for every file whose modification or
// change time lies after 2038-01-19 03:14:07 UTC the call fails (EOVERFLOW) and the file looks
// missing. The programs ask through here instead.

#include <string>

namespace qvn::support {

// True when `path` names anything (symbolic links followed).
bool pathExists(const std::string& path) noexcept;

// True when `path` names a directory (symbolic links followed).
bool isDirectory(const std::string& path) noexcept;

}  // namespace qvn::support
