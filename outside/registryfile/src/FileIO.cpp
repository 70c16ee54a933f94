#include "FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "system/filelock.h"
#include "system/files.h"

namespace registryfile {

namespace {

HRESULT ReadAt(int fd, std::uint64_t offset, std::size_t n, char* out) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return RF_E_READ;
        }
        if (r == 0) return RF_E_READ;   // the file shrank while it was read
        done += static_cast<std::size_t>(r);
    }
    return S_OK;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

HRESULT LoadTreeFromFile(const std::string& path, KeyTree& out) {
    try {
        if (path.empty()) return RF_E_OPEN;
        // A shared lock: readers go together, a holder of an exclusive lock keeps us out. The
        // lock belongs to this open file description alone, so closing it never drops a lock
        // that another holder in this process has on the same file. Only a regular file is
        // locked, judged on what was opened (a pipe or a device could block or never end).
        sys::FileLock lock;
        if (!lock.TryLock(path, sys::FileLock::Mode::Shared)) return RF_E_OPEN;
        struct stat st {};
        if (::fstat(lock.Fd(), &st) != 0) return RF_E_READ;
        const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);

        // The header first: the body is read (and memory taken for it) only once the header
        // holds and its lengths agree with the file's.
        std::string file(std::min<std::uint64_t>(size, kHeaderSize), '\0');
        if (HRESULT hr = ReadAt(lock.Fd(), 0, file.size(), file.data()); FAILED(hr)) return hr;
        Header h;
        if (HRESULT hr = CheckHeader(file, size, h); FAILED(hr)) return hr;
        file.resize(static_cast<std::size_t>(size));
        if (HRESULT hr = ReadAt(lock.Fd(), kHeaderSize, file.size() - kHeaderSize, file.data() + kHeaderSize);
            FAILED(hr))
            return hr;
        return DecodeFile(file, out);
    } catch (...) {
        return FromStdException();
    }
}

HRESULT SaveTreeToFile(const KeyTree& tree, const std::string& pathIn) {
    try {
        if (pathIn.empty()) return RF_E_OPEN_WRITE;
        std::string file;
        if (HRESULT hr = EncodeFile(tree, file); FAILED(hr)) return hr;

        // A symbolic link stays in place: the file it leads to is the one replaced. A link
        // that leads to no file is refused and left as it is: following it would create a file
        // wherever it points.
        std::string path = pathIn;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char* real = ::realpath(path.c_str(), nullptr);
            if (!real) return RF_E_OPEN_WRITE;
            path = real;
            std::free(real);
        }

        // An existing file is held under an exclusive lock until it has been replaced, so no
        // reader or lock holder of ours is cut off mid-way. A lock taken on a file that a
        // concurrent save has just replaced is no lock on the target: take it again.
        sys::AtomicWriteOptions options;
        options.mode = 0666;   // a new file: less the umask
        sys::FileLock lock;
        bool locked = false;
        for (int attempt = 0; attempt < 4 && !locked; ++attempt) {
            if (!lock.TryLock(path, sys::FileLock::Mode::Exclusive)) {
                if (errno == EAGAIN) return RF_E_SHARING;
                if (errno == ENOENT) break;   // a new file
                return RF_E_OPEN_WRITE;       // a folder, a device, a pipe; a file we may not read
            }
            struct stat held {};
            if (::fstat(lock.Fd(), &held) == 0 && ::stat(path.c_str(), &st) == 0 && SameFile(held, st)) {
                // The new file keeps the old one's owner, group and permissions, as far as
                // this user may give them.
                options.ownership = sys::FileOwnership{held.st_uid, held.st_gid, held.st_mode & 0777u};
                locked = true;
            } else {
                lock.Unlock();
            }
        }
        if (!locked && ::stat(path.c_str(), &st) == 0) return RF_E_SHARING;   // kept being replaced
        // The lock needs only read access: a file that its owner made read-only (or that is
        // not ours to write) must not be replaced by a rename, which asks only the folder.
        if (locked && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return RF_E_OPEN_WRITE;

        const int err = sys::WriteFileAtomic(path, file, options);
        switch (err) {
        case 0: return S_OK;
        case ENOSPC: case EDQUOT: case EIO: case EFBIG: return RF_E_WRITE;
        default: return RF_E_OPEN_WRITE;
        }
    } catch (...) {
        return FromStdException();
    }
}

}  // namespace registryfile
