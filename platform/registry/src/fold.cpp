// Case folding of names (see fold.h).

#include "fold.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "system/utf8.h"

namespace reg::detail {
namespace {

// The locale is created once and kept for the life of the process. If that fails it stays null,
// and Fold then changes ASCII letters only.
locale_t Utf8Locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

}  // namespace

std::string Fold(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            ++i;
            continue;
        }
        const sys::Utf8Char ch = sys::DecodeUtf8(s, i);
        if (!ch.valid) {   // not UTF-8: the byte compares as itself
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        char32_t cp = ch.value;
        if (locale_t loc = Utf8Locale(); loc != locale_t(0)) {
            auto up = static_cast<std::uint32_t>(towupper_l(static_cast<wint_t>(cp), loc));
            // A result outside Unicode or in the surrogate range could not be encoded, so the
            // original character is kept.
            if (up <= 0x10FFFF && !(up >= 0xD800 && up <= 0xDFFF)) cp = up;
        }
        sys::AppendUtf8(out, cp);
        // Advances by the length of the source character, since its upper case may take a
        // different number of bytes.
        i += ch.length;
    }
    return out;
}

}  // namespace reg::detail
