/*
 * Turns the bytes of a legacy file into a LegacyFile, or into one refusal code. Read opens the
 * path, loads the whole file into one buffer and hands that buffer to Parse, which takes ownership
 * of it. Parse first walks the layout by offsets alone, then checks the CRC, then the zero bytes,
 * and copies values out only after that. The line records are not copied: `lines` points into the
 * buffer, which the result keeps. Both functions build a separate LegacyFile and move it into
 * `out` as their last step, so a refusal leaves `out` unchanged.
 */
#include "LegacyFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "ledgerio/ledgerio.h"
#include "system/files.h"

namespace ledgerio {

namespace {

constexpr unsigned char kMagic[8] = {0x4C, 0x45, 0x44, 0x47, 0x45, 0x52, 0x0D, 0x0A};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kFixedSize = 46;    // magic to the second wavelength
constexpr std::size_t kCrcSize = 4;

// The bound of each text, in file order.
constexpr std::size_t kBounds[kTextCount] = {
    20, 20, 20, 20,                                                   // Bisweep references
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255,                 // job number .. user B
    255, 255, 255, 1023, 255, 255,                                    // cable code .. location B
    255, 255, 255, 255, 255, 255, 255, 255,                           // custom titles, texts
};

constexpr std::size_t MaxFileSize() {
    // The fixed part, the two 16-bit counts, 65535 lines of the widest record, and the CRC; the
    // loop then adds each text at its bound with its 2 length bytes.
    std::size_t n = kFixedSize + 4 + static_cast<std::size_t>(LEDGERIO_FIELD_SIZE) * LEDGERIO_MAX_FIELDS * 65535 + kCrcSize;
    for (std::size_t b : kBounds) n += 2 + b;
    return n;
}

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) {
    // Little-endian whatever the host: in U16, D4 07 reads as 0x07D4, which is 2004. The casts
    // come before the shifts because a byte of 0x80 or more, shifted by 24, would not fit a signed
    // int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int16_t I16(const unsigned char* p) { return static_cast<std::int16_t>(U16(p)); }
std::int32_t I32(const unsigned char* p) { return static_cast<std::int32_t>(U32(p)); }

struct TextSpan {
    std::size_t offset;
    std::size_t length;
};

}  // namespace

const std::size_t kMaxFileSize = MaxFileSize();

int Parse(std::unique_ptr<unsigned char[]> bytes, std::size_t size, LegacyFile& out) {
    const unsigned char* const data = bytes.get();
    // A file shorter than the magic counts as cut short if it matches as far as it goes ("LEDG",
    // or nothing at all), and as foreign otherwise ("abc").
    if (size < sizeof kMagic)
        return std::memcmp(data, kMagic, size) == 0 ? LEDGERIO_E_SIZE : LEDGERIO_E_MAGIC;
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return LEDGERIO_E_MAGIC;
    if (size < sizeof kMagic + 2) return LEDGERIO_E_SIZE;
    if (U16(data + 8) != kVersion) return LEDGERIO_E_VERSION;
    if (size < kFixedSize) return LEDGERIO_E_SIZE;

    // The walk: every count is checked against its bound and the bytes left before it is used.
    std::size_t pos = kFixedSize;
    auto left = [&] { return size - pos; };
    TextSpan spans[kTextCount];
    for (int i = 0; i < kTextCount; ++i) {
        if (left() < 2) return LEDGERIO_E_SIZE;
        const std::size_t length = U16(data + pos);
        pos += 2;
        if (length > kBounds[i]) return LEDGERIO_E_TEXT_BOUND;
        if (left() < length) return LEDGERIO_E_SIZE;
        spans[i] = {pos, length};
        pos += length;
    }
    if (left() < 4) return LEDGERIO_E_SIZE;
    const std::uint16_t lineCount = U16(data + pos);
    const std::uint16_t fieldsPerLine = U16(data + pos + 2);
    pos += 4;
    if (fieldsPerLine < LEDGERIO_MIN_FIELDS || fieldsPerLine > LEDGERIO_MAX_FIELDS) return LEDGERIO_E_FIELD_COUNT;
    const std::size_t recordSize = static_cast<std::size_t>(LEDGERIO_FIELD_SIZE) * fieldsPerLine;
    // At most 336 * 65535 = 22019760, so the product cannot wrap even where size_t has 32 bits.
    const std::size_t linesSize = recordSize * lineCount;
    if (left() < linesSize) return LEDGERIO_E_SIZE;
    const std::size_t linesOffset = pos;
    pos += linesSize;
    // Exactly the CRC must remain: a trailing byte is refused just as a missing one is.
    if (left() != kCrcSize) return LEDGERIO_E_SIZE;

    const uLong crc = crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(pos));
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzing build skips only this comparison, so that mutated inputs reach the checks after it.
    if (crc != U32(data + pos)) return LEDGERIO_E_CRC;
#else
    (void)crc;
#endif

    for (const TextSpan& s : spans)
        if (std::memchr(data + s.offset, 0, s.length)) return LEDGERIO_E_TEXT_NUL;
    const std::size_t fields = static_cast<std::size_t>(fieldsPerLine) * lineCount;
    // Fields lie back to back without padding, so field k starts k * 21 bytes in and one loop
    // covers all lines. Each must hold a zero byte, which leaves at most 20 bytes of text.
    for (std::size_t k = 0; k < fields; ++k)
        if (!std::memchr(data + linesOffset + k * LEDGERIO_FIELD_SIZE, 0, LEDGERIO_FIELD_SIZE))
            return LEDGERIO_E_FIELD_NUL;

    LegacyFile f;
    try {
        for (int i = 0; i < kTextCount; ++i)
            f.texts[i].assign(reinterpret_cast<const char*>(data + spans[i].offset), spans[i].length);
    } catch (const std::bad_alloc&) {
        return LEDGERIO_E_MEMORY;
    }
    f.group = I32(data + 10);
    f.type = I32(data + 14);
    f.origin = I32(data + 18);
    f.fileType = I32(data + 22);
    for (int i = 0; i < 6; ++i) f.date[i] = I16(data + 26 + 2 * i);
    f.wavelength[0] = I32(data + 38);
    f.wavelength[1] = I32(data + 42);
    f.lineCount = lineCount;
    f.fieldsPerLine = fieldsPerLine;
    f.lines = data + linesOffset;
    f.size = size;
    // Moving the pointer leaves the array where it is, so f.lines stays valid.
    f.bytes = std::move(bytes);
    // The path was set by the caller; it is carried over because the next line replaces `out` as a
    // whole.
    f.path = std::move(out.path);
    out = std::move(f);
    return LEDGERIO_OK;
}

int Read(const char* path, LegacyFile& out) {
    if (!path || !*path) return LEDGERIO_E_OPEN;
    // Found as the platform walks a user's path: another user's link in a shared folder is not
    // followed, and only a regular file is opened, judged before it is opened (so that a FIFO or
    // a device neither holds the load nor acts), its size bounded before anything is allocated.
    int fd = -1;
    struct stat st{};
    int err = 0;
    try {
        err = sys::OpenFileForReading(path, kMaxFileSize, fd, &st);
    } catch (const std::bad_alloc&) {
        return LEDGERIO_E_MEMORY;
    }
    if (err == EFBIG) return LEDGERIO_E_TOO_LARGE;
    if (err != 0) return LEDGERIO_E_OPEN;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size ? size : 1]);
    if (!bytes) return LEDGERIO_E_MEMORY;
    std::size_t got = 0;
    // read may deliver less than was asked, so the loop goes on until `size` bytes are in. A 0
    // before that means the file has become shorter since its size was taken, and the load is
    // refused.
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return LEDGERIO_E_READ;
        got += static_cast<std::size_t>(n);
    }
    std::string name;
    try {
        name = path;
    } catch (const std::bad_alloc&) {
        return LEDGERIO_E_MEMORY;
    }
    LegacyFile parsed;
    parsed.path = std::move(name);
    const int code = Parse(std::move(bytes), size, parsed);
    if (code == LEDGERIO_OK) out = std::move(parsed);
    return code;
}

}  // namespace ledgerio
