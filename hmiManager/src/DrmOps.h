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

// The program's own open DRM card, as the hand-over uses it. Setting and dropping master may be
// refused by the kernel (without CAP_SYS_ADMIN), but a file opened while the card has no master
// is master, and closing the master's file frees master: the two means that always work.
struct DrmCard {
    // The descriptor of the program's card file (negative: none); it changes when the card is
    // opened afresh or closed.
    std::function<int()> descriptor;
    // Opens the card file afresh. When isMaster says the fresh file is master, the display moves
    // to it (its frame buffer and mode) and the old file is closed; otherwise the fresh file is
    // closed again. Whether it moved. Empty: the card cannot be opened afresh.
    std::function<bool(const std::function<bool(int fd)>& isMaster)> reopen;
    // Closes the program's card file; the display keeps drawing, into memory, until the card is
    // opened afresh. Empty: the card cannot be closed.
    std::function<void()> close;
    // Puts the program's current picture on the panel (sets the mode again from its own frame
    // buffer). The hand-over calls it whenever the program becomes DRM master, since master
    // changing hands leaves the CRTC as the last master set it: showing another program's
    // picture, or dark once that program's frame buffer went with it. Empty: nothing to show.
    std::function<void()> show;

    // A card that is only a descriptor: it can be neither opened afresh nor closed.
    static DrmCard fixed(int fd);
};

}  // namespace qvn::display
