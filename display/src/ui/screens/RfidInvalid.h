#pragma once

#include "Records.h"

namespace qvn::display {

// Message key of the RFID-invalid subtitle for a refused authorisation; null for the other
// statuses.
const char* rfidInvalidSubtitleKey(AuthorizationStatus status);

}  // namespace qvn::display
