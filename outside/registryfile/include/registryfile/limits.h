// How large a registry file (a results file, a threshold file) may be: the most a load reads.
// Also for readers that look at such a file's bytes by other means (a digest of the file, say),
// so that none of them reads more than a load would.
#pragma once

#include <cstdint>

namespace registryfile {

// The body, uncompressed.
inline constexpr std::uint64_t kMaxBodySize = std::uint64_t(512) << 20;

// The whole file: the 44-byte header and the largest body stored as it is, in chunks of 64 KiB
// that each have a 12-byte header. A load refuses a larger file from its header alone.
inline constexpr std::uint64_t kMaxFileSize = 44 + kMaxBodySize + 12 * (kMaxBodySize / (64 * 1024));

}  // namespace registryfile
