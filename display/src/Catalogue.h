#pragma once

// Checks of compiled translation catalogues (.mo files) before gettext may load them: glibc
// trusts the counts and offsets of the file, so a damaged catalogue would make it read outside
// the file or loop for ever.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qvn::display {

// Largest catalogue read.
inline constexpr std::size_t kCatalogueFileLimit = 4 * 1048576;

// What is wrong with the catalogue `bytes`, or nothing when gettext may use it: the magic number,
// a known revision, the string tables, every string (inside the file and NUL-terminated) and the
// hash table (inside the file, a prime size with a free slot, entries naming existing strings).
std::optional<std::string> catalogueProblem(const std::string& bytes);

// The files gettext may open for `domain` in `folder` when the message locale is `language`
// (underscore form, e.g. de_DE) with the UTF-8 code set: <folder>/<name>/LC_MESSAGES/<domain>.mo
// for the names de_DE.UTF-8, de_DE.utf8, de_DE, de.UTF-8, de.utf8 and de.
std::vector<std::string> catalogueCandidates(const std::string& folder, const std::string& language,
                                             const std::string& domain);

// The first of those files that exists but cannot be read or is damaged, as "<path>: <cause>";
// nothing when every existing one is sound.
std::optional<std::string> brokenCatalogue(const std::string& folder, const std::string& language,
                                           const std::string& domain);

}  // namespace qvn::display
