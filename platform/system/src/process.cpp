// Starting programs with posix_spawn: an absolute path (or a descriptor of the file), an
// argument vector, no shell, no search of PATH. The child gets only descriptors 0-2 (and a script
// started from a descriptor its own file, for its interpreter), default signal dispositions and
// an empty signal mask.
//
// Detached children are reaped by a small thread per child that blocks in waitpid for that
// pid alone, so they never stay zombies and no SIGCHLD handler (process-wide, and easily
// disturbed by other code) is needed.

#include "system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "system/sync.h"

extern char** environ;

namespace sys {
namespace {

bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// The name of a descriptor's own link, by which a program open at it is run.
std::string SelfLink(int fd) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return self;
}

// Whether the regular file open at `fd` (any descriptor, O_PATH too) is a script: it starts with
// "#!", read through the descriptor's own link. A file this user may not read is none (nor could
// an interpreter read it).
bool IsScript(int fd) {
    int readable;
    do {
        readable = ::open(SelfLink(fd).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (readable < 0 && errno == EINTR);
    if (readable < 0) return false;
    char head[2] = {};
    ssize_t n;
    do {
        n = ::pread(readable, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    ::close(readable);
    return n == 2 && head[0] == '#' && head[1] == '!';
}

std::string_view EnvName(std::string_view entry) {
    auto eq = entry.find('=');
    return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

class SpawnSetup {
public:
    SpawnSetup() {
        m_okActions = posix_spawn_file_actions_init(&m_actions) == 0;
        m_okAttr = posix_spawnattr_init(&m_attr) == 0;
    }
    ~SpawnSetup() {
        if (m_okActions) posix_spawn_file_actions_destroy(&m_actions);
        if (m_okAttr) posix_spawnattr_destroy(&m_attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // `program`: the lowest descriptor above 2 that was free (close-on-exec), on which the child
    // runs the program: every other descriptor above 2 is closed, and this one goes at the exec
    // too unless `inherited` (a script, whose interpreter opens it again by its link's name); or
    // -1.
    int Prepare(const std::string& workingDir, int program = -1, bool inherited = false) {
        if (!m_okActions || !m_okAttr) return ENOMEM;
        if (!workingDir.empty()) {
            if (int e = posix_spawn_file_actions_addchdir_np(&m_actions, workingDir.c_str())) return e;
        }
        int firstClosed = 3;
        if (program >= 0) {
            for (int fd = 3; fd < program; ++fd)
                if (int e = posix_spawn_file_actions_addclose(&m_actions, fd)) return e;
            // dup2 of a descriptor onto itself clears its close-on-exec flag in the child.
            if (inherited)
                if (int e = posix_spawn_file_actions_adddup2(&m_actions, program, program)) return e;
            firstClosed = program + 1;
        }
        // Descriptors are opened close-on-exec throughout; this also covers any opened by
        // other libraries without that flag.
        if (int e = posix_spawn_file_actions_addclosefrom_np(&m_actions, firstClosed)) return e;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int e = posix_spawnattr_setsigmask(&m_attr, &none)) return e;
        if (int e = posix_spawnattr_setsigdefault(&m_attr, &all)) return e;
        return posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    posix_spawn_file_actions_t* Actions() { return &m_actions; }
    posix_spawnattr_t* Attr() { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attr;
    bool m_okActions = false;
    bool m_okAttr = false;
};

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);   // as a shell reports it
    return -1;
}

// True (with the exit code) when the child has ended and was reaped; false while it runs.
// -1: waitpid failed (errno set).
int TryReap(pid_t pid, int& exitCode) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0) return 0;
    exitCode = ExitCodeOf(status);
    return 1;
}

}  // namespace

namespace {

// Starts `execPath` with argv[0] `program`; `programFd` (or -1) is the descriptor the child runs
// it from (see SpawnSetup::Prepare).
pid_t Spawn(const std::string& execPath, const std::string& program, int programFd, bool inherited,
            const std::vector<std::string>& args, int& error, const ProcessOptions& options) {
    if (!options.workingDir.empty() && (options.workingDir.front() != '/' || HasNul(options.workingDir))) {
        error = EINVAL;
        return -1;
    }
    for (const auto& a : args) {
        if (HasNul(a)) {
            error = EINVAL;
            return -1;
        }
    }
    for (const auto& e : options.extraEnv) {
        if (HasNul(e) || e.find('=') == std::string::npos || EnvName(e).empty()) {
            error = EINVAL;
            return -1;
        }
    }

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The caller's environment, with the extra entries replacing any of the same name.
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const auto& x : options.extraEnv)
            if (EnvName(*e) == EnvName(x)) replaced = true;
        if (!replaced) envp.push_back(*e);
    }
    for (const auto& x : options.extraEnv) envp.push_back(const_cast<char*>(x.c_str()));
    envp.push_back(nullptr);

    SpawnSetup setup;
    if (int e = setup.Prepare(options.workingDir, programFd, inherited)) {
        error = e;
        return -1;
    }
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is used as given, never searched for. glibc
    // reports a failed exec (ENOENT, EACCES, ENOEXEC) or chdir as the result here.
    int rc = ::posix_spawn(&pid, execPath.c_str(), setup.Actions(), setup.Attr(), argv.data(), envp.data());
    if (rc != 0) {
        error = rc;
        return -1;
    }
    if (options.detached) {
        try {
            std::thread([pid] {
                int status;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (...) {
            // No thread could be made: the child still runs and is reaped at our exit.
        }
    }
    return pid;
}

}  // namespace

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args, int& error,
                   const ProcessOptions& options) {
    error = 0;
    if (program.empty() || program.front() != '/' || HasNul(program)) {
        error = EINVAL;
        return -1;
    }
    return Spawn(program, program, -1, false, args, error, options);
}

pid_t StartProcessFromFile(int programFd, const std::string& name, const std::vector<std::string>& args,
                           int& error, const ProcessOptions& options) {
    error = 0;
    if (HasNul(name)) {
        error = EINVAL;
        return -1;
    }
    // Only a regular file runs (exec refuses anything else): nothing else is opened to look at.
    struct stat st {};
    if (::fstat(programFd, &st) != 0) {
        error = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = EACCES;
        return -1;
    }
    // The lowest free number above 2, so that the child closes every other one below it; closed
    // here once the child has run.
    const int copy = ::fcntl(programFd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        error = errno;
        return -1;
    }
    const pid_t pid = Spawn(SelfLink(copy), name, copy, IsScript(copy), args, error, options);
    ::close(copy);
    return pid;
}

bool WaitProcess(pid_t pid, std::uint32_t timeoutMs, int& exitCode) {
    if (pid <= 0) {
        errno = EINVAL;
        return false;
    }
    int r = TryReap(pid, exitCode);
    if (r != 0) return r > 0;
    if (timeoutMs == 0) return false;

    using Clock = std::chrono::steady_clock;
    const bool infinite = timeoutMs == kInfinite;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A pidfd becomes readable when the process ends; without one (old kernel) poll waitpid.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        int sliceMs = -1;
        if (!infinite) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left < 0) left = 0;
            sliceMs = static_cast<int>(left > 1000000 ? 1000000 : left);
        }
        if (pidfd >= 0) {
            struct pollfd p {pidfd, POLLIN, 0};
            ::poll(&p, 1, sliceMs);
        } else {
            int ms = sliceMs < 0 || sliceMs > 10 ? 10 : sliceMs;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        r = TryReap(pid, exitCode);
        if (r != 0) {
            if (pidfd >= 0) {
                int saved = errno;
                ::close(pidfd);
                errno = saved;
            }
            return r > 0;
        }
        if (!infinite && Clock::now() >= deadline) break;
    }
    if (pidfd >= 0) ::close(pidfd);
    errno = ETIMEDOUT;
    return false;
}

}  // namespace sys
