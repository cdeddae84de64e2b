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
    // Whether the descriptor is DRM master (true also where that cannot be told, as libdrm's).
    std::function<bool(int fd)> isMaster;

    // The real libdrm functions.
    static DrmOps system();
};

}  // namespace qvn::display
