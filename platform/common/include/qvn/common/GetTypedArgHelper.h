#pragma once

#include <string>

namespace qvn::common {

// Converts a configuration value text to a type:
//   GetTypedArgHelper<unsigned>::get("42") == 42u
//   GetTypedArgHelper<bool>::get("true") == true
//   GetTypedArgHelper<std::string>::get("abc") == "abc"
// unsigned: decimal digits only (no sign, no blanks, nothing after the digits), at most
//   4294967295; otherwise std::invalid_argument (not a number) or std::out_of_range.
// bool: "true" or "1" / "false" or "0"; otherwise std::invalid_argument.
// std::string: the text unchanged.
template <typename T>
struct GetTypedArgHelper;

template <>
struct GetTypedArgHelper<unsigned> {
    static unsigned get(const std::string& text);
};

template <>
struct GetTypedArgHelper<bool> {
    static bool get(const std::string& text);
};

template <>
struct GetTypedArgHelper<std::string> {
    static std::string get(const std::string& text) { return text; }
};

template <typename T>
T getTypedArg(const std::string& text) {
    return GetTypedArgHelper<T>::get(text);
}

}  // namespace qvn::common
