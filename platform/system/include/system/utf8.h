// UTF-8: the one encoder and decoder of the project, for whole texts (to and from UTF-16) and
// one character at a time.
//
// Only well-formed UTF-8 is decoded: overlong forms, encoded surrogates (U+D800 to U+DFFF) and
// values above U+10FFFF are ill-formed like any other stray byte. Each maximal ill-formed part
// (the longest start of a sequence that could still have become a character, or else one
// byte) counts as one bad character, which a conversion turns into U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
    char32_t value;        // the code point; U+FFFD when not valid
    std::size_t length;    // bytes taken: the whole character, or the maximal ill-formed part
    bool valid;
};

// Decodes the character that starts at s[pos]; pos must lie inside s. The length is at least 1.
Utf8Char DecodeUtf8(std::string_view s, std::size_t pos);

// Appends the UTF-8 form of one code point; a surrogate or a value above U+10FFFF is written
// as U+FFFD, so the output is always well-formed.
void AppendUtf8(std::string& out, char32_t cp);

// Whole texts: ill-formed UTF-8 becomes U+FFFD (one per maximal ill-formed part); an unpaired
// surrogate of the UTF-16 text becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace sys
