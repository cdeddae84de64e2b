#pragma once

#include <cstdint>
#include <ostream>

#include <fmt/format.h>

namespace vrxapi {

using DeviceId = std::uint64_t;
using ChannelId = std::uint64_t;
using SubscriptionId = std::uint64_t;  // 0 is never a valid subscription id

// Id of a device or channel whose name the data store did not resolve (all 64 bits set).
inline constexpr std::uint64_t UNRESOLVED_ID = ~std::uint64_t{0};

// Status of a data-store request (subscriptions, writes).
enum class Status : std::int32_t {
    OK = 0,
    NOT_FOUND = 1,         // a device, channel or subscription id the store does not know
    INVALID_ARGUMENT = 2,  // e.g. an unsupported subscription type
    FAILED = 3,
};

const char* toString(Status s);
std::ostream& operator<<(std::ostream& os, Status s);

// Attributes of a device. Other numbers may be used; these two are the ones the programs read.
enum class DeviceAttribute : std::uint32_t {
    FRIENDLY_NAME = 6,
    FIRMWARE_VERSION = 15,
};

}  // namespace vrxapi

template <>
struct fmt::formatter<vrxapi::Status> : fmt::formatter<fmt::string_view> {
    template <typename Ctx>
    auto format(vrxapi::Status s, Ctx& ctx) const {
        return fmt::formatter<fmt::string_view>::format(vrxapi::toString(s), ctx);
    }
};
