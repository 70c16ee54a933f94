// Firmware files: the image as Intel HEX records, then a trailer of key lines and checksum
// lines guarded by CRC-16s (docs/firmware-file.md). A file is read whole and checked whole
// before anything of it may reach a module: the records strictly, then the trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "com/types.h"
#include "probedrive/probedrive.h"

namespace probedrive {

// The file could not be read (missing, not a regular file, larger than the bound, unreadable).
inline constexpr HRESULT E_FIRMWARE_FILE_UNREADABLE = MakeHResult(0xC6170009);

// Two, four or eight hexadecimal digits (0-9, A-F, a-f, the first most significant) into a
// value. False, with the value untouched, when `text` is not exactly that many digits.
bool ParseHexByte(std::string_view text, std::uint8_t& value);
bool ParseHexWord(std::string_view text, std::uint16_t& value);
bool ParseHexDword(std::string_view text, std::uint32_t& value);

// What the trailer check extracts, one text per key (empty when the key did not come):
//   V  the first 15 characters of the value (the firmware's version)
//   N  the first 9 characters of the value
//   O  the value as eight hexadecimal digits (left-padded with "0", only the first eight
//      read), written as a signed decimal number ("1F" gives "31", "FFFFFFFF" gives "-1")
//   I, C, M, B  the value as two hexadecimal digits (left-padded, the first two read), written
//      as a decimal number 0 to 255 ("A" gives "10")
struct FirmwareTrailer {
    std::string V, N, O, I, C, M, B;
};

// Checks the Intel HEX records at the start of `image`: each line is ":" and hexadecimal pairs
// ending in CR LF, its byte count matches its length, its type is 00 to 05 with the length that
// type has, and its checksum makes the sum of its bytes 0 modulo 256; the first end-of-file
// record (":00000001FF") ends them. S_OK with `trailerStart` at the first character after that
// record's CR LF; E_FIRMWARE_MALFORMED, or E_FIRMWARE_CHECKSUM for a record whose sum is not 0.
HRESULT CheckHexRecords(std::string_view image, std::size_t& trailerStart);

// Checks the trailer (the text after the end-of-file record's CR LF) and fills `trailer`.
// S_OK, E_FIRMWARE_MALFORMED, E_FIRMWARE_CHECKSUM or E_FIRMWARE_UNKNOWN_KEY.
HRESULT ParseFirmwareTrailer(std::string_view trailerText, FirmwareTrailer& trailer);

// The whole check of a firmware file's text: the records, then the trailer.
HRESULT CheckFirmwareImage(std::string_view image, FirmwareTrailer& trailer);

// A firmware file read into memory.
class FirmwareFile {
public:
    // Files above this are refused before anything is allocated.
    static constexpr std::size_t kMaxSize = std::size_t(64) << 20;

    // Reads the file at `path` (UTF-8, as the file system takes it) whole, in place of an image
    // read before. It must be a regular file of at most kMaxSize bytes. S_OK, or
    // E_FIRMWARE_FILE_UNREADABLE with the image emptied.
    HRESULT LoadFirmwareImage(const std::string& path);
    std::string_view Image() const { return {m_image.get(), m_size}; }

private:
    std::unique_ptr<char[]> m_image;
    std::size_t m_size = 0;
};

}  // namespace probedrive
