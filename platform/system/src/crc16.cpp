#include "system/crc16.h"

#include <array>

namespace sys {

namespace {

// One table entry per byte value: that byte shifted through the register eight times.
constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint16_t c = static_cast<std::uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i) c = static_cast<std::uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : (c << 1));
        t[b] = c;
    }
    return t;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

}  // namespace

std::uint16_t Crc16Ccitt(const void* data, std::size_t size, std::uint16_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        crc = static_cast<std::uint16_t>(kTable[((crc >> 8) ^ p[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

}  // namespace sys
