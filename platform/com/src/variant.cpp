// VARIANT: initialisation, clearing, copies and the type conversions.
//
// Values are moved by their bytes (a VARIANT is copied as a whole struct, a by-reference
// value with memcpy), so doubles keep every bit, NaN payloads included.
//
// Conversions (VariantChangeType) follow the automation rules, with these choices of ours:
// - Text is always the invariant (C) form, whatever the locale identifier: numbers are read
//   as [+|-]digits[.digits][(e|E)[+|-]digits] between optional blanks (no group separators,
//   no currency signs, no hexadecimal), and written as the shortest text that reads back as
//   the same value ("1.5", "0.1", "-3", "1E+20"). NaN and the infinities are written as
//   "NaN", "Infinity" and "-Infinity" but are not read back: a text never makes a NaN.
// - DATE as text is "yyyy-mm-dd hh:mm:ss" (rounded to the second); reading also accepts
//   "yyyy-mm-dd", "yyyy-mm-dd hh:mm" and a 'T' in place of the blank.
// - BOOL is -1/0; VARIANT_TRUE converted to an unsigned type is all ones (255 as VT_UI1),
//   as the automation conversions give it. As text: "-1"/"0", or "True"/"False" with
//   VARIANT_ALPHABOOL; from text "True"/"False" in any case, or any number (non-zero: true).
// - VT_ERROR converts only to and from the integer types (as a 32-bit code).
// - VT_NULL converts only to VT_NULL and VT_EMPTY; only VT_EMPTY converts to VT_NULL; every
//   scalar converts to VT_EMPTY (the value is dropped).
// - Objects convert to VT_UNKNOWN/VT_DISPATCH by QueryInterface (its failure is returned);
//   default properties are never evaluated, so an object to a scalar is a type mismatch.
// - VT_CY is carried (cleared, copied) but this runtime has no currency arithmetic: a
//   conversion to or from it gives DISP_E_BADVARTYPE. VT_DECIMAL has no layout here and is
//   refused everywhere.

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "com/oleauto.h"

namespace {

using Int128 = __int128;

bool IsPlainType(VARTYPE t) {
    switch (t) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool IsValidVt(VARTYPE vt) {
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    const VARTYPE base = vt & VT_TYPEMASK;
    if (vt & VT_ARRAY) return base == VT_VARIANT || (IsPlainType(base) && base != VT_EMPTY && base != VT_NULL);
    if (vt & VT_BYREF) return base == VT_VARIANT || (IsPlainType(base) && base != VT_EMPTY && base != VT_NULL);
    return IsPlainType(base);
}

// Size of the value a by-reference variant of a plain type points at.
std::size_t ValueSize(VARTYPE base) {
    switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    default: return 0;
    }
}

// A by-value view of a variant that owns nothing: a by-reference variant is read through
// its pointer (one level of VT_BYREF|VT_VARIANT included). The view must not be cleared.
HRESULT Deref(const VARIANT* src, VARIANT& view) {
    view = *src;
    if (!(src->vt & VT_BYREF)) return S_OK;
    if (!src->byref) return E_INVALIDARG;
    const VARTYPE base = src->vt & VT_TYPEMASK;
    if (base == VT_VARIANT && !(src->vt & VT_ARRAY)) {
        const VARIANT* inner = src->pvarVal;
        if (!IsValidVt(inner->vt)) return DISP_E_BADVARTYPE;
        if (inner->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
        return inner->vt & VT_BYREF ? Deref(inner, view) : (view = *inner, S_OK);
    }
    VariantInit(&view);
    view.vt = src->vt & ~VT_BYREF;
    if (src->vt & VT_ARRAY)
        view.parray = *src->pparray;
    else
        std::memcpy(&view.llVal, src->byref, ValueSize(base));
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Numbers

// A number on its way between types: a whole number (exact) or a double (by its bits).
struct Number {
    bool real = false;
    bool boolean = false;   // came from VT_BOOL (VARIANT_TRUE to an unsigned type is all ones)
    Int128 whole = 0;
    std::uint64_t bits = 0;
    double Value() const { return real ? std::bit_cast<double>(bits) : static_cast<double>(whole); }
    static Number Whole(Int128 v) {
        Number n;
        n.whole = v;
        return n;
    }
    static Number Real(double d) {
        Number n;
        n.real = true;
        n.bits = std::bit_cast<std::uint64_t>(d);
        return n;
    }
};

bool IsIntegerType(VARTYPE t) {
    switch (t) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool IsNumericSource(VARTYPE t) {
    return IsIntegerType(t) || t == VT_EMPTY || t == VT_BOOL || t == VT_R4 || t == VT_R8 || t == VT_DATE;
}

Number NumberOf(const VARIANT& v) {
    switch (v.vt) {
    case VT_I1: return Number::Whole(v.cVal);
    case VT_I2: return Number::Whole(v.iVal);
    case VT_I4: return Number::Whole(v.lVal);
    case VT_INT: return Number::Whole(v.intVal);
    case VT_I8: return Number::Whole(v.llVal);
    case VT_UI1: return Number::Whole(v.bVal);
    case VT_UI2: return Number::Whole(v.uiVal);
    case VT_UI4: return Number::Whole(v.ulVal);
    case VT_UINT: return Number::Whole(v.uintVal);
    case VT_UI8: return Number::Whole(v.ullVal);
    case VT_ERROR: return Number::Whole(v.scode);
    case VT_BOOL: {
        Number n = Number::Whole(v.boolVal ? -1 : 0);
        n.boolean = true;
        return n;
    }
    case VT_R4: return Number::Real(v.fltVal);
    case VT_R8: return Number::Real(v.dblVal);
    case VT_DATE: return Number::Real(v.date);
    default: return Number::Whole(0);   // VT_EMPTY
    }
}

// Round half to even, exactly (no dependence on the floating-point rounding mode).
double RoundHalfEven(double x) {
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return std::round(x);
}

struct IntLimits {
    Int128 lo;
    Int128 hi;
};

IntLimits LimitsOf(VARTYPE t) {
    switch (t) {
    case VT_I1: return {INT8_MIN, INT8_MAX};
    case VT_I2: return {INT16_MIN, INT16_MAX};
    case VT_I4: case VT_INT: case VT_ERROR: return {INT32_MIN, INT32_MAX};
    case VT_I8: return {INT64_MIN, INT64_MAX};
    case VT_UI1: return {0, UINT8_MAX};
    case VT_UI2: return {0, UINT16_MAX};
    case VT_UI4: case VT_UINT: return {0, UINT32_MAX};
    default: return {0, UINT64_MAX};   // VT_UI8
    }
}

void StoreWhole(VARIANT& out, VARTYPE t, Int128 v) {
    out.vt = t;
    switch (t) {
    case VT_I1: out.cVal = static_cast<CHAR>(v); break;
    case VT_I2: out.iVal = static_cast<SHORT>(v); break;
    case VT_I4: out.lVal = static_cast<LONG>(v); break;
    case VT_INT: out.intVal = static_cast<INT>(v); break;
    case VT_ERROR: out.scode = static_cast<SCODE>(v); break;
    case VT_I8: out.llVal = static_cast<LONGLONG>(v); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(v); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(v); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(v); break;
    case VT_UINT: out.uintVal = static_cast<UINT>(v); break;
    default: out.ullVal = static_cast<ULONGLONG>(v); break;
    }
}

// Any DATE from 100-01-01 00:00 to 9999-12-31 23:59:59.999... (negative dates count their
// fraction forward, so -657434.99 is still 100-01-01).
bool InDateRange(double d) { return d > -657435.0 && d < 2958466.0; }

HRESULT StoreNumber(VARIANT& out, const Number& n, VARTYPE to) {
    if (IsIntegerType(to) || to == VT_ERROR) {
        const IntLimits lim = LimitsOf(to);
        Int128 v;
        if (n.real) {
            const double d = n.Value();
            if (std::isnan(d)) return DISP_E_OVERFLOW;
            const double r = RoundHalfEven(d);
            if (!(r > -0x1p64 && r < 0x1p64)) return DISP_E_OVERFLOW;
            v = static_cast<Int128>(r);
        } else {
            v = n.whole;
            if (n.boolean && v == -1 && lim.lo == 0) v = lim.hi;   // VARIANT_TRUE: all ones
        }
        if (v < lim.lo || v > lim.hi) return DISP_E_OVERFLOW;
        StoreWhole(out, to, v);
        return S_OK;
    }
    switch (to) {
    case VT_BOOL:
        out.vt = VT_BOOL;
        out.boolVal = (n.real ? n.Value() != 0.0 : n.whole != 0) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case VT_R4: {
        out.vt = VT_R4;
        if (!n.real) {   // rounded once, from the exact value
            out.fltVal = static_cast<float>(n.whole);
            return S_OK;
        }
        const double d = n.Value();
        if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(d);
        return S_OK;
    }
    case VT_R8:
    case VT_DATE: {
        const std::uint64_t bits = n.real ? n.bits : std::bit_cast<std::uint64_t>(static_cast<double>(n.whole));
        if (to == VT_DATE && !InDateRange(std::bit_cast<double>(bits))) return DISP_E_OVERFLOW;
        out.vt = to;
        std::memcpy(&out.dblVal, &bits, sizeof bits);
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// ---------------------------------------------------------------------------------------
// Text

BSTR MakeBstr(std::string_view ascii) {
    std::u16string u(ascii.begin(), ascii.end());
    return SysAllocStringLen(u.data(), static_cast<UINT>(u.size()));
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The BSTR's text without surrounding blanks, as ASCII; false when it holds anything else.
bool TrimmedAscii(BSTR b, std::string& out) {
    std::u16string_view s(b ? b : u"", SysStringLen(b));
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    out.clear();
    for (char16_t c : s) {
        if (c == 0 || c > 0x7E) return false;
        out += static_cast<char>(c);
    }
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A number text in the invariant form. `whole` is set when the text is an integer literal
// that fits 128 bits; `sign`, `body` (without sign) and the magnitude estimate are kept so
// that from_chars can read the body and an out-of-range result can be told apart.
struct NumberText {
    bool negative = false;
    bool isWhole = false;
    Int128 whole = 0;
    std::string body;
    long magnitude = 0;   // decimal exponent of the leading digit + 1 (0 for zero)
    bool zero = true;
};

bool ScanNumber(const std::string& s, NumberText& t) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) t.negative = s[i++] == '-';
    const std::size_t start = i;
    long intDigits = 0, leadingFracZeros = 0;
    bool sawDigit = false, sawPoint = false, sawExp = false, seenNonZero = false;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        sawDigit = true;
        if (s[i] != '0') seenNonZero = true;
        if (seenNonZero) ++intDigits;
    }
    if (i < s.size() && s[i] == '.') {
        sawPoint = true;
        for (++i; i < s.size() && IsDigit(s[i]); ++i) {
            sawDigit = true;
            if (s[i] != '0') seenNonZero = true;
            else if (!seenNonZero) ++leadingFracZeros;
        }
    }
    if (!sawDigit) return false;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        sawExp = true;
        ++i;
        bool expNeg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNeg = s[i++] == '-';
        if (i >= s.size() || !IsDigit(s[i])) return false;
        for (; i < s.size() && IsDigit(s[i]); ++i)
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
        if (expNeg) exponent = -exponent;
    }
    if (i != s.size()) return false;
    t.body = s.substr(start);
    t.zero = !seenNonZero;
    t.magnitude = t.zero ? 0 : (intDigits > 0 ? intDigits + exponent : exponent - leadingFracZeros);
    if (!sawPoint && !sawExp && intDigits <= 38) {
        Int128 v = 0;
        for (char c : t.body) v = v * 10 + (c - '0');
        t.isWhole = true;
        t.whole = t.negative ? -v : v;
    }
    return true;
}

// Reads the text as T (float or double), correctly rounded.
template <class T>
HRESULT ReadReal(const NumberText& t, T& out) {
    T v{};
    const char* first = t.body.data();
    const char* last = first + t.body.size();
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        if (t.magnitude > 0) return DISP_E_OVERFLOW;
        v = T(0);   // below the smallest value: zero
    } else if (r.ec != std::errc() || r.ptr != last) {
        return DISP_E_TYPEMISMATCH;
    }
    out = t.negative ? -v : v;
    return S_OK;
}

HRESULT NumberFromText(BSTR b, Number& n) {
    std::string s;
    NumberText t;
    if (!TrimmedAscii(b, s) || !ScanNumber(s, t)) return DISP_E_TYPEMISMATCH;
    if (t.isWhole) {
        n = Number::Whole(t.whole);
        return S_OK;
    }
    double d;
    const HRESULT hr = ReadReal(t, d);
    if (SUCCEEDED(hr)) n = Number::Real(d);
    return hr;
}

// ---- DATE text

bool ReadField(const std::string& s, std::size_t& i, int minDigits, int maxDigits, int& out) {
    int n = 0, v = 0;
    while (i < s.size() && IsDigit(s[i]) && n < maxDigits) {
        v = v * 10 + (s[i++] - '0');
        ++n;
    }
    out = v;
    return n >= minDigits;
}

bool Expect(const std::string& s, std::size_t& i, char c) {
    if (i < s.size() && s[i] == c) {
        ++i;
        return true;
    }
    return false;
}

HRESULT DateFromText(BSTR b, DATE& out) {
    std::string s;
    if (!TrimmedAscii(b, s)) return DISP_E_TYPEMISMATCH;
    std::size_t i = 0;
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (!ReadField(s, i, 1, 4, y) || !Expect(s, i, '-') || !ReadField(s, i, 1, 2, mo) ||
        !Expect(s, i, '-') || !ReadField(s, i, 1, 2, d))
        return DISP_E_TYPEMISMATCH;
    if (i < s.size()) {
        if (!Expect(s, i, ' ') && !Expect(s, i, 'T')) return DISP_E_TYPEMISMATCH;
        if (!ReadField(s, i, 1, 2, h) || !Expect(s, i, ':') || !ReadField(s, i, 1, 2, mi))
            return DISP_E_TYPEMISMATCH;
        if (Expect(s, i, ':') && !ReadField(s, i, 1, 2, sec)) return DISP_E_TYPEMISMATCH;
        if (i != s.size()) return DISP_E_TYPEMISMATCH;
    }
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(sec);
    return SystemTimeToVariantTime(&st, &out) ? S_OK : DISP_E_TYPEMISMATCH;
}

// ---- to text

template <class T>
std::string RealText(T v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    if (v == T(0)) return "0";   // negative zero too
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);   // shortest round trip
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

template <class T>
std::string WholeText(T v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

HRESULT ToText(const VARIANT& in, USHORT flags, VARIANT& out) {
    std::string s;
    switch (in.vt) {
    case VT_EMPTY: break;
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL)
            s = in.boolVal ? "True" : "False";
        else
            s = in.boolVal ? "-1" : "0";
        break;
    case VT_I1: s = WholeText(static_cast<int>(in.cVal)); break;
    case VT_I2: s = WholeText(in.iVal); break;
    case VT_I4: s = WholeText(in.lVal); break;
    case VT_INT: s = WholeText(in.intVal); break;
    case VT_I8: s = WholeText(in.llVal); break;
    case VT_UI1: s = WholeText(static_cast<unsigned>(in.bVal)); break;
    case VT_UI2: s = WholeText(in.uiVal); break;
    case VT_UI4: s = WholeText(in.ulVal); break;
    case VT_UINT: s = WholeText(in.uintVal); break;
    case VT_UI8: s = WholeText(in.ullVal); break;
    case VT_R4: s = RealText(in.fltVal); break;
    case VT_R8: s = RealText(in.dblVal); break;
    case VT_DATE: {
        SYSTEMTIME st;
        if (!VariantTimeToSystemTime(in.date, &st)) return E_INVALIDARG;
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
                      st.wHour, st.wMinute, st.wSecond);
        s = buf;
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    BSTR b = MakeBstr(s);
    if (!b) return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    out.bstrVal = b;
    return S_OK;
}

HRESULT FromText(BSTR b, VARTYPE to, VARIANT& out) {
    if (to == VT_DATE) {
        DATE d;
        const HRESULT hr = DateFromText(b, d);
        if (FAILED(hr)) return hr;
        out.vt = VT_DATE;
        out.date = d;
        return S_OK;
    }
    if (to == VT_BOOL) {
        std::string s;
        if (TrimmedAscii(b, s)) {
            if (EqualsNoCase(s, "true") || EqualsNoCase(s, "false")) {
                out.vt = VT_BOOL;
                out.boolVal = EqualsNoCase(s, "true") ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            }
        }
    }
    if (to == VT_R4) {   // read straight as float: no double rounding through a double
        std::string s;
        NumberText t;
        if (!TrimmedAscii(b, s) || !ScanNumber(s, t)) return DISP_E_TYPEMISMATCH;
        float f;
        const HRESULT hr = ReadReal(t, f);
        if (FAILED(hr)) return hr;
        out.vt = VT_R4;
        out.fltVal = f;
        return S_OK;
    }
    if (to == VT_ERROR) return DISP_E_TYPEMISMATCH;
    Number n;
    const HRESULT hr = NumberFromText(b, n);
    return FAILED(hr) ? hr : StoreNumber(out, n, to);
}

HRESULT ToObject(const VARIANT& in, VARTYPE to, VARIANT& out) {
    if (in.vt != VT_DISPATCH && in.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    IUnknown* p = in.punkVal;
    void* result = nullptr;
    if (p) {
        const HRESULT hr = p->QueryInterface(to == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &result);
        if (FAILED(hr)) return hr;
    }
    out.vt = to;
    out.byref = result;
    return S_OK;
}

// Converts a by-value source into `out` (VT_EMPTY on entry; owns the result on success).
HRESULT Coerce(const VARIANT& in, USHORT flags, VARTYPE to, VARIANT& out) {
    if (in.vt == to) return VariantCopy(&out, &in);
    if ((in.vt | to) & VT_ARRAY) return DISP_E_TYPEMISMATCH;
    if (to == VT_EMPTY) return S_OK;
    if (to == VT_NULL) {
        if (in.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (in.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    if (in.vt == VT_CY || to == VT_CY) return DISP_E_BADVARTYPE;
    if (to == VT_DISPATCH || to == VT_UNKNOWN) return ToObject(in, to, out);
    if (in.vt == VT_DISPATCH || in.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    if (to == VT_BSTR) return ToText(in, flags, out);
    if (in.vt == VT_BSTR) return FromText(in.bstrVal, to, out);
    if (to == VT_ERROR && !IsIntegerType(in.vt)) return DISP_E_TYPEMISMATCH;
    if (in.vt == VT_ERROR && !IsIntegerType(to)) return DISP_E_TYPEMISMATCH;
    if (!IsNumericSource(in.vt) && in.vt != VT_ERROR) return DISP_E_TYPEMISMATCH;
    return StoreNumber(out, NumberOf(in), to);
}

}  // namespace

// ---------------------------------------------------------------------------------------

void VariantInit(VARIANT* pvarg) {
    if (!pvarg) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    pvarg->llVal = 0;
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    if (!IsValidVt(pvarg->vt)) return DISP_E_BADVARTYPE;
    const VARIANT old = *pvarg;
    if (!(old.vt & VT_BYREF)) {
        if ((old.vt & VT_ARRAY) && old.parray) {
            const HRESULT hr = SafeArrayDestroy(old.parray);   // fails, untouched, when locked
            if (FAILED(hr)) return hr;
        }
    }
    // The variant is empty before anything is released, so a release that comes back to it
    // finds no dangling value.
    VariantInit(pvarg);
    if (!(old.vt & (VT_BYREF | VT_ARRAY))) {
        if (old.vt == VT_BSTR) SysFreeString(old.bstrVal);
        if ((old.vt == VT_DISPATCH || old.vt == VT_UNKNOWN) && old.punkVal) old.punkVal->Release();
    }
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    if (!IsValidVt(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy = *pvargSrc;   // every byte, doubles bit for bit
    if (!(copy.vt & VT_BYREF)) {
        if (copy.vt & VT_ARRAY) {
            if (pvargSrc->parray) {
                const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
                if (FAILED(hr)) return hr;
            }
        } else if (copy.vt == VT_BSTR) {
            copy.bstrVal = com::CopyBstr(pvargSrc->bstrVal);
            if (pvargSrc->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
            copy.punkVal->AddRef();
        }
    }
    // The copy is complete before the destination lets go of its value (the source may live
    // inside it).
    const HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANT* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    if (!IsValidVt(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    VARIANT view;
    const HRESULT hr = Deref(pvargSrc, view);
    if (FAILED(hr)) return hr;
    return VariantCopy(pvarDest, &view);
}

HRESULT VariantChangeTypeEx(VARIANT* pvargDest, const VARIANT* pvarSrc, LCID /*lcid*/, USHORT wFlags,
                            VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if (!IsValidVt(pvarSrc->vt)) return DISP_E_BADVARTYPE;
    if (!IsValidVt(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
    VARIANT view;
    HRESULT hr = Deref(pvarSrc, view);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    hr = Coerce(view, wFlags, vt, result);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;   // the destination is left as it was
    }
    hr = VariantClear(pvargDest);   // the source may be the destination: the result is separate
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt) {
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
