// regsvr: registers (or, with /u, unregisters) an in-process component server.
//
//   regsvr [/u] [/s] <library>...
//
// The library is loaded by its absolute path and its DllRegisterServer (DllUnregisterServer)
// is called; the registry written is the one of this process (OLTS_REGISTRY_DIR when set).
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "com/types.h"
#include "registry/registry.h"

namespace {

bool IsSwitch(const char* a, const char* name) { return (a[0] == '/' || a[0] == '-') && strcasecmp(a + 1, name) == 0; }

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false, silent = false;
    std::vector<std::string> libraries;
    for (int i = 1; i < argc; ++i) {
        if (IsSwitch(argv[i], "u")) unregister = true;
        else if (IsSwitch(argv[i], "s")) silent = true;
        else libraries.emplace_back(argv[i]);
    }
    if (libraries.empty()) {
        std::fprintf(stderr, "usage: regsvr [/u] [/s] <library>...\n");
        return 2;
    }
    int failures = 0;
    for (const auto& lib : libraries) {
        char resolved[PATH_MAX];
        if (!::realpath(lib.c_str(), resolved)) {
            std::fprintf(stderr, "regsvr: %s: %s\n", lib.c_str(), std::strerror(errno));
            ++failures;
            continue;
        }
        void* handle = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "regsvr: cannot load %s: %s\n", resolved, ::dlerror());
            ++failures;
            continue;
        }
        const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
        auto fn = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, entry));
        if (!fn) {
            std::fprintf(stderr, "regsvr: %s has no %s\n", resolved, entry);
            ++failures;
            continue;
        }
        const HRESULT hr = fn();
        if (FAILED(hr)) {
            std::fprintf(stderr, "regsvr: %s of %s failed: 0x%08X\n", entry, resolved, static_cast<unsigned>(hr));
            ++failures;
        } else if (!silent) {
            std::printf("%s %s in %s\n", unregister ? "Unregistered" : "Registered", resolved,
                        reg::RegistryFolder().c_str());
        }
        // The library stays loaded until the process ends, as every component library does.
    }
    return failures ? 1 : 0;
}
