// Children of a test: the running test program started again, filtered to the running test,
// with a role that tells the test which part to play. Tests of permissions use it to run as a
// user without root's powers (CI runs as root, and root may write anything); tests between
// processes use it to have a second process of their own.
//
//   TEST_F(Files, ReadOnlyFolderIsRefused) {
//       if (testsupport::RanRestUnprivileged()) return;   // the parent: the child has run it
//       ... what must hold for an ordinary user ...
//   }
//
//   TEST_F(Locks, HeldByAnotherProcess) {
//       if (testsupport::ChildRole() == "holder") { ... hold it ...; return; }
//       const pid_t child = testsupport::StartChild({.role = "holder"});
//       ...
//       EXPECT_EQ(testsupport::WaitChild(child), 0);
//   }
//
// A child writes its test output to the parent's standard output and error; its gtest failures
// make its exit code non-zero.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildOptions {
    // What the child does; ChildRole() answers it there.
    std::string role = "child";
    // More environment entries "NAME=value" for the child.
    std::vector<std::string> env;
    // When this process is root, the child runs as an unused user and group (UnprivilegedUid(),
    // UnprivilegedGid()) with no capability and no supplementary group but `groups`, through
    // setpriv; it reads the build's registry from a copy that it may read. A process that is not
    // root already has no such powers: its child runs as itself.
    bool unprivileged = false;
    std::vector<gid_t> groups;
    // With `unprivileged`, the child's group instead of UnprivilegedGid().
    std::optional<gid_t> group;
};

// The role this process was started with; empty when the test runner started it.
std::string ChildRole();

// Starts the child; -1 (with a failure recorded in the running test) when it cannot.
pid_t StartChild(const ChildOptions& options = {});

// Waits for a child at most `limit` and gives its exit code (128 + the signal that ended it);
// a child still running then is killed, and -1 is given with a failure recorded.
int WaitChild(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60));

// Exchanges the names `a` and `b` (both must exist) again and again while the child runs, to put
// a file of another kind under a name at any moment of the child's work; gives the child's exit
// code as WaitChild does.
int ExchangeNamesWhileChildRuns(const std::string& a, const std::string& b, pid_t child,
                                std::chrono::seconds limit = std::chrono::seconds(60));

// The rest of the running test runs without root's powers. In a process that is root: runs
// the test again in an unprivileged child, records a failure unless the child passes, and
// answers true (the caller returns). In that child, and in a process that is not root: answers
// false, and the rest of the test runs here.
bool RanRestUnprivileged();

uid_t UnprivilegedUid();
gid_t UnprivilegedGid();

}  // namespace testsupport
