// The fixture writer of legacy files: writes any file docs/legacy-file-format.md allows, and on
// request files it does not (a wrong count, a wrong CRC, a field without its zero byte, a text
// over its bound), for the tests of the readers. It shares no code with Ledgerio's reader: it
// is written from the document alone.
//
// ledgerio-write turns a description into a file. A description has one item per line, the key
// and its values separated by tabs; empty lines and lines beginning with '#' are skipped. Values
// may hold the escapes \t, \n, \\ and \xHH (any byte, 00 included). Keys:
//   version <u16>                                   format version (1)
//   group | type | origin | filetype <i32>          (1, 0, 0, 201)
//   date <year> <month> <day> <hour> <minute> <second>   six i16 (2004 5 5 14 3 9)
//   wavelengths <nm> <nm>                           two i32 (1310 1550)
//   RefAB0 | RefAB1 | RefBA0 | RefBA1 <text>        Bisweep reference texts
//   JobNumber ... CustomText3 <text>                the header texts, named as in HeaderText
//   fields <u16>                                    fields per line (11)
//   line <field 0> <field 1> ...                    one line record; missing fields are empty
//   linecount <u16>                                 written instead of the number of lines
//   crc <hex u32>                                   written instead of the computed CRC
// A text key without a value sets the empty text. Values in parentheses are the defaults.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace ledgerio_fixture {

// The header texts in file order.
enum HeaderText : int {
    JobNumber, CompanyName, CustomerName, MaintenanceReason, SerialNumberA, SerialNumberB,
    ModelNameA, ModelNameB, UsernameA, UsernameB, CableCode, CableType, CableId, Comments,
    LocationA, LocationB, CustomTitle0, CustomTitle1, CustomTitle2, CustomTitle3,
    CustomText0, CustomText1, CustomText2, CustomText3,
    HeaderTextCount
};

struct LegacyFileContent {
    std::uint16_t version = 1;
    std::int32_t group = 1;
    std::int32_t type = 0;
    std::int32_t origin = 0;
    std::int32_t fileType = 201;
    std::int16_t date[6] = {2004, 5, 5, 14, 3, 9};
    std::int32_t wavelengths[2] = {1310, 1550};
    std::string refAB[2];
    std::string refBA[2];
    std::array<std::string, HeaderTextCount> texts;
    std::uint16_t fieldsPerLine = 11;
    // Each field at most 21 bytes: 21 bytes leave no room for the zero byte (a damaged field).
    std::vector<std::vector<std::string>> lines;
    std::optional<std::uint16_t> lineCount;   // written instead of lines.size()
    std::optional<std::uint32_t> crc;         // written instead of the computed CRC
};

// The bytes of the file. Throws std::invalid_argument for what no file can hold (a text over
// 65,535 bytes, a field over 21 bytes, more fields than fieldsPerLine, over 65,535 lines).
std::string Serialize(const LegacyFileContent& content);
// Writes the file; throws std::runtime_error when it cannot be written.
void WriteFile(const LegacyFileContent& content, const std::string& path);
// Reads a description (format above); throws std::invalid_argument naming the bad line.
LegacyFileContent ParseDescription(std::istream& in);

}  // namespace ledgerio_fixture
