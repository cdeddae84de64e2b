#pragma once

#include <cctype>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace qvn::common::lwjson {

enum class TokenType : std::uint8_t { Null, Boolean, Number, String, Object, Array };

// One node of a parsed JSON document. Scalars keep their text: a string its content, a number
// the digits as written in the document, a boolean "true" or "false". Objects keep their
// members in document order (a member is a token with a name), arrays their elements.
class Token {
public:
    TokenType type() const { return type_; }
    bool isNull() const { return type_ == TokenType::Null; }
    bool isBoolean() const { return type_ == TokenType::Boolean; }
    bool isNumber() const { return type_ == TokenType::Number; }
    bool isString() const { return type_ == TokenType::String; }
    bool isObject() const { return type_ == TokenType::Object; }
    bool isArray() const { return type_ == TokenType::Array; }
    // A non-null scalar: string, number or boolean.
    bool isScalar() const { return isBoolean() || isNumber() || isString(); }

    // The member name; empty for the root and for array elements.
    const std::string& name() const { return name_; }
    // The scalar's text (see above); empty for null, objects and arrays.
    const std::string& text() const { return text_; }
    // Members of an object in document order, or elements of an array; empty for scalars.
    const std::vector<Token>& children() const { return children_; }

private:
    friend class Deserializer;
    friend class TokenBuilder;
    TokenType type_ = TokenType::Null;
    std::string name_;
    std::string text_;
    std::vector<Token> children_;
};

// Reader of a JSON text into a token tree.
//
// Errors:
//  - malformed text: std::runtime_error "lwjson::deserializer parse error at offset N: <reason>"
//  - a member of a token that is not an object: std::runtime_error
//    "Cannot get member from a scalar or array"
//  - a missing member (getMember): std::runtime_error
//    "lwjson::deserializer member \"<name>\" not found"
//  - a value of a token that is not a non-null scalar: std::runtime_error
//    "Cannot get value from a non-scalar or null"
//  - bool from a scalar that is not a JSON boolean: std::runtime_error
//    "lwjson::deserializer value is not a boolean"
//  - numbers are read from the token's text in base 10 like std::stoll / std::stoull (leading
//    white space allowed, reading stops at the first character that is not part of the number,
//    so 1024.5 reads as 1024); no digits: std::invalid_argument; a value outside the target
//    type: std::out_of_range "lwjson::deserializer \"\" value out of range".
class Deserializer {
public:
    // Parser options. Value 1 (the standard): strict JSON. Value 0 also accepts comments and
    // trailing commas.
    struct Options {
        constexpr Options(unsigned v = 1) : value(v) {}  // NOLINT(implicit)
        unsigned value;
    };
    static constexpr unsigned kStrict = 1;

    explicit Deserializer(Options options = Options{});
    explicit Deserializer(int options) : Deserializer(Options(static_cast<unsigned>(options))) {}
    explicit Deserializer(const std::string& text, Options options = Options{});

    // Parses `text`, replacing any earlier document. Throws on malformed text.
    void importJson(const std::string& text);

    // The root token (a null token before a successful import).
    const Token& root() const { return root_; }

    const Token& getMember(const Token& object, const std::string& memberName) const;
    const Token& getMember(const std::string& memberName) const { return getMember(root_, memberName); }
    // The member or nullptr when the object has no such member.
    const Token* findMember(const Token& object, const std::string& memberName) const;
    const Token* findMember(const std::string& memberName) const { return findMember(root_, memberName); }
    // All members of an object in document order.
    const std::vector<Token>& members(const Token& object) const;
    const std::vector<Token>& members() const { return members(root_); }

    const std::string& name(const Token& member) const { return member.name(); }
    bool isScalar(const Token& token) const { return token.isScalar(); }

    // Supported T: bool, std::string, std::int32_t, std::uint32_t, std::uint8_t, std::int64_t,
    // std::uint64_t.
    template <typename T>
    T extractValue(const Token& token) const;

    bool getBool(const Token& token) const { return extractValue<bool>(token); }
    std::string getString(const Token& token) const { return extractValue<std::string>(token); }
    std::int32_t getInt32(const Token& token) const { return extractValue<std::int32_t>(token); }
    std::uint32_t getUint32(const Token& token) const { return extractValue<std::uint32_t>(token); }
    std::uint8_t getUint8(const Token& token) const { return extractValue<std::uint8_t>(token); }
    std::int64_t getInt64(const Token& token) const { return extractValue<std::int64_t>(token); }
    std::uint64_t getUint64(const Token& token) const { return extractValue<std::uint64_t>(token); }

    // The same getters on a member: getMember followed by the conversion.
    template <typename T>
    T extractMember(const Token& object, const std::string& memberName) const {
        return extractValue<T>(getMember(object, memberName));
    }

private:
    static const std::string& scalarText(const Token& token) {
        if (!token.isScalar()) {
            throw std::runtime_error("Cannot get value from a non-scalar or null");
        }
        return token.text();
    }
    [[noreturn]] static void outOfRange() {
        throw std::out_of_range("lwjson::deserializer \"\" value out of range");
    }

    template <typename T>
    static T toSigned(const std::string& text) {
        long long v = 0;
        try {
            v = std::stoll(text, nullptr, 10);
        } catch (const std::out_of_range&) {
            outOfRange();
        }
        if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
            v > static_cast<long long>(std::numeric_limits<T>::max())) {
            outOfRange();
        }
        return static_cast<T>(v);
    }

    template <typename T>
    static T toUnsigned(const std::string& text) {
        unsigned long long v = 0;
        try {
            v = std::stoull(text, nullptr, 10);
        } catch (const std::out_of_range&) {
            outOfRange();
        }
        // std::stoull accepts a minus sign and negates; a negative number is out of range.
        std::size_t i = 0;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i < text.size() && text[i] == '-' && v != 0) outOfRange();
        if (v > static_cast<unsigned long long>(std::numeric_limits<T>::max())) outOfRange();
        return static_cast<T>(v);
    }

    Options options_;
    Token root_;
};

template <typename T>
T Deserializer::extractValue(const Token& token) const {
    const std::string& text = scalarText(token);
    if constexpr (std::is_same_v<T, std::string>) {
        return text;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!token.isBoolean()) throw std::runtime_error("lwjson::deserializer value is not a boolean");
        return text == "true";
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return toSigned<T>(text);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        return toUnsigned<T>(text);
    } else {
        static_assert(std::is_same_v<T, std::string>, "unsupported type for extractValue");
    }
}

}  // namespace qvn::common::lwjson
