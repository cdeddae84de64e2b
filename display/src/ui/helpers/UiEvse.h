#pragma once

// The screens show EVSE 1 only.

#include <cstdint>

#include "Records.h"

namespace qvn::display {

inline constexpr std::uint32_t kUiEvseId = 1;

// A copy of EVSE 1's record. When the model holds none (a station without EVSEs) the error is
// logged and a default record comes back, so that a screen is still built whole and the thread
// that builds or updates it goes on.
Evse readUiEvse();

}  // namespace qvn::display
