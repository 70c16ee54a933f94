// Per-thread error information.
#include <mutex>
#include <utility>

#include "com/bstr.h"
#include "com/object.h"
#include "com/oleauto.h"

namespace {

// One object carries both the writing and the reading interface, so a caller can fill it through
// ICreateErrorInfo and then query it for the IErrorInfo that SetErrorInfo takes. The mutex guards
// all the fields, since the two sides may be used from different threads.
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
    // The string is copied out under the lock, so a concurrent Set cannot replace it halfway
    // through.
    HRESULT Get(const com::Bstr& b, BSTR* out) {
        std::lock_guard lk(m_mutex);
        return b.CopyTo(out);
    }
    HRESULT Set(com::Bstr& b, LPOLESTR s) {
        try {
            // The new string is built before the lock is taken, which keeps the allocation outside
            // it; if that throws, the old value stays in place.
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

// The thread's error information, with the thread's reference. A plain pointer, so that
// reaching it costs no initialisation check: every late-bound call clears it. What it holds
// when the thread ends is released then, by a second object made when the first one is stored.
constinit thread_local IErrorInfo* t_errorInfo = nullptr;
struct ReleasedAtThreadEnd {
    ~ReleasedAtThreadEnd() {
        // The slot is emptied before Release, so code run by the object's destructor finds no
        // error information instead of a dying pointer.
        if (IErrorInfo* p = std::exchange(t_errorInfo, nullptr)) p->Release();
    }
};
thread_local ReleasedAtThreadEnd t_releasedAtThreadEnd;

}  // namespace

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
    // Clearing an empty slot ends here, without touching the clean-up object.
    if (!perrinfo && !t_errorInfo) return S_OK;
    if (perrinfo) {
        // Naming the thread-local object makes this thread construct it and register its
        // destructor. Without this use, whatever the slot holds at thread end would not be
        // released.
        [[maybe_unused]] auto& made = t_releasedAtThreadEnd;
        perrinfo->AddRef();
    }
    // The new object was referenced above before the old one is released, so storing the same
    // object again cannot destroy it.
    if (IErrorInfo* old = std::exchange(t_errorInfo, perrinfo)) old->Release();
    return S_OK;
}

// The thread's reference passes to the caller, hence no AddRef, and the slot is left empty. A
// second call in a row therefore gives null and S_FALSE.
HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_POINTER;
    *pperrinfo = std::exchange(t_errorInfo, nullptr);
    return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    return com::CreateObject<ErrorInfo>(nullptr, ICreateErrorInfo::iid, reinterpret_cast<void**>(pperrinfo));
}
