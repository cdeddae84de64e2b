#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EvseNumbers.h"

using qvn::display::vrx::assignEvseNumbers;
using qvn::display::vrx::EvseDevice;
using qvn::display::vrx::EvseSlots;

namespace {

EvseDevice evse(std::uint64_t id, const std::string& name = "") { return EvseDevice{id, name}; }

// Number -> device id of the devices listed.
std::map<std::uint32_t, std::uint64_t> present(const EvseSlots& slots) {
    std::map<std::uint32_t, std::uint64_t> numbers;
    for (const auto& [number, slot] : slots) {
        if (slot.present) numbers[number] = slot.device.id;
    }
    return numbers;
}

struct Step {
    std::vector<EvseDevice> listed;  // in the data store's order
    std::map<std::uint32_t, std::uint64_t> numbers;
};

// Each case: the lists a station's passes read one after the other, and the numbers after each.
TEST(modelEvseNumbers, DevicesKeepTheirNumbersThroughRestarts) {
    const EvseDevice a = evse(21, "EVSE1");
    const EvseDevice b = evse(22, "EVSE2");
    const EvseDevice c = evse(23, "EVSE3");
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the first list gives the store's order", {{{a, b, c}, {{1, 21}, {2, 22}, {3, 23}}}}},
        {"a device added takes the next number",
         {{{a, b}, {{1, 21}, {2, 22}}}, {{a, b, c}, {{1, 21}, {2, 22}, {3, 23}}}}},
        {"a device that comes back is listed last and takes its number again",
         {{{a, b}, {{1, 21}, {2, 22}}}, {{b}, {{2, 22}}}, {{b, a}, {{1, 21}, {2, 22}}}}},
        {"away and back between two lists",
         {{{a, b}, {{1, 21}, {2, 22}}}, {{b, a}, {{1, 21}, {2, 22}}}}},
        {"back under another id, by its name",
         {{{a, b}, {{1, 21}, {2, 22}}}, {{b}, {{2, 22}}}, {{b, evse(61, "EVSE1")}, {{1, 61}, {2, 22}}}}},
        {"all away, back in another order and under other ids",
         {{{a, b, c}, {{1, 21}, {2, 22}, {3, 23}}},
          {{}, {}},
          {{evse(63, "EVSE3"), evse(61, "EVSE1")}, {{1, 61}, {3, 63}}},
          {{evse(63, "EVSE3"), evse(61, "EVSE1"), evse(62, "EVSE2")}, {{1, 61}, {2, 62}, {3, 63}}}}},
        {"a device that stays does not move when one before it leaves",
         {{{a, b, c}, {{1, 21}, {2, 22}, {3, 23}}}, {{a, c}, {{1, 21}, {3, 23}}}}},
        {"names unknown: the ids tell the devices apart",
         {{{evse(21), evse(22)}, {{1, 21}, {2, 22}}}, {{evse(22), evse(21)}, {{1, 21}, {2, 22}}}}},
        {"a name read once stays known when a later list lacks it",
         {{{a, b}, {{1, 21}, {2, 22}}}, {{evse(22), evse(21)}, {{1, 21}, {2, 22}}}, {{b}, {{2, 22}}},
          {{b, evse(61, "EVSE1")}, {{1, 61}, {2, 22}}}}},
        {"a new device while one is away keeps clear of its number when there is room",
         {{{a, b}, {{1, 21}, {2, 22}}}, {{b}, {{2, 22}}}, {{b, a, c}, {{1, 21}, {2, 22}, {3, 23}}}}},
        {"a new device in place of one that is gone takes its number",
         {{{a, b}, {{1, 21}, {2, 22}}}, {{b, c}, {{1, 23}, {2, 22}}}}},
        {"a device that comes back after its number was given away takes the next free one",
         {{{a, b}, {{1, 21}, {2, 22}}}, {{b, c}, {{1, 23}, {2, 22}}}, {{b, c, a}, {{1, 23}, {2, 22}, {3, 21}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EvseSlots slots;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            slots = assignEvseNumbers(slots, c.steps[i].listed);
            EXPECT_EQ(present(slots), c.steps[i].numbers) << "after list " << i + 1;
        }
    }
}

// Sixteen charging points, one restarting after the other many times over, each listed last
// when it is back: every one keeps its number.
TEST(modelEvseNumbers, SixteenDevicesRestartingInTurn) {
    std::vector<EvseDevice> listed;
    std::map<std::uint32_t, std::uint64_t> expected;
    for (std::uint32_t i = 1; i <= 16; ++i) {
        listed.push_back(evse(20 + i, "EVSE" + std::to_string(i)));
        expected[i] = 20 + i;
    }
    EvseSlots slots = assignEvseNumbers({}, listed);
    ASSERT_EQ(present(slots), expected);
    for (int restart = 0; restart < 120; ++restart) {
        const auto at = listed.begin() + (restart * 7) % 16;
        const EvseDevice device = *at;
        listed.erase(at);
        slots = assignEvseNumbers(slots, listed);
        ASSERT_EQ(present(slots).size(), 15u);
        listed.push_back(device);
        slots = assignEvseNumbers(slots, listed);
        ASSERT_EQ(present(slots), expected) << "restart " << restart;
    }
}

}  // namespace
