// Runs an outside program a test compares with (xmllint, xsltproc, ...) and gives its exit code.
//
//   EXPECT_EQ(testsupport::RunTool(XMLLINT_PATH, {"--noout", path}), 0);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/process.h"

namespace testsupport {

// `program` is an absolute path; -1, with a failure recorded in the running test, when it cannot
// be started or does not end within two minutes.
inline int RunTool(const char* program, const std::vector<std::string>& args) {
    int error = 0, code = -1;
    const pid_t pid = sys::StartProcess(program, args, error);
    if (pid < 0) {
        ADD_FAILURE() << program << " cannot be started: " << error;
        return -1;
    }
    if (!sys::WaitProcess(pid, 120000, code)) {
        ADD_FAILURE() << program << " did not end";
        return -1;
    }
    return code;
}

}  // namespace testsupport
