// Walking a path one name at a time from a folder descriptor, so that what is judged on the way
// is what is used: another user who renames a link or a folder into the path meanwhile changes
// nothing of where the walk already is.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ownership.h"
#include "system/files.h"

namespace sys {
namespace {

constexpr int kMaxLinks = 40;   // as the kernel allows

int OpenAt(int dirfd, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(dirfd, name, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A descriptor closed at the end of its scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            Reset();
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    void Reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Others may write the folder: through its group or as anyone.
bool OpenToOthers(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A shared folder: others may write it (through its group too, as the kernel's protected-regular
// rule at its strictest has it) and it has the sticky bit, as /tmp.
bool IsShared(const struct stat& folder) { return (folder.st_mode & S_ISVTX) && OpenToOthers(folder); }

// A link that another user could have put in this folder: one that belongs neither to this user
// nor to the folder's owner.
bool IsOthersLink(const struct stat& link, const struct stat& folder) {
    return link.st_uid != ::geteuid() && link.st_uid != folder.st_uid;
}

}  // namespace

FilePlace::~FilePlace() { Reset(); }

FilePlace::FilePlace(FilePlace&& o) noexcept
    : m_folder(std::exchange(o.m_folder, -1)),
      m_folderStat(o.m_folderStat),
      m_name(std::move(o.m_name)),
      m_path(std::move(o.m_path)),
      m_file(std::exchange(o.m_file, -1)),
      m_throughOthersLink(o.m_throughOthersLink) {}

FilePlace& FilePlace::operator=(FilePlace&& o) noexcept {
    if (this != &o) {
        Reset();
        m_folder = std::exchange(o.m_folder, -1);
        m_folderStat = o.m_folderStat;
        m_name = std::move(o.m_name);
        m_path = std::move(o.m_path);
        m_file = std::exchange(o.m_file, -1);
        m_throughOthersLink = o.m_throughOthersLink;
    }
    return *this;
}

void FilePlace::Reset() {
    if (m_file >= 0) ::close(m_file);
    if (m_folder >= 0) ::close(m_folder);
    m_file = m_folder = -1;
    m_throughOthersLink = false;
    m_folderStat = {};
    m_name.clear();
    m_path.clear();
}

int FilePlace::TakeFile() { return std::exchange(m_file, -1); }

bool FilePlace::InSharedFolder() const { return m_folder >= 0 && IsShared(m_folderStat); }

bool FilePlace::MayTakeOver(const struct stat& file) const {
    return !InSharedFolder() || file.st_uid == ::geteuid() || file.st_uid == m_folderStat.st_uid;
}

int FilePlace::Walk(const std::string& path, int lastFlags, Links links) {
    Reset();
    if (path.empty()) return ENOENT;

    // Where the walk is: the folder open, its attributes, and its absolute name (empty for the
    // root) for Path().
    Fd folder;
    struct stat folderStat {};
    std::string resolved;
    auto moveTo = [&](Fd&& next, const struct stat& st, std::string name) {
        folder = std::move(next);
        folderStat = st;
        resolved = std::move(name);
    };
    auto startAtRoot = [&]() -> int {
        Fd root(OpenAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY));
        struct stat st {};
        if (root.Get() < 0 || ::fstat(root.Get(), &st) != 0) return errno;
        moveTo(std::move(root), st, std::string());
        return 0;
    };
    if (path.front() == '/') {
        if (int err = startAtRoot()) return err;
    } else {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return errno;
        Fd here(OpenAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY));
        struct stat st {};
        if (here.Get() < 0 || ::fstat(here.Get(), &st) != 0) return errno;
        moveTo(std::move(here), st, std::string(cwd) == "/" ? std::string() : std::string(cwd));
    }

    // The names still to walk, the next one last.
    std::vector<std::string> rest;
    auto push = [&](std::string_view names) {
        std::vector<std::string> split;
        for (std::size_t at = 0; at <= names.size();) {
            const std::size_t end = std::min(names.find('/', at), names.size());
            if (end > at) split.emplace_back(names.substr(at, end - at));
            at = end + 1;
        }
        rest.insert(rest.end(), split.rbegin(), split.rend());
    };
    push(path);
    if (rest.empty()) return EISDIR;   // the root itself

    int linksFollowed = 0;
    bool throughOthersLink = false;
    bool lastIsLinked = false;   // the last name comes from a link that was the last name
    // A link met on the way, open on the link itself: judged by its own attributes, read from
    // its own descriptor, and followed by walking what it names.
    auto follow = [&](const Fd& link, const struct stat& st, bool wasLast) -> int {
        if (links == Links::Refuse) return ELOOP;
        if (links == Links::OwnOrRoot) {
            if (!detail::IsOwnedByMeOrRoot(st.st_uid)) return EACCES;
            // Nor may anyone else replace the link: its folder, and every folder above it, belong
            // to the user or root and others may not change them (or they have the sticky bit).
            if (!detail::ChangeableByOthers(folderStat, std::string()).empty() ||
                JudgeFoldersAbove(folder.Get(), resolved.empty() ? std::string("/") : resolved) != 0)
                return EACCES;
        }
        if (IsOthersLink(st, folderStat)) {
            if (IsShared(folderStat)) return EACCES;
            if (OpenToOthers(folderStat)) throughOthersLink = true;
        }
        if (++linksFollowed > kMaxLinks) return ELOOP;
        char to[PATH_MAX];
        const ssize_t n = ::readlinkat(link.Get(), "", to, sizeof to);
        if (n < 0) return errno;
        if (n == static_cast<ssize_t>(sizeof to)) return ENAMETOOLONG;
        if (n == 0) return ENOENT;
        if (wasLast) lastIsLinked = true;
        push(std::string_view(to, static_cast<std::size_t>(n)));
        if (to[0] == '/') return startAtRoot();
        return 0;
    };

    while (!rest.empty()) {
        const std::string name = std::move(rest.back());
        rest.pop_back();
        const bool last = rest.empty();
        if (name == "." || name == "..") {
            if (name == "..") {
                // ".." is never a link: the folder above the one the walk is in.
                Fd up(OpenAt(folder.Get(), "..", O_PATH | O_DIRECTORY));
                struct stat st {};
                if (up.Get() < 0 || ::fstat(up.Get(), &st) != 0) return errno;
                moveTo(std::move(up), st, resolved.substr(0, std::min(resolved.rfind('/'), resolved.size())));
            }
            if (last) return EISDIR;
            continue;
        }

        if (!last) {
            Fd step(OpenAt(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW));
            struct stat st {};
            if (step.Get() < 0 || ::fstat(step.Get(), &st) != 0) return errno;
            if (S_ISLNK(st.st_mode)) {
                if (int err = follow(step, st, false)) return err;
                continue;
            }
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            moveTo(std::move(step), st, resolved + "/" + name);
            continue;
        }

        // The last name.
        if (lastFlags == kLocate) {
            m_name = name;
            break;
        }
        Fd file(OpenAt(folder.Get(), name.c_str(), lastFlags | O_NOFOLLOW));
        if (file.Get() < 0 && errno == ENOENT) {
            if (lastIsLinked) return ENOENT;   // a link that leads to no file
            m_name = name;                     // a new file goes here
            break;
        }
        Fd link;
        if (file.Get() >= 0) {
            struct stat st {};
            if ((lastFlags & O_PATH) && ::fstat(file.Get(), &st) == 0 && S_ISLNK(st.st_mode)) link = std::move(file);
        } else if (errno == ELOOP) {
            link.Reset(OpenAt(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW));
            if (link.Get() < 0) {
                if (errno != ENOENT) return errno;
            }
        } else {
            return errno;
        }
        if (file.Get() >= 0) {
            m_name = name;
            m_file = file.Release();
            break;
        }
        struct stat st {};
        if (link.Get() >= 0 && ::fstat(link.Get(), &st) != 0) return errno;
        if (link.Get() < 0 || !S_ISLNK(st.st_mode)) {
            // Renamed away or replaced since it was opened: this name is walked again.
            if (++linksFollowed > kMaxLinks) return ELOOP;
            rest.push_back(name);
            continue;
        }
        if (int err = follow(link, st, true)) return err;
    }
    m_path = resolved + "/" + m_name;
    m_throughOthersLink = throughOthersLink;
    m_folderStat = folderStat;
    m_folder = folder.Release();
    return 0;
}

int CanWrite(int fd) {
    // As opening it for writing would judge, for this user (the effective ids), without opening
    // it: a FIFO or a device opened for writing could block or act.
    if (::faccessat(fd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A kernel without faccessat2: the same file through its descriptor's own link.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::faccessat(AT_FDCWD, self.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace sys
