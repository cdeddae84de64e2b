#include "DrmOps.h"

#include <xf86drm.h>

#include <type_traits>

namespace qvn::display {

static_assert(std::is_same_v<drm_magic_t, unsigned int> && sizeof(drm_magic_t) == sizeof(std::uint32_t));

DrmOps DrmOps::system() {
    DrmOps ops;
    ops.getMagic = [](int fd, std::uint32_t* magic) {
        drm_magic_t value = 0;
        const int result = ::drmGetMagic(fd, &value);
        *magic = value;
        return result;
    };
    ops.authMagic = [](int fd, std::uint32_t magic) { return ::drmAuthMagic(fd, magic); };
    ops.dropMaster = [](int fd) { return ::drmDropMaster(fd); };
    ops.setMaster = [](int fd) { return ::drmSetMaster(fd); };
    ops.isMaster = [](int fd) { return ::drmIsMaster(fd) != 0; };
    return ops;
}

DrmCard DrmCard::fixed(int fd) {
    DrmCard card;
    card.descriptor = [fd] { return fd; };
    return card;
}

}  // namespace qvn::display
