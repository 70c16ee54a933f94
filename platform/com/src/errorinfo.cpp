// Per-thread error information.
#include <mutex>

#include "com/bstr.h"
#include "com/object.h"
#include "com/oleauto.h"

namespace {

class ErrorInfo : public com::ObjectRoot, public IErrorInfo, public ICreateErrorInfo {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IErrorInfo>, com::Iface<ICreateErrorInfo>>;

    HRESULT GetGUID(GUID* p) override {
        if (!p) return E_POINTER;
        std::lock_guard lk(m_mutex);
        *p = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* p) override { return Get(m_source, p); }
    HRESULT GetDescription(BSTR* p) override { return Get(m_description, p); }
    HRESULT GetHelpFile(BSTR* p) override { return Get(m_helpFile, p); }
    HRESULT GetHelpContext(DWORD* p) override {
        if (!p) return E_POINTER;
        std::lock_guard lk(m_mutex);
        *p = m_helpContext;
        return S_OK;
    }
    HRESULT SetGUID(REFGUID g) override {
        std::lock_guard lk(m_mutex);
        m_guid = g;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) override { return Set(m_source, s); }
    HRESULT SetDescription(LPOLESTR s) override { return Set(m_description, s); }
    HRESULT SetHelpFile(LPOLESTR s) override { return Set(m_helpFile, s); }
    HRESULT SetHelpContext(DWORD c) override {
        std::lock_guard lk(m_mutex);
        m_helpContext = c;
        return S_OK;
    }

private:
    HRESULT Get(const com::Bstr& b, BSTR* out) {
        std::lock_guard lk(m_mutex);
        return b.CopyTo(out);
    }
    HRESULT Set(com::Bstr& b, LPOLESTR s) {
        try {
            com::Bstr v(s);
            std::lock_guard lk(m_mutex);
            b = std::move(v);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    std::mutex m_mutex;
    GUID m_guid{};
    com::Bstr m_source, m_description, m_helpFile;
    DWORD m_helpContext = 0;
};

thread_local com::ComPtr<IErrorInfo> t_errorInfo;

}  // namespace

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
    t_errorInfo = perrinfo;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_POINTER;
    *pperrinfo = t_errorInfo.Detach();
    return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    return com::CreateObject<ErrorInfo>(nullptr, ICreateErrorInfo::iid, reinterpret_cast<void**>(pperrinfo));
}
