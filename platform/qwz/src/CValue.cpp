#include <qwz/CValue.h>

#include <sstream>

namespace qwz {

namespace {
const char* kindName(std::uint32_t k) {
    switch (k) {
        case CValue::KIND_EMPTY: return "empty";
        case CValue::KIND_BOOL: return "bool";
        case CValue::KIND_INT32: return "int32";
        case CValue::KIND_UINT32: return "uint32";
        case CValue::KIND_FLOAT: return "float";
        case CValue::KIND_TIMESTAMP: return "timestamp";
        case CValue::KIND_STRING: return "string";
        default: return "unknown";
    }
}

[[noreturn]] void wrongKind(const char* reader, std::uint32_t held) {
    throw BadValueKind(std::string("CValue::") + reader + " on a value of kind " + std::to_string(held) + " (" +
                       kindName(held) + ")");
}
}  // namespace

std::uint32_t CValue::kind() const {
    switch (v_.index()) {
        case 1: return KIND_BOOL;
        case 2: return KIND_INT32;
        case 3: return KIND_UINT32;
        case 4: return KIND_FLOAT;
        case 5: return KIND_TIMESTAMP;
        case 6: return KIND_STRING;
        default: return KIND_EMPTY;
    }
}

bool CValue::as_bool() const {
    if (auto p = std::get_if<bool>(&v_)) return *p;
    wrongKind("as_bool", kind());
}
std::int32_t CValue::as_int32() const {
    if (auto p = std::get_if<std::int32_t>(&v_)) return *p;
    wrongKind("as_int32", kind());
}
std::uint32_t CValue::as_uint32() const {
    if (auto p = std::get_if<std::uint32_t>(&v_)) return *p;
    wrongKind("as_uint32", kind());
}
float CValue::as_float() const {
    if (auto p = std::get_if<double>(&v_)) return static_cast<float>(*p);
    wrongKind("as_float", kind());
}
double CValue::as_double() const {
    if (auto p = std::get_if<double>(&v_)) return *p;
    wrongKind("as_double", kind());
}
const std::string& CValue::as_string() const {
    if (auto p = std::get_if<std::string>(&v_)) return *p;
    wrongKind("as_string", kind());
}
const CTimestamp& CValue::as_timestamp() const {
    if (auto p = std::get_if<CTimestamp>(&v_)) return *p;
    wrongKind("as_timestamp", kind());
}

std::string CValue::toString() const {
    switch (v_.index()) {
        case 1: return std::get<bool>(v_) ? "true" : "false";
        case 2: return std::to_string(std::get<std::int32_t>(v_));
        case 3: return std::to_string(std::get<std::uint32_t>(v_));
        case 4: {
            std::ostringstream os;
            os << std::get<double>(v_);
            return os.str();
        }
        case 5: return std::get<CTimestamp>(v_).toString();
        case 6: return std::get<std::string>(v_);
        default: return "<empty>";
    }
}

std::ostream& operator<<(std::ostream& os, const CValue& v) { return os << v.toString(); }

}  // namespace qwz
