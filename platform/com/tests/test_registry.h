// A temporary registry for one test program, with the test server registered into it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "system/process.h"

namespace comtest {

inline const std::string& TempRegistry() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/olts-comtest-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        return std::string(d ? d : "");
    }();
    return dir;
}

// Runs the registration command on the test server in the temporary registry.
inline int RunRegsvr(bool unregister) {
    std::vector<std::string> args;
    if (unregister) args.push_back("/u");
    args.push_back("/s");
    args.push_back(COM_TESTSERVER_PATH);
    int err = 0, code = -1;
    sys::ProcessOptions opt;
    opt.extraEnv.push_back("OLTS_REGISTRY_DIR=" + TempRegistry());
    pid_t pid = sys::StartProcess(REGSVR_PATH, args, err, opt);
    if (pid < 0 || !sys::WaitProcess(pid, 60000, code)) return -1;
    return code;
}

class RegistryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_FALSE(TempRegistry().empty());
        ::setenv("OLTS_REGISTRY_DIR", TempRegistry().c_str(), 1);
        ASSERT_EQ(RunRegsvr(false), 0);
    }
    void TearDown() override { std::filesystem::remove_all(TempRegistry()); }
};

}  // namespace comtest
