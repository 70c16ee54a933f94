// Advisory whole-file locks (flock): they belong to the open file description, not the
// process, so two FileLock objects of one process conflict with each other as they do across
// processes, and closing another descriptor of the same file does not drop them. They need
// no write access, so a read-only file can be locked exclusively too.

#include "system/filelock.h"
#include "system/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/random.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>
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

bool FileLock::Attach(int fd, Mode mode) {
    Unlock();
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    return Hold(fd, mode, false);
}

void FileLock::Unlock() {
    if (m_fd < 0) return;
    int saved = errno;
    // Closing the last descriptor of the open file description releases its lock.
    ::close(m_fd);
    m_fd = -1;
    errno = saved;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the regular file `path` leads to (walked as FilePlace walks), or creates it: a
// descriptor that does not wait on reads, or -1 with errno.
int OpenRegular(const std::string& path, bool create) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Opened without waiting and judged by what was opened: a FIFO opened by name would
        // wait for a writer, and a check of the name before the open could be about another file.
        FilePlace place;
        if (int err = place.Walk(path, O_RDONLY | O_NOCTTY | O_NONBLOCK)) {
            errno = err;
            return -1;
        }
        int fd = place.TakeFile();
        if (fd < 0) {
            if (!create) {
                errno = ENOENT;
                return -1;
            }
            // Made only where a write may go: never through another user's link in a folder
            // others may change (it could lead the new file anywhere we may write).
            if (place.ThroughOthersLink()) {
                errno = EACCES;
                return -1;
            }
            fd = ::openat(place.Folder(), place.Name().c_str(),
                          O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0 && (errno == EEXIST || errno == EINTR)) continue;   // made meanwhile: walked again
            if (fd < 0) return -1;
        }
        struct stat st {};
        int err = 0;
        if (::fstat(fd, &st) != 0) {
            err = errno;
        } else if (!S_ISREG(st.st_mode)) {
            err = EINVAL;
        } else if (const int fl = ::fcntl(fd, F_GETFL); fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
            err = errno;
        }
        if (err == 0) return fd;
        ::close(fd);
        errno = err;
        return -1;
    }
    errno = EAGAIN;
    return -1;
}

}  // namespace

bool FileLock::Take(const std::string& path, Mode mode, bool create, bool wait) {
    Unlock();
    // A save renames a new file onto the name while it holds the old one's lock: a lock taken on
    // the old file after that is no lock on the file at the name, so it is taken again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = OpenRegular(path, create);
        if (fd < 0) return false;
        if (!Hold(fd, mode, wait)) return false;
        if (HeldOn(path)) return true;
        Unlock();
    }
    errno = EAGAIN;
    return false;
}

bool FileLock::HeldOn(const std::string& path) const {
    if (m_fd < 0) return false;
    FilePlace place;
    struct stat held {}, named {};
    return place.Walk(path, O_PATH) == 0 && place.File() >= 0 && ::fstat(m_fd, &held) == 0 &&
           ::fstat(place.File(), &named) == 0 && SameFile(held, named);
}

bool FileLock::Hold(int fd, Mode mode, bool wait) {
    const int op = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    int r;
    do {
        r = ::flock(fd, op);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        int err = errno == EWOULDBLOCK ? EAGAIN : errno;   // "held by another": always EAGAIN
        ::close(fd);
        errno = err;
        return false;
    }
    m_fd = fd;
    return true;
}

// ---------------------------------------------------------------------------------------
// Locks lent for one call

namespace {

struct Loan {
    FileLock lock;
    bool borrowed = false;
};

struct Loans {
    std::mutex mutex;
    std::unordered_map<std::int32_t, Loan> byToken;
    std::uint32_t sequence = 0;   // for a host without getrandom
};

Loans& TheLoans() {
    static Loans* loans = new Loans;   // never destroyed: usable until the very end
    return *loans;
}

}  // namespace

LentFileLock::LentFileLock(FileLock&& lock) {
    Loans& loans = TheLoans();
    std::lock_guard<std::mutex> hold(loans.mutex);
    for (;;) {
        std::uint32_t r = 0;
        if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r))
            r = (static_cast<std::uint32_t>(::getpid()) << 16) ^ (++loans.sequence * 0x9E3779B9u);
        const auto token = static_cast<std::int32_t>(r & 0x7FFFFFFFu);
        if (token > 0 && loans.byToken.find(token) == loans.byToken.end()) {
            loans.byToken[token].lock = std::move(lock);
            m_token = token;
            return;
        }
    }
}

LentFileLock::~LentFileLock() {
    if (m_token != 0) Reclaim();
}

FileLock LentFileLock::Reclaim() {
    FileLock back;
    Loans& loans = TheLoans();
    std::lock_guard<std::mutex> hold(loans.mutex);
    if (auto it = loans.byToken.find(m_token); it != loans.byToken.end()) {
        back = std::move(it->second.lock);
        loans.byToken.erase(it);
    }
    m_token = 0;
    return back;
}

BorrowedFileLock::BorrowedFileLock(std::int32_t token) : m_token(token) {
    Loans& loans = TheLoans();
    std::lock_guard<std::mutex> hold(loans.mutex);
    if (auto it = loans.byToken.find(token); it != loans.byToken.end() && !it->second.borrowed) {
        it->second.borrowed = true;
        m_lock = std::move(it->second.lock);
        m_valid = true;
    }
}

BorrowedFileLock::~BorrowedFileLock() {
    if (!m_valid) return;
    Loans& loans = TheLoans();
    std::lock_guard<std::mutex> hold(loans.mutex);
    if (auto it = loans.byToken.find(m_token); it != loans.byToken.end()) it->second.lock = std::move(m_lock);
}

}  // namespace sys
