/*
 * Runs the current test again in a second process, using the same program and a filter that names
 * just that test, so that part of its body can run in another role or without root's powers.
 * StartChild puts the role into the environment, ChildRole reads it back in the child, and the
 * test's body branches on it. When root asks for an unprivileged child, setpriv starts the program
 * with unused ids and a readable copy of the registry folder. WaitChild gives the exit code and
 * kills a child that passes its limit.
 */
#include "testsupport/test_child.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "system/process.h"
#include "system/sync.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRoleVariable = "OLTS_TEST_CHILD_ROLE";
constexpr const char* kUnprivilegedRole = "unprivileged";

bool IsRoot() { return ::geteuid() == 0; }

std::string ThisProgram() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).string();
}

std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

std::string Setpriv() {
    for (const char* p : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// The highest id below nobody's that names no user and no group.
std::pair<uid_t, gid_t> FindUnusedIds() {
    // The same number must be free as a user and as a group: if 65533 names a group, 65532 is
    // tried next, down to 1001. With none free, 65533 is used all the same.
    for (unsigned id = 65533; id > 1000; --id) {
        if (!::getpwuid(id) && !::getgrgid(id)) return {static_cast<uid_t>(id), static_cast<gid_t>(id)};
    }
    return {65533, 65533};
}

const std::pair<uid_t, gid_t>& UnusedIds() {
    // Looked up once, so planted files and the children started later have the same ids.
    static const std::pair<uid_t, gid_t> ids = FindUnusedIds();
    return ids;
}

// The build's registry folder is root's alone (0700): an unprivileged child gets a copy that
// everyone may read, owned by root and so still trusted. Made once, removed at exit.
std::string g_registryCopy;

void RemoveRegistryCopy() {
    std::error_code ec;
    if (!g_registryCopy.empty()) fs::remove_all(g_registryCopy, ec);
}

std::string ReadableRegistry() {
    static std::once_flag once;
    // Tried once: if the copy's folder could not be made, later calls get an empty string too.
    std::call_once(once, [] {
        const char* dir = std::getenv("OLTS_REGISTRY_DIR");
        if (!dir || !*dir) return;
        char pattern[] = "/tmp/olts-test-registry-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        g_registryCopy = pattern;
        // Registered before the copying, so a half-made copy is removed too.
        std::atexit(RemoveRegistryCopy);
        ::chmod(pattern, 0755);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            if (!e.is_regular_file(ec)) continue;
            const fs::path to = g_registryCopy / e.path().filename();
            if (fs::copy_file(e.path(), to, ec)) ::chmod(to.c_str(), 0644);
        }
    });
    return g_registryCopy;
}

}  // namespace

std::string ChildRole() {
    const char* role = std::getenv(kRoleVariable);
    return role ? role : "";
}

uid_t UnprivilegedUid() { return UnusedIds().first; }
gid_t UnprivilegedGid() { return UnusedIds().second; }

pid_t StartChild(const ChildOptions& options) {
    const std::string program = ThisProgram();
    const std::string test = CurrentTestName();
    if (program.empty() || test.empty()) {
        ADD_FAILURE() << "a test child is started from a running test";
        return -1;
    }
    std::string executable = program;
    std::vector<std::string> args;
    sys::ProcessOptions spawn;
    spawn.extraEnv = options.env;
    spawn.extraEnv.push_back(std::string(kRoleVariable) + "=" + options.role);
    if (options.unprivileged && IsRoot()) {
        executable = Setpriv();
        if (executable.empty()) {
            ADD_FAILURE() << "setpriv (util-linux) is needed to run a test without root's powers";
            return -1;
        }
        // The groups 10 and 20 give --groups=10,20 and an empty list gives --clear-groups, so
        // root's own extra groups don't stay with the child.
        std::string groups;
        for (gid_t g : options.groups) groups += (groups.empty() ? "" : ",") + std::to_string(g);
        // The words after -- are the command setpriv runs, so the filter appended below reaches
        // the test program with or without setpriv.
        args = {"--reuid=" + std::to_string(UnprivilegedUid()),
                "--regid=" + std::to_string(options.group.value_or(UnprivilegedGid())),
                groups.empty() ? std::string("--clear-groups") : "--groups=" + groups, "--inh-caps=-all", "--",
                program};
        if (const std::string registry = ReadableRegistry(); !registry.empty())
            spawn.extraEnv.push_back("OLTS_REGISTRY_DIR=" + registry);
    }
    args.push_back("--gtest_filter=" + test);
    int error = 0;
    const pid_t pid = sys::StartProcess(executable, args, error, spawn);
    if (pid < 0) ADD_FAILURE() << "cannot start the test child: error " << error;
    return pid;
}

int WaitChild(pid_t pid, std::chrono::seconds limit) {
    int code = -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    if (sys::WaitProcess(pid, static_cast<std::uint32_t>(ms), code)) return code;
    ::kill(pid, SIGKILL);
    // SIGKILL can't be caught or ignored, so this wait needs no limit.
    sys::WaitProcess(pid, sys::kInfinite, code);
    ADD_FAILURE() << "the test child did not end within " << limit.count() << " s";
    return -1;
}

int ExchangeNamesWhileChildRuns(const std::string& a, const std::string& b, pid_t child,
                                std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int code = -1;
    while (!sys::WaitProcess(child, 0, code)) {
        // A limit of 0 s makes WaitChild kill the child and report it, unless it has just ended.
        if (std::chrono::steady_clock::now() > deadline) return WaitChild(child, std::chrono::seconds(0));
        if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
            ADD_FAILURE() << "cannot exchange " << a << " and " << b << ": errno " << errno;
            return WaitChild(child);
        }
    }
    return code;
}

// False means the rest of the test runs in this process; true means a child ran it, or could not
// be started and the failure is reported, so the caller returns.
bool RanRestUnprivileged() {
    // The role test stops the child from starting a child of its own.
    if (!IsRoot() || ChildRole() == kUnprivilegedRole) return false;
    ChildOptions options;
    options.role = kUnprivilegedRole;
    options.unprivileged = true;
    const pid_t pid = StartChild(options);
    if (pid < 0) return true;
    EXPECT_EQ(WaitChild(pid), 0) << "the part of the test run as uid " << UnprivilegedUid()
                                 << " failed (its output is above)";
    return true;
}

}  // namespace testsupport
