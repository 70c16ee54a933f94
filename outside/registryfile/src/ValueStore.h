// The data of the texts and byte arrays of a key tree: blocks of up to 64 KiB filled one after
// another (a larger value gets a block of its own). A value is found again by a reference that
// packs its length, its block and its place in the block.
//
// Memory: the first kPlainBudget bytes of blocks stay as they are. Beyond that, every block
// that fills up is deflated (zlib's fastest level) and inflated again when one of its values is
// read; the last block inflated is kept, so reading values in the order they were stored
// inflates each block once. A document of ordinary size never reaches the budget and costs no
// compression; a very large one costs a fraction of its size.
//
// Data that a replaced value leaves behind is counted (DeadBytes); the key tree copies the live
// data into a fresh store when that grows larger than what is live.
//
// Blocks of a store that ends are kept, up to kPoolLimit bytes in the process, for the next
// store: a component is made for every save and load, and memory handed back to the system at
// the end of one would be faulted in again, page by page, by the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace registryfile {

class ValueStore {
public:
    static constexpr std::uint32_t kBlockSize = 64 * 1024;
    static constexpr std::uint32_t kMaxLength = 8u << 20;        // one value
    static constexpr std::size_t kPlainBudget = std::size_t(32) << 20;
    static constexpr std::size_t kPoolLimit = std::size_t(32) << 20;

    ValueStore();
    ValueStore(ValueStore&&) noexcept;
    ValueStore& operator=(ValueStore&&) noexcept;
    ~ValueStore();

    // A reference: length (24 bits), block (20 bits) and offset in the block (20 bits).
    using Ref = std::uint64_t;
    static std::uint32_t LengthOf(Ref r) noexcept { return static_cast<std::uint32_t>(r >> 40); }

    // Room for `length` bytes (at most kMaxLength), to be filled by the caller before the next
    // call on the store. Returns where to write them; `ref` finds them again.
    char* Append(std::uint32_t length, Ref& ref);
    // The bytes of a value; the view lasts until the next call on the store.
    std::string_view Read(Ref ref) const;
    // The bytes of a value for writing in place, or null when its block is deflated.
    char* WritableAt(Ref ref) noexcept;
    // The bytes of a value that is no longer used.
    void Forget(Ref ref) noexcept { m_dead += LengthOf(ref); }

    std::size_t LiveBytes() const noexcept { return m_stored - m_dead; }
    std::size_t DeadBytes() const noexcept { return m_dead; }
    std::size_t MemoryBytes() const noexcept;
    void Clear() noexcept;
    void Swap(ValueStore& other) noexcept;

private:
    struct Block {
        std::unique_ptr<char[]> bytes;   // as stored, or deflated
        std::uint32_t capacity = 0;      // of `bytes` while not deflated
        std::uint32_t used = 0;          // bytes of values
        std::uint32_t deflated = 0;      // length of the deflated form; 0 while not deflated
    };
    void Seal(Block& b);
    // The blocks of kBlockSize bytes that are not deflated go back to the pool.
    void GiveBack() noexcept;
    const char* Inflated(std::uint32_t block) const;
    template <int ForWriting>
    static void FetchAhead(const char* base, std::uint32_t block, std::uint32_t end, std::uint32_t limit,
                           std::uint32_t& lastBlock, std::uint32_t& lastEnd) noexcept;

    std::vector<Block> m_blocks;
    std::size_t m_plainHeld = 0;   // capacity of the blocks kept as they are
    std::size_t m_stored = 0;      // bytes of every value ever appended
    std::size_t m_dead = 0;
    // The last block inflated for a read.
    mutable std::unique_ptr<char[]> m_cache;
    mutable std::uint32_t m_cacheCapacity = 0;
    mutable std::uint32_t m_cachedBlock = 0xFFFFFFFFu;
    // How far past a value read or appended the following bytes are fetched into the caches, and
    // how far that has gone (block, offset) for reads and for appends.
    static constexpr std::uint32_t kFetchAhead = 4096;
    mutable std::uint32_t m_aheadBlock = 0xFFFFFFFFu;
    mutable std::uint32_t m_aheadEnd = 0;
    std::uint32_t m_writeBlock = 0xFFFFFFFFu;
    std::uint32_t m_writeEnd = 0;
    struct Zlib;
    mutable std::unique_ptr<Zlib> m_zlib;
};

}  // namespace registryfile
