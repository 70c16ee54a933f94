// UTF-8 <-> UTF-16 (see system/utf8.h).

#include "system/utf8.h"

namespace sys {
namespace {

// Converts text between UTF-8 and UTF-16 without a failure result: ill-formed input turns into
// kReplacementCharacter and the conversion goes on behind it. Utf8ToUtf16 moves through the bytes
// by the length DecodeUtf8 reports, while Utf16ToUtf8 joins surrogate pairs and passes code points
// to AppendUtf8. The functions share no state.
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// `pos` must be below s.size(), as the first byte is read unchecked. The length returned is at
// least 1, even for ill-formed input, so a caller's loop always advances.
Utf8Char DecodeUtf8(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t extra;
    char32_t c;
    // The allowed range of the second byte shuts out overlong forms, surrogates and values
    // above U+10FFFF at the earliest byte, so the ill-formed part ends there.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to the last branch.
    // C3 A9 gives c = 3, then (3 << 6) | 0x29 = U+00E9.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {kReplacementCharacter, 1, false};
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 0; k < extra; ++k, ++i) {
        if (i >= s.size()) return {kReplacementCharacter, i - pos, false};
        const auto b = static_cast<unsigned char>(s[i]);
        // The offending byte is not counted, so decoding resumes at it: E2 82 41 yields length 2,
        // and 41 is then read as "A".
        if (b < (k == 0 ? lo : 0x80) || b > (k == 0 ? hi : 0xBF)) return {kReplacementCharacter, i - pos, false};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, extra + 1, true};
}

void AppendUtf8(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so the substitute is encoded in three bytes.
    if (IsSurrogate(c) || c > 0x10FFFF) c = kReplacementCharacter;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        const Utf8Char ch = DecodeUtf8(s, i);
        i += ch.length;
        if (ch.value >= 0x10000) {
            // U+1F600 leaves v = 0xF600, giving D83D and DE00.
            const char32_t v = ch.value - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(ch.value);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    // Only a starting size, since one unit may need three bytes.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t u = s[i];
        if (IsHighSurrogate(u) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, u);   // an unpaired surrogate comes out as U+FFFD
        }
    }
    return out;
}

}  // namespace sys
