// The module of the driver server: one class, Probedrive, and the registration of the driver's
// settings.
#include <string>

#include "AccessCodes.h"
#include "Probedrive.h"
#include "com/module.h"

namespace {

const com::ClassEntry kClasses[] = {
    com::ClassEntry{&CLSID_Probedrive, "Quorvel.Probedrive.Probedrive", "Quorvel.Probedrive.Probedrive.1",
                    "Quorvel Probedrive Class", "Free", &com::CreateObject<probedrive::Probedrive>},
};

com::ServerModule& ServerModuleInstance() {
    static com::ServerModule module(kClasses, com::TypeLibInfo{&LIBID_Probedrive, "Probedrive", "1.0"});
    return module;
}

}  // namespace

com::ModuleBase& com::ThisModule() { return ServerModuleInstance(); }

COM_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return ServerModuleInstance().GetClassObject(rclsid, riid, ppv);
}

COM_EXPORT HRESULT DllCanUnloadNow() { return ServerModuleInstance().CanUnloadNow(); }

// Registers the class, then fills the access codes the registry lacks from the data file
// installed beside the server.
COM_EXPORT HRESULT DllRegisterServer() {
    const void* anchor = reinterpret_cast<const void*>(&DllCanUnloadNow);
    const HRESULT hr = ServerModuleInstance().RegisterServer(anchor);
    if (FAILED(hr)) return hr;
    std::string folder = com::LibraryPathOf(anchor);
    folder.resize(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
    return probedrive::InstallAccessCodes(folder) ? S_OK : SELFREG_E_CLASS;
}

COM_EXPORT HRESULT DllUnregisterServer() { return ServerModuleInstance().UnregisterServer(); }
