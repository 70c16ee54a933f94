// Apartments and creation of objects by class identifier.
#include "com/runtime.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "com/bstr.h"
#include "com/object.h"
#include "registry/registry.h"
#include "system/callqueue.h"
#include "system/files.h"

namespace {

// ---------------------------------------------------------------------------------------
// Apartments

struct ApartmentState {
    int initCount = 0;
    com::ApartmentKind kind = com::ApartmentKind::None;
    std::shared_ptr<sys::CallQueue> queue;
    std::function<void()> wakeHook;   // the thread's own: installed in every STA it begins
};
thread_local ApartmentState t_apartment;

// ---------------------------------------------------------------------------------------
// Class cache: the entry point of each class's library, and the class object it gave.
// Libraries are never unloaded, and a server keeps its class objects until it is unloaded,
// so a cached class object stays valid without a reference of ours (which would also keep
// the server from ever reporting that it could be unloaded).

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

struct ClassCache {
    std::shared_mutex mutex;
    std::unordered_map<CLSID, GetClassObjectFn, GuidHash> entryPoints;
    std::unordered_map<CLSID, IClassFactory*, GuidHash> factories;
    std::unordered_map<std::string, GetClassObjectFn> libraries;   // by path
};

ClassCache& Cache() {
    static ClassCache* c = new ClassCache();   // never destroyed: used until the process ends
    return *c;
}

// A library is loaded only when nobody else could have put it there or could replace it, as
// sys::OpenTrustedFile judges code to run: reached without another user's link or one others
// could replace, the file, its folder and every folder above belong to the user or root and
// nobody else may write them (a folder with the sticky bit is accepted, which keeps others from
// replacing our file). Nobody else can then change what the name leads to between the judgement
// and dlopen, which opens the library again by that name.
bool IsTrustedLibrary(const std::string& path) {
    int fd = -1;
    const int err = sys::OpenTrustedFile(path, fd);
    if (fd >= 0) ::close(fd);
    return err == 0;
}

HRESULT LoadEntryPoint(REFCLSID clsid, GetClassObjectFn& fn) {
    {
        std::shared_lock lk(Cache().mutex);
        auto it = Cache().entryPoints.find(clsid);
        if (it != Cache().entryPoints.end()) {
            fn = it->second;
            return S_OK;
        }
    }
    std::string path;
    if (reg::ReadString(reg::Root::ClassesRoot, "CLSID\\" + com::GuidToString(clsid) + "\\InprocServer32", "", path) !=
            reg::Ok ||
        path.empty())
        return REGDB_E_CLASSNOTREG;
    path = sys::NormalizePath(path);
    if (path.front() != '/') return E_ACCESSDENIED;   // only absolute library paths are loaded

    GetClassObjectFn entry = nullptr;
    {
        std::shared_lock lk(Cache().mutex);
        if (auto lib = Cache().libraries.find(path); lib != Cache().libraries.end()) entry = lib->second;
    }
    if (!entry) {
        // Loaded without the cache's lock: a library's start-up may itself create objects.
        if (::access(path.c_str(), F_OK) != 0) return CO_E_DLLNOTFOUND;
        if (!IsTrustedLibrary(path)) return E_ACCESSDENIED;
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return CO_E_DLLNOTFOUND;
        entry = reinterpret_cast<GetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
        if (!entry) return CO_E_ERRORINDLL;   // the library stays loaded, as every library does
    }
    std::unique_lock lk(Cache().mutex);
    fn = Cache().libraries.emplace(path, entry).first->second;
    Cache().entryPoints[clsid] = fn;
    return S_OK;
}

HRESULT CachedFactory(REFCLSID clsid, IClassFactory*& factory) {
    {
        std::shared_lock lk(Cache().mutex);
        auto it = Cache().factories.find(clsid);
        if (it != Cache().factories.end()) {
            factory = it->second;
            return S_OK;
        }
    }
    GetClassObjectFn fn = nullptr;
    HRESULT hr = LoadEntryPoint(clsid, fn);
    if (FAILED(hr)) return hr;
    IClassFactory* f = nullptr;
    hr = fn(clsid, IID_IClassFactory, reinterpret_cast<void**>(&f));
    if (FAILED(hr)) return hr;
    if (!f) return E_UNEXPECTED;
    {
        std::unique_lock lk(Cache().mutex);
        auto [it, inserted] = Cache().factories.emplace(clsid, f);
        factory = it->second;
    }
    f->Release();   // the server keeps its own reference for as long as it is loaded
    return S_OK;
}

bool IsInproc(DWORD ctx) { return (ctx & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) != 0; }

std::string ToUtf8(LPCOLESTR s) {
    if (!s) return {};
    std::u16string_view v(s);
    return com::Utf16ToUtf8(v);
}

}  // namespace

// -----------------------------------------------------------------------------------------

HRESULT CoInitializeEx(void*, DWORD dwCoInit) {
    auto& a = t_apartment;
    const auto want = (dwCoInit & COINIT_APARTMENTTHREADED) ? com::ApartmentKind::SingleThreaded
                                                            : com::ApartmentKind::MultiThreaded;
    if (a.initCount > 0) {
        if (a.kind != want) return RPC_E_CHANGED_MODE;
        ++a.initCount;
        return S_FALSE;
    }
    if (want == com::ApartmentKind::SingleThreaded) {
        a.queue = sys::CallQueue::CreateForCurrentThread();
        if (a.wakeHook) a.queue->SetWakeHook(a.wakeHook);
    }
    a.kind = want;
    a.initCount = 1;
    return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    auto& a = t_apartment;
    if (a.initCount == 0) return;
    if (--a.initCount > 0) return;
    if (a.kind == com::ApartmentKind::SingleThreaded) {
        a.queue.reset();
        sys::CallQueue::CloseCurrentThreadQueue();
    }
    a.kind = com::ApartmentKind::None;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsInproc(dwClsContext)) return REGDB_E_CLASSNOTREG;
    IClassFactory* factory = nullptr;
    HRESULT hr = CachedFactory(rclsid, factory);
    if (FAILED(hr)) return hr;
    return factory->QueryInterface(riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    if (!IsInproc(dwClsContext)) return REGDB_E_CLASSNOTREG;
    IClassFactory* factory = nullptr;
    HRESULT hr = CachedFactory(rclsid, factory);
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(pUnkOuter, riid, ppv);
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid) {
    if (!lpszProgID || !pclsid) return E_INVALIDARG;
    *pclsid = GUID_NULL;
    std::string progId = ToUtf8(lpszProgID);
    if (progId.empty() || progId.find('\\') != std::string::npos || progId.find('/') != std::string::npos)
        return CO_E_CLASSSTRING;
    // A ProgID names its class directly, or through CurVer (the version-independent form).
    for (int hop = 0; hop < 2; ++hop) {
        std::string text;
        if (reg::ReadString(reg::Root::ClassesRoot, progId + "\\CLSID", "", text) == reg::Ok) {
            return com::ParseGuid(text, *pclsid) ? S_OK : CO_E_CLASSSTRING;
        }
        if (reg::ReadString(reg::Root::ClassesRoot, progId + "\\CurVer", "", text) != reg::Ok || text.empty() ||
            text.find('\\') != std::string::npos)
            break;
        progId = text;
    }
    return CO_E_CLASSSTRING;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
    if (!lpsz || !pclsid) return E_INVALIDARG;
    std::string text = ToUtf8(lpsz);
    if (!text.empty() && text.front() == '{') {
        if (text.size() == 38 && com::ParseGuid(text, *pclsid)) return S_OK;
        *pclsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    std::string text;
    if (reg::ReadString(reg::Root::ClassesRoot, "CLSID\\" + com::GuidToString(clsid) + "\\ProgID", "", text) != reg::Ok)
        return REGDB_E_CLASSNOTREG;
    std::u16string u = com::Utf8ToUtf16(text);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((u.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, u.c_str(), (u.size() + 1) * sizeof(OLECHAR));
    *lplpszProgID = out;
    return S_OK;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    std::u16string s = com::GuidToU16String(rguid);
    if (!lpsz || cchMax < static_cast<int>(s.size()) + 1) return 0;
    std::memcpy(lpsz, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
    return static_cast<int>(s.size()) + 1;
}

HRESULT OleRun(IUnknown* pUnknown) {
    if (!pUnknown) return E_INVALIDARG;
    IRunnableObject* runnable = nullptr;
    if (FAILED(pUnknown->QueryInterface(IRunnableObject::iid, reinterpret_cast<void**>(&runnable))) || !runnable)
        return S_OK;   // an in-process object is running once it exists
    HRESULT hr = runnable->Run(nullptr);
    runnable->Release();
    return hr;
}

void CoFreeUnusedLibraries() {}

namespace com {

ApartmentKind CurrentApartment() { return t_apartment.kind; }

HRESULT SetApartmentWakeHook(std::function<void()> hook) {
    auto& a = t_apartment;
    if (hook && a.kind != ApartmentKind::SingleThreaded)
        return a.kind == ApartmentKind::None ? CO_E_NOTINITIALIZED : RPC_E_CHANGED_MODE;
    a.wakeHook = hook;
    if (a.queue) a.queue->SetWakeHook(std::move(hook));
    return S_OK;
}

std::size_t ServiceApartment() {
    auto* q = sys::CallQueue::Current();
    return q ? q->Service() : 0;
}

void ResetClassCache() {
    std::unique_lock lk(Cache().mutex);
    Cache().entryPoints.clear();
    Cache().factories.clear();
    Cache().libraries.clear();
}

// The queue of the calling thread when it is a single-threaded apartment.
std::shared_ptr<sys::CallQueue> CurrentStaQueue() {
    return t_apartment.kind == ApartmentKind::SingleThreaded ? t_apartment.queue : nullptr;
}

bool IsSameObject(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    ComPtr<IUnknown> ua, ub;
    if (FAILED(a->QueryInterface(IID_IUnknown, ua.ReleaseAndGetVoidAddress()))) return false;
    if (FAILED(b->QueryInterface(IID_IUnknown, ub.ReleaseAndGetVoidAddress()))) return false;
    return ua.Get() == ub.Get();
}

}  // namespace com
