#pragma once

// Builds compiled catalogues (.mo) for the tests: a sound one, which the tests then damage.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace motest {

// Header field offsets.
enum Field : std::size_t { kMagic = 0, kRevision = 4, kCount = 8, kOriginals = 12, kTranslations = 16,
                           kHashSize = 20, kHashTable = 24 };

inline void put32(std::string& bytes, std::size_t at, std::uint32_t v, bool bigEndian = false) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        bytes[at + i] = static_cast<char>((v >> shift) & 0xFF);
    }
}

// A catalogue of the (key, translation) pairs, keys in sorted order, with a hash table of
// `hashSize` slots holding the entries in order from slot 0 (the check does not hash).
inline std::string makeMo(const std::vector<std::pair<std::string, std::string>>& pairs, std::uint32_t hashSize = 7,
                          bool bigEndian = false) {
    const std::uint32_t n = static_cast<std::uint32_t>(pairs.size());
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * n;
    const std::uint32_t hashTable = translations + 8 * n;
    std::uint32_t data = hashTable + 4 * hashSize;
    std::string bytes(data, '\0');
    put32(bytes, kMagic, 0x950412de, bigEndian);
    put32(bytes, kRevision, 0, bigEndian);
    put32(bytes, kCount, n, bigEndian);
    put32(bytes, kOriginals, originals, bigEndian);
    put32(bytes, kTranslations, translations, bigEndian);
    put32(bytes, kHashSize, hashSize, bigEndian);
    put32(bytes, kHashTable, hashTable, bigEndian);
    for (std::uint32_t i = 0; i < n; ++i) {
        for (int side = 0; side < 2; ++side) {
            const std::string& text = side == 0 ? pairs[i].first : pairs[i].second;
            const std::uint32_t table = side == 0 ? originals : translations;
            put32(bytes, table + 8 * i, static_cast<std::uint32_t>(text.size()), bigEndian);
            put32(bytes, table + 8 * i + 4, static_cast<std::uint32_t>(bytes.size()), bigEndian);
            bytes += text;
            bytes += '\0';
        }
        if (i < hashSize) put32(bytes, hashTable + 4 * i, i + 1, bigEndian);
    }
    return bytes;
}

}  // namespace motest
