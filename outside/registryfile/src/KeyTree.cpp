/*
 * Keeps keys, values and tags as numbered records that link to each other by id, with their names
 * in shared blocks of UTF-16 units and the data of Text and Bytes values in a ValueStore. A path
 * is followed name by name through FindChild; a value is found by turning its tag into the id that
 * stands for all spellings folding alike, then comparing ids along the key's list. SetScalar and
 * SetData search first and then replace or add, while AppendScalar and AppendData add without a
 * search. The methods add or overwrite records and never take a single one away, so an id holds
 * until Clear or Swap. Lookups are const yet write the tag memo and the last-found fields, so
 * threads sharing a tree must be kept apart even when they only read.
 */
#include "KeyTree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

namespace registryfile {

// Folds one unit to upper case by ranges, without tables or a locale. A unit it has no rule for,
// ASCII included, comes back unchanged. Stored hashes and FoldEqual must agree on what is equal,
// so a change here changes which names count as the same.
char16_t FoldOther(char16_t c) noexcept {
    if (c < 0x100) {
        // 0xF7 is the division sign, which sits among the lower-case letters without being one.
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
        if (c == 0xFF) return 0x178;
        return c;
    }
    if (c < 0x180) {
        // Latin Extended-A: upper and lower case side by side; dotted and dotless i, kra,
        // n preceded by apostrophe and long s have no simple partner of their own here.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F) return c;
        // Two runs have their lower case on odd codes (0x101 gives 0x100); in the others it is on
        // even codes (0x13A gives 0x139).
        const bool oddIsLower = (c < 0x138) || (c >= 0x14A && c < 0x178);
        if (oddIsLower) return (c & 1) ? static_cast<char16_t>(c - 1) : c;
        return (c & 1) ? c : static_cast<char16_t>(c - 1);   // 0x139-0x148, 0x179-0x17E
    }
    if (c >= 0x3AC && c <= 0x3CE) {   // Greek
        if (c == 0x3AC) return 0x386;
        if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
        // Final sigma 0x3C2 would land on the unassigned 0x3A2, so it goes to 0x3A3, where 0x3C3
        // lands as well: both small sigmas fold alike.
        if (c >= 0x3B1 && c <= 0x3CB) return static_cast<char16_t>(c == 0x3C2 ? 0x3A3 : c - 0x20);
        if (c == 0x3CC) return 0x38C;
        if (c >= 0x3CD) return static_cast<char16_t>(c - 0x3F);
        return c;
    }
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);   // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

namespace {

// A name's place is one 32-bit number: the block's index above these 15 bits, the offset within
// the block in them.
constexpr std::uint32_t kNameBlockShift = 15;
constexpr std::uint32_t kNameBlockUnits = 1u << kNameBlockShift;
constexpr std::uint32_t kFirstNameBlock = 256;
// Replaced data is copied away once it outgrows what is live, and at least this much.
constexpr std::size_t kMinWasteToCompact = std::size_t(1) << 20;

// The indexes hash with a seed of the process, so that no file can be made whose names all
// land in one slot.
std::uint64_t ProcessSeed() {
    // Drawn once, at the first call; a tree's indexes stay usable only while the seed that hashed
    // their entries does not change.
    static const std::uint64_t seed = [] {
        std::random_device rd;
        return (std::uint64_t(rd()) << 32) ^ rd();
    }();
    return seed;
}

// The indexes take their slot from the low bits, and a multiplication carries nothing downwards;
// the shifts bring the high bits down so that every input bit can affect the slot.
std::uint64_t Mix(std::uint64_t h) noexcept {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Four code units at a time. Folded: ASCII letters are folded in all four lanes at once,
// anything else unit by unit; either way the same folded units go into the hash. Exact: the
// units as they are.
template <bool Folded>
std::uint64_t UnitsHash(std::uint64_t h, std::u16string_view s) noexcept {
    constexpr std::uint64_t kLanes = 0x0001000100010001ull;
    const char16_t* p = s.data();
    std::size_t n = s.size();
    for (; n >= 4; p += 4, n -= 4) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if constexpr (Folded) {
            // True when any of the four units is 0x80 or above. The lane arithmetic below needs
            // units under 0x80: the largest sum, 0x7F + 0x1F = 0x9E, then cannot carry into the
            // next lane.
            if (w & (0xFF80 * kLanes)) {
                w = 0;
                // From the last unit to the first, so that p[0] ends in the lowest lane, where the
                // memcpy puts it on a little-endian machine.
                for (int i = 3; i >= 0; --i) w = (w << 16) | FoldChar(p[i]);
            } else {
                // Bit 7 of a lane is set from 'a' on (0x61 + 0x1F = 0x80) and again past 'z'.
                const std::uint64_t fromA = (w + 0x1F * kLanes) & (0x80 * kLanes);
                // 'z' gives 0x7A + 0x05 = 0x7F and leaves bit 7 clear; '{' gives 0x80 and sets it.
                // Only letters have fromA without pastZ, and 0x80 >> 2 is the 0x20 to subtract.
                const std::uint64_t pastZ = (w + 0x05 * kLanes) & (0x80 * kLanes);
                w -= (fromA & ~pastZ) >> 2;   // 0x20 off each lower-case letter
            }
        }
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    for (; n; ++p, --n) h = (h ^ (Folded ? FoldChar(*p) : *p)) * 0x100000001B3ull;
    return Mix(h ^ s.size());
}
std::uint64_t FoldedHash(std::uint64_t h, std::u16string_view s) noexcept { return UnitsHash<true>(h, s); }
std::uint64_t ExactHash(std::uint64_t h, std::u16string_view s) noexcept { return UnitsHash<false>(h, s); }

// Puts `id` at the end of a list kept as its first and last entries (kNoKey and kNoValue alike
// mark an empty one); `next` is the link field of an entry.
static_assert(kNoKey == kNoValue);
// The new entry's own link must already be kNoKey, since this sets only the link that leads to it.
template <class Next>
void Link(std::uint32_t& first, std::uint32_t& last, std::uint32_t id, Next&& next) {
    if (last == kNoKey) {
        first = id;
    } else {
        next(last) = id;
    }
    last = id;
}

// For these two types a record's `data` is a reference into the store; for others it is the scalar
// itself. Ask this before handing `data` to the store, or a number would be taken for a place.
bool HoldsData(std::uint32_t type) {
    return type == static_cast<std::uint32_t>(ValueType::Text) || type == static_cast<std::uint32_t>(ValueType::Bytes);
}

}  // namespace

KeyTree::KeyTree() : m_seed(ProcessSeed()) { Clear(); }
KeyTree::~KeyTree() = default;

// The seed travels with the indexes hashed by it, and the memo and last-found ids with the records
// they point to; a member left out would pair one tree's ids with the other's records.
void KeyTree::Swap(KeyTree& other) noexcept {
    std::swap(m_keys, other.m_keys);
    std::swap(m_values, other.m_values);
    std::swap(m_tags, other.m_tags);
    std::swap(m_nameBlocks, other.m_nameBlocks);
    std::swap(m_nameUsed, other.m_nameUsed);
    std::swap(m_nameCapacity, other.m_nameCapacity);
    std::swap(m_childIndex, other.m_childIndex);
    std::swap(m_indexed, other.m_indexed);
    std::swap(m_tagIndex, other.m_tagIndex);
    std::swap(m_foldIndex, other.m_foldIndex);
    std::swap(m_foldedTags, other.m_foldedTags);
    std::swap(m_seed, other.m_seed);
    std::swap(m_liveValues, other.m_liveValues);
    m_store.Swap(other.m_store);
    std::swap(m_memo, other.m_memo);
    std::swap(m_lastKey, other.m_lastKey);
    std::swap(m_lastValue, other.m_lastValue);
    std::swap(m_lastChild, other.m_lastChild);
}

void KeyTree::Clear() {
    m_keys.Clear();
    m_values.Clear();
    m_tags.Clear();
    m_nameBlocks.clear();
    m_nameUsed = m_nameCapacity = 0;
    m_childIndex = {};
    m_indexed = false;
    m_tagIndex = {};
    m_foldIndex = {};
    m_foldedTags = 0;
    m_liveValues = 0;
    m_store.Clear();
    // The memo and the last-found ids refer to records just dropped; kept, they would give ids of
    // the old content for the new.
    m_memo.reset();
    m_lastKey = kNoKey;
    m_lastValue = kNoValue;
    m_lastChild = kNoKey;
    // The root, without parent or name. It goes in first, so m_keys.Size() counts it and the other
    // keys start at 1.
    m_keys.Push(KeyRec{kNoKey, kNoKey, kNoKey, kNoKey, kNoValue, kNoValue, 0, 0, 0, 0, 0, 0});
}

void KeyTree::Reserve(std::uint32_t keys, std::uint32_t values) {
    m_keys.Reserve(keys);
    m_values.Reserve(values);
}

std::size_t KeyTree::MemoryBytes() const noexcept {
    std::size_t n = m_keys.MemoryBytes() + m_values.MemoryBytes() + m_tags.MemoryBytes() + m_store.MemoryBytes();
    n += (m_childIndex.capacity() + m_tagIndex.capacity() + m_foldIndex.capacity()) * sizeof(Slot);
    // Only the last block can be smaller than kNameBlockUnits: a second one is added only after
    // the first has grown to full size. Two bytes a unit.
    if (!m_nameBlocks.empty()) n += ((m_nameBlocks.size() - 1) * std::size_t(kNameBlockUnits) + m_nameCapacity) * 2;
    return n;
}

// ---------------------------------------------------------------------------------------
// Names and indexes

std::uint32_t KeyTree::StoreName(std::u16string_view name) {
    const std::uint32_t n = static_cast<std::uint32_t>(name.size());   // at most 255
    // Place 0 may also belong to the first real name, so a reader must test the length before
    // using the place.
    if (n == 0) return 0;
    if (m_nameBlocks.empty()) {
        m_nameCapacity = std::max(kFirstNameBlock, std::bit_ceil(n));
        m_nameBlocks.push_back(std::make_unique_for_overwrite<char16_t[]>(m_nameCapacity));
        m_nameUsed = 0;
    } else if (m_nameUsed + n > m_nameCapacity) {
        // Growing moves the first block. Places are numbers and stay good, but views from Name or
        // TagSpelling into the old block do not; `name` itself must not be such a view, as the old
        // block is gone before the name is copied.
        if (m_nameBlocks.size() == 1 && m_nameUsed + n <= kNameBlockUnits) {
            // The first block grows up to the block size, so that a small tree stays small.
            const std::uint32_t grown = std::max(std::min(kNameBlockUnits, m_nameCapacity * 2), m_nameUsed + n);
            auto bigger = std::make_unique_for_overwrite<char16_t[]>(grown);
            std::copy(m_nameBlocks[0].get(), m_nameBlocks[0].get() + m_nameUsed, bigger.get());
            m_nameBlocks[0] = std::move(bigger);
            m_nameCapacity = grown;
        } else {
            // A name never spans two blocks, so that it can be read as one view; the units left at
            // the end of the old block stay unused.
            m_nameBlocks.push_back(std::make_unique_for_overwrite<char16_t[]>(kNameBlockUnits));
            m_nameCapacity = kNameBlockUnits;
            m_nameUsed = 0;
        }
    }
    // Offset 5 in the third block gives (2 << 15) | 5 = 65541; reading it back, 65541 >> 15 is 2
    // and 65541 & 32767 is 5. The offset stays below 32768 because at least one unit still fits
    // after it.
    const std::uint32_t at = static_cast<std::uint32_t>((m_nameBlocks.size() - 1) << kNameBlockShift) | m_nameUsed;
    std::copy(name.begin(), name.end(), m_nameBlocks.back().get() + m_nameUsed);
    m_nameUsed += n;
    return at;
}

std::u16string_view KeyTree::Name(KeyId key) const noexcept {
    const KeyRec& k = m_keys[key];
    if (k.nameLength == 0) return {};
    return {m_nameBlocks[k.name >> kNameBlockShift].get() + (k.name & (kNameBlockUnits - 1)), k.nameLength};
}

std::u16string_view KeyTree::TagSpelling(TagId tag) const noexcept {
    const TagRec& t = m_tags[tag];
    if (t.length == 0) return {};
    return {m_nameBlocks[t.name >> kNameBlockShift].get() + (t.name & (kNameBlockUnits - 1)), t.length};
}

std::uint64_t KeyTree::ChildHash(KeyId parent, std::u16string_view name) const noexcept {
    // The parent goes into the start value, so one index serves the children of all keys and equal
    // names under different parents spread over it.
    return FoldedHash(m_seed ^ (std::uint64_t(parent) * 0x9E3779B97F4A7C15ull), name);
}

// Room for `wanted` entries at half load at most.
void KeyTree::Grow(std::vector<Slot>& slots, std::uint32_t wanted) {
    // At most half full, a table always has an empty slot, and that is what ends a probe. Nine
    // entries need 18 slots, so a table of 16 becomes 32; sizes stay powers of two because the
    // probes use size - 1 as a mask.
    if (std::uint64_t(wanted) * 2 <= slots.size()) return;
    std::size_t size = std::max<std::size_t>(slots.size(), 16);
    while (size < std::uint64_t(wanted) * 2) size *= 2;
    // The new table is filled before it is swapped in, so a failed allocation leaves the old one
    // whole. The stored hashes are enough to place the entries again; no name is read.
    std::vector<Slot> bigger(size, Slot{0, 0});
    for (const Slot& s : slots)
        if (s.idPlusOne) Insert(bigger, s.hash, s.idPlusOne - 1);
    slots.swap(bigger);
}

// Takes the first free slot from the hash's own one onwards. The caller must have made room with
// Grow, or the search for a free slot may not end; an id already present is not noticed. Ids are
// kept plus one, so that 0 marks an empty slot.
void KeyTree::Insert(std::vector<Slot>& slots, std::uint64_t hash, std::uint32_t id) noexcept {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = static_cast<std::uint32_t>(hash) & mask;
    while (slots[i].idPlusOne) i = (i + 1) & mask;
    slots[i] = Slot{static_cast<std::uint32_t>(hash), id + 1};
}

// ---------------------------------------------------------------------------------------
// Keys

std::uint64_t KeyTree::NameHash(std::u16string_view name) const noexcept { return FoldedHash(m_seed, name); }

// Made on the first search that needs it and kept up by AddChild from then on. It is built aside
// and m_indexed set last, so a failure leaves the tree unindexed but usable. The root is nobody's
// child and stays out.
void KeyTree::BuildChildIndex() const {
    std::vector<Slot> index;
    Grow(index, m_keys.Size());
    for (KeyId k = 1; k < m_keys.Size(); ++k) Insert(index, ChildHash(m_keys[k].parent, Name(k)), k);
    m_childIndex.swap(index);
    m_indexed = true;
}

// Tries a guess, then a walk along a short list, then the index over all keys. A child found is
// remembered in m_lastChild, so a caller going through the children in order gets each with one
// comparison.
KeyId KeyTree::FindChild(KeyId parent, std::u16string_view name) const {
    const KeyRec& p = m_keys[parent];
    if (p.childCount == 0) return kNoKey;
    // Callers go through children mostly in order: the one after the child found last, or
    // the first one.
    const KeyId guess =
        m_lastChild != kNoKey && m_keys[m_lastChild].parent == parent ? m_keys[m_lastChild].nextSibling : p.firstChild;
    if (guess != kNoKey && FoldEqual(Name(guess), name)) return m_lastChild = guess;
    constexpr std::uint32_t kScanned = 16;
    // Up to 16 children are compared one by one; a tree in which no key has more never pays for
    // the index.
    if (p.childCount <= kScanned) {
        for (KeyId k = p.firstChild; k != kNoKey; k = m_keys[k].nextSibling)
            if (FoldEqual(Name(k), name)) return m_lastChild = k;
        return kNoKey;
    }
    if (!m_indexed) BuildChildIndex();
    const std::uint64_t h = ChildHash(parent, name);
    const std::size_t mask = m_childIndex.size() - 1;
    for (std::size_t i = static_cast<std::uint32_t>(h) & mask;; i = (i + 1) & mask) {
        const Slot& s = m_childIndex[i];
        if (!s.idPlusOne) return kNoKey;
        if (s.hash != static_cast<std::uint32_t>(h)) continue;
        const KeyId k = s.idPlusOne - 1;
        // The 32-bit hash can agree by chance and the index mixes all parents, so both parent and
        // name are checked.
        if (m_keys[k].parent == parent && FoldEqual(Name(k), name)) return m_lastChild = k;
    }
}

// Does not look for a child of the same name, nor check the name's length: FindOrCreate does both
// first. Gives kNoKey when the tree is full.
KeyId KeyTree::AddChild(KeyId parent, std::u16string_view name) {
    if (m_keys.Size() >= kMaxKeys) return kNoKey;
    // Everything that may fail comes before the first change.
    if (m_indexed) Grow(m_childIndex, m_keys.Size());
    const std::uint32_t at = StoreName(name);
    const KeyId id = m_keys.Push(
        KeyRec{parent, kNoKey, kNoKey, kNoKey, kNoValue, kNoValue, at, static_cast<std::uint16_t>(name.size()), 0, 0, 0, 0});
    KeyRec& p = m_keys[parent];
    Link(p.firstChild, p.lastChild, id, [&](KeyId k) -> KeyId& { return m_keys[k].nextSibling; });
    ++p.childCount;
    if (m_indexed) Insert(m_childIndex, ChildHash(parent, name), id);
    return id;
}

namespace {
// Calls f(name) for each non-empty key name of a path.
template <class F>
void ForEachName(std::u16string_view path, F&& f) {
    // Backslashes at the start, at the end or doubled give no name: "\a\\b" calls f with "a" and
    // "b". A false from f ends the walk.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start && !f(path.substr(start, end - start))) return;
        start = end + 1;
    }
}
}  // namespace

KeyId KeyTree::Find(std::u16string_view path) const {
    // A path without names, such as an empty one, is the root. The first name not found ends the
    // walk with kNoKey.
    KeyId key = kRoot;
    std::size_t depth = 0;
    ForEachName(path, [&](std::u16string_view name) {
        if (++depth > kMaxDepth || name.size() > kMaxKeyNameLength) {
            key = kNoKey;
        } else {
            key = FindChild(key, name);
        }
        return key != kNoKey;
    });
    return key;
}

KeyId KeyTree::FindOrCreate(std::u16string_view path, StoreCheck* why) {
    // Goes over the path up to three times: to check depth and name lengths, to find what exists
    // and count what is missing, and to add the missing keys. A refused path therefore changes
    // nothing.
    StoreCheck check = StoreCheck::Ok;
    std::size_t depth = 0;
    ForEachName(path, [&](std::u16string_view name) {
        if (++depth > kMaxDepth) check = StoreCheck::TooDeep;
        else if (name.size() > kMaxKeyNameLength) check = StoreCheck::NameTooLong;
        return check == StoreCheck::Ok;
    });
    // The keys already there, then how many are missing: all of them are made, or none.
    KeyId key = kRoot;
    std::size_t missing = 0;
    if (check == StoreCheck::Ok) {
        ForEachName(path, [&](std::u16string_view name) {
            // Below a missing key nothing can exist, so from the first miss on the names are only
            // counted.
            if (missing == 0) {
                const KeyId child = FindChild(key, name);
                if (child != kNoKey) {
                    key = child;
                    return true;
                }
            }
            ++missing;
            return true;
        });
        // Checked for all missing keys together, so AddChild cannot run into the limit halfway
        // down the path.
        if (m_keys.Size() + missing > kMaxKeys) check = StoreCheck::TooManyKeys;
    }
    if (why) *why = check;
    if (check != StoreCheck::Ok) return kNoKey;
    if (missing) {
        // For a\b\c with only a present, depth is 3 and missing is 2, so one name is skipped and b
        // and c are added below a.
        std::size_t skip = depth - missing;
        ForEachName(path, [&](std::u16string_view name) {
            if (skip) {
                --skip;
                return true;
            }
            key = AddChild(key, name);
            return true;
        });
    }
    return key;
}

// ---------------------------------------------------------------------------------------
// Tags

std::size_t KeyTree::MemoSlot(std::u16string_view s) noexcept {
    // kMemoSlots, one past the last slot, means the spelling is too long for the memo.
    if (s.size() > std::size(TagMemo{}.units)) return kMemoSlots;
    if (s.empty()) return 0;
    const std::size_t n = s.size();
    // Only the length and up to four units are mixed. Spellings may well share a slot: MemoTag
    // compares the whole spelling, so a clash costs a slower search and never a wrong tag.
    std::uint32_t x = static_cast<std::uint32_t>(n) * 0x9E3779B1u;
    x ^= s[0] * 0x85EBCA77u;
    x ^= s[n - 1] * 0xC2B2AE3Du;
    x ^= s[n / 2] * 0x27D4EB2Fu;
    x ^= (n > 1 ? s[n - 2] : 0u) * 0x165667B1u;
    // Takes the top bits, as many as number the slots; kMemoSlots must be a power of two for this.
    return (x * 0x9E3779B1u) >> (32 - std::countr_zero(kMemoSlots));
}

bool KeyTree::MemoTag(std::u16string_view spelling, TagId& tag) const noexcept {
    const std::size_t slot = MemoSlot(spelling);
    // True means the memo has the answer, and that answer may be kNoTag: no tag folds like this
    // spelling.
    if (!m_memo || slot == kMemoSlots) return false;
    const TagMemo& m = m_memo[slot];
    if (m.length != spelling.size() || (m.length && std::memcmp(spelling.data(), m.units, m.length * 2) != 0))
        return false;
    if (m.tag == kNoTag && m.tagsThen != m_tags.Size()) return false;   // a tag made since may fold alike
    tag = m.tag;
    return true;
}

void KeyTree::Memo(std::u16string_view spelling, TagId tag) const noexcept {
    const std::size_t slot = MemoSlot(spelling);
    if (slot == kMemoSlots) return;
    if (!m_memo) {
        // The memo only saves time, so when there is no memory for it the lookup goes on without
        // one.
        m_memo.reset(new (std::nothrow) TagMemo[kMemoSlots]);
        if (!m_memo) return;
    }
    TagMemo& m = m_memo[slot];
    m.length = static_cast<std::uint16_t>(spelling.size());
    std::copy(spelling.begin(), spelling.end(), m.units);
    m.tag = tag;
    m.tagsThen = m_tags.Size();
}

// An entry of an index whose hash is `h` and whose id `match` accepts, or kNoTag.
template <class Match>
std::uint32_t KeyTree::Probe(const std::vector<Slot>& slots, std::uint64_t h, Match&& match) noexcept {
    // Before the first tag the table has no slots at all, and size() - 1 would be no mask.
    if (slots.empty()) return kNoTag;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = static_cast<std::uint32_t>(h) & mask; slots[i].idPlusOne; i = (i + 1) & mask)
        if (slots[i].hash == static_cast<std::uint32_t>(h) && match(slots[i].idPlusOne - 1)) return slots[i].idPlusOne - 1;
    return kNoTag;
}

TagId KeyTree::FindSpelling(std::u16string_view spelling, std::uint64_t exactHash) const noexcept {
    return Probe(m_tagIndex, exactHash, [&](TagId t) { return TagSpelling(t) == spelling; });
}

TagId KeyTree::FindFolded(std::u16string_view spelling, std::uint64_t foldedHash) const noexcept {
    return Probe(m_foldIndex, foldedHash, [&](TagId t) { return FoldEqual(TagSpelling(t), spelling); });
}

void KeyTree::ResolveTag(std::u16string_view spelling, TagId& tag, TagId& folded) const {
    // With only "Price" interned as tag 0, "Price" gives tag 0 and folded 0, "PRICE" gives kNoTag
    // and folded 0, and "Size" gives kNoTag for both.
    tag = folded = kNoTag;
    if (TagId known = kNoTag; MemoTag(spelling, known)) {
        if (known != kNoTag) {
            tag = known;
            folded = m_tags[known].folded;
        }
        return;
    }
    tag = FindSpelling(spelling, ExactHash(m_seed, spelling));
    // The two tag indexes hash with different seeds, m_seed for exact and ~m_seed for folded;
    // InternTag must insert with the same ones.
    folded = tag != kNoTag ? m_tags[tag].folded : FindFolded(spelling, FoldedHash(~m_seed, spelling));
    // Only an exact spelling, or a spelling that no tag folds like, is remembered.
    if (tag != kNoTag || folded == kNoTag) Memo(spelling, tag);
}

TagId KeyTree::FindFoldedTag(std::u16string_view tag) const {
    TagId spelling = kNoTag, folded = kNoTag;
    ResolveTag(tag, spelling, folded);
    return folded;
}

TagId KeyTree::InternTag(std::u16string_view spelling) {
    // A remembered kNoTag is no answer here: the tag then has to be made.
    if (TagId known = kNoTag; MemoTag(spelling, known) && known != kNoTag) return known;
    const std::uint64_t exact = ExactHash(m_seed, spelling);
    if (const TagId t = FindSpelling(spelling, exact); t != kNoTag) {
        Memo(spelling, t);
        return t;
    }
    const std::uint64_t foldedHash = FoldedHash(~m_seed, spelling);
    const TagId folded = FindFolded(spelling, foldedHash);
    // Everything that may fail comes before the first change.
    Grow(m_tagIndex, m_tags.Size() + 1);
    if (folded == kNoTag) Grow(m_foldIndex, m_foldedTags + 1);
    const std::uint32_t at = StoreName(spelling);
    const TagId id = m_tags.Size();
    // The first spelling of a group stands for it and refers to itself; later ones refer to it.
    // "Price" as tag 0 has folded 0, and "PRICE" as tag 1 has folded 0 too. Only the first goes
    // into m_foldIndex.
    m_tags.Push(TagRec{at, static_cast<std::uint16_t>(spelling.size()), folded == kNoTag ? id : folded});
    Insert(m_tagIndex, exact, id);
    if (folded == kNoTag) {
        Insert(m_foldIndex, foldedHash, id);
        ++m_foldedTags;
    }
    Memo(spelling, id);
    return id;
}

// ---------------------------------------------------------------------------------------
// Values

ValueId KeyTree::FindValueFolded(KeyId key, TagId folded) const noexcept {
    const KeyRec& k = m_keys[key];
    // One bit for each folded id modulo 64. A clear bit proves the key has no such value; a set
    // one may come from another tag (3 and 67 share bit 3), so the list still decides.
    if (!(k.tagMask & (std::uint64_t(1) << (folded & 63)))) return kNoValue;
    // Most often the value after the one found last.
    if (key == m_lastKey && m_lastValue != kNoValue) {
        const ValueId next = m_values[m_lastValue].next;
        // Comparing folded ids is enough, since all spellings that fold alike carry the same one.
        if (next != kNoValue && m_tags[m_values[next].tag].folded == folded) {
            m_lastValue = next;
            return next;
        }
    }
    for (ValueId v = k.firstValue; v != kNoValue; v = m_values[v].next) {
        if (m_tags[m_values[v].tag].folded == folded) {
            m_lastKey = key;
            m_lastValue = v;
            return v;
        }
    }
    return kNoValue;
}

ValueId KeyTree::FindValue(KeyId key, std::u16string_view tag) const {
    if (tag.size() > kMaxTagLength) return kNoValue;
    const TagId folded = FindFoldedTag(tag);
    return folded == kNoTag ? kNoValue : FindValueFolded(key, folded);
}

// Only for Text and Bytes values. Use the view before the next change to the tree: SetData may
// write over the bytes in place, and CompactIfWasteful replaces the store.
std::string_view KeyTree::Data(ValueId v) const { return m_store.Read(m_values[v].data); }

bool KeyTree::RoomForValue(KeyId key) const noexcept {
    return m_keys[key].valueCount < kMaxValuesPerKey && m_liveValues < kMaxValues;
}

// Adds the value at the end of the key's list without checking limits or duplicates, which is the
// callers' part. The Push comes before any change to the key, so if it throws the key is as it
// was.
void KeyTree::NewValue(KeyId key, TagId tag, ValueType type, bool nullText, std::uint64_t data) {
    ValueRec rec{};
    rec.next = kNoValue;
    rec.tag = tag;
    rec.type = static_cast<std::uint32_t>(type);
    rec.nullText = nullText ? 1 : 0;
    rec.data = data;
    const ValueId id = m_values.Push(rec);
    KeyRec& k = m_keys[key];
    Link(k.firstValue, k.lastValue, id, [&](ValueId v) -> ValueId& { return m_values[v].next; });
    ++k.valueCount;
    // FindValueFolded trusts this bit: without it the value would be in the list but never found.
    k.tagMask |= std::uint64_t(1) << (m_tags[tag].folded & 63);
    ++m_liveValues;
}

void KeyTree::Forget(const ValueRec& rec) noexcept {
    // Must run while the record still has its old type and data.
    if (HoldsData(rec.type)) m_store.Forget(rec.data);
}

// Values replaced again and again leave their old data behind: once that outgrows what is
// live, the live data moves to a fresh store. The new places are gathered first, so a failure
// on the way changes nothing.
void KeyTree::CompactIfWasteful() {
    // With 300 KiB live, more than 1 MiB must be dead before anything is copied; with 5 MiB live,
    // more than 5 MiB.
    if (m_store.DeadBytes() <= std::max(m_store.LiveBytes(), kMinWasteToCompact)) return;
    ValueStore fresh;
    std::vector<ValueStore::Ref> moved(m_values.Size(), 0);
    for (ValueId v = 0; v < m_values.Size(); ++v) {
        const ValueRec& r = m_values[v];
        if (!HoldsData(r.type)) continue;
        const std::string_view bytes = m_store.Read(r.data);
        char* at = fresh.Append(static_cast<std::uint32_t>(bytes.size()), moved[v]);
        if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    }
    // Nothing in this pass or the swap allocates, so records and store change over together. The
    // old data goes when `fresh` ends.
    for (ValueId v = 0; v < m_values.Size(); ++v)
        if (HoldsData(m_values[v].type)) m_values[v].data = moved[v];
    m_store.Swap(fresh);
}

// An existing value keeps its place in the list and the spelling it was first stored with; only
// type and content change.
StoreCheck KeyTree::SetScalar(KeyId key, std::u16string_view tag, ValueType type, std::uint64_t scalar) {
    if (tag.size() > kMaxTagLength) return StoreCheck::TagTooLong;
    TagId spelling = kNoTag, folded = kNoTag;
    ResolveTag(tag, spelling, folded);
    const ValueId existing = folded == kNoTag ? kNoValue : FindValueFolded(key, folded);
    if (existing != kNoValue) {
        ValueRec& r = m_values[existing];
        Forget(r);
        r.type = static_cast<std::uint32_t>(type);
        r.nullText = 0;
        r.data = scalar;
        // Comes after the record is complete, because compaction goes by each record's type and
        // reference.
        CompactIfWasteful();
        return StoreCheck::Ok;
    }
    if (!RoomForValue(key)) return StoreCheck::TooManyValues;
    // The tag is interned only once there is room, so a refused value leaves no new tag behind.
    NewValue(key, spelling != kNoTag ? spelling : InternTag(tag), type, false, scalar);
    return StoreCheck::Ok;
}

StoreCheck KeyTree::SetData(KeyId key, std::u16string_view tag, ValueType type, std::string_view data, bool nullText) {
    if (tag.size() > kMaxTagLength) return StoreCheck::TagTooLong;
    if (data.size() > kMaxValueBytes) return StoreCheck::ValueTooLarge;
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    TagId spelling = kNoTag, folded = kNoTag;
    ResolveTag(tag, spelling, folded);
    const ValueId existing = folded == kNoTag ? kNoValue : FindValueFolded(key, folded);
    if (existing != kNoValue) {
        ValueRec& r = m_values[existing];
        if (HoldsData(r.type) && ValueStore::LengthOf(r.data) == n) {
            // As long as the old data: written over in place when its block allows.
            char* at = m_store.WritableAt(r.data);
            // With no bytes to copy, a null from WritableAt does not matter.
            if (at || n == 0) {
                if (n) std::memcpy(at, data.data(), n);
                r.type = static_cast<std::uint32_t>(type);
                r.nullText = nullText ? 1 : 0;
                return StoreCheck::Ok;
            }
        }
        // The new data is placed before the old is given up: if Append throws, the old value still
        // stands.
        ValueStore::Ref ref = 0;
        char* at = m_store.Append(n, ref);
        if (n) std::memcpy(at, data.data(), n);
        Forget(r);
        r.type = static_cast<std::uint32_t>(type);
        r.nullText = nullText ? 1 : 0;
        r.data = ref;
        CompactIfWasteful();
        return StoreCheck::Ok;
    }
    if (!RoomForValue(key)) return StoreCheck::TooManyValues;
    const TagId t = spelling != kNoTag ? spelling : InternTag(tag);
    ValueStore::Ref ref = 0;
    char* at = m_store.Append(n, ref);
    if (n) std::memcpy(at, data.data(), n);
    try {
        NewValue(key, t, type, nullText, ref);
    } catch (...) {
        // No record refers to the new bytes, so they are counted as dead; otherwise they would
        // pass for live data in CompactIfWasteful's comparison.
        m_store.Forget(ref);
        throw;
    }
    return StoreCheck::Ok;
}

// No search is made, so the caller must know that the key has no value whose tag folds alike;
// `tag` is an id from InternTag.
bool KeyTree::AppendScalar(KeyId key, TagId tag, ValueType type, std::uint64_t scalar) {
    if (!RoomForValue(key)) return false;
    NewValue(key, tag, type, false, scalar);
    return true;
}

bool KeyTree::AppendData(KeyId key, TagId tag, ValueType type, std::uint32_t size, bool nullText, char** where) {
    if (!RoomForValue(key) || size > kMaxValueBytes) return false;
    ValueStore::Ref ref = 0;
    char* at = m_store.Append(size, ref);
    try {
        NewValue(key, tag, type, nullText, ref);
    } catch (...) {
        m_store.Forget(ref);
        throw;
    }
    *where = at;
    return true;
}

}  // namespace registryfile
