// The registry: two files (machine and user) in one folder, each a key tree of typed values.
// The file format, the locking and the merged classes view are described in docs/registry.md.
//
// In memory each file has a cached tree, reloaded when a stat shows the file changed. The
// cache keeps the loaded file open: its inode then cannot be freed and its number reused by a
// later save, so "same device, inode, size, times" reliably means "same contents" even when
// two saves fall within one tick of the file system clock.

#include "registry/registry.h"

#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "system/filelock.h"
#include "system/files.h"

namespace reg {
namespace {

constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;
constexpr std::size_t kMaxDepth = 512;
constexpr const char* kMachineFile = "machine.reg";
constexpr const char* kUserFile = "user.reg";
constexpr const char* kLockFile = "registry.lock";
constexpr std::string_view kHeader = "OLTS-REGISTRY 1";
constexpr std::string_view kEnd = "END";

// ---------------------------------------------------------------------------------------
// Names: compared case-insensitively (Unicode upper case of each code point), kept as given.

locale_t Utf8Locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 character at s[i]; 0 when the bytes there are not a valid character.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) { n = 2; cp = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; cp = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; cp = b0 & 0x07; min = 0x10000; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

std::string Fold(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t n = DecodeUtf8(s, i, cp);
        if (n == 0) {   // not UTF-8: the byte compares as itself
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (locale_t loc = Utf8Locale(); loc != locale_t(0)) {
            auto up = static_cast<std::uint32_t>(towupper_l(static_cast<wint_t>(cp), loc));
            if (up <= 0x10FFFF && !(up >= 0xD800 && up <= 0xDFFF)) cp = up;
        }
        AppendUtf8(out, cp);
        i += n;
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// The key tree

struct Node {
    struct Entry {
        std::string name;
        Value value;
    };
    std::string name;
    std::map<std::string, std::unique_ptr<Node>> children;   // by folded name
    std::map<std::string, Entry> values;                      // by folded name

    Node* Child(std::string_view n) const {
        auto it = children.find(Fold(n));
        return it == children.end() ? nullptr : it->second.get();
    }
};

using KeyPath = std::vector<std::string>;

// Splits "a\b/c" into its names; empty names (doubled, leading or trailing separators) are
// skipped. False when the path is too deep.
bool SplitPath(std::string_view path, KeyPath& out) {
    out.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (i > start) out.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return out.size() <= kMaxDepth;
}

std::string JoinPath(const KeyPath& p) {
    std::string s;
    for (const auto& n : p) {
        if (!s.empty()) s += '\\';
        s += n;
    }
    return s;
}

const Node* Find(const Node* n, const KeyPath& path, std::size_t from = 0) {
    for (std::size_t i = from; n && i < path.size(); ++i) n = n->Child(path[i]);
    return n;
}

Node* FindMutable(Node* n, const KeyPath& path) { return const_cast<Node*>(Find(n, path)); }

// Creates the missing keys of the path; sets `changed` when one was made.
Node* CreatePath(Node* n, const KeyPath& path, bool& changed) {
    for (const auto& name : path) {
        auto& slot = n->children[Fold(name)];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = name;
            changed = true;
        }
        n = slot.get();
    }
    return n;
}

bool SameValue(const Value& a, const Value& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case ValueType::String: return a.text == b.text;
        case ValueType::Dword: return a.dword == b.dword;
        case ValueType::Binary: return a.bytes == b.bytes;
    }
    return false;
}

bool IsKnownType(ValueType t) {
    return t == ValueType::String || t == ValueType::Dword || t == ValueType::Binary;
}

// Only the member that belongs to the type is kept.
Value Clean(const Value& v) {
    Value c;
    c.type = v.type;
    if (v.type == ValueType::String) c.text = v.text;
    if (v.type == ValueType::Dword) c.dword = v.dword;
    if (v.type == ValueType::Binary) c.bytes = v.bytes;
    return c;
}

// ---------------------------------------------------------------------------------------
// The file format (see docs/registry.md)

const char kHex[] = "0123456789ABCDEF";

void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '%') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += '"';
}

void SerializeValues(std::string& out, const Node& n) {
    for (const auto& [folded, e] : n.values) {
        switch (e.value.type) {
            case ValueType::String:
                out += "S ";
                AppendQuoted(out, e.name);
                out += ' ';
                AppendQuoted(out, e.value.text);
                break;
            case ValueType::Dword:
                out += "D ";
                AppendQuoted(out, e.name);
                out += ' ';
                out += std::to_string(e.value.dword);
                break;
            case ValueType::Binary:
                out += "B ";
                AppendQuoted(out, e.name);
                out += " \"";
                for (std::uint8_t b : e.value.bytes) {
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
                }
                out += '"';
                break;
        }
        out += '\n';
    }
}

void SerializeKeys(std::string& out, const Node& n, std::string& prefix) {
    for (const auto& [folded, child] : n.children) {
        std::size_t mark = prefix.size();
        prefix += ' ';
        AppendQuoted(prefix, child->name);
        out += 'K';
        out += prefix;
        out += '\n';
        SerializeValues(out, *child);
        SerializeKeys(out, *child, prefix);
        prefix.resize(mark);
    }
}

std::string Serialize(const Node& root) {
    std::string out(kHeader);
    out += '\n';
    SerializeValues(out, root);
    std::string prefix;
    SerializeKeys(out, root, prefix);
    out += kEnd;
    out += '\n';
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads one line at a time and its quoted tokens; every method returns false on bad syntax.
class LineReader {
public:
    explicit LineReader(std::string_view line) : m_s(line) {}
    bool AtEnd() const { return m_i == m_s.size(); }
    bool Space() {
        if (m_i >= m_s.size() || m_s[m_i] != ' ') return false;
        ++m_i;
        return true;
    }
    bool Quoted(std::string& out) {
        out.clear();
        if (m_i >= m_s.size() || m_s[m_i] != '"') return false;
        for (++m_i; m_i < m_s.size(); ++m_i) {
            const auto c = static_cast<unsigned char>(m_s[m_i]);
            if (c == '"') {
                ++m_i;
                return true;
            }
            if (c == '%') {
                if (m_i + 2 >= m_s.size()) return false;
                int hi = HexDigit(m_s[m_i + 1]), lo = HexDigit(m_s[m_i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                m_i += 2;
            } else if (c >= 0x20 && c <= 0x7E) {
                out += static_cast<char>(c);
            } else {
                return false;
            }
        }
        return false;   // no closing quote
    }
    bool Decimal(std::uint32_t& v) {
        std::uint64_t acc = 0;
        std::size_t digits = 0;
        while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9') {
            acc = acc * 10 + static_cast<std::uint64_t>(m_s[m_i] - '0');
            if (++digits > 10 || acc > 0xFFFFFFFFull) return false;
            ++m_i;
        }
        v = static_cast<std::uint32_t>(acc);
        return digits > 0;
    }

private:
    std::string_view m_s;
    std::size_t m_i = 0;
};

bool ParseHex(const std::string& hex, std::vector<std::uint8_t>& out) {
    if (hex.size() % 2 != 0) return false;
    out.resize(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

bool IsKeyName(const std::string& n) {
    return !n.empty() && n.find('\\') == std::string::npos && n.find('/') == std::string::npos;
}

// Parses a whole file into `root`; on any fault returns InvalidData and `root` is untouched.
Status Parse(std::string_view data, Node& root) {
    auto nextLine = [&data](std::string_view& line) {
        auto nl = data.find('\n');
        if (nl == std::string_view::npos) return false;   // every line ends with a newline
        line = data.substr(0, nl);
        data.remove_prefix(nl + 1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kHeader) return InvalidData;

    Node tree;
    Node* current = &tree;
    std::string name, text;
    bool ended = false;
    while (nextLine(line)) {
        if (line == kEnd) {
            ended = true;
            break;
        }
        if (line.size() < 2) return InvalidData;
        const char kind = line[0];
        LineReader r(line.substr(1));
        if (kind == 'K') {
            // The full path of a key whose parent came before it.
            Node* parent = &tree;
            std::size_t depth = 0;
            std::string last;
            while (!r.AtEnd()) {
                if (!r.Space() || !r.Quoted(name) || !IsKeyName(name) || ++depth > kMaxDepth)
                    return InvalidData;
                if (!last.empty()) {
                    parent = parent->Child(last);
                    if (!parent) return InvalidData;
                }
                last = name;
            }
            if (depth == 0) return InvalidData;
            auto& slot = parent->children[Fold(last)];
            if (slot) return InvalidData;   // the same key twice
            slot = std::make_unique<Node>();
            slot->name = last;
            current = slot.get();
            continue;
        }
        Value v;
        if (!r.Space() || !r.Quoted(name) || !r.Space()) return InvalidData;
        if (kind == 'S') {
            v.type = ValueType::String;
            if (!r.Quoted(v.text)) return InvalidData;
        } else if (kind == 'D') {
            v.type = ValueType::Dword;
            if (!r.Decimal(v.dword)) return InvalidData;
        } else if (kind == 'B') {
            v.type = ValueType::Binary;
            if (!r.Quoted(text) || !ParseHex(text, v.bytes)) return InvalidData;
        } else {
            return InvalidData;
        }
        if (!r.AtEnd()) return InvalidData;
        auto [it, inserted] = current->values.try_emplace(Fold(name));
        if (!inserted) return InvalidData;   // the same value twice
        it->second.name = name;
        it->second.value = std::move(v);
    }
    if (!ended || !data.empty()) return InvalidData;   // cut short, or something after the end
    root = std::move(tree);
    return Ok;
}

// ---------------------------------------------------------------------------------------
// Files and their cached trees

struct FileState {
    bool known = false;   // the fields below describe the file as it is on disk
    bool exists = false;
    struct stat id {};
    int fd = -1;          // the loaded file, kept open (see the top of this file)
    Status status = Ok;
    Node root;

    void Forget() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        known = exists = false;
        status = Ok;
        root = Node{};
    }
    void SetAbsent() {
        Forget();
        known = true;
    }
    bool Same(const struct stat& s) const {
        return known && exists && id.st_dev == s.st_dev && id.st_ino == s.st_ino &&
               id.st_size == s.st_size && id.st_mtim.tv_sec == s.st_mtim.tv_sec &&
               id.st_mtim.tv_nsec == s.st_mtim.tv_nsec && id.st_ctim.tv_sec == s.st_ctim.tv_sec &&
               id.st_ctim.tv_nsec == s.st_ctim.tv_nsec;
    }
};

struct Store {
    std::mutex mutex;
    std::string folder;   // the folder the states below belong to
    FileState machine;
    FileState user;
};

Store& TheStore() {
    static Store* store = new Store;   // never destroyed: usable until the very end
    return *store;
}

bool OwnerOk(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// One registry operation: holds the process-wide lock, knows the folder.
class Session {
public:
    Session() : m_store(TheStore()), m_lock(m_store.mutex) {
        m_folder = RegistryFolder();
        if (m_folder != m_store.folder) {   // another folder: another registry
            m_store.machine.Forget();
            m_store.user.Forget();
            m_store.folder = m_folder;
        }
    }

    FileState& State(bool machine) { return machine ? m_store.machine : m_store.user; }
    std::string FilePath(bool machine) const {
        return m_folder + "/" + (machine ? kMachineFile : kUserFile);
    }
    std::string LockPath() const { return m_folder + "/" + kLockFile; }

    // For reading: Ok (folder safe, or missing: then the files are taken as empty),
    // AccessDenied otherwise.
    Status CheckFolderForReading() {
        struct stat s {};
        if (::stat(m_folder.c_str(), &s) != 0) {
            if (errno != ENOENT) return AccessDenied;
            m_folderMissing = true;
            return Ok;
        }
        return S_ISDIR(s.st_mode) && sys::IsOwnedAndNotWritableByOthers(m_folder) ? Ok : AccessDenied;
    }

    // For writing: creates the folder (0700) when missing and takes the exclusive lock.
    Status PrepareForWriting() {
        if (!MakeFolder(m_folder)) return AccessDenied;
        if (!sys::IsOwnedAndNotWritableByOthers(m_folder)) return AccessDenied;
        if (!m_exclusive.Lock(LockPath(), sys::FileLock::Mode::Exclusive, true)) return AccessDenied;
        return Ok;
    }

    // Brings the cached tree of one file up to date.
    Status Refresh(bool machine) {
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

    // Saves the tree of one file (after a change made under the exclusive lock).
    Status Save(bool machine) {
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

private:
    static bool MakeFolder(const std::string& folder) {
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

    Status Load(FileState& st, const std::string& path) {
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
        if (::fstat(fd, &s) != 0 || !OwnerOk(s.st_uid) || (s.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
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

    Store& m_store;
    std::lock_guard<std::mutex> m_lock;
    std::string m_folder;
    bool m_folderMissing = false;
    sys::FileLock m_exclusive;
};

// ---------------------------------------------------------------------------------------
// Where the roots live

const KeyPath kUserClasses = {"Software", "Classes"};
const KeyPath kMachineClasses = {"SOFTWARE", "Classes"};

KeyPath Concat(const KeyPath& a, const KeyPath& b) {
    KeyPath r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

bool ValidRoot(Root r) {
    return r == Root::ClassesRoot || r == Root::CurrentUser || r == Root::LocalMachine;
}

// Runs `fn` with the nodes of a key as seen for reading: one node for a plain root; for the
// classes root the user's node first, then the machine's (each may be null).
Status ReadNodes(Root root, const KeyPath& path,
                 const std::function<Status(const std::vector<const Node*>&)>& fn) {
    if (!ValidRoot(root)) return InvalidParameter;
    Session session;
    if (Status s = session.CheckFolderForReading(); s != Ok) return s;
    std::vector<const Node*> nodes;
    if (root == Root::ClassesRoot) {
        if (path.size() + kUserClasses.size() > kMaxDepth) return InvalidParameter;
        for (bool machine : {false, true})
            if (Status s = session.Refresh(machine); s != Ok) return s;
        nodes.push_back(Find(&session.State(false).root, Concat(kUserClasses, path)));
        nodes.push_back(Find(&session.State(true).root, Concat(kMachineClasses, path)));
        static const Node kNoClasses;   // the classes root itself always exists
        if (path.empty() && !nodes[0] && !nodes[1]) nodes[1] = &kNoClasses;
    } else {
        bool machine = root == Root::LocalMachine;
        if (Status s = session.Refresh(machine); s != Ok) return s;
        nodes.push_back(Find(&session.State(machine).root, path));
    }
    return fn(nodes);
}

bool AnyNode(const std::vector<const Node*>& nodes) {
    for (const Node* n : nodes)
        if (n) return true;
    return false;
}

// Runs `fn` on the tree that a change of this root goes to, under the exclusive lock, and
// saves when it reports a change. `path` is turned into the path within that file.
// For the classes root, `userHas` tells whether the key exists in the user's classes.
using Change = std::function<Status(Node& fileRoot, const KeyPath& filePath, bool userHas, bool& changed)>;

Status ChangeTree(Root root, const KeyPath& path, bool needUserView, const Change& fn) {
    if (!ValidRoot(root)) return InvalidParameter;
    const bool machine = root != Root::CurrentUser;
    KeyPath filePath = root == Root::ClassesRoot ? Concat(kMachineClasses, path) : path;
    if (filePath.size() > kMaxDepth) return InvalidParameter;
    Session session;
    if (Status s = session.PrepareForWriting(); s != Ok) return s;
    if (Status s = session.Refresh(machine); s != Ok) return s;
    bool userHas = false;
    if (root == Root::ClassesRoot && needUserView) {
        if (Status s = session.Refresh(false); s != Ok) return s;
        userHas = Find(&session.State(false).root, Concat(kUserClasses, path)) != nullptr;
    }
    bool changed = false;
    Status s = fn(session.State(machine).root, filePath, userHas, changed);
    if (s != Ok || !changed) return s;
    return session.Save(machine);
}

}  // namespace

// ---------------------------------------------------------------------------------------

std::string RegistryFolder() {
    // Read at every call, so a test (or a program) can point the registry elsewhere.
    if (const char* dir = std::getenv("OLTS_REGISTRY_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/olts/registry";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        if (getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return home + "/.config/olts/registry";
}

Status Key::Open(Root root, std::string_view path, Key& out) {
    KeyPath p;
    if (!SplitPath(path, p)) return InvalidParameter;
    Status s = ReadNodes(root, p, [](const std::vector<const Node*>& nodes) {
        return AnyNode(nodes) ? Ok : FileNotFound;
    });
    if (s == Ok) out = Key(root, JoinPath(p));
    return s;
}

Status Key::Create(Root root, std::string_view path, Key& out) {
    KeyPath p;
    if (!SplitPath(path, p)) return InvalidParameter;
    Status s = ChangeTree(root, p, false, [](Node& fileRoot, const KeyPath& fp, bool, bool& changed) {
        CreatePath(&fileRoot, fp, changed);
        return Ok;
    });
    if (s == Ok) out = Key(root, JoinPath(p));
    return s;
}

Status Key::GetValue(std::string_view name, Value& out) const {
    if (!m_open) return InvalidParameter;
    KeyPath p;
    SplitPath(m_path, p);
    const std::string folded = Fold(name);
    return ReadNodes(m_root, p, [&](const std::vector<const Node*>& nodes) {
        if (!AnyNode(nodes)) return FileNotFound;
        for (const Node* n : nodes) {   // the user's classes win over the machine's
            if (!n) continue;
            auto it = n->values.find(folded);
            if (it != n->values.end()) {
                out = it->second.value;
                return Ok;
            }
        }
        return FileNotFound;
    });
}

Status Key::GetString(std::string_view name, std::string& out) const {
    Value v;
    Status s = GetValue(name, v);
    if (s != Ok) return s;
    if (v.type != ValueType::String) return FileNotFound;
    out = std::move(v.text);
    return Ok;
}

Status Key::GetDword(std::string_view name, std::uint32_t& out) const {
    Value v;
    Status s = GetValue(name, v);
    if (s != Ok) return s;
    if (v.type != ValueType::Dword) return FileNotFound;
    out = v.dword;
    return Ok;
}

Status Key::GetBinary(std::string_view name, std::vector<std::uint8_t>& out) const {
    Value v;
    Status s = GetValue(name, v);
    if (s != Ok) return s;
    if (v.type != ValueType::Binary) return FileNotFound;
    out = std::move(v.bytes);
    return Ok;
}

Status Key::SetValue(std::string_view name, const Value& v) {
    if (!m_open || !IsKnownType(v.type)) return InvalidParameter;
    KeyPath p;
    SplitPath(m_path, p);
    const Root root = m_root;
    return ChangeTree(m_root, p, true, [&](Node& fileRoot, const KeyPath& fp, bool userHas, bool& changed) {
        Node* node = FindMutable(&fileRoot, fp);
        if (!node) {
            // A classes key seen only in the user's classes gets its machine twin; a key
            // deleted meanwhile stays deleted.
            if (root != Root::ClassesRoot || !userHas) return FileNotFound;
            node = CreatePath(&fileRoot, fp, changed);
        }
        Value clean = Clean(v);
        auto [it, inserted] = node->values.try_emplace(Fold(name));
        if (inserted) it->second.name = std::string(name);   // an existing value keeps its name's case
        if (inserted || !SameValue(it->second.value, clean)) {
            it->second.value = std::move(clean);
            changed = true;
        }
        return Ok;
    });
}

Status Key::SetString(std::string_view name, std::string_view text) {
    Value v;
    v.type = ValueType::String;
    v.text = std::string(text);
    return SetValue(name, v);
}

Status Key::SetDword(std::string_view name, std::uint32_t value) {
    Value v;
    v.type = ValueType::Dword;
    v.dword = value;
    return SetValue(name, v);
}

Status Key::SetBinary(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    Value v;
    v.type = ValueType::Binary;
    v.bytes = bytes;
    return SetValue(name, v);
}

Status Key::DeleteValue(std::string_view name) {
    if (!m_open) return InvalidParameter;
    KeyPath p;
    SplitPath(m_path, p);
    return ChangeTree(m_root, p, false, [&](Node& fileRoot, const KeyPath& fp, bool, bool& changed) {
        Node* node = FindMutable(&fileRoot, fp);
        if (!node || node->values.erase(Fold(name)) == 0) return FileNotFound;
        changed = true;
        return Ok;
    });
}

Status Key::SubKeyNames(std::vector<std::string>& out) const {
    if (!m_open) return InvalidParameter;
    KeyPath p;
    SplitPath(m_path, p);
    return ReadNodes(m_root, p, [&](const std::vector<const Node*>& nodes) {
        if (!AnyNode(nodes)) return FileNotFound;
        std::map<std::string, std::string> names;   // folded -> as first seen (user's first)
        for (const Node* n : nodes)
            if (n)
                for (const auto& [folded, child] : n->children) names.try_emplace(folded, child->name);
        out.clear();
        for (auto& [folded, name] : names) out.push_back(std::move(name));
        return Ok;
    });
}

Status Key::ValueNames(std::vector<std::string>& out) const {
    if (!m_open) return InvalidParameter;
    KeyPath p;
    SplitPath(m_path, p);
    return ReadNodes(m_root, p, [&](const std::vector<const Node*>& nodes) {
        if (!AnyNode(nodes)) return FileNotFound;
        std::map<std::string, std::string> names;
        for (const Node* n : nodes)
            if (n)
                for (const auto& [folded, e] : n->values) names.try_emplace(folded, e.name);
        out.clear();
        for (auto& [folded, name] : names) out.push_back(std::move(name));
        return Ok;
    });
}

Status Key::DeleteTree(std::string_view subPath) {
    if (!m_open) return InvalidParameter;
    KeyPath p, sub;
    SplitPath(m_path, p);
    if (!SplitPath(subPath, sub) || sub.empty()) return InvalidParameter;
    KeyPath full = Concat(p, sub);
    return ChangeTree(m_root, full, false, [](Node& fileRoot, const KeyPath& fp, bool, bool& changed) {
        KeyPath parentPath(fp.begin(), fp.end() - 1);
        Node* parent = FindMutable(&fileRoot, parentPath);
        if (!parent || parent->children.erase(Fold(fp.back())) == 0) return FileNotFound;
        changed = true;
        return Ok;
    });
}

bool Key::SubKeyExists(std::string_view subPath) const {
    if (!m_open) return false;
    KeyPath p, sub;
    SplitPath(m_path, p);
    if (!SplitPath(subPath, sub) || p.size() + sub.size() > kMaxDepth) return false;
    return ReadNodes(m_root, Concat(p, sub), [](const std::vector<const Node*>& nodes) {
               return AnyNode(nodes) ? Ok : FileNotFound;
           }) == Ok;
}

Status ReadString(Root root, std::string_view path, std::string_view name, std::string& out) {
    Key key;
    Status s = Key::Open(root, path, key);
    return s == Ok ? key.GetString(name, out) : s;
}

Status WriteString(Root root, std::string_view path, std::string_view name, std::string_view text) {
    Key key;
    Status s = Key::Create(root, path, key);
    return s == Ok ? key.SetString(name, text) : s;
}

Status DeleteTree(Root root, std::string_view path) {
    KeyPath p;
    if (!SplitPath(path, p) || p.empty()) return InvalidParameter;   // never the whole root
    KeyPath parent(p.begin(), p.end() - 1);
    Key key;
    Status s = Key::Open(root, JoinPath(parent), key);
    return s == Ok ? key.DeleteTree(p.back()) : s;
}

}  // namespace reg
