// The catalogue check on arbitrary files; a catalogue it passes is walked like gettext does:
// every string and every hash slot must lie inside the file.

#include "Catalogue.h"

#include "FuzzInput.h"

#include <cstdlib>
#include <cstring>

namespace {

std::uint32_t word(const std::string& b, std::size_t at, bool swap) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return swap ? __builtin_bswap32(v) : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = qvn::fuzz::text(data, size);
    if (qvn::display::catalogueProblem(bytes)) return 0;
    const bool swap = word(bytes, 0, false) != 0x950412de;
    const std::uint32_t n = word(bytes, 8, swap);
    for (std::size_t table : {word(bytes, 12, swap), word(bytes, 16, swap)}) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t length = word(bytes, table + 8 * i, swap);
            const std::uint32_t offset = word(bytes, table + 8 * i + 4, swap);
            if (std::strlen(bytes.c_str() + offset) > length) std::abort();
        }
    }
    const std::uint32_t hashSize = word(bytes, 20, swap);
    const std::uint32_t hashTable = word(bytes, 24, swap);
    for (std::uint32_t i = 0; hashSize > 2 && i < hashSize; ++i) {
        if (word(bytes, hashTable + 4 * std::size_t{i}, swap) > n) std::abort();
    }
    return 0;
}
