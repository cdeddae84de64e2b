#pragma once

#include <cstdint>

namespace qwz::sub {

// What a data-store subscription follows.
enum subscription_type : std::uint32_t {
    SUB_DEVICE_ADDED = 13,    // a sub-device was added under the device
    SUB_DEVICE_REMOVED = 14,  // a sub-device was removed from the device
    CHANNEL_VALUE = 15,       // the value of a listed channel changed
};

}  // namespace qwz::sub
