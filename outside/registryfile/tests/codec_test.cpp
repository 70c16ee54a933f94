// The key tree and the file's bytes, below the component: version-2 files made by hand from the
// layout in docs/results-file-format.md, damaged files, the limits, and what a tree costs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <variant>
#include <random>
#include <string>
#include <vector>

#include "Crc32.h"
#include "FileFormat.h"
#include "FileIO.h"
#include "KeyTree.h"
#include "file_layout.h"
#include "system/files.h"

namespace registryfile {
namespace {

using namespace filelayout;

std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

std::u16string Digits(std::size_t n) {
    const std::string d = std::to_string(n);
    return std::u16string(d.begin(), d.end());
}

std::string Noise(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

// Root: "Count" = 2, then key "OLTS7740" (ObjVersion 1, Results 01 02 03, FiberId a null
// text, Ior 1.4682) with an empty child "FiberTests". Three keys, five values.
std::string SmallBody() {
    BodyBuilder b;
    b.Tags({u"Count", u"ObjVersion", u"Results", u"FiberId", u"Ior"});
    b.Name(u"").U32(1).Long(0, 2).U32(1);
    b.Name(u"OLTS7740").U32(4).Long(1, 1).Bytes(2, 4, "\x01\x02\x03");
    b.U32(3).U8(3).U32(0xFFFFFFFFu).Double(4, Bits(1.4682)).U32(1);
    b.Name(u"FiberTests").U32(0).U32(0);
    return b.s;
}

// The same tree, through the tree's own writes.
void FillSmall(KeyTree& t) {
    ASSERT_EQ(t.SetScalar(KeyTree::kRoot, u"Count", ValueType::Long, 2), StoreCheck::Ok);
    const KeyId key = t.FindOrCreate(u"OLTS7740");
    ASSERT_NE(key, kNoKey);
    ASSERT_EQ(t.SetScalar(key, u"ObjVersion", ValueType::Long, 1), StoreCheck::Ok);
    ASSERT_EQ(t.SetData(key, u"Results", ValueType::Bytes, "\x01\x02\x03", false), StoreCheck::Ok);
    ASSERT_EQ(t.SetData(key, u"FiberId", ValueType::Text, {}, true), StoreCheck::Ok);
    ASSERT_EQ(t.SetScalar(key, u"Ior", ValueType::Double, Bits(1.4682)), StoreCheck::Ok);
    ASSERT_NE(t.FindOrCreate(u"OLTS7740\\FiberTests"), kNoKey);
}

void ExpectSmall(const KeyTree& t) {
    ASSERT_EQ(t.KeyCount(), 3u);
    ASSERT_EQ(t.TotalValues(), 5u);
    const ValueId count = t.FindValue(KeyTree::kRoot, u"COUNT");
    ASSERT_NE(count, kNoValue);
    EXPECT_EQ(t.Scalar(count), 2u);
    const KeyId key = t.Find(u"olts7740");
    ASSERT_NE(key, kNoKey);
    EXPECT_EQ(t.Name(key), u"OLTS7740");
    const ValueId results = t.FindValue(key, u"Results");
    ASSERT_NE(results, kNoValue);
    EXPECT_EQ(t.Type(results), ValueType::Bytes);
    EXPECT_EQ(t.Data(results), std::string_view("\x01\x02\x03"));
    const ValueId id = t.FindValue(key, u"FiberId");
    ASSERT_NE(id, kNoValue);
    EXPECT_TRUE(t.IsNullText(id));
    EXPECT_EQ(t.Scalar(t.FindValue(key, u"Ior")), Bits(1.4682));
    EXPECT_NE(t.Find(u"OLTS7740\\FiberTests"), kNoKey);
}

std::uint32_t Field32(const std::string& file, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, file.data() + at, 4);
    return v;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string U16Bytes(std::u16string_view s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

// What tests/data/format-v1.olts holds: it was written by the first version of the writer
// (version 1 of the format), value by value in this order, after "Replaced" = long 1 at
// OLTS7740, which was then written again as the double 2.5 under "REPLACED".
struct Item {
    std::u16string path, tag;
    std::variant<std::int32_t, std::uint64_t /* double bits */, std::optional<std::string> /* text */, std::string> value;
};
std::vector<Item> VersionOneItems() {
    std::string allBytes;
    for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
    using Text = std::optional<std::string>;
    return {
        {u"OLTS7740", u"Replaced", std::uint64_t{Bits(2.5)}},
        {u"OLTS7740", u"ObjVersion", std::int32_t{1}},
        {u"OLTS7740", u"Min", std::int32_t{INT32_MIN}},
        {u"OLTS7740", u"Max", std::int32_t{INT32_MAX}},
        {u"OLTS7740\\FiberTests\\0", u"Marker", std::uint64_t{0xFFF8000500000001ull}},
        {u"OLTS7740\\FiberTests\\0", u"SignallingNaN", std::uint64_t{0x7FF0000000000001ull}},
        {u"OLTS7740\\FiberTests\\0", u"NegativeZero", std::uint64_t{0x8000000000000000ull}},
        {u"OLTS7740\\FiberTests\\0", u"Denormal", std::uint64_t{1}},
        {u"OLTS7740\\FiberTests\\0", u"Ior", std::uint64_t{Bits(1.4682)}},
        {u"OLTS7740\\FiberTests\\0", u"Results", allBytes},
        {u"OLTS7740\\FiberTests\\0", u"NoResults", std::string()},
        {u"OLTS7740\\FiberTests\\10", u"Type", std::int32_t{3}},
        {u"OLTS7740\\JobInformation", u"Customer", Text{U16Bytes(u"Fibres du Nord \u00e9\u00e8 \U0001F600")}},
        {u"OLTS7740\\JobInformation", u"Empty", Text{std::string()}},
        {u"OLTS7740\\JobInformation", u"Null", Text{std::nullopt}},
        {u"OLTS7740\\JobInformation", u"EmbeddedZero", Text{U16Bytes(std::u16string(u"a\0b", 3))}},
        {u"OLTS7740\\JobInformation", u"LoneSurrogate", Text{U16Bytes(u"x\xD800y")}},
        {u"OLTS7740\\JobInformation", u"OddByteCount", Text{std::string("abc")}},
        {u"OLTS7740\\C\u00e2ble\\\u0416\u0451", u"\u0141\u00f3d\u017a", std::int32_t{5}},
        {u"a\\b\\c\\d\\e\\f\\g\\h", u"Deep", std::int32_t{8}},
        {u"", u"AtTheRoot", std::int32_t{-1}},
        {u"OLTS7740", u"", Text{U16Bytes(u"the key's unnamed value")}},
        {u"OLTS7740", u"Tag\\With\\Backslashes", std::int32_t{3}},
    };
}

void ExpectItems(const KeyTree& t) {
    for (const Item& it : VersionOneItems()) {
        SCOPED_TRACE(std::string(it.tag.begin(), it.tag.end()));
        const KeyId key = t.Find(it.path);
        ASSERT_NE(key, kNoKey);
        const ValueId v = t.FindValue(key, it.tag);
        ASSERT_NE(v, kNoValue);
        EXPECT_EQ(t.TagSpelling(t.Tag(v)), it.tag);
        if (auto* l = std::get_if<std::int32_t>(&it.value)) {
            ASSERT_EQ(t.Type(v), ValueType::Long);
            EXPECT_EQ(static_cast<std::int32_t>(t.Scalar(v)), *l);
        } else if (auto* d = std::get_if<std::uint64_t>(&it.value)) {
            ASSERT_EQ(t.Type(v), ValueType::Double);
            EXPECT_EQ(t.Scalar(v), *d);
        } else if (auto* text = std::get_if<std::optional<std::string>>(&it.value)) {
            ASSERT_EQ(t.Type(v), ValueType::Text);
            EXPECT_EQ(t.IsNullText(v), !text->has_value());
            if (*text) {
                EXPECT_TRUE(t.Data(v) == **text);
            }
        } else {
            ASSERT_EQ(t.Type(v), ValueType::Bytes);
            EXPECT_TRUE(t.Data(v) == std::get<std::string>(it.value));
        }
    }
    // Values keep their order, the replaced one its first place.
    const KeyId root = t.Find(u"OLTS7740");
    EXPECT_EQ(t.TagSpelling(t.Tag(t.FirstValue(root))), u"Replaced");
    EXPECT_EQ(t.Name(t.Find(u"olts7740\\c\u00c2ble")), u"C\u00e2ble");
}

TEST(FileFormat, VersionOneFilesStillLoad) {
    const std::string file = ReadAll(REGISTRYFILE_TEST_DATA "/format-v1.olts");
    ASSERT_GT(file.size(), 44u);
    ASSERT_EQ(Field32(file, 8), 1u);
    KeyTree t;
    ASSERT_EQ(DecodeFile(file, t), S_OK);
    ExpectItems(t);

    // Saved again, it is a version-2 file holding the same tree.
    std::string v2;
    ASSERT_EQ(EncodeFile(t, v2), S_OK);
    EXPECT_EQ(Field32(v2, 8), 2u);
    KeyTree back;
    ASSERT_EQ(DecodeFile(v2, back), S_OK);
    ExpectItems(back);
    std::string again;
    ASSERT_EQ(EncodeFile(back, again), S_OK);
    EXPECT_TRUE(again == v2);
}

TEST(FileFormat, HandMadeFileLoadsAndTheWriterMakesTheSameBytes) {
    const std::string file = MakeFileV2(SmallBody(), 3, 5);
    KeyTree loaded;
    ASSERT_EQ(DecodeFile(file, loaded), S_OK);
    ExpectSmall(loaded);

    std::string again;
    ASSERT_EQ(EncodeFile(loaded, again), S_OK);
    EXPECT_TRUE(again == file) << "the documented layout is the one written";
    KeyTree written;
    FillSmall(written);
    ASSERT_EQ(EncodeFile(written, again), S_OK);
    EXPECT_TRUE(again == file);
}

TEST(FileFormat, ValuesAcrossChunksAndDeflatedChunksLoad) {
    // A byte array that ends two bytes before the first chunk does: the next value's tag index
    // is cut in two by the chunk's end, and the rest of the tree lies in the second chunk.
    auto body = [](std::uint32_t bigLength) {
        BodyBuilder b;
        b.Tags({u"Big", u"Count", u"ObjVersion", u"Results", u"FiberId", u"Ior"});
        b.Name(u"").U32(2).Bytes(0, 4, std::string(bigLength, 'z')).Long(1, 2).U32(1);
        b.Name(u"OLTS7740").U32(4).Long(2, 1).Bytes(3, 4, "\x01\x02\x03");
        b.U32(4).U8(3).U32(0xFFFFFFFFu).Double(5, Bits(1.4682)).U32(1);
        b.Name(u"FiberTests").U32(0).U32(0);
        return b.s;
    };
    const std::size_t before = body(0).find("\x00\x00\x00\x00\x04", 4) + 9;   // where Big's bytes start
    const std::string crossing = body(static_cast<std::uint32_t>(kChunkSize - 2 - before));
    ASSERT_GT(crossing.size(), kChunkSize);
    for (bool deflated : {false, true}) {
        SCOPED_TRACE(deflated ? "deflated" : "stored");
        const std::string file = MakeFileV2(crossing, 3, 6, kChunkSize, deflated);
        EXPECT_EQ(file.size() < crossing.size(), deflated);
        KeyTree t;
        ASSERT_EQ(DecodeFile(file, t), S_OK);
        EXPECT_EQ(t.DataLength(t.FindValue(KeyTree::kRoot, u"Big")), kChunkSize - 2 - before);
        EXPECT_EQ(t.Scalar(t.FindValue(KeyTree::kRoot, u"Count")), 2u);
        EXPECT_EQ(t.Scalar(t.FindValue(t.Find(u"OLTS7740"), u"Ior")), Bits(1.4682));
        EXPECT_NE(t.Find(u"OLTS7740\\FiberTests"), kNoKey);
    }
    // A chunk shorter than 64 KiB is the last one.
    KeyTree t;
    EXPECT_EQ(DecodeFile(MakeFileV2(crossing, 3, 6, 4096), t), RF_E_BLOCK_LENGTH);
}

TEST(FileFormat, DamagedVersionTwoFilesAreRefused) {
    const std::string good = MakeFileV2(SmallBody(), 3, 5);
    const std::size_t chunk = 44;   // the first (only) chunk's header
    auto patched = [&](std::size_t at, std::uint32_t v) {
        std::string s = good;
        Put32(s, at, v);
        return s;
    };
    auto flipped = [&](std::size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x04);
        return s;
    };
    auto header = [&](std::function<void(std::string&)> change) {
        std::string s = good;
        change(s);
        SealHeader(s);
        return s;
    };
    auto body = [](std::function<void(BodyBuilder&)> f, std::uint32_t keys, std::uint32_t values) {
        BodyBuilder b;
        f(b);
        return MakeFileV2(b.s, keys, values);
    };
    const std::string smallBody = SmallBody();
    const std::uint32_t n = static_cast<std::uint32_t>(smallBody.size());
    // A deflated chunk that claims one byte more, or one byte less, than its stream gives.
    auto deflatedClaiming = [&](std::uint32_t claimed) {
        std::string c = Chunk(smallBody, true);
        EXPECT_LT(Field32(c, 4) + 1, n) << "the small body deflates";
        Put32(c, 0, claimed);
        std::string s = good.substr(0, 44) + c;
        Put64(s, 16, claimed);
        Put64(s, 24, c.size());
        SealHeader(s);
        return s;
    };
    BodyBuilder crowded;   // one key holding a value more than a key may hold
    crowded.U32(kMaxValuesPerKey + 1);
    for (std::size_t i = 0; i <= kMaxValuesPerKey; ++i) crowded.Name(u"t" + Digits(i));
    crowded.Name(u"").U32(kMaxValuesPerKey + 1);
    for (std::uint32_t i = 0; i <= kMaxValuesPerKey; ++i) crowded.Long(i, 1);
    crowded.U32(0);

    struct Case {
        const char* what;
        std::string bytes;
        HRESULT expected;
    } cases[] = {
        {"newer version", header([](std::string& s) { Put32(s, 8, 3); }), RF_E_READ},
        {"chunk of length 0", patched(chunk, 0), RF_E_BLOCK_LENGTH},
        {"chunk longer than 64 KiB", patched(chunk, 65537), RF_E_BLOCK_LENGTH},
        {"stored longer than the chunk", patched(chunk + 4, n + 1), RF_E_BLOCK_LENGTH},
        {"chunk CRC wrong", flipped(chunk + 9), RF_E_READ},
        {"a byte of the chunk flipped", flipped(chunk + 12 + n / 2), RF_E_READ},
        {"a deflated chunk that is not deflate",
         [&] {
             std::string s = good;
             Put32(s, chunk + 4, n - 1);   // now "deflated": its bytes are no deflate stream
             s.pop_back();
             Put64(s, 24, s.size() - 44);
             SealHeader(s);
             return s;
         }(),
         RF_E_READ},
        {"a deflated chunk giving a byte less than it claims", deflatedClaiming(n + 1), RF_E_BLOCK_LENGTH},
        {"a deflated chunk giving a byte more than it claims", deflatedClaiming(n - 1), RF_E_BLOCK_LENGTH},
        {"chunks holding less than the header's body length", header([&](std::string& s) { Put64(s, 16, n + 1); }),
         RF_E_BLOCK_LENGTH},
        {"chunks holding more than the header's body length", header([&](std::string& s) { Put64(s, 16, n - 1); }),
         RF_E_BLOCK_LENGTH},
        {"file cut inside the chunk", good.substr(0, good.size() - 1), RF_E_BLOCK_LENGTH},
        {"a byte after the last chunk", header([](std::string& s) {
             s += 'x';
             Put64(s, 24, s.size() - 44);
         }),
         RF_E_BLOCK_LENGTH},
        {"one key more than the header says", header([](std::string& s) { Put32(s, 32, 4); }), RF_E_READ},
        {"one value more than the header says", header([](std::string& s) { Put32(s, 36, 6); }), RF_E_READ},
        {"more keys than a file may hold", header([](std::string& s) { Put32(s, 32, kMaxKeys + 1); }), RF_E_READ},
        {"tag index beyond the table", body([](BodyBuilder& b) { b.Tags({u"A"}).Name(u"").U32(1).Long(1, 0).U32(0); }, 1, 1),
         RF_E_READ},
        {"the same tag twice in the table",
         body([](BodyBuilder& b) { b.Tags({u"A", u"A"}).Name(u"").U32(1).Long(0, 0).U32(0); }, 1, 1), RF_E_READ},
        {"two tags of a key that fold alike",
         body([](BodyBuilder& b) { b.Tags({u"x", u"X"}).Name(u"").U32(2).Long(0, 0).Long(1, 0).U32(0); }, 1, 2), RF_E_READ},
        {"a tag longer than 255 units",
         body([](BodyBuilder& b) { b.Tags({std::u16string(256, u't')}).Name(u"").U32(1).Long(0, 0).U32(0); }, 1, 1),
         RF_E_READ},
        {"more values in a key than a key may hold", MakeFileV2(crowded.s, 1, kMaxValuesPerKey + 1), RF_E_READ},
        {"a text longer than a value may be",
         body([](BodyBuilder& b) { b.Tags({u"T"}).Name(u"").U32(1).U32(0).U8(3).U32(kMaxValueBytes + 1).U32(0); }, 1, 1),
         RF_E_READ},
        {"unknown value type", body([](BodyBuilder& b) { b.Tags({u"T"}).Name(u"").U32(1).U32(0).U8(5).U32(0).U32(0); }, 1, 1),
         RF_E_READ},
        {"a tag that no value uses",
         body([](BodyBuilder& b) { b.Tags({u"A", u"B"}).Name(u"").U32(1).Long(0, 0).U32(1).Name(u"K").U32(1).Long(0, 0).U32(0); },
              2, 2),
         RF_E_READ},
        {"more tags than values", body([](BodyBuilder& b) { b.Tags({u"A", u"B"}).Name(u"").U32(1).Long(0, 0).U32(0); }, 1, 1),
         RF_E_READ},
        {"a tag first used before the one listed ahead of it",
         body([](BodyBuilder& b) { b.Tags({u"A", u"B"}).Name(u"").U32(2).Long(1, 0).Long(0, 0).U32(0); }, 1, 2), RF_E_READ},
        {"bytes after the tree", MakeFileV2(smallBody + "x", 3, 5), RF_E_READ},
        {"tree cut short", MakeFileV2(smallBody.substr(0, smallBody.size() - 1), 3, 5), RF_E_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyTree t;
        ASSERT_EQ(t.SetScalar(KeyTree::kRoot, u"Before", ValueType::Long, 9), StoreCheck::Ok);
        EXPECT_EQ(DecodeFile(c.bytes, t), c.expected);
        EXPECT_NE(t.FindValue(KeyTree::kRoot, u"Before"), kNoValue) << "the tree is left as it was";
        EXPECT_EQ(t.KeyCount(), 1u);
    }
}

// One tag spelled in every letter case, by as many keys as a tree holds (two values of one key
// may not fold alike). Each value keeps its spelling and is found by any other; the tree made by
// the tree's own writes gives the same file, and so does the version-1 file of it. A new spelling
// is compared with the spellings of its exact hash and with one spelling of its folded hash, not
// with every spelling that folds alike: that made this load take minutes.
TEST(FileFormat, ATagSpelledInEveryLetterCaseLoads) {
    const std::u16string word = u"FiberTestQuantity";   // 17 letters: 131,072 spellings
    const std::uint32_t keys = kMaxKeys - 1;
    const std::string file = MakeFileV2(CaseSpellingsBody(word, keys, false), keys + 1, keys);
    auto expect = [&](const KeyTree& t) {
        EXPECT_EQ(t.KeyCount(), keys + 1);
        EXPECT_EQ(t.TagCount(), keys);
        for (std::uint32_t i : {0u, 1u, 4242u, keys - 1}) {
            SCOPED_TRACE(i);
            const KeyId key = t.Find(Digits(i));
            ASSERT_NE(key, kNoKey);
            for (const std::u16string_view asked : {std::u16string_view(u"FIBERTESTQUANTITY"), std::u16string_view(word)}) {
                const ValueId v = t.FindValue(key, asked);
                ASSERT_NE(v, kNoValue);
                EXPECT_EQ(t.Scalar(v), i);
                EXPECT_EQ(t.TagSpelling(t.Tag(v)), CaseSpelling(word, i));
            }
            EXPECT_EQ(t.FindValue(key, u"FiberTestQuantit"), kNoValue);
        }
    };
    KeyTree loaded;
    ASSERT_EQ(DecodeFile(file, loaded), S_OK);
    expect(loaded);

    KeyTree written;
    for (std::uint32_t i = 0; i < keys; ++i)
        ASSERT_EQ(written.SetScalar(written.FindOrCreate(Digits(i)), CaseSpelling(word, i), ValueType::Long, i), StoreCheck::Ok);
    expect(written);
    std::string again;
    ASSERT_EQ(EncodeFile(written, again), S_OK);
    EXPECT_TRUE(again == file);
    // A write under yet another spelling replaces the value and keeps the key's spelling.
    const KeyId seven = written.Find(u"7");
    ASSERT_EQ(written.SetScalar(seven, u"fibertestquantity", ValueType::Long, 77), StoreCheck::Ok);
    EXPECT_EQ(written.Scalar(written.FindValue(seven, CaseSpelling(word, 12345))), 77u);
    EXPECT_EQ(written.TagSpelling(written.Tag(written.FirstValue(seven))), CaseSpelling(word, 7));
    EXPECT_EQ(written.TagCount(), keys);

    KeyTree versionOne;
    ASSERT_EQ(DecodeFile(MakeFile(CaseSpellingsBody(word, keys, true)), versionOne), S_OK);
    expect(versionOne);
    ASSERT_EQ(EncodeFile(versionOne, again), S_OK);
    EXPECT_TRUE(again == file);
}

// The tag table holds the tags the tree uses, in the order of their first use, as the writer
// makes it: a tag is made only when a value first uses it, so that a table of tags that nothing
// uses cannot make a small file take much memory (a few MiB of file deflate into a table of 512
// MiB). Read from memory and from the disk, where the table is read a second time beside the tree.
TEST(FileFormat, ATagTableHoldsOnlyTheTagsTheTreeUses) {
    const std::string used = UnusedTagsFile(256, kMaxTagLength, 4096);   // a table of three chunks
    const std::string unused = UnusedTagsFile(4096, kMaxTagLength, 4096);
    const std::string none = UnusedTagsFile(4096, kMaxTagLength, 0);
    const std::string path = testing::TempDir() + "/tag-table.olts";
    for (bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "on the disk" : "in memory");
        auto load = [&](const std::string& file, KeyTree& t) {
            if (!onDisk) return DecodeFile(file, t);
            EXPECT_EQ(sys::WriteFileAtomic(path, file), 0);
            return LoadTreeFromFile(path, t);
        };
        KeyTree t;
        ASSERT_EQ(load(used, t), S_OK);
        EXPECT_EQ(t.TagCount(), 256u);
        EXPECT_EQ(t.TotalValues(), 4096u);
        const KeyId last = t.Find(u"15");
        ASSERT_NE(last, kNoKey);
        const std::u16string tag255 = std::u16string(u"\u40FF\u4000") + std::u16string(kMaxTagLength - 2, u'x');
        EXPECT_EQ(t.Scalar(t.FindValue(last, tag255)), 15u);
        std::string again;
        ASSERT_EQ(EncodeFile(t, again), S_OK);
        EXPECT_TRUE(again == UnusedTagsFile(256, kMaxTagLength, 4096, false)) << "the writer's table is the same";

        EXPECT_EQ(load(unused, t), RF_E_READ);
        EXPECT_EQ(load(none, t), RF_E_READ);
        EXPECT_EQ(t.TagCount(), 256u) << "the tree is left as it was";
    }
    std::remove(path.c_str());
}

TEST(FileFormat, LimitsHoldWhereTheTreeIsWritten) {
    KeyTree t;
    const KeyId key = t.FindOrCreate(u"K");
    for (std::size_t i = 0; i < kMaxValuesPerKey; ++i)
        ASSERT_EQ(t.SetScalar(key, u"v" + Digits(i), ValueType::Long, i), StoreCheck::Ok);
    EXPECT_EQ(t.SetScalar(key, u"one more", ValueType::Long, 0), StoreCheck::TooManyValues);
    EXPECT_EQ(t.SetScalar(key, u"V0", ValueType::Double, 1), StoreCheck::Ok) << "a value replaced is no new value";

    const std::string most(kMaxValueBytes, 'b');
    EXPECT_EQ(t.SetData(KeyTree::kRoot, u"Most", ValueType::Bytes, most, false), StoreCheck::Ok);
    EXPECT_EQ(t.SetData(KeyTree::kRoot, u"More", ValueType::Bytes, most + "b", false), StoreCheck::ValueTooLarge);
    EXPECT_EQ(t.SetScalar(KeyTree::kRoot, std::u16string(kMaxTagLength + 1, u't'), ValueType::Long, 0),
              StoreCheck::TagTooLong);

    std::u16string deep;
    for (std::size_t i = 0; i < kMaxDepth; ++i) deep += u"d\\";
    StoreCheck why = StoreCheck::Ok;
    EXPECT_NE(t.FindOrCreate(deep, &why), kNoKey);
    EXPECT_EQ(t.FindOrCreate(deep + u"d", &why), kNoKey);
    EXPECT_EQ(why, StoreCheck::TooDeep);
    EXPECT_EQ(t.FindOrCreate(u"a\\" + std::u16string(kMaxKeyNameLength + 1, u'n'), &why), kNoKey);
    EXPECT_EQ(why, StoreCheck::NameTooLong);
    EXPECT_EQ(t.Find(u"a"), kNoKey) << "nothing made on the way";
}

// A loaded tree is found in its own order without an index of children; in any other order the
// index is made at the first lookup that needs it, and kept up to date by later writes.
TEST(FileFormat, ChildrenAreFoundInAnyOrderAndLetterCase) {
    KeyTree written;
    for (std::size_t i = 0; i < 100; ++i) ASSERT_NE(written.FindOrCreate(u"Many\\Child" + Digits(i)), kNoKey);
    std::string file;
    ASSERT_EQ(EncodeFile(written, file), S_OK);
    KeyTree t;
    ASSERT_EQ(DecodeFile(file, t), S_OK);
    const KeyId many = t.Find(u"MANY");
    ASSERT_NE(many, kNoKey);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_NE(t.FindChild(many, u"child" + Digits(i)), kNoKey) << i;
    for (std::size_t i = 100; i-- > 0;) EXPECT_EQ(t.Name(t.FindChild(many, u"CHILD" + Digits(i))), u"Child" + Digits(i));
    EXPECT_EQ(t.FindChild(many, u"Child100"), kNoKey);
    const KeyId added = t.FindOrCreate(u"many\\Child100");
    ASSERT_NE(added, kNoKey);
    EXPECT_EQ(t.FindChild(many, u"child100"), added);
    EXPECT_EQ(t.FindChild(many, u"child7"), t.Find(u"Many\\Child7"));
    EXPECT_EQ(t.ChildCount(many), 101u);
}

TEST(FileFormat, CrcMatchesZlibAtEveryLengthAndAlignment) {
    const std::string data = Noise(70000, 3);
    for (std::size_t n : {0, 1, 15, 16, 63, 64, 65, 127, 128, 1000, 65536, 69000}) {
        for (std::size_t offset : {0, 1, 7}) {
            const auto* p = reinterpret_cast<const Bytef*>(data.data() + offset);
            EXPECT_EQ(Crc32(0, p, n), crc32_z(0, p, n)) << n << " at " << offset;
            EXPECT_EQ(Crc32(0x12345678u, p, n), crc32_z(0x12345678u, p, n)) << n << " at " << offset;
        }
    }
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);   // the published check value
}

// A tree at every limit: the most keys, the most values. What it costs does not depend on the
// size of the file it came from.
TEST(FileFormat, TreeAtTheLimitsCostsLittlePerKeyAndValue) {
    KeyTree t;
    const std::size_t perKey = kMaxValues / kMaxKeys;   // 20, as a fibre test's node
    static_assert(kMaxValues % kMaxKeys == 0);
    const std::u16string tags[] = {u"ObjVersion", u"ResultQuantity", u"BranchCfg", u"Type", u"TemperatureA",
                                   u"TemperatureB", u"DeltaTimer", u"DelayRef", u"Date", u"FiberId",
                                   u"FiberComment", u"MeanGroupDelay", u"ReferenceState", u"RequestedTest",
                                   u"ReferenceType", u"Version", u"BurstPerFrame", u"CyclesPerBurst",
                                   u"IsMeasure616", u"Results"};
    static_assert(std::size(tags) == 20);
    for (std::size_t i = 0; i < kMaxKeys; ++i) {
        const KeyId key = i == 0 ? KeyTree::kRoot : t.AddChild(KeyTree::kRoot, Digits(i));
        ASSERT_NE(key, kNoKey) << i;
        for (std::size_t v = 0; v < perKey; ++v)
            ASSERT_EQ(t.SetScalar(key, tags[v], ValueType::Long, v), StoreCheck::Ok);
    }
    EXPECT_EQ(t.AddChild(KeyTree::kRoot, u"one more"), kNoKey);
    EXPECT_EQ(t.SetScalar(KeyTree::kRoot, u"one more", ValueType::Long, 0), StoreCheck::TooManyValues);
    const std::size_t cost = t.MemoryBytes();
    EXPECT_LE(cost, kMaxKeys * 64 + kMaxValues * 20 + (std::size_t(8) << 20))
        << "at most 64 bytes a key and 20 a value, names and tags included";

    // Written and read again; and the same body deflated into a file of a few hundred KiB
    // costs no more to load.
    std::string file;
    ASSERT_EQ(EncodeFile(t, file), S_OK);
    const std::string small = MakeFileV2(BodyOf(file), kMaxKeys, kMaxValues, 65536, true);
    EXPECT_LT(small.size(), file.size() / 20);
    for (const std::string* f : std::initializer_list<const std::string*>{&file, &small}) {
        KeyTree back;
        ASSERT_EQ(DecodeFile(*f, back), S_OK);
        EXPECT_EQ(back.KeyCount(), kMaxKeys);
        EXPECT_EQ(back.TotalValues(), kMaxValues);
        EXPECT_LE(back.MemoryBytes(), cost);
    }
}

// The largest document Tallyworks writes: 100,000 fibre tests of 10 records, each with an
// identifier and a comment of 255 characters, and a threshold set of 10,000 items, in the node
// layouts of the results file.
TEST(FileFormat, TheLargestResultsFileTallyworksWritesFitsTheLimits) {
    constexpr std::size_t kFibreTests = 100'000, kItems = 10'000, kRecords = 10;
    const std::u16string scalars[] = {u"ObjVersion", u"ResultQuantity", u"BranchCfg", u"Type", u"TemperatureA",
                                      u"TemperatureB", u"DeltaTimer", u"DelayRef", u"Date", u"MeanGroupDelay",
                                      u"ReferenceState", u"RequestedTest", u"ReferenceType", u"Version",
                                      u"BurstPerFrame", u"CyclesPerBurst", u"IsMeasure616"};
    KeyTree t;
    const KeyId root = t.FindOrCreate(u"OLTS7740");
    ASSERT_EQ(t.SetScalar(root, u"ObjVersion", ValueType::Long, 1), StoreCheck::Ok);
    for (const char16_t* node : {u"JobInformation", u"CableInformation", u"FiberInformation", u"AutoDigit"})
        ASSERT_NE(t.AddChild(root, node), kNoKey);
    const KeyId wavelengths = t.FindOrCreate(u"OLTS7740\\Threshold\\WAVELENGTH");
    for (std::size_t i = 0; i < kItems; ++i) {
        const KeyId item = t.AddChild(wavelengths, Digits(i));
        ASSERT_NE(item, kNoKey);
        for (const char16_t* tag : {u"ObjVersion", u"PowerValue", u"OrlValue", u"IlValue", u"Wavelength", u"ReferencedPower"})
            ASSERT_EQ(t.SetScalar(item, tag, ValueType::Double, Bits(1e-3 * static_cast<double>(i))), StoreCheck::Ok);
    }
    ASSERT_EQ(t.SetScalar(root, u"FiberTestQuantity", ValueType::Long, kFibreTests), StoreCheck::Ok);
    const KeyId tests = t.AddChild(root, u"FiberTests");
    std::string text(510, '\0'), records(kRecords * 20 * 8, '\0');
    for (std::size_t i = 0; i < kFibreTests; ++i) {
        const KeyId test = t.AddChild(tests, Digits(i));
        ASSERT_NE(test, kNoKey) << i;
        for (const auto& tag : scalars) ASSERT_EQ(t.SetScalar(test, tag, ValueType::Long, i), StoreCheck::Ok);
        std::memcpy(text.data(), &i, sizeof i);
        std::memcpy(records.data() + (i % 200) * 8, &i, sizeof i);
        ASSERT_EQ(t.SetData(test, u"FiberId", ValueType::Text, text, false), StoreCheck::Ok);
        ASSERT_EQ(t.SetData(test, u"FiberComment", ValueType::Text, text, false), StoreCheck::Ok);
        ASSERT_EQ(t.SetData(test, u"Results", ValueType::Bytes, records, false), StoreCheck::Ok);
    }
    EXPECT_LE(t.KeyCount(), kMaxKeys);

    std::string file;
    ASSERT_EQ(EncodeFile(t, file), S_OK);
    std::uint64_t body = 0;
    std::memcpy(&body, file.data() + 16, 8);
    EXPECT_GT(body, std::uint64_t(250) << 20);
    EXPECT_LE(body, kMaxBodySize);
    KeyTree back;
    ASSERT_EQ(DecodeFile(file, back), S_OK);
    EXPECT_EQ(back.KeyCount(), t.KeyCount());
    EXPECT_EQ(back.TotalValues(), t.TotalValues());
    const KeyId last = back.Find(u"OLTS7740\\FiberTests\\99999");
    ASSERT_NE(last, kNoKey);
    EXPECT_TRUE(back.Data(back.FindValue(last, u"Results")) == records);
}

TEST(FileFormat, LargeDocumentsAreHeldAndWrittenDeflated) {
    // 64 MiB of byte arrays, most of them repetitive as measured values often are, some noise.
    constexpr std::size_t kValue = 256 * 1024, kCount = 256;
    KeyTree t;
    const KeyId key = t.FindOrCreate(u"OLTS7740\\FiberTests");
    std::vector<std::string> values;
    for (std::size_t i = 0; i < kCount; ++i) {
        values.push_back(i % 8 == 7 ? Noise(kValue, i) : std::string(kValue, static_cast<char>(i)));
        ASSERT_EQ(t.SetData(key, u"R" + Digits(i), ValueType::Bytes, values.back(), false), StoreCheck::Ok);
    }
    EXPECT_LT(t.MemoryBytes(), kCount * kValue * 3 / 4) << "what the budget holds beyond is deflated";
    for (std::size_t i = 0; i < kCount; ++i)
        EXPECT_TRUE(t.Data(t.FindValue(key, u"R" + Digits(i))) == values[i]) << i;

    std::string file;
    ASSERT_EQ(EncodeFile(t, file), S_OK);
    EXPECT_LT(file.size(), kCount * kValue * 3 / 4) << "a body beyond 32 MiB is deflated";
    // Written to the disk as it is encoded, its header last: the same bytes.
    const std::string path = testing::TempDir() + "/large-deflated.olts";
    ASSERT_EQ(SaveTreeToFile(t, path), S_OK);
    std::string onDisk;
    ASSERT_EQ(sys::ReadFile(path, onDisk), 0);
    std::remove(path.c_str());
    EXPECT_TRUE(onDisk == file);
    KeyTree back;
    ASSERT_EQ(DecodeFile(file, back), S_OK);
    const KeyId backKey = back.Find(u"OLTS7740\\FiberTests");
    for (std::size_t i = kCount; i-- > 0;)   // in reverse: every block inflated again
        EXPECT_TRUE(back.Data(back.FindValue(backKey, u"R" + Digits(i))) == values[i]) << i;
}

TEST(FileFormat, ReplacedDataIsGivenBack) {
    KeyTree t;
    const std::string a(300 * 1024, 'a'), b(200 * 1024, 'b');
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(t.SetData(KeyTree::kRoot, u"Again", ValueType::Bytes, i % 2 ? a : b, false), StoreCheck::Ok);
    EXPECT_LT(t.MemoryBytes(), std::size_t(4) << 20);
    EXPECT_TRUE(t.Data(t.FindValue(KeyTree::kRoot, u"again")) == a);
}

}  // namespace
}  // namespace registryfile
