#pragma once

#include <string>

#include "Records.h"

namespace qvn::display::vrx {

// Reads the product integration parameters file into `station` (card payment, topology,
// commercial power). Failures are logged; values read before a failure stay.
void readIntegrationParameters(const std::string& path, Station& station);

// "AC"/"ac" -> AC, "DC"/"dc" -> DC, anything else -> 0.
Topology topologyFromText(const std::string& text);

}  // namespace qvn::display::vrx
