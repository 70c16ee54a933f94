/*
 * Turns a tab-separated description into the bytes of a legacy file in two separate steps.
 * ParseDescription fills a LegacyFileContent, and Serialize lays it out as a signature,
 * low-byte-first integers, length-prefixed texts, fixed-width line records and a closing CRC.
 * WriteFile puts those bytes on disk. The steps share nothing but the content struct, so content
 * can also be built in code and passed straight to Serialize. The limits of the format are checked
 * in Serialize, the form of numbers and escapes while parsing.
 */
#include "LegacyFileWriter.h"

#include <zlib.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace ledgerio_fixture {

namespace {

// A name's position here is its index in content.texts, so the order must match HeaderText. A name
// left out would shift the later ones and leave a null pointer at the end, which the key
// comparison in ParseDescription cannot take.
constexpr const char* kHeaderTextNames[HeaderTextCount] = {
    "JobNumber", "CompanyName", "CustomerName", "MaintenanceReason", "SerialNumberA", "SerialNumberB",
    "ModelNameA", "ModelNameB", "UsernameA", "UsernameB", "CableCode", "CableType", "CableId", "Comments",
    "LocationA", "LocationB", "CustomTitle0", "CustomTitle1", "CustomTitle2", "CustomTitle3",
    "CustomText0", "CustomText1", "CustomText2", "CustomText3",
};

// A field takes this many bytes in the file whatever its text, so a record of 11 fields is 231
// bytes.
constexpr std::size_t kFieldBytes = 21;

// Low byte first whatever the host's byte order: 0x0102 goes out as 02 01.
void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}
// The prefix counts bytes and no zero byte follows the text; an empty text is just two zero bytes.
void PutText(std::string& out, const std::string& text) {
    if (text.size() > 0xFFFF) throw std::invalid_argument("a text longer than 65535 bytes");
    PutU16(out, static_cast<std::uint16_t>(text.size()));
    out += text;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it stands.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        const char c = s[++i];
        if (c == 't') out.push_back('\t');
        else if (c == 'n') out.push_back('\n');
        else if (c == '\\') out.push_back('\\');
        else if (c == 'x' && i + 2 < s.size()) {
            // Here i is at the 'x' and both digits are known to exist; a shorter escape such as
            // \x4 at the end of the text is refused below as unknown.
            unsigned v = 0;
            const auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
            // from_chars stops at the first character that is no digit, so without the pointer
            // check \x4g would pass as 4.
            if (r.ec != std::errc() || r.ptr != s.data() + i + 3) throw std::invalid_argument("bad \\x escape");
            out.push_back(static_cast<char>(v));
            i += 2;
        } else {
            throw std::invalid_argument(std::string("unknown escape \\") + c);
        }
    }
    return out;
}

// The parts are views into the line and hold only while it is unchanged. Empty parts are kept, so
// n tabs give n + 1 parts and there is at least one, even for an empty line.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return parts;
        start = tab + 1;
    }
}

template <class T>
T Integer(std::string_view s, int base = 10) {
    // long long holds the full range of the 16 and 32 bit types used here, so the range test sees
    // the true value before the cast. The whole text must be digits with an optional minus: "12 ",
    // "+5" and, in base 16, "0x1F" are refused.
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < std::numeric_limits<T>::min() ||
        v > std::numeric_limits<T>::max())
        throw std::invalid_argument("not a number in range: " + std::string(s));
    return static_cast<T>(v);
}

}  // namespace

std::string Serialize(const LegacyFileContent& content) {
    std::string out("LEDGER\r\n");
    PutU16(out, content.version);
    // Negative values go out in two's complement, -1 as FF FF FF FF.
    for (std::int32_t v : {content.group, content.type, content.origin, content.fileType})
        PutU32(out, static_cast<std::uint32_t>(v));
    for (std::int16_t v : content.date) PutU16(out, static_cast<std::uint16_t>(v));
    for (std::int32_t v : content.wavelengths) PutU32(out, static_cast<std::uint32_t>(v));
    for (const std::string& t : {content.refAB[0], content.refAB[1], content.refBA[0], content.refBA[1]})
        PutText(out, t);
    for (const std::string& t : content.texts) PutText(out, t);
    if (content.lines.size() > 0xFFFF) throw std::invalid_argument("more than 65535 lines");
    // An override changes the count alone. With 3 lines and a lineCount of 5 the file says 5 and
    // still holds 3 records.
    PutU16(out, content.lineCount.value_or(static_cast<std::uint16_t>(content.lines.size())));
    PutU16(out, content.fieldsPerLine);
    for (const auto& line : content.lines) {
        if (line.size() > content.fieldsPerLine) throw std::invalid_argument("more fields than fields per line");
        // Records have equal length: a short line is filled up with empty fields, while a longer
        // one was refused above.
        for (std::size_t k = 0; k < content.fieldsPerLine; ++k) {
            const std::string field = k < line.size() ? line[k] : std::string();
            if (field.size() > kFieldBytes) throw std::invalid_argument("a field longer than 21 bytes");
            out += field;
            // The zero bytes both end and fill the field. A text of 21 bytes gets none and so
            // stays without an end mark.
            out.append(kFieldBytes - field.size(), '\0');
        }
    }
    // The inner call yields zlib's start value. The CRC covers the bytes from the signature to the
    // last record, but not itself.
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
    PutU32(out, content.crc.value_or(crc));
    return out;
}

void WriteFile(const LegacyFileContent& content, const std::string& path) {
    // Serialized before the file is opened, because opening truncates: content that is refused
    // leaves an existing file as it was.
    const std::string bytes = Serialize(content);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the test below. A
    // failed open shows there too.
    f.close();
    if (!f) throw std::runtime_error("cannot write " + path);
}

// Keys may come in any order and those left out keep their defaults. A repeated key replaces the
// earlier value, except "line", which adds a record.
LegacyFileContent ParseDescription(std::istream& in) {
    LegacyFileContent content;
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Skipped lines count too, so the number in an error matches the line in the description.
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (raw.empty() || raw[0] == '#') continue;
        try {
            const std::vector<std::string_view> parts = SplitTabs(raw);
            const std::string_view key = parts[0];
            auto count = [&](std::size_t n) {
                if (parts.size() != n + 1) throw std::invalid_argument("expected " + std::to_string(n) + " values");
            };
            // A text is the rest of the line after the first tab, so it may hold plain tabs as
            // well as \t.
            auto text = [&] { return parts.size() > 1 ? Unescape(raw.substr(key.size() + 1)) : std::string(); };
            if (key == "version") {
                count(1);
                content.version = Integer<std::uint16_t>(parts[1]);
            } else if (key == "group" || key == "type" || key == "origin" || key == "filetype") {
                count(1);
                std::int32_t& target = key == "group" ? content.group : key == "type" ? content.type
                                     : key == "origin" ? content.origin : content.fileType;
                target = Integer<std::int32_t>(parts[1]);
            } else if (key == "date") {
                count(6);
                for (int i = 0; i < 6; ++i) content.date[i] = Integer<std::int16_t>(parts[i + 1]);
            } else if (key == "wavelengths") {
                count(2);
                for (int i = 0; i < 2; ++i) content.wavelengths[i] = Integer<std::int32_t>(parts[i + 1]);
            } else if (key == "RefAB0" || key == "RefAB1") {
                // The last character of the key is the index: "RefAB1" gives '1' - '0' = 1.
                content.refAB[key.back() - '0'] = text();
            } else if (key == "RefBA0" || key == "RefBA1") {
                content.refBA[key.back() - '0'] = text();
            } else if (key == "fields") {
                count(1);
                content.fieldsPerLine = Integer<std::uint16_t>(parts[1]);
            } else if (key == "line") {
                std::vector<std::string> fields;
                // The line was split before the escapes are resolved, so a \t stays inside its
                // field instead of starting a new one.
                for (std::size_t i = 1; i < parts.size(); ++i) fields.push_back(Unescape(parts[i]));
                content.lines.push_back(std::move(fields));
            } else if (key == "linecount") {
                count(1);
                content.lineCount = Integer<std::uint16_t>(parts[1]);
            } else if (key == "crc") {
                count(1);
                content.crc = Integer<std::uint32_t>(parts[1], 16);
            } else {
                int found = -1;
                for (int i = 0; i < HeaderTextCount; ++i)
                    if (key == kHeaderTextNames[i]) found = i;
                if (found < 0) throw std::invalid_argument("unknown key " + std::string(key));
                content.texts[found] = text();
            }
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("line " + std::to_string(number) + ": " + e.what());
        }
    }
    return content;
}

}  // namespace ledgerio_fixture
