// Questions about a name a user or the environment gives, answered as the file helpers of
// files.h answer them, and folders made along such a name: the path is walked as sys::FilePlace
// walks it (another user's link in a shared folder is not followed), and what it leads to is
// judged on a descriptor that opens nothing (O_PATH), so that a FIFO is never waited on and a
// device never acted on. A program asks these before it offers a folder, asks "replace it?" or
// lists a folder; what it then reads or writes goes through the helpers of files.h.
#pragma once

#include <string>
#include <vector>

namespace sys {

// What a name leads to.
enum class FileKind {
    None,          // nothing: a new file would go there
    RegularFile,
    Folder,
    Link,          // a symbolic link itself (only in a folder's list: a walk follows links)
    Other,         // a device, FIFO or socket
};

// What `path` leads to, every link on the way followed as FilePlace follows it. 0 with `kind`
// (None when nothing is at the last name), or an errno value with `kind` None: EACCES for another user's link in a shared folder (or a folder that may not be
// searched), ENOENT for a missing folder on the way or a link that leads to nothing, ENOTDIR,
// ELOOP. A path ending in "/" names a folder: anything else there is ENOTDIR.
int JudgeFile(const std::string& path, FileKind& kind);

// What the last name of `path` is itself: a link there is Link, not followed (links on the
// way to it are followed as JudgeFile follows them; a path ending in "/" is judged as JudgeFile
// judges it). 0 with `kind` (None when nothing has the name), or JudgeFile's errno values for
// the folders on the way.
int JudgeName(const std::string& path, FileKind& kind);

// What `path` leads to as JudgeFile judges it; None also when it cannot be judged.
FileKind KindOf(const std::string& path);
inline bool Exists(const std::string& path) { return KindOf(path) != FileKind::None; }
inline bool IsRegularFile(const std::string& path) { return KindOf(path) == FileKind::RegularFile; }
inline bool IsFolder(const std::string& path) { return KindOf(path) == FileKind::Folder; }

// Makes the folder `path` and each folder missing on the way to it, with `mode` (less the
// umask); a folder already there is kept as it is. Each folder is made with mkdirat in the
// folder walked to, never through a link: links already on the way are followed as FilePlace
// follows them (another user's link in a shared folder: EACCES), a link that leads to nothing is
// not made a folder at (ENOENT, nothing made where it points), and a name taken by anything
// that is not a folder gives ENOTDIR. 0 or an errno value; folders made before a failure stay.
int MakeFolders(const std::string& path, unsigned mode = 0777);

// An entry of a folder: its name and what it is itself (a link is Link, not followed).
struct FolderEntry {
    std::string name;
    FileKind kind = FileKind::None;
};

// The entries of the folder that `path` leads to (walked as FilePlace walks, so another user's
// link in a shared folder is not followed: EACCES), "." and ".." left out, in the order the
// file system gives them. Only a folder is listed (ENOTDIR for anything else, judged before it
// is opened). 0 or an errno value.
int ListFolder(const std::string& path, std::vector<FolderEntry>& entries);

}  // namespace sys
