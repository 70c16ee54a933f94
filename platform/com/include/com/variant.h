// Variant: an owning VARIANT (it is one, so &v passes where a VARIANT* is asked).
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "com/bstr.h"
#include "com/oleauto.h"
#include "com/ptr.h"

namespace com {

class Variant : public VARIANT {
public:
    // Both inline, as VariantInit and VariantClear would do it for a value that owns nothing:
    // a Variant lives on every late-bound call.
    Variant() noexcept {
        vt = VT_EMPTY;
        wReserved1 = wReserved2 = wReserved3 = 0;
        llVal = 0;
    }
    ~Variant() {
        if (OwnsSomething()) VariantClear(this);
    }
    Variant(const Variant& o) : Variant() { CopyFrom(o); }
    Variant(const VARIANT& o) : Variant() { CopyFrom(o); }
    Variant(Variant&& o) noexcept : Variant() {
        *static_cast<VARIANT*>(this) = o;
        VariantInit(&o);
    }
    Variant& operator=(const Variant& o) {
        if (this != &o) {
            if (IsPlainValue(vt) && IsPlainValue(o.vt))
                *static_cast<VARIANT*>(this) = o;
            else
                ThrowIfFailed(VariantCopy(this, &o));
        }
        return *this;
    }
    Variant& operator=(Variant&& o) noexcept {
        if (this != &o) {
            VariantClear(this);
            *static_cast<VARIANT*>(this) = o;
            VariantInit(&o);
        }
        return *this;
    }

    explicit Variant(LONG v) noexcept : Variant() { vt = VT_I4; lVal = v; }
    explicit Variant(SHORT v) noexcept : Variant() { vt = VT_I2; iVal = v; }
    explicit Variant(BYTE v) noexcept : Variant() { vt = VT_UI1; bVal = v; }
    explicit Variant(ULONG v) noexcept : Variant() { vt = VT_UI4; ulVal = v; }
    explicit Variant(LONGLONG v) noexcept : Variant() { vt = VT_I8; llVal = v; }
    explicit Variant(FLOAT v) noexcept : Variant() { vt = VT_R4; fltVal = v; }
    explicit Variant(DOUBLE v) noexcept : Variant() { vt = VT_R8; dblVal = v; }
    explicit Variant(bool v) noexcept : Variant() { vt = VT_BOOL; boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
    // A text (a null pointer gives a null BSTR). Without this constructor a string literal
    // would pick the bool one.
    explicit Variant(const OLECHAR* s) : Variant() {
        vt = VT_BSTR;
        bstrVal = s ? Bstr(std::u16string_view(s)).Detach() : nullptr;
    }
    explicit Variant(std::u16string_view s) : Variant() {
        vt = VT_BSTR;
        bstrVal = Bstr(s).Detach();
    }
    explicit Variant(const Bstr& s) : Variant() {
        vt = VT_BSTR;
        bstrVal = Bstr(s).Detach();
    }
    explicit Variant(IDispatch* p) noexcept : Variant() {
        vt = VT_DISPATCH;
        pdispVal = p;
        if (p) p->AddRef();
    }
    explicit Variant(IUnknown* p) noexcept : Variant() {
        vt = VT_UNKNOWN;
        punkVal = p;
        if (p) p->AddRef();
    }
    static Variant Date(DATE d) noexcept {
        Variant v;
        v.vt = VT_DATE;
        v.date = d;
        return v;
    }
    static Variant Error(SCODE sc) noexcept {
        Variant v;
        v.vt = VT_ERROR;
        v.scode = sc;
        return v;
    }
    // Takes over a VARIANT's content (the source becomes VT_EMPTY).
    static Variant Attach(VARIANT& src) noexcept {
        Variant v;
        *static_cast<VARIANT*>(&v) = src;
        VariantInit(&src);
        return v;
    }
    // Moves the content out into a caller's VARIANT (which must be cleared already).
    void Detach(VARIANT* dest) noexcept {
        *dest = *static_cast<VARIANT*>(this);
        VariantInit(this);
    }

    void Clear() noexcept { VariantClear(this); }
    HRESULT ChangeType(VARTYPE to) { return VariantChangeType(this, this, 0, to); }
    VARTYPE Type() const noexcept { return vt; }

private:
    // A number, a date, a Boolean, an error code, empty or null, held by value: valid, owning
    // nothing, copied bit for bit (as VariantCopy copies it) without a call.
    static constexpr bool IsPlainValue(VARTYPE t) noexcept {
        constexpr std::uint32_t kPlain = 0x00FF0CFFu;   // VT_EMPTY to VT_DATE, VT_ERROR, VT_BOOL, VT_I1 to VT_UINT
        return t < 32 && ((kPlain >> t) & 1u) != 0;
    }
    void CopyFrom(const VARIANT& o) {
        if (IsPlainValue(o.vt))
            *static_cast<VARIANT*>(this) = o;
        else
            ThrowIfFailed(VariantCopy(this, &o));
    }
    // A text, an object or an array held by value (anything else VariantClear only forgets;
    // an invalid type it refuses, so leaving it alone is the same).
    bool OwnsSomething() const noexcept {
        return vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN || (vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY;
    }
};

}  // namespace com
