// The keypad reader on arbitrary bytes from a pipe: every read pass ends, after a bounded number of
// reads, and only key codes that were sent are reported as pressed.

#include "qvn/display/drivers/KeypadReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>

using qvn::display::drivers::KeypadReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What fits into a pipe without a reader draining it.
    size = std::min<std::size_t>(size, 60000);
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        return 0;
    }
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::write(fds[1], data + sent, size - sent);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);

    std::set<std::uint32_t> codes;
    for (std::size_t at = 0; at + sizeof(input_event) <= sent; at += sizeof(input_event)) {
        input_event ev;
        std::memcpy(&ev, data + at, sizeof(ev));
        codes.insert(ev.code);
    }

    KeypadReader reader(fds[0]);
    const std::size_t records = sent / sizeof(input_event);
    // Each pass reads at least one record or ends the input, so this many passes see it all.
    for (std::size_t pass = 0; pass <= records + 1; ++pass) {
        unsigned calls = 0;
        for (;;) {
            const KeypadReader::State state = reader.read();
            if (++calls > KeypadReader::maxChangesPerPass + 1) {
                __builtin_trap();
            }
            if (state.pressed && codes.count(state.key) == 0) {
                __builtin_trap();
            }
            if (!state.more) {
                break;
            }
        }
    }
    return 0;
}
