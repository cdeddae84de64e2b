#pragma once

#include "Records.h"

namespace qvn::display {

// Message key of the first subtitle line of the disconnect screen for a stop reason.
const char* stopReasonSubtitleKey(StopReason reason);

}  // namespace qvn::display
