// BSTR allocation, task memory and the UTF-8 <-> UTF-16 conversions of com/bstr.h.
//
// Memory layout of a BSTR: an 8-byte header whose last 4 bytes hold the byte length, the
// characters, then at least two zero bytes (so a text of odd byte length is still followed
// by a whole zero character). The BSTR points just past the header, so the length sits at
// ((const std::uint32_t*)bstr)[-1] as everywhere.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "com/bstr.h"
#include "com/oleauto.h"

namespace {

constexpr std::size_t kHeader = 8;

char* BlockOf(BSTR b) { return reinterpret_cast<char*>(b) - kHeader; }

std::uint32_t StoredByteLen(BSTR b) {
    std::uint32_t n;
    std::memcpy(&n, reinterpret_cast<const char*>(b) - sizeof n, sizeof n);
    return n;
}

// A new BSTR of `bytes` bytes copied from src (zeros when src is null).
BSTR AllocBytes(const void* src, std::uint32_t bytes) {
    const std::size_t padded = (static_cast<std::size_t>(bytes) + 1) / 2 * 2;   // whole chars
    auto* block = static_cast<char*>(std::malloc(kHeader + padded + sizeof(OLECHAR)));
    if (!block) return nullptr;
    std::memset(block, 0, kHeader - sizeof bytes);
    std::memcpy(block + kHeader - sizeof bytes, &bytes, sizeof bytes);
    char* text = block + kHeader;
    if (src)
        std::memcpy(text, src, bytes);
    else
        std::memset(text, 0, bytes);
    std::memset(text + bytes, 0, padded - bytes + sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(text);
}

// The byte length of cch characters, or false when it does not fit the 32-bit prefix.
bool CharsToBytes(UINT cch, std::uint32_t& bytes) {
    if (cch > std::numeric_limits<std::uint32_t>::max() / sizeof(OLECHAR)) return false;
    bytes = static_cast<std::uint32_t>(cch * sizeof(OLECHAR));
    return true;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    std::size_t n = 0;
    while (psz[n]) ++n;
    if (n > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
    std::uint32_t bytes;
    if (!CharsToBytes(cch, bytes)) return nullptr;
    return AllocBytes(pch, bytes);
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return AllocBytes(psz, len); }

int SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return FALSE;
    std::size_t n = 0;
    if (psz)
        while (psz[n]) ++n;
    if (n > std::numeric_limits<UINT>::max()) return FALSE;
    return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(n));
}

int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr) return FALSE;
    // The new text is built before the old one is freed: psz may point into *pbstr.
    BSTR fresh = SysAllocStringLen(psz, len);
    if (!fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstr) {
    if (bstr) std::free(BlockOf(bstr));
}

UINT SysStringLen(BSTR bstr) { return bstr ? StoredByteLen(bstr) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR bstr) { return bstr ? StoredByteLen(bstr) : 0; }

BSTR com::CopyBstr(BSTR b) { return b ? AllocBytes(b, StoredByteLen(b)) : nullptr; }

// ---------------------------------------------------------------------------------------
// Task memory: the C heap, so that any component may free what another allocated. As the
// system's allocator, a zero size still gives a block, and a reallocation to zero frees.

void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb ? cb : 1); }

void* CoTaskMemRealloc(void* pv, std::size_t cb) {
    if (pv && cb == 0) {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(void* pv) { std::free(pv); }

// ---------------------------------------------------------------------------------------

namespace com {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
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

}  // namespace

// Well-formed UTF-8 only: overlong forms, encoded surrogates and values above U+10FFFF are
// refused. Each maximal ill-formed part becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out += static_cast<char16_t>(b0);
            ++i;
            continue;
        }
        int extra;
        char32_t c;
        unsigned char lo = 0x80, hi = 0xBF;   // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2;
            c = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;        // no overlong forms
            if (b0 == 0xED) hi = 0x9F;        // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3;
            c = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;        // no overlong forms
            if (b0 == 0xF4) hi = 0x8F;        // nothing above U+10FFFF
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const auto b = static_cast<unsigned char>(s[j]);
            const unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
            if (b < l || b > h) {
                ok = false;
                break;
            }
            c = (c << 6) | (b & 0x3F);
        }
        if (!ok) {
            out += kReplacement;
            i = j;   // the valid prefix is consumed; the offending byte starts anew
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i = j;
    }
    return out;
}

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace com
