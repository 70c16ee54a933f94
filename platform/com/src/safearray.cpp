// SAFEARRAY: creation, element access, copies, locking, redimensioning.
//
// The descriptor's bounds are stored last dimension first (rgsabound[0] is dimension cDims);
// callers of SafeArrayCreate list them first dimension first, and index lists are first
// dimension first too. Elements are laid out with the first dimension varying fastest.
// Every size is checked for overflow before anything is allocated, and a bound whose upper
// index would not fit a LONG is refused.

#include <atomic>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "com/oleauto.h"
#include "com/safearray.h"

namespace {

// Builds and manages multi-dimensional arrays that own their elements, from a zeroed descriptor
// plus one separate data block. Creation records an element size and feature flags, and those
// flags later decide how an element is copied or released: as a string, an interface pointer, a
// VARIANT or raw bytes. Element access turns an index list into an address and then copies under a
// lock. The lock count in the descriptor ties the calls together: while it is non-zero, destroying
// and redimensioning are refused, so a successful lock or data access needs its matching unlock.
constexpr USHORT kOwnershipFlags = FADF_AUTO | FADF_STATIC;   // data not ours to free

SAFEARRAYBOUND* Bounds(SAFEARRAY* psa) { return psa->rgsabound; }

// The bound of dimension `dim` (1-based, first dimension = 1).
SAFEARRAYBOUND& BoundOf(SAFEARRAY* psa, UINT dim) { return Bounds(psa)[psa->cDims - dim]; }

// The only gate on element types: a type not listed here makes SafeArrayCreate return null. The
// size is written only on success. The feature bit added for strings, interfaces and VARIANTs is
// what ReleaseElements and CopyElement test later, so a new owning type needs a flag here and a
// branch in both, and in SafeArrayPutElement and SafeArrayCopy too.
bool ElementInfo(VARTYPE vt, ULONG& size, USHORT& features) {
    features = FADF_HAVEVARTYPE;
    switch (vt) {
    case VT_I1: case VT_UI1: size = 1; return true;
    case VT_I2: case VT_UI2: case VT_BOOL: size = 2; return true;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: size = 4; return true;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: size = 8; return true;
    case VT_BSTR: size = sizeof(BSTR); features |= FADF_BSTR; return true;
    case VT_UNKNOWN: size = sizeof(IUnknown*); features |= FADF_UNKNOWN; return true;
    case VT_DISPATCH: size = sizeof(IDispatch*); features |= FADF_DISPATCH; return true;
    case VT_VARIANT: size = sizeof(VARIANT); features |= FADF_VARIANT; return true;
    default: return false;
    }
}

bool BoundFits(const SAFEARRAYBOUND& b) {
    // Computed in 64 bits so the sum cannot wrap. A lower bound of 2147483647 with 1 element
    // passes, with 2 it is refused. An empty dimension has its upper index one below the lower
    // bound, so 0 elements starting at -2147483648 are refused as well.
    const std::int64_t upper = std::int64_t{b.lLbound} + b.cElements - 1;
    return upper >= std::numeric_limits<LONG>::min() && upper <= std::numeric_limits<LONG>::max();
}

// The byte size of `count` elements, false on overflow.
bool BytesFor(std::uint64_t count, ULONG cbElements, std::size_t& bytes) {
    // Dividing first avoids the overflow being tested for. With a 64-bit size_t and 8-byte
    // elements the limit is 2^61 - 1 elements. The test on cbElements keeps a zero size from
    // dividing by zero.
    if (cbElements && count > std::numeric_limits<std::size_t>::max() / cbElements) return false;
    bytes = static_cast<std::size_t>(count * cbElements);
    return true;
}

// The element count of all dimensions but the last (the last is rgsabound[0]); false on
// overflow.
bool InnerCount(const SAFEARRAYBOUND* bounds, UINT cDims, std::uint64_t& count) {
    count = 1;
    for (UINT i = 1; i < cDims; ++i) {
        const ULONG n = bounds[i].cElements;
        // A zero dimension skips the division and makes the product 0, which it then stays.
        if (n && count > std::numeric_limits<std::uint64_t>::max() / n) return false;
        count *= n;
    }
    return true;
}

std::size_t ElementCount(SAFEARRAY* psa) {
    std::size_t n = 1;
    for (UINT i = 0; i < psa->cDims; ++i) n *= Bounds(psa)[i].cElements;   // checked at creation
    return n;
}

// Zeroed memory is a valid empty value for the owning types: a null BSTR, a null pointer, a
// VT_EMPTY variant. At least one byte is requested because calloc may return null for size 0,
// which callers would take for a failed allocation.
void* AllocData(std::size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

// Releases what `count` elements starting at `data` own and zeroes them.
void ReleaseElements(SAFEARRAY* psa, void* data, std::size_t count) {
    if (!data) return;
    if (psa->fFeatures & FADF_BSTR) {
        auto* p = static_cast<BSTR*>(data);
        // The slot is nulled before its old value is freed, so no dangling pointer stays behind in
        // the array.
        for (std::size_t i = 0; i < count; ++i) SysFreeString(std::exchange(p[i], nullptr));
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        // IDispatch derives from IUnknown, so both kinds of pointer are released through the same
        // base type.
        auto* p = static_cast<IUnknown**>(data);
        for (std::size_t i = 0; i < count; ++i)
            if (IUnknown* u = std::exchange(p[i], nullptr)) u->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* p = static_cast<VARIANT*>(data);
        for (std::size_t i = 0; i < count; ++i) VariantClear(&p[i]);
    }
}

// cLocks is a plain field of the descriptor, so it is reached through an atomic view. Threads may
// then lock and unlock the same array at once, as long as the count is not touched directly.
std::atomic_ref<ULONG> LockCount(SAFEARRAY* psa) { return std::atomic_ref<ULONG>(psa->cLocks); }

SAFEARRAY* AllocDescriptor(UINT cDims) {
    // The bounds trail the fixed fields, so the size grows with cDims but never drops below the
    // declared structure. The zero fill also starts the lock count at 0.
    const std::size_t size = offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND);
    return static_cast<SAFEARRAY*>(std::calloc(1, size < sizeof(SAFEARRAY) ? sizeof(SAFEARRAY) : size));
}

// Copies one element into uninitialised storage (BSTR copy, AddRef, VariantCopy).
HRESULT CopyElement(SAFEARRAY* psa, const void* from, void* to) {
    if (psa->fFeatures & FADF_BSTR) {
        const BSTR src = *static_cast<const BSTR*>(from);
        BSTR b = com::CopyBstr(src);
        // A null source string is a legitimate value and copies as null; only a null result from a
        // non-null source means memory ran out.
        if (src && !b) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(to) = b;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* u = *static_cast<IUnknown* const*>(from);
        if (u) u->AddRef();
        *static_cast<IUnknown**>(to) = u;
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* v = static_cast<VARIANT*>(to);
        // VariantCopy clears its destination first, so uninitialised storage must become VT_EMPTY
        // before the call, or stray bytes would be released as a value.
        VariantInit(v);
        return VariantCopy(v, static_cast<const VARIANT*>(from));
    } else {
        std::memcpy(to, from, psa->cbElements);   // bit for bit
    }
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) {
    // The descriptor keeps the dimension count in a USHORT, so a larger count would be cut short
    // by the cast below.
    if (cDims == 0 || cDims > std::numeric_limits<USHORT>::max() || !rgsabound) return nullptr;
    ULONG cb;
    USHORT features;
    if (!ElementInfo(vt, cb, features)) return nullptr;
    std::uint64_t count = 1;
    for (UINT i = 0; i < cDims; ++i) {
        if (!BoundFits(rgsabound[i])) return nullptr;
        const ULONG n = rgsabound[i].cElements;
        if (n && count > std::numeric_limits<std::uint64_t>::max() / n) return nullptr;
        count *= n;
    }
    std::size_t bytes;
    if (!BytesFor(count, cb, bytes)) return nullptr;
    SAFEARRAY* psa = AllocDescriptor(cDims);
    if (!psa) return nullptr;
    psa->pvData = AllocData(bytes);
    if (!psa->pvData) {
        std::free(psa);
        return nullptr;
    }
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = features;
    psa->cbElements = cb;
    psa->vt = vt;
    // Reverses the caller's order into the stored one: with two dimensions, the caller's entry 0
    // goes to slot 1 and entry 1 to slot 0.
    for (UINT i = 0; i < cDims; ++i) Bounds(psa)[cDims - 1 - i] = rgsabound[i];
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    const SAFEARRAYBOUND b{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;   // as a null BSTR, nothing to free
    // Tested before anything is released, so a refused call leaves the array whole and the caller
    // still owns it.
    if (LockCount(psa).load()) return DISP_E_ARRAYISLOCKED;
    ReleaseElements(psa, psa->pvData, ElementCount(psa));
    // The flags guard only the data block; the values held by its elements have been released
    // either way.
    if (!(psa->fFeatures & kOwnershipFlags)) std::free(psa->pvData);
    std::free(psa);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    // The recorded type wins. Without one, the feature flags can still identify the owning types,
    // but plain data has only a size, which does not tell a 4-byte integer from a float, so that
    // case fails.
    if ((psa->fFeatures & FADF_HAVEVARTYPE) && psa->vt != VT_EMPTY) *pvt = psa->vt;
    else if (psa->fFeatures & FADF_BSTR) *pvt = VT_BSTR;
    else if (psa->fFeatures & FADF_UNKNOWN) *pvt = VT_UNKNOWN;
    else if (psa->fFeatures & FADF_DISPATCH) *pvt = VT_DISPATCH;
    else if (psa->fFeatures & FADF_VARIANT) *pvt = VT_VARIANT;
    else return E_INVALIDARG;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = BoundOf(psa, nDim).lLbound;
    return S_OK;
}

// An empty dimension reports one less than its lower bound: lower bound 0 with 0 elements gives
// -1. The cast cannot lose anything for bounds that passed BoundFits.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = BoundOf(psa, nDim);
    *plUbound = static_cast<LONG>(std::int64_t{b.lLbound} + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    auto locks = LockCount(psa);
    ULONG n = locks.load();
    do {
        // Refuses rather than wrapping to 0, which would make a locked array look free. A failed
        // exchange reloads n, so this test runs again on the fresh value.
        if (n == std::numeric_limits<ULONG>::max()) return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(n, n + 1));
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    auto locks = LockCount(psa);
    ULONG n = locks.load();
    do {
        // An unlock without a lock is an error; subtracting from 0 would leave the array locked by
        // a huge count.
        if (n == 0) return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(n, n - 1));
    return S_OK;
}

// The lock taken here stays held on success, which keeps SafeArrayRedim from moving the block
// under the returned pointer. On failure no lock is held and ppvData is not written.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData) {
    if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
    std::size_t offset = 0, stride = 1;
    for (UINT d = 1; d <= psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = BoundOf(psa, d);
        const std::int64_t rel = std::int64_t{rgIndices[d - 1]} - b.lLbound;
        if (rel < 0 || rel >= std::int64_t{b.cElements}) return DISP_E_BADINDEX;
        // Example with 4-byte elements, a first dimension of 3 from 0 and a second of 4 from 1:
        // indices {2, 3} give 2 * 1, then (3 - 1) * 3, so element 8 at byte 32.
        offset += static_cast<std::size_t>(rel) * stride;
        stride *= b.cElements;
    }
    *ppvData = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

// The caller receives its own copy and must free or release it. Whatever pv held before is
// overwritten without being released.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices || !pv) return E_INVALIDARG;
    void* elem;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &elem);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = SafeArrayLock(psa))) return hr;
    hr = CopyElement(psa, elem, pv);
    SafeArrayUnlock(psa);
    return hr;
}

// For BSTR, IUnknown and IDispatch elements pv is the value itself (may be null); for
// VARIANT elements a VARIANT*; otherwise a pointer to the value.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices) return E_INVALIDARG;
    const bool pointerValue = psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH);
    // Null is a real value for strings and interface pointers: it empties the element and releases
    // the old value. Other types need something to read from.
    if (!pv && !pointerValue) return E_INVALIDARG;
    void* elem;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &elem);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = SafeArrayLock(psa))) return hr;
    if (psa->fFeatures & FADF_BSTR) {
        const BSTR src = static_cast<BSTR>(pv);
        BSTR b = com::CopyBstr(src);   // before the old one goes: pv may be the element itself
        if (src && !b) {
            hr = E_OUTOFMEMORY;
        } else {
            SysFreeString(std::exchange(*static_cast<BSTR*>(elem), b));
        }
    } else if (pointerValue) {
        auto* u = static_cast<IUnknown*>(pv);
        // The new reference is taken before the old one is dropped. Storing the same object over
        // itself could otherwise destroy it when the array held the last reference.
        if (u) u->AddRef();
        if (IUnknown* old = std::exchange(*static_cast<IUnknown**>(elem), u)) old->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
        hr = VariantCopy(static_cast<VARIANT*>(elem), static_cast<const VARIANT*>(pv));
    } else {
        // memmove, because pv may point at the element itself.
        std::memmove(elem, pv, psa->cbElements);
    }
    SafeArrayUnlock(psa);
    return hr;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return E_INVALIDARG;
    const std::size_t count = ElementCount(psa);
    std::size_t bytes;
    if (!BytesFor(count, psa->cbElements, bytes)) return E_OUTOFMEMORY;
    SAFEARRAY* out = AllocDescriptor(psa->cDims);
    if (!out) return E_OUTOFMEMORY;
    out->cDims = psa->cDims;
    // The copy gets a block of its own, so the flags that mark data as not ours are dropped.
    // Others carry over, FADF_FIXEDSIZE among them, and the copy's lock count starts at 0.
    out->fFeatures = psa->fFeatures & ~kOwnershipFlags;
    out->cbElements = psa->cbElements;
    out->vt = psa->vt;
    std::memcpy(Bounds(out), Bounds(psa), psa->cDims * sizeof(SAFEARRAYBOUND));
    out->pvData = AllocData(bytes);
    if (!out->pvData) {
        std::free(out);
        return E_OUTOFMEMORY;
    }
    // A source without data still yields a valid copy whose elements are all zero.
    if (psa->pvData) {
        const auto* from = static_cast<const char*>(psa->pvData);
        auto* to = static_cast<char*>(out->pvData);
        const bool plain = !(psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT));
        if (plain) {
            std::memcpy(to, from, bytes);   // bit for bit
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const HRESULT hr = CopyElement(psa, from + i * psa->cbElements, to + i * psa->cbElements);
                if (FAILED(hr)) {
                    SafeArrayDestroy(out);   // the elements not yet copied are zero: nothing to free
                    return hr;
                }
            }
        }
    }
    *ppsaOut = out;
    return S_OK;
}

// Only the last dimension can change. It varies slowest, so the surviving elements keep their
// offsets and the block just gains or loses its tail. For 3 by 4 elements of 4 bytes, inner is 3:
// shrinking to 3 by 2 releases elements 6 to 11 and keeps 24 bytes, growing to 3 by 5 adds bytes
// 48 to 59.
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew) {
    if (!psa || !psaboundNew || psa->cDims == 0) return E_INVALIDARG;
    if (!BoundFits(*psaboundNew)) return E_INVALIDARG;
    // A lock holder may have a pointer into the data, which realloc can move. A fixed-size array
    // is reported with the same code.
    if (LockCount(psa).load() || (psa->fFeatures & FADF_FIXEDSIZE)) return DISP_E_ARRAYISLOCKED;
    if (psa->fFeatures & kOwnershipFlags) return E_INVALIDARG;   // the data is not ours to resize
    std::uint64_t inner;
    if (!InnerCount(Bounds(psa), psa->cDims, inner)) return E_OUTOFMEMORY;
    const std::uint64_t oldCount = inner * Bounds(psa)[0].cElements;
    const ULONG newLast = psaboundNew->cElements;
    if (newLast && inner > std::numeric_limits<std::uint64_t>::max() / newLast) return E_OUTOFMEMORY;
    const std::uint64_t newCount = inner * newLast;
    std::size_t oldBytes, newBytes;
    if (!BytesFor(oldCount, psa->cbElements, oldBytes) || !BytesFor(newCount, psa->cbElements, newBytes))
        return E_OUTOFMEMORY;
    if (newCount < oldCount) {
        // The elements cut off are released first; shrinking the block cannot lose data, and
        // if it fails the larger block simply stays.
        ReleaseElements(psa, static_cast<char*>(psa->pvData) + newBytes, oldCount - newCount);
        // Asks for at least one byte, since realloc with size 0 may free the block.
        if (void* p = std::realloc(psa->pvData, newBytes ? newBytes : 1)) psa->pvData = p;
    } else if (newCount > oldCount) {
        void* p = std::realloc(psa->pvData, newBytes);
        if (!p) return E_OUTOFMEMORY;   // the array is unchanged
        // realloc leaves the added tail undefined; zeroing it gives the new elements the same
        // empty state as at creation.
        std::memset(static_cast<char*>(p) + oldBytes, 0, newBytes - oldBytes);
        psa->pvData = p;
    }
    // Written last, so the failures above leave the old bounds in place. When the element count
    // stays the same, this is the only change, for instance a new lower bound.
    Bounds(psa)[0] = *psaboundNew;
    return S_OK;
}

// Only reports: the array, its data and its locks are left as they are. The count is a snapshot
// and may have changed by the time it is printed.
void com::SafeArray::ReportLockedArrayLeft(SAFEARRAY* psa) noexcept {
    std::fprintf(stderr,
                 "com::SafeArray: array %p is still locked (%lu locks); left to its lock holders instead of "
                 "being destroyed\n",
                 static_cast<void*>(psa), static_cast<unsigned long>(LockCount(psa).load()));
}
