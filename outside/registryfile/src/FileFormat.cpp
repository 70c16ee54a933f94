#include "FileFormat.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "Crc32.h"

namespace registryfile {

// Numbers and texts are moved between memory and the file as they are: the file is
// little-endian, and texts are the bytes of their BSTR, UTF-16LE code units on the hosts we
// build for.
static_assert(std::endian::native == std::endian::little, "the file is written from little-endian memory");

namespace {

constexpr std::uint32_t kNullText = 0xFFFFFFFFu;
// The smallest encodings, for the counts that a body can hold at all: a value with an empty
// tag (version 1) or its tag's index (version 2) and a 4-byte payload; a key with a one-unit
// name and no values or children; a tag of the table (version 2).
constexpr std::size_t kMinValueBytesV1 = 2 + 1 + 4;
constexpr std::size_t kMinValueBytes = 4 + 1 + 4;
constexpr std::size_t kMinKeyBytes = 2 + 2 + 4 + 4;
constexpr std::size_t kMinTagBytes = 2;
// A body holds at least its tag count and an empty root.
constexpr std::size_t kMinBody = 4 + 2 + 4 + 4;

// Header field offsets.
constexpr std::size_t kOffVersion = 8;
constexpr std::size_t kOffFlags = 12;
constexpr std::size_t kOffBodyLength = 16;
constexpr std::size_t kOffCompressedLength = 24;
constexpr std::size_t kOffBodyCrc = 32;         // version 1
constexpr std::size_t kOffCompressedCrc = 36;   // version 1
constexpr std::size_t kOffKeyCount = 32;        // version 2
constexpr std::size_t kOffValueCount = 36;      // version 2
constexpr std::size_t kOffHeaderCrc = 40;

std::uint32_t Crc(const void* p, std::size_t n) { return Crc32(0, p, n); }

void Put32At(char* s, std::uint32_t v) { std::memcpy(s, &v, 4); }
void Put64At(char* s, std::uint64_t v) { std::memcpy(s, &v, 8); }
std::uint32_t Get32At(const void* s) {
    std::uint32_t v;
    std::memcpy(&v, s, 4);
    return v;
}
std::uint64_t Get64At(const void* s) {
    std::uint64_t v;
    std::memcpy(&v, s, 8);
    return v;
}

// The longest zlib stream that compress2 makes of n bytes (compressBound, in 64 bits).
constexpr std::uint64_t CompressBound64(std::uint64_t n) { return n + (n >> 12) + (n >> 14) + (n >> 25) + 13; }
// The longest chunk area of a version-2 body of n bytes: every chunk stored as it is.
constexpr std::uint64_t LongestArea(std::uint64_t n) { return n + kChunkHeaderSize * ((n + kChunkSize - 1) / kChunkSize); }
// The largest file of either version that a load may take is the one the limit says.
static_assert(kMaxFileSize == kHeaderSize + LongestArea(kMaxBodySize));
static_assert(kHeaderSize + CompressBound64(kMaxBodySizeV1) <= kMaxFileSize);

bool HoldsData(ValueType t) { return t == ValueType::Text || t == ValueType::Bytes; }

// ---------------------------------------------------------------------------------------
// Writing (version 2)

// What the body will hold, found before a byte is written: its length (a tree too large for a
// file is refused before anything is written), its counts, and its tag table, each tag once in the order
// of its first use, so that the same tree always gives the same file.
struct Plan {
    static constexpr std::uint32_t kUnused = 0xFFFFFFFFu;
    std::vector<std::uint32_t> fileTag;   // per tag of the tree: its index in the table
    std::vector<TagId> table;
    std::uint64_t bodyLength = 4;         // the tag count
    std::uint32_t keys = 0;
    std::uint32_t values = 0;
};

void PlanKey(const KeyTree& t, KeyId key, Plan& p) {
    ++p.keys;
    p.bodyLength += 2 + 2 * t.Name(key).size() + 4 + 4;
    for (ValueId v = t.FirstValue(key); v != kNoValue; v = t.NextValue(v)) {
        ++p.values;
        const TagId tag = t.Tag(v);
        if (p.fileTag[tag] == Plan::kUnused) {
            p.fileTag[tag] = static_cast<std::uint32_t>(p.table.size());
            p.table.push_back(tag);
            p.bodyLength += 2 + 2 * t.TagSpelling(tag).size();
        }
        p.bodyLength += 4 + 1;
        switch (t.Type(v)) {
        case ValueType::Long: p.bodyLength += 4; break;
        case ValueType::Double: p.bodyLength += 8; break;
        case ValueType::Text:
        case ValueType::Bytes: p.bodyLength += 4 + (t.IsNullText(v) ? 0 : t.DataLength(v)); break;
        }
    }
    for (KeyId c = t.FirstChild(key); c != kNoKey; c = t.NextSibling(c)) PlanKey(t, c, p);
}

// The sink failed: the encoding stops.
struct SinkFailed {};

// Writes the body to the sink as chunks of kChunkSize bytes, each with its header: a chunk is
// gathered in one buffer behind the room for its header and handed on whole, stored as it is or
// deflated (with one deflater, reset for each chunk) into a second buffer.
class ChunkWriter {
public:
    ChunkWriter(FileSink& out, bool deflated)
        : m_out(out),
          m_deflated(deflated),
          m_chunk(std::make_unique_for_overwrite<char[]>(kChunkHeaderSize + kChunkSize)),
          m_start(m_chunk.get() + kChunkHeaderSize),
          m_cur(m_start),
          m_limit(m_start + kChunkSize) {
        if (m_deflated) {
            if (deflateInit2(&m_z, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
            m_zReady = true;
            m_packed.resize(kChunkHeaderSize + deflateBound(&m_z, kChunkSize));
        }
    }
    ~ChunkWriter() {
        if (m_zReady) deflateEnd(&m_z);
    }
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    void Put(const void* data, std::size_t n) {
        if (n == 0) return;   // an empty name or value may have no address at all
        if (static_cast<std::size_t>(m_limit - m_cur) > n) {   // a chunk never ends with a Put
            std::memcpy(m_cur, data, n);
            m_cur += n;
            return;
        }
        PutAcross(static_cast<const char*>(data), n);
    }
    void U8(std::uint8_t v) { Put(&v, 1); }
    void U16(std::uint16_t v) { Put(&v, 2); }
    void U32(std::uint32_t v) { Put(&v, 4); }
    void U64(std::uint64_t v) { Put(&v, 8); }
    void Name(std::u16string_view s) {
        U16(static_cast<std::uint16_t>(s.size()));
        Put(s.data(), s.size() * 2);
    }
    // Hands on the last chunk. The body bytes written.
    std::uint64_t Finish() {
        if (m_cur != m_start) Flush();
        return m_written;
    }
    // The bytes of the chunks with their headers, as they follow the file's header.
    std::uint64_t AreaLength() const { return m_area; }

private:
    void PutAcross(const char* p, std::size_t n) {
        while (n) {
            const std::size_t take = std::min<std::size_t>(n, m_limit - m_cur);
            std::memcpy(m_cur, p, take);
            m_cur += take;
            p += take;
            n -= take;
            if (m_cur == m_limit) Flush();
        }
    }
    void Flush() {
        const std::uint32_t n = static_cast<std::uint32_t>(m_cur - m_start);
        const std::uint32_t crc = Crc(m_start, n);
        m_written += n;
        m_cur = m_start;
        if (m_deflated) {
            deflateReset(&m_z);
            m_z.next_in = reinterpret_cast<Bytef*>(m_start);
            m_z.avail_in = n;
            m_z.next_out = reinterpret_cast<Bytef*>(m_packed.data() + kChunkHeaderSize);
            m_z.avail_out = static_cast<uInt>(m_packed.size() - kChunkHeaderSize);
            if (deflate(&m_z, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();
            const std::uint32_t stored = static_cast<std::uint32_t>(m_z.total_out);
            if (stored < n) {   // a chunk that does not shrink is stored as it is
                Hand(m_packed.data(), n, stored, crc);
                return;
            }
        }
        Hand(m_chunk.get(), n, n, crc);
    }
    // `chunk`: room for the header, then the `stored` bytes of the chunk.
    void Hand(char* chunk, std::uint32_t length, std::uint32_t stored, std::uint32_t crc) {
        Put32At(chunk, length);
        Put32At(chunk + 4, stored);
        Put32At(chunk + 8, crc);
        m_out.Append(std::string_view(chunk, kChunkHeaderSize + stored));
        m_area += kChunkHeaderSize + stored;
        if (m_out.Failed()) throw SinkFailed{};
    }

    FileSink& m_out;
    const bool m_deflated;
    std::unique_ptr<char[]> m_chunk;   // the chunk's header, then the chunk
    std::vector<char> m_packed;        // deflated: the chunk's header, then the deflated chunk
    z_stream m_z{};
    bool m_zReady = false;
    char* const m_start;   // of the chunk being written
    char* m_cur;
    char* const m_limit;
    std::uint64_t m_written = 0;
    std::uint64_t m_area = 0;
};

// A file in memory.
class StringSink final : public FileSink {
public:
    explicit StringSink(std::string& out) : m_out(out) {}
    void Expect(std::uint64_t bytes) override { m_out.reserve(static_cast<std::size_t>(bytes)); }
    void Append(std::string_view bytes) override { m_out.append(bytes); }
    void PutHeader(std::string_view header) override { m_out.replace(0, header.size(), header); }
    bool Failed() const override { return false; }

private:
    std::string& m_out;
};

void WriteKey(const KeyTree& t, KeyId key, const Plan& p, ChunkWriter& w) {
    w.Name(t.Name(key));
    w.U32(t.ValueCount(key));
    for (ValueId v = t.FirstValue(key); v != kNoValue; v = t.NextValue(v)) {
        const ValueType type = t.Type(v);
        w.U32(p.fileTag[t.Tag(v)]);
        w.U8(static_cast<std::uint8_t>(type));
        if (!HoldsData(type)) {
            if (type == ValueType::Long) {
                w.U32(static_cast<std::uint32_t>(t.Scalar(v)));
            } else {
                w.U64(t.Scalar(v));
            }
        } else if (t.IsNullText(v)) {
            w.U32(kNullText);
        } else {
            const std::string_view data = t.Data(v);
            w.U32(static_cast<std::uint32_t>(data.size()));
            w.Put(data.data(), data.size());
        }
    }
    w.U32(t.ChildCount(key));
    for (KeyId c = t.FirstChild(key); c != kNoKey; c = t.NextSibling(c)) WriteKey(t, c, p, w);
}

// ---------------------------------------------------------------------------------------
// Reading: the body's bytes, chunk after chunk, each chunk checked (lengths, inflation, CRC)
// before a byte of it is used.

class BodyCursor {
public:
    // Version 2: the chunk area after the header, `areaSize` bytes.
    BodyCursor(AreaSource& area, std::uint64_t areaSize, std::uint64_t bodyLength)
        : m_area(&area), m_areaSize(areaSize), m_bodyLength(bodyLength) {}
    // Version 1: the whole body, inflated and checked beforehand.
    explicit BodyCursor(std::string_view body)
        : m_cur(reinterpret_cast<const unsigned char*>(body.data())),
          m_end(m_cur + body.size()),
          m_bodyLength(body.size()),
          m_loaded(body.size()) {}
    ~BodyCursor() {
        if (m_zReady) inflateEnd(&m_z);
    }
    BodyCursor(const BodyCursor&) = delete;
    BodyCursor& operator=(const BodyCursor&) = delete;

    // False when the body ends first, or when a chunk fails (Error() tells).
    bool Take(void* out, std::size_t n) {
        unsigned char* o = static_cast<unsigned char*>(out);
        while (n) {
            if (m_cur == m_end && !NextChunk()) return false;
            const std::size_t k = std::min<std::size_t>(n, m_end - m_cur);
            std::memcpy(o, m_cur, k);
            m_cur += k;
            m_taken += k;
            o += k;
            n -= k;
        }
        return true;
    }
    // Passes over `n` bytes.
    bool Skip(std::size_t n) {
        while (n) {
            if (m_cur == m_end && !NextChunk()) return false;
            const std::size_t k = std::min<std::size_t>(n, m_end - m_cur);
            m_cur += k;
            m_taken += k;
            n -= k;
        }
        return true;
    }
    template <class T>
    bool Get(T& v) {
        if (m_end - m_cur >= static_cast<std::ptrdiff_t>(sizeof(T))) {
            std::memcpy(&v, m_cur, sizeof(T));
            m_cur += sizeof(T);
            m_taken += sizeof(T);
            return true;
        }
        return Take(&v, sizeof(T));
    }
    // Body bytes not yet taken, as the header counts them.
    std::uint64_t Remaining() const { return m_bodyLength - m_taken; }
    std::uint64_t Taken() const { return m_taken; }
    HRESULT Error() const { return m_error; }

    // After the root key: nothing of the body may be left, and the chunks must end where the
    // file does.
    HRESULT Finish() {
        if (m_cur != m_end) return RF_E_READ;   // bytes after the tree
        if (m_loaded < m_bodyLength) {
            if (NextChunk()) return RF_E_READ;
            return m_error;
        }
        if (m_areaPos != m_areaSize) return RF_E_BLOCK_LENGTH;
        return S_OK;
    }

private:
    bool Fail(HRESULT hr) {
        m_error = hr;
        return false;
    }

    bool NextChunk() {
        if (m_error != S_OK || m_loaded >= m_bodyLength) return false;   // the body ends here
        if (m_areaSize - m_areaPos < kChunkHeaderSize) return Fail(RF_E_BLOCK_LENGTH);
        HRESULT hr = S_OK;
        const char* header = m_area->View(m_areaPos, kChunkHeaderSize, hr);
        if (!header) return Fail(hr);
        const std::uint32_t length = Get32At(header), stored = Get32At(header + 4), crc = Get32At(header + 8);
        // Every chunk but the last holds kChunkSize bytes; deflate is used only where it saves.
        if (length == 0 || length > kChunkSize || stored == 0 || stored > length ||
            stored > m_areaSize - m_areaPos - kChunkHeaderSize || length > m_bodyLength - m_loaded ||
            (length < kChunkSize && length != m_bodyLength - m_loaded))
            return Fail(RF_E_BLOCK_LENGTH);
        const char* raw = m_area->View(m_areaPos + kChunkHeaderSize, stored, hr);
        if (!raw) return Fail(hr);
        const unsigned char* data = reinterpret_cast<const unsigned char*>(raw);
        if (stored < length) {
            if (!m_buffer) m_buffer = std::make_unique_for_overwrite<unsigned char[]>(kChunkSize);
            if (!m_zReady) {
                if (inflateInit2(&m_z, -15) != Z_OK) throw std::bad_alloc();
                m_zReady = true;
            } else {
                inflateReset(&m_z);
            }
            m_z.next_in = const_cast<Bytef*>(data);
            m_z.avail_in = stored;
            m_z.next_out = m_buffer.get();
            m_z.avail_out = length;
            const int r = inflate(&m_z, Z_FINISH);
            if (r == Z_MEM_ERROR) throw std::bad_alloc();
            if (r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_STREAM_ERROR) return Fail(RF_E_READ);
            // The stream must end exactly with the chunk: no byte more, none less, none left.
            if (r != Z_STREAM_END || m_z.total_out != length || m_z.avail_in != 0) return Fail(RF_E_BLOCK_LENGTH);
            data = m_buffer.get();
        }
        if (Crc(data, length) != crc) return Fail(RF_E_READ);
        m_cur = data;
        m_end = data + length;
        m_loaded += length;
        m_areaPos += kChunkHeaderSize + stored;
        return true;
    }

    const unsigned char* m_cur = nullptr;
    const unsigned char* m_end = nullptr;
    AreaSource* m_area = nullptr;
    std::uint64_t m_areaSize = 0;
    std::uint64_t m_areaPos = 0;
    const std::uint64_t m_bodyLength;
    std::uint64_t m_loaded = 0;   // body bytes of the chunks checked so far
    std::uint64_t m_taken = 0;
    HRESULT m_error = S_OK;
    std::unique_ptr<unsigned char[]> m_buffer;
    z_stream m_z{};
    bool m_zReady = false;
};

// Reads a body into a fresh tree. Every count and length is checked against the limits and
// against the bytes left before anything is made for it.
//
// Version 2: the tag table is checked as the body goes by, but a tag is made only when a value
// first uses it: a second cursor reads the table again, one tag further each time a value uses a
// tag for the first time (a file lists its tags in that order). So the tags in memory are those
// the tree uses, however long the table: a tag that no value uses, or one used out of that
// order, refuses the file, and a table longer than the header's count of values (each tag is
// used by one value at least) is refused before it is read.
class BodyParser {
public:
    // Version 1.
    BodyParser(BodyCursor& c, KeyTree& t) : m_c(c), m_t(t), m_version(1) {}
    // Version 2: `tags` reads the same body from its start; `values` is the header's count.
    BodyParser(BodyCursor& c, BodyCursor& tags, std::uint32_t values, KeyTree& t)
        : m_c(c), m_t(t), m_version(2), m_tags(&tags), m_valueCount(values) {}

    bool Parse() {
        if (m_version >= 2 && !PassTagTable()) return false;
        std::u16string_view root;
        if (!Name(0, root) || !KeyContents(KeyTree::kRoot, 0)) return false;
        // Every tag of the table was used, and the second cursor ends where the table does.
        return m_version < 2 || (m_fileTags.size() == m_tableCount && m_tags->Taken() == m_tableEnd);
    }

private:
    bool Name(std::size_t maxLength, std::u16string_view& out) {
        std::uint16_t n = 0;
        if (!m_c.Get(n) || n > maxLength || m_c.Remaining() < std::size_t(n) * 2) return false;
        if (!m_c.Take(m_name, std::size_t(n) * 2)) return false;
        out = std::u16string_view(m_name, n);
        return true;
    }

    bool PassTagTable() {
        std::uint32_t n = 0;
        if (!m_c.Get(n) || n > m_c.Remaining() / kMinTagBytes || n > m_valueCount) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint16_t length = 0;
            if (!m_c.Get(length) || length > kMaxTagLength || !m_c.Skip(std::size_t(length) * 2)) return false;
        }
        m_tableCount = n;
        m_tableEnd = m_c.Taken();
        m_fileTags.reserve(std::min<std::size_t>(n, 4096));
        std::uint32_t again = 0;
        return m_tags->Get(again) && again == n;
    }

    // The table's next tag, used by a value for the first time.
    bool NextTag() {
        std::uint16_t n = 0;
        if (!m_tags->Get(n) || n > kMaxTagLength || !m_tags->Take(m_tagName, std::size_t(n) * 2)) return false;
        const std::uint32_t before = m_t.TagCount();
        const TagId tag = m_t.InternTag(std::u16string_view(m_tagName, n));
        if (tag < before) return false;   // spelled exactly like one before it
        m_fileTags.push_back(tag);
        return true;
    }

    // A tag that no other value of the key has (letter case aside).
    bool FreshTag(KeyId key, TagId tag) {
        const TagId folded = m_t.FoldedTag(tag);
        if (folded >= m_seen.size()) m_seen.resize(m_t.TagCount(), 0);
        if (m_seen[folded] == key + 1) return false;
        m_seen[folded] = key + 1;
        return true;
    }

    bool Value(KeyId key) {
        TagId tag = kNoTag;
        if (m_version >= 2) {
            std::uint32_t index = 0;
            if (!m_c.Get(index) || index >= m_tableCount || index > m_fileTags.size()) return false;
            if (index == m_fileTags.size() && !NextTag()) return false;
            tag = m_fileTags[index];
        } else {
            std::u16string_view spelling;
            if (!Name(kMaxTagLength, spelling)) return false;
            tag = m_t.InternTag(spelling);
        }
        if (!FreshTag(key, tag)) return false;
        std::uint8_t type = 0;
        if (!m_c.Get(type)) return false;
        switch (static_cast<ValueType>(type)) {
        case ValueType::Long: {
            std::uint32_t x = 0;
            return m_c.Get(x) && m_t.AppendScalar(key, tag, ValueType::Long, x);
        }
        case ValueType::Double: {
            std::uint64_t x = 0;
            return m_c.Get(x) && m_t.AppendScalar(key, tag, ValueType::Double, x);
        }
        case ValueType::Text:
        case ValueType::Bytes: {
            std::uint32_t n = 0;
            if (!m_c.Get(n)) return false;
            char* where = nullptr;
            if (static_cast<ValueType>(type) == ValueType::Text && n == kNullText)
                return m_t.AppendData(key, tag, ValueType::Text, 0, true, &where);
            if (n > kMaxValueBytes || n > m_c.Remaining()) return false;
            if (!m_t.AppendData(key, tag, static_cast<ValueType>(type), n, false, &where)) return false;
            return n == 0 || m_c.Take(where, n);
        }
        }
        return false;   // an unknown type
    }

    // What follows a key's name: its values and its children.
    bool KeyContents(KeyId key, std::size_t depth) {
        std::uint32_t nValues = 0;
        const std::size_t minValue = m_version >= 2 ? kMinValueBytes : kMinValueBytesV1;
        if (!m_c.Get(nValues) || nValues > kMaxValuesPerKey || nValues > m_c.Remaining() / minValue) return false;
        for (std::uint32_t i = 0; i < nValues; ++i)
            if (!Value(key)) return false;

        std::uint32_t nChildren = 0;
        if (!m_c.Get(nChildren) || nChildren > m_c.Remaining() / kMinKeyBytes) return false;
        if (nChildren && depth + 1 > kMaxDepth) return false;
        std::vector<std::pair<std::uint64_t, KeyId>> names;   // hashed as they fold
        names.reserve(std::min<std::size_t>(nChildren, 4096));
        for (std::uint32_t i = 0; i < nChildren; ++i) {
            std::u16string_view name;
            if (!Name(kMaxKeyNameLength, name) || name.empty() || name.find(u'\\') != std::u16string_view::npos)
                return false;
            const KeyId child = m_t.AddChild(key, name);
            if (child == kNoKey) return false;
            names.emplace_back(m_t.NameHash(name), child);
            if (!KeyContents(child, depth + 1)) return false;
        }
        return DistinctNames(names);
    }

    // No two children whose names fold alike. Sorted by hash, such names sit in one run.
    bool DistinctNames(std::vector<std::pair<std::uint64_t, KeyId>>& names) const {
        std::sort(names.begin(), names.end());
        for (std::size_t run = 0; run < names.size();) {
            std::size_t end = run + 1;
            while (end < names.size() && names[end].first == names[run].first) ++end;
            for (std::size_t a = run; a < end; ++a)
                for (std::size_t b = a + 1; b < end; ++b)
                    if (FoldEqual(m_t.Name(names[a].second), m_t.Name(names[b].second))) return false;
            run = end;
        }
        return true;
    }

    BodyCursor& m_c;
    KeyTree& m_t;
    const std::uint32_t m_version;
    BodyCursor* const m_tags = nullptr;       // version 2: the second cursor, in the tag table
    const std::uint32_t m_valueCount = 0;     // version 2: the header's count of values
    std::uint32_t m_tableCount = 0;
    std::uint64_t m_tableEnd = 0;             // where the table ends in the body
    std::vector<TagId> m_fileTags;            // per tag of the table used so far: its tag
    std::vector<std::uint32_t> m_seen;   // per folded tag: the key (plus one) that last had it
    char16_t m_name[256];
    char16_t m_tagName[256];
};

class Inflater {
public:
    Inflater() { m_ok = inflateInit(&m_z) == Z_OK; }
    ~Inflater() {
        if (m_ok) inflateEnd(&m_z);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool Ok() const { return m_ok; }
    z_stream& Stream() { return m_z; }

private:
    z_stream m_z{};
    bool m_ok = false;
};

// Version 1: inflates exactly `expected` bytes; the output grows with what the stream really
// yields.
HRESULT Inflate(std::string_view in, std::uint64_t expected, std::string& out) {
    Inflater inf;
    if (!inf.Ok()) return E_OUTOFMEMORY;
    z_stream& z = inf.Stream();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());   // at most CompressBound64(kMaxBodySizeV1)
    const std::size_t cap = static_cast<std::size_t>(expected) + 1;   // one more shows an overrun
    out.resize(std::min<std::size_t>(cap, std::max<std::size_t>(in.size() * 4, 65536)));
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    for (;;) {
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END) break;
        if (r == Z_MEM_ERROR) return E_OUTOFMEMORY;
        if (r != Z_OK && r != Z_BUF_ERROR) return RF_E_READ;   // not a valid stream
        if (z.avail_out == 0) {
            if (out.size() >= cap) return RF_E_BLOCK_LENGTH;     // more than the header claims
            const std::size_t done = z.total_out;
            out.resize(std::min<std::size_t>(cap, out.size() * 2));
            z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
            z.avail_out = static_cast<uInt>(out.size() - done);
        } else if (z.avail_in == 0) {
            return RF_E_BLOCK_LENGTH;   // the stream stops before its end
        }
    }
    if (z.total_out != expected || z.avail_in != 0) return RF_E_BLOCK_LENGTH;
    out.resize(z.total_out);
    return S_OK;
}

// A file image in memory.
class MemoryArea final : public AreaSource {
public:
    explicit MemoryArea(std::string_view area) : m_area(area) {}
    const char* View(std::uint64_t offset, std::size_t n, HRESULT& hr) override {
        if (offset > m_area.size() || n > m_area.size() - offset) {
            hr = RF_E_BLOCK_LENGTH;
            return nullptr;
        }
        return m_area.data() + offset;
    }

private:
    std::string_view m_area;
};

}  // namespace

// ---------------------------------------------------------------------------------------

HRESULT CheckHeader(std::string_view file, std::uint64_t fileSize, Header& h) {
    if (file.size() < kHeaderSize || fileSize < kHeaderSize) return RF_E_READ;   // empty or cut short
    const char* p = file.data();
    if (std::memcmp(p, kMagic, sizeof kMagic) != 0) return RF_E_READ;            // not ours
    h.version = Get32At(p + kOffVersion);
    if (h.version != 1 && h.version != 2) return RF_E_READ;                      // newer (or nonsense)
    if (Crc(p, kOffHeaderCrc) != Get32At(p + kOffHeaderCrc)) return RF_E_READ;
    if (Get32At(p + kOffFlags) != 0) return RF_E_READ;
    h.bodyLength = Get64At(p + kOffBodyLength);
    h.compressedLength = Get64At(p + kOffCompressedLength);
    if (h.version == 1) {
        h.bodyCrc = Get32At(p + kOffBodyCrc);
        h.compressedCrc = Get32At(p + kOffCompressedCrc);
        if (h.bodyLength > kMaxBodySizeV1 || h.compressedLength == 0 ||
            h.compressedLength > CompressBound64(h.bodyLength) ||
            h.bodyLength > h.compressedLength * kMaxInflateRatio + 1024)
            return RF_E_BLOCK_LENGTH;
    } else {
        h.keyCount = Get32At(p + kOffKeyCount);
        h.valueCount = Get32At(p + kOffValueCount);
        if (h.bodyLength < kMinBody || h.bodyLength > kMaxBodySize || h.compressedLength < kChunkHeaderSize + 1 ||
            h.compressedLength > LongestArea(h.bodyLength) || h.bodyLength > h.compressedLength * kMaxInflateRatio)
            return RF_E_BLOCK_LENGTH;
        // Counts the limits refuse, or that the body could not hold.
        if (h.keyCount == 0 || h.keyCount > kMaxKeys || h.valueCount > kMaxValues ||
            h.keyCount - 1 > h.bodyLength / kMinKeyBytes || h.valueCount > h.bodyLength / kMinValueBytes)
            return RF_E_READ;
    }
    if (fileSize - kHeaderSize != h.compressedLength) return RF_E_BLOCK_LENGTH;   // cut short or grown
    return S_OK;
}

HRESULT EncodeFile(const KeyTree& tree, FileSink& out) {
    try {
        Plan plan;
        plan.fileTag.assign(tree.TagCount(), Plan::kUnused);
        PlanKey(tree, KeyTree::kRoot, plan);
        if (plan.bodyLength > kMaxBodySize) return RF_E_WRITE;   // it could not be read again

        // A body of ordinary size is stored as it is: deflating it costs more time than writing
        // it. A larger one is deflated, to keep large files on the disk small.
        const bool deflated = plan.bodyLength > kPlainBodyLimit;
        out.Expect(kHeaderSize + (deflated ? plan.bodyLength / 2 : LongestArea(plan.bodyLength)));
        char h[kHeaderSize] = {};
        out.Append(std::string_view(h, kHeaderSize));   // its room, filled in at the end
        if (out.Failed()) return RF_E_WRITE;
        ChunkWriter w(out, deflated);
        w.U32(static_cast<std::uint32_t>(plan.table.size()));
        for (TagId tag : plan.table) w.Name(tree.TagSpelling(tag));
        WriteKey(tree, KeyTree::kRoot, plan, w);
        if (w.Finish() != plan.bodyLength) return E_UNEXPECTED;

        std::memcpy(h, kMagic, sizeof kMagic);
        Put32At(h + kOffVersion, kFormatVersion);
        Put32At(h + kOffFlags, 0);
        Put64At(h + kOffBodyLength, plan.bodyLength);
        Put64At(h + kOffCompressedLength, w.AreaLength());
        Put32At(h + kOffKeyCount, plan.keys);
        Put32At(h + kOffValueCount, plan.values);
        Put32At(h + kOffHeaderCrc, Crc(h, kOffHeaderCrc));
        out.PutHeader(std::string_view(h, kHeaderSize));
        return out.Failed() ? RF_E_WRITE : S_OK;
    } catch (const SinkFailed&) {
        return RF_E_WRITE;
    } catch (...) {
        return FromStdException();
    }
}

HRESULT EncodeFile(const KeyTree& tree, std::string& out) {
    std::string file;
    StringSink sink(file);
    const HRESULT hr = EncodeFile(tree, sink);
    if (SUCCEEDED(hr)) out.swap(file);
    return hr;
}

HRESULT DecodeFile(std::string_view file, KeyTree& out) {
    Header h;
    if (HRESULT hr = CheckHeader(file, file.size(), h); FAILED(hr)) return hr;
    MemoryArea area(file.substr(kHeaderSize)), tagArea(file.substr(kHeaderSize));
    return DecodeBody(h, area, tagArea, out);
}

HRESULT DecodeBody(const Header& h, AreaSource& area, AreaSource& tagArea, KeyTree& out) {
    try {
        KeyTree tree;
        if (h.version == 1) {
            HRESULT hr = S_OK;
            const char* bytes = area.View(0, static_cast<std::size_t>(h.compressedLength), hr);
            if (!bytes) return hr;
            const std::string_view rest(bytes, static_cast<std::size_t>(h.compressedLength));
            if (Crc(rest.data(), rest.size()) != h.compressedCrc) return RF_E_READ;
            std::string body;
            if (hr = Inflate(rest, h.bodyLength, body); FAILED(hr)) return hr;
            if (Crc(body.data(), body.size()) != h.bodyCrc) return RF_E_READ;
            BodyCursor cursor(body);
            if (!BodyParser(cursor, tree).Parse()) return RF_E_READ;
            if (hr = cursor.Finish(); FAILED(hr)) return hr;
        } else {
            tree.Reserve(h.keyCount, h.valueCount);
            BodyCursor cursor(area, h.compressedLength, h.bodyLength), tags(tagArea, h.compressedLength, h.bodyLength);
            if (!BodyParser(cursor, tags, h.valueCount, tree).Parse()) {
                if (FAILED(cursor.Error())) return cursor.Error();
                return FAILED(tags.Error()) ? tags.Error() : RF_E_READ;
            }
            if (HRESULT hr = cursor.Finish(); FAILED(hr)) return hr;
            if (tree.KeyCount() != h.keyCount || tree.TotalValues() != h.valueCount) return RF_E_READ;
        }
        out.Swap(tree);
        return S_OK;
    } catch (...) {
        return FromStdException();
    }
}

}  // namespace registryfile
