#include "FirmwareFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "system/crc16.h"
#include "system/files.h"

namespace probedrive {

namespace {

// The value of each hexadecimal digit; -1 for every other character.
constexpr std::array<std::int8_t, 256> MakeDigitTable() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
    return t;
}

constexpr std::array<std::int8_t, 256> kDigit = MakeDigitTable();

inline int DigitOf(char c) { return kDigit[static_cast<unsigned char>(c)]; }

// `digits` hexadecimal digits at `text`; -1 when one is not a digit.
inline long HexValue(const char* text, std::size_t digits) {
    long value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int d = DigitOf(text[i]);
        if (d < 0) return -1;
        value = value << 4 | d;
    }
    return value;
}

template <class T>
bool ParseHex(std::string_view text, T& value) {
    constexpr std::size_t digits = sizeof(T) * 2;
    if (text.size() != digits) return false;
    std::uint32_t v = 0;
    for (char c : text) {
        const int d = DigitOf(c);
        if (d < 0) return false;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    value = static_cast<T>(v);
    return true;
}

// The record's data length that its type requires; -1 when any length is allowed (data).
int LengthOfType(int type) {
    switch (type) {
        case 0x01: return 0;   // end of file
        case 0x02:             // extended segment address
        case 0x04: return 2;   // extended linear address
        case 0x03:             // start segment address
        case 0x05: return 4;   // start linear address
        default: return -1;
    }
}

// The first `width` characters of a value, left-padded with "0" to `width` when shorter.
std::string PaddedDigits(std::string_view value, std::size_t width) {
    if (value.size() >= width) return std::string(value.substr(0, width));
    return std::string(width - value.size(), '0') + std::string(value);
}

// The key letter in upper case (ASCII only: the locale plays no part).
char KeyOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool ParseHexByte(std::string_view text, std::uint8_t& value) { return ParseHex(text, value); }
bool ParseHexWord(std::string_view text, std::uint16_t& value) { return ParseHex(text, value); }
bool ParseHexDword(std::string_view text, std::uint32_t& value) { return ParseHex(text, value); }

HRESULT CheckHexRecords(std::string_view image, std::size_t& trailerStart) {
    const char* text = image.data();
    const std::size_t size = image.size();
    std::size_t pos = 0;
    for (;;) {
        // ":", count, address, type, checksum: 11 characters at least, then CR LF.
        if (size - pos < 13 || text[pos] != ':') return E_FIRMWARE_MALFORMED;
        const long count = HexValue(text + pos + 1, 2);
        if (count < 0) return E_FIRMWARE_MALFORMED;
        const std::size_t bytes = 5 + static_cast<std::size_t>(count);   // count, address, type, data, checksum
        const std::size_t length = 1 + 2 * bytes;
        if (size - pos < length + 2 || text[pos + length] != '\r' || text[pos + length + 1] != '\n')
            return E_FIRMWARE_MALFORMED;
        unsigned sum = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const long b = HexValue(text + pos + 1 + 2 * i, 2);
            if (b < 0) return E_FIRMWARE_MALFORMED;
            sum += static_cast<unsigned>(b);
        }
        if ((sum & 0xFF) != 0) return E_FIRMWARE_CHECKSUM;
        const long type = HexValue(text + pos + 7, 2);
        if (type > 0x05) return E_FIRMWARE_MALFORMED;
        const int required = LengthOfType(static_cast<int>(type));
        if (required >= 0 && count != required) return E_FIRMWARE_MALFORMED;
        if (type == 0x01) {
            // The end-of-file record is ":00000001FF" itself: no address.
            if (HexValue(text + pos + 3, 4) != 0) return E_FIRMWARE_MALFORMED;
            trailerStart = pos + length + 2;
            return S_OK;
        }
        pos += length + 2;
    }
}

HRESULT ParseFirmwareTrailer(std::string_view trailerText, FirmwareTrailer& trailer) {
    trailer = FirmwareTrailer{};
    std::uint16_t running = sys::kCrc16Initial;
    bool keySeen = false, checksumSeen = false;
    std::size_t pos = 0;
    while (pos < trailerText.size()) {
        const std::size_t lf = trailerText.find('\n', pos);
        // Every line ends in CR LF.
        if (lf == std::string_view::npos || lf == pos || trailerText[lf - 1] != '\r') return E_FIRMWARE_MALFORMED;
        const std::string_view line = trailerText.substr(pos, lf - 1 - pos);
        pos = lf + 1;
        // A record after the end-of-file record: the records did not end there.
        if (!line.empty() && line[0] == ':') return E_FIRMWARE_MALFORMED;
        if (line.size() < 10 || (line[9] != '-' && line[9] != '*')) continue;   // not checked
        const std::size_t n = line.size();
        if (n < (line[9] == '-' ? 15u : 18u)) return E_FIRMWARE_MALFORMED;
        std::uint16_t lineCrc = 0;
        if (!ParseHexWord(line.substr(n - 4), lineCrc) || sys::Crc16Ccitt(line.data(), n - 4) != lineCrc)
            return E_FIRMWARE_CHECKSUM;
        if (line[9] == '*') {
            std::uint16_t expected = 0;
            if (!ParseHexWord(line.substr(10, 4), expected) || expected != running) return E_FIRMWARE_CHECKSUM;
            checksumSeen = true;
            continue;
        }
        const std::string_view value = line.substr(11, n - 15);
        const char key = KeyOf(line[10]);
        switch (key) {
            case 'V': trailer.V = std::string(value.substr(0, 15)); break;
            case 'N': trailer.N = std::string(value.substr(0, 9)); break;
            case 'O': {
                std::uint32_t v = 0;
                if (!ParseHexDword(PaddedDigits(value, 8), v)) return E_FIRMWARE_CHECKSUM;
                trailer.O = std::to_string(static_cast<std::int32_t>(v));
                break;
            }
            case 'I': case 'C': case 'M': case 'B': {
                std::uint8_t v = 0;
                if (!ParseHexByte(PaddedDigits(value, 2), v)) return E_FIRMWARE_CHECKSUM;
                (key == 'I' ? trailer.I : key == 'C' ? trailer.C : key == 'M' ? trailer.M : trailer.B) =
                    std::to_string(v);
                break;
            }
            default: return E_FIRMWARE_UNKNOWN_KEY;
        }
        running = sys::Crc16Ccitt(line.data() + 9, n - 13, running);
        keySeen = true;
    }
    return keySeen && checksumSeen ? S_OK : E_FIRMWARE_MALFORMED;
}

HRESULT CheckFirmwareImage(std::string_view image, FirmwareTrailer& trailer) {
    trailer = FirmwareTrailer{};
    std::size_t trailerStart = 0;
    if (HRESULT hr = CheckHexRecords(image, trailerStart); FAILED(hr)) return hr;
    return ParseFirmwareTrailer(image.substr(trailerStart), trailer);
}

HRESULT FirmwareFile::LoadFirmwareImage(const std::string& path) {
    m_image.reset();
    m_size = 0;
    // A name with a zero byte in it would name another file.
    if (path.empty() || path.find('\0') != std::string::npos) return E_FIRMWARE_FILE_UNREADABLE;
    // Found as every file a user names is found (another user's link in a shared folder is not
    // followed); only a regular file within the bound is opened, so that a named pipe or a
    // device is refused rather than waited for or acted upon.
    int fd = -1;
    struct stat st {};
    if (sys::OpenFileForReading(path, kMaxSize, fd, &st) != 0) return E_FIRMWARE_FILE_UNREADABLE;
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    auto image = std::make_unique_for_overwrite<char[]>(size ? size : 1);
    // One read takes the whole file; a file that shrank meanwhile gives what it still holds.
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, image.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return E_FIRMWARE_FILE_UNREADABLE;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    m_image = std::move(image);
    m_size = got;
    return S_OK;
}

}  // namespace probedrive
