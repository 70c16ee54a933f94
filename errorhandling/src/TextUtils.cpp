#include "errorhandling/TextUtils.h"

#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <sys/types.h>
#include <utility>

#include "system/codepage.h"

namespace QuorvelError {

namespace {

// The "C" locale, made once; formatting switches the calling thread to it for the call only.
locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

class ThreadLocaleScope {
public:
    ThreadLocaleScope() {
        if (locale_t c = CLocale()) m_previous = ::uselocale(c);
    }
    ~ThreadLocaleScope() {
        if (m_previous) ::uselocale(m_previous);
    }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

// One conversion of a format: "%" flags width precision length type. Kept in small fixed
// buffers: formatting a number allocates nothing but what its text needs.
struct Conversion {
    char flags[16] = {};
    std::size_t flagCount = 0;
    bool widthFromArgument = false;
    int width = -1;                    // -1: none
    bool precisionFromArgument = false;
    bool hasPrecision = false;
    int precision = 0;                 // "." alone is 0
    std::string_view length;           // "", "h", "hh", "l", "ll", "L", "q", "j", "z", "Z", "t"
    char type = 0;

    bool HasFlag(char f) const { return std::memchr(flags, f, flagCount) != nullptr; }
};

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'' || c == 'I'; }

// Reads the conversion that starts after a "%" at `pos`; false for a malformed or positional
// one. `pos` is left after the type character.
bool ParseConversion(std::string_view format, std::size_t& pos, Conversion& c) {
    auto at = [&](std::size_t i) { return i < format.size() ? format[i] : '\0'; };
    while (IsFlag(at(pos))) {
        if (c.flagCount + 1 >= sizeof c.flags) return false;
        c.flags[c.flagCount++] = format[pos++];
    }
    if (at(pos) == '*') {
        c.widthFromArgument = true;
        ++pos;
    } else if (at(pos) >= '1' && at(pos) <= '9') {
        int w = 0;
        while (at(pos) >= '0' && at(pos) <= '9') {
            if (w > 100000) return false;
            w = w * 10 + (format[pos++] - '0');
        }
        if (at(pos) == '$') return false;   // positional arguments are not supported
        c.width = w;
    }
    if (at(pos) == '.') {
        c.hasPrecision = true;
        ++pos;
        if (at(pos) == '*') {
            c.precisionFromArgument = true;
            ++pos;
        } else {
            while (at(pos) >= '0' && at(pos) <= '9') {
                if (c.precision > 100000) return false;
                c.precision = c.precision * 10 + (format[pos++] - '0');
            }
        }
    }
    switch (at(pos)) {
        case 'h':
        case 'l':
            c.length = format.substr(pos, at(pos + 1) == at(pos) ? 2 : 1);   // "hh", "ll", "h", "l"
            pos += c.length.size();
            break;
        case 'L':
        case 'q':
        case 'j':
        case 'z':
        case 'Z':
        case 't':
            c.length = format.substr(pos++, 1);
            break;
        default:
            break;
    }
    c.type = at(pos);
    if (c.type == '\0') return false;
    ++pos;
    return true;
}

// The complete conversion handed to the C library: "%", flags, width, precision, length, type.
class PrintfConversion {
public:
    void Add(char c) {
        if (m_size + 1 < sizeof m_text) m_text[m_size++] = c;
    }
    void Add(std::string_view s) {
        for (char c : s) Add(c);
    }
    void Add(int n) {
        char digits[16];
        const int len = std::snprintf(digits, sizeof digits, "%d", n);
        Add(std::string_view(digits, static_cast<std::size_t>(len)));
    }
    const char* Text() {
        m_text[m_size] = '\0';
        return m_text;
    }

private:
    char m_text[64];
    std::size_t m_size = 0;
};

// Formats one value with `conversion` (a complete conversion without "*"), appending the text.
template <class... A>
bool AppendFormatted(std::string& out, const char* conversion, A... args) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, conversion, args...);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return true;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(n) + 1);
    const int written = std::snprintf(out.data() + start, static_cast<std::size_t>(n) + 1, conversion, args...);
    if (written != n) return false;
    out.resize(start + static_cast<std::size_t>(n));
    return true;
}

// Appends a number's text with its exponent written with a sign and at least three digits, as
// the platform the formats were written for writes it ("1.5e+00" becomes "1.5e+000"), padded
// to `width` as printf does: left-justified with "-", zero-filled after the sign with "0"
// (finite numbers only), else right-justified with blanks. Texts without an exponent
// (infinities, NaN, "%g" in fixed form) keep their characters.
void AppendWithWideExponent(std::string& out, std::string_view text, int width, const Conversion& c) {
    std::size_t cut = text.size();   // where the zeros go
    std::size_t zeros = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if ((text[i] == 'e' || text[i] == 'E') && (text[i + 1] == '+' || text[i + 1] == '-')) {
            std::size_t digits = 0;
            while (i + 2 + digits < text.size() && text[i + 2 + digits] >= '0' && text[i + 2 + digits] <= '9') ++digits;
            if (digits > 0 && digits < 3) {
                cut = i + 2;
                zeros = 3 - digits;
            }
            break;
        }
    }
    const std::size_t length = text.size() + zeros;
    const std::size_t missing = width > 0 && length < static_cast<std::size_t>(width) ? width - length : 0;
    const bool finite = text.find_first_of("0123456789") != std::string_view::npos &&
                        text.find_first_of("nN") == std::string_view::npos;   // not inf or nan
    const bool left = c.HasFlag('-');
    const bool zeroFill = !left && c.HasFlag('0') && finite;
    const std::size_t sign = (!text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == ' ')) ? 1 : 0;
    if (missing && !left && !zeroFill) out.append(missing, ' ');
    if (zeroFill) {
        out.append(text.substr(0, sign));
        out.append(missing, '0');
        text.remove_prefix(sign);
        cut -= sign;
    }
    out.append(text.substr(0, cut));
    out.append(zeros, '0');
    out.append(text.substr(cut));
    if (missing && left) out.append(missing, ' ');
}

// Formats a number in an exponent form ("%e", "%g") and appends it with its exponent widened.
template <class V>
bool AppendExponentForm(std::string& out, const char* conversion, V value, int width, const Conversion& c) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, conversion, value);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < sizeof small) {
        AppendWithWideExponent(out, std::string_view(small, static_cast<std::size_t>(n)), width, c);
        return true;
    }
    std::string text;
    if (!AppendFormatted(text, conversion, value)) return false;
    AppendWithWideExponent(out, text, width, c);
    return true;
}

// Formats one conversion with its arguments, taken from `args` in printf's order.
bool AppendConversion(std::string& out, const Conversion& c, va_list& args) {
    int width = c.width;
    // A negative width from an argument left-justifies: the conversion then gets a "-" flag.
    const Conversion* use = &c;
    Conversion leftJustified;
    if (c.widthFromArgument) {
        width = va_arg(args, int);
        if (width < 0) {
            leftJustified = c;
            if (leftJustified.flagCount + 1 >= sizeof leftJustified.flags) return false;
            leftJustified.flags[leftJustified.flagCount++] = '-';
            use = &leftJustified;
            width = -width;
        }
    }
    const Conversion& conv = *use;
    bool hasPrecision = c.hasPrecision;
    int precision = c.precision;
    if (c.precisionFromArgument) {
        precision = va_arg(args, int);
        hasPrecision = precision >= 0;
    }
    const bool exponent = c.type == 'e' || c.type == 'E' || c.type == 'g' || c.type == 'G';
    PrintfConversion printfConversion;
    printfConversion.Add('%');
    printfConversion.Add(std::string_view(conv.flags, conv.flagCount));
    // A number with an exponent is padded after its exponent is widened, so the width holds.
    if (width >= 0 && !exponent) printfConversion.Add(width);
    if (hasPrecision) {
        printfConversion.Add('.');
        printfConversion.Add(precision);
    }
    printfConversion.Add(c.length);
    printfConversion.Add(c.type);
    const char* s = printfConversion.Text();
    const std::string_view l = c.length;

    switch (c.type) {
        case 'd':
        case 'i':
            if (l == "l") return AppendFormatted(out, s, va_arg(args, long));
            if (l == "ll" || l == "q" || l == "L") return AppendFormatted(out, s, va_arg(args, long long));
            if (l == "j") return AppendFormatted(out, s, va_arg(args, std::intmax_t));
            if (l == "z" || l == "Z") return AppendFormatted(out, s, va_arg(args, ssize_t));
            if (l == "t") return AppendFormatted(out, s, va_arg(args, std::ptrdiff_t));
            return AppendFormatted(out, s, va_arg(args, int));
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (l == "l") return AppendFormatted(out, s, va_arg(args, unsigned long));
            if (l == "ll" || l == "q" || l == "L") return AppendFormatted(out, s, va_arg(args, unsigned long long));
            if (l == "j") return AppendFormatted(out, s, va_arg(args, std::uintmax_t));
            if (l == "z" || l == "Z") return AppendFormatted(out, s, va_arg(args, std::size_t));
            if (l == "t") return AppendFormatted(out, s, va_arg(args, std::ptrdiff_t));
            return AppendFormatted(out, s, va_arg(args, unsigned int));
        case 'c':
            if (l == "l") return AppendFormatted(out, s, va_arg(args, std::wint_t));
            return AppendFormatted(out, s, va_arg(args, int));
        case 'C':
            return AppendFormatted(out, s, va_arg(args, std::wint_t));
        case 's':
            if (l == "l") return AppendFormatted(out, s, va_arg(args, const wchar_t*));
            return AppendFormatted(out, s, va_arg(args, const char*));
        case 'S':
            return AppendFormatted(out, s, va_arg(args, const wchar_t*));
        case 'p':
            return AppendFormatted(out, s, va_arg(args, void*));
        case 'f':
        case 'F':
        case 'a':
        case 'A':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            if (!exponent) {
                return l == "L" ? AppendFormatted(out, s, va_arg(args, long double))
                                : AppendFormatted(out, s, va_arg(args, double));
            }
            return l == "L" ? AppendExponentForm(out, s, va_arg(args, long double), width, conv)
                            : AppendExponentForm(out, s, va_arg(args, double), width, conv);
        }
        case 'm':
            return AppendFormatted(out, s, 0);
        case 'n':
            // The count of characters written is never stored: a format of ours has no use for
            // it, and a write through an argument is not something a text function should do.
            (void)va_arg(args, void*);
            return true;
        default:
            return false;
    }
}

}  // namespace

void FormatStringV(std::string& target, const char* format, va_list args) {
    ThreadLocaleScope cLocale;
    const std::string_view f(format ? format : "");
    std::string text;
    text.reserve(f.size() + 16);
    va_list walk;
    va_copy(walk, args);
    bool ok = true;
    for (std::size_t pos = 0; ok && pos < f.size();) {
        const std::size_t percent = f.find('%', pos);
        if (percent == std::string_view::npos) {
            text.append(f.substr(pos));
            break;
        }
        text.append(f.substr(pos, percent - pos));
        pos = percent + 1;
        if (pos < f.size() && f[pos] == '%') {
            text += '%';
            ++pos;
            continue;
        }
        Conversion c;
        ok = ParseConversion(f, pos, c) && AppendConversion(text, c, walk);
    }
    va_end(walk);
    if (!ok) {
        target.clear();
        return;
    }
    target = std::move(text);
}

void FormatString(std::string& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        FormatStringV(target, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

HRESULT GetAnsiText(const com::Bstr& stored, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (stored.IsNull()) return S_OK;
    const std::u16string round = sys::AnsiRoundTrip(stored.View());
    *out = SysAllocStringLen(round.data(), static_cast<UINT>(round.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace QuorvelError
