// A registry of a test or benchmark program's own, for programs that create the link and driver
// servers as their clients do (by class identifier) and map COM ports to the handheld peer: a
// folder the process's registry lives in, with the servers registered in it as an installation
// registers them.
#pragma once

#include <stdlib.h>

#include <initializer_list>
#include <string>

#include "system/process.h"

namespace peer {

// A new folder "/tmp/<prefix>-XXXXXX"; empty when none could be made.
inline std::string MakeTempFolder(const std::string& prefix) {
    std::string path = "/tmp/" + prefix + "-XXXXXX";
    return ::mkdtemp(path.data()) ? path : std::string();
}

// Points the process's registry at `folder` (OLTS_REGISTRY_DIR) and registers each server in it
// with `regsvr /s`. Empty when all went well, else what failed (the folder, or the server).
inline std::string RegisterServersIn(const std::string& folder, const char* regsvr,
                                     std::initializer_list<const char*> servers) {
    if (folder.empty()) return "no registry folder";
    ::setenv("OLTS_REGISTRY_DIR", folder.c_str(), 1);
    for (const char* server : servers) {
        int error = 0, code = -1;
        const pid_t pid = sys::StartProcess(regsvr, {"/s", server}, error);
        if (pid <= 0 || !sys::WaitProcess(pid, 60000, code) || code != 0) return server;
    }
    return {};
}

}  // namespace peer
