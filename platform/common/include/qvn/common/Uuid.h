#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace qvn::common {

// 128-bit identifier of a data-store device.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    Uuid() = default;  // the nil uuid
    explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    static Uuid generate();
    // Parses the canonical 8-4-4-4-12 hex form; nullopt when malformed.
    static std::optional<Uuid> fromString(const std::string& text);
    // A deterministic uuid derived from a 64-bit number (used for stand-in device ids).
    static Uuid fromNumber(std::uint64_t n);

    std::string toString() const;
    bool isNil() const;
    const Bytes& bytes() const { return bytes_; }

    friend bool operator==(const Uuid& a, const Uuid& b) { return a.bytes_ == b.bytes_; }
    friend bool operator!=(const Uuid& a, const Uuid& b) { return a.bytes_ != b.bytes_; }
    friend bool operator<(const Uuid& a, const Uuid& b) { return a.bytes_ < b.bytes_; }

private:
    Bytes bytes_{};
};

std::ostream& operator<<(std::ostream& os, const Uuid& u);

}  // namespace qvn::common

template <>
struct std::hash<qvn::common::Uuid> {
    // 64-bit FNV-1a whatever the width of size_t; a 32-bit size_t gets both halves folded in.
    std::size_t operator()(const qvn::common::Uuid& u) const noexcept {
        std::uint64_t h = 14695981039346656037ull;
        for (auto b : u.bytes()) h = (h ^ b) * 1099511628211ull;
        if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
            return static_cast<std::size_t>(h ^ (h >> 32));
        } else {
            return static_cast<std::size_t>(h);
        }
    }
};
