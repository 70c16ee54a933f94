// A registry of the benchmark's own, with the given servers registered in it, and the
// multithreaded apartment joined; made once per process.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "com/com.h"
#include "system/process.h"

namespace benchregistry {

inline void Ensure(const std::vector<std::string>& servers) {
    static const bool done = [&] {
        char tmpl[] = "/tmp/olts-bench-registry-XXXXXX";
        const char* dir = ::mkdtemp(tmpl);
        if (!dir) std::abort();
        ::setenv("OLTS_REGISTRY_DIR", dir, 1);
        std::vector<std::string> args{"/s"};
        args.insert(args.end(), servers.begin(), servers.end());
        int err = 0, code = -1;
        const pid_t pid = sys::StartProcess(REGSVR_PATH, args, err);
        if (pid < 0 || !sys::WaitProcess(pid, 60000, code) || code != 0) std::abort();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        return true;
    }();
    (void)done;
}

}  // namespace benchregistry
