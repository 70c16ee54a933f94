// The UTF-8 codec: every expected value below was computed with Python 3, not with our code:
//   UTF-8 -> UTF-16:  data.decode("utf-8", "replace").encode("utf-16-le")
//   UTF-16 -> UTF-8:  text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace").encode("utf-8")
//   one character:    data.decode("utf-8") or, when that fails, UnicodeDecodeError.end - .start
// Python's "replace" marks each maximal ill-formed part with one U+FFFD, as we do. Encoded
// surrogates, which Python's "surrogatepass" would let through, are ill-formed here.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "system/utf8.h"

using namespace std::literals;

namespace {

// The rows cover both edges of each encoded length and then the ways a sequence can break. How
// many U+FFFD a row expects depends on where the bytes stop being a possible start. E2 82 before
// "x" is one part, because 82 may follow E2, so it gives one mark. E0 80 AF gives three, because
// 80 may not follow E0 and each byte then stands alone.
TEST(Utf8, DecodesWellFormedTextAndMarksEachIllFormedPart) {
    struct Case {
        const char* name;
        // The sv literals carry their own length, so a NUL inside the text counts. Where a hex
        // digit follows an escape, the literal is split: "\x00b" would be the single byte 0x0B.
        std::string_view utf8;
        // Holds code units, not code points. For U+1F600, 0x1F600 - 0x10000 = 0xF600, whose upper
        // ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
        std::u16string utf16;
    };
    const Case cases[] = {
        {"empty", ""sv, {}},
        {"ASCII", "Az ~"sv, {0x0041, 0x007A, 0x0020, 0x007E}},
        {"NUL kept", "a\x00" "b"sv, {0x0061, 0x0000, 0x0062}},
        {"two bytes", "a\xC3\xA9z"sv, {0x0061, 0x00E9, 0x007A}},
        {"lowest two-byte", "\xC2\x80"sv, {0x0080}},
        {"highest two-byte", "\xDF\xBF"sv, {0x07FF}},
        {"lowest three-byte", "\xE0\xA0\x80"sv, {0x0800}},
        {"last before surrogates", "\xED\x9F\xBF"sv, {0xD7FF}},
        {"first after surrogates", "\xEE\x80\x80"sv, {0xE000}},
        {"highest three-byte", "\xEF\xBF\xBF"sv, {0xFFFF}},
        {"lowest four-byte", "\xF0\x90\x80\x80"sv, {0xD800, 0xDC00}},
        {"emoji", "x\xF0\x9F\x98\x80y"sv, {0x0078, 0xD83D, 0xDE00, 0x0079}},
        {"highest code point", "\xF4\x8F\xBF\xBF"sv, {0xDBFF, 0xDFFF}},
        {"overlong slash, two bytes", "\xC0\xAF"sv, {0xFFFD, 0xFFFD}},
        {"overlong, C1 lead", "\xC1\xBF"sv, {0xFFFD, 0xFFFD}},
        {"overlong, three bytes", "\xE0\x80\xAF"sv, {0xFFFD, 0xFFFD, 0xFFFD}},
        {"overlong U+07FF", "\xE0\x9F\xBF"sv, {0xFFFD, 0xFFFD, 0xFFFD}},
        {"overlong, four bytes", "\xF0\x80\x80\xAF"sv, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"overlong U+FFFF", "\xF0\x8F\xBF\xBF"sv, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"encoded high surrogate", "\xED\xA0\x80"sv, {0xFFFD, 0xFFFD, 0xFFFD}},
        {"encoded low surrogate", "\xED\xBF\xBF"sv, {0xFFFD, 0xFFFD, 0xFFFD}},
        {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80"sv, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xF4\x90\x80\x80"sv, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"F5 lead", "\xF5\x80\x80\x80"sv, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"five-byte form", "\xF8\x88\x80\x80\x80"sv, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"FE and FF", "\xFE\xFF"sv, {0xFFFD, 0xFFFD}},
        {"cut two-byte at end", "a\xC3"sv, {0x0061, 0xFFFD}},
        {"cut three-byte at end", "\xE2\x82"sv, {0xFFFD}},
        {"cut three-byte before ASCII", "\xE2\x82x"sv, {0xFFFD, 0x0078}},
        {"cut four-byte before ASCII", "\xF0\x9F\x98x"sv, {0xFFFD, 0x0078}},
        {"lead before a lead", "\xC3\xC3\xA9"sv, {0xFFFD, 0x00E9}},
        {"stray continuation bytes", "\x80\xBFx"sv, {0xFFFD, 0xFFFD, 0x0078}},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(sys::Utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

// A high surrogate without its partner uses up one unit only, and the next unit is looked at
// afresh. So D800 D800 DC00 becomes one U+FFFD followed by U+10000 (F0 90 80 80).
TEST(Utf8, EncodesUtf16AndMarksUnpairedSurrogates) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string_view utf8;
    };
    const Case cases[] = {
        {"empty", {}, ""sv},
        {"ASCII and NUL", {0x0061, 0x0000, 0x0062}, "a\x00" "b"sv},
        {"two and three bytes", {0x00E9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"sv},
        {"highest BMP", {0xFFFF}, "\xEF\xBF\xBF"sv},
        {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"sv},
        {"highest code point", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"sv},
        {"lone high", {0xD800, 0x0078}, "\xEF\xBF\xBDx"sv},
        {"lone low", {0xDC00}, "\xEF\xBF\xBD"sv},
        {"high at the end", {0x007A, 0xDBFF}, "z\xEF\xBF\xBD"sv},
        {"pair in the wrong order", {0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
        {"high before a pair", {0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"sv},
    };
    for (const Case& c : cases) EXPECT_EQ(sys::Utf16ToUtf8(c.utf16), c.utf8) << c.name;
}

TEST(Utf8, OneCharacterAtATime) {
    struct Case {
        const char* name;
        std::string_view utf8;
        char32_t value;
        // Counts bytes of the input, for ill-formed input too: E2 82 cut short gives 2, but E0 80
        // 80 gives 1. It is at least 1 in every row, so a caller stepping by it moves forward.
        std::size_t length;
        // Needed beside the value, since a correctly encoded U+FFFD (EF BF BD) has the same value
        // as a failure.
        bool valid;
    };
    const Case cases[] = {
        {"ASCII", "A"sv, 0x0041, 1, true},
        {"two bytes", "\xC3\xA9"sv, 0x00E9, 2, true},
        {"three bytes", "\xE2\x82\xAC"sv, 0x20AC, 3, true},
        {"four bytes", "\xF0\x9F\x98\x80"sv, 0x1F600, 4, true},
        {"overlong two-byte", "\xC0\x80"sv, 0xFFFD, 1, false},
        {"overlong three-byte", "\xE0\x80\x80"sv, 0xFFFD, 1, false},
        {"overlong four-byte", "\xF0\x80\x80\x80"sv, 0xFFFD, 1, false},
        {"encoded surrogate", "\xED\xA0\x80"sv, 0xFFFD, 1, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80"sv, 0xFFFD, 1, false},
        {"stray continuation", "\x80"sv, 0xFFFD, 1, false},
        {"cut after two of three", "\xE2\x82"sv, 0xFFFD, 2, false},
        {"cut after three of four", "\xF0\x9F\x98" "A"sv, 0xFFFD, 3, false},
        {"bad third byte", "\xE2\x82" "A"sv, 0xFFFD, 2, false},
    };
    for (const Case& c : cases) {
        // The same character after other text: the position is honoured.
        const std::string shifted = "ab"s + std::string(c.utf8);
        // Both pairs must have the same type for the braced list to compile, hence the explicit
        // std::string and std::size_t.
        for (const auto& [text, pos] : {std::pair{std::string(c.utf8), std::size_t(0)}, std::pair{shifted, std::size_t(2)}}) {
            // The length is counted from pos, not from the start of the text: E2 82 AC after "ab"
            // still gives 3, not 5.
            const sys::Utf8Char ch = sys::DecodeUtf8(text, pos);
            EXPECT_EQ(ch.value, c.value) << c.name;
            EXPECT_EQ(ch.length, c.length) << c.name;
            EXPECT_EQ(ch.valid, c.valid) << c.name;
        }
    }
}

// Shows that encoder and decoder agree on all 0x110000 - 0x800 = 1,112,064 encodable values. An
// error made alike in both would pass here, which is why the tables above compare fixed bytes.
TEST(Utf8, EveryCodePointSurvivesTheRoundTrip) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates have no UTF-8 form, so they cannot come back as themselves.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        // A fresh string for each value makes bytes.size() the length of this one character.
        std::string bytes;
        sys::AppendUtf8(bytes, cp);
        const sys::Utf8Char ch = sys::DecodeUtf8(bytes, 0);
        // ASSERT ends the test at the first bad value instead of reporting up to a million. The
        // cast makes the message show a number.
        ASSERT_TRUE(ch.valid && ch.value == cp && ch.length == bytes.size()) << std::hex << std::uint32_t(cp);
    }
    // What cannot be encoded comes out as U+FFFD.
    for (char32_t bad : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)}) {
        std::string bytes;
        // The values are both ends of the surrogate range, the first value past U+10FFFF and the
        // largest a char32_t holds in 32 bits.
        sys::AppendUtf8(bytes, bad);
        EXPECT_EQ(bytes, "\xEF\xBF\xBD") << std::hex << std::uint32_t(bad);
    }
}

}  // namespace
