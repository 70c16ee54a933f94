// CRC-32 of the results file (the ISO-HDLC polynomial, zlib's crc32): carry-less multiplication
// where the processor has it, zlib's own code otherwise; both give the same values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace registryfile {

// Continues `crc` (0 to start) over n bytes, as zlib's crc32 does.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t n);

}  // namespace registryfile
