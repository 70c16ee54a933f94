// The two frames a command travels in.
//
// CommandFrame: one command or one reply, at most 1000 bytes, kept on the builder's stack for
// the duration of one command; only the count is initialised, never the buffer. Nothing is
// ever stored at position 1000 or beyond: Append on a full frame throws CommandError
// (E_INVALIDARG), and the count a link reports is refused above the capacity.
//
// GrowableCommandFrame: the same operations over a growable byte vector, used for a counted
// byte list on either side (the source of a list argument, the destination of a list reply).
// It is never handed to a link.
//
// Both convert to a ByteSpan of the bytes they hold, which is what the field readers take.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace probedrive {

using ByteSpan = std::span<const std::uint8_t>;

class CommandFrame {
public:
    static constexpr std::uint32_t kCapacity = 1000;

    CommandFrame() noexcept {}  // the buffer is left as it is: only the count starts at 0

    void Append(std::uint8_t byte);
    std::uint32_t Size() const noexcept { return m_size; }
    void Clear() noexcept { m_size = 0; }
    static constexpr std::uint32_t Capacity() noexcept { return kCapacity; }
    std::uint8_t* Data() noexcept { return m_data; }
    const std::uint8_t* Data() const noexcept { return m_data; }
    // The byte at an index below Size(); any other index throws CommandError (E_INVALIDARG).
    std::uint8_t& ByteAt(std::uint32_t index);
    std::uint8_t ByteAt(std::uint32_t index) const;
    // For a link that has written `size` received bytes through Data(): above the capacity
    // throws CommandError (E_INVALIDARG) and leaves the count unchanged.
    void SetSize(std::uint32_t size);

    ByteSpan Bytes() const noexcept { return {m_data, m_size}; }
    operator ByteSpan() const noexcept { return Bytes(); }

private:
    std::uint8_t m_data[kCapacity];
    std::uint32_t m_size = 0;
};

class GrowableCommandFrame {
public:
    GrowableCommandFrame() = default;
    explicit GrowableCommandFrame(ByteSpan bytes) : m_bytes(bytes.begin(), bytes.end()) {}

    void Append(std::uint8_t byte) { m_bytes.push_back(byte); }
    std::uint32_t Size() const noexcept { return static_cast<std::uint32_t>(m_bytes.size()); }
    void Clear() noexcept { m_bytes.clear(); }  // the capacity is kept
    static constexpr std::uint32_t Capacity() noexcept { return 0xFFFFFFFFu; }
    std::uint8_t& ByteAt(std::uint32_t index);
    std::uint8_t ByteAt(std::uint32_t index) const;

    ByteSpan Bytes() const noexcept { return {m_bytes.data(), m_bytes.size()}; }
    operator ByteSpan() const noexcept { return Bytes(); }

    friend bool operator==(const GrowableCommandFrame&, const GrowableCommandFrame&) = default;

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace probedrive
