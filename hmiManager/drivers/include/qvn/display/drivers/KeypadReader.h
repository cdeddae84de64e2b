#pragma once

#include <cstddef>
#include <cstdint>

#include <linux/input.h>

namespace qvn::display::drivers {

// Turns the `struct input_event` records of a non-blocking evdev device (or a FIFO carrying them)
// into the key state a keypad reports: one change per call, the key code as the device sent it.
// Bounded: one call reads at most maxRecordsPerCall records, and after maxChangesPerPass changes in
// a row it reports "no more" so that a device that never runs dry cannot keep the caller busy.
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

    // Takes ownership of fd (closed on destruction).
    explicit KeypadReader(int fd);
    ~KeypadReader();
    KeypadReader(const KeypadReader&) = delete;
    KeypadReader& operator=(const KeypadReader&) = delete;

    State read();

private:
    bool nextRecord(input_event& out);
    State report(bool more);

    int fd;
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
