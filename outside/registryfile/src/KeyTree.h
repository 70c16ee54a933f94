// The in-memory tree of the registry-file component: keys holding named, typed values.
//
// Key names and tags are compared without regard to letter case (FoldCase) and keep the case
// they were first written with. A path is key names joined by backslashes; empty names (a
// leading, trailing or doubled backslash) are skipped, so "" and "\" name the root key.
// Children and values keep the order in which they were created, so a saved tree reads back
// in the same order and the same tree always gives the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace registryfile {

// Bounds shared by the writers (so that every tree in memory can be saved and loaded again)
// and by the file reader.
inline constexpr std::size_t kMaxDepth = 64;              // key names in one path
inline constexpr std::size_t kMaxKeyNameLength = 255;     // UTF-16 code units
inline constexpr std::size_t kMaxTagLength = 16383;       // UTF-16 code units
inline constexpr std::size_t kMaxKeys = 1'000'000;        // keys in one file, the root included
inline constexpr std::size_t kMaxValues = 4'000'000;      // values in one file

enum class ValueType : std::uint8_t { Long = 1, Double = 2, Text = 3, Bytes = 4 };

struct Value {
    std::u16string name;        // the tag as first written
    ValueType type = ValueType::Long;
    std::uint64_t scalar = 0;   // Long: the 32-bit value (two's complement); Double: the IEEE bits
    bool nullText = false;      // Text: a null BSTR (distinct from an empty one)
    std::string data;           // Text: the BSTR's bytes (UTF-16LE code units); Bytes: the bytes
};

// The case-insensitive form of a name: the simple upper-case mapping of Basic Latin,
// Latin-1, Latin Extended-A, Greek and Cyrillic letters; every other code unit is kept.
char16_t FoldChar(char16_t c) noexcept;
std::u16string FoldCase(std::u16string_view s);

class Key {
public:
    explicit Key(std::u16string name) : m_name(std::move(name)) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    const std::u16string& Name() const noexcept { return m_name; }

    // `folded` is FoldCase of the name.
    Key* FindChild(const std::u16string& folded) const;
    // Adds a child that does not exist yet.
    Key& AddChild(std::u16string name, std::u16string folded);
    const std::vector<std::unique_ptr<Key>>& Children() const noexcept { return m_children; }

    const Value* FindValue(const std::u16string& foldedTag) const;
    // Stores the value under its tag: replaces (type and contents) a value whose tag folds
    // alike, keeping that value's place and tag spelling, or appends a new one. Returns true
    // when a value was added.
    bool SetValue(Value&& v, std::u16string foldedTag);
    const std::vector<Value>& Values() const noexcept { return m_values; }

    void Reserve(std::size_t values, std::size_t children);

private:
    std::u16string m_name;
    std::vector<std::unique_ptr<Key>> m_children;
    std::unordered_map<std::u16string, Key*> m_childIndex;
    std::vector<Value> m_values;
    std::unordered_map<std::u16string, std::uint32_t> m_valueIndex;
};

// The reason a path cannot name a key that a write may create.
enum class PathCheck { Ok, TooDeep, NameTooLong };

class KeyTree {
public:
    KeyTree() : m_root(std::make_unique<Key>(std::u16string())) {}

    Key& Root() noexcept { return *m_root; }
    const Key& Root() const noexcept { return *m_root; }

    // The key at `path`, or null when it does not exist (or cannot exist).
    const Key* Find(std::u16string_view path) const;
    Key* Find(std::u16string_view path) { return const_cast<Key*>(std::as_const(*this).Find(path)); }
    // The key at `path`, creating the missing keys; null (nothing created) when the path is
    // deeper than kMaxDepth or holds a name longer than kMaxKeyNameLength (`why` tells which).
    Key* FindOrCreate(std::u16string_view path, PathCheck* why = nullptr);

    void Clear();
    void Swap(KeyTree& other) noexcept { m_root.swap(other.m_root); }

private:
    std::unique_ptr<Key> m_root;
};

// Splits a path into its non-empty key names.
std::vector<std::u16string_view> SplitPath(std::u16string_view path);

}  // namespace registryfile
