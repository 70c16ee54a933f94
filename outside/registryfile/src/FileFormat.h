// The registry file on disk (docs/results-file-format.md): a 44-byte header with magic bytes,
// version, lengths and CRC-32s, followed by the zlib-compressed body that holds the key tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "KeyTree.h"
#include "com/types.h"

namespace registryfile {

// The file errors of the servers' message table.
inline constexpr HRESULT RF_E_READ = MakeHResult(0xC5000002);          // reading the file
inline constexpr HRESULT RF_E_WRITE = MakeHResult(0xC5000003);         // writing the file
inline constexpr HRESULT RF_E_OPEN = MakeHResult(0xC5000004);          // opening (or creating) it
inline constexpr HRESULT RF_E_OPEN_WRITE = MakeHResult(0xC5000005);    // opening or creating it for writing
inline constexpr HRESULT RF_E_BLOCK_LENGTH = MakeHResult(0xC5000006);  // length of a compressed block
inline constexpr HRESULT RF_E_SHARING = MakeHResult(0xC5000007);       // sharing, opening for writing

inline constexpr unsigned char kMagic[8] = {0x89, 'Q', 'R', 'F', '\r', '\n', 0x1A, '\n'};
inline constexpr std::uint32_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderSize = 44;
inline constexpr std::uint64_t kMaxBodySize = std::uint64_t(256) << 20;   // uncompressed
// Deflate never expands more than about 1032 to 1; a claim beyond this cannot be true.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;

// The node type InfoComponentGet reports for an existing key.
inline constexpr std::int32_t kNodeTypeKey = 1;

// The whole file (header and compressed body) for a tree. RF_E_WRITE when the tree exceeds
// what a file may hold (it could not be loaded again); E_OUTOFMEMORY.
HRESULT EncodeFile(const KeyTree& tree, std::string& out);

// Checks the header and the body of a whole file image and fills `out` (a fresh tree) only
// when everything holds. Used by LoadTreeFromFile once the bytes are read.
HRESULT DecodeFile(std::string_view file, KeyTree& out);

// What the header says of the body.
struct Header {
    std::uint64_t bodyLength = 0;
    std::uint64_t compressedLength = 0;
    std::uint32_t bodyCrc = 0;
    std::uint32_t compressedCrc = 0;
};

// Checks the first kHeaderSize bytes of a file of `fileSize` bytes: a reader takes memory for
// the body only once they hold and their lengths agree with the file's size.
HRESULT CheckHeader(std::string_view file, std::uint64_t fileSize, Header& h);

// The HRESULT of the exception being handled (inside a catch clause).
inline HRESULT FromStdException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace registryfile
