#include "ValueStore.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace registryfile {

namespace {

constexpr std::uint32_t kFirstBlock = 256;
constexpr std::uint32_t kMaxBlocks = 1u << 20;
constexpr std::uint32_t kOffsetBits = 20;

// Blocks of kBlockSize bytes that ended stores gave back, for the next stores of the process.
class BlockPool {
public:
    std::unique_ptr<char[]> Take() {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_free.empty()) return nullptr;
        std::unique_ptr<char[]> b = std::move(m_free.back());
        m_free.pop_back();
        return b;
    }
    // Keeps the block when there is room; frees it otherwise.
    void Give(std::unique_ptr<char[]> b) noexcept {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_free.size() * std::size_t(ValueStore::kBlockSize) >= ValueStore::kPoolLimit) return;
        try {
            m_free.push_back(std::move(b));
        } catch (...) {   // no room to keep it: it is freed
        }
    }

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<char[]>> m_free;
};

BlockPool& Pool() {
    static BlockPool* pool = new BlockPool;   // kept to the end of the process, used by every store
    return *pool;
}

std::uint32_t BlockOf(ValueStore::Ref r) { return static_cast<std::uint32_t>(r >> kOffsetBits) & (kMaxBlocks - 1); }
std::uint32_t OffsetOf(ValueStore::Ref r) { return static_cast<std::uint32_t>(r) & ((1u << kOffsetBits) - 1); }

}  // namespace

// A deflater and an inflater made when first needed and reset for each block.
struct ValueStore::Zlib {
    z_stream deflater{};
    z_stream inflater{};
    bool deflaterReady = false;
    bool inflaterReady = false;
    ~Zlib() {
        if (deflaterReady) deflateEnd(&deflater);
        if (inflaterReady) inflateEnd(&inflater);
    }
};

// Asks memory for the bytes of `base` from `end` up to kFetchAhead further (not past `limit`),
// skipping what an earlier call on the same block (`lastBlock`, `lastEnd`) already asked for.
template <int ForWriting>
void ValueStore::FetchAhead(const char* base, std::uint32_t block, std::uint32_t end, std::uint32_t limit,
                            std::uint32_t& lastBlock, std::uint32_t& lastEnd) noexcept {
    std::uint32_t from = end;
    if (block == lastBlock && lastEnd > from) from = lastEnd;
    const std::uint32_t to = std::min(limit, end + kFetchAhead);
    for (std::uint32_t at = from & ~63u; at < to; at += 64) __builtin_prefetch(base + at, ForWriting);
    lastBlock = block;
    lastEnd = std::max(from, to);
}

ValueStore::ValueStore() = default;
ValueStore::ValueStore(ValueStore&& other) noexcept { Swap(other); }
ValueStore& ValueStore::operator=(ValueStore&& other) noexcept {
    ValueStore moved(std::move(other));
    Swap(moved);
    return *this;
}
ValueStore::~ValueStore() { GiveBack(); }

void ValueStore::GiveBack() noexcept {
    for (Block& b : m_blocks)
        if (!b.deflated && b.capacity == kBlockSize) Pool().Give(std::move(b.bytes));
}

void ValueStore::Swap(ValueStore& other) noexcept {
    std::swap(m_blocks, other.m_blocks);
    std::swap(m_plainHeld, other.m_plainHeld);
    std::swap(m_stored, other.m_stored);
    std::swap(m_dead, other.m_dead);
    std::swap(m_cache, other.m_cache);
    std::swap(m_cacheCapacity, other.m_cacheCapacity);
    std::swap(m_cachedBlock, other.m_cachedBlock);
    std::swap(m_aheadBlock, other.m_aheadBlock);
    std::swap(m_aheadEnd, other.m_aheadEnd);
    std::swap(m_writeBlock, other.m_writeBlock);
    std::swap(m_writeEnd, other.m_writeEnd);
    std::swap(m_zlib, other.m_zlib);
}

void ValueStore::Clear() noexcept {
    ValueStore empty;
    Swap(empty);
}

char* ValueStore::Append(std::uint32_t length, Ref& ref) {
    if (length > kMaxLength) throw std::length_error("value too large");
    if (length == 0) {
        ref = 0;
        return nullptr;
    }
    Block* open = m_blocks.empty() ? nullptr : &m_blocks.back();
    if (open && open->used + std::uint64_t(length) > open->capacity) {
        if (open->capacity < kBlockSize && open->used + length <= kBlockSize) {
            // The first block grows up to the block size, so that a small tree stays small.
            const std::uint32_t grown = std::max(std::min(kBlockSize, open->capacity * 2), open->used + length);
            auto bigger = std::make_unique_for_overwrite<char[]>(grown);
            std::memcpy(bigger.get(), open->bytes.get(), open->used);
            open->bytes = std::move(bigger);
            m_plainHeld += grown - open->capacity;
            open->capacity = grown;
        } else {
            Seal(*open);
            open = nullptr;
        }
    }
    if (!open) {
        if (m_blocks.size() >= kMaxBlocks) throw std::bad_alloc();
        Block b;
        b.capacity = length > kBlockSize ? length
                     : m_blocks.empty()  ? std::max(kFirstBlock, std::bit_ceil(length))
                                         : kBlockSize;
        if (b.capacity == kBlockSize) b.bytes = Pool().Take();
        if (!b.bytes) b.bytes = std::make_unique_for_overwrite<char[]>(b.capacity);
        m_blocks.push_back(std::move(b));
        m_plainHeld += m_blocks.back().capacity;
        open = &m_blocks.back();
    }
    const std::uint32_t offset = open->used;
    open->used += length;
    m_stored += length;
    // A decoder fills a block from its start: the lines a little further on are fetched for
    // writing now, ahead of the copies that fill them (a large tree's blocks are not in the caches).
    FetchAhead<1>(open->bytes.get(), static_cast<std::uint32_t>(m_blocks.size() - 1), open->used, open->capacity,
                  m_writeBlock, m_writeEnd);
    ref = (Ref(length) << 40) | (Ref(m_blocks.size() - 1) << kOffsetBits) | offset;
    return open->bytes.get() + offset;
}

// A block that is full: deflated when the plain blocks already hold the budget.
void ValueStore::Seal(Block& b) {
    if (m_plainHeld <= kPlainBudget || b.used == 0) return;
    if (!m_zlib) m_zlib = std::make_unique<Zlib>();
    z_stream& z = m_zlib->deflater;
    if (!m_zlib->deflaterReady) {
        if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
        m_zlib->deflaterReady = true;
    } else {
        deflateReset(&z);
    }
    const uLong bound = deflateBound(&z, b.used);
    auto out = std::make_unique_for_overwrite<char[]>(bound);
    z.next_in = reinterpret_cast<Bytef*>(b.bytes.get());
    z.avail_in = b.used;
    z.next_out = reinterpret_cast<Bytef*>(out.get());
    z.avail_out = static_cast<uInt>(bound);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();
    const std::uint32_t size = static_cast<std::uint32_t>(z.total_out);
    if (size >= b.used) return;   // data that does not shrink stays as it is
    auto exact = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(exact.get(), out.get(), size);
    m_plainHeld -= b.capacity;
    if (b.capacity == kBlockSize) Pool().Give(std::move(b.bytes));
    b.bytes = std::move(exact);
    b.deflated = size;
    b.capacity = 0;
}

const char* ValueStore::Inflated(std::uint32_t index) const {
    if (m_cachedBlock == index) return m_cache.get();
    const Block& b = m_blocks[index];
    if (m_cacheCapacity < b.used) {
        m_cache.reset();
        m_cachedBlock = 0xFFFFFFFFu;
        m_cache = std::make_unique_for_overwrite<char[]>(b.used);
        m_cacheCapacity = b.used;
    }
    if (!m_zlib) m_zlib = std::make_unique<Zlib>();
    z_stream& z = m_zlib->inflater;
    if (!m_zlib->inflaterReady) {
        if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
        m_zlib->inflaterReady = true;
    } else {
        inflateReset(&z);
    }
    z.next_in = reinterpret_cast<Bytef*>(b.bytes.get());
    z.avail_in = b.deflated;
    z.next_out = reinterpret_cast<Bytef*>(m_cache.get());
    z.avail_out = b.used;
    const int r = inflate(&z, Z_FINISH);
    if (r == Z_MEM_ERROR) throw std::bad_alloc();
    // Our own deflate output: anything else means the memory itself is damaged.
    if (r != Z_STREAM_END || z.total_out != b.used) throw std::runtime_error("value block damaged");
    m_cachedBlock = index;
    return m_cache.get();
}

std::string_view ValueStore::Read(Ref ref) const {
    const std::uint32_t length = LengthOf(ref);
    if (length == 0) return {};
    const Block& b = m_blocks[BlockOf(ref)];
    if (b.deflated) return std::string_view(Inflated(BlockOf(ref)) + OffsetOf(ref), length);
    // Readers mostly go through the values in the order they were stored: the bytes that follow
    // this value are asked of memory now, so that they are there when the next reads come.
    FetchAhead<0>(b.bytes.get(), BlockOf(ref), OffsetOf(ref) + length, b.used, m_aheadBlock, m_aheadEnd);
    return std::string_view(b.bytes.get() + OffsetOf(ref), length);
}

char* ValueStore::WritableAt(Ref ref) noexcept {
    if (LengthOf(ref) == 0) return nullptr;
    Block& b = m_blocks[BlockOf(ref)];
    return b.deflated ? nullptr : b.bytes.get() + OffsetOf(ref);
}

std::size_t ValueStore::MemoryBytes() const noexcept {
    std::size_t n = m_blocks.capacity() * sizeof(Block) + m_cacheCapacity;
    for (const Block& b : m_blocks) n += b.deflated ? b.deflated : b.capacity;
    return n;
}

}  // namespace registryfile
