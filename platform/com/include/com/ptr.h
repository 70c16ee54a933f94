// ComPtr<T>: an owning interface pointer. A call through a null ComPtr raises ComError
// carrying E_POINTER, which every method frame turns into that HRESULT: never a crash.
#pragma once

#include <exception>
#include <utility>

#include "com/unknown.h"

namespace com {

// The exception of the runtime's smart types: an HRESULT, nothing more.
class ComError : public std::exception {
public:
    explicit ComError(HRESULT hr) noexcept : m_hr(hr) {}
    HRESULT Error() const noexcept { return m_hr; }
    const char* what() const noexcept override { return "component runtime error"; }

private:
    HRESULT m_hr;
};

// Throws ComError when hr is a failure code; returns hr otherwise.
inline HRESULT ThrowIfFailed(HRESULT hr) {
    if (FAILED(hr)) throw ComError(hr);
    return hr;
}

template <class T>
class ComPtr {
public:
    using Interface = T;

    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ComPtr(T* p) noexcept : m_p(p) {   // adds a reference, as a copy from a raw pointer does
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    ComPtr(const ComPtr<U>& o) noexcept : ComPtr(static_cast<T*>(o.Get())) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o) noexcept {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p) noexcept {
        ComPtr(p).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    // Takes over a reference the caller already owns (no AddRef).
    static ComPtr Attach(T* p) noexcept {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    // Gives up the reference without releasing it.
    T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    void Reset() noexcept {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    void Swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }

    T* Get() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // A call through a null pointer raises E_POINTER.
    T* operator->() const {
        if (!m_p) throw ComError(E_POINTER);
        return m_p;
    }
    T& operator*() const {
        if (!m_p) throw ComError(E_POINTER);
        return *m_p;
    }

    // The address of the pointer for an out-parameter; releases what is held first.
    T** operator&() noexcept {
        Reset();
        return &m_p;
    }
    T** GetAddressOf() noexcept { return &m_p; }
    T** ReleaseAndGetAddressOf() noexcept {
        Reset();
        return &m_p;
    }
    void** ReleaseAndGetVoidAddress() noexcept {
        Reset();
        return reinterpret_cast<void**>(&m_p);
    }

    // QueryInterface into another smart pointer.
    template <class U>
    HRESULT As(ComPtr<U>& out) const {
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(U::iid, out.ReleaseAndGetVoidAddress());
    }
    HRESULT CopyTo(T** pp) const noexcept {
        if (!pp) return E_POINTER;
        *pp = m_p;
        if (m_p) m_p->AddRef();
        return S_OK;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

// True when both pointers lead to the same object (their IUnknown identities match).
bool IsSameObject(IUnknown* a, IUnknown* b);

}  // namespace com
