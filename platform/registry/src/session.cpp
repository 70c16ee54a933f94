// The registry files on disk: their cached trees, loading, saving and the locks (see
// session.h and docs/registry.md).

#include "session.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// The folder as named, without the separators that end it ("/" stays).
std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Makes the folder, and the missing folders above it, with mode 0700, as a folder of the user's
// own is made (sys::MakeOwnFolder): each in the folder above it as walked there, only in a folder
// that is the user's or root's and that others may not change, never through another user's
// link. True when the folder is there and judged the user's (or root's) own.
bool MakeFolder(const std::string& named) {
    const std::string folder = WithoutTrailingSlashes(named);
    if (folder.empty()) return false;
    return sys::MakeOwnFolder(folder, 0700, nullptr, sys::FolderOwner::UserOrRoot) == 0;
}

// What a refusal of the reading door means for a registry file: a name that leads to no regular
// file, or to one above the bound, is a damaged file; anything else (another user's link in a
// shared folder, no permission) is a file that may not be read.
Status Refusal(int err) {
    return err == EFBIG || err == EISDIR || err == sys::kNotRegularFile ? InvalidData : AccessDenied;
}

// Opens a registry file through the reading door and judges the file opened: it must belong to
// this user or root, and nobody else may write it. 0 with `fd` open, ENOENT when nothing is at
// the name, else the status to answer in `refused`.
int OpenRegistryFile(const std::string& path, int& fd, struct stat& st, Status& refused) {
    fd = -1;
    const int err = sys::OpenFileForReading(path, kMaxFileBytes, fd, &st);
    if (err == ENOENT) return ENOENT;
    if (err != 0) {
        refused = Refusal(err);
        return err;
    }
    if (!sys::IsOwnedAndNotWritableByOthers(st)) {   // a file someone else could have written
        ::close(fd);
        fd = -1;
        refused = AccessDenied;
        return EACCES;
    }
    return 0;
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

int Session::JudgeFolder() {
    // The user's (or root's) own folder, as every program's own folder is judged; m_place keeps it
    // open for the files read and written there.
    return sys::JudgeOwnFolder(WithoutTrailingSlashes(m_folder), m_place, nullptr, sys::FolderOwner::UserOrRoot);
}

Status Session::CheckFolderForReading() {
    const int err = JudgeFolder();
    if (err == ENOENT) {
        m_folderMissing = true;
        return Ok;
    }
    return err == 0 ? Ok : AccessDenied;
}

Status Session::PrepareForWriting() {
    if (!MakeFolder(m_folder)) return AccessDenied;
    if (JudgeFolder() != 0) return AccessDenied;
    if (!m_exclusive.Lock(LockPath(), sys::FileLock::Mode::Exclusive, true)) return AccessDenied;
    return Ok;
}

Status Session::Refresh(bool machine) {
    FileState& st = State(machine);
    if (m_folderMissing) {
        st.SetAbsent();
        return Ok;
    }
    // A look at the name in the folder judged: the very file loaded (held open), unchanged, is
    // not read again; whatever else is there is opened through the reading door.
    struct stat named {};
    if (::fstatat(m_place.File(), machine ? kMachineFile : kUserFile, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            st.Forget();
            return AccessDenied;
        }
        if (!(st.known && !st.exists)) st.SetAbsent();
        return Ok;
    }
    if (S_ISREG(named.st_mode) && st.Same(named)) return st.status;
    return Load(st, FilePath(machine));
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
    int fd = -1;
    struct stat s {};
    if (sys::OpenFileForReading(path, kMaxFileBytes, fd, &s) != 0) {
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
    sys::FileLock shared;
    if (!m_exclusive.Held()) {
        // Readers share the lock; where the lock file cannot be made, the file is read
        // without it (saves replace it atomically, so a reader still sees a whole file).
        if (!shared.Lock(LockPath(), sys::FileLock::Mode::Shared, true))
            shared.Lock(LockPath(), sys::FileLock::Mode::Shared, false);
    }
    // Opened again under the lock: the file on the name now, judged on what was opened.
    int fd = -1;
    struct stat s {};
    Status refused = Ok;
    const int err = OpenRegistryFile(path, fd, s, refused);
    if (err == ENOENT) {
        st.SetAbsent();
        return Ok;
    }
    if (err != 0) {
        st.Forget();
        return refused;
    }
    if (st.Same(s)) {   // the file loaded before, unchanged (reached through a link, say)
        ::close(fd);
        return st.status;
    }
    Status status = Ok;
    Node tree;
    {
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
