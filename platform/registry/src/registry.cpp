// The registry's public API (registry/registry.h): paths and names as callers give them,
// turned into reads and changes of the key trees. The parts: fold.h (names), keytree.h (the
// tree in memory), textformat.h (the file format), session.h (the files, their cache and the
// locks), classesview.h (which file a root reads and writes).

#include "registry/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "classesview.h"
#include "system/files.h"
#include "fold.h"
#include "keytree.h"

namespace reg {
namespace {

using detail::ChangeTree;
using detail::Concat;
using detail::CreatePath;
using detail::FindMutable;
using detail::Fold;
using detail::KeyPath;
using detail::kMaxDepth;
using detail::Node;
using detail::ReadNodes;

// Splits "a\b/c" into its names; empty names (doubled, leading or trailing separators) are
// skipped. False when the path is too deep.
bool SplitPath(std::string_view path, KeyPath& out) {
    out.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        // The end of the path acts as a final separator, which flushes the last name. "\a\\b/"
        // gives just "a" and "b", because an empty stretch between separators adds nothing.
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (i > start) out.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return out.size() <= kMaxDepth;
}

// Gives the normal form that a Key stores: "a//b/" becomes "a\b". Splitting it again yields the
// same names within the depth limit, which is why the Key methods ignore SplitPath's result for
// m_path.
std::string JoinPath(const KeyPath& p) {
    std::string s;
    for (const auto& n : p) {
        if (!s.empty()) s += '\\';
        s += n;
    }
    return s;
}

// Compares only the member that the type uses. SetValue relies on this to skip saving a value that
// is already there.
bool SameValue(const Value& a, const Value& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case ValueType::String: return a.text == b.text;
        case ValueType::Dword: return a.dword == b.dword;
        case ValueType::Binary: return a.bytes == b.bytes;
    }
    return false;
}

// An enum can be cast from any number, so SetValue checks this before a value reaches the tree.
bool IsKnownType(ValueType t) {
    return t == ValueType::String || t == ValueType::Dword || t == ValueType::Binary;
}

// Only the member that belongs to the type is kept.
Value Clean(const Value& v) {
    // A Dword whose text was left filled by the caller is stored with empty text.
    Value c;
    c.type = v.type;
    if (v.type == ValueType::String) c.text = v.text;
    if (v.type == ValueType::Dword) c.dword = v.dword;
    if (v.type == ValueType::Binary) c.bytes = v.bytes;
    return c;
}

bool AnyNode(const std::vector<const Node*>& nodes) {
    for (const Node* n : nodes)
        if (n) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------

std::string RegistryFolderRefusal() {
    const std::string folder = RegistryFolder();
    std::string why;
    const int err = sys::JudgeOwnFolder(folder, &why, sys::FolderOwner::UserOrRoot);
    if (err == 0 || err == ENOENT) return std::string();
    return "The folder " + folder + " is not used: " + why + ".";
}

std::string RegistryFolder() {
    // Read at every call, so a test (or a program) can point the registry elsewhere.
    if (const char* dir = std::getenv("OLTS_REGISTRY_DIR"); dir && *dir) return dir;
    // A relative XDG_CONFIG_HOME is ignored and the home folder is used instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/olts/registry";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        // The password database is asked only when HOME is unset or empty. The entry's strings lie
        // in `buf`, so the folder is copied into `home` before the buffer goes away.
        struct passwd pw {};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        if (getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return home + "/.config/olts/registry";
}

// The resulting Key holds just the root and the path, not a node or a lock. Each later call looks
// the key up again, so one deleted meanwhile gives FileNotFound. On failure `out` is left as it
// was.
Status Key::Open(Root root, std::string_view path, Key& out) {
    KeyPath p;
    if (!SplitPath(path, p)) return InvalidParameter;
    Status s = ReadNodes(root, p, [](const std::vector<const Node*>& nodes) {
        return AnyNode(nodes) ? Ok : FileNotFound;
    });
    if (s == Ok) out = Key(root, JoinPath(p));
    return s;
}

// Succeeds without a save when the whole path exists already. Under the classes root the key is
// made in the machine's classes even when the user's already have it.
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

// The merge works value by value: a machine value shows through when the user's key exists but
// lacks that name.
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
    // A wrong type counts as missing, and no other place is tried. If the user's classes hold a
    // Dword "x" over a machine string "x", the Dword wins and this returns FileNotFound.
    if (v.type != ValueType::String) return FileNotFound;
    out = std::move(v.text);
    return Ok;
}

Status Key::GetDword(std::string_view name, std::uint32_t& out) const {
    Value v;
    Status s = GetValue(name, v);
    if (s != Ok) return s;
    // Nothing is converted: a string "5" is not read as the number 5.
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
        // The entry is found by folded name, so setting "PATH" updates an existing "Path" rather
        // than adding a second value.
        auto [it, inserted] = node->values.try_emplace(Fold(name));
        if (inserted) it->second.name = std::string(name);   // an existing value keeps its name's case
        // The `inserted` test is needed because a new entry starts as an empty string. Storing ""
        // under a new name would otherwise look unchanged and never be saved.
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

// Under the classes root this removes the machine's value only. A user's value of the same name
// stays visible, and a value that only the user's classes hold gives FileNotFound.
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
        // try_emplace keeps the first spelling, so a key present in both classes trees is listed
        // once, as the user's tree spells it. The result is ordered by folded name.
        for (const Node* n : nodes)
            if (n)
                for (const auto& [folded, child] : n->children) names.try_emplace(folded, child->name);
        // Cleared only once the key is known to exist, so a failed call leaves the caller's list
        // alone.
        out.clear();
        for (auto& [folded, name] : names) out.push_back(std::move(name));
        return Ok;
    });
}

// Merges as SubKeyNames does. The default value's empty name sorts before the others, so it comes
// first when present.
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
        // `sub` is not empty, so `fp` has a last name to take off. Erasing that name from its
        // parent's map frees the whole subtree, because each node owns its children.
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
    // ReadNodes limits the depth only for the classes root, so the joined path is checked here for
    // the other roots. An empty subPath asks about this key itself, and any read error also comes
    // back as false.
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

// Creating the key and setting the value are two separate changes. If the second fails, the key
// made by the first remains.
Status WriteString(Root root, std::string_view path, std::string_view name, std::string_view text) {
    Key key;
    Status s = Key::Create(root, path, key);
    return s == Ok ? key.SetString(name, text) : s;
}

Status DeleteTree(Root root, std::string_view path) {
    KeyPath p;
    if (!SplitPath(path, p) || p.empty()) return InvalidParameter;   // never the whole root
    // For "a\b\c" this opens "a\b" and deletes "c" from it. A single name leaves an empty parent
    // path, which opens the root itself.
    KeyPath parent(p.begin(), p.end() - 1);
    Key key;
    Status s = Key::Open(root, JoinPath(parent), key);
    return s == Ok ? key.DeleteTree(p.back()) : s;
}

}  // namespace reg
