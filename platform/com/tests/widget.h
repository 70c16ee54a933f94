// The classes of the test server, also compiled into the benchmarks (to compare creation
// through the runtime with a plain allocation of the same class).
#pragma once

#include <algorithm>

#include "testserver.h"

namespace comtest {

// A scriptable test object that keeps a number, a name and a flag, and sends change events through
// the connection point it owns. Interface methods that take an out pointer themselves check it
// first and return E_POINTER for null before touching any state.
class CWidget : public com::ObjectRoot,
                public com::DispatchImpl<IWidget>,
                public com::ConnectionPointContainerImpl,
                public com::SupportErrorInfoImpl<IWidget> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IWidget>, com::Iface<IDispatch, IWidget>,
                                         com::Iface<IConnectionPointContainer>, com::Iface<ISupportErrorInfo>>;

    // Bases are built before members, so the interface pointer given to m_events is already valid
    // here. The connection point is registered in the body, once it is fully constructed.
    CWidget() : m_events(Identity(), this, DWidgetEvents::iid) { AddConnectionPoint(&m_events); }
    void FinalRelease() { m_events.DisconnectAll(); }

    HRESULT get_Value(LONG* p) override {
        if (!p) return E_POINTER;
        *p = m_value;
        return S_OK;
    }
    HRESULT put_Value(LONG v) override {
        m_value = v;
        return S_OK;
    }
    HRESULT get_Name(BSTR* p) override { return m_name.CopyTo(p); }
    HRESULT put_Name(BSTR v) override {
        m_name = com::Bstr::Copy(v);
        return S_OK;
    }
    // The addition is done in DOUBLE, so it cannot overflow as a LONG would: 2147483647 + 1.0
    // gives 2147483648.0.
    HRESULT Add(LONG a, DOUBLE b, DOUBLE* r) override {
        if (!r) return E_POINTER;
        *r = a + b;
        return S_OK;
    }
    HRESULT MakeChild(IWidget** child) override {
        if (!child) return E_POINTER;
        HRESULT hr = com::CreateObject<CWidget>(child);
        // The child is touched only after creation succeeded. A parent holding 4 yields a child
        // holding 5, and later changes to either do not reach the other.
        if (SUCCEEDED(hr)) (*child)->put_Value(m_value + 1);
        return hr;
    }
    HRESULT get_Flag(VARIANT_BOOL* p) override {
        if (!p) return E_POINTER;
        *p = m_flag;
        return S_OK;
    }
    HRESULT put_Flag(VARIANT_BOOL v) override {
        // Any nonzero input is stored as VARIANT_TRUE, which is -1, so put_Flag(1) reads back as
        // -1.
        m_flag = v ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Only reads the other object through its interface; no pointer to it is kept after the call.
    HRESULT Adopt(IWidget* other, LONG* otherValue) override {
        if (!other || !otherValue) return E_POINTER;
        return other->get_Value(otherValue);
    }
    HRESULT Split(BSTR text, BSTR* head, LONG* length) override {
        if (!head || !length) return E_POINTER;
        // A null BSTR counts as the empty string. The length comes from the BSTR itself, so
        // embedded nulls count: "abc" gives length 3 and head "a", while empty text gives 0 and an
        // empty head.
        std::u16string_view t = text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
        *length = static_cast<LONG>(t.size());
        *head = SysAllocStringLen(t.data(), static_cast<UINT>(std::min<std::size_t>(t.size(), 1)));
        return S_OK;
    }
    HRESULT Fire(LONG value) override { return m_events.Fire(DISPID_Changed, {com::Variant(value)}); }

private:
    // Several bases derive from IUnknown, so a direct conversion would be ambiguous; going through
    // IWidget picks one fixed pointer.
    IUnknown* Identity() { return static_cast<IWidget*>(this); }
    LONG m_value = 0;
    com::Bstr m_name;
    VARIANT_BOOL m_flag = VARIANT_FALSE;
    com::ConnectionPoint m_events;
};

// A class whose construction always fails, for the creation path's failure branch.
class CFailing : public com::ObjectRoot, public IUnknown {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IUnknown>>;
    HRESULT FinalConstruct() { return E_ACCESSDENIED; }
};

}  // namespace comtest
