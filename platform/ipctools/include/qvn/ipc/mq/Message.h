#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvn::ipc::mq {

// A fixed-size message of 7184 bytes, zero-filled when built and copied byte for byte. The
// library does not interpret the bytes; the user places its fields, e.g.
//   std::uint32_t id = 1000;
//   std::memcpy(msg.data() + 4, &id, sizeof id);
// or with putU32/getU32 (the machine's byte order).
class Message {
public:
    static constexpr std::size_t kSize = 7184;
    using Bytes = std::array<std::uint8_t, kSize>;

    Message() = default;  // all zero

    static constexpr std::size_t size() { return kSize; }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    Bytes& bytes() { return bytes_; }
    const Bytes& bytes() const { return bytes_; }

    void clear() { bytes_.fill(0); }

    // The 32-bit word at byte `offset` (offset + 4 <= kSize), machine byte order.
    void putU32(std::size_t offset, std::uint32_t value) { std::memcpy(bytes_.data() + offset, &value, 4); }
    std::uint32_t getU32(std::size_t offset) const {
        std::uint32_t v;
        std::memcpy(&v, bytes_.data() + offset, 4);
        return v;
    }

    friend bool operator==(const Message& a, const Message& b) { return a.bytes_ == b.bytes_; }
    friend bool operator!=(const Message& a, const Message& b) { return a.bytes_ != b.bytes_; }

private:
    Bytes bytes_{};
};

static_assert(sizeof(Message) == Message::kSize, "Message must be exactly 7184 bytes");

}  // namespace qvn::ipc::mq
