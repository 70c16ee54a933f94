// Small pieces shared by the Tallyworks tests: a base for the COM objects the tests make
// themselves, the ANSI code page pinned for one test, and the local time as an OLE date.
#pragma once

#include <gtest/gtest.h>

#include <atomic>

#include "com/oleauto.h"
#include "com/types.h"
#include "com/unknown.h"
#include "system/codepage.h"

namespace tallytest {

// IUnknown and IDispatch of a test object that implements the dual interface `Interface`: it
// answers IUnknown, IDispatch and `Interface`, starts with one reference (take it with
// ComPtr::Attach), deletes itself at the last Release and serves no late binding.
template <class Interface>
class TestObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != Interface::iid) return E_NOINTERFACE;
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        const LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    using IUnknown::QueryInterface;

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

protected:
    TestObject() = default;
    virtual ~TestObject() = default;

private:
    std::atomic<LONG> m_refs{1};
};

// Pins the ANSI code page while it lives; the process default comes back afterwards.
class AnsiCodePage {
public:
    explicit AnsiCodePage(const char* name) { EXPECT_TRUE(sys::SetAnsiCodePage(name)) << name; }
    ~AnsiCodePage() { sys::SetAnsiCodePage(""); }
    AnsiCodePage(const AnsiCodePage&) = delete;
    AnsiCodePage& operator=(const AnsiCodePage&) = delete;
};

// The local time now as an OLE date, milliseconds included.
inline DATE Now() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    DATE d = 0;
    SystemTimeToVariantTime(&st, &d);
    return d + st.wMilliseconds / 86400000.0;
}

}  // namespace tallytest
