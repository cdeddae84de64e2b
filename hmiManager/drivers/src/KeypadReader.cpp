#include "qvn/display/drivers/KeypadReader.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace qvn::display::drivers {

namespace {
constexpr std::int32_t keyReleased = 0;
constexpr std::int32_t keyPressed = 1;
}  // namespace

KeypadReader::KeypadReader(int fd) : fd(fd) {}

KeypadReader::~KeypadReader() {
    if (fd >= 0) {
        ::close(fd);
    }
}

bool KeypadReader::nextRecord(input_event& out) {
    // A writer may hand over a record in pieces; the rest follows in a later call.
    for (int interrupted = 0; partial < sizeof(buffer) && interrupted < 4;) {
        const ssize_t n = ::read(fd, buffer + partial, sizeof(buffer) - partial);
        if (n > 0) {
            partial += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            ++interrupted;
        } else {
            // Nothing now (EAGAIN), no writer (end of file) or an error: try again next period.
            break;
        }
    }
    if (partial < sizeof(buffer)) {
        return false;
    }
    std::memcpy(&out, buffer, sizeof(out));
    partial = 0;
    return true;
}

KeypadReader::State KeypadReader::report(bool more) {
    State state;
    state.key = key;
    state.pressed = pressed;
    state.more = more;
    if (more) {
        ++changesInPass;
    } else {
        changesInPass = 0;
    }
    return state;
}

KeypadReader::State KeypadReader::read() {
    if (changesInPass >= maxChangesPerPass) {
        return report(false);
    }
    if (pressPending) {
        pressPending = false;
        key = pendingKey;
        pressed = true;
        return report(true);
    }
    input_event record{};
    for (std::size_t n = 0; n < maxRecordsPerCall && nextRecord(record); ++n) {
        // Only presses and releases count; the kernel's own auto-repeat (2) is left to the keypad's
        // long-press handling.
        if (record.type != EV_KEY) {
            continue;
        }
        const std::uint32_t code = record.code;
        if (record.value == keyPressed) {
            if (pressed && code == key) {
                continue;
            }
            if (pressed) {
                // A keypad knows one key at a time: release the held key first, then press the new one.
                pressPending = true;
                pendingKey = code;
                pressed = false;
                return report(true);
            }
            key = code;
            pressed = true;
            return report(true);
        }
        if (record.value == keyReleased && pressed && code == key) {
            pressed = false;
            return report(true);
        }
    }
    return report(false);
}

}  // namespace qvn::display::drivers
