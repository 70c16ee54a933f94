// The module of an in-process server: the class table, the class objects, the lock count and
// the four exported entry points.
//
//   static const com::ClassEntry kClasses[] = {
//       com::ClassEntry::Of<CCable>(CLSID_Cable, "Tallyworks", "Cable"),
//       ...
//   };
//   COM_SERVER_MODULE(kClasses, LIBID_Tallyworks, "Tallyworks")
//
// Registration writes, under HKEY_CLASSES_ROOT, for each class in table order:
//   <versioned ProgID>                  (default) = description, \CLSID (default) = {clsid}
//   <ProgID>                            (default) = description, \CLSID, \CurVer = versioned ProgID
//   CLSID\{clsid}                       (default) = description, replaced whole
//       \ProgID, \VersionIndependentProgID, \Programmable (key only),
//       \InprocServer32 (default) = the library's full path, ThreadingModel = "Free",
//       \TypeLib (default) = {libid}
// and then the type library: TypeLib\{libid}\<version> (default) = library name,
//   \0\linux64 (default) = the library's full path, \FLAGS (default) = "0".
// Unregistration removes the two ProgID keys and CLSID\{clsid} (never CLSID itself), then
// TypeLib\{libid}.
#pragma once

#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "com/object.h"
#include "com/unknown.h"

namespace com {

struct ClassEntry {
    const CLSID* clsid;
    const char* progId;           // version-independent, e.g. "Tallyworks.Cable"
    const char* versionedProgId;  // e.g. "Tallyworks.Cable.1"
    const char* description;      // e.g. "Cable Class"
    const char* threadingModel;   // "Free"
    ClassFactoryBase::Creator creator;

    template <class T>
    static constexpr ClassEntry Of(const CLSID& clsid, const char* progId, const char* versionedProgId,
                                   const char* description, const char* threadingModel = "Free") {
        return ClassEntry{&clsid, progId, versionedProgId, description, threadingModel, &CreateObject<T>};
    }
};

struct TypeLibInfo {
    const GUID* libid;
    const char* name;       // "Tallyworks"
    const char* version;    // "1.0"
};

class ServerModule : public ModuleBase {
public:
    // Any number of classes; each gets its class object on first demand.
    ServerModule(std::span<const ClassEntry> classes, TypeLibInfo typelib)
        : m_classes(classes), m_typelib(typelib), m_factories(classes.size(), nullptr) {}
    ~ServerModule();

    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
    HRESULT CanUnloadNow() const { return LockCount() == 0 ? S_OK : S_FALSE; }
    // `anchor` is an address inside the server library (it tells the library's full path).
    HRESULT RegisterServer(const void* anchor);
    HRESULT UnregisterServer();

    std::span<const ClassEntry> Classes() const { return m_classes; }

private:
    std::span<const ClassEntry> m_classes;
    TypeLibInfo m_typelib;
    std::mutex m_mutex;
    std::vector<ClassFactoryBase*> m_factories;   // one per class, in table order
};

// Registry writes shared by ServerModule and tools; `modulePath` goes into InprocServer32.
HRESULT RegisterClassKeys(const ClassEntry& e, const GUID* libid, const std::string& modulePath);
HRESULT UnregisterClassKeys(const ClassEntry& e);
HRESULT RegisterTypeLib(const TypeLibInfo& t, const std::string& modulePath);
HRESULT UnregisterTypeLib(const TypeLibInfo& t);
// The full path of the shared library that holds `address`.
std::string LibraryPathOf(const void* address);

}  // namespace com

#define COM_EXPORT extern "C" __attribute__((visibility("default")))

// Defines the module of a server library and its four exported entry points.
#define COM_SERVER_MODULE(classTable, libid, libName, libVersion)                                 \
    namespace {                                                                                   \
    com::ServerModule& ServerModuleInstance() {                                                   \
        static com::ServerModule m(classTable, com::TypeLibInfo{&(libid), libName, libVersion});  \
        return m;                                                                                 \
    }                                                                                             \
    }                                                                                             \
    com::ModuleBase& com::ThisModule() { return ServerModuleInstance(); }                         \
    COM_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {              \
        return ServerModuleInstance().GetClassObject(rclsid, riid, ppv);                          \
    }                                                                                             \
    COM_EXPORT HRESULT DllCanUnloadNow() { return ServerModuleInstance().CanUnloadNow(); }        \
    COM_EXPORT HRESULT DllRegisterServer() {                                                      \
        return ServerModuleInstance().RegisterServer(reinterpret_cast<const void*>(&DllCanUnloadNow)); \
    }    \
    COM_EXPORT HRESULT DllUnregisterServer() { return ServerModuleInstance().UnregisterServer(); }
