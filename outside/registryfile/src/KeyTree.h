// The in-memory tree of the registry-file component: keys holding named, typed values.
//
// Key names and tags are compared without regard to letter case (FoldChar) and keep the case
// they were first written with. A path is key names joined by backslashes; empty names (a
// leading, trailing or doubled backslash) are skipped, so "" and "\" name the root key.
// Children and values keep the order in which they were created, so a saved tree reads back
// in the same order and the same tree always gives the same file.
//
// The tree is flat storage, not a node per key: keys and values are small fixed-size records
// in arrays that grow by whole segments (never moved, never copied when they grow), each tag
// spelling is stored once with its folded identifier (shared by the spellings that fold alike),
// and texts and byte arrays live in a value store of blocks (ValueStore). A key costs 48 bytes (and 16 of index once a lookup needs one), a value
// 16 bytes plus its data.
// Nothing here is thread-safe: the component calls it under its object lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ValueStore.h"

namespace registryfile {

// Bounds shared by the writers (so that every tree in memory can be saved and loaded again)
// and by the file readers. They hold what Tallyworks writes at its own limits (100,000 fibre
// tests of 20 values, 10,000 threshold items of 6 values, a few fixed keys) with room to spare;
// docs/results-file-format.md gives the reckoning.
inline constexpr std::size_t kMaxDepth = 64;                // key names in one path
inline constexpr std::size_t kMaxKeyNameLength = 255;       // UTF-16 code units
inline constexpr std::size_t kMaxTagLength = 255;           // UTF-16 code units
inline constexpr std::size_t kMaxKeys = 131'072;            // keys in one tree, the root included
inline constexpr std::size_t kMaxValues = 2'621'440;        // values in one tree
inline constexpr std::size_t kMaxValuesPerKey = 256;
inline constexpr std::size_t kMaxValueBytes = ValueStore::kMaxLength;   // one text or byte array (8 MiB)

enum class ValueType : std::uint8_t { Long = 1, Double = 2, Text = 3, Bytes = 4 };

// The case-insensitive form of a code unit: the simple upper-case mapping of Basic Latin,
// Latin-1, Latin Extended-A, Greek and Cyrillic letters; every other code unit is kept.
char16_t FoldOther(char16_t c) noexcept;   // beyond Basic Latin
inline char16_t FoldChar(char16_t c) noexcept {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    return FoldOther(c);
}
inline bool FoldEqual(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

using KeyId = std::uint32_t;
using ValueId = std::uint32_t;
using TagId = std::uint32_t;
inline constexpr KeyId kNoKey = 0xFFFFFFFFu;
inline constexpr ValueId kNoValue = 0xFFFFFFFFu;
inline constexpr TagId kNoTag = 0xFFFFFFFFu;

// Why a path or a value cannot be stored.
enum class StoreCheck { Ok, TooDeep, NameTooLong, TagTooLong, TooManyKeys, TooManyValues, ValueTooLarge };

// An array that grows by segments of 2^Shift elements; the first segment grows by doubling,
// so a small tree stays small. Elements are addressed by index.
template <class T, unsigned Shift>
class SegmentedArray {
public:
    static constexpr std::uint32_t kSegment = 1u << Shift;

    std::uint32_t Size() const noexcept { return m_size; }
    T& operator[](std::uint32_t i) noexcept { return m_segments[i >> Shift][i & (kSegment - 1)]; }
    const T& operator[](std::uint32_t i) const noexcept { return m_segments[i >> Shift][i & (kSegment - 1)]; }

    std::uint32_t Push(const T& v) {
        const std::uint32_t seg = m_size >> Shift, at = m_size & (kSegment - 1);
        if (seg == m_segments.size()) {
            m_segments.push_back(std::make_unique_for_overwrite<T[]>(seg == 0 ? 16 : kSegment));
            if (seg == 0) m_firstCapacity = 16;
        } else if (seg == 0 && at == m_firstCapacity) {
            const std::uint32_t grown = m_firstCapacity * 2 < kSegment ? m_firstCapacity * 2 : kSegment;
            auto bigger = std::make_unique_for_overwrite<T[]>(grown);
            std::copy(m_segments[0].get(), m_segments[0].get() + m_size, bigger.get());
            m_segments[0] = std::move(bigger);
            m_firstCapacity = grown;
        }
        m_segments[seg][at] = v;
        return m_size++;
    }
    // Room for `n` elements in the first segment at once (the decoder knows its counts).
    void Reserve(std::uint32_t n) {
        if (m_segments.size() > 1 || n <= m_firstCapacity) return;
        const std::uint32_t capacity = n < kSegment ? n : kSegment;
        auto first = std::make_unique_for_overwrite<T[]>(capacity);
        if (m_segments.empty()) {
            m_segments.push_back(std::move(first));
        } else {
            std::copy(m_segments[0].get(), m_segments[0].get() + m_size, first.get());
            m_segments[0] = std::move(first);
        }
        m_firstCapacity = capacity;
    }
    void Clear() noexcept {
        m_segments.clear();
        m_size = 0;
        m_firstCapacity = 0;
    }
    std::size_t MemoryBytes() const noexcept {
        return m_segments.empty() ? 0 : (m_firstCapacity + (m_segments.size() - 1) * std::size_t(kSegment)) * sizeof(T);
    }

private:
    std::vector<std::unique_ptr<T[]>> m_segments;
    std::uint32_t m_size = 0;
    std::uint32_t m_firstCapacity = 0;
};

class KeyTree {
public:
    static constexpr KeyId kRoot = 0;

    KeyTree();
    KeyTree(const KeyTree&) = delete;
    KeyTree& operator=(const KeyTree&) = delete;
    ~KeyTree();
    void Swap(KeyTree& other) noexcept;
    // Back to a tree holding only the root key.
    void Clear();

    // --- Keys ---------------------------------------------------------------------------
    // The key at `path`, or kNoKey when it does not exist (or cannot exist).
    KeyId Find(std::u16string_view path) const;
    // The key at `path`, creating the missing keys; kNoKey (nothing created) when the path is
    // deeper than kMaxDepth, holds a name longer than kMaxKeyNameLength or would take the tree
    // past kMaxKeys (`why` tells which).
    KeyId FindOrCreate(std::u16string_view path, StoreCheck* why = nullptr);
    KeyId FindChild(KeyId parent, std::u16string_view name) const;
    // Adds a child that does not exist yet (1 to kMaxKeyNameLength units, no backslash); kNoKey
    // past kMaxKeys.
    KeyId AddChild(KeyId parent, std::u16string_view name);
    // A hash of the name as it folds (the same for two names that fold alike), with a seed of the
    // process: for a reader that checks a key's children for names that fold alike.
    std::uint64_t NameHash(std::u16string_view name) const noexcept;

    std::u16string_view Name(KeyId key) const noexcept;
    KeyId Parent(KeyId key) const noexcept { return m_keys[key].parent; }
    KeyId FirstChild(KeyId key) const noexcept { return m_keys[key].firstChild; }
    KeyId NextSibling(KeyId key) const noexcept { return m_keys[key].nextSibling; }
    std::uint32_t ChildCount(KeyId key) const noexcept { return m_keys[key].childCount; }
    std::uint32_t KeyCount() const noexcept { return m_keys.Size(); }

    // --- Tags ---------------------------------------------------------------------------
    // The tag spelled exactly so, made when it is new (at most kMaxTagLength units).
    TagId InternTag(std::u16string_view spelling);
    std::u16string_view TagSpelling(TagId tag) const noexcept;
    // All spellings that fold alike share one folded identifier (that of the first of them).
    TagId FoldedTag(TagId tag) const noexcept { return m_tags[tag].folded; }
    // The folded identifier of `tag`, or kNoTag when no stored tag folds alike.
    TagId FindFoldedTag(std::u16string_view tag) const;
    std::uint32_t TagCount() const noexcept { return m_tags.Size(); }

    // --- Values -------------------------------------------------------------------------
    ValueId FirstValue(KeyId key) const noexcept { return m_keys[key].firstValue; }
    ValueId NextValue(ValueId v) const noexcept { return m_values[v].next; }
    std::uint32_t ValueCount(KeyId key) const noexcept { return m_keys[key].valueCount; }
    std::uint32_t TotalValues() const noexcept { return m_liveValues; }

    // The value of `key` whose tag folds like `tag`, or kNoValue.
    ValueId FindValue(KeyId key, std::u16string_view tag) const;
    ValueId FindValueFolded(KeyId key, TagId folded) const noexcept;

    ValueType Type(ValueId v) const noexcept { return static_cast<ValueType>(m_values[v].type); }
    TagId Tag(ValueId v) const noexcept { return m_values[v].tag; }
    // Long: the 32-bit value (two's complement); Double: the IEEE bits.
    std::uint64_t Scalar(ValueId v) const noexcept { return m_values[v].data; }
    bool IsNullText(ValueId v) const noexcept { return m_values[v].nullText != 0; }
    // Text and Bytes: the length of the data.
    std::uint32_t DataLength(ValueId v) const noexcept { return ValueStore::LengthOf(m_values[v].data); }
    // Text: the BSTR's bytes; Bytes: the bytes. The view lasts until the next call on the tree.
    std::string_view Data(ValueId v) const;

    // Stores a value under `tag` in `key`: replaces (type and contents) a value whose tag folds
    // alike, keeping that value's place and tag spelling, or appends a new one. Refused
    // (nothing changed) past kMaxTagLength, kMaxValuesPerKey, kMaxValues or kMaxValueBytes.
    StoreCheck SetScalar(KeyId key, std::u16string_view tag, ValueType type, std::uint64_t scalar);
    StoreCheck SetData(KeyId key, std::u16string_view tag, ValueType type, std::string_view data, bool nullText);

    // For decoders that checked the tag themselves (no other tag of the key folds alike): a new
    // value at the end of the key's values; false (nothing added) past the limits. The `size`
    // bytes of AppendData are left for the caller to fill at `*where` before its next call on
    // the tree.
    bool AppendScalar(KeyId key, TagId tag, ValueType type, std::uint64_t scalar);
    bool AppendData(KeyId key, TagId tag, ValueType type, std::uint32_t size, bool nullText, char** where);

    // Room for what a decoder is about to read.
    void Reserve(std::uint32_t keys, std::uint32_t values);

    // Memory held by the tree's records, indexes and data (for the tests of its footprint).
    std::size_t MemoryBytes() const noexcept;

private:
    struct KeyRec {
        KeyId parent;
        KeyId firstChild, lastChild, nextSibling;
        ValueId firstValue, lastValue;
        std::uint32_t name;        // where the name starts in m_names
        std::uint16_t nameLength;
        std::uint16_t valueCount;
        std::uint32_t childCount;
        std::uint32_t unused;
        std::uint64_t tagMask;     // a bit per folded tag of its values (folded % 64): a clear
                                   // bit says the key has no value of that tag
    };
    struct ValueRec {
        ValueId next;
        std::uint32_t tag : 28;   // the spelling; its folded identifier is in m_tags
        std::uint32_t type : 3;
        std::uint32_t nullText : 1;
        std::uint64_t data;       // the scalar, or the data's place in the store (ValueStore::Ref)
    };
    static_assert(sizeof(ValueRec) == 16);
    struct TagRec {
        std::uint32_t name;   // where the spelling starts in m_names
        std::uint16_t length;
        TagId folded;
    };
    // The tags asked for last, by spelling: callers ask for the same few tags again and again,
    // some of them absent. An absent one is remembered as such until the next new tag.
    static constexpr std::size_t kMemoSlots = 128;
    struct TagMemo {
        std::uint16_t length = 0xFFFF;
        char16_t units[30];
        TagId tag = kNoTag;           // the spelling's tag, or kNoTag: no tag folds alike
        std::uint32_t tagsThen = 0;   // for kNoTag: the number of tags when it was found absent
    };
    // True when the spelling is remembered: `tag` is its tag, or kNoTag for an absent one.
    bool MemoTag(std::u16string_view spelling, TagId& tag) const noexcept;
    // The tag spelled exactly so (or kNoTag) and the folded tag of its spelling (or kNoTag).
    void ResolveTag(std::u16string_view spelling, TagId& tag, TagId& folded) const;
    void Memo(std::u16string_view spelling, TagId tag) const noexcept;
    static std::size_t MemoSlot(std::u16string_view s) noexcept;

    // An open-addressing index: slot = hash and id, 0 when empty.
    struct Slot {
        std::uint32_t hash;
        std::uint32_t idPlusOne;
    };

    std::uint32_t StoreName(std::u16string_view name);
    std::uint64_t ChildHash(KeyId parent, std::u16string_view name) const noexcept;
    template <class Match>
    static std::uint32_t Probe(const std::vector<Slot>& slots, std::uint64_t h, Match&& match) noexcept;
    // The tag spelled exactly so, or kNoTag.
    TagId FindSpelling(std::u16string_view spelling, std::uint64_t exactHash) const noexcept;
    // The folded identifier of the tags that fold like `spelling`, or kNoTag.
    TagId FindFolded(std::u16string_view spelling, std::uint64_t foldedHash) const noexcept;
    static void Grow(std::vector<Slot>& slots, std::uint32_t wanted);
    void BuildChildIndex() const;
    static void Insert(std::vector<Slot>& slots, std::uint64_t hash, std::uint32_t id) noexcept;
    bool RoomForValue(KeyId key) const noexcept;
    void NewValue(KeyId key, TagId tag, ValueType type, bool nullText, std::uint64_t data);
    void Forget(const ValueRec& rec) noexcept;
    void CompactIfWasteful();

    SegmentedArray<KeyRec, 12> m_keys;
    SegmentedArray<ValueRec, 13> m_values;
    SegmentedArray<TagRec, 10> m_tags;
    // Key names and tag spellings, in blocks that never move.
    std::vector<std::unique_ptr<char16_t[]>> m_nameBlocks;
    std::uint32_t m_nameUsed = 0;       // in the last block
    std::uint32_t m_nameCapacity = 0;   // of the last block
    // Made at the first lookup among many children that the hints and a short scan do not
    // answer, and kept from then on: a tree read from a file and then read in its own order
    // never needs it.
    mutable std::vector<Slot> m_childIndex;
    mutable bool m_indexed = false;
    // Every spelling once, by its exact units; and every set of spellings that fold alike once
    // (by its first spelling, whose identifier the set shares), by its folded units. Spellings
    // that differ only in letter case never share a probe chain: a lookup compares one spelling
    // at most per index, however many of them fold alike.
    std::vector<Slot> m_tagIndex;
    std::vector<Slot> m_foldIndex;
    std::uint32_t m_foldedTags = 0;   // entries of m_foldIndex
    std::uint64_t m_seed;
    std::uint32_t m_liveValues = 0;
    ValueStore m_store;
    mutable std::unique_ptr<TagMemo[]> m_memo;
    // The value found last: reads of a key's values come mostly in the order of its values.
    mutable KeyId m_lastKey = kNoKey;
    mutable ValueId m_lastValue = kNoValue;
    // The child found last: callers go through a key's children mostly in their order.
    mutable KeyId m_lastChild = kNoKey;
};

}  // namespace registryfile
