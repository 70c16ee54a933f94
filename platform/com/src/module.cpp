// Class factories, server modules and their registration.
#include "com/module.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "com/oleauto.h"
#include "registry/registry.h"

namespace com {

// The module of programs and of code outside any server (a server defines its own).
ModuleBase& ThisModule() {
    // Built on the first call, so it is ready whichever static initialiser asks for it first.
    static ModuleBase module;
    return module;
}

// ---------------------------------------------------------------------------------------
// Class factory

HRESULT ClassFactoryBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory || riid == IID_IAgileObject) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactoryBase::AddRef() {
    // The count and the module call change under one lock. Otherwise a thread going from 2 to 1
    // could unlock the module before another thread's matching Lock had been made.
    sys::CriticalSectionGuard g(m_lock);
    if (++m_refs == 2) m_module.Lock();   // a client holds the class object besides the module
    return static_cast<ULONG>(m_refs);
}

ULONG ClassFactoryBase::Release() {
    LONG n;
    {
        sys::CriticalSectionGuard g(m_lock);
        n = --m_refs;
        // Back to 1 means only the module's own reference is left, so the module is no longer held
        // by this factory's clients.
        if (n == 1) m_module.Unlock();
    }
    // The delete waits until the guard's scope has closed, because the lock is a member of the
    // object being destroyed.
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

HRESULT ClassFactoryBase::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An outer object must receive the inner object's own IUnknown, so aggregation is refused for
    // any other first interface.
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return m_creator(outer, riid, ppv);
}

HRESULT ClassFactoryBase::LockServer(BOOL lock) {
    if (lock) m_module.Lock();
    else m_module.Unlock();
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Server module

ServerModule::~ServerModule() {
    // Gives up the module's own reference on each factory; slots of classes nobody asked for are
    // still null.
    for (auto*& f : m_factories)
        if (f) std::exchange(f, nullptr)->Release();
}

// Slot i of m_factories belongs to entry i of m_classes. The factory is made on the first request
// for its class and shared by later ones, with the mutex keeping two threads from making it twice.
HRESULT ServerModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (std::size_t i = 0; i < m_classes.size(); ++i) {
        if (*m_classes[i].clsid != rclsid) continue;
        ClassFactoryBase* f;
        {
            std::lock_guard lk(m_mutex);
            if (!m_factories[i]) {
                auto* made = new (std::nothrow) ClassFactoryBase(m_classes[i].creator, *this);
                if (!made) return E_OUTOFMEMORY;
                made->AddRef();   // the module's own reference, kept until it ends
                m_factories[i] = made;
            }
            f = m_factories[i];
        }
        // The module's own reference keeps the factory alive after the mutex is released. A first
        // successful query takes the count from 1 to 2, which locks the module; an unsupported
        // interface leaves it at 1.
        return f->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The anchor is an address inside the server's library, from which the path to register is found.
// The first failure ends the work, and keys written before it stay.
HRESULT ServerModule::RegisterServer(const void* anchor) {
    const std::string path = LibraryPathOf(anchor);
    if (path.empty()) return SELFREG_E_CLASS;
    for (const auto& e : m_classes) {
        HRESULT hr = RegisterClassKeys(e, m_typelib.libid, path);
        if (FAILED(hr)) return hr;
    }
    return RegisterTypeLib(m_typelib, path);
}

HRESULT ServerModule::UnregisterServer() {
    HRESULT result = S_OK;
    for (const auto& e : m_classes) {
        HRESULT hr = UnregisterClassKeys(e);
        // Removal goes on past a failure so that as much as possible is cleared, and the first
        // error is the one reported.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    HRESULT hr = UnregisterTypeLib(m_typelib);
    return FAILED(result) ? result : hr;
}

// ---------------------------------------------------------------------------------------
// Registration keys

namespace {

HRESULT Check(reg::Status s) { return s == reg::Ok ? S_OK : SELFREG_E_CLASS; }

HRESULT SetDefault(const std::string& path, const std::string& value) {
    reg::Key k;
    if (reg::Key::Create(reg::Root::ClassesRoot, path, k) != reg::Ok) return SELFREG_E_CLASS;
    return Check(k.SetString("", value));
}

}  // namespace

HRESULT RegisterClassKeys(const ClassEntry& e, const GUID* libid, const std::string& modulePath) {
    const std::string clsid = GuidToString(*e.clsid);
    HRESULT hr = S_OK;
    // Once hr holds a failure, later steps do nothing, so the calls below can stand in a plain
    // list and the first error survives.
    auto step = [&](const std::string& path, const std::string& value) {
        if (SUCCEEDED(hr)) hr = SetDefault(path, value);
    };
    step(e.versionedProgId, e.description);
    step(std::string(e.versionedProgId) + "\\CLSID", clsid);
    step(e.progId, e.description);
    step(std::string(e.progId) + "\\CLSID", clsid);
    step(std::string(e.progId) + "\\CurVer", e.versionedProgId);
    // Leaving here keeps an existing class key untouched when the program identifiers could not be
    // written.
    if (FAILED(hr)) return hr;

    // The class key is replaced whole.
    const std::string key = "CLSID\\" + clsid;
    // Deleting first removes leftovers, such as a TypeLib subkey from an earlier registration when
    // libid is now null. A missing key is normal on a first registration.
    if (reg::Status s = reg::DeleteTree(reg::Root::ClassesRoot, key); s != reg::Ok && s != reg::FileNotFound)
        return SELFREG_E_CLASS;
    step(key, e.description);
    step(key + "\\ProgID", e.versionedProgId);
    step(key + "\\VersionIndependentProgID", e.progId);
    if (SUCCEEDED(hr)) {
        reg::Key k;
        // This key gets no value; its presence alone is the mark.
        hr = Check(reg::Key::Create(reg::Root::ClassesRoot, key + "\\Programmable", k));
    }
    step(key + "\\InprocServer32", modulePath);
    if (SUCCEEDED(hr)) {
        reg::Key k;
        // SetDefault keeps its key to itself, so the key is opened again to add the threading
        // model as a named value beside the module path.
        hr = Check(reg::Key::Open(reg::Root::ClassesRoot, key + "\\InprocServer32", k));
        if (SUCCEEDED(hr)) hr = Check(k.SetString("ThreadingModel", e.threadingModel));
    }
    if (libid) step(key + "\\TypeLib", GuidToString(*libid));
    return hr;
}

HRESULT UnregisterClassKeys(const ClassEntry& e) {
    HRESULT hr = S_OK;
    // All three trees are tried even after a failure. One that is already missing counts as
    // removed, so unregistering twice succeeds.
    for (std::string path : {std::string(e.versionedProgId), std::string(e.progId), "CLSID\\" + GuidToString(*e.clsid)}) {
        reg::Status s = reg::DeleteTree(reg::Root::ClassesRoot, path);
        if (s != reg::Ok && s != reg::FileNotFound && SUCCEEDED(hr)) hr = SELFREG_E_CLASS;
    }
    return hr;
}

HRESULT RegisterTypeLib(const TypeLibInfo& t, const std::string& modulePath) {
    // A null libid means the server has no type library, which counts as success.
    if (!t.libid) return S_OK;
    const std::string base = "TypeLib\\" + GuidToString(*t.libid) + "\\" + t.version;
    HRESULT hr = SetDefault(base, t.name);
    if (SUCCEEDED(hr)) hr = SetDefault(base + "\\0\\linux64", modulePath);
    if (SUCCEEDED(hr)) hr = SetDefault(base + "\\FLAGS", "0");
    return FAILED(hr) ? SELFREG_E_TYPELIB : S_OK;
}

HRESULT UnregisterTypeLib(const TypeLibInfo& t) {
    if (!t.libid) return S_OK;
    // The whole key of the library goes, with every version registered below it.
    reg::Status s = reg::DeleteTree(reg::Root::ClassesRoot, "TypeLib\\" + GuidToString(*t.libid));
    return (s == reg::Ok || s == reg::FileNotFound) ? S_OK : SELFREG_E_TYPELIB;
}

std::string LibraryPathOf(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    // The loader may report a relative name or a symbolic link; realpath turns it into an absolute
    // path that holds from any working directory. An empty result tells RegisterServer to fail
    // before it writes anything.
    if (!::realpath(info.dli_fname, resolved)) return {};
    return resolved;
}

}  // namespace com
