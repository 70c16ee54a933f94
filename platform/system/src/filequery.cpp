// Questions about a name, folders made along a path and a folder's list, the file helpers' way:
// every name walked by sys::FilePlace, every judgement made on a descriptor of what was reached.

#include "system/filequery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "system/files.h"

namespace sys {
namespace {

FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::RegularFile;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISLNK(mode)) return FileKind::Link;
    return FileKind::Other;
}

// The path of the folder that holds the last name of `path` ("." for a single relative name).
std::string ParentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int MakeFoldersFrom(const std::string& path, unsigned mode, int depth) {
    if (depth > 4096) return ENAMETOOLONG;
    FilePlace place;
    int err = place.Walk(path, O_PATH);
    if (err == ENOENT) {
        // A folder missing on the way (or a link that leads to nothing, which stays so: the walk
        // below finds it again).
        const std::string parent = ParentOf(path);
        if (parent == path) return ENOENT;
        if (int made = MakeFoldersFrom(parent, mode, depth + 1)) return made;
        err = place.Walk(path, O_PATH);
    }
    if (err == EISDIR) return 0;   // "/", "." or "..": a folder that is there
    if (err) return err;
    struct stat st {};
    if (place.File() >= 0) {
        if (::fstat(place.File(), &st) != 0) return errno;
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    if (::mkdirat(place.Folder(), place.Name().c_str(), static_cast<mode_t>(mode)) == 0) return 0;
    if (errno != EEXIST) return errno;
    // Taken meanwhile: a folder made there by another is as good; anything else is no folder.
    if (::fstatat(place.Folder(), place.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

int JudgeFile(const std::string& path, FileKind& kind) {
    kind = FileKind::None;
    FilePlace place;
    const int err = place.Walk(path, O_PATH);
    if (err == EISDIR) {   // "/", "." or ".."
        kind = FileKind::Folder;
        return 0;
    }
    if (err) return err;
    if (place.File() < 0) return 0;
    struct stat st {};
    if (::fstat(place.File(), &st) != 0) return errno;
    const FileKind found = KindOfMode(st.st_mode);
    if (!path.empty() && path.back() == '/' && found != FileKind::Folder) return ENOTDIR;
    kind = found;
    return 0;
}

int JudgeName(const std::string& path, FileKind& kind) {
    // A path ending in "/" names the folder its last name leads to.
    if (!path.empty() && path.back() == '/') return JudgeFile(path, kind);
    kind = FileKind::None;
    FilePlace place;
    const int err = place.Walk(path, FilePlace::kLocate);
    if (err == EISDIR) {   // "/", "." or ".."
        kind = FileKind::Folder;
        return 0;
    }
    if (err) return err;
    struct stat st {};
    if (::fstatat(place.Folder(), place.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    kind = KindOfMode(st.st_mode);
    return 0;
}

FileKind KindOf(const std::string& path) {
    FileKind kind = FileKind::None;
    return JudgeFile(path, kind) == 0 ? kind : FileKind::None;
}

int MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return ENOENT;
    return MakeFoldersFrom(path, mode, 0);
}

int ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
    entries.clear();
    if (path.empty()) return ENOENT;
    // Walked to a name inside it, which is neither opened nor followed: the walk ends in the
    // folder itself, every name of `path` followed as FilePlace follows a folder on the way
    // (anything but a folder there is ENOTDIR, judged on what opens nothing).
    FilePlace place;
    int err = place.Walk(path + "/x", FilePlace::kLocate);
    if (err) return err;
    const int folder = ::openat(place.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    DIR* list = ::fdopendir(folder);
    if (!list) {
        err = errno;
        ::close(folder);
        return err;
    }
    errno = 0;
    while (const dirent* e = ::readdir(list)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry{name, FileKind::None};
        if (e->d_type != DT_UNKNOWN) {
            entry.kind = e->d_type == DT_REG   ? FileKind::RegularFile
                         : e->d_type == DT_DIR ? FileKind::Folder
                         : e->d_type == DT_LNK ? FileKind::Link
                                               : FileKind::Other;
        } else {
            struct stat st {};
            if (::fstatat(::dirfd(list), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;   // gone meanwhile
            entry.kind = KindOfMode(st.st_mode);
        }
        entries.push_back(std::move(entry));
        errno = 0;
    }
    err = errno;
    ::closedir(list);
    if (err) entries.clear();
    return err;
}

}  // namespace sys
