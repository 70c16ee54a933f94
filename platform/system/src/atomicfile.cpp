// A file written whole or not at all, as a stream (see atomicfile.h).

#include "system/atomicfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sys {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The random part of a temporary name, so that concurrent writers never share a file.
std::uint64_t RandomBits() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof r)) return r;
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<std::uint64_t>(getpid()) << 40) ^ static_cast<std::uint64_t>(ts.tv_nsec) ^
           (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
}

int WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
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

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

int AtomicFileWriter::Open(const std::string& path, LineEnds lineEnds, unsigned mode) {
    Discard();
    if (path.empty() || path.back() == '/') return EINVAL;

    // A symbolic link stays a link: the file it leads to is the one replaced.
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) return errno;
        target = resolved;
    }

    bool replacing = false;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        // A rename would replace a file its user may not write: refuse it as opening it would.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
        replacing = true;
    } else if (errno != ENOENT) {
        return errno;
    }

    const auto slash = target.rfind('/');
    std::string folder, base;
    if (slash == std::string::npos) {
        folder = ".";
        base = target;
    } else {
        folder = slash == 0 ? "/" : target.substr(0, slash);
        base = target.substr(slash + 1);
    }

    // A hidden name in the target's folder, so that the rename stays within one file system.
    const std::string prefix = (folder == "/" ? "" : folder) + "/." + base + ".tmp-";
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(RandomBits()));
        temp = prefix + hex;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                    static_cast<mode_t>(mode & 07777));
        if (fd < 0 && errno != EEXIST && errno != EINTR) return errno;
    }
    if (fd < 0) return EEXIST;
    if (replacing && ::fchmod(fd, st.st_mode & 07777) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return err;
    }

    m_fd = fd;
    m_error = 0;
    m_lineEnds = lineEnds;
    m_target = std::move(target);
    m_folder = std::move(folder);
    m_temp = std::move(temp);
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    m_size = 0;
    return 0;
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (m_fd < 0 || m_error) return;
    if (m_lineEnds == LineEnds::AsWritten) {
        m_buffer.append(bytes);
        m_size += bytes.size();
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

int AtomicFileWriter::Flush() {
    const int err = WriteAll(m_fd, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return err;
}

int AtomicFileWriter::Commit() {
    if (m_fd < 0) return EBADF;
    int err = m_error;
    if (!err) err = Flush();
    if (!err && ::fsync(m_fd) != 0) err = errno;
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (!err && closed != 0 && errno != EINTR) err = errno;
    if (!err && ::rename(m_temp.c_str(), m_target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return err;
    }
    m_temp.clear();

    // The rename is done: flush the folder so that it survives a crash. A file system that
    // cannot flush a folder (EINVAL) has nothing more to do.
    const int dfd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    if (::fsync(dfd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
    ::close(dfd);
    return err;
}

void AtomicFileWriter::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    m_buffer.clear();
}

}  // namespace sys
