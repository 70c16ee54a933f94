// File helpers shared by every writer of ours.

#include "system/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace sys {
namespace {

int CloseKeepingErrno(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return saved;
}

// "dir/.name.tmp-XXXXXXXXXXXXXXXX": hidden, in the target's folder (so the rename is atomic),
// with a random part so that concurrent writers never share a temporary file.
std::string TempNameFor(const std::string& dir, const std::string& base) {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        struct timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        r = (static_cast<std::uint64_t>(getpid()) << 40) ^ static_cast<std::uint64_t>(ts.tv_nsec) ^
            (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(r));
    return dir + "/." + base + ".tmp-" + hex;
}

bool IsOwnedByMeOrRoot(uid_t uid) { return uid == ::geteuid() || uid == 0; }

int WriteAll(int fd, const char* p, std::size_t n) {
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

}  // namespace

int WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
    if (path.empty() || path.back() == '/') return EINVAL;
    std::string dir, base;
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        base = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = TempNameFor(dir == "/" ? "" : dir, base);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                    static_cast<mode_t>(mode & 07777));
        if (fd < 0 && errno != EEXIST && errno != EINTR) return errno;
    }
    if (fd < 0) return EEXIST;

    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return err;
    };

    if (int err = WriteAll(fd, data.data(), data.size())) return fail(err);
    if (::fsync(fd) != 0) return fail(errno);
    int closeResult = ::close(fd);
    fd = -1;
    if (closeResult != 0 && errno != EINTR) return fail(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);

    // The rename is done: flush the folder so that it survives a crash. A file system that
    // cannot flush a folder (EINVAL) has nothing more to do.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    int err = 0;
    if (::fsync(dfd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
    ::close(dfd);
    return err;
}

int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return CloseKeepingErrno(fd);
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return EFBIG;
    }
    std::string data;
    if (S_ISREG(st.st_mode)) data.reserve(static_cast<std::size_t>(st.st_size));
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
