// Dispatch tables, late-bound calls and client event sinks.
#include "com/dispatch.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <memory>

namespace com {

namespace {

// A name is looked up by its head: its first eight characters (fewer when it is shorter, the
// rest zero), packed four to a word, read once. The hash is that of the head with bit 5 of every
// character cleared, so that both cases of a letter hash alike (the few other characters that
// then meet only cost a comparison); member names differ within their first eight characters,
// save the few that share a long prefix. Names are compared without regard to the case of ASCII
// letters: where two names differ, it may only be in bit 5, and only at a letter.
constexpr std::uint64_t kCaseBits = 0x0020002000200020ull;   // bit 5 of four characters

using Head = disp::NameHead;

// Stops at the terminator, so it never reads past the name. The words are built in registers.
inline Head ReadHead(const char16_t* s, std::size_t limit = 8) {
    std::uint64_t low = 0, high = 0;
    std::size_t n = 0;
    const std::size_t end = limit < 8 ? limit : 8;
#pragma GCC unroll 8
    for (; n < end; ++n) {
        const char16_t c = s[n];
        if (!c) break;
        const std::uint64_t placed = std::uint64_t{c} << (16 * (n & 3));
        if (n < 4)
            low |= placed;
        else
            high |= placed;
    }
    Head h;
    h.word[0] = low;
    h.word[1] = high;
    h.length = n;
    return h;
}

inline std::uint32_t HeadHash(const Head& h) {
    const std::uint64_t x = ((h.word[0] & ~kCaseBits) * 0x9E3779B97F4A7C15ull) ^ ((h.word[1] & ~kCaseBits) * 0xC2B2AE3D27D4EB4Full);
    return static_cast<std::uint32_t>(x >> 32) ^ static_cast<std::uint32_t>(x);
}

std::uint32_t IdHash(DISPID id) { return static_cast<std::uint32_t>(id) * 0x9E3779B1u; }

// The flag bit of each kind (flags are the four low bits).
WORD KindFlag(DispKind kind) { return static_cast<WORD>(kind); }

// A power of two at least twice `n`, so that every probe ends at an empty slot soon.
std::size_t TableSize(std::size_t n) {
    std::size_t size = 4;
    while (size < 2 * n) size *= 2;
    return size;
}

// The failure of a member as automation clients read it: its code, and the words of the error
// information it posted (what a late-bound client shows its user).
void FillExcepInfo(EXCEPINFO& ex, HRESULT hr) {
    ex = EXCEPINFO{};
    ex.scode = hr;
    IErrorInfo* raw = nullptr;
    if (GetErrorInfo(0, &raw) != S_OK || !raw) return;
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    if (FAILED(info->GetSource(&ex.bstrSource))) ex.bstrSource = nullptr;
    if (FAILED(info->GetDescription(&ex.bstrDescription))) ex.bstrDescription = nullptr;
    if (FAILED(info->GetHelpFile(&ex.bstrHelpFile))) ex.bstrHelpFile = nullptr;
    if (FAILED(info->GetHelpContext(&ex.dwHelpContext))) ex.dwHelpContext = 0;
}

// Gives the words of an EXCEPINFO back to the thread as its error information, so that the
// caller of a late-bound helper finds them where an early-bound caller would.
void RepostErrorInfo(const EXCEPINFO& ex) {
    if (!ex.bstrSource && !ex.bstrDescription && !ex.bstrHelpFile) return;
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create))) return;
    create->SetSource(ex.bstrSource);
    create->SetDescription(ex.bstrDescription);
    create->SetHelpFile(ex.bstrHelpFile);
    create->SetHelpContext(ex.dwHelpContext);
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.ReleaseAndGetVoidAddress()))) SetErrorInfo(0, info.Get());
}

}  // namespace

void DispatchTable::BuildIndexes() {
    for (const DispMember& m : m_members)
        if (m.name.empty() || m.name.size() > UINT16_MAX || m.name.find(u'\0') != std::u16string_view::npos)
            throw std::invalid_argument("a member name of a dispatch table is empty, too long or holds a zero");
    if (m_members.size() > static_cast<std::size_t>(INT16_MAX)) throw std::length_error("too many members in a dispatch table");
    m_names.assign(TableSize(m_members.size()), NameSlot{});
    m_ids.assign(TableSize(m_members.size()), IdSlot{});
    m_nameMask = m_names.size() - 1;
    m_idMask = m_ids.size() - 1;
    m_upper.clear();
    m_letters.clear();
    for (const DispMember& m : m_members)
        for (char16_t c : m.name) {
            const bool lower = c >= u'a' && c <= u'z', letter = lower || (c >= u'A' && c <= u'Z');
            m_upper.push_back(lower ? static_cast<char16_t>(c - 0x20) : c);
            m_letters.push_back(letter ? 0x20 : 0);
        }
    std::size_t offset = 0;
    for (std::size_t i = 0; i < m_members.size(); offset += m_members[i].name.size(), ++i) {
        const DispMember& m = m_members[i];
        const auto index = static_cast<std::int16_t>(i);
        const Head head = ReadHead(m_upper.data() + offset, m.name.size());
        const std::uint32_t h = HeadHash(head);
        for (std::size_t slot = h & m_nameMask;; slot = (slot + 1) & m_nameMask) {
            NameSlot& n = m_names[slot];
            if (n.member == kNone) {
                n.hash = h;
                n.member = index;
                n.length = static_cast<std::uint16_t>(m.name.size());
                n.offset = static_cast<std::uint32_t>(offset);
                n.dispid = m.dispid;
                n.head[0] = head.word[0];
                n.head[1] = head.word[1];
                // Zeros in the letters of a name's head are read as zeros (ReadHead stops at
                // them), so the mask is built from the flags themselves.
                for (std::size_t k = 0; k < std::min<std::size_t>(m.name.size(), 8); ++k)
                    if (m_letters[offset + k]) n.letters[k >> 2] |= kCaseBits & (0xFFFFull << (16 * (k & 3)));
                break;
            }
            if (n.hash == h && Matches(n, m.name.data(), ReadHead(m.name.data(), m.name.size()))) break;   // the first member keeps the name
        }
        for (std::size_t slot = IdHash(m.dispid) & m_idMask;; slot = (slot + 1) & m_idMask) {
            IdSlot& e = m_ids[slot];
            if (!e.used) {
                e.used = true;
                e.id = m.dispid;
            } else if (e.id != m.dispid) {
                continue;
            }
            // For every combination of flags, the first member in table order whose kind is
            // among them.
            for (unsigned flags = 1; flags < 16; ++flags)
                if (e.byFlags[flags] == kNone && (flags & KindFlag(m.kind))) e.byFlags[flags] = index;
            break;
        }
    }
    // An assignment finds the other kind of put when the member has only one.
    for (IdSlot& e : m_ids) {
        if (!e.used) continue;
        const std::int16_t put = e.byFlags[DISPATCH_PROPERTYPUT], putRef = e.byFlags[DISPATCH_PROPERTYPUTREF];
        const std::int16_t anyPut = put == kNone ? putRef : putRef == kNone ? put : std::min(put, putRef);
        for (unsigned flags = 1; flags < 16; ++flags)
            if (e.byFlags[flags] == kNone && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
                e.byFlags[flags] = anyPut;
    }
}

// `head` is the head of `name`, read by ReadHead.
inline bool DispatchTable::Matches(const NameSlot& n, const char16_t* name, const Head& head) const {
    if (((head.word[0] ^ n.head[0]) & ~n.letters[0]) | ((head.word[1] ^ n.head[1]) & ~n.letters[1])) return false;
    // The heads agree, zeros after a short name included: a name of fewer than eight
    // characters is found. A longer one goes on character by character; a shorter name
    // differs at its terminator, so nothing past it is read.
    if (n.length < 8) return true;
    const char16_t* upper = m_upper.data() + n.offset;
    const char16_t* letters = m_letters.data() + n.offset;
    for (std::size_t i = 8; i < n.length; ++i)
        if ((name[i] ^ upper[i]) & ~letters[i]) return false;
    return name[n.length] == 0;
}

HRESULT DispatchTable::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
    if (!names || !ids) return E_POINTER;
    if (count == 0) return S_OK;
    ids[0] = DISPID_UNKNOWN;
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const char16_t* name = names[0];
    if (!name) return DISP_E_UNKNOWNNAME;
    const Head head = ReadHead(name);
    const std::uint32_t h = HeadHash(head);
    for (std::size_t slot = h & m_nameMask;; slot = (slot + 1) & m_nameMask) {
        const NameSlot& n = m_names[slot];
        if (n.member == kNone) return DISP_E_UNKNOWNNAME;
        if (n.hash == h && Matches(n, name, head)) {
            ids[0] = n.dispid;
            break;
        }
    }
    // Names of parameters are not known: named arguments are not supported.
    return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

inline const DispMember* DispatchTable::Find(DISPID id, WORD flags) const {
    for (std::size_t slot = IdHash(id) & m_idMask;; slot = (slot + 1) & m_idMask) {
        const IdSlot& e = m_ids[slot];
        if (!e.used) return nullptr;
        if (e.id == id) {
            const std::int16_t chosen = e.byFlags[flags & 15];
            return chosen == kNone ? nullptr : &m_members[chosen];
        }
    }
}

HRESULT DispatchTable::Invoke(void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* argErr) const {
    if (!params) return E_INVALIDARG;
    if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
    const DispMember* member = Find(id, flags);
    if (!member) return DISP_E_MEMBERNOTFOUND;

    const bool put = member->kind == DispKind::Put || member->kind == DispKind::PutRef;
    if (params->cNamedArgs) {
        if (!put || params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_NONAMEDARGS;
    }
    // Whatever error information the thread holds is an earlier failure's, not this member's.
    SetErrorInfo(0, nullptr);
    HRESULT hr;
    try {
        hr = member->invoke(self, params, put ? nullptr : result, argErr, member->resultVt);
    } catch (const ComError& e) {
        hr = e.Error();
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    const bool conversionError = hr == DISP_E_TYPEMISMATCH || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_OVERFLOW ||
                                 hr == DISP_E_PARAMNOTFOUND;
    if (FAILED(hr) && excep && !conversionError) {
        FillExcepInfo(*excep, hr);
        return DISP_E_EXCEPTION;
    }
    return hr;
}

// ---------------------------------------------------------------------------------------

namespace {

// The two steps of a late-bound call, shared by the exported helpers (and inlined into them).
HRESULT LookUp(IDispatch* object, const OLECHAR* name, DISPID& id) {
    if (!object) return E_POINTER;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};   // GetIDsOfNames only reads it
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
}

HRESULT Call(IDispatch* object, DISPID id, WORD flags, std::vector<Variant>& args, Variant* result) {
    if (!object) return E_POINTER;
    // The arguments in reverse order, shallow (args own them), on the stack for the usual few.
    VARIANT onStack[8];
    std::unique_ptr<VARIANT[]> onHeap;
    VARIANT* reversed = onStack;
    if (args.size() > std::size(onStack)) {
        onHeap = std::make_unique<VARIANT[]>(args.size());
        reversed = onHeap.get();
    }
    for (std::size_t i = 0; i < args.size(); ++i) reversed[args.size() - 1 - i] = args[i];
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS dp{reversed, nullptr, static_cast<UINT>(args.size()), 0};
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        dp.rgdispidNamedArgs = &putId;
        dp.cNamedArgs = 1;
    }
    EXCEPINFO ex;   // what is read of it is set here; the rest only on a failure
    ex.bstrSource = ex.bstrDescription = ex.bstrHelpFile = nullptr;
    ex.pfnDeferredFillIn = nullptr;
    ex.scode = 0;
    UINT argErr = 0;
    HRESULT hr;
    if (result) {
        hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result, &ex, &argErr);
    } else {
        Variant discarded;
        hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, &discarded, &ex, &argErr);
    }
    if (hr == DISP_E_EXCEPTION) {
        if (ex.pfnDeferredFillIn) ex.pfnDeferredFillIn(&ex);
        hr = ex.scode ? ex.scode : E_FAIL;
        RepostErrorInfo(ex);
        SysFreeString(ex.bstrSource);
        SysFreeString(ex.bstrDescription);
        SysFreeString(ex.bstrHelpFile);
    }
    return hr;
}

}  // namespace

HRESULT GetDispId(IDispatch* object, const OLECHAR* name, DISPID& id) { return LookUp(object, name, id); }

HRESULT GetDispId(IDispatch* object, std::u16string_view name, DISPID& id) {
    const std::u16string terminated(name);
    return LookUp(object, terminated.c_str(), id);
}

HRESULT InvokeById(IDispatch* object, DISPID id, WORD flags, std::vector<Variant>& args, Variant* result) {
    return Call(object, id, flags, args, result);
}

HRESULT InvokeByName(IDispatch* object, const OLECHAR* name, WORD flags, std::vector<Variant>& args, Variant* result) {
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = LookUp(object, name, id);
    return FAILED(hr) ? hr : Call(object, id, flags, args, result);
}

HRESULT InvokeByName(IDispatch* object, std::u16string_view name, WORD flags, std::vector<Variant>& args,
                     Variant* result) {
    const std::u16string terminated(name);
    return InvokeByName(object, terminated.c_str(), flags, args, result);
}

Variant ByRef(VARIANT& target) {
    Variant v;
    if (target.vt & VT_BYREF) {
        static_cast<VARIANT&>(v) = target;
        return v;
    }
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = &target;
    return v;
}

// ---------------------------------------------------------------------------------------
// Event sinks

ComPtr<EventSink> EventSink::Create(const IID& eventIid, bool freeThreaded) {
    auto* p = new EventSink(eventIid, freeThreaded);
    ThisModule().Lock();
    return ComPtr<EventSink>(p);
}

ULONG EventSink::Release() {
    LONG n = --m_refs;
    if (n == 0) {
        delete this;
        ThisModule().Unlock();
    }
    return static_cast<ULONG>(n);
}

void EventSink::On(DISPID id, Handler h) {
    std::lock_guard lk(m_mutex);
    for (auto& e : m_handlers)
        if (e.first == id) {
            e.second = std::move(h);
            return;
        }
    m_handlers.emplace_back(id, std::move(h));
}

HRESULT EventSink::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_eventIid || (riid == IID_IAgileObject && m_freeThreaded)) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT EventSink::GetTypeInfoCount(UINT* p) {
    if (!p) return E_POINTER;
    *p = 0;
    return S_OK;
}

HRESULT EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    Handler h;
    {
        std::lock_guard lk(m_mutex);
        for (auto& e : m_handlers)
            if (e.first == id) h = e.second;
    }
    if (!h) return S_OK;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    try {
        return h(params ? *params : none);
    } catch (const ComError& e) {
        return e.Error();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace com
