#include <qvn/common/service/OperatingStatus.h>

namespace qvn::common::service {

std::string toString(OperatingStatus status) {
    switch (status) {
        case OperatingStatus::Unknown: return "Unknown";
        case OperatingStatus::Starting: return "Starting";
        case OperatingStatus::Servicing: return "Servicing";
        case OperatingStatus::Unavailable: return "Unavailable";
        case OperatingStatus::Faulted: return "Faulted";
        case OperatingStatus::OutOfService: return "OutOfService";
        case OperatingStatus::Stopping: return "Stopping";
        case OperatingStatus::Stopped: return "Stopped";
        case OperatingStatus::InService: return "InService";
    }
    return "OperatingStatus(" + std::to_string(static_cast<std::uint32_t>(status)) + ")";
}

std::ostream& operator<<(std::ostream& os, OperatingStatus status) { return os << toString(status); }

}  // namespace qvn::common::service
