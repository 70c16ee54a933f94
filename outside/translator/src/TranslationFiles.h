// The translator's two files (docs/translator.md): their parsers and the dictionary's lookup.
// Nothing here trusts a file: sizes are bounded before anything is kept, and a file that breaks
// any rule is refused whole with the line and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace translator {

inline constexpr std::size_t kMaxFileBytes = std::size_t(8) << 20;
inline constexpr std::size_t kMaxLineBytes = std::size_t(64) << 10;
inline constexpr std::size_t kMaxLanguages = 256;
inline constexpr std::size_t kMaxEntries = 100000;

struct Language {
    std::int32_t lcid = 0;
    std::string name;
};

// The languages of a language file, its default (the language of the source texts) first.
struct LanguageList {
    std::vector<Language> languages;
    bool Has(std::int32_t lcid) const;
};

class Dictionary {
public:
    // The translation into `lcid` of the most specific entry that has one: the entry of the
    // section, key and text; of the section and key for any text; of the section and text; of
    // the text alone. Null when none has.
    const std::string* Find(std::string_view section, std::string_view key, std::string_view text,
                            std::int32_t lcid) const;
    std::size_t Size() const { return m_entries.size(); }

private:
    friend bool ParseDictionary(std::string_view, Dictionary&, std::string&);
    using Translations = std::vector<std::pair<std::int32_t, std::string>>;
    const std::string* FindExact(std::string_view section, std::string_view key, std::string_view text,
                                 std::int32_t lcid) const;
    std::unordered_map<std::string, Translations> m_entries;   // "section\0key\0text"
};

// Each gives true with `out` filled, or false with `error` naming the line and the reason
// ("line 12: unknown escape \q"); `out` is then left empty.
bool ParseLanguageFile(std::string_view bytes, LanguageList& out, std::string& error);
bool ParseDictionary(std::string_view bytes, Dictionary& out, std::string& error);

}  // namespace translator
