#pragma once

#include <cstdint>
#include <functional>

namespace qvn::display {

// The libdrm calls of the display hand-over, replaceable so that tests can record them.
struct DrmOps {
    std::function<int(int fd, std::uint32_t* magic)> getMagic;
    std::function<int(int fd, std::uint32_t magic)> authMagic;
    std::function<int(int fd)> dropMaster;
    std::function<int(int fd)> setMaster;

    // The real libdrm functions.
    static DrmOps system();
};

}  // namespace qvn::display
