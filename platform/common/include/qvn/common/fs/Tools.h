#pragma once

#include <set>
#include <string>

namespace qvn::common::fs::tools {

enum class ReadFileOptions {
    TrimWhitespace = 0,     // strip leading and trailing white space (also '\r') of every line
    SkipEmptyLines = 1,     // leave out lines that are empty (after trimming, when asked)
    ThrowIfUnreadable = 2,  // a missing or unreadable file throws std::system_error
};

// The lines of the file at `path` joined by `separator`. Without ThrowIfUnreadable a missing or
// unreadable file gives the empty text; so does anything but a regular file of at most 1 MiB
// (1048576 bytes).
std::string readFileLinesToString(const std::string& path, const std::string& separator,
                                  const std::set<ReadFileOptions>& options);

}  // namespace qvn::common::fs::tools
