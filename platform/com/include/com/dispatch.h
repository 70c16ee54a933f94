// IDispatch served from a per-interface member table, and late-bound calls made by clients.
//
// A server declares, next to each dual interface, the table that names its members:
//
//   const com::DispatchTable& DispatchTableFor(ICable*);     // in a header
//   const com::DispatchTable& DispatchTableFor(ICable*) {     // in a source file
//       static const com::DispatchTable t{
//           com::Get<&ICable::get_Count>(u"Count", 1),
//           com::Method<&ICable::Save>(u"Save", 5),
//           com::MethodRet<&ICable::NewFiberTest>(u"NewFiberTest", 6),  // last argument is the result
//       };
//       return t;
//   }
//
// and derives its class from com::DispatchImpl<ICable> instead of ICable. Arguments and results
// are converted from the member function's own parameter types:
//   in:  LONG, LONGLONG, ULONG, BYTE, FLOAT, DOUBLE, VARIANT_BOOL (VT_BOOL), BSTR, VARIANT,
//        SAFEARRAY*, and interface pointers (any interface, asked of the argument's object);
//   out: a pointer to any of those (BSTR*, ICable**, SAFEARRAY**, VARIANT*, LONG*...).
// An out argument that is not the result must be passed by reference (VT_BYREF of its type or
// of VARIANT). Arguments arrive in the reverse order COM passes them. A member that fails makes
// Invoke return DISP_E_EXCEPTION when the caller gave an EXCEPINFO, filled with the failure
// (scode) and with the source, description, help file and help context of the error
// information the member posted (none when it posted none: the thread's error information is
// cleared before each member runs); without an EXCEPINFO, Invoke returns the failure itself
// and leaves the error information to the caller.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "com/object.h"
#include "com/oleauto.h"
#include "com/ptr.h"
#include "com/variant.h"

namespace com {

enum class DispKind : WORD {
    Method = DISPATCH_METHOD,
    Get = DISPATCH_PROPERTYGET,
    Put = DISPATCH_PROPERTYPUT,
    PutRef = DISPATCH_PROPERTYPUTREF,
};

struct DispMember {
    std::u16string_view name;
    DISPID dispid;
    DispKind kind;
    HRESULT (*invoke)(void* self, DISPPARAMS* params, VARIANT* result, UINT* argErr, VARTYPE resultVt);
    VARTYPE resultVt;   // VT_EMPTY: the natural type of the result
};

namespace disp {
// The first eight characters of a name, packed four to a word (zeros after a short name).
struct NameHead {
    std::uint64_t word[2] = {0, 0};
    std::size_t length = 0;   // characters read: the name's length when below eight
};
}  // namespace disp

// A member table with two indexes built once, so that finding a member costs the same
// wherever it stands: names (folded to upper case as they are hashed) and dispatch
// identifiers, both in open-addressing tables.
class DispatchTable {
public:
    DispatchTable(std::initializer_list<DispMember> members) : m_members(members) { BuildIndexes(); }
    // The table of an interface derived from `base` (single inheritance): the base's members,
    // then its own.
    DispatchTable(const DispatchTable& base, std::initializer_list<DispMember> more) : m_members(base.m_members) {
        m_members.insert(m_members.end(), more.begin(), more.end());
        BuildIndexes();
    }
    // Names are matched without regard to case (ASCII letters). DISP_E_UNKNOWNNAME for an
    // unknown name; when several members share a name, the first in table order answers.
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
    // The member is the first in table order with the identifier whose kind is among `flags`;
    // an assignment finds the other kind of put when the member has only one.
    HRESULT Invoke(void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) const;
    const std::vector<DispMember>& Members() const { return m_members; }

private:
    static constexpr std::int16_t kNone = -1;
    struct NameSlot {   // what a lookup needs, in one place
        std::uint32_t hash = 0;
        std::int16_t member = kNone;
        std::uint16_t length = 0;   // of the name
        std::uint32_t offset = 0;   // of the name in m_upper and m_letters
        DISPID dispid = 0;
        std::uint64_t head[2] = {0, 0};      // its first eight characters in upper case, zeros after a short name
        std::uint64_t letters[2] = {0, 0};   // 0x20 at each letter among them
    };
    struct IdSlot {
        DISPID id = 0;
        bool used = false;
        // The member Invoke calls for each combination of the four kind flags (kNone: none).
        std::int16_t byFlags[16] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                    kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    };
    void BuildIndexes();
    bool Matches(const NameSlot& n, const char16_t* name, const disp::NameHead& head) const;
    const DispMember* Find(DISPID id, WORD flags) const;

    std::vector<DispMember> m_members;
    std::u16string m_upper;     // every member's name with ASCII letters in upper case, end to end
    std::u16string m_letters;   // 0x20 where m_upper holds a letter, else 0
    std::vector<NameSlot> m_names;   // a power of two long, at most half full
    std::vector<IdSlot> m_ids;       // likewise
    std::size_t m_nameMask = 0, m_idMask = 0;
};

// ---------------------------------------------------------------------------------------
// Conversion of one parameter type.

namespace disp {

// Frees what a value of an out type owns, on failure or overwrite.
inline void FreeValue(BSTR& b) { SysFreeString(std::exchange(b, nullptr)); }
inline void FreeValue(SAFEARRAY*& a) {
    if (a) SafeArrayDestroy(std::exchange(a, nullptr));
}
inline void FreeValue(VARIANT& v) { VariantClear(&v); }
template <class I>
    requires std::is_base_of_v<IUnknown, I>
void FreeValue(I*& p) {
    if (p) std::exchange(p, nullptr)->Release();
}
template <class T>
    requires std::is_arithmetic_v<T>
void FreeValue(T&) {}

template <class T>
struct Scalar;
template <> struct Scalar<LONG> { static constexpr VARTYPE vt = VT_I4; static LONG& Of(VARIANT& v) { return v.lVal; } };
template <> struct Scalar<ULONG> { static constexpr VARTYPE vt = VT_UI4; static ULONG& Of(VARIANT& v) { return v.ulVal; } };
template <> struct Scalar<LONGLONG> { static constexpr VARTYPE vt = VT_I8; static LONGLONG& Of(VARIANT& v) { return v.llVal; } };
template <> struct Scalar<BYTE> { static constexpr VARTYPE vt = VT_UI1; static BYTE& Of(VARIANT& v) { return v.bVal; } };
template <> struct Scalar<FLOAT> { static constexpr VARTYPE vt = VT_R4; static FLOAT& Of(VARIANT& v) { return v.fltVal; } };
template <> struct Scalar<DOUBLE> { static constexpr VARTYPE vt = VT_R8; static DOUBLE& Of(VARIANT& v) { return v.dblVal; } };
// 16-bit integers in interfaces are Booleans.
template <> struct Scalar<VARIANT_BOOL> { static constexpr VARTYPE vt = VT_BOOL; static VARIANT_BOOL& Of(VARIANT& v) { return v.boolVal; } };
template <> struct Scalar<BSTR> { static constexpr VARTYPE vt = VT_BSTR; static BSTR& Of(VARIANT& v) { return v.bstrVal; } };

template <class T>
concept IsScalar = requires { Scalar<T>::vt; };
template <class T>
concept IsInterface = std::is_base_of_v<IUnknown, T>;

// The VT of a value of out-type T (for results and by-reference checks).
template <class T>
constexpr VARTYPE OutVt() {
    if constexpr (IsScalar<T>) return Scalar<T>::vt;
    else if constexpr (std::is_same_v<T, VARIANT>) return VT_VARIANT;
    else if constexpr (std::is_same_v<T, SAFEARRAY*>) return VT_ARRAY;
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<IDispatch, std::remove_pointer_t<T>>) return VT_DISPATCH;
    else return VT_UNKNOWN;
}

// Moves an out value into a VARIANT (which must be clear).
template <class T>
void StoreInto(VARIANT& dst, T& value) {
    if constexpr (IsScalar<T>) {
        dst.vt = Scalar<T>::vt;
        Scalar<T>::Of(dst) = value;
        if constexpr (std::is_same_v<T, BSTR>) value = nullptr;
    } else if constexpr (std::is_same_v<T, VARIANT>) {
        dst = value;
        VariantInit(&value);
    } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
        VARTYPE et = VT_EMPTY;
        if (value) SafeArrayGetVartype(value, &et);
        dst.vt = static_cast<VARTYPE>(VT_ARRAY | et);
        dst.parray = std::exchange(value, nullptr);
    } else {
        if constexpr (std::is_base_of_v<IDispatch, std::remove_pointer_t<T>>) {
            dst.vt = VT_DISPATCH;
            dst.pdispVal = std::exchange(value, nullptr);
        } else {
            dst.vt = VT_UNKNOWN;
            dst.punkVal = std::exchange(value, nullptr);
        }
    }
}

// Checks that `arg` can receive an out value of type T: a reference to a VARIANT or to T.
template <class T>
bool AcceptsOut(const VARIANT& arg) {
    if (!(arg.vt & VT_BYREF) || !arg.byref) return false;
    const VARTYPE base = arg.vt & ~VT_BYREF;
    if (base == VT_VARIANT) return true;
    if constexpr (std::is_same_v<T, SAFEARRAY*>) return (base & VT_ARRAY) != 0;
    else if constexpr (std::is_same_v<T, VARIANT>) return false;
    else if constexpr (std::is_pointer_v<T> && IsInterface<std::remove_pointer_t<T>>)
        // A dispatch slot only takes a dispatch interface: its owner calls IDispatch members.
        return base == VT_UNKNOWN || (base == VT_DISPATCH && std::is_base_of_v<IDispatch, std::remove_pointer_t<T>>);
    else return base == OutVt<T>();
}

// Writes an out value through a by-reference argument, freeing what it pointed at.
template <class T>
void WriteBack(VARIANT& arg, T& value) {
    const VARTYPE base = arg.vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        VariantClear(arg.pvarVal);
        StoreInto(*arg.pvarVal, value);
        return;
    }
    T* target = static_cast<T*>(arg.byref);
    FreeValue(*target);
    *target = value;
    if constexpr (!IsScalar<T> || std::is_same_v<T, BSTR>) {
        if constexpr (std::is_same_v<T, VARIANT>) VariantInit(&value);
        else value = nullptr;
    }
}

// In-argument holders: Load converts the caller's VARIANT; Pass hands the value to the call.
// An argument that already has the parameter's type (or is a reference to one) is taken as it
// is; only the others go through VariantChangeType.
template <class T, class = void>
struct In;

// The caller's value converted to `vt` (by-reference arguments read through).
inline HRESULT Converted(const VARIANT& src, VARTYPE vt, Variant& out) {
    HRESULT hr = VariantCopyInd(&out, &src);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&out, &out, 0, vt);
    return hr;
}

template <class T>
    requires(IsScalar<T> && !std::is_same_v<T, BSTR>)
struct In<T> {
    T value{};
    HRESULT Load(const VARIANT& src) {
        constexpr VARTYPE vt = Scalar<T>::vt;
        if (src.vt == vt) {
            value = Scalar<T>::Of(const_cast<VARIANT&>(src));
            return S_OK;
        }
        if (src.vt == (VT_BYREF | vt) && src.byref) {
            std::memcpy(&value, src.byref, sizeof value);
            return S_OK;
        }
        Variant v;
        const HRESULT hr = Converted(src, vt, v);
        if (SUCCEEDED(hr)) value = Scalar<T>::Of(v);
        return hr;
    }
    T Pass() { return value; }
};

template <>
struct In<BSTR> {
    BSTR value = nullptr;   // the caller's own text (the callee does not own an in-argument)
    BSTR owned = nullptr;   // or a converted one, freed here
    In() = default;
    In(const In&) = delete;
    In& operator=(const In&) = delete;
    ~In() {
        if (owned) SysFreeString(owned);
    }
    HRESULT Load(const VARIANT& src) {
        if (src.vt == VT_BSTR) {
            value = src.bstrVal;
            return S_OK;
        }
        if (src.vt == (VT_BYREF | VT_BSTR) && src.pbstrVal) {
            value = *src.pbstrVal;
            return S_OK;
        }
        Variant v;
        const HRESULT hr = Converted(src, VT_BSTR, v);
        if (SUCCEEDED(hr)) {
            value = owned = v.bstrVal;
            v.vt = VT_EMPTY;
        }
        return hr;
    }
    BSTR Pass() { return value; }
};

template <>
struct In<VARIANT> {
    Variant v;
    HRESULT Load(const VARIANT& src) { return VariantCopyInd(&v, &src); }
    VARIANT Pass() { return v; }   // the callee does not own an in-argument
};

template <>
struct In<SAFEARRAY*> {
    SAFEARRAY* p = nullptr;
    HRESULT Load(const VARIANT& src) {
        if (src.vt == (VT_BYREF | VT_VARIANT) && src.pvarVal) return Load(*src.pvarVal);
        if (!(src.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
        p = (src.vt & VT_BYREF) ? (src.pparray ? *src.pparray : nullptr) : src.parray;
        return S_OK;
    }
    SAFEARRAY* Pass() { return p; }
};

template <class I>
    requires IsInterface<I>
struct In<I*> {
    ComPtr<I> p;
    HRESULT Load(const VARIANT& src) {
        if (src.vt == (VT_BYREF | VT_VARIANT) && src.pvarVal) return Load(*src.pvarVal);
        IUnknown* unk = nullptr;
        switch (src.vt) {
            case VT_EMPTY: case VT_NULL: return S_OK;
            case VT_UNKNOWN: case VT_DISPATCH: unk = src.punkVal; break;
            case VT_UNKNOWN | VT_BYREF: case VT_DISPATCH | VT_BYREF: unk = src.ppunkVal ? *src.ppunkVal : nullptr; break;
            default: return DISP_E_TYPEMISMATCH;
        }
        if (!unk) return S_OK;
        HRESULT hr = unk->QueryInterface(I::iid, p.ReleaseAndGetVoidAddress());
        return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
    }
    I* Pass() { return p.Get(); }
};

// Out-argument holder (a pointer parameter T*).
template <class T>
struct Out {
    T value{};
    Out() {
        if constexpr (std::is_same_v<T, VARIANT>) VariantInit(&value);
    }
    ~Out() { FreeValue(value); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    T* Pass() { return &value; }
};

template <class P>
struct ParamTraits {   // an in-parameter of type P
    static constexpr bool out = false;
    using Holder = In<P>;
};
template <class T>
struct ParamTraits<T*> {
    static constexpr bool interfaceIn = IsInterface<T>;
    static constexpr bool out = !interfaceIn && !std::is_same_v<T, OLECHAR> && !std::is_same_v<T, SAFEARRAY>;
    using Holder = std::conditional_t<out, Out<T>, In<T*>>;
};

enum class Shape { Method, MethodRet, Get, Put };

template <auto M>
struct MemberTraits;

template <class C, class... A, HRESULT (C::*M)(A...)>
struct MemberTraits<M> {
    using Class = C;
    static constexpr std::size_t kArgs = sizeof...(A);

    template <Shape S>
    static HRESULT Invoke(void* self, DISPPARAMS* dp, VARIANT* result, UINT* argErr, VARTYPE resultVt) {
        constexpr bool hasRet = (S == Shape::MethodRet || S == Shape::Get) && kArgs > 0;
        constexpr std::size_t visible = hasRet ? kArgs - 1 : kArgs;
        if (dp->cArgs != visible) return DISP_E_BADPARAMCOUNT;
        std::tuple<typename ParamTraits<A>::Holder...> holders;
        HRESULT hr = Load(holders, dp, argErr, std::make_index_sequence<visible>{});
        if (FAILED(hr)) return hr;
        hr = std::apply([&](auto&... h) { return (static_cast<C*>(self)->*M)(h.Pass()...); }, holders);
        if (FAILED(hr)) return hr;
        WriteBackAll(holders, dp, std::make_index_sequence<visible>{});
        if constexpr (hasRet) {
            auto& ret = std::get<kArgs - 1>(holders);
            if (result) {
                if (result->vt != VT_EMPTY) VariantClear(result);
                StoreInto(*result, ret.value);
                if (resultVt != VT_EMPTY && result->vt != resultVt) {
                    if (resultVt == VT_DATE && result->vt == VT_R8) result->vt = VT_DATE;
                    else hr = VariantChangeType(result, result, 0, resultVt);
                }
            }
        }
        return hr;
    }

private:
    template <class Tuple, std::size_t... I>
    static HRESULT Load([[maybe_unused]] Tuple& holders, [[maybe_unused]] DISPPARAMS* dp,
                        [[maybe_unused]] UINT* argErr, std::index_sequence<I...>) {
        HRESULT hr = S_OK;
        ((SUCCEEDED(hr) ? (hr = LoadOne<I>(std::get<I>(holders), dp, argErr)) : hr), ...);
        return hr;
    }
    template <std::size_t I, class H>
    static HRESULT LoadOne(H& h, DISPPARAMS* dp, UINT* argErr) {
        const UINT pos = dp->cArgs - 1 - static_cast<UINT>(I);
        VARIANT& arg = dp->rgvarg[pos];
        using P = std::tuple_element_t<I, std::tuple<A...>>;
        HRESULT hr = S_OK;
        if constexpr (ParamTraits<P>::out) {
            using T = std::remove_pointer_t<P>;
            if constexpr (std::is_same_v<T, VARIANT>) {
                // A VARIANT* parameter: in/out through a reference, or an in value.
                if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal) hr = VariantCopy(&h.value, arg.pvarVal);
                else hr = VariantCopyInd(&h.value, &arg);
            } else if (!AcceptsOut<T>(arg)) {
                hr = DISP_E_TYPEMISMATCH;
            }
        } else {
            hr = h.Load(arg);
        }
        if (FAILED(hr) && argErr) *argErr = pos;
        return hr;
    }
    template <class Tuple, std::size_t... I>
    static void WriteBackAll([[maybe_unused]] Tuple& holders, [[maybe_unused]] DISPPARAMS* dp,
                             std::index_sequence<I...>) {
        (WriteBackOne<I>(std::get<I>(holders), dp), ...);
    }
    template <std::size_t I, class H>
    static void WriteBackOne(H& h, DISPPARAMS* dp) {
        using P = std::tuple_element_t<I, std::tuple<A...>>;
        if constexpr (ParamTraits<P>::out) {
            VARIANT& arg = dp->rgvarg[dp->cArgs - 1 - I];
            if constexpr (std::is_same_v<std::remove_pointer_t<P>, VARIANT>) {
                if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal) WriteBack(arg, h.value);
            } else if (arg.vt & VT_BYREF) {
                WriteBack(arg, h.value);
            }
        }
    }
};

}  // namespace disp

template <auto M>
DispMember Method(std::u16string_view name, DISPID id) {
    return {name, id, DispKind::Method, &disp::MemberTraits<M>::template Invoke<disp::Shape::Method>, VT_EMPTY};
}
template <auto M>
DispMember MethodRet(std::u16string_view name, DISPID id, VARTYPE resultVt = VT_EMPTY) {
    return {name, id, DispKind::Method, &disp::MemberTraits<M>::template Invoke<disp::Shape::MethodRet>, resultVt};
}
template <auto M>
DispMember Get(std::u16string_view name, DISPID id, VARTYPE resultVt = VT_EMPTY) {
    return {name, id, DispKind::Get, &disp::MemberTraits<M>::template Invoke<disp::Shape::Get>, resultVt};
}
template <auto M>
DispMember Put(std::u16string_view name, DISPID id) {
    return {name, id, DispKind::Put, &disp::MemberTraits<M>::template Invoke<disp::Shape::Put>, VT_EMPTY};
}
template <auto M>
DispMember PutRef(std::u16string_view name, DISPID id) {
    return {name, id, DispKind::PutRef, &disp::MemberTraits<M>::template Invoke<disp::Shape::Put>, VT_EMPTY};
}

// ---------------------------------------------------------------------------------------
// The IDispatch of a dual interface, served from DispatchTableFor(Iface*).

template <class Iface>
class DispatchImpl : public Iface {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return Table().GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return Table().Invoke(static_cast<Iface*>(this), id, flags, params, result, excep, argErr);
    }

private:
    static const DispatchTable& Table() {
        static const DispatchTable& table = DispatchTableFor(static_cast<Iface*>(nullptr));
        return table;
    }
};

// ---------------------------------------------------------------------------------------
// Client side: calling members by name.

// Looks a member up by name; DISP_E_UNKNOWNNAME when the object has none. A zero-terminated
// name (a literal) is handed to the object as it is; a string view is copied first, to give it
// its terminator.
HRESULT GetDispId(IDispatch* object, const OLECHAR* name, DISPID& id);
HRESULT GetDispId(IDispatch* object, std::u16string_view name, DISPID& id);
// Calls a member with arguments in their natural order (the first argument first). A
// property put passes its value as the one argument. The member's own failure comes back as
// its HRESULT (not as DISP_E_EXCEPTION), and what it said about it as the thread's error
// information (GetErrorInfo).
HRESULT InvokeByName(IDispatch* object, const OLECHAR* name, WORD flags, std::vector<Variant>& args,
                     Variant* result = nullptr);
HRESULT InvokeByName(IDispatch* object, std::u16string_view name, WORD flags, std::vector<Variant>& args,
                     Variant* result = nullptr);
HRESULT InvokeById(IDispatch* object, DISPID id, WORD flags, std::vector<Variant>& args, Variant* result = nullptr);
// A by-reference argument that points at `target` (for out arguments).
Variant ByRef(VARIANT& target);

// ---------------------------------------------------------------------------------------
// Event sinks implemented by clients: an object answering IDispatch and one event interface,
// calling a handler per dispatch identifier. A sink that is not free-threaded and is handed
// to Advise on a single-threaded apartment is called on that apartment's thread; a
// free-threaded sink (a server's inner sink) is called directly on the raising thread.

class EventSink final : public IDispatch {
public:
    using Handler = std::function<HRESULT(DISPPARAMS& params)>;

    // A new sink for `eventIid`, holding one reference for the caller.
    static ComPtr<EventSink> Create(const IID& eventIid, bool freeThreaded = false);
    // Adds (or replaces) the handler of one event.
    void On(DISPID id, Handler h);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override;
    using IUnknown::QueryInterface;
    HRESULT GetTypeInfoCount(UINT* p) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pp) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // Calls the handler of the event (S_OK when there is none).
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    EventSink(const IID& eventIid, bool freeThreaded) : m_eventIid(eventIid), m_freeThreaded(freeThreaded) {}
    ~EventSink() = default;
    std::atomic<LONG> m_refs{0};
    IID m_eventIid;
    bool m_freeThreaded;
    std::mutex m_mutex;
    std::vector<std::pair<DISPID, Handler>> m_handlers;
};

}  // namespace com
