#include "Catalogue.h"

#include <qvn/support/InputFile.h>

#include <cstdint>

namespace qvn::display {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::size_t kHeaderSize = 28;

class Reader {
public:
    Reader(const std::string& bytes, bool swap) : bytes_(bytes), swap_(swap) {}
    std::uint32_t word(std::uint64_t offset) const {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + offset;
        if (swap_) {
            return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                   static_cast<std::uint32_t>(p[2]) << 8 | p[3];
        }
        return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
               static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    }

private:
    const std::string& bytes_;
    bool swap_;
};

bool isPrime(std::uint32_t n) {
    if (n < 2) return false;
    for (std::uint32_t d = 2; static_cast<std::uint64_t>(d) * d <= n; ++d) {
        if (n % d == 0) return false;
    }
    return true;
}

// Checks the string table of `count` descriptors (length, offset) at `table`.
std::optional<std::string> stringTableProblem(const std::string& bytes, const Reader& r, std::uint32_t count,
                                              std::uint32_t table, const char* which) {
    const std::uint64_t size = bytes.size();
    if (table % 4 != 0 || table + std::uint64_t{count} * 8 > size) {
        return std::string(which) + " string table lies outside the file";
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t length = r.word(table + std::uint64_t{i} * 8);
        const std::uint64_t offset = r.word(table + std::uint64_t{i} * 8 + 4);
        if (offset + length >= size || bytes[offset + length] != '\0') {
            return std::string(which) + " string " + std::to_string(i) + " lies outside the file or is not terminated";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> catalogueProblem(const std::string& bytes) {
    if (bytes.size() < kHeaderSize) return "too short for a catalogue header";
    bool swap = false;
    if (Reader(bytes, false).word(0) != kMagic) {
        if (Reader(bytes, true).word(0) != kMagic) return "not a catalogue (bad magic number)";
        swap = true;
    }
    const Reader r(bytes, swap);
    // Revision 0 only: minor revisions add system-dependent string tables this program's
    // catalogues never hold.
    if (r.word(4) != 0) return "unsupported revision " + std::to_string(r.word(4));
    const std::uint32_t count = r.word(8);
    if (auto p = stringTableProblem(bytes, r, count, r.word(12), "original")) return p;
    if (auto p = stringTableProblem(bytes, r, count, r.word(16), "translated")) return p;

    const std::uint32_t hashSize = r.word(20);
    const std::uint32_t hashTable = r.word(24);
    // gettext uses the hash table from 3 slots on; it probes until it meets a free slot, which
    // it is sure to reach only in a table of prime size.
    if (hashSize > 2) {
        if (hashTable % 4 != 0 || hashTable + std::uint64_t{hashSize} * 4 > bytes.size()) {
            return std::string("hash table lies outside the file");
        }
        if (!isPrime(hashSize)) return "hash table size " + std::to_string(hashSize) + " is not prime";
        bool freeSlot = false;
        for (std::uint32_t i = 0; i < hashSize; ++i) {
            const std::uint32_t entry = r.word(hashTable + std::uint64_t{i} * 4);
            if (entry == 0) freeSlot = true;
            if (entry > count) return "hash table entry " + std::to_string(i) + " names no string";
        }
        if (!freeSlot) return std::string("hash table has no free slot");
    }
    return std::nullopt;
}

std::vector<std::string> catalogueCandidates(const std::string& folder, const std::string& language,
                                             const std::string& domain) {
    std::vector<std::string> names;
    auto addAll = [&names](const std::string& base) {
        for (const char* codeset : {".UTF-8", ".utf8", ""}) names.push_back(base + codeset);
    };
    addAll(language);
    const auto underscore = language.find('_');
    if (underscore != std::string::npos) addAll(language.substr(0, underscore));
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(base + name + "/LC_MESSAGES/" + domain + ".mo");
    return paths;
}

std::optional<std::string> brokenCatalogue(const std::string& folder, const std::string& language,
                                           const std::string& domain) {
    for (const std::string& path : catalogueCandidates(folder, language, domain)) {
        std::string bytes;
        try {
            bytes = qvn::support::readInputFile(path, kCatalogueFileLimit);
        } catch (const qvn::support::InputFileError& e) {
            if (e.kind() == qvn::support::InputFileError::Kind::Missing) continue;
            return path + ": " + e.reason();
        }
        if (auto problem = catalogueProblem(bytes)) return path + ": " + *problem;
    }
    return std::nullopt;
}

}  // namespace qvn::display
