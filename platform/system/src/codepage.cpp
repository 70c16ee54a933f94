// The ANSI code page: conversions between UTF-16 and the bytes of the process locale's
// character set (or a pinned one) through iconv.
//
// Conversion handles are cached per thread (iconv_t is not safe to share), keyed by the code
// page name, so a pinned code page takes effect on every thread at its next conversion.

#include "system/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "system/utf8.h"

namespace sys {
namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr char16_t kReplacement = 0xFFFD;

std::mutex g_mutex;
std::string g_pinned;             // set by SetAnsiCodePage
std::string g_setting;            // from the environment / the locale, computed once
bool g_settingKnown = false;

bool IsUsableName(const std::string& name) {
    // "//TRANSLIT" or "//IGNORE" suffixes would change what an unrepresentable character
    // becomes; only plain code page names are accepted.
    if (name.empty() || name.find('/') != std::string::npos) return false;
    iconv_t a = iconv_open(name.c_str(), kUtf16);
    if (a == iconv_t(-1)) return false;
    iconv_close(a);
    iconv_t b = iconv_open(kUtf16, name.c_str());
    if (b == iconv_t(-1)) return false;
    iconv_close(b);
    return true;
}

// The character set of the locale the environment names (LC_ALL, then LC_CTYPE, then LANG),
// read without touching the process locale. The C/POSIX locale (ASCII) and a locale that is
// not installed count as UTF-8, so no character is lost.
std::string LocaleCharset() {
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) { name = v; break; }
    }
    std::string result;
    if (name) {
        locale_t loc = newlocale(LC_CTYPE_MASK, name, locale_t(0));
        if (loc != locale_t(0)) {
            const char* cs = nl_langinfo_l(CODESET, loc);
            if (cs) result = cs;
            freelocale(loc);
        }
    }
    if (result.empty() || result == "ANSI_X3.4-1968" || result == "ASCII" || !IsUsableName(result))
        result = "UTF-8";
    return result;
}

std::string CurrentName() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_pinned.empty()) return g_pinned;
    if (!g_settingKnown) {
        const char* env = std::getenv("OLTS_ANSI_CODEPAGE");
        if (env && *env && IsUsableName(env))
            g_setting = env;
        else
            g_setting = LocaleCharset();
        g_settingKnown = true;
    }
    return g_setting;
}

bool IsUtf8Name(std::string_view name) {
    std::string n;
    for (char c : name)
        if (c != '-' && c != '_') n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return n == "UTF8";
}

// Per-thread conversion handles for one code page.
struct Converters {
    std::string name;
    bool utf8 = false;   // the code page is UTF-8: texts without surrogates need no iconv
    iconv_t toAnsi = iconv_t(-1);
    iconv_t fromAnsi = iconv_t(-1);

    ~Converters() { Close(); }
    void Close() {
        if (toAnsi != iconv_t(-1)) iconv_close(toAnsi);
        if (fromAnsi != iconv_t(-1)) iconv_close(fromAnsi);
        toAnsi = fromAnsi = iconv_t(-1);
    }
    bool Ensure(const std::string& wanted) {
        if (wanted == name && toAnsi != iconv_t(-1) && fromAnsi != iconv_t(-1)) return true;
        Close();
        name = wanted;
        utf8 = IsUtf8Name(wanted);
        toAnsi = iconv_open(wanted.c_str(), kUtf16);
        fromAnsi = iconv_open(kUtf16, wanted.c_str());
        return toAnsi != iconv_t(-1) && fromAnsi != iconv_t(-1);
    }
};

Converters& ThreadConverters() {
    // The name is resolved before the handles: a failure to open them falls back to UTF-8.
    thread_local Converters conv;
    std::string name = CurrentName();
    if (!conv.Ensure(name)) conv.Ensure("UTF-8");
    return conv;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Runs iconv over [in, in+inLeft) appending to out; stops at an error and returns its errno
// (0 when all input was converted). `in`/`inLeft` are advanced past what was converted.
int Convert(iconv_t cd, const char*& in, std::size_t& inLeft, std::string& out) {
    while (inLeft > 0) {
        char buf[1024];
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        char* src = const_cast<char*>(in);
        std::size_t r = iconv(cd, &src, &inLeft, &o, &oLeft);
        int err = (r == std::size_t(-1)) ? errno : 0;
        out.append(buf, static_cast<std::size_t>(o - buf));
        in = src;
        if (err == E2BIG) continue;
        if (err != 0) return err;
    }
    return 0;
}

void Flush(iconv_t cd, std::string& out) {
    char buf[64];
    char* o = buf;
    std::size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<std::size_t>(o - buf));
}

void Reset(iconv_t cd) { iconv(cd, nullptr, nullptr, nullptr, nullptr); }

std::u16string BytesToU16(const std::string& b) {
    std::u16string s(b.size() / 2, u'\0');
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

}  // namespace

std::string AnsiCodePage() { return CurrentName(); }

bool SetAnsiCodePage(std::string_view iconvName) {
    std::string name(iconvName);
    if (!name.empty() && !IsUsableName(name)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pinned = name;
    return true;
}

bool AnsiIsUtf8() { return IsUtf8Name(CurrentName()); }

std::string ToAnsi(std::u16string_view s) {
    Converters& conv = ThreadConverters();
    // UTF-8 without surrogates: the one encoding iconv would give, without it (ASCII unit for
    // unit, the rest through the UTF-8 codec).
    if (conv.utf8) {
        std::string out(s.size(), '\0');
        std::size_t n = 0;
        while (n < s.size() && s[n] < 0x80) {
            out[n] = static_cast<char>(s[n]);
            ++n;
        }
        if (n == s.size()) return out;
        if (std::none_of(s.begin() + static_cast<std::ptrdiff_t>(n), s.end(),
                         [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; })) {
            out.resize(n);
            for (std::size_t i = n; i < s.size(); ++i) AppendUtf8(out, s[i]);
            return out;
        }
    }
    iconv_t cd = conv.toAnsi;
    Reset(cd);
    std::string out;
    out.reserve(s.size());
    const char* in = reinterpret_cast<const char*>(s.data());
    std::size_t inLeft = s.size() * sizeof(char16_t);
    while (inLeft > 0) {
        int err = Convert(cd, in, inLeft, out);
        if (err == 0) break;
        // EILSEQ: a character this code page cannot hold (or a lone surrogate);
        // EINVAL: a high surrogate cut off at the end. Either becomes the default character,
        // converted through the same handle so that a stateful code page stays consistent.
        std::size_t units = inLeft / sizeof(char16_t);
        std::size_t skip = 1;
        if (err == EILSEQ && units >= 2) {
            char16_t a, b;
            std::memcpy(&a, in, 2);
            std::memcpy(&b, in + 2, 2);
            if (IsHighSurrogate(a) && IsLowSurrogate(b)) skip = 2;
        }
        if (err != EILSEQ && err != EINVAL) skip = units;   // unexpected: give up on the rest
        static const char16_t q = u'?';
        const char* qi = reinterpret_cast<const char*>(&q);
        std::size_t qLeft = sizeof q;
        if (Convert(cd, qi, qLeft, out) != 0) out += '?';
        in += skip * sizeof(char16_t);
        inLeft -= skip * sizeof(char16_t);
    }
    Flush(cd, out);
    return out;
}

std::u16string FromAnsi(std::string_view bytes) {
    Converters& conv = ThreadConverters();
    // ASCII in UTF-8 is itself.
    if (conv.utf8 && std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
        return std::u16string(bytes.begin(), bytes.end());
    iconv_t cd = conv.fromAnsi;
    Reset(cd);
    std::string out;   // UTF-16 code units as bytes
    out.reserve(bytes.size() * 2);
    const char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    const char16_t rep = kReplacement;
    while (inLeft > 0) {
        int err = Convert(cd, in, inLeft, out);
        if (err == 0) break;
        out.append(reinterpret_cast<const char*>(&rep), sizeof rep);
        if (err == EILSEQ) {
            ++in;   // an invalid byte: skip it and go on
            --inLeft;
        } else {
            break;  // EINVAL: an incomplete sequence at the end
        }
    }
    return BytesToU16(out);
}

std::u16string AnsiRoundTrip(std::u16string_view s) { return FromAnsi(ToAnsi(s)); }

std::size_t AnsiCharLength(std::string_view bytes, std::size_t pos) {
    if (pos >= bytes.size()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) return 1;
    std::size_t avail = bytes.size() - pos;
    if (AnsiIsUtf8()) {
        const Utf8Char ch = DecodeUtf8(bytes, pos);
        return ch.valid ? ch.length : 1;
    }
    // Any other code page: the shortest prefix that iconv converts as one whole character.
    Converters& conv = ThreadConverters();
    for (std::size_t n = 1; n <= 4 && n <= avail; ++n) {
        Reset(conv.fromAnsi);
        const char* in = bytes.data() + pos;
        std::size_t inLeft = n;
        std::string out;
        int err = Convert(conv.fromAnsi, in, inLeft, out);
        if (err == 0) return n;
        if (err != EINVAL) return 1;
    }
    return 1;
}

}  // namespace sys
