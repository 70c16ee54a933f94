// Locale identifiers as the programs speak of them (the Windows LCID numbers: 1033 English,
// United States; 1036 French, France; ...), and the ISO names that go with them.
//
// The table is ours and fixed (docs/locales.md): a language with its country. A POSIX locale
// name ("fr_FR.UTF-8", "de_CH@euro", "pt") is mapped to an identifier through it, so the user's
// locale gives the language the programs start in, their report language and the names of
// language-specific help files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sys {

struct LocaleEntry {
    std::uint32_t lcid;
    const char* iso639;    // language, lower case ("fr", "zh")
    const char* iso3166;   // country, upper case ("FR", "CN")
};

// Every locale of the table, the default locale of each language first among its own.
std::span<const LocaleEntry> KnownLocales();

// The entry of an identifier, or null for one the table does not hold.
const LocaleEntry* FindLocale(std::uint32_t lcid);

// The identifier of a POSIX locale name: language and country when the table holds both, else
// the language's default locale; the "C" and "POSIX" locales, an empty name and a language the
// table does not hold give kDefaultLcid.
std::uint32_t LcidFromLocaleName(std::string_view name);

// The identifier of the user's locale for messages: LC_ALL, else LC_MESSAGES, else LANG.
std::uint32_t UserDefaultLcid();

inline constexpr std::uint32_t kDefaultLcid = 1033;   // English, United States

// The information kinds a program asks a locale for, with the numbers the programs use.
inline constexpr std::uint32_t kLocaleIso639Name = 0x59;    // language, as "fr"
inline constexpr std::uint32_t kLocaleIso3166Name = 0x5A;   // country, as "FR"

// A locale's information text: the ISO names of the two kinds above; the empty text for an
// identifier the table does not hold and for any other kind.
std::string LocaleInfo(std::uint32_t lcid, std::uint32_t kind);

}  // namespace sys
