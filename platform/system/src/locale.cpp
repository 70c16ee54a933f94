// The locale table: identifiers with their ISO language and country names.

#include "system/locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

namespace sys {
namespace {

// One row a locale; the first row of a language is its default locale.
constexpr LocaleEntry kLocales[] = {
    {1033, "en", "US"},  {2057, "en", "GB"},  {3081, "en", "AU"},  {4105, "en", "CA"},  {5129, "en", "NZ"},
    {6153, "en", "IE"},  {7177, "en", "ZA"},
    {1036, "fr", "FR"},  {2060, "fr", "BE"},  {3084, "fr", "CA"},  {4108, "fr", "CH"},  {5132, "fr", "LU"},
    {1031, "de", "DE"},  {2055, "de", "CH"},  {3079, "de", "AT"},  {4103, "de", "LU"},
    {3082, "es", "ES"},  {2058, "es", "MX"},  {11274, "es", "AR"},
    {1040, "it", "IT"},  {2064, "it", "CH"},
    {1046, "pt", "BR"},  {2070, "pt", "PT"},
    {1043, "nl", "NL"},  {2067, "nl", "BE"},
    {1053, "sv", "SE"},  {2077, "sv", "FI"},
    {1030, "da", "DK"},  {1044, "nb", "NO"},  {2068, "nn", "NO"},  {1035, "fi", "FI"},  {1039, "is", "IS"},
    {1045, "pl", "PL"},  {1029, "cs", "CZ"},  {1051, "sk", "SK"},  {1038, "hu", "HU"},  {1048, "ro", "RO"},
    {1060, "sl", "SI"},  {1050, "hr", "HR"},  {1061, "et", "EE"},  {1062, "lv", "LV"},  {1063, "lt", "LT"},
    {1049, "ru", "RU"},  {1058, "uk", "UA"},  {1026, "bg", "BG"},  {1059, "be", "BY"},
    {1032, "el", "GR"},  {1055, "tr", "TR"},  {1027, "ca", "ES"},
    {1041, "ja", "JP"},  {1042, "ko", "KR"},
    {2052, "zh", "CN"},  {1028, "zh", "TW"},  {3076, "zh", "HK"},  {4100, "zh", "SG"},
    {1025, "ar", "SA"},  {1037, "he", "IL"},  {1054, "th", "TH"},  {1066, "vi", "VN"},  {1057, "id", "ID"},
    {1081, "hi", "IN"},
};

// Converts byte by byte, so it suits the ASCII codes of the table. The cast to unsigned char is
// needed because std::tolower is undefined for negative values other than EOF, which a signed char
// can hold.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

}  // namespace

// The span views the static table without copying it, so it stays valid for the whole run.
std::span<const LocaleEntry> KnownLocales() { return kLocales; }

// Linear search; the result points into the static table, so callers must not free it, and is null
// for an unknown identifier.
const LocaleEntry* FindLocale(std::uint32_t lcid) {
    const auto it = std::find_if(std::begin(kLocales), std::end(kLocales),
                                 [lcid](const LocaleEntry& e) { return e.lcid == lcid; });
    return it == std::end(kLocales) ? nullptr : &*it;
}

// "fr_CA.UTF-8" is cut to "fr_CA" and gives 3084; "de" or "de_XX" gives 1031, the first German
// row.
std::uint32_t LcidFromLocaleName(std::string_view name) {
    // "language[_COUNTRY][.codeset][@modifier]"
    name = name.substr(0, std::min(name.find('.'), name.find('@')));
    const std::size_t sep = name.find_first_of("_-");
    const std::string language = Lower(name.substr(0, sep));
    // Without the npos check, sep + 1 would wrap to 0 and "fr" would also be read as the country
    // "FR".
    const std::string country = sep == std::string_view::npos ? std::string() : Upper(name.substr(sep + 1));
    if (language.empty() || language == "c" || language == "posix") return kDefaultLcid;
    const LocaleEntry* first = nullptr;
    for (const LocaleEntry& e : kLocales) {
        if (language != e.iso639) continue;
        if (country == e.iso3166) return e.lcid;
        // Only remembered, since a later row may still match the country: "pt_PT" passes 1046
        // before returning 2070.
        if (!first) first = &e;
    }
    return first ? first->lcid : kDefaultLcid;
}

// The first variable that is set and not empty decides, even if its value is unknown: LC_ALL=C
// yields kDefaultLcid whatever LANG says.
std::uint32_t UserDefaultLcid() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return LcidFromLocaleName(value);
    }
    return kDefaultLcid;
}

// An unknown identifier and an unsupported kind both give an empty string, so callers can't tell
// them apart.
std::string LocaleInfo(std::uint32_t lcid, std::uint32_t kind) {
    const LocaleEntry* e = FindLocale(lcid);
    if (!e) return {};
    if (kind == kLocaleIso639Name) return e->iso639;
    if (kind == kLocaleIso3166Name) return e->iso3166;
    return {};
}

}  // namespace sys
