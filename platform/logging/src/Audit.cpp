#include <qvn/logging/Audit.h>

namespace qvn::logging::audit {

std::string toString(Severity severity) {
    switch (severity) {
        case Severity::Emergency: return "Emergency";
        case Severity::Alert: return "Alert";
        case Severity::Critical: return "Critical";
        case Severity::Error: return "Error";
        case Severity::Warning: return "Warning";
        case Severity::Notice: return "Notice";
        case Severity::Informational: return "Informational";
        case Severity::Debug: return "Debug";
    }
    return "Severity(" + std::to_string(static_cast<unsigned>(severity)) + ")";
}

std::ostream& operator<<(std::ostream& os, Severity severity) { return os << toString(severity); }

}  // namespace qvn::logging::audit
