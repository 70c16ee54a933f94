// Dispatch tables, late-bound calls and client event sinks.
#include "com/dispatch.h"

#include <algorithm>
#include <memory>

namespace com {

namespace {

char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool KindMatches(DispKind kind, WORD flags) {
    switch (kind) {
        case DispKind::Method: return (flags & DISPATCH_METHOD) != 0;
        case DispKind::Get: return (flags & DISPATCH_PROPERTYGET) != 0;
        case DispKind::Put: return (flags & DISPATCH_PROPERTYPUT) != 0;
        case DispKind::PutRef: return (flags & DISPATCH_PROPERTYPUTREF) != 0;
    }
    return false;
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

HRESULT DispatchTable::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
    if (!names || !ids) return E_POINTER;
    if (count == 0) return S_OK;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    const std::u16string_view name(names[0]);
    auto it = std::find_if(m_members.begin(), m_members.end(), [&](const DispMember& m) { return SameName(m.name, name); });
    if (it == m_members.end()) return DISP_E_UNKNOWNNAME;
    ids[0] = it->dispid;
    // Names of parameters are not known: named arguments are not supported.
    if (count > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
}

HRESULT DispatchTable::Invoke(void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* argErr) const {
    if (!params) return E_INVALIDARG;
    if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
    const bool anyWithId = std::any_of(m_members.begin(), m_members.end(), [&](const DispMember& m) { return m.dispid == id; });
    if (!anyWithId) return DISP_E_MEMBERNOTFOUND;

    const DispMember* member = nullptr;
    for (const auto& m : m_members)
        if (m.dispid == id && KindMatches(m.kind, flags)) {
            member = &m;
            break;
        }
    if (!member && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) {
        // An assignment finds the other kind of put when the member has only one.
        for (const auto& m : m_members)
            if (m.dispid == id && (m.kind == DispKind::Put || m.kind == DispKind::PutRef)) {
                member = &m;
                break;
            }
    }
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

HRESULT GetDispId(IDispatch* object, std::u16string_view name, DISPID& id) {
    if (!object) return E_POINTER;
    std::u16string copy(name);
    LPOLESTR names[] = {copy.data()};
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
}

HRESULT InvokeById(IDispatch* object, DISPID id, WORD flags, std::vector<Variant>& args, Variant* result) {
    if (!object) return E_POINTER;
    std::vector<VARIANT> reversed(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) reversed[args.size() - 1 - i] = args[i];   // shallow: args own
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS dp{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        dp.rgdispidNamedArgs = &putId;
        dp.cNamedArgs = 1;
    }
    EXCEPINFO ex{};
    UINT argErr = 0;
    Variant local;
    HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result ? result : &local, &ex, &argErr);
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

HRESULT InvokeByName(IDispatch* object, std::u16string_view name, WORD flags, std::vector<Variant>& args,
                     Variant* result) {
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = GetDispId(object, name, id);
    if (FAILED(hr)) return hr;
    return InvokeById(object, id, flags, args, result);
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
