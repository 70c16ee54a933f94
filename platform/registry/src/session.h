// One registry operation against the files: the process-wide lock, the folder, the cached tree
// of each file (reloaded when the file on disk changed) and the lock between processes.
#pragma once

#include <sys/stat.h>

#include <mutex>
#include <string>

#include "keytree.h"
#include "registry/registry.h"
#include "system/filelock.h"
#include "system/files.h"

// Parts of the library only: not exported from it.
#pragma GCC visibility push(hidden)

namespace reg::detail {

// What this process knows of one registry file.
//
// The cache keeps the loaded file open: its inode then cannot be freed and its number reused
// by a later save, so "same device, inode, size, times" reliably means "same contents" even
// when two saves fall within one tick of the file system clock.
struct FileState {
    bool known = false;   // the fields below describe the file as it is on disk
    bool exists = false;
    struct stat id {};
    int fd = -1;          // the loaded file, kept open
    Status status = Ok;
    Node root;

    void Forget();
    void SetAbsent();
    bool Same(const struct stat& s) const;
};

struct Store;   // the cached files of the process

// Holds the process-wide lock for its whole life; takes the exclusive lock between processes
// when it is to write.
class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    FileState& State(bool machine);

    // For reading: Ok (folder safe, or missing: then the files are taken as empty),
    // AccessDenied otherwise.
    Status CheckFolderForReading();
    // For writing: creates the folder (0700) when missing and takes the exclusive lock.
    Status PrepareForWriting();
    // Brings the cached tree of one file up to date.
    Status Refresh(bool machine);
    // Saves the tree of one file (after a change made under the exclusive lock).
    Status Save(bool machine);

private:
    std::string FilePath(bool machine) const;
    std::string LockPath() const;
    Status Load(FileState& st, const std::string& path);
    // Walks to the registry folder and judges it on what was opened (m_place then holds it):
    // 0, ENOENT when it is missing, else an errno value.
    int JudgeFolder();

    Store& m_store;
    std::lock_guard<std::mutex> m_lock;
    std::string m_folder;
    bool m_folderMissing = false;
    sys::FilePlace m_place;   // the registry folder, judged (File() is open on it)
    sys::FileLock m_exclusive;
};

}  // namespace reg::detail

#pragma GCC visibility pop
