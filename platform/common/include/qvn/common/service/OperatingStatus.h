#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace qvn::common::service {

// Operating status of a platform service or device as published in the data store
// ("Status.OperatingStatus").
enum class OperatingStatus : std::uint32_t {
    Unknown = 0,
    Starting = 1,
    Servicing = 2,
    Unavailable = 3,
    Faulted = 4,
    OutOfService = 5,
    Stopping = 6,
    Stopped = 7,
    InService = 16,
};

// "Unknown", "Starting", "Servicing", "Unavailable", "Faulted", "OutOfService", "Stopping",
// "Stopped", "InService"; any other value as "OperatingStatus(<number>)".
std::string toString(OperatingStatus status);

std::ostream& operator<<(std::ostream& os, OperatingStatus status);

}  // namespace qvn::common::service
