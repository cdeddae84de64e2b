#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <linux/input.h>

namespace qvn::display::drivers {

// Turns the `struct input_event` records of a non-blocking evdev device (or a FIFO carrying them)
// into the key state a keypad reports: one change per call, the key code as the device sent it.
// Bounded: one call reads at most maxRecordsPerCall records, and after maxChangesPerPass changes in
// a row it reports "no more" so that a device that never runs dry cannot keep the caller busy.
// A key held when the device can no longer tell its release (end of file: a FIFO's writer went;
// a read error: an unplugged device answers ENODEV) is reported released, so that it does not
// act on its own; a read error is logged once, as the loss of the device. The device is read on
// (a FIFO's next writer, a device that answers again), never opened again.
class KeypadReader {
public:
    static constexpr std::size_t maxRecordsPerCall = 64;
    static constexpr unsigned maxChangesPerPass = 16;

    struct State {
        std::uint32_t key = 0;
        bool pressed = false;
        // Another change may follow at once: ask again in the same pass.
        bool more = false;
    };

    // Takes ownership of fd (closed on destruction); device names it in the log.
    explicit KeypadReader(int fd, std::string device = {});
    ~KeypadReader();
    KeypadReader(const KeypadReader&) = delete;
    KeypadReader& operator=(const KeypadReader&) = delete;

    State read();

private:
    enum class Next {
        Record,   // a whole record read
        Nothing,  // nothing (more) now, or only part of a record
        Ended,    // end of file: no writer
        Failed,   // a read error (errno)
    };
    Next nextRecord(input_event& out);
    State report(bool more);
    // The device can no longer tell a release; failed: by an error (error), else by its end.
    State lost(bool failed, int error);

    int fd;
    std::string device;
    bool lossLogged = false;
    std::uint32_t key = 0;
    bool pressed = false;
    // A press of another key that arrived while a key was down; reported after that key's release.
    bool pressPending = false;
    std::uint32_t pendingKey = 0;
    unsigned changesInPass = 0;
    std::size_t partial = 0;
    unsigned char buffer[sizeof(input_event)] = {};
};

}  // namespace qvn::display::drivers
