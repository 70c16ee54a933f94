// Save and Load of a fibre test's node: the tags, their order and values, the records as bytes
// (golden bytes made with Python's struct.pack('<20d', ...)), older stored versions, untrusted
// counts and sizes, failures, and a round trip through the real registry-file component when
// it is registered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fibertest_support.h"

namespace {

using namespace fibertest;

const std::u16string kPath = u"OLTS7740\\FiberTests\\0";

// The record that FillRecord makes, in stored order (Python):
//   struct.pack('<20d', 1.5502e-6, 1.55e-6, 1.0, 1.25e-3, 2.5e-9, 9.5e-4, 4.75e-4, 0.0, NM, 2e-3,
//               0.5, 13.0, 11.0, 0.91, 0.0, 0.93, -3.0, 1e-4, 2e-3, 770.0).hex()
const char kGoldenRecordHex[] =
    "8c98e5ec0e02ba3ecec9e6053301ba3e000000000000f03f7b14ae47e17a543f3a8c30e28e79253ec58f31772d214f3f"
    "c58f31772d213f3f0000000000000000010000000500f8fffca9f1d24d62603f000000000000e03f0000000000002a40"
    "00000000000026401f85eb51b81eed3f0000000000000000c3f5285c8fc2ed3f00000000000008c02d431cebe2361a3f"
    "fca9f1d24d62603f0000000000108840";

// The same record as 20 bit patterns, and a second record (all values distinct) for the older
// versions.
const std::vector<std::uint64_t> kRecord0 = {
    0x3EBA020EECE5988Cull, 0x3EBA013305E6C9CEull, 0x3FF0000000000000ull, 0x3F547AE147AE147Bull,
    0x3E25798EE2308C3Aull, 0x3F4F212D77318FC5ull, 0x3F3F212D77318FC5ull, 0x0000000000000000ull,
    0xFFF8000500000001ull, 0x3F60624DD2F1A9FCull, 0x3FE0000000000000ull, 0x402A000000000000ull,
    0x4026000000000000ull, 0x3FED1EB851EB851Full, 0x0000000000000000ull, 0x3FEDC28F5C28F5C3ull,
    0xC008000000000000ull, 0x3F1A36E2EB1C432Dull, 0x3F60624DD2F1A9FCull, 0x4088100000000000ull,
};
// struct.pack('<20d', 1.31e-6, 1.3e-6, 0.0, 2e-3, -1e-9, 1e-3, 5e-4, 1.5, 1e-5, 3e-3, 0.25, 15.0,
//             15.0, 0.5, 7e-4, 0.8, 200.0, 1e-3, 3e-3, 1283.0) read back as '<20Q'
const std::vector<std::uint64_t> kRecord1 = {
    0x3EB5FA683B7DAF83ull, 0x3EB5CF751DB94E6Bull, 0x0000000000000000ull, 0x3F60624DD2F1A9FCull,
    0xBE112E0BE826D695ull, 0x3F50624DD2F1A9FCull, 0x3F40624DD2F1A9FCull, 0x3FF8000000000000ull,
    0x3EE4F8B588E368F1ull, 0x3F689374BC6A7EFAull, 0x3FD0000000000000ull, 0x402E000000000000ull,
    0x402E000000000000ull, 0x3FE0000000000000ull, 0x3F46F0068DB8BAC7ull, 0x3FE999999999999Aull,
    0x4069000000000000ull, 0x3F50624DD2F1A9FCull, 0x3F689374BC6A7EFAull, 0x40940C0000000000ull,
};

std::vector<BYTE> FromHex(const char* hex) {
    std::vector<BYTE> bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2) bytes.push_back(static_cast<BYTE>(std::stoi(std::string(p, 2), nullptr, 16)));
    return bytes;
}

// Record 0 of the golden data, made through the interface.
void FillRecord(const Fiber& f) {
    LONG k = -1;
    ASSERT_EQ(f.result->CreateNewResult(&k), S_OK);
    ASSERT_EQ(f.result->put_DisplayWavelength(k, 1.5502e-6), S_OK);
    ASSERT_EQ(f.result->put_SourceWavelength(k, 1.55e-6), S_OK);
    ASSERT_EQ(f.result->put_Direction(k, EDIR_B_TO_A), S_OK);
    ASSERT_EQ(f.result->SetPowerResult(k, 1.25e-3, 1e-4, 2e-3, 0x302, T, T), S_OK);
    ASSERT_EQ(f.result->SetInsertionLossBisweepResult(k, 9.5e-4, 4.75e-4, 0.91, T, F), S_OK);
    ASSERT_EQ(f.result->SetOrlResult(k, 0.5, 2e-3, kNotMeasured, 0.93, F, T), S_OK);
    ASSERT_EQ(f.result->SetGroupDelayResult(k, 2.5e-9, T, T), S_OK);
    ASSERT_EQ(f.result->SetPhaseStandardDeviation(k, -3), S_OK);
}

void FillAttributes(const Fiber& f) {
    IFiberTest* t = f.test.Get();
    ASSERT_EQ(t->put_BranchCfg(2), S_OK);
    ASSERT_EQ(t->put_Type(ETYPE_BISWEEP_TEST), S_OK);
    ASSERT_EQ(t->put_TemperatureA(kNotMeasured), S_OK);
    ASSERT_EQ(t->put_TemperatureB(21.5), S_OK);
    ASSERT_EQ(t->put_DeltaTimer(0.125), S_OK);
    ASSERT_EQ(t->put_DelayRef(kInvalid), S_OK);
    ASSERT_EQ(t->put_Date(38353.5), S_OK);
    ASSERT_EQ(t->put_FiberId(com::Bstr(u"F-001")), S_OK);
    ASSERT_EQ(t->put_Comment(com::Bstr(u"spliced")), S_OK);
    ASSERT_EQ(t->put_MeanGroupDelay(4.9e-5), S_OK);
    ASSERT_EQ(t->put_FiberType(-1), S_OK);
    ASSERT_EQ(t->put_RequestedTest(0x83), S_OK);
    ASSERT_EQ(t->put_ReferenceType(4), S_OK);
    ASSERT_EQ(t->put_EmbeddedFileVersion(7), S_OK);
    ASSERT_EQ(t->put_BurstPerFrame(3), S_OK);
    ASSERT_EQ(t->put_CyclesPerBurst(9), S_OK);
    ASSERT_EQ(t->put_IsMeasure616(1), S_OK);
}

TEST(FiberTestPersistence, SaveWritesTheNode) {
    Fiber f = Fiber::Create();
    FillAttributes(f);
    FillRecord(f);
    ASSERT_TRUE(f.Modified());
    auto file = MemoryRegistryFile::Create();
    ASSERT_EQ(f.test->Save(com::Bstr(kPath), file.Get()), S_OK);
    EXPECT_FALSE(f.Modified());

    const std::vector<std::u16string> order = {
        u"ObjVersion", u"ResultQuantity", u"BranchCfg", u"Type", u"TemperatureA", u"TemperatureB", u"DeltaTimer",
        u"DelayRef", u"Date", u"FiberId", u"FiberComment", u"MeanGroupDelay", u"ReferenceState", u"RequestedTest",
        u"ReferenceType", u"Version", u"BurstPerFrame", u"CyclesPerBurst", u"IsMeasure616", u"Results"};
    EXPECT_EQ(file->TagsWritten(), order);
    using K = MemoryRegistryFile::Kind;
    struct Expect {
        const char16_t* tag;
        K kind;
        LONG number;
        std::uint64_t bits;
    };
    for (const Expect& e : {Expect{u"ObjVersion", K::Long, 3, 0}, Expect{u"ResultQuantity", K::Long, 1, 0},
                            Expect{u"BranchCfg", K::Long, 2, 0}, Expect{u"Type", K::Long, 1, 0},
                            Expect{u"TemperatureA", K::Double, 0, tallyworks::NotMeasuredMarker},
                            Expect{u"TemperatureB", K::Double, 0, Bits(21.5)},
                            Expect{u"DeltaTimer", K::Double, 0, Bits(0.125)},
                            Expect{u"DelayRef", K::Double, 0, tallyworks::InvalidValueMarker},
                            Expect{u"Date", K::Double, 0, Bits(38353.5)},
                            Expect{u"MeanGroupDelay", K::Double, 0, Bits(4.9e-5)},
                            Expect{u"ReferenceState", K::Long, -1, 0}, Expect{u"RequestedTest", K::Long, 0x83, 0},
                            Expect{u"ReferenceType", K::Long, 4, 0}, Expect{u"Version", K::Long, 7, 0},
                            Expect{u"BurstPerFrame", K::Long, 3, 0}, Expect{u"CyclesPerBurst", K::Long, 9, 0},
                            Expect{u"IsMeasure616", K::Long, 1, 0}}) {
        SCOPED_TRACE(com::Utf16ToUtf8(e.tag));
        const MemoryRegistryFile::Value* v = file->Find(kPath, e.tag);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->kind, e.kind);
        if (e.kind == K::Long) {
            EXPECT_EQ(v->number, e.number);
        } else {
            EXPECT_EQ(v->bits, e.bits);
        }
    }
    EXPECT_EQ(file->Find(kPath, u"FiberId")->text, u"F-001");
    EXPECT_EQ(file->Find(kPath, u"FiberComment")->text, u"spliced");
    EXPECT_EQ(file->Find(kPath, u"Results")->bytes, FromHex(kGoldenRecordHex));
}

// No record: "ResultQuantity" 0 and no "Results"; empty (or null) texts are not written.
TEST(FiberTestPersistence, SaveOfAnEmptyFiberTest) {
    for (bool nullTexts : {false, true}) {
        Fiber f = Fiber::Create();
        if (nullTexts) {
            ASSERT_EQ(f.test->put_FiberId(nullptr), S_OK);
            ASSERT_EQ(f.test->put_Comment(nullptr), S_OK);
        }
        auto file = MemoryRegistryFile::Create();
        ASSERT_EQ(f.test->Save(com::Bstr(kPath), file.Get()), S_OK);
        EXPECT_EQ(file->Find(kPath, u"ResultQuantity")->number, 0);
        EXPECT_EQ(file->Find(kPath, u"Results"), nullptr);
        EXPECT_EQ(file->Find(kPath, u"FiberId"), nullptr);
        EXPECT_EQ(file->Find(kPath, u"FiberComment"), nullptr);
        EXPECT_EQ(file->TagsWritten().size(), 17u);
    }
}

// A failing write ends Save with its code; what was written stays; the stamps do not move.
TEST(FiberTestPersistence, FailedSaveKeepsTheFiberTestModified) {
    for (HRESULT code : {MakeHResult(0xC5000003), E_FAIL}) {
        Fiber f = Fiber::Create();
        FillRecord(f);
        auto file = MemoryRegistryFile::Create();
        file->FailTag(u"Results", code);
        EXPECT_EQ(f.test->Save(com::Bstr(kPath), file.Get()), code);
        EXPECT_TRUE(f.Modified());
        EXPECT_EQ(file->TagsWritten().size(), 17u);   // every value before "Results" (no texts)
        EXPECT_NE(file->Find(kPath, u"IsMeasure616"), nullptr);
    }
}

// Save then Load into a fresh fibre test gives the same node again (markers keep their bits);
// the error texts are not saved; the loaded fibre test is not modified.
TEST(FiberTestPersistence, RoundTrip) {
    Fiber source = Fiber::Create();
    FillAttributes(source);
    FillRecord(source);
    double d;
    ASSERT_EQ(source.result->get_IlOffset(0, &d), kDataNotValid);   // an error text
    auto file = MemoryRegistryFile::Create();
    ASSERT_EQ(source.test->Save(com::Bstr(kPath), file.Get()), S_OK);

    Fiber loaded = Fiber::Create();
    ASSERT_EQ(loaded.test->put_Type(5), S_OK);
    ASSERT_EQ(loaded.test->Load(com::Bstr(kPath), file.Get()), S_OK);
    EXPECT_FALSE(loaded.Modified());
    EXPECT_TRUE(loaded.Errors().empty());
    EXPECT_EQ(SavedNode(loaded), SavedNode(source));
}

// Absent values take their defaults: numbers 0, "Date" the loading fibre test's modification
// stamp, the texts keep their current values.
TEST(FiberTestPersistence, LoadOfAnEmptyNodeTakesTheDefaults) {
    Fiber f = Fiber::Create();
    FillAttributes(f);
    FillRecord(f);
    auto file = MemoryRegistryFile::Create();
    ASSERT_EQ(f.test->Load(com::Bstr(u"Nowhere"), file.Get()), S_OK);
    EXPECT_FALSE(f.Modified());
    EXPECT_EQ(f.Count(), 0);
    LONG l = -1;
    for (auto get : {&IFiberTest::get_BranchCfg, &IFiberTest::get_Type, &IFiberTest::get_FiberType,
                     &IFiberTest::get_RequestedTest, &IFiberTest::get_ReferenceType, &IFiberTest::get_EmbeddedFileVersion,
                     &IFiberTest::get_BurstPerFrame, &IFiberTest::get_CyclesPerBurst, &IFiberTest::get_IsMeasure616}) {
        EXPECT_EQ((f.test.Get()->*get)(&l), S_OK);
        EXPECT_EQ(l, 0);
    }
    double d = -1;
    for (auto get : {&IFiberTest::get_TemperatureA, &IFiberTest::get_TemperatureB, &IFiberTest::get_DeltaTimer,
                     &IFiberTest::get_MeanGroupDelay, &IFiberTest::get_DelayRef}) {
        EXPECT_EQ((f.test.Get()->*get)(&d), S_OK);
        EXPECT_EQ(Bits(d), 0u);
    }
    DATE date = 0;
    EXPECT_EQ(f.test->get_Date(&date), S_OK);
    EXPECT_GT(date, 38353.5 + 3000);   // the modification stamp: recent, not the test date
    com::Bstr text;
    EXPECT_EQ(f.test->get_FiberId(&text), S_OK);
    EXPECT_EQ(text.View(), u"F-001");
    EXPECT_EQ(f.test->get_Comment(&text), S_OK);
    EXPECT_EQ(text.View(), u"spliced");
}

// Older stored versions: version 1 holds 17 doubles per record and no "IsMeasure616" (the
// fibre test keeps its own), version 2 holds 19; versions at or below 0 read like 1 but do read
// "IsMeasure616", versions above 3 like 3. What a version does not carry takes the defaults of
// a new record (0.0, 0.0 and resolution 5). Saving afterwards writes version 3.
TEST(FiberTestPersistence, LoadsOlderVersions) {
    struct Case {
        LONG version;
        std::size_t perRecord;
        bool readsIsMeasure616;
    };
    for (const Case& c : {Case{1, 17, false}, Case{2, 19, true}, Case{3, 20, true}, Case{0, 17, true},
                          Case{-2, 17, true}, Case{9, 20, true}}) {
        SCOPED_TRACE(c.version);
        std::vector<std::uint64_t> stored(kRecord0.begin(), kRecord0.begin() + c.perRecord);
        stored.insert(stored.end(), kRecord1.begin(), kRecord1.begin() + c.perRecord);
        auto file = MemoryRegistryFile::Create();
        file->SetLong(kPath, u"ObjVersion", c.version);
        file->SetLong(kPath, u"ResultQuantity", 2);
        file->SetLong(kPath, u"IsMeasure616", 0);
        file->SetBytes(kPath, u"Results", LittleEndian(stored));

        // The fibre test held records (with other ranges and resolutions) and IsMeasure616 1.
        Fiber f = Fiber::Create();
        for (int i = 0; i < 3; ++i) {
            const LONG k = f.AddRecord(1.55e-6, EDIR_A_TO_B);
            ASSERT_EQ(f.result->SetPowerResult(k, 1, 9, 9, 0x7F7, T, T), S_OK);
        }
        ASSERT_EQ(f.test->put_IsMeasure616(1), S_OK);
        ASSERT_EQ(f.test->Load(com::Bstr(kPath), file.Get()), S_OK);
        EXPECT_FALSE(f.Modified());
        LONG is616 = -1;
        ASSERT_EQ(f.test->get_IsMeasure616(&is616), S_OK);
        EXPECT_EQ(is616, c.readsIsMeasure616 ? 0 : 1);

        std::vector<std::uint64_t> expected;
        for (const std::vector<std::uint64_t>* r : {&kRecord0, &kRecord1}) {
            expected.insert(expected.end(), r->begin(), r->begin() + 17);
            expected.push_back(c.perRecord >= 19 ? (*r)[17] : 0);
            expected.push_back(c.perRecord >= 19 ? (*r)[18] : 0);
            expected.push_back(c.perRecord >= 20 ? (*r)[19] : Bits(5.0));
        }
        const auto node = SavedNode(f);
        EXPECT_EQ(node.at(u"ObjVersion").number, 3);
        EXPECT_EQ(node.at(u"ResultQuantity").number, 2);
        EXPECT_EQ(node.at(u"Results").bytes, LittleEndian(expected));
    }
}

// "ResultQuantity" 0 empties the records and reads no "Results".
TEST(FiberTestPersistence, LoadOfNoRecordsEmptiesTheList) {
    Fiber f = Fiber::Create();
    FillRecord(f);
    auto file = MemoryRegistryFile::Create();
    file->SetLong(kPath, u"ResultQuantity", 0);
    file->SetBytes(kPath, u"Results", LittleEndian(kRecord0));
    ASSERT_EQ(f.test->Load(com::Bstr(kPath), file.Get()), S_OK);
    EXPECT_EQ(f.Count(), 0);
    const std::vector<std::u16string> reads = file->TagsRead();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), u"Results"), 0);
}

// Counts and bytes from a file are not trusted. A count the bytes cannot hold, a negative or
// absurd count, missing or malformed bytes, or a failing read: Load fails and the fibre test
// stays exactly as it was (attributes, records, stamps).
TEST(FiberTestPersistence, UntrustedDataLeavesTheFiberTestAsItWas) {
    struct Case {
        const char* what;
        LONG version, quantity;
        std::size_t doubles;      // doubles of golden data stored as "Results" (~0: none)
        std::size_t extraBytes;   // odd bytes after them
        const char16_t* failTag;
        HRESULT expected;
    };
    constexpr std::size_t kNone = ~std::size_t{0};
    const HRESULT readError = MakeHResult(0xC5000002);
    const Case cases[] = {
        {"negative count", 3, -1, 20, 0, nullptr, kDataNotValid},
        {"one double short", 3, 2, 39, 7, nullptr, kDataNotValid},
        {"version 2 count of version 3 bytes", 2, 3, 40, 0, nullptr, kDataNotValid},
        {"absurd count", 3, 0x7FFFFFFF, 40, 0, nullptr, kDataNotValid},
        {"no bytes", 3, 1, kNone, 0, nullptr, kDataNotValid},
        {"empty bytes", 1, 1, 0, 0, nullptr, kDataNotValid},
        {"reading the bytes fails", 3, 1, 20, 0, u"Results", readError},
        {"reading an attribute fails", 3, 1, 20, 0, u"MeanGroupDelay", readError},
        {"reading the count fails", 3, 1, 20, 0, u"ResultQuantity", E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint64_t> golden = kRecord0;
        golden.insert(golden.end(), kRecord1.begin(), kRecord1.end());
        auto file = MemoryRegistryFile::Create();
        file->SetLong(kPath, u"ObjVersion", c.version);
        file->SetLong(kPath, u"ResultQuantity", c.quantity);
        file->SetLong(kPath, u"Type", 2);
        file->SetDouble(kPath, u"TemperatureA", 30.0);
        if (c.doubles != kNone) {
            std::vector<BYTE> bytes = LittleEndian(std::vector<std::uint64_t>(golden.begin(), golden.begin() + c.doubles));
            bytes.insert(bytes.end(), c.extraBytes, BYTE{0x5A});
            file->SetBytes(kPath, u"Results", bytes);
        }
        if (c.failTag) file->FailTag(c.failTag, c.expected);

        Fiber f = Fiber::Create();
        FillAttributes(f);
        FillRecord(f);
        const auto before = SavedNode(f);   // marks it saved
        ASSERT_EQ(f.test->put_Comment(com::Bstr(u"changed")), S_OK);
        ASSERT_EQ(f.test->put_Comment(com::Bstr(u"spliced")), S_OK);
        ASSERT_TRUE(f.Modified());

        EXPECT_EQ(f.test->Load(com::Bstr(kPath), file.Get()), c.expected);
        EXPECT_TRUE(f.Modified());
        EXPECT_EQ(SavedNode(f), before);
    }
    // Bytes left over after the records are ignored.
    auto file = MemoryRegistryFile::Create();
    file->SetLong(kPath, u"ResultQuantity", 1);
    std::vector<BYTE> bytes = LittleEndian(kRecord0);
    bytes.insert(bytes.end(), 13, BYTE{1});
    file->SetBytes(kPath, u"Results", bytes);
    Fiber f = Fiber::Create();
    ASSERT_EQ(f.test->Load(com::Bstr(kPath), file.Get()), S_OK);
    EXPECT_EQ(SavedNode(f).at(u"Results").bytes, LittleEndian(kRecord0));
}

// One round trip through the registry-file component and a real file, when the component is
// registered.
TEST(FiberTestPersistence, RoundTripThroughTheRegistryFileComponent) {
    com::ComPtr<IRegistryFile> writer;
    const HRESULT hr = CoCreateInstance(CLSID_QuorvelRegistryFileFormat, nullptr, CLSCTX_ALL, IRegistryFile::iid,
                                        writer.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) GTEST_SKIP() << "the registry-file component is not registered";

    Fiber source = Fiber::Create();
    FillAttributes(source);
    FillRecord(source);
    const LONG k = source.AddRecord(1.31e-6, EDIR_A_TO_B);
    ASSERT_EQ(source.result->SetInsertionLossResult(k, kNotMeasured, kInvalid, 0, 0, 0x201, T, T), S_OK);

    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("fibertest_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "roundtrip.olts";
    ASSERT_EQ(source.test->Save(com::Bstr(kPath), writer.Get()), S_OK);
    ASSERT_EQ(writer->SaveFile(com::Bstr::FromUtf8(file.string()), 0), S_OK);

    com::ComPtr<IRegistryFile> reader;
    ASSERT_EQ(CoCreateInstance(CLSID_QuorvelRegistryFileFormat, nullptr, CLSCTX_ALL, IRegistryFile::iid,
                               reader.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(reader->LoadFile(com::Bstr::FromUtf8(file.string()), -1), S_OK);
    Fiber loaded = Fiber::Create();
    ASSERT_EQ(loaded.test->Load(com::Bstr(kPath), reader.Get()), S_OK);
    EXPECT_FALSE(loaded.Modified());
    EXPECT_EQ(SavedNode(loaded), SavedNode(source));
    std::filesystem::remove_all(dir);
}

}  // namespace
