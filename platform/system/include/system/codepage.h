// "The system's ANSI code page": the character set of the process locale (UTF-8 on a normal
// system, so nothing is lost). The environment variable OLTS_ANSI_CODEPAGE pins another one
// (an iconv name such as "WINDOWS-1252"); SetAnsiCodePage does the same for a process or a test.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// The iconv name of the ANSI code page in use.
std::string AnsiCodePage();
// Pins the code page (empty: back to the setting / the locale). False for an unknown name.
bool SetAnsiCodePage(std::string_view iconvName);
bool AnsiIsUtf8();

// UTF-16 -> ANSI bytes; a character the code page cannot hold becomes its default character "?".
std::string ToAnsi(std::u16string_view s);
// ANSI bytes -> UTF-16; an invalid byte sequence becomes U+FFFD.
std::u16string FromAnsi(std::string_view bytes);
// UTF-16 -> ANSI -> UTF-16: what a text property gives back after the classic round trip.
std::u16string AnsiRoundTrip(std::u16string_view s);
// The length in bytes of the character starting at `pos`: above 1 only where a multi-byte
// code page has a whole multi-byte character there; 1 for single-byte code pages and for
// a byte that starts no valid character; 0 when pos is past the end.
std::size_t AnsiCharLength(std::string_view bytes, std::size_t pos);

}  // namespace sys
