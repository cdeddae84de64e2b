#pragma once

#include <cstdint>
#include <string>

namespace qwz {

// A data-store device as listed by a sub-device query.
struct CDevice {
    std::string name;
    std::uint64_t id = 0;
    std::uint32_t type = 0;

    friend bool operator==(const CDevice& a, const CDevice& b) {
        return a.name == b.name && a.id == b.id && a.type == b.type;
    }
};

}  // namespace qwz
