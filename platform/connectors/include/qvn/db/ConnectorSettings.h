#pragma once

#include <cstdint>

namespace qvn::db {

// Settings of a connector: a 32-bit word then four flag bytes (8 bytes in all). The stand-in
// store keeps them with the connector; they do not change its behaviour.
struct ConnectorSettings {
    std::uint32_t mode = 0;
    std::uint8_t subscribe = 0;
    std::uint8_t readOnly = 0;
    std::uint8_t readOnConnect = 0;
    std::uint8_t reserved = 0;
};
static_assert(sizeof(ConnectorSettings) == 8, "ConnectorSettings is an 8-byte record");

// Options of a listener registration (two flag bytes); kept, without effect on delivery.
struct ListenerOptions {
    std::uint8_t notifyOnRegister = 0;
    std::uint8_t threaded = 1;
};

}  // namespace qvn::db
