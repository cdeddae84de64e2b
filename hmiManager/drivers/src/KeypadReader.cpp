#include "qvn/display/drivers/KeypadReader.h"

#include <qvn/logging/Logger.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace qvn::display::drivers {

namespace {
constexpr std::int32_t keyReleased = 0;
constexpr std::int32_t keyPressed = 1;
}  // namespace

KeypadReader::KeypadReader(int fd, std::string device) : fd(fd), device(std::move(device)) {}

KeypadReader::~KeypadReader() {
    if (fd >= 0) {
        ::close(fd);
    }
}

KeypadReader::Next KeypadReader::nextRecord(input_event& out) {
    // A writer may hand over a record in pieces; the rest follows in a later call.
    for (int interrupted = 0; partial < sizeof(buffer) && interrupted < 4;) {
        const ssize_t n = ::read(fd, buffer + partial, sizeof(buffer) - partial);
        if (n > 0) {
            partial += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            ++interrupted;
        } else if (n == 0) {
            return Next::Ended;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else {
            return Next::Failed;
        }
    }
    if (partial < sizeof(buffer)) {
        return Next::Nothing;
    }
    std::memcpy(&out, buffer, sizeof(out));
    partial = 0;
    return Next::Record;
}

KeypadReader::State KeypadReader::lost(bool failed, int error) {
    if (failed && !lossLogged) {
        lossLogged = true;
        SPDLOG_LOGGER_WARN(qvn::logging::getLogger("qvn-jkv-display-hmiManager"), "Key input device {} lost: {}",
                           device, std::strerror(error));
    }
    // Nothing can tell the release of a key held now: it is let go, once.
    if (pressed) {
        pressed = false;
        return report(true);
    }
    return report(false);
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
    for (std::size_t n = 0; n < maxRecordsPerCall; ++n) {
        const Next next = nextRecord(record);
        if (next == Next::Ended || next == Next::Failed) {
            return lost(next == Next::Failed, errno);
        }
        if (next != Next::Record) {
            break;
        }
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
