#pragma once

// EVSE numbers (1, 2, ...) of the devices listed under "EVSupplyEquipments". A charging point
// keeps its number while its device restarts, so that EVSE 1, the one the screens show and the
// side keys act on, stays the same charging point.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvn::display::vrx {

// One EVSE device as the data store lists it. The name may be unknown (empty).
struct EvseDevice {
    std::uint64_t id = 0;
    std::string name;

    friend bool operator==(const EvseDevice& a, const EvseDevice& b) { return a.id == b.id && a.name == b.name; }
};

// The device last seen under a number; `present` false while it is away (the number is kept for it).
struct EvseSlot {
    EvseDevice device;
    bool present = false;

    friend bool operator==(const EvseSlot& a, const EvseSlot& b) {
        return a.device == b.device && a.present == b.present;
    }
};

using EvseSlots = std::map<std::uint32_t, EvseSlot>;

// The numbers after the data store listed `devices` (in its order), given the numbers before.
// A device seen before (by its name; by its id when a name is unknown) keeps its number, also
// when it comes back after being away. A new device takes the lowest free number; numbers kept
// for devices that are away count as taken as long as that leaves the numbers within the number
// of devices listed. So with no device away the numbers are the list's order.
EvseSlots assignEvseNumbers(const EvseSlots& previous, const std::vector<EvseDevice>& devices);

}  // namespace qvn::display::vrx
