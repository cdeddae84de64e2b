#include "EvseNumbers.h"

#include <optional>
#include <set>

namespace qvn::display::vrx {

namespace {

// A device that restarts may come back under another id, but not under another name.
bool sameDevice(const EvseDevice& known, const EvseDevice& listed) {
    if (!known.name.empty() && !listed.name.empty()) return known.name == listed.name;
    return known.id == listed.id;
}

// The lowest number not taken in `slots`; with `keepAway`, numbers kept for absent devices count
// as taken.
std::uint32_t lowestFreeNumber(const EvseSlots& slots, bool keepAway) {
    std::uint32_t number = 1;
    for (auto it = slots.lower_bound(number); it != slots.end() && it->first == number; ++it, ++number) {
        if (!keepAway && !it->second.present) break;
    }
    return number;
}

}  // namespace

EvseSlots assignEvseNumbers(const EvseSlots& previous, const std::vector<EvseDevice>& devices) {
    EvseSlots next;
    std::set<std::uint32_t> claimed;
    std::vector<const EvseDevice*> newcomers;
    for (const EvseDevice& device : devices) {
        // A device that stayed first: a number kept for an absent device of the same name does
        // not take it from one that is there.
        std::optional<std::uint32_t> number;
        for (const bool present : {true, false}) {
            for (const auto& [n, slot] : previous) {
                if (slot.present == present && claimed.count(n) == 0 && sameDevice(slot.device, device)) {
                    number = n;
                    break;
                }
            }
            if (number) break;
        }
        if (!number) {
            newcomers.push_back(&device);
            continue;
        }
        claimed.insert(*number);
        EvseSlot slot{device, true};
        // A name once known stays known when a later list lacks it.
        if (slot.device.name.empty()) slot.device.name = previous.at(*number).device.name;
        next[*number] = slot;
    }
    for (const auto& [n, slot] : previous) {
        if (claimed.count(n) == 0) next[n] = EvseSlot{slot.device, false};
    }
    for (const EvseDevice* device : newcomers) {
        std::uint32_t number = lowestFreeNumber(next, true);
        if (number > devices.size()) number = lowestFreeNumber(next, false);
        next[number] = EvseSlot{*device, true};
    }
    return next;
}

}  // namespace qvn::display::vrx
