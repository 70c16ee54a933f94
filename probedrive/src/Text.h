// Text helpers of the driver: splitting, searching and reading numbers in 8-bit texts, the
// comparison of module versions, and the parsing of the initialisation text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probedrive/probedrive.h"

namespace probedrive {

// The pieces of `text` between runs of the delimiter characters; leading, trailing and repeated
// delimiters give no empty piece.
std::vector<std::string> Tokenize(std::string_view delimiters, std::string_view text);

// True when `word` occurs in `text` (with case).
bool ContainsText(std::string_view text, std::string_view word);

// A decimal integer as the driver reads numbers: leading blanks skipped, an optional sign, then
// the digits up to the first other character; 0 when there are none. A value beyond 32 bits
// stops growing at the 32-bit limit of its sign.
std::int32_t ReadDecimal(std::string_view text);

// True when both versions have four parts and part 0, 1 or 2 of `a` is greater than the same
// part of `b`, each part compared on its own (0.1.30 exceeds 0.2.18); part 3 is never compared.
bool VersionPartExceeds(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b);

// The four numbers of a module's version text: its first word is split at "v", the second piece
// of that at ".", and the first four pieces are read as decimals; a part that is missing reads
// as 0 ("ABv1.2.3.4 2009" gives 1, 2, 3, 4; "ABv1.2" gives 1, 2, 0, 0; "AB" gives 0, 0, 0, 0).
std::vector<std::int32_t> ParseVersionNumbers(std::string_view versionText);

// What an initialisation text asks for. Fields left empty keep the value the object holds.
struct InitializationRequest {
    std::optional<EInitializationMode> mode;
    std::array<std::uint16_t, 4> numbers{0, 0, 1, 0};
    bool asynchronous = true;
    std::optional<LONG> comPort;
    std::optional<LONG> workingSpeed;
};

// Parses an initialisation text (8-bit, in the ANSI code page). The mode words "SIMULATOR",
// "QUORVEL" and "RS232" are looked for anywhere in the text, with case and in that order. With
// "RS232" the first item after ":" must be "COMn" (n from 1 to 255, no leading zero) and a
// second item, when there is one, a rate of 9600, 57600 or 115200; anything else is refused
// (nullopt) so that a wrong text changes nothing. An item after the first that contains "Sync",
// "SYNC" or "sync" asks for a synchronous connection (RS232 only).
std::optional<InitializationRequest> ParseInitializationText(std::string_view text);

// A new BSTR of exactly the characters of an ANSI text (up to its first 0 byte); null when it
// cannot be allocated.
BSTR AnsiToBstr(std::string_view ansi) noexcept;

// The same for an out parameter: a failed allocation throws com::ComError (E_OUTOFMEMORY).
BSTR NewBstrOfAnsi(std::string_view ansi);

// A BSTR argument in the ANSI code page (a null BSTR is the empty text). The whole BSTR is
// converted; a command's text field then ends at its first 0 byte, which is where the BSTR's
// first NUL character lands.
std::string AnsiOf(BSTR text);

// Serial speed index of a rate in bit/s, or nullopt for a rate the handheld does not run at.
std::optional<LONG> SpeedIndexOfRate(std::string_view rateItem);

}  // namespace probedrive
