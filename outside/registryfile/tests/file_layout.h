// Results files of the layout documented in docs/results-file-format.md, made with zlib alone,
// independently of the component's own writer: bodies, the version-1 envelope (one zlib stream)
// and the version-2 envelope (chunks with their own CRC-32, stored or deflated). The tests make
// damaged files with it and the fuzz targets wrap their bodies in it.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace filelayout {

// zlib failing on memory it was given: nothing a caller could handle.
inline void Require(bool ok) {
    if (!ok) std::abort();
}

struct BodyBuilder {
    std::string s;
    BodyBuilder& U8(std::uint8_t v) {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    BodyBuilder& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    BodyBuilder& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    BodyBuilder& U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32)); }
    BodyBuilder& Raw(std::string_view bytes) {
        s.append(bytes);
        return *this;
    }
    BodyBuilder& Name(std::u16string_view n) {
        U16(static_cast<std::uint16_t>(n.size()));
        for (char16_t c : n) U16(c);
        return *this;
    }
    // Version 1: a value names its tag.
    BodyBuilder& Long(std::u16string_view tag, std::int32_t v) { return Name(tag).U8(1).U32(static_cast<std::uint32_t>(v)); }
    BodyBuilder& Double(std::u16string_view tag, std::uint64_t bits) { return Name(tag).U8(2).U64(bits); }
    // Version 2: a value gives its tag's place in the tag table.
    BodyBuilder& Long(std::uint32_t tag, std::int32_t v) { return U32(tag).U8(1).U32(static_cast<std::uint32_t>(v)); }
    BodyBuilder& Double(std::uint32_t tag, std::uint64_t bits) { return U32(tag).U8(2).U64(bits); }
    BodyBuilder& Bytes(std::uint32_t tag, std::uint8_t type, std::string_view bytes) {
        return U32(tag).U8(type).U32(static_cast<std::uint32_t>(bytes.size())).Raw(bytes);
    }
    BodyBuilder& Tags(std::initializer_list<std::u16string_view> tags) {
        U32(static_cast<std::uint32_t>(tags.size()));
        for (auto t : tags) Name(t);
        return *this;
    }
};

inline void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
inline void Put64(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
inline std::uint32_t Crc(std::string_view s) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}
// The header's own CRC, after a change to one of its fields.
inline void SealHeader(std::string& file) { Put32(file, 40, Crc(std::string_view(file).substr(0, 40))); }

// ---------------------------------------------------------------------------------------
// Version 1

struct Envelope {
    std::uint32_t version = 1;
    std::uint32_t flags = 0;
    std::optional<std::uint64_t> bodyLength;        // default: the real one
    std::optional<std::uint64_t> compressedLength;  // default: the real one
    std::optional<std::string> compressed;          // default: zlib of the body
    int level = 6;
};

template <class F>
Envelope With(F change) {
    Envelope e;
    change(e);
    return e;
}

inline std::string MakeFile(const std::string& body, const Envelope& e = Envelope()) {
    std::string compressed;
    if (e.compressed) {
        compressed = *e.compressed;
    } else {
        uLongf n = compressBound(static_cast<uLong>(body.size()));
        compressed.resize(n);
        Require(compress2(reinterpret_cast<Bytef*>(compressed.data()), &n, reinterpret_cast<const Bytef*>(body.data()),
                          static_cast<uLong>(body.size()), e.level) == Z_OK);
        compressed.resize(n);
    }
    std::string h(44, '\0');
    std::memcpy(h.data(), "\x89QRF\r\n\x1A\n", 8);
    Put32(h, 8, e.version);
    Put32(h, 12, e.flags);
    Put64(h, 16, e.bodyLength.value_or(body.size()));
    Put64(h, 24, e.compressedLength.value_or(compressed.size()));
    Put32(h, 32, Crc(body));
    Put32(h, 36, Crc(compressed));
    Put32(h, 40, Crc(std::string_view(h).substr(0, 40)));
    return h + compressed;
}

// ---------------------------------------------------------------------------------------
// Version 2

// A raw deflate stream (RFC 1951) of `data`.
inline std::string RawDeflate(std::string_view data, int level = 6) {
    z_stream z{};
    Require(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    Require(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One chunk: its length, its stored bytes (as they are, or deflated when that is shorter) and
// its CRC-32.
inline std::string Chunk(std::string_view data, bool deflated, int level = 6) {
    std::string stored = deflated ? RawDeflate(data, level) : std::string(data);
    if (stored.size() >= data.size()) stored = data;
    std::string c(12, '\0');
    Put32(c, 0, static_cast<std::uint32_t>(data.size()));
    Put32(c, 4, static_cast<std::uint32_t>(stored.size()));
    Put32(c, 8, Crc(data));
    return c + stored;
}

// A version-2 file made as its body comes, a piece at a time: each chunk of `chunkSize` bytes is
// made as soon as it is whole, so a body far larger than its deflated file is never held whole.
class FileV2Maker {
public:
    explicit FileV2Maker(std::size_t chunkSize = 65536, bool deflated = false, int level = 6)
        : m_chunkSize(chunkSize), m_deflated(deflated), m_level(level) {}
    void Append(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t take = std::min(bytes.size(), m_chunkSize - m_chunk.size());
            m_chunk.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (m_chunk.size() == m_chunkSize) Flush();
        }
    }
    // The file: the header with these counts, then the chunks.
    std::string Finish(std::uint32_t keys, std::uint32_t values) {
        Flush();
        std::string h(44, '\0');
        std::memcpy(h.data(), "\x89QRF\r\n\x1A\n", 8);
        Put32(h, 8, 2);
        Put32(h, 12, 0);
        Put64(h, 16, m_bodyLength);
        Put64(h, 24, m_area.size());
        Put32(h, 32, keys);
        Put32(h, 36, values);
        SealHeader(h);
        return h + m_area;
    }

private:
    void Flush() {
        if (m_chunk.empty()) return;
        m_area += Chunk(m_chunk, m_deflated, m_level);
        m_bodyLength += m_chunk.size();
        m_chunk.clear();
    }
    const std::size_t m_chunkSize;
    const bool m_deflated;
    const int m_level;
    std::string m_chunk, m_area;
    std::uint64_t m_bodyLength = 0;
};

// A version-2 file: the header, then the body cut into chunks of `chunkSize` bytes.
inline std::string MakeFileV2(std::string_view body, std::uint32_t keys, std::uint32_t values,
                              std::size_t chunkSize = 65536, bool deflated = false, int level = 6) {
    FileV2Maker maker(chunkSize, deflated, level);
    maker.Append(body);
    return maker.Finish(keys, values);
}

// The body of a version-2 file whose chunks are stored as they are; empty for anything else.
inline std::string BodyOf(std::string_view file) {
    std::string body;
    std::size_t at = 44;
    while (at + 12 <= file.size()) {
        std::uint32_t length = 0, stored = 0;
        std::memcpy(&length, file.data() + at, 4);
        std::memcpy(&stored, file.data() + at + 4, 4);
        if (length != stored || at + 12 + stored > file.size()) return {};
        body.append(file.substr(at + 12, length));
        at += 12 + stored;
    }
    return at == file.size() ? body : std::string();
}

// ---------------------------------------------------------------------------------------
// Crafted files: well-formed, with tag tables of the shapes that once made a small file costly.

// Spelling `i` of `word` (ASCII letters): bit k of `i` turns the k-th letter to the other case.
inline std::u16string CaseSpelling(std::u16string_view word, std::uint32_t i) {
    std::u16string s(word);
    for (std::size_t k = 0; k < s.size() && k < 32; ++k)
        if (i >> k & 1) s[k] = static_cast<char16_t>(s[k] ^ 0x20);
    return s;
}

// The body of a tree of `keys` keys under the root, named by their number, key i holding the long
// i under CaseSpelling(word, i): a file the writer makes of such a tree. Version 2 lists the
// spellings in its tag table (a table of up to 2^17 spellings of one tag for a word of 17 letters,
// the most keys a tree holds); version 1 spells each value's tag.
inline std::string CaseSpellingsBody(std::u16string_view word, std::uint32_t keys, bool versionOne) {
    BodyBuilder b;
    if (!versionOne) {
        b.U32(keys);
        for (std::uint32_t i = 0; i < keys; ++i) b.Name(CaseSpelling(word, i));
    }
    b.Name(u"").U32(0).U32(keys);
    for (std::uint32_t i = 0; i < keys; ++i) {
        const std::string digits = std::to_string(i);
        b.Name(std::u16string(digits.begin(), digits.end())).U32(1);
        if (versionOne) {
            b.Long(CaseSpelling(word, i), static_cast<std::int32_t>(i));
        } else {
            b.Long(i, static_cast<std::int32_t>(i));
        }
        b.U32(0);
    }
    return b.s;
}

// A version-2 file whose table holds `tags` distinct tags of `length` units (2 to 255), of which
// the tree uses only the first 256 at most: it holds `values` values (0: none), 256 to a key under
// the root, value v of a key under tag v. The body is `tags` * (2 + 2 * length) bytes and more,
// made (and deflated, unless told otherwise) a chunk at a time.
inline std::string UnusedTagsFile(std::uint32_t tags, std::uint16_t length, std::uint32_t values, bool deflated = true) {
    FileV2Maker file(65536, deflated, 1);
    BodyBuilder b;
    auto pass = [&] {
        if (b.s.size() < 65536) return;
        file.Append(b.s);
        b.s.clear();
    };
    std::string tail;   // the units after the two that tell the tags apart
    for (std::uint16_t k = 2; k < length; ++k) tail.append("x\0", 2);
    b.U32(tags);
    for (std::uint32_t i = 0; i < tags; ++i) {
        b.U16(length).U16(static_cast<std::uint16_t>(0x4000 + (i & 0x3FFF))).U16(static_cast<std::uint16_t>(0x4000 + (i >> 14)));
        b.Raw(tail);
        pass();
    }
    const std::uint32_t perKey = std::min<std::uint32_t>(256, tags);
    const std::uint32_t keys = values == 0 ? 0 : (values + perKey - 1) / perKey;
    b.Name(u"").U32(0).U32(keys);
    for (std::uint32_t k = 0; k < keys; ++k) {
        const std::uint32_t n = std::min(perKey, values - k * perKey);
        const std::string digits = std::to_string(k);
        b.Name(std::u16string(digits.begin(), digits.end())).U32(n);
        for (std::uint32_t v = 0; v < n; ++v) b.Long(v, static_cast<std::int32_t>(k));
        b.U32(0);
        pass();
    }
    file.Append(b.s);
    return file.Finish(1 + keys, values);
}

}  // namespace filelayout
