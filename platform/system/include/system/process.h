// Starting programs: always by absolute path with an argument vector, never through a shell
// and never by a search of PATH or the current folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

struct ProcessOptions {
    // Extra environment entries "NAME=value" (the caller's environment is kept; an entry
    // replaces a variable of the same name).
    std::vector<std::string> extraEnv;
    // When set, the child's working folder (absolute).
    std::string workingDir;
    // Detach from the child: it is reaped automatically (by a small thread waiting for it)
    // and never becomes a zombie; WaitProcess cannot be used on it.
    bool detached = false;
};

// Starts `program` (absolute path, an existing regular executable file) with argv[0] set to
// the program path and the given arguments. The program is run by its name, not judged: a
// program anyone else could have put there is started from a judged descriptor instead
// (OpenTrustedFile, StartProcessFromFile), and scripts/check-file-opens asks product code for its
// reason to call this one. Returns the pid, or -1 with errno-style code in
// `error` (ENOENT, EACCES, EINVAL for a relative path or working folder, a NUL inside a
// string, or an environment entry without "="). The child inherits no descriptor but 0-2.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   int& error, const ProcessOptions& options = {});

// Starts the program open at `programFd` (any descriptor of it, O_PATH too: the file a caller
// judged, sys::OpenTrustedFile), as StartProcess starts one, with argv[0] `name`: the very file
// judged runs, whatever its name leads to meanwhile. The child runs it through a descriptor's own
// link (/proc/self/fd/N), as fexecve does: a program is started with that descriptor closed at
// the exec (it keeps only 0-2); a script (a file that starts with "#!", read through the
// descriptor) keeps it open, since its interpreter reads the script by that name. `programFd`
// itself is left as it is. Errors as StartProcess's (EBADF for a bad descriptor, EACCES for one
// that is not a regular file, ENOEXEC for a file of no format the system runs, ENOENT without
// /proc). The working folder of `options` is a name the child changes to, as StartProcess's.
pid_t StartProcessFromFile(int programFd, const std::string& name, const std::vector<std::string>& args,
                           int& error, const ProcessOptions& options = {});

// Waits up to timeoutMs (kInfinite: no limit) for a started (not detached) process; true
// with its exit code when it ended (128 + the signal number when a signal ended it). False
// on timeout (errno ETIMEDOUT) or when the pid is not a child of ours to wait for (ECHILD).
// The wait blocks the thread; it does not service a call queue.
bool WaitProcess(pid_t pid, std::uint32_t timeoutMs, int& exitCode);

}  // namespace sys
