// Basic types of the component runtime: integer widths, HRESULT and its standard codes,
// GUIDs with their "{...}" text form.
//
// The names are the classic component-model names so that server and client code reads as
// it does everywhere else; every width is fixed (LONG is 32 bits here too).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using BYTE = std::uint8_t;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using WORD = std::uint16_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using MEMBERID = std::int32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using DATE = double;

// BOOL is 32 bits with 1 for true, while VARIANT_BOOL is 16 bits with -1. Test either against
// zero: a VARIANT_BOOL holding VARIANT_TRUE does not compare equal to TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
// -1 has all 16 bits set, so a bitwise NOT turns VARIANT_TRUE into VARIANT_FALSE and back. A value
// of 1 would give -2, which still counts as true.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// A literal such as 0x80004005 is above the largest HRESULT when read as unsigned. The cast keeps
// the bits and makes the value negative, which is what FAILED tests.
constexpr HRESULT MakeHResult(std::uint32_t v) { return static_cast<HRESULT>(v); }
// The sign bit alone decides, so S_FALSE also counts as success. A caller that must tell S_FALSE
// from S_OK compares with the code itself.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// Zero stays S_OK, and a value whose top bit is set is already a failure HRESULT and passes
// unchanged, so applying this twice does no harm. Other codes keep their low 16 bits and get
// facility 7 and the failure bit: 5 becomes 0x80070005, which is E_ACCESSDENIED.
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t e) {
    return static_cast<HRESULT>(e) <= 0 ? static_cast<HRESULT>(e)
                                        : static_cast<HRESULT>((e & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

// Standard codes (values as every component runtime has them).
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT E_PENDING = MakeHResult(0x8000000A);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = MakeHResult(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHResult(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = MakeHResult(0x80040152);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
// This value is also CONNECT_E_ADVISELIMIT, and SELFREG_E_TYPELIB equals CONNECT_E_NOCONNECTION.
// The number alone does not tell them apart; the call that returned it does. The two names of a
// pair cannot both be case labels in one switch.
inline constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201);
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeHResult(0x80040200);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
inline constexpr HRESULT CO_E_APPNOTFOUND = MakeHResult(0x800401F5);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = MakeHResult(0x800401FD);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHResult(0x80010106);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108);
inline constexpr HRESULT RPC_E_SERVERFAULT = MakeHResult(0x80010105);
inline constexpr HRESULT RPC_E_WRONG_THREAD = MakeHResult(0x8001010E);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202);
inline constexpr HRESULT CONNECT_E_OVERRIDDEN = MakeHResult(0x80040203);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000F);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHResult(0x8002801D);
inline constexpr HRESULT STG_E_ACCESSDENIED = MakeHResult(0x80030005);

// ---------------------------------------------------------------------------------------
// GUID

struct GUID {
    // The first three fields are native integers, so on a little-endian machine their bytes in
    // memory run opposite to the text. Data4 holds its bytes in text order.
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    // Two words, not sixteen bytes: every QueryInterface and every late-bound call compares.
    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        // bit_cast works in constant expressions, where memcpy and reinterpret_cast do not, so
        // identifiers can also be compared at compile time. It requires both types to have the
        // same size.
        const auto x = std::bit_cast<std::array<std::uint64_t, 2>>(a);
        const auto y = std::bit_cast<std::array<std::uint64_t, 2>>(b);
        return x[0] == y[0] && x[1] == y[1];
    }
    // Compares the most significant field first, which gives the order of the text form. The
    // two-word shortcut of operator== would not do here: on a little-endian machine it would order
    // by the wrong bytes. Equal GUIDs give false both ways, as ordered containers require.
    friend constexpr bool operator<(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
        return false;
    }
};
// Equality and GuidHash read the whole 16 bytes of the object. Padding would bring bytes of no
// fixed value into both, and equal GUIDs could then compare or hash as different.
static_assert(sizeof(GUID) == 16, "a GUID has no padding");
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};

namespace com {

namespace detail {
// Gives 0 to 15, or -1 for a character that is not a hexadecimal digit. ParseGuid tests for the
// negative value before it combines two digits.
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", with or without braces. Returns false on any
// other shape. Usable at compile time, so interface identifiers are constants.
constexpr bool ParseGuid(std::string_view s, GUID& out) {
    // 38 characters are the 36 of the bare form plus two braces. The braces are cut off here so
    // that the positions below hold for both forms.
    if (s.size() == 38) {
        if (s.front() != '{' || s.back() != '}') return false;
        s = s.substr(1, 36);
    }
    // The length is tested first, which keeps the four index reads inside the text.
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    std::uint8_t bytes[16]{};
    int b = 0;
    for (std::size_t i = 0; i < 36;) {
        if (s[i] == '-') { ++i; continue; }
        int hi = detail::HexDigit(s[i]), lo = detail::HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // Two digits make one byte, the high digit first: "C0" gives 12 * 16 + 0 = 192. The bytes
        // are collected in text order.
        bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    // out is written only from here on, so it keeps its old value when the parse fails. The first
    // byte of the text is the most significant: "00020400" gives 0x00020400 on any byte order. The
    // casts widen to unsigned before the shift, since a byte would otherwise be promoted to a
    // signed int and a shift by 24 could reach its sign bit.
    out.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                (std::uint32_t(bytes[2]) << 8) | bytes[3];
    out.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    out.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) out.Data4[i] = bytes[8 + i];
    return true;
}

// A GUID constant from its text; a malformed text fails to compile.
consteval GUID MakeGuid(std::string_view s) {
    GUID g{};
    // The throw never runs in a program. Reaching it during constant evaluation makes the call no
    // constant expression, and that is the compile error.
    if (!ParseGuid(s, g)) throw "malformed GUID text";
    return g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry holds it.
std::string GuidToString(const GUID& g);
std::u16string GuidToU16String(const GUID& g);

// The identifier of an interface type: every interface declares `static constexpr IID iid`.
template <class T>
constexpr const IID& IidOf() { return T::iid; }

}  // namespace com

// Hashes the same 16 bytes that operator== compares, so equal GUIDs hash alike. memcpy is used
// because a GUID may be aligned to 4 bytes only, too little for reading it through a 64-bit
// pointer.
struct GuidHash {
    std::size_t operator()(const GUID& g) const noexcept {
        std::uint64_t a, b;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        // The multiplication binds before the XOR and wraps around, which is well defined for
        // unsigned values. Without it, two GUIDs with swapped halves would collide, and one with
        // equal halves would hash to zero.
        return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};
