// SafeArray: an owning SAFEARRAY* (destroyed with its elements).
//
// The lock count of an array belongs to whoever locked it (SafeArrayLock, SafeArrayAccessData):
// they hold a pointer into its data. An owner never unlocks it for them, and never destroys an
// array that is locked: Reset refuses with DISP_E_ARRAYISLOCKED and keeps the array; the end of
// the owner (destruction, assignment, operator&) leaves such an array to its lock holders, to
// destroy once they are done, and reports it on standard error.
#pragma once

#include <memory>
#include <utility>

#include "com/oleauto.h"
#include "com/ptr.h"

namespace com {

class SafeArray {
public:
    SafeArray() noexcept = default;
    ~SafeArray() { LetGo(); }
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;
    SafeArray(SafeArray&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    SafeArray& operator=(SafeArray&& o) noexcept {
        if (this != std::addressof(o)) {
            LetGo();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }

    // A one-dimensional array of vt with the given lower bound and element count.
    static SafeArray Vector(VARTYPE vt, ULONG count, LONG lbound = 0) {
        SafeArray a;
        a.m_p = SafeArrayCreateVector(vt, lbound, count);
        if (!a.m_p) throw ComError(E_OUTOFMEMORY);
        return a;
    }
    static SafeArray Attach(SAFEARRAY* p) noexcept {
        SafeArray a;
        a.m_p = p;
        return a;
    }
    SAFEARRAY* Detach() noexcept { return std::exchange(m_p, nullptr); }
    SAFEARRAY* Get() const noexcept { return m_p; }
    SAFEARRAY** operator&() noexcept {
        LetGo();
        return &m_p;
    }
    // Destroys the array (S_OK when there is none); DISP_E_ARRAYISLOCKED, keeping it, when
    // someone holds it locked.
    HRESULT Reset() noexcept {
        if (!m_p) return S_OK;
        const HRESULT hr = SafeArrayDestroy(m_p);
        if (SUCCEEDED(hr)) m_p = nullptr;
        return hr;
    }

    UINT Dims() const noexcept { return m_p ? SafeArrayGetDim(m_p) : 0; }
    LONG LBound(UINT dim = 1) const {
        LONG v = 0;
        ThrowIfFailed(SafeArrayGetLBound(m_p, dim, &v));
        return v;
    }
    LONG UBound(UINT dim = 1) const {
        LONG v = 0;
        ThrowIfFailed(SafeArrayGetUBound(m_p, dim, &v));
        return v;
    }
    VARTYPE ElementType() const {
        VARTYPE vt = VT_EMPTY;
        ThrowIfFailed(SafeArrayGetVartype(m_p, &vt));
        return vt;
    }

private:
    // Destroys the array, or leaves a locked one to its lock holders.
    void LetGo() noexcept {
        if (FAILED(Reset())) ReportLockedArrayLeft(std::exchange(m_p, nullptr));
    }
    static void ReportLockedArrayLeft(SAFEARRAY* psa) noexcept;
    SAFEARRAY* m_p = nullptr;
};

// Locks an array's data for the scope; data<T>() is the first element.
class SafeArrayAccess {
public:
    explicit SafeArrayAccess(SAFEARRAY* psa) : m_psa(psa) { ThrowIfFailed(SafeArrayAccessData(psa, &m_data)); }
    ~SafeArrayAccess() { SafeArrayUnaccessData(m_psa); }
    SafeArrayAccess(const SafeArrayAccess&) = delete;
    SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;
    template <class T>
    T* Data() const noexcept { return static_cast<T*>(m_data); }

private:
    SAFEARRAY* m_psa;
    void* m_data = nullptr;
};

}  // namespace com
