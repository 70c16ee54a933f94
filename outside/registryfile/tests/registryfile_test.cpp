// The registry-file component, created by class identifier through the runtime as its clients
// create it. Damaged and foreign files are made here with zlib from the layout documented in
// docs/results-file-format.md, independently of the component's own writer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/runtime.h"
#include "com/safearray.h"
#include "com/variant.h"
#include "registryfile/registryfile.h"
#include "system/filelock.h"
#include "system/files.h"
#include "system/process.h"
#include "testsupport/planted.h"
#include "testsupport/test_child.h"
#include "file_layout.h"

namespace {

using namespace filelayout;
using com::Bstr;
using com::ComPtr;

constexpr HRESULT kRead = MakeHResult(0xC5000002);
constexpr HRESULT kMediumFull = MakeHResult(0x80030070);   // STG_E_MEDIUMFULL
constexpr HRESULT kOpen = MakeHResult(0xC5000004);
constexpr HRESULT kOpenWrite = MakeHResult(0xC5000005);
// The causes of a failed save that every writer of ours says in the same words.
constexpr HRESULT kNoPermission = MakeHResult(0x80030005);    // STG_E_ACCESSDENIED
constexpr HRESULT kFolderInTheWay = MakeHResult(0x80030050);  // STG_E_FILEALREADYEXISTS
constexpr HRESULT kNotAFile = MakeHResult(0x80030107);        // STG_E_NOTFILEBASEDSTORAGE
constexpr HRESULT kBlockLength = MakeHResult(0xC5000006);
constexpr HRESULT kSharing = MakeHResult(0xC5000007);

constexpr std::uint64_t kMarkerNaN = 0xFFF8000500000001ull;

Bstr B(std::u16string_view s) { return Bstr(s); }
// A BSTR made of raw bytes (an odd count included); null when `bytes` is empty.
Bstr RawBstr(const std::optional<std::string>& bytes) {
    if (!bytes) return Bstr();
    return Bstr::Attach(SysAllocStringByteLen(bytes->data(), static_cast<UINT>(bytes->size())));
}
std::string BytesOf(BSTR b) { return std::string(reinterpret_cast<const char*>(b), SysStringByteLen(b)); }
std::u16string U16(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}
std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that do not compress.
std::string Noise(std::size_t n) {
    std::string noise(n, '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (char& c : noise) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 56);
    }
    return noise;
}

com::SafeArray ByteArray(const std::string& bytes, LONG lbound = 0) {
    com::SafeArray a = com::SafeArray::Vector(VT_UI1, static_cast<ULONG>(bytes.size()), lbound);
    if (!bytes.empty()) {
        com::SafeArrayAccess access(a.Get());
        std::memcpy(access.Data<char>(), bytes.data(), bytes.size());
    }
    return a;
}
std::string ArrayBytes(SAFEARRAY* psa) {
    if (!psa || psa->rgsabound[0].cElements == 0) return {};
    com::SafeArrayAccess access(psa);
    return std::string(access.Data<const char>(), psa->rgsabound[0].cElements);
}

// Root: "A" = long 7; key "Kabel" holding "D" = the marker NaN.
std::string SmallBody() {
    BodyBuilder b;
    b.Name(u"").U32(1).Long(u"A", 7).U32(1);
    b.Name(u"Kabel").U32(1).Double(u"D", kMarkerNaN).U32(0);
    return b.s;
}

// ---------------------------------------------------------------------------------------

class RegistryFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        char pattern[] = "/tmp/registryfile-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_dir = made;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_dir, ec);
        CoUninitialize();
    }

    static ComPtr<IRegistryFile> Create() {
        ComPtr<IRegistryFile> rf;
        EXPECT_EQ(com::CreateInstance(CLSID_QuorvelRegistryFileFormat, rf.ReleaseAndGetAddressOf()), S_OK);
        return rf;
    }
    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }
    static HRESULT Save(const ComPtr<IRegistryFile>& rf, const std::string& path) {
        return rf->SaveFile(Bstr::FromUtf8(path), 0);
    }
    static HRESULT Load(const ComPtr<IRegistryFile>& rf, const std::string& path) {
        return rf->LoadFile(Bstr::FromUtf8(path), -1);
    }
    static LONG ReadLong(const ComPtr<IRegistryFile>& rf, std::u16string_view path, std::u16string_view tag,
                         LONG def = -12345) {
        LONG v = 0;
        EXPECT_EQ(rf->ReadLong(B(path), B(tag), def, &v), S_OK);
        return v;
    }
    static bool KeyExists(const ComPtr<IRegistryFile>& rf, std::u16string_view path, std::u16string* name = nullptr) {
        Bstr n;
        LONG type = -1;
        VARIANT_BOOL found = 7;
        EXPECT_EQ(rf->InfoComponentGet(B(path), 0, &n, &type, &found), S_OK);
        if (name) *name = U16(n);
        return found == VARIANT_TRUE;
    }
    // A file holding one value, for the failure cases.
    std::string SavedFile(const std::string& name, LONG value) {
        auto rf = Create();
        EXPECT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), value), S_OK);
        const std::string path = PathOf(name);
        EXPECT_EQ(Save(rf, path), S_OK);
        return path;
    }
    bool NoTemporaryLeft() const {
        for (const auto& n : FolderEntries(m_dir))
            if (n.find("tmp-") != std::string::npos) return false;
        return true;
    }

    std::string m_dir;
};

// ---------------------------------------------------------------------------------------
// Typed round trips through a real file.

struct Text {
    std::optional<std::string> bytes;   // the BSTR's raw bytes; none: a null BSTR
};
using Stored = std::variant<LONG, std::uint64_t /* double bits */, Text, std::string /* bytes */>;
struct Item {
    std::u16string path;
    std::u16string tag;
    Stored value;
};

std::string U16Bytes(std::u16string_view s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

std::vector<Item> AllKinds() {
    std::u16string deep;
    for (int i = 0; i < 64; ++i) deep += (i ? u"\\k" : u"k") + com::Utf8ToUtf16(std::to_string(i));
    std::string allBytes;
    for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    return {
        {u"OLTS7740", u"ObjVersion", LONG{1}},
        {u"OLTS7740", u"Min", LONG{INT32_MIN}},
        {u"OLTS7740", u"Max", LONG{INT32_MAX}},
        {u"OLTS7740\\FiberTests\\0", u"Marker", std::uint64_t{kMarkerNaN}},
        {u"OLTS7740\\FiberTests\\0", u"SignallingNaN", std::uint64_t{0x7FF0000000000001ull}},
        {u"OLTS7740\\FiberTests\\0", u"NegativeZero", std::uint64_t{0x8000000000000000ull}},
        {u"OLTS7740\\FiberTests\\0", u"Denormal", std::uint64_t{1}},
        {u"OLTS7740\\FiberTests\\0", u"Infinity", std::uint64_t{0x7FF0000000000000ull}},
        {u"OLTS7740\\FiberTests\\0", u"Ior", std::bit_cast<std::uint64_t>(1.4682)},
        {u"OLTS7740\\JobInformation", u"Customer", Text{U16Bytes(u"Fibres du Nord \u00e9\u00e8 \U0001F600")}},
        {u"OLTS7740\\JobInformation", u"Empty", Text{std::string()}},
        {u"OLTS7740\\JobInformation", u"Null", Text{std::nullopt}},
        {u"OLTS7740\\JobInformation", u"EmbeddedZero", Text{U16Bytes(std::u16string(u"a\0b", 3))}},
        {u"OLTS7740\\JobInformation", u"LoneSurrogate", Text{U16Bytes(u"x\xD800y")}},
        {u"OLTS7740\\JobInformation", u"OddByteCount", Text{std::string("abc")}},
        {u"OLTS7740\\FiberTests\\0", u"Results", allBytes},
        {u"OLTS7740\\FiberTests\\0", u"NoResults", std::string()},
        {u"OLTS7740\\FiberTests\\1", u"Results", big},
        {deep, u"AtTheBottom", LONG{64}},
        {u"", u"AtTheRoot", LONG{-1}},
        {u"OLTS7740", u"", Text{U16Bytes(u"the key's unnamed value")}},
        {u"OLTS7740", u"Tag\\With\\Backslashes", LONG{3}},
    };
}

void WriteItem(const ComPtr<IRegistryFile>& rf, const Item& it) {
    const Bstr path = B(it.path), tag = B(it.tag);
    if (auto* l = std::get_if<LONG>(&it.value)) {
        ASSERT_EQ(rf->WriteLong(path, tag, *l), S_OK);
    } else if (auto* d = std::get_if<std::uint64_t>(&it.value)) {
        ASSERT_EQ(rf->WriteDouble(path, tag, std::bit_cast<double>(*d)), S_OK);
    } else if (auto* t = std::get_if<Text>(&it.value)) {
        ASSERT_EQ(rf->WriteBSTR(path, tag, RawBstr(t->bytes)), S_OK);
    } else {
        com::SafeArray a = ByteArray(std::get<std::string>(it.value));
        ASSERT_EQ(rf->WriteBytes(path, tag, a.Get()), S_OK);
    }
}

void ExpectItem(const ComPtr<IRegistryFile>& rf, const Item& it) {
    SCOPED_TRACE(com::Utf16ToUtf8(it.path) + " / " + com::Utf16ToUtf8(it.tag));
    const Bstr path = B(it.path), tag = B(it.tag);
    if (auto* l = std::get_if<LONG>(&it.value)) {
        LONG v = 0;
        ASSERT_EQ(rf->ReadLong(path, tag, 12345, &v), S_OK);
        EXPECT_EQ(v, *l);
    } else if (auto* d = std::get_if<std::uint64_t>(&it.value)) {
        double v = 0;
        ASSERT_EQ(rf->ReadDouble(path, tag, 2.5, &v), S_OK);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v), *d);
    } else if (auto* t = std::get_if<Text>(&it.value)) {
        Bstr v;
        ASSERT_EQ(rf->ReadBSTR(path, tag, B(u"default"), &v), S_OK);
        ASSERT_EQ(v.IsNull(), !t->bytes.has_value());
        if (t->bytes) {
            EXPECT_EQ(BytesOf(v), *t->bytes);
        }
    } else {
        com::SafeArray a;
        ASSERT_EQ(rf->ReadBytes(path, tag, &a), S_OK);
        ASSERT_NE(a.Get(), nullptr);
        EXPECT_EQ(a.ElementType(), VT_UI1);
        EXPECT_EQ(a.Dims(), 1u);
        EXPECT_EQ(a.LBound(), 0);
        EXPECT_TRUE(ArrayBytes(a.Get()) == std::get<std::string>(it.value));
    }
}

TEST_F(RegistryFileTest, EveryTypeReadsBackBitForBitAfterSaveAndLoad) {
    const auto items = AllKinds();
    auto writer = Create();
    for (const auto& it : items) WriteItem(writer, it);
    for (const auto& it : items) ExpectItem(writer, it);   // in memory
    const std::string path = PathOf("cable.olts");
    ASSERT_EQ(Save(writer, path), S_OK);

    auto reader = Create();
    ASSERT_EQ(Load(reader, path), S_OK);
    for (const auto& it : items) ExpectItem(reader, it);

    // The same tree always gives the same file.
    const std::string again = PathOf("again.olts");
    ASSERT_EQ(Save(reader, again), S_OK);
    EXPECT_TRUE(ReadAll(again) == ReadAll(path));
}

TEST_F(RegistryFileTest, AbsentTagsAndPathsGiveTheDefault) {
    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740\\FiberInformation"), B(u"Type"), 2), S_OK);
    ASSERT_EQ(rf->WriteDouble(B(u"OLTS7740\\FiberInformation"), B(u"IOR"), 1.47), S_OK);
    struct Case {
        const char16_t* path;
        const char16_t* tag;
    } cases[] = {
        {u"OLTS7740\\FiberInformation", u"Detail"},   // absent tag, existing key
        {u"OLTS7740\\CableInformation", u"Type"},     // absent key
        {u"Elsewhere\\Entirely", u"IOR"},             // absent path
        {u"OLTS7740\\FiberInformation", u"IOR"},      // stored as a double: not a long, text or bytes
        {u"OLTS7740\\FiberInformation", u"Type"},     // stored as a long: not a double
    };
    const std::string embedded("d\0e\0\0\0f\0", 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(com::Utf16ToUtf8(c.path) + " / " + com::Utf16ToUtf8(c.tag));
        const bool isIor = std::u16string_view(c.tag) == u"IOR";
        const bool isType = std::u16string_view(c.tag) == u"Type" && std::u16string_view(c.path).ends_with(u"FiberInformation");
        if (!isType) {
            EXPECT_EQ(ReadLong(rf, c.path, c.tag, -7), -7);
        }
        if (!isIor) {
            double d = 0;
            ASSERT_EQ(rf->ReadDouble(B(c.path), B(c.tag), std::bit_cast<double>(kMarkerNaN), &d), S_OK);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(d), kMarkerNaN);
        }
        Bstr text;
        ASSERT_EQ(rf->ReadBSTR(B(c.path), B(c.tag), RawBstr(embedded), &text), S_OK);
        EXPECT_EQ(BytesOf(text), embedded);
        ASSERT_EQ(rf->ReadBSTR(B(c.path), B(c.tag), nullptr, &text), S_OK);
        EXPECT_TRUE(text.IsNull());
        com::SafeArray a;
        ASSERT_EQ(rf->ReadBytes(B(c.path), B(c.tag), &a), S_OK);
        ASSERT_NE(a.Get(), nullptr);
        EXPECT_EQ(a.ElementType(), VT_UI1);
        EXPECT_EQ(a.LBound(), 0);
        EXPECT_EQ(a.UBound(), -1);   // empty
    }
    EXPECT_FALSE(KeyExists(rf, u"OLTS7740\\CableInformation"));   // reads create nothing
}

TEST_F(RegistryFileTest, WritesReplaceAndKeyNamesIgnoreLetterCase) {
    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740\\FiberTests\\0"), B(u"Type"), 1), S_OK);
    ASSERT_EQ(rf->WriteLong(B(u"olts7740\\FIBERTESTS\\0"), B(u"TYPE"), 2), S_OK);   // the same value
    EXPECT_EQ(ReadLong(rf, u"OLTS7740\\FiberTests\\0", u"type"), 2);
    ASSERT_EQ(rf->WriteDouble(B(u"OLTS7740\\FiberTests\\0"), B(u"Type"), 3.0), S_OK);   // now a double
    EXPECT_EQ(ReadLong(rf, u"OLTS7740\\FiberTests\\0", u"Type", -1), -1);
    double d = 0;
    ASSERT_EQ(rf->ReadDouble(B(u"OLTS7740\\FiberTests\\0"), B(u"Type"), 0.0, &d), S_OK);
    EXPECT_EQ(d, 3.0);

    struct Case {
        std::u16string written, asked;
        bool same;
    } cases[] = {
        {u"Job", u"JOB", true},
        {u"C\u00e2ble", u"C\u00c2BLE", true},           // Latin-1
        {u"\u0142\u00f3d\u017a", u"\u0141\u00d3D\u0179", true},   // Latin Extended-A
        {u"\u03c9\u03ac", u"\u03a9\u0386", true},           // Greek
        {u"\u0436\u0451", u"\u0416\u0401", true},           // Cyrillic
        {u"stra\u00dfe", u"STRASSE", false},                // no expansion to two letters
        {u"Ka", u"K\u0430", false},                         // Latin a is not Cyrillic a
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(com::Utf16ToUtf8(c.written));
        ASSERT_EQ(rf->WriteLong(B(u"Names\\" + c.written), B(c.written), 5), S_OK);
        EXPECT_EQ(KeyExists(rf, u"Names\\" + c.asked), c.same);
        EXPECT_EQ(ReadLong(rf, u"Names\\" + c.written, c.asked, 0), c.same ? 5 : 0);
    }

    // Empty names in a path are skipped; the first spelling of a key is kept, also in the file.
    std::u16string name;
    EXPECT_TRUE(KeyExists(rf, u"\\olts7740\\\\fibertests\\", &name));
    EXPECT_EQ(name, u"FiberTests");
    const std::string path = PathOf("case.olts");
    ASSERT_EQ(Save(rf, path), S_OK);
    auto reader = Create();
    ASSERT_EQ(Load(reader, path), S_OK);
    EXPECT_TRUE(KeyExists(reader, u"OLTS7740\\FIBERTESTS\\0", &name));
    EXPECT_EQ(name, u"0");
    EXPECT_TRUE(KeyExists(reader, u"oLtS7740", &name));
    EXPECT_EQ(name, u"OLTS7740");
}

TEST_F(RegistryFileTest, InfoComponentGetAndClear) {
    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740\\Threshold\\WAVELENGTH\\0"), B(u"ObjVersion"), 2), S_OK);
    std::u16string name;
    EXPECT_TRUE(KeyExists(rf, u"OLTS7740\\Threshold\\WAVELENGTH\\0", &name));
    EXPECT_EQ(name, u"0");
    EXPECT_TRUE(KeyExists(rf, u"OLTS7740\\Threshold", &name));   // made on the way
    EXPECT_EQ(name, u"Threshold");
    EXPECT_TRUE(KeyExists(rf, u"", &name));                       // the root
    EXPECT_EQ(name, u"");
    EXPECT_FALSE(KeyExists(rf, u"OLTS7740\\Threshold\\WAVELENGTH\\1", &name));
    EXPECT_EQ(name, u"");

    Bstr n;
    LONG type = 0;
    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(rf->InfoComponentGet(B(u"OLTS7740"), 0, &n, &type, &found), S_OK);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(found, VARIANT_TRUE);

    ASSERT_EQ(rf->Clear(), S_OK);
    EXPECT_FALSE(KeyExists(rf, u"OLTS7740"));
    EXPECT_EQ(ReadLong(rf, u"OLTS7740\\Threshold\\WAVELENGTH\\0", u"ObjVersion", 9), 9);
    const std::string path = PathOf("empty.olts");
    ASSERT_EQ(Save(rf, path), S_OK);   // an empty tree is a valid file
    auto reader = Create();
    ASSERT_EQ(reader->WriteLong(B(u"Old"), B(u"Value"), 1), S_OK);
    ASSERT_EQ(Load(reader, path), S_OK);
    EXPECT_FALSE(KeyExists(reader, u"Old"));   // loading replaces the tree
}

TEST_F(RegistryFileTest, BadArgumentsAreRefused) {
    auto rf = Create();
    const Bstr p = B(u"K"), t = B(u"T");
    BSTR s = nullptr;
    LONG type = 0;
    VARIANT_BOOL found = 0;
    EXPECT_EQ(rf->ReadLong(p, t, 0, nullptr), E_POINTER);
    EXPECT_EQ(rf->ReadDouble(p, t, 0, nullptr), E_POINTER);
    EXPECT_EQ(rf->ReadBSTR(p, t, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(rf->ReadBytes(p, t, nullptr), E_POINTER);
    EXPECT_EQ(rf->WriteBytes(p, t, nullptr), E_POINTER);
    EXPECT_EQ(rf->InfoComponentGet(p, 0, nullptr, &type, &found), E_POINTER);
    EXPECT_EQ(rf->InfoComponentGet(p, 0, &s, nullptr, &found), E_POINTER);
    EXPECT_EQ(rf->InfoComponentGet(p, 0, &s, &type, nullptr), E_POINTER);

    com::SafeArray longs = com::SafeArray::Vector(VT_I4, 2);
    EXPECT_EQ(rf->WriteBytes(p, t, longs.Get()), E_INVALIDARG);
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    com::SafeArray square = com::SafeArray::Attach(SafeArrayCreate(VT_UI1, 2, bounds));
    EXPECT_EQ(rf->WriteBytes(p, t, square.Get()), E_INVALIDARG);

    std::u16string tooDeep;
    for (int i = 0; i < 65; ++i) tooDeep += u"k\\";
    EXPECT_EQ(rf->WriteLong(B(tooDeep), t, 1), E_INVALIDARG);
    EXPECT_EQ(rf->WriteLong(B(std::u16string(256, u'n')), t, 1), E_INVALIDARG);
    EXPECT_EQ(rf->WriteLong(p, B(std::u16string(256, u't')), 1), E_INVALIDARG);
    EXPECT_FALSE(KeyExists(rf, u"k"));   // nothing made on the way
    EXPECT_EQ(rf->WriteLong(B(std::u16string(255, u'n')), B(std::u16string(255, u't')), 1), S_OK);

    // The free slots answer E_NOTIMPL.
    EXPECT_EQ(rf->ReservedSlot9(), E_NOTIMPL);
    EXPECT_EQ(rf->ReservedSlot12(), E_NOTIMPL);
    EXPECT_EQ(rf->ReservedSlot21(), E_NOTIMPL);
    EXPECT_EQ(rf->ReservedSlot25(), E_NOTIMPL);

    // File names that no file can have.
    EXPECT_EQ(rf->LoadFile(nullptr, -1), kOpen);
    EXPECT_EQ(rf->SaveFile(B(u""), 0), kOpenWrite);
    EXPECT_EQ(rf->SaveFile(B(std::u16string(u"a\0b", 3)), 0), kOpenWrite);
}

TEST_F(RegistryFileTest, BytesAreTakenFromTheFirstElementAndHandedOutWithLowerBoundZero) {
    auto rf = Create();
    com::SafeArray in = ByteArray("\x01\x02\x03", 5);
    ASSERT_EQ(rf->WriteBytes(B(u"K"), B(u"B"), in.Get()), S_OK);
    com::SafeArray out;
    ASSERT_EQ(rf->ReadBytes(B(u"K"), B(u"B"), &out), S_OK);
    EXPECT_EQ(out.LBound(), 0);
    EXPECT_EQ(ArrayBytes(out.Get()), "\x01\x02\x03");
    EXPECT_EQ(ArrayBytes(in.Get()), "\x01\x02\x03");   // the caller's array is untouched
}

// ---------------------------------------------------------------------------------------
// Damaged, truncated and foreign files: refused with the right code, the tree untouched.

TEST_F(RegistryFileTest, CraftedFileOfTheDocumentedLayoutLoads) {
    const std::string path = PathOf("crafted.olts");
    WriteAll(path, MakeFile(SmallBody()));
    auto rf = Create();
    ASSERT_EQ(Load(rf, path), S_OK);
    EXPECT_EQ(ReadLong(rf, u"", u"A"), 7);
    double d = 0;
    ASSERT_EQ(rf->ReadDouble(B(u"KABEL"), B(u"d"), 0, &d), S_OK);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(d), kMarkerNaN);
}

TEST_F(RegistryFileTest, DamagedFilesAreRefusedBeforeTheTreeChanges) {
    // A real file of the component, to cut and flip.
    auto writer = Create();
    for (int i = 0; i < 20; ++i) {
        const std::u16string path = u"OLTS7740\\FiberTests\\" + com::Utf8ToUtf16(std::to_string(i));
        ASSERT_EQ(writer->WriteLong(B(path), B(u"Type"), i), S_OK);
        ASSERT_EQ(writer->WriteBSTR(B(path), B(u"FiberId"), B(u"Fibre " + com::Utf8ToUtf16(std::to_string(i)))), S_OK);
    }
    const std::string goodPath = PathOf("good.olts");
    ASSERT_EQ(Save(writer, goodPath), S_OK);
    const std::string good = ReadAll(goodPath);
    ASSERT_GT(good.size(), 100u);
    const std::string small = SmallBody();
    auto flipIn = [](const std::string& file, std::size_t at) {
        std::string s = file;
        s[at] = static_cast<char>(s[at] ^ 0x10);
        return s;
    };
    auto flip = [&](std::size_t at) { return flipIn(good, at); };
    // A file of several chunks, read and checked chunk by chunk: damage far into it, after
    // chunks that held, must still leave the tree as it was.
    auto chunkWriter = Create();
    const std::string kilobyte(1000, '\x33');
    com::SafeArray kilobyteArray = ByteArray(kilobyte);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(chunkWriter->WriteBytes(B(u"Many\\" + com::Utf8ToUtf16(std::to_string(i))), B(u"Results"),
                                          kilobyteArray.Get()),
                  S_OK);
    const std::string chunksPath = PathOf("chunks.olts");
    ASSERT_EQ(Save(chunkWriter, chunksPath), S_OK);
    const std::string chunks = ReadAll(chunksPath);
    const std::size_t chunk = 12 + 64 * 1024;   // a stored chunk: its header and 64 KiB
    ASSERT_GT(chunks.size(), 44 + 4 * chunk);
    auto body = [](std::function<void(BodyBuilder&)> f) {
        BodyBuilder b;
        f(b);
        return b.s;
    };
    std::string deep = body([](BodyBuilder& b) {
        b.Name(u"").U32(0).U32(1);
        for (int i = 0; i < 65; ++i) b.Name(u"k").U32(0).U32(i == 64 ? 0 : 1);
    });

    struct Case {
        const char* what;
        std::string bytes;
        HRESULT expected;
    } cases[] = {
        {"empty file", "", kRead},
        {"cut inside the magic", good.substr(0, 5), kRead},
        {"cut inside the header", good.substr(0, 43), kRead},
        {"header alone", good.substr(0, 44), kBlockLength},
        {"cut inside the body", good.substr(0, 44 + (good.size() - 44) / 2), kBlockLength},
        {"last byte missing", good.substr(0, good.size() - 1), kBlockLength},
        {"a byte appended", good + '\0', kBlockLength},
        {"flipped magic", flip(1), kRead},
        {"flipped version", flip(8), kRead},
        {"flipped body length", flip(17), kRead},
        {"flipped body CRC", flip(33), kRead},
        {"flipped header CRC", flip(42), kRead},
        {"flipped compressed byte", flip(44 + (good.size() - 44) / 2), kRead},
        {"flipped last byte", flip(good.size() - 1), kRead},
        {"a text file", std::string("OLTS7740\r\nObjVersion=1\r\n") + std::string(60, ' '), kRead},
        {"a PNG file", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(60, '\0'), kRead},
        {"newer version", MakeFile(small, With([](Envelope& e) { e.version = 3; })), kRead},
        {"unknown flags", MakeFile(small, With([](Envelope& e) { e.flags = 1; })), kRead},
        {"claims 1 TiB of body", MakeFile(small, With([](Envelope& e) { e.bodyLength = std::uint64_t(1) << 40; })), kBlockLength},
        {"claims 256 MiB from a few bytes", MakeFile(small, With([](Envelope& e) { e.bodyLength = std::uint64_t(256) << 20; })), kBlockLength},
        {"claims a huge compressed block", MakeFile(small, With([](Envelope& e) { e.compressedLength = std::uint64_t(1) << 62; })), kBlockLength},
        {"claims one byte more than the stream gives", MakeFile(small, With([&](Envelope& e) { e.bodyLength = small.size() + 1; })), kBlockLength},
        {"claims one byte less than the stream gives", MakeFile(small, With([&](Envelope& e) { e.bodyLength = small.size() - 1; })), kBlockLength},
        {"not a zlib stream", MakeFile(small, With([](Envelope& e) { e.compressed = std::string(40, 'z'); })), kRead},
        {"absurd value count", MakeFile(body([](BodyBuilder& b) { b.Name(u"").U32(0xFFFFFFFFu).U32(0); })), kRead},
        {"absurd child count", MakeFile(body([](BodyBuilder& b) { b.Name(u"").U32(0).U32(0x10000000u); })), kRead},
        {"absurd text length",
         MakeFile(body([](BodyBuilder& b) { b.Name(u"").U32(1).Name(u"T").U8(3).U32(0x7FFFFFF0u).U32(0); })), kRead},
        {"absurd byte-array length",
         MakeFile(body([](BodyBuilder& b) { b.Name(u"").U32(1).Name(u"B").U8(4).U32(0xFFFFFFFFu).U32(0); })), kRead},
        {"absurd name length", MakeFile(body([](BodyBuilder& b) { b.Name(u"").U32(1).U16(0xFFFF).U32(0); })), kRead},
        {"keys nested too deep", MakeFile(deep), kRead},
        {"two keys differing in case",
         MakeFile(body([](BodyBuilder& b) { b.Name(u"").U32(0).U32(2).Name(u"Ab").U32(0).U32(0).Name(u"aB").U32(0).U32(0); })),
         kRead},
        {"two tags differing in case",
         MakeFile(body([](BodyBuilder& b) { b.Name(u"").U32(2).Long(u"x", 1).Long(u"X", 2).U32(0); })), kRead},
        {"unknown value type", MakeFile(body([](BodyBuilder& b) { b.Name(u"").U32(1).Name(u"V").U8(9).U32(0).U32(0); })), kRead},
        {"key name with a backslash",
         MakeFile(body([](BodyBuilder& b) { b.Name(u"").U32(0).U32(1).Name(u"a\\b").U32(0).U32(0); })), kRead},
        {"empty key name", MakeFile(body([](BodyBuilder& b) { b.Name(u"").U32(0).U32(1).Name(u"").U32(0).U32(0); })), kRead},
        {"named root", MakeFile(body([](BodyBuilder& b) { b.Name(u"R").U32(0).U32(0); })), kRead},
        {"bytes after the tree", MakeFile(small + "x"), kRead},
        {"tree cut short", MakeFile(small.substr(0, small.size() - 2)), kRead},
        {"a byte of a later chunk", flipIn(chunks, 44 + 3 * chunk + 12 + 100), kRead},
        {"a later chunk's length", flipIn(chunks, 44 + 2 * chunk), kBlockLength},
        {"the last chunk's CRC", flipIn(chunks, 44 + 4 * chunk + 8), kRead},
        {"the last byte of a file of chunks", flipIn(chunks, chunks.size() - 1), kRead},
    };

    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"Before"), B(u"Marker"), 99), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = PathOf("damaged.olts");
        WriteAll(path, c.bytes);
        EXPECT_EQ(Load(rf, path), c.expected);
        EXPECT_EQ(ReadLong(rf, u"Before", u"Marker"), 99);
        EXPECT_FALSE(KeyExists(rf, u"OLTS7740"));
        EXPECT_FALSE(KeyExists(rf, u"Kabel"));
        EXPECT_FALSE(KeyExists(rf, u"Many"));
    }

    std::filesystem::create_directory(PathOf("folder.olts"));
    EXPECT_EQ(Load(rf, PathOf("missing.olts")), kOpen);
    EXPECT_EQ(Load(rf, PathOf("folder.olts")), kOpen);
    EXPECT_EQ(ReadLong(rf, u"Before", u"Marker"), 99);
    ASSERT_EQ(Load(rf, goodPath), S_OK);   // and the good file does load
    EXPECT_EQ(ReadLong(rf, u"OLTS7740\\FiberTests\\19", u"Type"), 19);
    EXPECT_FALSE(KeyExists(rf, u"Before"));
    ASSERT_EQ(Load(rf, chunksPath), S_OK);
    com::SafeArray back;
    ASSERT_EQ(rf->ReadBytes(B(u"Many\\299"), B(u"Results"), &back), S_OK);
    EXPECT_TRUE(ArrayBytes(back.Get()) == kilobyte);
}

// ---------------------------------------------------------------------------------------
// Saving: atomic replacement, and failures that leave the old file as it was.

TEST_F(RegistryFileTest, SaveReplacesTheFileAtomically) {
    const std::string path = SavedFile("cable.olts", 1);
    const std::string before = ReadAll(path);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);
    const int oldFd = ::open(path.c_str(), O_RDONLY);   // a reader that had the file open
    ASSERT_GE(oldFd, 0);

    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 2), S_OK);
    ASSERT_EQ(Save(rf, path), S_OK);

    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino);        // a new file renamed over the old one
    EXPECT_EQ(now.st_mode & 0777, 0640u);     // with the old one's permissions
    std::string seen(before.size() + 16, '\0');
    const ssize_t n = ::pread(oldFd, seen.data(), seen.size(), 0);
    ::close(oldFd);
    ASSERT_EQ(n, static_cast<ssize_t>(before.size()));   // the reader still sees the whole old file
    seen.resize(static_cast<std::size_t>(n));
    EXPECT_TRUE(seen == before);
    EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"cable.olts"});   // no temporary left

    auto reader = Create();
    ASSERT_EQ(Load(reader, path), S_OK);
    EXPECT_EQ(ReadLong(reader, u"OLTS7740", u"ObjVersion"), 2);

    // Through a symbolic link: the file it leads to is replaced, the link stays.
    const std::string link = PathOf("link.olts");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 3), S_OK);
    ASSERT_EQ(Save(rf, link), S_OK);
    struct stat ls {};
    ASSERT_EQ(::lstat(link.c_str(), &ls), 0);
    EXPECT_TRUE(S_ISLNK(ls.st_mode));
    ASSERT_EQ(Load(reader, path), S_OK);
    EXPECT_EQ(ReadLong(reader, u"OLTS7740", u"ObjVersion"), 3);
}

TEST_F(RegistryFileTest, FailedSaveLeavesTheOldFileIntact) {
    const std::string path = SavedFile("cable.olts", 1);
    const std::string before = ReadAll(path);
    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 2), S_OK);
    // Bytes that do not compress, so that the file is larger than the size limit below.
    const std::string noise = Noise(64 * 1024);
    com::SafeArray a = ByteArray(noise);
    ASSERT_EQ(rf->WriteBytes(B(u"OLTS7740"), B(u"Noise"), a.Get()), S_OK);

    // The disk fills up while the new file is written.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const HRESULT full = Save(rf, path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(full, kMediumFull);
    EXPECT_TRUE(ReadAll(path) == before);
    EXPECT_TRUE(NoTemporaryLeft());

    // Another holder has the file locked.
    {
        sys::FileLock other;
        ASSERT_TRUE(other.TryLock(path, sys::FileLock::Mode::Shared));
        EXPECT_EQ(Save(rf, path), kSharing);
        EXPECT_TRUE(ReadAll(path) == before);
    }

    // Nowhere to put it.
    std::filesystem::create_directory(PathOf("folder.olts"));
    EXPECT_EQ(Save(rf, PathOf("no/such/folder/cable.olts")), kOpenWrite);
    EXPECT_EQ(Save(rf, PathOf("folder.olts")), kFolderInTheWay);
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("folder.olts")));
    EXPECT_TRUE(NoTemporaryLeft());
    // A name longer than the folder takes says so (the system's ERROR_FILENAME_EXCED_RANGE).
    EXPECT_EQ(Save(rf, PathOf(std::string(251, 'n') + ".olts")), HRESULT_FROM_WIN32(206));
    EXPECT_TRUE(NoTemporaryLeft());

    // The tree is still whole: the same save goes through once the way is free.
    ASSERT_EQ(Save(rf, path), S_OK);
    auto reader = Create();
    ASSERT_EQ(Load(reader, path), S_OK);
    com::SafeArray back;
    ASSERT_EQ(reader->ReadBytes(B(u"OLTS7740"), B(u"noise"), &back), S_OK);
    EXPECT_TRUE(ArrayBytes(back.Get()) == noise);
}

// The temporary file never makes the name too long: any name the folder takes can be saved,
// with unnamed temporary files and with the named ones of file systems that lack them.
TEST_F(RegistryFileTest, TheLongestNamesCanBeSaved) {
    for (bool unnamed : {true, false}) {
        sys::SetUnnamedTemporaryFilesForTesting(unnamed);
        for (std::size_t length : {233u, 234u, 250u, 255u}) {
            SCOPED_TRACE(std::to_string(length) + (unnamed ? " bytes, unnamed" : " bytes, named"));
            const std::string path = PathOf(std::string(length - 5, 'n') + ".olts");
            auto rf = Create();
            ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"Length"), static_cast<LONG>(length)), S_OK);
            EXPECT_EQ(Save(rf, path), S_OK);
            EXPECT_EQ(Save(rf, path), S_OK);   // and replaced
            auto reader = Create();
            EXPECT_EQ(Load(reader, path), S_OK);
            EXPECT_EQ(ReadLong(reader, u"OLTS7740", u"Length"), static_cast<LONG>(length));
            std::filesystem::remove(path);
        }
    }
    sys::SetUnnamedTemporaryFilesForTesting(true);
    EXPECT_TRUE(FolderEntries(m_dir).empty());
}

// Saves killed in the middle leave the old file whole, and the next save leaves no temporary
// file behind. The killed saver uses named temporary files (as on a file system without
// unnamed ones), the case that leaves names in the folder.
TEST_F(RegistryFileTest, SavesKilledMidWayLeaveNoTemporaryFileBehind) {
    const char* const kPathEnv = "OLTS_SAVED_FILE";
    if (testsupport::ChildRole() == "saver") {
        sys::SetUnnamedTemporaryFilesForTesting(false);
        auto rf = Create();
        com::SafeArray noise = ByteArray(Noise(1 << 20));
        ASSERT_EQ(rf->WriteBytes(B(u"OLTS7740"), B(u"Noise"), noise.Get()), S_OK);
        for (LONG i = 2;; ++i) {   // until killed
            ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), i), S_OK);
            ASSERT_EQ(Save(rf, std::getenv(kPathEnv)), S_OK);
        }
    }
    const std::string path = SavedFile("cable.olts", 1);
    auto temporaries = [&] {
        std::set<std::string> names;
        for (const auto& name : FolderEntries(m_dir))
            if (name.find("tmp-") != std::string::npos) names.insert(name);
        return names;
    };
    for (int kill = 0; kill < 5; ++kill) {
        testsupport::ChildOptions saver;
        saver.role = "saver";
        saver.env.push_back(std::string(kPathEnv) + "=" + path);
        const auto before = temporaries();
        const pid_t pid = testsupport::StartChild(saver);
        ASSERT_GT(pid, 0);
        // Killed while a new temporary file is being written, or soon after.
        bool writing = false;
        for (int i = 0; i < 20000 && !writing; ++i) {
            for (const auto& name : temporaries()) writing = writing || !before.count(name);
            if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ::kill(pid, SIGKILL);
        EXPECT_TRUE(writing);
        EXPECT_EQ(testsupport::WaitChild(pid), 128 + SIGKILL);
        auto reader = Create();
        EXPECT_EQ(Load(reader, path), S_OK);
    }

    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 1), S_OK);
    ASSERT_EQ(Save(rf, path), S_OK);
    EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"cable.olts"});
}

// A file-size limit (ulimit -f) fails the save with the writing error and leaves the old file;
// the limit's signal, whose default action is kept, does not end the process.
TEST_F(RegistryFileTest, AFileSizeLimitFailsTheSaveAndTheProcessGoesOn) {
    const char* const kPathEnv = "OLTS_SAVED_FILE";
    if (testsupport::ChildRole() == "limited") {
        const std::string path = std::getenv(kPathEnv);
        const std::string before = ReadAll(path);
        auto rf = Create();
        com::SafeArray noise = ByteArray(Noise(64 * 1024));
        ASSERT_EQ(rf->WriteBytes(B(u"OLTS7740"), B(u"Noise"), noise.Get()), S_OK);
        ASSERT_EQ(::signal(SIGXFSZ, SIG_DFL), SIG_DFL);
        struct rlimit limit {4096, 4096};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        EXPECT_EQ(Save(rf, path), kMediumFull);
        EXPECT_TRUE(ReadAll(path) == before);
        return;
    }
    const std::string path = SavedFile("cable.olts", 1);
    testsupport::ChildOptions limited;
    limited.role = "limited";
    limited.env.push_back(std::string(kPathEnv) + "=" + path);
    const pid_t pid = testsupport::StartChild(limited);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testsupport::WaitChild(pid), 0);
    EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"cable.olts"});
}

// A save keeps the file's owner, group and permission bits as far as the saver may give them:
// root gives all three; another user gives the mode, and the group when a member of it (the
// file then stays readable to its group), but cannot give the file away.
TEST_F(RegistryFileTest, ASaveKeepsTheFilesOwnerGroupAndMode) {
    const char* const kPathEnv = "OLTS_SAVED_FILE";
    if (testsupport::ChildRole() == "group member") {
        auto rf = Create();
        ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 3), S_OK);
        EXPECT_EQ(Save(rf, std::getenv(kPathEnv)), S_OK);
        return;
    }
    const std::string path = SavedFile("cable.olts", 1);
    auto attributes = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st;
    };
    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 2), S_OK);
    const mode_t mask = ::umask(022);
    for (mode_t mode : {0666, 0600, 0640, 0604}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_EQ(Save(rf, path), S_OK);
        EXPECT_EQ(attributes().st_mode & 0777, mode) << std::oct << mode;
    }
    ::umask(mask);

    // Files of other users: only root can make them (CI runs as root).
    if (::geteuid() != 0) return;
    const uid_t owner = 12345;
    const gid_t group = 12346;
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(Save(rf, path), S_OK);
    EXPECT_EQ(attributes().st_uid, owner);
    EXPECT_EQ(attributes().st_gid, group);
    EXPECT_EQ(attributes().st_mode & 0777, 0640u);

    // Saved by a member of the file's group, in a folder open to it.
    ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    testsupport::ChildOptions member;
    member.role = "group member";
    member.unprivileged = true;
    member.groups = {group};
    member.env.push_back(std::string(kPathEnv) + "=" + path);
    const pid_t pid = testsupport::StartChild(member);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testsupport::WaitChild(pid), 0);
    EXPECT_EQ(attributes().st_uid, testsupport::UnprivilegedUid());
    EXPECT_EQ(attributes().st_gid, group);
    EXPECT_EQ(attributes().st_mode & 0777, 0664u);
    auto reader = Create();
    ASSERT_EQ(Load(reader, path), S_OK);
    EXPECT_EQ(ReadLong(reader, u"OLTS7740", u"ObjVersion"), 3);
}

// A symbolic link whose file is missing is refused and left as it is: following it would
// create a file wherever it points.
TEST_F(RegistryFileTest, ADanglingLinkIsRefusedAndLeftAsItIs) {
    const struct {
        const char* what;
        std::string link;
        std::string target;
    } cases[] = {
        {"a missing file", PathOf("to-missing.olts"), PathOf("missing.olts")},
        {"a missing folder", PathOf("to-nowhere.olts"), PathOf("no/such/folder.olts")},
        {"a loop", PathOf("loop-a.olts"), PathOf("loop-b.olts")},
    };
    ASSERT_EQ(::symlink(PathOf("loop-a.olts").c_str(), PathOf("loop-b.olts").c_str()), 0);
    for (const auto& c : cases) ASSERT_EQ(::symlink(c.target.c_str(), c.link.c_str()), 0) << c.what;
    const auto before = FolderEntries(m_dir);

    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 1), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Save(rf, c.link), kOpenWrite);
        EXPECT_EQ(Load(rf, c.link), kOpen);
        struct stat st {};
        ASSERT_EQ(::lstat(c.link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(std::filesystem::read_symlink(c.link).string(), c.target);
    }
    EXPECT_EQ(FolderEntries(m_dir), before);
}

// In a shared folder (open to all and sticky, as /tmp) a symbolic link is followed only when it
// belongs to the user or to the folder's owner, as the kernel's protected-symlinks rule has it
// whatever the system's setting: another user's link there could lead a save to replace, or a
// load to read, any file the user may reach. Refused, the link and its file stay as they are.
// Links of other users can only be made by root (CI runs as root); the saves and loads run as
// an ordinary user, and as root against a root-only file.
TEST_F(RegistryFileTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    const char* const kDirEnv = "OLTS_TEST_DIR";
    const struct {
        const char* what;
        const char* name;
    } refused[] = {
        {"another user's link", "shared/theirs.olts"},
        {"another user's link to a folder", "shared/their-folder/cable.olts"},
        {"a link of the user's to another user's link", "shared/ours-to-theirs.olts"},
    }, followed[] = {
        {"a link of the user's", "shared/ours.olts"},
        {"a link of the folder's owner", "shared/roots.olts"},
    }, readOnly[] = {
        // Others may change that folder anyway: it may be read through, never written through.
        {"another user's link in a folder that is not sticky", "open/theirs.olts"},
    };
    if (testsupport::ChildRole() == "user") {
        const std::string dir = std::getenv(kDirEnv);
        const std::string target = dir + "/mine/cable.olts";
        const std::string before = ReadAll(target);
        auto rf = Create();
        auto reader = Create();
        ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 2), S_OK);
        for (const auto& c : refused) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(Save(rf, dir + "/" + c.name), kNoPermission);
            EXPECT_EQ(Load(reader, dir + "/" + c.name), kOpen);
            EXPECT_TRUE(ReadAll(target) == before);
        }
        for (const auto& c : readOnly) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(Load(reader, dir + "/" + c.name), S_OK);
            EXPECT_EQ(Save(rf, dir + "/" + c.name), kNoPermission);
            EXPECT_TRUE(ReadAll(target) == before);
        }
        for (const auto& c : followed) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(Load(reader, dir + "/" + c.name), S_OK);
            ASSERT_EQ(Save(rf, dir + "/" + c.name), S_OK);
            ASSERT_EQ(Load(reader, dir + "/" + c.name), S_OK);
            EXPECT_EQ(ReadLong(reader, u"OLTS7740", u"ObjVersion"), 2);
        }
        return;
    }
    if (::geteuid() != 0) return;   // only root can give links to other users
    const uid_t user = testsupport::UnprivilegedUid(), other = 12345;
    const gid_t group = testsupport::UnprivilegedGid();
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
    for (const char* folder : {"mine", "shared", "open"}) ASSERT_EQ(::mkdir(PathOf(folder).c_str(), 0700), 0);
    ASSERT_EQ(::chmod(PathOf("shared").c_str(), 01777), 0);
    ASSERT_EQ(::chmod(PathOf("open").c_str(), 0777), 0);
    ASSERT_EQ(::chown(PathOf("mine").c_str(), user, group), 0);
    const std::string target = SavedFile("mine/cable.olts", 1);
    ASSERT_EQ(::chown(target.c_str(), user, group), 0);
    const std::string rootOnly = SavedFile("root-only.olts", 1);
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string to;
        uid_t owner;
    } links[] = {
        {"shared/theirs.olts", target, other},
        {"shared/their-folder", PathOf("mine"), other},
        {"shared/ours-to-theirs.olts", PathOf("shared/theirs.olts"), user},
        {"shared/ours.olts", target, user},
        {"shared/roots.olts", target, 0},
        {"open/theirs.olts", target, other},
        {"shared/to-root-only.olts", rootOnly, other},
    };
    for (const auto& l : links) {
        ASSERT_EQ(::symlink(l.to.c_str(), PathOf(l.name).c_str()), 0) << l.name;
        ASSERT_EQ(::lchown(PathOf(l.name).c_str(), l.owner, l.owner == 0 ? 0 : group), 0) << l.name;
    }

    // Root saving to a name another user planted in the shared folder.
    const std::string rootOnlyBefore = ReadAll(rootOnly);
    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 3), S_OK);
    EXPECT_EQ(Save(rf, PathOf("shared/to-root-only.olts")), kNoPermission);
    EXPECT_EQ(Load(rf, PathOf("shared/to-root-only.olts")), kOpen);
    EXPECT_TRUE(ReadAll(rootOnly) == rootOnlyBefore);

    testsupport::ChildOptions options;
    options.role = "user";
    options.unprivileged = true;
    options.env.push_back(std::string(kDirEnv) + "=" + m_dir);
    const pid_t pid = testsupport::StartChild(options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testsupport::WaitChild(pid), 0);
    for (const auto& l : links) {
        SCOPED_TRACE(l.name);
        EXPECT_TRUE(std::filesystem::is_symlink(PathOf(l.name)));
        EXPECT_EQ(std::filesystem::read_symlink(PathOf(l.name)).string(), l.to);
    }
    EXPECT_EQ(FolderEntries(PathOf("shared")).size(), 6u) << "nothing new in the shared folder";
}

// A group's folders: in its sticky ones (1770, 3770) a member's link or file is another user's as
// in /tmp (their link not followed, their file not replaced); in its folder without the sticky
// bit (2770) a member's link may be read through, but a save never goes through it. Root's
// private results file is never replaced, and nothing planted changes.
TEST_F(RegistryFileTest, AGroupMembersLinksAndFilesAreNotSavedThrough) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    const std::string secretBytes = ReadAll(SavedFile("secret-source.olts", 666));
    testsupport::PlantedFolder planted(m_dir, ".olts", secretBytes);
    const std::string before = planted.Fingerprint();
    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 2), S_OK);
    auto reader = Create();
    for (const auto& p : planted.Things()) {
        if (p.path.find("/group") == std::string::npos) continue;   // the shared folder's: tested above
        SCOPED_TRACE(p.what);
        EXPECT_EQ(Save(rf, p.path), kNoPermission);
        if (p.kind == testsupport::PlantedThing::Kind::LinkToPrivate) { EXPECT_EQ(Load(reader, p.path), kOpen); }
    }
    for (const auto& p : planted.OpenGroupLinks()) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(Save(rf, p.path), kNoPermission);
        EXPECT_EQ(Load(reader, p.path), S_OK);
    }
    EXPECT_EQ(planted.Fingerprint(), before);
    EXPECT_TRUE(ReadAll(planted.SecretFile()) == secretBytes);
}

// Names another user plants in a shared folder (open to all and sticky, as /tmp) before a save
// of ours: a file that belongs neither to the saver nor to the folder's owner is neither
// replaced nor written, whatever leads to it (the new file would be theirs, with what we wrote
// in it), and the clean-up of stale temporary files leaves other users' files alone. Files of
// other users can only be made by root (CI runs as root).
TEST_F(RegistryFileTest, AnotherUsersFileInASharedFolderIsNotTakenOver) {
    if (::geteuid() != 0) return;
    const uid_t other = 12345;
    const gid_t group = 12346;
    ASSERT_EQ(::mkdir(PathOf("shared").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(PathOf("shared").c_str(), 01777), 0);
    const std::string rootOnly = SavedFile("root-only.olts", 666);
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0600), 0);
    const std::string theirs = SavedFile("shared/their-own.olts", 1);
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    ASSERT_EQ(::chown(theirs.c_str(), other, group), 0);
    ASSERT_EQ(::link(theirs.c_str(), PathOf("shared/hard-link.olts").c_str()), 0);
    ASSERT_EQ(::symlink(rootOnly.c_str(), PathOf("shared/link.olts").c_str()), 0);
    ASSERT_EQ(::mkfifo(PathOf("shared/fifo.olts").c_str(), 0666), 0);
    const char* const temporaries[] = {"shared/.olts-tmp-0123456789abcdef", "shared/.doc.olts.tmp-fedcba9876543210"};
    for (const char* t : temporaries) {
        std::ofstream(PathOf(t)) << "theirs";
        ASSERT_EQ(::chown(PathOf(t).c_str(), other, group), 0);
    }
    for (const char* name : {"shared/link.olts", "shared/fifo.olts"})
        ASSERT_EQ(::lchown(PathOf(name).c_str(), other, group), 0);
    auto attributes = [&](const std::string& name) {
        struct stat st {};
        EXPECT_EQ(::lstat(PathOf(name).c_str(), &st), 0) << name;
        return std::make_tuple(st.st_ino, st.st_uid, st.st_mode, st.st_nlink);
    };
    const struct {
        const char* what;
        const char* name;
        HRESULT load;   // reading another user's file is no harm
        int write;      // a plain write's refusal
        HRESULT save;   // the save's, said as the plain write's
    } planted[] = {
        {"their own file", "shared/their-own.olts", S_OK, EACCES, kNoPermission},
        {"a hard link to their file", "shared/hard-link.olts", S_OK, EACCES, kNoPermission},
        {"their link to root's file", "shared/link.olts", kOpen, EACCES, kNoPermission},
        {"their FIFO", "shared/fifo.olts", kOpen, sys::kNotRegularFile, kNotAFile},
    };
    std::vector<std::pair<std::string, decltype(attributes(""))>> before;
    for (const auto& p : planted) before.emplace_back(p.name, attributes(p.name));
    const std::string theirBytes = ReadAll(theirs), rootOnlyBytes = ReadAll(rootOnly);

    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 2), S_OK);
    auto reader = Create();
    for (const auto& p : planted) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(Save(rf, PathOf(p.name)), p.save);
        {
            sys::LentFileLock lent{sys::FileLock()};   // asks for the file's lock after the save
            EXPECT_EQ(rf->SaveFile(Bstr::FromUtf8(PathOf(p.name)), lent.Token()), p.save) << "with the lock";
            EXPECT_FALSE(lent.Reclaim().Held());
        }
        EXPECT_EQ(Load(reader, PathOf(p.name)), p.load);
        // An export replaces a file as a program that opens it for writing would: refused too.
        sys::AtomicWriteOptions asExport;
        asExport.asOpenForWriting = true;
        EXPECT_EQ(sys::WriteFileAtomic(PathOf(p.name), "export", asExport), p.write);
        EXPECT_EQ(sys::WriteFileAtomic(PathOf(p.name), "settings"), p.write);
    }
    for (const auto& [name, attrs] : before) EXPECT_EQ(attributes(name), attrs) << name;
    EXPECT_TRUE(ReadAll(theirs) == theirBytes);
    EXPECT_TRUE(ReadAll(rootOnly) == rootOnlyBytes);

    // The saver's own files there are saved as ever, and the clean-up that comes with a save
    // leaves the other user's files that look like temporary files of ours.
    EXPECT_EQ(Save(rf, PathOf("shared/doc.olts")), S_OK);
    EXPECT_EQ(Save(rf, PathOf("shared/doc.olts")), S_OK);
    for (const char* t : temporaries) EXPECT_EQ(ReadAll(PathOf(t)), "theirs") << t;
    EXPECT_EQ(FolderEntries(PathOf("shared")).size(), 7u);
}

// Another user races the shared folder while we load and save: it keeps exchanging the name of
// its own results file with its own link to a file only root may read, and a folder of its own
// on the path with its link to a folder only root may enter. Whenever the exchange falls, not
// one load reads root's file and not one save (results file or export) writes into root's
// folder. The other user runs until our loops have done their count.
TEST_F(RegistryFileTest, AnotherUserRacingTheSharedFolderNeverLeadsUsToOurPrivateFiles) {
    const char* const kDirEnv = "OLTS_TEST_DIR";
    const std::string stopName = "stop", readyName = "ready";
    if (testsupport::ChildRole() == "other user") {
        const std::string dir = std::getenv(kDirEnv);
        const std::string shared = dir + "/shared";
        auto rf = Create();
        ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 1), S_OK);
        ASSERT_EQ(Save(rf, shared + "/cable.olts"), S_OK);
        ASSERT_EQ(::symlink((dir + "/private/secret.olts").c_str(), (shared + "/swap.olts").c_str()), 0);
        ASSERT_EQ(::mkdir((shared + "/work").c_str(), 0777), 0);
        ASSERT_EQ(::chmod((shared + "/work").c_str(), 0777), 0);
        ASSERT_EQ(::symlink((dir + "/private").c_str(), (shared + "/swap-work").c_str()), 0);
        const std::pair<const char*, const char*> exchanged[] = {{"/cable.olts", "/swap.olts"}, {"/work", "/swap-work"}};
        for (long round = 0;; ++round) {
            for (const auto& [a, b] : exchanged) {
                if (::renameat2(AT_FDCWD, (shared + a).c_str(), AT_FDCWD, (shared + b).c_str(), RENAME_EXCHANGE) != 0) {
                    ADD_FAILURE() << "cannot exchange " << a << " and " << b << ": errno " << errno;
                    return;
                }
            }
            if (round == 0) std::ofstream(shared + "/" + readyName) << "racing";
            if (round % 16 == 0 && ::access((dir + "/" + stopName).c_str(), F_OK) == 0) break;
        }
        return;
    }
    if (::geteuid() != 0) return;   // the other user must be another user
    long rounds = 1000;
    if (const char* r = std::getenv("OLTS_RACE_ROUNDS")) rounds = std::atol(r);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(PathOf("shared").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(PathOf("shared").c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(PathOf("private").c_str(), 0700), 0);
    const std::string secret = SavedFile("private/secret.olts", 666);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string secretBytes = ReadAll(secret);

    testsupport::ChildOptions options;
    options.role = "other user";
    options.unprivileged = true;
    options.env.push_back(std::string(kDirEnv) + "=" + m_dir);
    const pid_t pid = testsupport::StartChild(options);
    ASSERT_GT(pid, 0);
    // The other user stops once our loops are done, or this test ends early.
    struct Stop {
        std::string path;
        ~Stop() { std::ofstream(path) << "stop"; }
    } stop{PathOf(stopName)};
    // The race starts once the other user is exchanging names.
    for (int i = 0; ::access(PathOf("shared/" + readyName).c_str(), F_OK) != 0; ++i) {
        int code = 0;
        if (sys::WaitProcess(pid, 0, code)) FAIL() << "the other user ended before racing: " << code;
        ASSERT_LT(i, 60000) << "the other user never started";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 2), S_OK);
    auto reader = Create();
    sys::AtomicWriteOptions asExport;
    asExport.asOpenForWriting = true;
    long secretsRead = 0, loaded = 0, saved = 0, exported = 0;
    for (long i = 0; i < rounds; ++i) {
        for (const char* name : {"shared/cable.olts", "shared/work/cable.olts"}) {
            if (Load(reader, PathOf(name)) == S_OK) {
                ++loaded;
                if (ReadLong(reader, u"OLTS7740", u"ObjVersion") == 666) ++secretsRead;
            }
        }
        saved += Save(rf, PathOf("shared/cable.olts")) == S_OK;
        saved += Save(rf, PathOf("shared/work/cable.olts")) == S_OK;
        exported += sys::WriteFileAtomic(PathOf("shared/work/export.txt"), "export", asExport) == 0;
    }
    std::ofstream(PathOf(stopName)) << "stop";
    EXPECT_EQ(testsupport::WaitChild(pid), 0);
    std::cout << rounds << " rounds: " << loaded << " loads, " << saved << " saves, " << exported
              << " exports succeeded\n";

    EXPECT_EQ(secretsRead, 0) << "loads that read root's file through the other user's link";
    EXPECT_TRUE(ReadAll(secret) == secretBytes);
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(FolderEntries(PathOf("private")), std::vector<std::string>{"secret.olts"})
        << "a save wrote into root's folder";
}

// Root may write any file and folder: this runs as an ordinary user.
TEST_F(RegistryFileTest, SaveIntoAReadOnlyFolderOrFileFailsAndKeepsTheOldFile) {
    if (testsupport::RanRestUnprivileged()) return;
    ASSERT_NE(::geteuid(), 0u);
    const std::string path = SavedFile("cable.olts", 1);
    const std::string before = ReadAll(path);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0555), 0);
    auto rf = Create();
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 2), S_OK);
    EXPECT_EQ(Save(rf, path), kNoPermission);
    EXPECT_EQ(Save(rf, PathOf("new.olts")), kNoPermission);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0700), 0);
    EXPECT_TRUE(ReadAll(path) == before);
    EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"cable.olts"});

    // A file its owner made read-only is not replaced either.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(Save(rf, path), kNoPermission);
    EXPECT_TRUE(ReadAll(path) == before);
    auto reader = Create();
    EXPECT_EQ(Load(reader, path), S_OK);   // but it reads
}

// A FIFO put under the file's name at any moment: a load never opens by name what it checked
// before under that name (a FIFO opened so waits for a writer forever, holding the object).
TEST_F(RegistryFileTest, AFifoSwappedUnderTheNameIsNeverWaitedFor) {
    const char* const kPathEnv = "OLTS_RACED_FILE";
    if (testsupport::ChildRole() == "loader") {
        const std::string path = std::getenv(kPathEnv);
        auto rf = Create();
        for (int i = 0; i < 300; ++i) {
            const HRESULT hr = Load(rf, path);
            if (hr != S_OK && hr != kOpen) ADD_FAILURE() << "load " << i << ": " << std::hex << hr;
        }
        return;
    }
    const std::string path = SavedFile("cable.olts", 1);
    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testsupport::ChildOptions loader;
    loader.role = "loader";
    loader.env.push_back(std::string(kPathEnv) + "=" + path);
    const pid_t pid = testsupport::StartChild(loader);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testsupport::ExchangeNamesWhileChildRuns(path, fifo, pid, std::chrono::seconds(20)), 0);
}

// ---------------------------------------------------------------------------------------
// Advisory locks of other holders in this process.

TEST_F(RegistryFileTest, LocksOfOtherHoldersAreHonouredAndKept) {
    const std::string path = SavedFile("cable.olts", 1);
    auto rf = Create();

    {
        sys::FileLock exclusive;
        ASSERT_TRUE(exclusive.TryLock(path, sys::FileLock::Mode::Exclusive));
        EXPECT_EQ(Load(rf, path), kOpen);
        EXPECT_EQ(Save(rf, path), kSharing);
        sys::FileLock probe;
        EXPECT_FALSE(probe.TryLock(path, sys::FileLock::Mode::Shared));   // still held
    }
    {
        // A shared holder lets a load through, and keeps its lock after the load has
        // closed its own descriptor of the same file.
        sys::FileLock shared;
        ASSERT_TRUE(shared.TryLock(path, sys::FileLock::Mode::Shared));
        EXPECT_EQ(Load(rf, path), S_OK);
        sys::FileLock probe;
        EXPECT_FALSE(probe.TryLock(path, sys::FileLock::Mode::Exclusive));
    }
    // After a save, a lock taken again by name holds the new file.
    ASSERT_EQ(Save(rf, path), S_OK);
    sys::FileLock again;
    ASSERT_TRUE(again.TryLock(path, sys::FileLock::Mode::Exclusive));
    struct stat held {}, named {};
    ASSERT_EQ(::fstat(again.Fd(), &held), 0);
    ASSERT_EQ(::stat(path.c_str(), &named), 0);
    EXPECT_EQ(held.st_ino, named.st_ino);
    EXPECT_EQ(Save(rf, path), kSharing);
}

// A caller's lock handed over through the second argument of LoadFile and SaveFile (a token of
// sys::LentFileLock): the load reads through it, the save replaces the file under it and hands
// back the lock on the new file, so that nobody else can take the file at any moment.
TEST_F(RegistryFileTest, AHandedOverLockIsKeptAcrossLoadAndSave) {
    const std::string path = SavedFile("cable.olts", 1);
    auto inode = [](int fd) {
        struct stat st {};
        EXPECT_EQ(::fstat(fd, &st), 0);
        return st.st_ino;
    };
    auto named = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_ino;
    };
    auto takenByOthers = [&] {
        sys::FileLock probe;
        return !probe.TryLock(path, sys::FileLock::Mode::Shared);
    };
    sys::FileLock held;
    ASSERT_TRUE(held.TryLock(path, sys::FileLock::Mode::Exclusive));
    auto rf = Create();
    {
        sys::LentFileLock lent(std::move(held));
        EXPECT_EQ(rf->LoadFile(Bstr::FromUtf8(path), lent.Token()), S_OK);
        held = lent.Reclaim();
    }
    ASSERT_TRUE(held.Held());
    EXPECT_EQ(ReadLong(rf, u"OLTS7740", u"ObjVersion"), 1);
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"ObjVersion"), 2), S_OK);
    {
        sys::LentFileLock lent(std::move(held));
        EXPECT_EQ(rf->SaveFile(Bstr::FromUtf8(path), lent.Token()), S_OK);
        held = lent.Reclaim();
    }
    ASSERT_TRUE(held.Held());
    EXPECT_EQ(inode(held.Fd()), named());   // the new file, locked
    EXPECT_TRUE(takenByOthers());
    EXPECT_EQ(Load(rf, path), kOpen);

    // A lock that is no longer on the file the name leads to (someone replaced the file
    // without honouring it) is refused.
    WriteAll(PathOf("other.olts"), ReadAll(path));
    ASSERT_EQ(::rename(PathOf("other.olts").c_str(), path.c_str()), 0);
    for (bool save : {false, true}) {
        sys::LentFileLock lent(std::move(held));
        const Bstr name = Bstr::FromUtf8(path);
        EXPECT_EQ(save ? rf->SaveFile(name, lent.Token()) : rf->LoadFile(name, lent.Token()), save ? kSharing : kOpen);
        EXPECT_EQ(rf->LoadFile(name, lent.Token()), E_INVALIDARG);   // a token serves one call
        held = lent.Reclaim();
    }
    EXPECT_NE(inode(held.Fd()), named());
    held.Unlock();

    // An empty lock handed over comes back holding the file, exclusively.
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "load");
        sys::LentFileLock lent{sys::FileLock()};
        const Bstr name = Bstr::FromUtf8(path);
        EXPECT_EQ(save ? rf->SaveFile(name, lent.Token()) : rf->LoadFile(name, lent.Token()), S_OK);
        sys::FileLock back = lent.Reclaim();
        ASSERT_TRUE(back.Held());
        EXPECT_EQ(inode(back.Fd()), named());
        EXPECT_TRUE(takenByOthers());
    }

    // A token that names no lock lent; -1 and 0 hand over nothing.
    EXPECT_EQ(rf->LoadFile(Bstr::FromUtf8(path), 12345), E_INVALIDARG);
    EXPECT_EQ(rf->SaveFile(Bstr::FromUtf8(path), 12345), E_INVALIDARG);
    EXPECT_EQ(rf->LoadFile(Bstr::FromUtf8(path), -1), S_OK);
    EXPECT_EQ(rf->SaveFile(Bstr::FromUtf8(path), 0), S_OK);
    EXPECT_FALSE(takenByOthers());
}

// ---------------------------------------------------------------------------------------
// The object as a whole: registration, late binding, threads, a results-sized tree.

TEST_F(RegistryFileTest, RegisteredByProgIdAndCallableByName) {
    for (const char16_t* progId : {u"QuorvelRegistryFileFormat.RegistryFile", u"QuorvelRegistryFileFormat.RegistryFile.1"}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_QuorvelRegistryFileFormat);
    }
    auto rf = Create();
    ComPtr<ISupportErrorInfo> sei;
    ASSERT_EQ(rf.As(sei), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IRegistryFile), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

    ComPtr<IDispatch> disp;
    ASSERT_EQ(rf.As(disp), S_OK);
    std::vector<com::Variant> args{com::Variant(Bstr(u"OLTS7740")), com::Variant(Bstr(u"Marker")),
                                   com::Variant(std::bit_cast<double>(kMarkerNaN))};
    ASSERT_EQ(com::InvokeByName(disp.Get(), u"WriteDouble", DISPATCH_METHOD, args), S_OK);
    args = {com::Variant(Bstr(u"OLTS7740")), com::Variant(Bstr(u"Marker")), com::Variant(0.0)};
    com::Variant result;
    ASSERT_EQ(com::InvokeByName(disp.Get(), u"ReadDouble", DISPATCH_METHOD, args, &result), S_OK);
    ASSERT_EQ(result.vt, VT_R8);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(result.dblVal), kMarkerNaN);

    VARIANT name, type, found;
    VariantInit(&name);
    VariantInit(&type);
    VariantInit(&found);
    args = {com::Variant(Bstr(u"olts7740")), com::Variant(LONG{0}), com::ByRef(name), com::ByRef(type), com::ByRef(found)};
    ASSERT_EQ(com::InvokeByName(disp.Get(), u"InfoComponentGet", DISPATCH_METHOD, args), S_OK);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(U16(name.bstrVal), u"OLTS7740");
    EXPECT_EQ(found.boolVal, VARIANT_TRUE);
    VariantClear(&name);
    DISPID id = 0;
    EXPECT_EQ(com::GetDispId(disp.Get(), u"ReservedSlot9", id), DISP_E_UNKNOWNNAME);
}

TEST_F(RegistryFileTest, OneObjectUsedFromSeveralThreads) {
    auto rf = Create();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&rf, t] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            const Bstr path = B(u"Thread\\" + com::Utf8ToUtf16(std::to_string(t)));
            for (int i = 0; i < 250; ++i) {
                const Bstr tag = B(u"V" + com::Utf8ToUtf16(std::to_string(i)));
                rf->WriteLong(path, tag, t * 1000 + i);
                LONG v = -1;
                rf->ReadLong(path, tag, -1, &v);
                EXPECT_EQ(v, t * 1000 + i);
            }
            CoUninitialize();
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(ReadLong(rf, u"Thread\\" + com::Utf8ToUtf16(std::to_string(t)), u"V249"), t * 1000 + 249);
}

TEST_F(RegistryFileTest, ResultsFileOfTwoThousandFibreTests) {
    auto rf = Create();
    const std::string results(1320, '\x5A');
    com::SafeArray bytes = ByteArray(results);
    ASSERT_EQ(rf->WriteLong(B(u"OLTS7740"), B(u"FiberTestQuantity"), 2000), S_OK);
    for (int i = 0; i < 2000; ++i) {
        const Bstr path = B(u"OLTS7740\\FiberTests\\" + com::Utf8ToUtf16(std::to_string(i)));
        ASSERT_EQ(rf->WriteLong(path, B(u"ObjVersion"), 3), S_OK);
        for (const char16_t* tag : {u"ResultQuantity", u"BranchCfg", u"Type", u"ReferenceState", u"RequestedTest",
                                    u"ReferenceType", u"Version", u"BurstPerFrame", u"CyclesPerBurst"})
            ASSERT_EQ(rf->WriteLong(path, B(tag), i), S_OK);
        for (const char16_t* tag : {u"TemperatureA", u"TemperatureB", u"DeltaTimer", u"Date"})
            ASSERT_EQ(rf->WriteDouble(path, B(tag), i * 0.5), S_OK);
        ASSERT_EQ(rf->WriteBSTR(path, B(u"FiberId"), B(u"F" + com::Utf8ToUtf16(std::to_string(i)))), S_OK);
        ASSERT_EQ(rf->WriteBytes(path, B(u"Results"), bytes.Get()), S_OK);
    }
    const std::string path = PathOf("big.olts");
    ASSERT_EQ(Save(rf, path), S_OK);
    auto reader = Create();
    ASSERT_EQ(Load(reader, path), S_OK);
    EXPECT_EQ(ReadLong(reader, u"OLTS7740", u"FiberTestQuantity"), 2000);
    for (int i : {0, 999, 1999}) {
        const std::u16string p = u"OLTS7740\\FiberTests\\" + com::Utf8ToUtf16(std::to_string(i));
        EXPECT_EQ(ReadLong(reader, p, u"CyclesPerBurst"), i);
        com::SafeArray back;
        ASSERT_EQ(reader->ReadBytes(B(p), B(u"Results"), &back), S_OK);
        EXPECT_TRUE(ArrayBytes(back.Get()) == results);
    }
}

}  // namespace
