// The registry files on disk: their cached trees, loading, saving and the locks (see
// session.h and docs/registry.md).

#include "session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "system/files.h"
#include "textformat.h"

namespace reg::detail {

struct Store {
    std::mutex mutex;
    std::string folder;   // the folder the states below belong to
    FileState machine;
    FileState user;
};

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;
constexpr const char* kMachineFile = "machine.reg";
constexpr const char* kUserFile = "user.reg";
constexpr const char* kLockFile = "registry.lock";

Store& TheStore() {
    static Store* store = new Store;   // never destroyed: usable until the very end
    return *store;
}

bool MakeFolder(const std::string& folder) {
    if (folder.empty()) return false;
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            std::string part = folder.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat s {};
    return ::stat(folder.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

}  // namespace

// ---------------------------------------------------------------------------------------

void FileState::Forget() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    known = exists = false;
    status = Ok;
    root = Node{};
}

void FileState::SetAbsent() {
    Forget();
    known = true;
}

bool FileState::Same(const struct stat& s) const {
    return known && exists && id.st_dev == s.st_dev && id.st_ino == s.st_ino &&
           id.st_size == s.st_size && id.st_mtim.tv_sec == s.st_mtim.tv_sec &&
           id.st_mtim.tv_nsec == s.st_mtim.tv_nsec && id.st_ctim.tv_sec == s.st_ctim.tv_sec &&
           id.st_ctim.tv_nsec == s.st_ctim.tv_nsec;
}

// ---------------------------------------------------------------------------------------

Session::Session() : m_store(TheStore()), m_lock(m_store.mutex) {
    m_folder = RegistryFolder();
    if (m_folder != m_store.folder) {   // another folder: another registry
        m_store.machine.Forget();
        m_store.user.Forget();
        m_store.folder = m_folder;
    }
}

FileState& Session::State(bool machine) { return machine ? m_store.machine : m_store.user; }

std::string Session::FilePath(bool machine) const {
    return m_folder + "/" + (machine ? kMachineFile : kUserFile);
}

std::string Session::LockPath() const { return m_folder + "/" + kLockFile; }

Status Session::CheckFolderForReading() {
    struct stat s {};
    if (::stat(m_folder.c_str(), &s) != 0) {
        if (errno != ENOENT) return AccessDenied;
        m_folderMissing = true;
        return Ok;
    }
    return S_ISDIR(s.st_mode) && sys::IsOwnedAndNotWritableByOthers(m_folder) ? Ok : AccessDenied;
}

Status Session::PrepareForWriting() {
    if (!MakeFolder(m_folder)) return AccessDenied;
    if (!sys::IsOwnedAndNotWritableByOthers(m_folder)) return AccessDenied;
    if (!m_exclusive.Lock(LockPath(), sys::FileLock::Mode::Exclusive, true)) return AccessDenied;
    return Ok;
}

Status Session::Refresh(bool machine) {
    FileState& st = State(machine);
    if (m_folderMissing) {
        st.SetAbsent();
        return Ok;
    }
    const std::string path = FilePath(machine);
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) {
        if (errno != ENOENT) return AccessDenied;
        if (!(st.known && !st.exists)) st.SetAbsent();
        return Ok;
    }
    if (st.Same(s)) return st.status;
    return Load(st, path);
}

Status Session::Save(bool machine) {
    FileState& st = State(machine);
    const std::string path = FilePath(machine);
    std::string data = Serialize(st.root);
    if (data.size() > kMaxFileBytes) {
        st.Forget();   // the change is dropped: the next operation reloads the file
        return InvalidParameter;
    }
    if (sys::WriteFileAtomic(path, data, 0600) != 0) {
        st.Forget();
        return AccessDenied;
    }
    // Pin the file just written (nobody else can replace it while we hold the lock).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat s {};
    if (fd < 0 || ::fstat(fd, &s) != 0) {
        if (fd >= 0) ::close(fd);
        st.Forget();
        return Ok;
    }
    if (st.fd >= 0) ::close(st.fd);
    st.fd = fd;
    st.id = s;
    st.known = st.exists = true;
    st.status = Ok;
    return Ok;
}

Status Session::Load(FileState& st, const std::string& path) {
    // A file someone else could have written is never read.
    if (!sys::IsOwnedAndNotWritableByOthers(path)) {
        st.Forget();
        return AccessDenied;
    }
    sys::FileLock shared;
    if (!m_exclusive.Held()) {
        // Readers share the lock; where the lock file cannot be made, the file is read
        // without it (saves replace it atomically, so a reader still sees a whole file).
        if (!shared.Lock(LockPath(), sys::FileLock::Mode::Shared, true))
            shared.Lock(LockPath(), sys::FileLock::Mode::Shared, false);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            st.SetAbsent();
            return Ok;
        }
        st.Forget();
        return AccessDenied;
    }
    struct stat s {};
    if (::fstat(fd, &s) != 0 || !sys::IsOwnedAndNotWritableByOthers(s)) {
        ::close(fd);
        st.Forget();
        return AccessDenied;
    }
    Status status = Ok;
    Node tree;
    if (!S_ISREG(s.st_mode) || static_cast<std::uint64_t>(s.st_size) > kMaxFileBytes) {
        status = InvalidData;
    } else {
        std::string data;
        data.reserve(static_cast<std::size_t>(s.st_size));
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ::close(fd);
                st.Forget();
                return AccessDenied;
            }
            if (n == 0) break;
            if (data.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
                status = InvalidData;
                break;
            }
            data.append(buf, static_cast<std::size_t>(n));
        }
        if (status == Ok) status = Parse(data, tree);
    }
    // A damaged file is remembered as damaged (until it changes) and nothing of it is kept.
    st.Forget();
    st.fd = fd;
    st.id = s;
    st.known = st.exists = true;
    st.status = status;
    if (status == Ok) st.root = std::move(tree);
    return status;
}

}  // namespace reg::detail
