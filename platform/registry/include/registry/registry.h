// The registry: hierarchical keys, each with a default value and named typed values.
//
// Roots: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are kept in files of one folder
// ($OLTS_REGISTRY_DIR when set, else $XDG_CONFIG_HOME/olts/registry, else
// ~/.config/olts/registry). HKEY_CLASSES_ROOT is the merged view of
// HKEY_CURRENT_USER\Software\Classes over HKEY_LOCAL_MACHINE\SOFTWARE\Classes: reads look in
// the user's classes first; writes go to the machine classes.
//
// Key names are case-insensitive and keep the case they were created with; paths use "\"
// (a "/" is accepted too). Every change is saved at once, atomically, under a lock that
// keeps two processes from losing each other's changes; a change made by another process is
// seen by the next read. A registry file that someone else could write is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reg {

enum class Root { ClassesRoot, CurrentUser, LocalMachine };

enum class ValueType : std::uint32_t { String = 1, Binary = 3, Dword = 4 };

struct Value {
    ValueType type = ValueType::String;
    std::string text;                 // String: UTF-8
    std::uint32_t dword = 0;          // Dword
    std::vector<std::uint8_t> bytes;  // Binary
};

// Result codes, as the classic registry API returns them (0 is success).
enum Status : long {
    Ok = 0,
    FileNotFound = 2,        // key or value missing
    AccessDenied = 5,        // unsafe registry file, or the folder cannot be written
    InvalidData = 13,        // damaged registry file
    InvalidParameter = 87,
};

// The folder the registry files are kept in, chosen from the environment at every call: a
// process (or a test) switches registries by changing OLTS_REGISTRY_DIR. The file format and
// the locking are described in docs/registry.md.
std::string RegistryFolder();

// Why the registry's folder is not used, in words, for a program to say at its start ("The folder
// /tmp/olts/registry is not used: it belongs to another user (uid 1000)."): one that belongs to
// neither the user nor root, that others may write, that is reached through another user's link
// or that lies below a folder others may change. Empty when it is used, and when it is not there
// yet (the first change makes it).
std::string RegistryFolderRefusal();

class Key {
public:
    Key() = default;
    // Opens an existing key (Ok or FileNotFound).
    static Status Open(Root root, std::string_view path, Key& out);
    // Opens or creates the key and its missing parents.
    static Status Create(Root root, std::string_view path, Key& out);

    bool IsOpen() const { return m_open; }
    Root GetRoot() const { return m_root; }
    const std::string& Path() const { return m_path; }

    // An empty name is the key's default value.
    Status GetValue(std::string_view name, Value& out) const;
    Status GetString(std::string_view name, std::string& out) const;   // FileNotFound when absent or not a string
    Status GetDword(std::string_view name, std::uint32_t& out) const;
    Status GetBinary(std::string_view name, std::vector<std::uint8_t>& out) const;
    Status SetValue(std::string_view name, const Value& v);
    Status SetString(std::string_view name, std::string_view text);
    Status SetDword(std::string_view name, std::uint32_t v);
    Status SetBinary(std::string_view name, const std::vector<std::uint8_t>& bytes);
    Status DeleteValue(std::string_view name);

    Status SubKeyNames(std::vector<std::string>& out) const;
    Status ValueNames(std::vector<std::string>& out) const;   // the default value as ""
    // Removes the named subkey (relative path, not empty) with everything under it.
    Status DeleteTree(std::string_view subPath);
    bool SubKeyExists(std::string_view subPath) const;

private:
    Key(Root root, std::string path) : m_root(root), m_path(std::move(path)), m_open(true) {}
    Root m_root = Root::CurrentUser;
    std::string m_path;
    bool m_open = false;
};

// Convenience for a single value: FileNotFound when the key or the value is missing.
Status ReadString(Root root, std::string_view path, std::string_view name, std::string& out);
Status WriteString(Root root, std::string_view path, std::string_view name, std::string_view text);
// Removes the key and everything under it; the empty path (the whole root) is refused.
Status DeleteTree(Root root, std::string_view path);

}  // namespace reg
