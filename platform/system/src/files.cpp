// File helpers shared by every writer of ours.

#include "system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>
#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ownership.h"
#include "system/filelock.h"

namespace sys {
namespace {

using detail::ChangeableByOthers;
using detail::IsOwnedByMeOrRoot;
using detail::OthersMayWrite;

constexpr std::string_view kTempPrefix = ".olts-tmp-";
constexpr std::size_t kTempDigits = 16;
// An older version named its temporary files ".<target>.tmp-<16 hexadecimal digits>".
constexpr std::string_view kOldTempInfix = ".tmp-";

std::atomic<bool> g_unnamedTemporaries{true};

int CloseKeepingErrno(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return saved;
}

// 16 hexadecimal digits, random, so that concurrent writers never pick the same name.
std::string RandomDigits() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        struct timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        r = (static_cast<std::uint64_t>(getpid()) << 40) ^ static_cast<std::uint64_t>(ts.tv_nsec) ^
            (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    }
    char hex[kTempDigits + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(r));
    return hex;
}

bool AreDigits(std::string_view s) {
    return s.size() == kTempDigits &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A temporary file of ours (any target's), or one an older version left for this target.
bool IsTemporaryOf(std::string_view name, std::string_view base) {
    if (name.starts_with(kTempPrefix) && AreDigits(name.substr(kTempPrefix.size()))) return true;
    const std::size_t old = 1 + base.size() + kOldTempInfix.size();
    return name.size() == old + kTempDigits && name[0] == '.' && name.substr(1, base.size()) == base &&
           name.substr(1 + base.size(), kOldTempInfix.size()) == kOldTempInfix && AreDigits(name.substr(old));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the temporary files that no writer holds: a writer locks its own from its creation
// to its rename, so one that can be locked was left by a writer that ended (a crash). Only this
// user's own are removed, judged on the file opened: a file of another user's that merely has
// such a name is theirs, and is not even opened. No more than kStaleLooks names are looked at,
// so that another user's thousands of such names cost a save only the reading of the list.
void RemoveStaleTemporaries(int dirfd, std::string_view base) {
    std::vector<std::string> names;
    const int listFd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const struct dirent* e = ::readdir(dir)) {
        if (!IsTemporaryOf(e->d_name, base)) continue;
        names.emplace_back(e->d_name);
        if (names.size() >= static_cast<std::size_t>(kStaleLooks)) break;
    }
    ::closedir(dir);

    for (const std::string& name : names) {
        struct stat named {};
        if (::fstatat(dirfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != ::geteuid())
            continue;
        const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat held {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() && SameFile(held, named) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named))
            ::unlinkat(dirfd, name.c_str(), 0);
        ::close(fd);
    }
}

// What may stand at a name a writer replaces: nothing, a regular file, or (unless the name is
// followed) a symbolic link, which the new file replaces. 0, EISDIR or kNotRegularFile.
int Replaceable(const struct stat& st) {
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
}

// Opens again, with `flags`, the file that the O_PATH descriptor `pathFd` holds and that was
// judged as `judged`: that very file, whatever its name leads to now. Through the descriptor's
// own link in /proc; where /proc is missing, by its name in its folder, and only when that
// name still leads to the file judged. The open file, or -1 with errno set.
int Reopen(int pathFd, const struct stat& judged, int flags, int folder, const std::string& name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", pathFd);
    int fd;
    do {
        fd = ::open(self, flags | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        do {
            fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    if (!SameFile(st, judged)) {
        ::close(fd);
        errno = EAGAIN;   // replaced under its name meanwhile
        return -1;
    }
    if (flags & O_NONBLOCK) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A write beyond the file-size limit raises SIGXFSZ, which ends the process unless handled:
// the signal is blocked on this thread while the file is written, and one the write raised is
// taken off again, so that the writer gets EFBIG and the process goes on.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld() {
        sigemptyset(&m_signal);
        sigaddset(&m_signal, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &m_signal, &m_old);
        sigset_t pending;
        m_pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    }
    ~FileSizeSignalHeld() {
        if (!m_pendingBefore) {
            const struct timespec now {};
            while (sigtimedwait(&m_signal, nullptr, &now) == SIGXFSZ) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

private:
    sigset_t m_signal;
    sigset_t m_old;
    bool m_pendingBefore = false;
};

int WriteAll(int fd, const char* p, std::size_t n) {
    FileSizeSignalHeld held;
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (w == 0) return EIO;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

// The temporary file a writer works on: locked from its creation, and named only for the
// rename when the file system gives unnamed files.
struct Temporary {
    int fd = -1;
    std::string name;   // empty while it has no name
};

// The unnamed temporary file could not be given a name; write a named one instead.
constexpr int kCannotName = -1;

int CreateUnnamed(int dirfd, unsigned mode, Temporary& t) {
    const int fd = ::openat(dirfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return errno;
    ::flock(fd, LOCK_EX);   // nobody else can reach a file without a name
    t.fd = fd;
    return 0;
}

int CreateNamed(int dirfd, unsigned mode, Temporary& t) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = std::string(kTempPrefix) + RandomDigits();
        const int fd = ::openat(dirfd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR) continue;
            return errno;
        }
        // Another writer's clean-up may have taken the file for a stale one before it was
        // locked here: then it is that writer's to remove, and this one takes another name.
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            t.fd = fd;
            t.name = name;
            return 0;
        }
        ::close(fd);
    }
    return EEXIST;
}

int Name(int dirfd, Temporary& t) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", t.fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = std::string(kTempPrefix) + RandomDigits();
        // Through /proc for everyone; AT_EMPTY_PATH where /proc is missing (it needs a
        // privilege most writers lack).
        int r = ::linkat(AT_FDCWD, self, dirfd, name.c_str(), AT_SYMLINK_FOLLOW);
        if (r != 0 && errno != EEXIST) r = ::linkat(t.fd, "", dirfd, name.c_str(), AT_EMPTY_PATH);
        if (r == 0) {
            t.name = name;
            return 0;
        }
        if (errno != EEXIST) return kCannotName;
    }
    return EEXIST;
}

void GiveOwnership(int fd, const FileOwnership& o) {
    // Root gives both; a user may give the group only, and only one of their own.
    if (::fchown(fd, o.uid, o.gid) != 0) ::fchown(fd, static_cast<uid_t>(-1), o.gid);
    ::fchmod(fd, static_cast<mode_t>(o.mode & 0777));
}

// A copy of the unnamed file `t` as a named one, for a file system that cannot name it.
int CopyToNamed(int dirfd, unsigned mode, Temporary& t) {
    Temporary named;
    if (int e = CreateNamed(dirfd, mode, named)) return e;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(t.fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        int e = n < 0 ? errno : 0;
        if (!e && n > 0) e = WriteAll(named.fd, buffer, static_cast<std::size_t>(n));
        if (e) {
            ::close(named.fd);
            ::unlinkat(dirfd, named.name.c_str(), 0);
            return e;
        }
        if (n == 0) break;
        at += n;
    }
    ::close(t.fd);
    t = named;
    return 0;
}

// Renames `from` to `to` in the folder unless `to` is taken (EEXIST): at once where the file
// system can, else as a second name given and the first taken away.
int RenameWithoutReplacing(int dirfd, const std::string& from, const std::string& to) {
    if (::renameat2(dirfd, from.c_str(), dirfd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::linkat(dirfd, from.c_str(), dirfd, to.c_str(), 0) != 0) return errno;
    ::unlinkat(dirfd, from.c_str(), 0);
    return 0;
}

}  // namespace

std::string FileErrorText(int err) {
    if (err == kNotRegularFile) return "Not a regular file";
    // The C library's English text, whatever the process locale (a program's toolkit sets the
    // user's): the programs show a cause in their interface's language, never in the system's.
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (english) return ::strerror_l(err, english);
    return "Error " + std::to_string(err);
}

std::int32_t FileFailureCode(int err, std::int32_t otherwise) {
    switch (err) {
    case ENAMETOOLONG: return kFileNameTooLong;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kFileMediumFull;
    case EROFS: return kFileReadOnlySystem;
    case EACCES:
    case EPERM: return kFileNoPermission;
    case EISDIR: return kFileFolderInTheWay;
    case kNotRegularFile: return kFileNotRegular;
    default: return otherwise;
    }
}

void SetUnnamedTemporaryFilesForTesting(bool enabled) { g_unnamedTemporaries = enabled; }

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

int AtomicFileWriter::Open(const std::string& path, const AtomicWriteOptions& options, LineEnds lineEnds) {
    Discard();
    if (path.empty() || path.back() == '/') return EINVAL;
    AtomicWriteOptions opts = options;
    FilePlace place;
    struct stat st {};
    if (opts.asOpenForWriting) {
        // The file the name leads to, judged on the file itself, opened for nothing but that.
        if (int err = place.Walk(path, O_PATH)) return err;
        if (place.File() >= 0) {
            if (::fstat(place.File(), &st) != 0) return errno;
            if (int err = Replaceable(st)) return err;   // no link here: it was followed
            if (!place.MayTakeOver(st)) return EACCES;
            // A rename would replace a file its user may not write: refuse it as opening it would.
            if (int err = CanWrite(place.File())) return err;
            if (!opts.ownership) opts.ownership = FileOwnership{st.st_uid, st.st_gid, st.st_mode & 07777u};
        }
    } else {
        if (int err = place.Walk(path, FilePlace::kLocate)) return err;
        if (::fstatat(place.Folder(), place.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (int err = Replaceable(st)) return err;
            if (!place.MayTakeOver(st)) return EACCES;
        }
    }
    return Open(std::move(place), opts, lineEnds);
}

int AtomicFileWriter::Open(FilePlace place, const AtomicWriteOptions& options, LineEnds lineEnds) {
    Discard();
    if (place.Folder() < 0 || place.Name().empty()) return EINVAL;
    if (place.ThroughOthersLink()) return EACCES;
    // The folder walked to, opened for listing and flushing through its own descriptor.
    int dirfd;
    do {
        dirfd = ::openat(place.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (dirfd < 0 && errno == EINTR);
    if (dirfd < 0) return errno;
    m_base = place.Name();
    const AtomicWriteOptions& opts = options;
    RemoveStaleTemporaries(dirfd, m_base);

    // A file that will get the replaced one's owner and mode is nobody else's to read before.
    const unsigned createMode = opts.ownership ? 0600 : (opts.mode & 07777);
    Temporary t;
    int err = kCannotName;
    if (g_unnamedTemporaries) {
        err = CreateUnnamed(dirfd, createMode, t);
        if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) err = kCannotName;
    }
    if (err == kCannotName) err = CreateNamed(dirfd, createMode, t);
    if (err != 0) {
        ::close(dirfd);
        return err;
    }
    m_dirfd = dirfd;
    m_fd = t.fd;
    m_tempName = t.name;
    m_options = opts;
    m_lineEnds = lineEnds;
    m_buffer.clear();
    m_size = 0;
    m_error = 0;
    return 0;
}

void AtomicFileWriter::Write(std::string_view bytes) {
    constexpr std::size_t kBufferSize = 64 * 1024;
    if (m_fd < 0 || m_error) return;
    if (m_lineEnds == LineEnds::AsWritten) {
        m_size += bytes.size();
        if (m_buffer.size() + bytes.size() > kBufferSize) {
            // More than the buffer holds goes straight to the file: a whole document written at
            // once is never copied into a second buffer of its size.
            m_error = Flush();
            if (!m_error) m_error = WriteAll(m_fd, bytes.data(), bytes.size());
            return;
        }
        m_buffer.append(bytes);
    } else {
        while (!bytes.empty()) {
            const auto lf = bytes.find('\n');
            const std::string_view run = bytes.substr(0, lf);
            m_buffer.append(run);
            m_size += run.size();
            if (lf == std::string_view::npos) break;
            m_buffer.append("\r\n", 2);
            m_size += 2;
            bytes.remove_prefix(lf + 1);
        }
    }
    if (m_buffer.size() >= kBufferSize) m_error = Flush();
}

void AtomicFileWriter::WriteAt(std::uint64_t offset, std::string_view bytes) {
    if (m_fd < 0 || m_error) return;
    if (m_lineEnds != LineEnds::AsWritten || offset > m_size || bytes.size() > m_size - offset) {
        m_error = EINVAL;
        return;
    }
    // What is still in the buffer is changed there; the rest in the file.
    const std::uint64_t buffered = m_size - m_buffer.size();
    while (!bytes.empty() && offset < buffered) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), buffered - offset));
        const ssize_t r = ::pwrite(m_fd, bytes.data(), n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            m_error = r < 0 ? errno : EIO;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(r));
        offset += static_cast<std::uint64_t>(r);
    }
    if (!bytes.empty()) m_buffer.replace(static_cast<std::size_t>(offset - buffered), bytes.size(), bytes);
}

int AtomicFileWriter::Flush() {
    const int err = WriteAll(m_fd, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return err;
}

int AtomicFileWriter::Close(int err) {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_tempName.empty()) ::unlinkat(m_dirfd, m_tempName.c_str(), 0);
    if (m_dirfd >= 0) ::close(m_dirfd);
    m_fd = m_dirfd = -1;
    m_tempName.clear();
    m_buffer.clear();
    return err;
}

int AtomicFileWriter::Commit() {
    if (m_fd < 0) return EBADF;
    if (m_error) return Close(m_error);
    if (int e = Flush()) return Close(e);
    if (m_options.ownership) GiveOwnership(m_fd, *m_options.ownership);
    if (::fsync(m_fd) != 0) return Close(errno);
    Temporary t{m_fd, m_tempName};
    if (t.name.empty()) {
        int e = Name(m_dirfd, t);
        if (e == kCannotName) {
            e = CopyToNamed(m_dirfd, m_options.ownership ? 0600 : (m_options.mode & 07777), t);
            if (!e && m_options.ownership) GiveOwnership(t.fd, *m_options.ownership);
            if (!e && ::fsync(t.fd) != 0) e = errno;
        }
        m_fd = t.fd;
        m_tempName = t.name;
        if (e) return Close(e);
    }
    if (m_options.noReplace) {
        if (int e = RenameWithoutReplacing(m_dirfd, m_tempName, m_base)) return Close(e);
    } else if (::renameat(m_dirfd, m_tempName.c_str(), m_dirfd, m_base.c_str()) != 0) {
        return Close(errno);
    }
    m_tempName.clear();

    // The new file is in place, still locked: handed on, or let go.
    if (m_options.keepLocked) {
        m_options.keepLocked->Attach(m_fd, FileLock::Mode::Exclusive);
        m_fd = -1;
    }
    // Flush the folder so that the rename survives a crash. A file system that cannot flush a
    // folder (EINVAL) has nothing more to do.
    int err = 0;
    if (::fsync(m_dirfd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
    return Close(err);
}

void AtomicFileWriter::Discard() {
    if (m_fd >= 0 || m_dirfd >= 0) Close(0);
}

int WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
    AtomicWriteOptions options;
    options.mode = mode;
    return WriteFileAtomic(path, data, options);
}

int WriteFileAtomic(const std::string& path, std::string_view data, const AtomicWriteOptions& options) {
    AtomicFileWriter writer;
    if (int err = writer.Open(path, options)) return err;
    writer.Write(data);
    return writer.Commit();
}

int OpenFileForReading(const std::string& path, std::uint64_t maxBytes, int& fd, struct stat* attributes) {
    fd = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        FilePlace place;
        if (int err = place.Walk(path, O_PATH)) return err;
        if (place.File() < 0) return ENOENT;
        struct stat st {};
        if (::fstat(place.File(), &st) != 0) return errno;
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISREG(st.st_mode)) return kNotRegularFile;
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return EFBIG;
        const int opened = Reopen(place.File(), st, O_RDONLY | O_NONBLOCK, place.Folder(), place.Name());
        if (opened < 0) {
            if (errno == EAGAIN) continue;   // replaced between the look and the open: walked again
            return errno;
        }
        if (attributes) *attributes = st;
        fd = opened;
        return 0;
    }
    return EAGAIN;
}

int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes) {
    int fd = -1;
    struct stat st {};
    if (int err = OpenFileForReading(path, maxBytes, fd, &st)) return err;
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return CloseKeepingErrno(fd);
        }
        if (n == 0) break;
        if (data.size() + static_cast<std::size_t>(n) > maxBytes) {   // the file grew
            ::close(fd);
            return EFBIG;
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    out.swap(data);
    return 0;
}

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string OtherOwner(const struct stat& st) {
    return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
}

int Refuse(std::string* why, std::string words, int err = EACCES) {
    if (why) *why = std::move(words);
    return err;
}

// The words of a walk that failed on the way to a file or folder that is to be trusted.
int WalkRefused(std::string* why, int err) {
    if (err == EACCES)
        return Refuse(why, "it is reached through another user's link or one that others could replace, or through a "
                           "folder this user may not enter");
    return Refuse(why, FileErrorText(err), err);
}

// The folder of a place is one where a file or folder of the user's own may be kept: it belongs
// to the user or root and others may not change it (or it has the sticky bit), and so does every
// folder above it. 0, or EACCES (or an errno value of opening a folder above) with `why`, in
// which the folder is named by its name between `before` and `after`: "its folder /x".
int JudgeHolder(const FilePlace& place, std::string* why = nullptr, std::string_view before = "the folder ",
                std::string_view after = "") {
    const std::string folder = FolderOf(place.Path());
    if (std::string words = ChangeableByOthers(place.FolderStat(), std::string(before) + folder + std::string(after));
        !words.empty())
        return Refuse(why, std::move(words));
    return JudgeFoldersAbove(place.Folder(), folder, why);
}

}  // namespace

int OpenFileForAppending(const std::string& path, unsigned mode, int& fd) {
    fd = -1;
    FilePlace place;
    if (int err = place.Walk(path, FilePlace::kLocate, FilePlace::Links::Refuse)) return err;
    const char* name = place.Name().c_str();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int found = ::openat(place.Folder(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (found < 0) {
            if (errno != ENOENT) return errno;
            if (JudgeHolder(place) != 0) return EACCES;
            // Missing: made here, ours. Someone else's name made meanwhile is looked at again.
            const int made = ::openat(place.Folder(), name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                      static_cast<mode_t>(mode & 07777));
            if (made >= 0) {
                fd = made;
                return 0;
            }
            if (errno == EEXIST || errno == EINTR) continue;
            return errno;
        }
        struct stat st {};
        int err = ::fstat(found, &st) != 0 ? errno : 0;
        if (!err && S_ISLNK(st.st_mode)) err = ELOOP;
        if (!err && S_ISDIR(st.st_mode)) err = EISDIR;
        if (!err && !S_ISREG(st.st_mode)) err = kNotRegularFile;
        if (!err && place.InSharedFolder() && (!place.MayTakeOver(st) || st.st_nlink != 1)) err = EACCES;
        if (!err && JudgeHolder(place) != 0) err = EACCES;
        int opened = -1;
        if (!err) {
            opened = Reopen(found, st, O_WRONLY | O_APPEND | O_NONBLOCK, place.Folder(), place.Name());
            if (opened < 0) err = errno;
        }
        ::close(found);
        if (err == EAGAIN) continue;
        if (err) return err;
        fd = opened;
        return 0;
    }
    return EAGAIN;
}

bool IsOwnedAndNotWritableByOthers(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        // Whoever owns the link decides where it points.
        if (!IsOwnedByMeOrRoot(st.st_uid)) return false;
        if (::stat(path.c_str(), &st) != 0) return false;
    }
    return IsOwnedAndNotWritableByOthers(st);
}

bool IsOwnedAndNotWritableByOthers(const struct stat& st) {
    return IsOwnedByMeOrRoot(st.st_uid) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int OpenTrustedFile(const std::string& path, int& fd, std::string* why) {
    fd = -1;
    FilePlace place;
    if (int err = place.Walk(path, O_PATH, FilePlace::Links::OwnOrRoot)) return WalkRefused(why, err);
    if (place.File() < 0) return Refuse(why, FileErrorText(ENOENT), ENOENT);
    struct stat st {};
    if (::fstat(place.File(), &st) != 0) return Refuse(why, FileErrorText(errno), errno);
    if (S_ISDIR(st.st_mode)) return Refuse(why, FileErrorText(EISDIR), EISDIR);
    if (!S_ISREG(st.st_mode)) return Refuse(why, FileErrorText(kNotRegularFile), kNotRegularFile);
    if (!IsOwnedByMeOrRoot(st.st_uid)) return Refuse(why, "it " + OtherOwner(st));
    if (OthersMayWrite(st)) return Refuse(why, "its group or others may write it");
    // Nobody else may change the path to it either, so that a loader that opens it again by its
    // name (dlopen) finds this very file.
    if (int err = JudgeHolder(place, why, "its folder ")) return err;
    fd = place.TakeFile();
    return 0;
}

int JudgeOwnFolder(const std::string& path, FilePlace& place, std::string* why, FolderOwner owner) {
    if (int err = place.Walk(path, O_PATH, FilePlace::Links::OwnOrRoot)) return WalkRefused(why, err);
    if (place.File() < 0) return Refuse(why, FileErrorText(ENOENT), ENOENT);
    struct stat st {};
    if (::fstat(place.File(), &st) != 0) return Refuse(why, FileErrorText(errno), errno);
    if (!S_ISDIR(st.st_mode)) return Refuse(why, FileErrorText(ENOTDIR), ENOTDIR);
    const bool ownerFits = st.st_uid == ::geteuid() || (owner == FolderOwner::UserOrRoot && st.st_uid == 0);
    if (!ownerFits) return Refuse(why, "it " + OtherOwner(st));
    if (OthersMayWrite(st)) return Refuse(why, "its group or others may write it");
    return JudgeFoldersAbove(place.File(), place.Path(), why);
}

int JudgeOwnFolder(const std::string& path, std::string* why, FolderOwner owner) {
    FilePlace place;
    return JudgeOwnFolder(path, place, why, owner);
}

namespace {

// Makes what is missing of `path` (see MakeOwnFolder); what exists is judged afterwards.
int MakeMissingFolders(const std::string& path, unsigned mode, std::string* why, int depth) {
    FilePlace place;
    int err = place.Walk(path, O_PATH, FilePlace::Links::OwnOrRoot);
    if (err == ENOENT && depth < 256) {   // a folder above it is missing
        const std::string above = FolderOf(path);
        if (above == path || above == "/") return Refuse(why, FileErrorText(err), err);
        if (int made = MakeMissingFolders(above, mode, why, depth + 1)) return made;
        err = place.Walk(path, O_PATH, FilePlace::Links::OwnOrRoot);
    }
    if (err) return WalkRefused(why, err);
    if (place.File() >= 0) return 0;
    // Missing: made in the folder walked to, once that is judged a place for the user's own.
    if (int holder = JudgeHolder(place, why, "the folder ", " above it")) return holder;
    if (::mkdirat(place.Folder(), place.Name().c_str(), static_cast<mode_t>(mode & 07777)) != 0 && errno != EEXIST)
        return Refuse(why, FileErrorText(errno), errno);
    return 0;
}

}  // namespace

int MakeOwnFolder(const std::string& path, unsigned mode, std::string* why, FolderOwner owner) {
    if (int err = MakeMissingFolders(path, mode, why, 0)) return err;
    return JudgeOwnFolder(path, why, owner);
}

int JudgeFoldersAbove(int folder, const std::string& path, std::string* why) {
    struct stat here {};
    if (::fstat(folder, &here) != 0) return Refuse(why, FileErrorText(errno), errno);
    int current = -1;   // the folder above, open; `folder` itself is the caller's
    std::string name = path;
    for (;;) {
        const int up = ::openat(current >= 0 ? current : folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int err = up < 0 ? errno : 0;
        if (current >= 0) ::close(current);
        if (up < 0) return Refuse(why, FileErrorText(err), err);
        current = up;
        struct stat above {};
        if (::fstat(current, &above) != 0) {
            const int e = errno;
            ::close(current);
            return Refuse(why, FileErrorText(e), e);
        }
        if (SameFile(above, here)) break;   // the root: its ".." is itself
        name = FolderOf(name);
        if (std::string words = ChangeableByOthers(above, "the folder " + name + " above it"); !words.empty()) {
            ::close(current);
            return Refuse(why, std::move(words));
        }
        here = above;
    }
    ::close(current);
    return 0;
}

int ResolveLinks(const std::string& path, std::string& target) {
    FilePlace place;
    if (int err = place.Walk(path, O_PATH)) return err;
    target = place.Path();
    return 0;
}

std::string NormalizePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\') c = '/';
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

}  // namespace sys
