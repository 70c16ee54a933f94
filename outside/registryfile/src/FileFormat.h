// The registry file on disk (docs/results-file-format.md): a 44-byte header with magic bytes,
// version, lengths, counts and a CRC-32, followed by the body that holds the key tree. Version
// 2 (written) cuts the body into chunks of at most 64 KiB, each with its own CRC-32, stored as
// they are or deflated one by one; version 1 (still read) is one zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "KeyTree.h"
#include "com/types.h"
#include "registryfile/limits.h"

namespace registryfile {

// The file errors of the servers' message table.
inline constexpr HRESULT RF_E_READ = MakeHResult(0xC5000002);          // reading the file
inline constexpr HRESULT RF_E_WRITE = MakeHResult(0xC5000003);         // writing the file
inline constexpr HRESULT RF_E_OPEN = MakeHResult(0xC5000004);          // opening (or creating) it
inline constexpr HRESULT RF_E_OPEN_WRITE = MakeHResult(0xC5000005);    // opening or creating it for writing
inline constexpr HRESULT RF_E_BLOCK_LENGTH = MakeHResult(0xC5000006);  // length of a compressed block
inline constexpr HRESULT RF_E_SHARING = MakeHResult(0xC5000007);       // sharing, opening for writing
// A name longer than the file system takes: the system's own code (ERROR_FILENAME_EXCED_RANGE),
// whose text says so.
inline constexpr HRESULT RF_E_NAME_TOO_LONG = HRESULT_FROM_WIN32(206);
// The disk or the quota is full, or the file-size limit is reached: STG_E_MEDIUMFULL, whose text
// says so.
inline constexpr HRESULT RF_E_MEDIUM_FULL = MakeHResult(0x80030070);

inline constexpr unsigned char kMagic[8] = {0x89, 'Q', 'R', 'F', '\r', '\n', 0x1A, '\n'};
inline constexpr std::uint32_t kFormatVersion = 2;   // written
inline constexpr std::size_t kHeaderSize = 44;
// kMaxBodySize (uncompressed) and kMaxFileSize: registryfile/limits.h.
inline constexpr std::uint64_t kMaxBodySizeV1 = std::uint64_t(256) << 20;   // what version 1 allowed
// Deflate never expands more than about 1032 to 1; a claim beyond this cannot be true.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;
// Version 2: the body's chunks, and the size up to which they are stored as they are
// (docs/results-file-format.md explains the choice); a larger body is deflated at kDeflateLevel.
inline constexpr std::uint32_t kChunkSize = 64 * 1024;
inline constexpr std::uint64_t kPlainBodyLimit = std::uint64_t(32) << 20;
inline constexpr int kDeflateLevel = 1;

// Version 2: each chunk's header (its length, stored length and CRC-32).
inline constexpr std::size_t kChunkHeaderSize = 12;

// The node type InfoComponentGet reports for an existing key.
inline constexpr std::int32_t kNodeTypeKey = 1;

// Where an encoded file goes: its bytes in order, a chunk at a time, and at the end its header
// over the room kept for it at the start (the header counts what the chunks came to).
class FileSink {
public:
    virtual ~FileSink() = default;
    // How many bytes the file will most likely take (room can be made for them at once).
    virtual void Expect(std::uint64_t /*bytes*/) {}
    virtual void Append(std::string_view bytes) = 0;
    // Writes the kHeaderSize bytes of the header at the start of the file.
    virtual void PutHeader(std::string_view header) = 0;
    // True once a write has failed: the encoder stops there.
    virtual bool Failed() const = 0;
};

// Writes the file (header and body, version 2) for a tree to `out`, a chunk at a time: the
// file is never held whole in memory. RF_E_WRITE when the tree exceeds what a file may hold
// (it could not be loaded again; nothing is written then) or when the sink failed;
// E_OUTOFMEMORY.
HRESULT EncodeFile(const KeyTree& tree, FileSink& out);
// The whole file in memory.
HRESULT EncodeFile(const KeyTree& tree, std::string& out);

// Checks the header and the body of a whole file image (version 1 or 2) and fills `out` (a
// fresh tree) only when everything holds.
HRESULT DecodeFile(std::string_view file, KeyTree& out);

// What the header says of the body.
struct Header {
    std::uint32_t version = 0;
    std::uint64_t bodyLength = 0;
    std::uint64_t compressedLength = 0;   // the bytes after the header
    std::uint32_t bodyCrc = 0;            // version 1
    std::uint32_t compressedCrc = 0;      // version 1
    std::uint32_t keyCount = 0;           // version 2
    std::uint32_t valueCount = 0;         // version 2
};

// Checks the first kHeaderSize bytes of a file of `fileSize` bytes: a reader takes memory for
// the body only once they hold and their lengths agree with the file's size.
HRESULT CheckHeader(std::string_view file, std::uint64_t fileSize, Header& h);

// The bytes after a file's header, as the decoder asks for them: in order, a chunk's header
// and then its bytes (version 1: all of them at once).
class AreaSource {
public:
    virtual ~AreaSource() = default;
    // The `n` bytes at `offset` (counted from the end of the header; the decoder asks only for
    // bytes the header's lengths hold): a pointer valid until the next call, or nullptr with the
    // error in `hr` when they cannot be read.
    virtual const char* View(std::uint64_t offset, std::size_t n, HRESULT& hr) = 0;
};

// Checks the body after a header that CheckHeader accepted and fills `out` (a fresh tree) only
// when everything holds. Version 2 is taken chunk by chunk from `area` (a file is read as it is
// decoded, never whole), and its tag table a second time from `tagArea`, the same bytes for a
// second reader that goes along the table as values first use its tags; version 1, one zlib
// stream, is taken whole from `area`.
HRESULT DecodeBody(const Header& h, AreaSource& area, AreaSource& tagArea, KeyTree& out);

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
