/*
 * Turns the bytes of a language file or a dictionary file into the lists and map the translator
 * looks texts up in. Both parsers take the same path: a size check, then the header, then line by
 * line through the same checks, with each entry built in a local object that is moved to the
 * caller only after the last line has passed. Lookups then build the same joined string the
 * dictionary parser stored its entries under, so the two must agree on how that string is made.
 */
#include "TranslationFiles.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "system/utf8.h"

namespace translator {
namespace {

constexpr std::string_view kLanguageHeader = "OLTS-LANGUAGE 1";
constexpr std::string_view kDictionaryHeader = "OLTS-DICTIONARY 1";
// Section, key and text, then at most one translation for each language a language file can list.
constexpr std::size_t kMaxFields = 3 + kMaxLanguages;

// Walks the lines of a file: LF or CRLF endings, an optional UTF-8 byte-order mark at the start.
class Lines {
public:
    explicit Lines(std::string_view bytes) : m_rest(bytes) {
        if (m_rest.starts_with("\xEF\xBB\xBF")) m_rest.remove_prefix(3);
    }
    // Gives the next line as a view into the file's bytes, so those bytes must outlive it. "a\nb"
    // and "a\nb\n" both give two lines, while "a\n\n" gives "a" and an empty line.
    bool Next(std::string_view& line) {
        if (m_done) return false;
        const std::size_t end = m_rest.find('\n');
        line = m_rest.substr(0, end);
        if (end == std::string_view::npos) {
            m_done = true;
            if (line.empty()) return false;   // a final line ending adds no line
        } else {
            m_rest.remove_prefix(end + 1);
        }
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Counts blank and comment lines too, so the number in an error matches what an editor
        // shows, starting at 1.
        ++m_number;
        return true;
    }
    std::size_t Number() const { return m_number; }

private:
    std::string_view m_rest;
    std::size_t m_number = 0;
    bool m_done = false;
};

// The result is false in every case, so a parser can set the error and leave in one return
// statement.
bool Fail(std::string& error, std::size_t line, std::string_view reason) {
    error = "line " + std::to_string(line) + ": " + std::string(reason);
    return false;
}

bool IsWellFormedUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const sys::Utf8Char c = sys::DecodeUtf8(s, i);
        if (!c.valid) return false;
        i += c.length;
    }
    return true;
}

// A line is blank or a comment when it holds only blanks and tabs, or its first non-blank
// character is "#".
bool IsIgnored(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

// Checks what every line must satisfy; the header must be the first line that counts.
bool CheckLine(std::string_view line, std::size_t number, std::string& error) {
    // The length is checked first, which bounds the work of the two scans after it. It counts
    // bytes, without the line ending.
    if (line.size() > kMaxLineBytes) return Fail(error, number, "line too long");
    // EntryKey separates its parts with NUL, so none may come in from a file; Unescape has no
    // escape that makes one either.
    if (line.find('\0') != std::string_view::npos) return Fail(error, number, "NUL character");
    if (!IsWellFormedUtf8(line)) return Fail(error, number, "not UTF-8");
    return true;
}

// Takes digits alone, with no sign or blanks, from 1 to 2147483647; leading zeros pass, so "01036"
// is 1036. On false, `lcid` is left as it was.
bool ParseLcid(std::string_view s, std::int32_t& lcid) {
    if (s.empty() || s.size() > 10 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Ten digits always fit in 64 bits, so the conversion cannot overflow and the range check
    // below sees the true value: 2147483648 is refused, not wrapped.
    std::int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    if (v < 1 || v > std::numeric_limits<std::int32_t>::max()) return false;
    lcid = static_cast<std::int32_t>(v);
    return true;
}

// The escapes of a dictionary field: \\ \t \n \r.
bool Unescape(std::string_view field, std::string& out, std::string& reason) {
    out.clear();
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // Steps onto the escaped character, so the pair is consumed together: in "a\\\\tb" as
        // typed with two backslashes, the second is not taken as the start of a tab escape.
        if (++i == field.size()) {
            reason = "a field ends with \\";
            return false;
        }
        switch (field[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: reason = std::string("unknown escape \\") + field[i]; return false;
        }
    }
    return true;
}

// The separators keep different triples apart: "ab" with "c" and "a" with "bc" would otherwise
// join to the same string.
std::string EntryKey(std::string_view section, std::string_view key, std::string_view text) {
    std::string k;
    k.reserve(section.size() + key.size() + text.size() + 2);
    k.append(section).append(1, '\0').append(key).append(1, '\0').append(text);
    return k;
}

// Finds the header as the first line that counts; false (with the error) when it is not there.
bool ReadHeader(Lines& lines, std::string_view header, std::string_view what, std::string& error) {
    std::string_view line;
    while (lines.Next(line)) {
        if (!CheckLine(line, lines.Number(), error)) return false;
        if (IsIgnored(line)) continue;
        // The match is exact, so a trailing blank after the header is enough to refuse the file.
        if (line != header) return Fail(error, lines.Number(), "not a " + std::string(what) + " (\"" +
                                                                  std::string(header) + "\" expected)");
        return true;
    }
    // Reached also by a file of nothing but blanks and comments; there is no line to blame, so the
    // error carries no number.
    error = "empty file: not a " + std::string(what);
    return false;
}

}  // namespace

bool LanguageList::Has(std::int32_t lcid) const {
    return std::any_of(languages.begin(), languages.end(), [lcid](const Language& l) { return l.lcid == lcid; });
}

bool ParseLanguageFile(std::string_view bytes, LanguageList& out, std::string& error) {
    // Emptied first, so every refusal below leaves the caller with no languages, even when the
    // object held some before.
    out = {};
    if (bytes.size() > kMaxFileBytes) {
        error = "file larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    Lines lines(bytes);
    if (!ReadHeader(lines, kLanguageHeader, "language file", error)) return false;
    LanguageList list;
    std::string_view line;
    while (lines.Next(line)) {
        if (!CheckLine(line, lines.Number(), error)) return false;
        if (IsIgnored(line)) continue;
        // Only the first tab divides the line; later ones stay in the name, which is not
        // unescaped.
        const std::size_t tab = line.find('\t');
        Language language;
        if (tab == std::string_view::npos || !ParseLcid(line.substr(0, tab), language.lcid))
            return Fail(error, lines.Number(), "a language line is a number, a tab and a name");
        language.name = std::string(line.substr(tab + 1));
        if (language.name.empty()) return Fail(error, lines.Number(), "a language has no name");
        if (list.Has(language.lcid)) return Fail(error, lines.Number(), "language listed twice");
        if (list.languages.size() == kMaxLanguages) return Fail(error, lines.Number(), "too many languages");
        // Order matters: the first language listed is the default.
        list.languages.push_back(std::move(language));
    }
    if (list.languages.empty()) {
        error = "no language listed";
        return false;
    }
    out = std::move(list);
    return true;
}

bool ParseDictionary(std::string_view bytes, Dictionary& out, std::string& error) {
    out = {};
    if (bytes.size() > kMaxFileBytes) {
        error = "file larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    Lines lines(bytes);
    if (!ReadHeader(lines, kDictionaryHeader, "dictionary file", error)) return false;
    Dictionary dictionary;
    std::string_view line;
    std::vector<std::string_view> fields;
    std::string section, key, text, reason;
    while (lines.Next(line)) {
        if (!CheckLine(line, lines.Number(), error)) return false;
        if (IsIgnored(line)) continue;
        fields.clear();
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            // Without a further tab, `tab - start` is still larger than what remains, and substr
            // cuts it to the end of the line. Splitting comes before unescaping, so a \t escape
            // puts a tab in a text without starting a new field.
            fields.push_back(line.substr(start, tab - start));
            if (fields.size() > kMaxFields) return Fail(error, lines.Number(), "too many fields");
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        if (fields.size() < 3) return Fail(error, lines.Number(), "an entry is a section, a key and a text");
        if (!Unescape(fields[0], section, reason) || !Unescape(fields[1], key, reason) ||
            !Unescape(fields[2], text, reason))
            return Fail(error, lines.Number(), reason);
        // May stay empty: an entry without translations is accepted, and a lookup passes on to the
        // next candidate.
        Dictionary::Translations translations;
        for (std::size_t i = 3; i < fields.size(); ++i) {
            // The first "=" divides, so "1036=a=b" translates to "a=b". An empty translation,
            // "1036=", is accepted and is found as an empty string, not as null.
            const std::size_t eq = fields[i].find('=');
            std::int32_t lcid = 0;
            if (eq == std::string_view::npos || !ParseLcid(fields[i].substr(0, eq), lcid))
                return Fail(error, lines.Number(), "a translation is a language number, \"=\" and a text");
            if (std::any_of(translations.begin(), translations.end(), [lcid](const auto& t) { return t.first == lcid; }))
                return Fail(error, lines.Number(), "two translations into one language");
            std::string translation;
            if (!Unescape(fields[i].substr(eq + 1), translation, reason)) return Fail(error, lines.Number(), reason);
            translations.emplace_back(lcid, std::move(translation));
        }
        if (dictionary.m_entries.size() == kMaxEntries) return Fail(error, lines.Number(), "too many entries");
        // Duplicates are compared after unescaping, and a second entry refuses the file instead of
        // adding to or replacing the first.
        if (!dictionary.m_entries.emplace(EntryKey(section, key, text), std::move(translations)).second)
            return Fail(error, lines.Number(), "entry listed twice");
    }
    out = std::move(dictionary);
    return true;
}

// Null means either no such entry or an entry lacking this language; Find treats both alike. The
// pointer is into the dictionary and lasts only as long as the entry does.
const std::string* Dictionary::FindExact(std::string_view section, std::string_view key, std::string_view text,
                                         std::int32_t lcid) const {
    const auto it = m_entries.find(EntryKey(section, key, text));
    if (it == m_entries.end()) return nullptr;
    for (const auto& [id, translation] : it->second)
        if (id == lcid) return &translation;
    return nullptr;
}

const std::string* Dictionary::Find(std::string_view section, std::string_view key, std::string_view text,
                                    std::int32_t lcid) const {
    if (const std::string* t = FindExact(section, key, text, lcid)) return t;
    // Without a key this step is skipped, so an entry with a section but neither key nor text does
    // not answer for every text of that section.
    if (!key.empty())
        if (const std::string* t = FindExact(section, key, {}, lcid)) return t;
    // With section and key both empty this would repeat the first lookup.
    if (!section.empty() || !key.empty())
        if (const std::string* t = FindExact(section, {}, text, lcid)) return t;
    if (!section.empty())
        if (const std::string* t = FindExact({}, {}, text, lcid)) return t;
    return nullptr;
}

}  // namespace translator
