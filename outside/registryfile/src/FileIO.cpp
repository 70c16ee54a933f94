#include "FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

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

// The code of a save that failed with `err` (an errno value): the causes a user can act on are
// said as every writer of ours says them (a name too long, a full disk, a read-only file system,
// no permission, a folder or something else that is not a file in the way); an I/O error is
// RF_E_WRITE; anything else (a missing folder, a link that leads nowhere) RF_E_OPEN_WRITE.
HRESULT SaveFailure(int err) {
    if (err == EIO) return RF_E_WRITE;
    return sys::FileFailureCode(err, RF_E_OPEN_WRITE);
}

// The chunk area of a file, read as the decoder goes: each read takes a chunk with its header
// and the next chunk's header, so a file is read once, in order, one chunk at a time, into one
// buffer of a chunk's size (version 1 takes its whole area at once). The decoder reads the chunks
// of the tag table a second time through a second one.
class FileArea final : public AreaSource {
public:
    FileArea(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    const char* View(std::uint64_t offset, std::size_t n, HRESULT& hr) override {
        if (offset >= m_start && offset - m_start <= m_filled && n <= m_filled - (offset - m_start))
            return m_buffer.get() + (offset - m_start);
        if (offset > m_size || n > m_size - offset) {
            hr = RF_E_BLOCK_LENGTH;
            return nullptr;
        }
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n, kReadAhead), m_size - offset));
        if (want > m_capacity) {
            m_buffer = std::make_unique_for_overwrite<char[]>(want);
            m_capacity = want;
        }
        m_filled = 0;
        if (hr = ReadAt(m_fd, kHeaderSize + offset, want, m_buffer.get()); FAILED(hr)) return nullptr;
        m_start = offset;
        m_filled = want;
        return m_buffer.get();
    }

private:
    static constexpr std::size_t kReadAhead = kChunkSize + 2 * kChunkHeaderSize;
    const int m_fd;
    const std::uint64_t m_size;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::uint64_t m_start = 0;
    std::size_t m_filled = 0;
};

// The temporary file of an atomic replacement.
class WriterSink final : public FileSink {
public:
    explicit WriterSink(sys::AtomicFileWriter& out) : m_out(out) {}
    void Append(std::string_view bytes) override { m_out.Write(bytes); }
    void PutHeader(std::string_view header) override { m_out.WriteAt(0, header); }
    bool Failed() const override { return m_out.Error() != 0; }

private:
    sys::AtomicFileWriter& m_out;
};

HRESULT ReadLocked(int fd, KeyTree& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return RF_E_READ;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // The header first: the body is read (and memory taken for it) only once the header holds
    // and its lengths agree with the file's.
    char header[kHeaderSize];
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderSize));
    if (HRESULT hr = ReadAt(fd, 0, n, header); FAILED(hr)) return hr;
    Header h;
    if (HRESULT hr = CheckHeader(std::string_view(header, n), size, h); FAILED(hr)) return hr;
    FileArea area(fd, size - kHeaderSize), tagArea(fd, size - kHeaderSize);
    return DecodeBody(h, area, tagArea, out);
}

}  // namespace

HRESULT LoadTreeFromFile(const std::string& path, KeyTree& out, sys::FileLock* held) {
    try {
        // The file is found by walking the name from folder to folder, and read through the
        // descriptor of what was found: symbolic links are followed as the kernel's
        // protected-symlinks rule allows (another user's link in a shared folder such as /tmp is
        // not), and a link renamed onto the name meanwhile is never followed by a second look.
        if (path.empty()) return RF_E_OPEN;
        if (held && held->Held()) {
            // The caller's lock, handed over: the file is read through it, and it must be the
            // file the name leads to (a lock on a file since replaced is no lock on this one).
            if (!held->HeldOn(path)) return RF_E_OPEN;
            return ReadLocked(held->Fd(), out);
        }
        // A reader of its own takes a shared lock: readers go together, a holder of an
        // exclusive lock keeps us out. A caller that asked for the file's lock gets it
        // exclusive. The lock belongs to this open file description alone, so closing it never
        // drops a lock that another holder in this process has on the same file. Only a
        // regular file is locked, judged on what was opened (a pipe or a device could block or
        // never end).
        sys::FileLock lock;
        if (!lock.TryLock(path, held ? sys::FileLock::Mode::Exclusive : sys::FileLock::Mode::Shared))
            return RF_E_OPEN;
        const HRESULT hr = ReadLocked(lock.Fd(), out);
        if (SUCCEEDED(hr) && held) *held = std::move(lock);
        return hr;
    } catch (...) {
        return FromStdException();
    }
}

HRESULT SaveTreeToFile(const KeyTree& tree, const std::string& path, sys::FileLock* held) {
    try {
        // A symbolic link stays in place: the file it leads to is the one replaced. A link
        // that leads to no file is refused and left as it is: following it would create a file
        // wherever it points. Nor is another user's link in a shared folder (such as /tmp)
        // followed, as the kernel's protected-symlinks rule has it: it could lead the save to
        // replace any file this user may write. The folder is walked to once, and the file is
        // judged, locked and replaced through that folder's descriptor.
        if (path.empty()) return RF_E_OPEN_WRITE;

        // An existing file is held under an exclusive lock until it has been replaced, so that
        // no reader or lock holder of ours comes in between: the caller's lock when it hands
        // one over (on the file the name leads to), else one this save takes.
        const bool handed = held && held->Held();
        sys::FilePlace place;
        sys::FileLock own;
        struct stat st {};
        bool exists = false;
        for (int attempt = 0;; ++attempt) {
            if (attempt == 4) return RF_E_SHARING;   // the name keeps being given to new files
            if (const int err = place.Walk(path, O_RDONLY | O_NONBLOCK | O_NOCTTY); err != 0) return SaveFailure(err);
            exists = place.File() >= 0;
            if (!exists) break;   // a new file (or one removed by someone else: made anew)
            // A folder, a device, a pipe is not replaced; nor, in a shared folder, another
            // user's file: the new file would be theirs, with what we write in it.
            if (::fstat(place.File(), &st) != 0) return RF_E_OPEN_WRITE;
            if (!S_ISREG(st.st_mode)) return SaveFailure(S_ISDIR(st.st_mode) ? EISDIR : sys::kNotRegularFile);
            if (!place.MayTakeOver(st)) return SaveFailure(EACCES);
            if (handed) {
                struct stat lockedStat {};
                if (::fstat(held->Fd(), &lockedStat) != 0) return RF_E_OPEN_WRITE;
                // Replaced by someone else, who did not honour the lock.
                if (!SameFile(lockedStat, st)) return RF_E_SHARING;
                break;
            }
            if (!own.Attach(place.TakeFile(), sys::FileLock::Mode::Exclusive))
                return errno == EAGAIN ? RF_E_SHARING : RF_E_OPEN_WRITE;
            // Another save of ours may have renamed a new file onto the name between the open
            // and the lock: then the lock is taken again, on the new one.
            struct stat named {};
            if (::fstatat(place.Folder(), place.Name().c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(named, st))
                break;
            own.Unlock();
        }

        sys::AtomicWriteOptions options;
        options.mode = 0666;   // a new file: less the umask
        if (exists) {
            // The lock needs only read access: a file that its owner made read-only (or that
            // is not ours to write) must not be replaced by a rename, which asks only the
            // folder. The new file keeps the old one's owner, group and permissions, as far as
            // this user may give them.
            if (const int err = sys::CanWrite(handed ? held->Fd() : own.Fd()); err != 0) return SaveFailure(err);
            options.ownership = sys::FileOwnership{st.st_uid, st.st_gid, st.st_mode & 0777u};
        }
        sys::FileLock replacement;
        if (held) options.keepLocked = &replacement;
        // The file goes to the disk as it is encoded, a chunk at a time.
        sys::AtomicFileWriter writer;
        int err = writer.Open(std::move(place), options);
        HRESULT encoded = S_OK;
        if (err == 0) {
            WriterSink sink(writer);
            encoded = EncodeFile(tree, sink);
            if (SUCCEEDED(encoded) || writer.Error()) {
                err = writer.Commit();   // a failed write ends here with its error
            } else {
                writer.Discard();   // a tree too large for a file: the previous file stays
            }
        }
        if (held) {
            // The caller holds the file now at the name: the new one, locked since its
            // creation (the old one is let go), or after a failure the old one.
            if (replacement.Held()) {
                *held = std::move(replacement);
            } else if (!handed && own.Held()) {
                *held = std::move(own);
            }
        }
        // The caller shows the reason.
        return err == 0 ? encoded : SaveFailure(err);
    } catch (...) {
        return FromStdException();
    }
}

}  // namespace registryfile
