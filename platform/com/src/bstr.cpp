// BSTR allocation and task memory.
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
