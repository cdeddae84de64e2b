#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>

#include <qwz/CTimestamp.h>

namespace qwz {

// Thrown when a value is read as a kind it does not hold (or is empty).
class BadValueKind : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A channel value tagged with its kind. A default-built value is empty (kind 0, !is_valid()).
class CValue {
public:
    enum Kind : std::uint32_t {
        KIND_EMPTY = 0,
        KIND_BOOL = 1,
        KIND_INT32 = 2,
        KIND_UINT32 = 4,
        KIND_FLOAT = 6,
        KIND_TIMESTAMP = 8,
        KIND_STRING = 9,
    };

    CValue() = default;
    explicit CValue(bool v) : v_(v) {}
    explicit CValue(std::int32_t v) : v_(v) {}
    explicit CValue(std::uint32_t v) : v_(v) {}
    explicit CValue(float v) : v_(static_cast<double>(v)) {}
    explicit CValue(double v) : v_(v) {}
    explicit CValue(const CTimestamp& v) : v_(v) {}
    explicit CValue(std::string v) : v_(std::move(v)) {}
    explicit CValue(const char* v) : v_(std::string(v)) {}

    std::uint32_t kind() const;
    bool is_valid() const { return v_.index() != 0; }

    // Each reader throws BadValueKind unless the value holds its kind:
    bool as_bool() const;                  // kind 1
    std::int32_t as_int32() const;         // kind 2
    std::uint32_t as_uint32() const;       // kind 4
    float as_float() const;                // kind 6
    double as_double() const;              // kind 6
    const std::string& as_string() const;  // kind 9
    const CTimestamp& as_timestamp() const;  // kind 8

    // Human-readable form: "<empty>", "true", "42", "1.5", a timestamp's text, or the text.
    std::string toString() const;

    friend bool operator==(const CValue& a, const CValue& b) { return a.v_ == b.v_; }
    friend bool operator!=(const CValue& a, const CValue& b) { return !(a == b); }

private:
    std::variant<std::monostate, bool, std::int32_t, std::uint32_t, double, CTimestamp, std::string> v_;
};

std::ostream& operator<<(std::ostream& os, const CValue& v);

}  // namespace qwz
