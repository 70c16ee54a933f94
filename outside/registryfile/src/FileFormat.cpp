#include "FileFormat.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace registryfile {

// Texts are kept as the bytes of their BSTR, which hold UTF-16LE code units on the hosts we
// build for; the file stores them as they are.
static_assert(std::endian::native == std::endian::little, "texts are stored as UTF-16LE BSTR bytes");

namespace {

constexpr std::uint32_t kNullText = 0xFFFFFFFFu;
// The smallest encodings: a value with an empty tag and a 4-byte payload; a key with a
// one-unit name and no values or children.
constexpr std::size_t kMinValueBytes = 2 + 1 + 4;
constexpr std::size_t kMinKeyBytes = 2 + 2 + 4 + 4;
// Children and values reserved ahead of reading them, at most.
constexpr std::size_t kMaxReserve = 4096;

// Header field offsets.
constexpr std::size_t kOffVersion = 8;
constexpr std::size_t kOffFlags = 12;
constexpr std::size_t kOffBodyLength = 16;
constexpr std::size_t kOffCompressedLength = 24;
constexpr std::size_t kOffBodyCrc = 32;
constexpr std::size_t kOffCompressedCrc = 36;
constexpr std::size_t kOffHeaderCrc = 40;

std::uint32_t Crc(const void* p, std::size_t n) {
    return static_cast<std::uint32_t>(crc32_z(0, static_cast<const Bytef*>(p), n));
}

void Put32At(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
void Put64At(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
std::uint32_t Get32At(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}
std::uint64_t Get64At(std::string_view s, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

// The longest zlib stream that compress2 makes of n bytes (compressBound, in 64 bits).
std::uint64_t CompressBound64(std::uint64_t n) { return n + (n >> 12) + (n >> 14) + (n >> 25) + 13; }

// ---------------------------------------------------------------------------------------
// Body encoding

class BodyWriter {
public:
    explicit BodyWriter(std::string& out) : m_out(out) {}
    void U8(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v) {
        char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
        m_out.append(b, 2);
    }
    void U32(std::uint32_t v) {
        char b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
        m_out.append(b, 4);
    }
    void U64(std::uint64_t v) {
        char b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
        m_out.append(b, 8);
    }
    void Name(const std::u16string& name) {
        U16(static_cast<std::uint16_t>(name.size()));
        for (char16_t c : name) U16(static_cast<std::uint16_t>(c));
    }
    void Raw(const std::string& data) { m_out.append(data); }
    std::size_t Size() const { return m_out.size(); }

private:
    std::string& m_out;
};

struct EncodeCounts {
    std::size_t keys = 0;
    std::size_t values = 0;
};

// False when the tree exceeds what a file may hold.
bool EncodeKey(BodyWriter& w, const Key& key, std::size_t depth, EncodeCounts& counts) {
    if (depth > kMaxDepth || key.Name().size() > kMaxKeyNameLength || ++counts.keys > kMaxKeys) return false;
    w.Name(key.Name());
    const auto& values = key.Values();
    counts.values += values.size();
    if (counts.values > kMaxValues) return false;
    w.U32(static_cast<std::uint32_t>(values.size()));
    for (const Value& v : values) {
        if (v.name.size() > kMaxTagLength) return false;
        w.Name(v.name);
        w.U8(static_cast<std::uint8_t>(v.type));
        switch (v.type) {
        case ValueType::Long: w.U32(static_cast<std::uint32_t>(v.scalar)); break;
        case ValueType::Double: w.U64(v.scalar); break;
        case ValueType::Text:
        case ValueType::Bytes:
            if (v.data.size() > kMaxBodySize) return false;
            if (v.type == ValueType::Text && v.nullText) {
                w.U32(kNullText);
            } else {
                w.U32(static_cast<std::uint32_t>(v.data.size()));
                w.Raw(v.data);
            }
            break;
        }
        if (w.Size() > kMaxBodySize) return false;
    }
    const auto& children = key.Children();
    w.U32(static_cast<std::uint32_t>(children.size()));
    for (const auto& child : children)
        if (!EncodeKey(w, *child, depth + 1, counts)) return false;
    return w.Size() <= kMaxBodySize;
}

// ---------------------------------------------------------------------------------------
// Body decoding: every count and length is checked against what is left before it is used.

class BodyReader {
public:
    explicit BodyReader(std::string_view data) : m_p(reinterpret_cast<const unsigned char*>(data.data())), m_n(data.size()) {}
    std::size_t Remaining() const { return m_n - m_pos; }
    bool AtEnd() const { return m_pos == m_n; }

    bool U8(std::uint8_t& v) {
        if (Remaining() < 1) return false;
        v = m_p[m_pos++];
        return true;
    }
    bool U16(std::uint16_t& v) {
        if (Remaining() < 2) return false;
        v = static_cast<std::uint16_t>(m_p[m_pos] | (m_p[m_pos + 1] << 8));
        m_pos += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (Remaining() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(m_p[m_pos + i]) << (8 * i);
        m_pos += 4;
        return true;
    }
    bool U64(std::uint64_t& v) {
        if (Remaining() < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= std::uint64_t(m_p[m_pos + i]) << (8 * i);
        m_pos += 8;
        return true;
    }
    bool Name(std::size_t maxLength, std::u16string& out) {
        std::uint16_t n = 0;
        if (!U16(n) || n > maxLength || Remaining() < std::size_t(n) * 2) return false;
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i, m_pos += 2)
            out[i] = static_cast<char16_t>(m_p[m_pos] | (m_p[m_pos + 1] << 8));
        return true;
    }
    bool Raw(std::size_t n, std::string& out) {
        if (Remaining() < n) return false;
        out.assign(reinterpret_cast<const char*>(m_p + m_pos), n);
        m_pos += n;
        return true;
    }

private:
    const unsigned char* m_p;
    std::size_t m_n;
    std::size_t m_pos = 0;
};

struct DecodeCounts {
    std::size_t keys = 1;   // the root
    std::size_t values = 0;
};

bool DecodeValue(BodyReader& r, Value& v) {
    std::uint8_t type = 0;
    if (!r.Name(kMaxTagLength, v.name) || !r.U8(type)) return false;
    switch (type) {
    case static_cast<std::uint8_t>(ValueType::Long): {
        std::uint32_t x = 0;
        if (!r.U32(x)) return false;
        v.scalar = x;
        break;
    }
    case static_cast<std::uint8_t>(ValueType::Double):
        if (!r.U64(v.scalar)) return false;
        break;
    case static_cast<std::uint8_t>(ValueType::Text):
    case static_cast<std::uint8_t>(ValueType::Bytes): {
        std::uint32_t n = 0;
        if (!r.U32(n)) return false;
        if (type == static_cast<std::uint8_t>(ValueType::Text) && n == kNullText) {
            v.nullText = true;
        } else if (!r.Raw(n, v.data)) {
            return false;
        }
        break;
    }
    default:
        return false;
    }
    v.type = static_cast<ValueType>(type);
    return true;
}

// Reads what follows a key's name: its values and its children.
bool DecodeKeyContents(BodyReader& r, Key& key, std::size_t depth, DecodeCounts& counts) {
    std::uint32_t nValues = 0;
    if (!r.U32(nValues) || nValues > r.Remaining() / kMinValueBytes) return false;
    counts.values += nValues;
    if (counts.values > kMaxValues) return false;
    key.Reserve(std::min<std::size_t>(nValues, kMaxReserve), 0);
    for (std::uint32_t i = 0; i < nValues; ++i) {
        Value v;
        if (!DecodeValue(r, v)) return false;
        std::u16string folded = FoldCase(v.name);
        if (key.FindValue(folded)) return false;   // two tags that only differ in case
        key.SetValue(std::move(v), std::move(folded));
    }

    std::uint32_t nChildren = 0;
    if (!r.U32(nChildren) || nChildren > r.Remaining() / kMinKeyBytes) return false;
    if (nChildren == 0) return true;
    counts.keys += nChildren;
    if (counts.keys > kMaxKeys || depth + 1 > kMaxDepth) return false;
    key.Reserve(0, std::min<std::size_t>(nChildren, kMaxReserve));
    for (std::uint32_t i = 0; i < nChildren; ++i) {
        std::u16string name;
        if (!r.Name(kMaxKeyNameLength, name) || name.empty() || name.find(u'\\') != std::u16string::npos)
            return false;
        std::u16string folded = FoldCase(name);
        if (key.FindChild(folded)) return false;
        Key& child = key.AddChild(std::move(name), std::move(folded));
        if (!DecodeKeyContents(r, child, depth + 1, counts)) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Header

// Checks the first kHeaderSize bytes of a file of `fileSize` bytes.
HRESULT CheckHeader(std::string_view file, std::uint64_t fileSize, Header& h) {
    if (file.size() < kHeaderSize || fileSize < kHeaderSize) return RF_E_READ;   // empty or cut short
    if (std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) return RF_E_READ;  // not ours
    if (Get32At(file, kOffVersion) != kFormatVersion) return RF_E_READ;          // newer (or nonsense)
    if (Crc(file.data(), kOffHeaderCrc) != Get32At(file, kOffHeaderCrc)) return RF_E_READ;
    if (Get32At(file, kOffFlags) != 0) return RF_E_READ;
    h.bodyLength = Get64At(file, kOffBodyLength);
    h.compressedLength = Get64At(file, kOffCompressedLength);
    h.bodyCrc = Get32At(file, kOffBodyCrc);
    h.compressedCrc = Get32At(file, kOffCompressedCrc);
    if (h.bodyLength > kMaxBodySize || h.compressedLength == 0 ||
        h.compressedLength > CompressBound64(h.bodyLength) ||
        h.bodyLength > h.compressedLength * kMaxInflateRatio + 1024)
        return RF_E_BLOCK_LENGTH;
    if (fileSize - kHeaderSize != h.compressedLength) return RF_E_BLOCK_LENGTH;   // cut short or grown
    return S_OK;
}

namespace {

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

// Inflates exactly `expected` bytes; the output grows with what the stream really yields.
HRESULT Inflate(std::string_view in, std::uint64_t expected, std::string& out) {
    Inflater inf;
    if (!inf.Ok()) return E_OUTOFMEMORY;
    z_stream& z = inf.Stream();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());   // at most CompressBound64(kMaxBodySize)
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

}  // namespace

HRESULT EncodeFile(const KeyTree& tree, std::string& out) {
    try {
        std::string body;
        BodyWriter w(body);
        EncodeCounts counts;
        if (!EncodeKey(w, tree.Root(), 0, counts)) return RF_E_WRITE;

        uLongf compressedLength = compressBound(static_cast<uLong>(body.size()));
        std::string file;
        file.resize(kHeaderSize + compressedLength);
        const int z = compress2(reinterpret_cast<Bytef*>(file.data() + kHeaderSize), &compressedLength,
                                reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()),
                                Z_DEFAULT_COMPRESSION);
        if (z == Z_MEM_ERROR) return E_OUTOFMEMORY;
        if (z != Z_OK) return RF_E_WRITE;
        file.resize(kHeaderSize + compressedLength);

        std::memcpy(file.data(), kMagic, sizeof kMagic);
        Put32At(file, kOffVersion, kFormatVersion);
        Put32At(file, kOffFlags, 0);
        Put64At(file, kOffBodyLength, body.size());
        Put64At(file, kOffCompressedLength, compressedLength);
        Put32At(file, kOffBodyCrc, Crc(body.data(), body.size()));
        Put32At(file, kOffCompressedCrc, Crc(file.data() + kHeaderSize, compressedLength));
        Put32At(file, kOffHeaderCrc, Crc(file.data(), kOffHeaderCrc));
        out.swap(file);
        return S_OK;
    } catch (...) {
        return FromStdException();
    }
}

HRESULT DecodeFile(std::string_view file, KeyTree& out) {
    try {
        Header h;
        if (HRESULT hr = CheckHeader(file, file.size(), h); FAILED(hr)) return hr;
        const std::string_view compressed = file.substr(kHeaderSize);
        if (Crc(compressed.data(), compressed.size()) != h.compressedCrc) return RF_E_READ;

        std::string body;
        if (HRESULT hr = Inflate(compressed, h.bodyLength, body); FAILED(hr)) return hr;
        if (Crc(body.data(), body.size()) != h.bodyCrc) return RF_E_READ;

        KeyTree tree;
        BodyReader r(body);
        std::uint16_t rootNameLength = 0;
        DecodeCounts counts;
        if (!r.U16(rootNameLength) || rootNameLength != 0 || !DecodeKeyContents(r, tree.Root(), 0, counts) ||
            !r.AtEnd())
            return RF_E_READ;
        out.Swap(tree);
        return S_OK;
    } catch (...) {
        return FromStdException();
    }
}

}  // namespace registryfile
