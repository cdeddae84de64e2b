#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qvn::support {

// Nesting of objects and arrays the readers accept; configuration and scenario files use a
// handful of levels.
inline constexpr unsigned kMaxJsonNesting = 64;

// The offset at which `text` opens its (maxDepth + 1)-th nested object or array, or nothing when
// it stays within maxDepth (or is not JSON: the reader's own parse reports that). Uses no
// recursion, so any input is safe. Comments and trailing commas are accepted.
std::optional<std::size_t> jsonNestingExceeded(const std::string& text, unsigned maxDepth = kMaxJsonNesting);

}  // namespace qvn::support
