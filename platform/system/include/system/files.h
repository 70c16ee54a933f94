// File helpers shared by every writer of ours.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace sys {

class FileLock;

// Who a file belongs to and its permission bits.
struct FileOwnership {
    uid_t uid = 0;
    gid_t gid = 0;
    unsigned mode = 0;   // the permission bits (0777) are used
};

struct AtomicWriteOptions {
    // A new file's permission bits, less the process's umask.
    unsigned mode = 0644;
    // When set (to those of the file replaced, say), the new file gets this owner, group and
    // permission bits as far as the writer may give them: root gives all three; a user who may
    // not give a file away keeps it, and gives the group when a member of it. `mode` is then
    // not used.
    std::optional<FileOwnership> ownership;
    // When set, receives the new file once it is in place, open and locked exclusively, as it
    // was from its creation: no holder of ours can come between the replacement and the caller.
    FileLock* keepLocked = nullptr;
};

// Writes `data` to `path` atomically: a temporary file in the same folder, written, flushed,
// renamed over the target, and the folder flushed. On any failure the previous file is left
// intact and the temporary file removed. Returns 0 or an errno value (an error from flushing
// the folder after the rename is still reported, though the new file is then in place).
//   - The temporary file has no name while it is written (O_TMPFILE) where the file system
//     allows it, and a short one (".olts-tmp-" and 16 hexadecimal digits) just before the
//     rename, or all along elsewhere: any name the folder takes can be written.
//   - A writer holds an exclusive lock on its temporary file from its creation; temporary files
//     of ours that nobody holds (left by a crash) are removed from the folder, as are those of
//     older versions for this target (".<name>.tmp-" and 16 hexadecimal digits).
//   - A write beyond the file-size limit (RLIMIT_FSIZE) gives EFBIG; it never ends the process
//     with SIGXFSZ.
int WriteFileAtomic(const std::string& path, std::string_view data, const AtomicWriteOptions& options);
int WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0644);

// Tests turn the unnamed temporary files off to exercise the named ones, which file systems
// without O_TMPFILE get.
void SetUnnamedTemporaryFilesForTesting(bool enabled);

// Reads a whole file; returns 0 or an errno value (EFBIG above maxBytes).
int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes = std::size_t(1) << 30);

// True when the file (or folder) is owned by the current user or root and nobody else may
// write it (no group or other write bit). A symbolic link is judged by its target, and is
// refused when the link itself belongs to someone else.
bool IsOwnedAndNotWritableByOthers(const std::string& path);
// The same judgement of a file already open, from its fstat: what is read is then the file
// that was judged, whatever its name points to meanwhile.
bool IsOwnedAndNotWritableByOthers(const struct stat& st);

// Accepts "\" and "/" as separators and produces "/", one for each run of separators (so a
// leading "/" stays). Nothing else changes: no "." or ".." is resolved.
std::string NormalizePath(std::string_view path);

}  // namespace sys
