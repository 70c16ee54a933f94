// The one CRC-16 of the project: CRC-16/CCITT-FALSE (catalogued as CRC-16/IBM-3740):
// polynomial 0x1021, initial value 0xFFFF, no reflection of input or output, no final XOR.
// Its check value over the nine characters "123456789" is 0x29B1; over nothing, 0xFFFF.
// It guards the link frames on the wire and the trailer lines of firmware files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sys {

inline constexpr std::uint16_t kCrc16Initial = 0xFFFF;

// The CRC of `size` bytes, continuing from `crc` (the initial value starts afresh; the value
// of an earlier call goes on where it stopped, so a CRC can be taken in pieces).
std::uint16_t Crc16Ccitt(const void* data, std::size_t size, std::uint16_t crc = kCrc16Initial);

}  // namespace sys
