// Advisory whole-file locks on open file descriptions (F_OFD_SETLK): unlike classic POSIX
// record locks they belong to the open file, not the process, so two FileLock objects of one
// process conflict with each other as they do across processes, and closing another
// descriptor of the same file does not drop them.

#include "system/filelock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace sys {

FileLock::FileLock(FileLock&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        Unlock();
        m_fd = std::exchange(o.m_fd, -1);
    }
    return *this;
}

bool FileLock::TryLock(const std::string& path, Mode mode, bool createIfMissing) {
    return Take(path, mode, createIfMissing, false);
}

bool FileLock::Lock(const std::string& path, Mode mode, bool createIfMissing) {
    return Take(path, mode, createIfMissing, true);
}

void FileLock::Unlock() {
    if (m_fd < 0) return;
    int saved = errno;
    // Closing the last descriptor of the open file description releases its lock.
    ::close(m_fd);
    m_fd = -1;
    errno = saved;
}

bool FileLock::Take(const std::string& path, Mode mode, bool create, bool wait) {
    Unlock();
    // A write lock needs a descriptor open for writing, a read lock one open for reading.
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= (mode == Mode::Exclusive || create) ? O_RDWR : O_RDONLY;
    if (create) flags |= O_CREAT;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;

    struct flock fl {};
    fl.l_type = mode == Mode::Exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;   // the whole file, however long it grows
    fl.l_pid = 0;   // required by OFD locks
    int r;
    do {
        r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        int err = errno == EACCES ? EAGAIN : errno;   // "held by another": always EAGAIN
        ::close(fd);
        errno = err;
        return false;
    }
    m_fd = fd;
    return true;
}

}  // namespace sys
