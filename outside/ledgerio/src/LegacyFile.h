// A legacy file read into memory and checked: the layout of docs/legacy-file-format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ledgerio {

// The texts in file order: the four Bisweep reference texts, then the 24 header texts.
enum TextIndex : int {
    kRefAB0, kRefAB1, kRefBA0, kRefBA1,
    kJobNumber, kCompanyName, kCustomerName, kMaintenanceReason,
    kSerialNumberA, kSerialNumberB, kModelNameA, kModelNameB, kUsernameA, kUsernameB,
    kCableCode, kCableType, kCableId, kComments, kLocationA, kLocationB,
    kCustomTitle0, kCustomTitle1, kCustomTitle2, kCustomTitle3,
    kCustomText0, kCustomText1, kCustomText2, kCustomText3,
    kTextCount
};

struct LegacyFile {
    std::string path;
    std::int32_t group = 0;
    std::int32_t type = 0;
    std::int32_t origin = 0;
    std::int32_t fileType = 0;
    std::int16_t date[6] = {};   // year, month, day, hour, minute, second
    std::int32_t wavelength[2] = {};
    std::string texts[kTextCount];
    std::uint16_t lineCount = 0;
    std::uint16_t fieldsPerLine = 0;
    // The whole file as read; `lines` points at its first line record.
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    const unsigned char* lines = nullptr;
};

// The largest file the bounds allow.
extern const std::size_t kMaxFileSize;

// Checks the `size` bytes of a file and, when they form a valid file, fills `out` (taking the
// bytes) and returns 0; otherwise returns the refusal code and leaves `out` as it was.
int Parse(std::unique_ptr<unsigned char[]> bytes, std::size_t size, LegacyFile& out);

// Reads and checks the file at `path` as Parse does; `out` is filled only on success.
int Read(const char* path, LegacyFile& out);

}  // namespace ledgerio
