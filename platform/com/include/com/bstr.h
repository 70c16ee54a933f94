// Bstr: an owning BSTR. Null and empty stay distinct.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "com/oleauto.h"
#include "com/ptr.h"
#include "system/utf8.h"

namespace com {

// UTF-8 <-> UTF-16 conversions (invalid sequences become U+FFFD; see system/utf8.h).
using sys::Utf16ToUtf8;
using sys::Utf8ToUtf16;

class Bstr {
public:
    Bstr() noexcept = default;
    Bstr(std::nullptr_t) noexcept {}
    explicit Bstr(const OLECHAR* s) : m_b(SysAllocString(s)) { Check(s); }
    explicit Bstr(std::u16string_view s) : m_b(SysAllocStringLen(s.data(), Count(s.size()))) { CheckAlloc(); }
    Bstr(const char16_t* s, std::size_t n) : m_b(SysAllocStringLen(s, Count(n))) { CheckAlloc(); }
    static Bstr FromUtf8(std::string_view s) { return Bstr(std::u16string_view(Utf8ToUtf16(s))); }
    // A copy of a BSTR, keeping its length in bytes (embedded zeros and an odd byte length
    // included) and its null-ness.
    static Bstr Copy(BSTR b) {
        Bstr r;
        r.m_b = CopyBstr(b);
        if (b) r.CheckAlloc();
        return r;
    }
    static Bstr Attach(BSTR b) noexcept {
        Bstr r;
        r.m_b = b;
        return r;
    }

    Bstr(const Bstr& o) : Bstr() {
        if (o.m_b) *this = Copy(o.m_b);
    }
    Bstr(Bstr&& o) noexcept : m_b(std::exchange(o.m_b, nullptr)) {}
    Bstr& operator=(const Bstr& o) {
        Bstr t(o);
        std::swap(m_b, t.m_b);
        return *this;
    }
    Bstr& operator=(Bstr&& o) noexcept {
        Bstr t(std::move(o));
        std::swap(m_b, t.m_b);
        return *this;
    }
    ~Bstr() { SysFreeString(m_b); }

    BSTR Get() const noexcept { return m_b; }
    operator BSTR() const noexcept { return m_b; }
    BSTR Detach() noexcept { return std::exchange(m_b, nullptr); }
    void Reset() noexcept { SysFreeString(std::exchange(m_b, nullptr)); }
    BSTR* operator&() noexcept {
        Reset();
        return &m_b;
    }
    // Hands a new copy to an out-parameter.
    HRESULT CopyTo(BSTR* out) const {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!m_b) return S_OK;
        *out = CopyBstr(m_b);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    bool IsNull() const noexcept { return m_b == nullptr; }
    UINT Length() const noexcept { return SysStringLen(m_b); }
    bool Empty() const noexcept { return Length() == 0; }
    std::u16string_view View() const noexcept { return m_b ? std::u16string_view(m_b, Length()) : std::u16string_view(); }
    std::u16string ToU16() const { return std::u16string(View()); }
    std::string ToUtf8() const { return Utf16ToUtf8(View()); }

    friend bool operator==(const Bstr& a, const Bstr& b) noexcept {
        return a.IsNull() == b.IsNull() && a.View() == b.View();
    }

private:
    // A length that does not fit a BSTR fails as an allocation would.
    static UINT Count(std::size_t n) {
        if (n > 0x7FFFFFFFu) throw ComError(E_OUTOFMEMORY);
        return static_cast<UINT>(n);
    }
    void Check(const OLECHAR* s) const {
        if (s && !m_b) throw ComError(E_OUTOFMEMORY);
    }
    void CheckAlloc() const {
        if (!m_b) throw ComError(E_OUTOFMEMORY);
    }
    BSTR m_b = nullptr;
};

}  // namespace com
