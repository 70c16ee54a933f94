// Results files read and written through TesselBypass and the real registry-file component: a
// cable saved by the first version of the file's format loads as it was written, and a count of
// fibre tests with nothing stored behind it loads default fibre tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cable_test_helpers.h"
#include "com/bstr.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "registryfile/registryfile.h"
#include "tallyworks/tallyworks.h"

namespace {

namespace fs = std::filesystem;
using namespace cabletest;

// Binary mode keeps the bytes as stored, which the version check and the whole-file comparison
// need. A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The cable of tests/data/cable-v1.olts, which the first version of the writer saved from a
// cable made exactly so: every node of a results file, texts, a threshold set of two items and
// two fibre tests of four records, with its dates set so that nothing depends on the clock.
com::ComPtr<ICable> GoldenCable() {
    // The checks in this function are EXPECT because ASSERT cannot be used in a function that
    // returns a value; a failed setter is reported and the building goes on.
    auto cable = NewCable();
    // The parts are never handed back to the cable: setting a property on one is expected to
    // change the cable itself. A value changed below no longer matches cable-v1.olts, and the byte
    // comparison then fails.
    const Parts p = PartsOf(cable.Get());
    EXPECT_EQ(p.jobInformation->put_JobId(com::Bstr(u"JOB-17")), S_OK);
    // A DATE counts days, with the time of day as the fraction, so .5 is noon.
    EXPECT_EQ(p.jobInformation->put_TestDate(45000.5), S_OK);
    EXPECT_EQ(p.jobInformation->put_Contractor(com::Bstr(u"Fibres du Nord")), S_OK);
    // The accented letter takes the text beyond ASCII, and the loading test reads this very field
    // back.
    EXPECT_EQ(p.jobInformation->put_Customer(com::Bstr(u"Ville de Lyon \u00e9")), S_OK);
    EXPECT_EQ(p.jobInformation->put_OperatorA(com::Bstr(u"Ana")), S_OK);
    EXPECT_EQ(p.jobInformation->put_UnitB(com::Bstr(u"OLTS-2")), S_OK);
    EXPECT_EQ(p.jobInformation->put_CustomTitle3(com::Bstr(u"Lot")), S_OK);
    EXPECT_EQ(p.jobInformation->put_CustomField3(com::Bstr(u"7")), S_OK);
    EXPECT_EQ(p.cableInformation->put_CableId(com::Bstr(u"C-042")), S_OK);
    EXPECT_EQ(p.cableInformation->put_LocationA(com::Bstr(u"Rack 3")), S_OK);
    EXPECT_EQ(p.cableInformation->put_LocationB(com::Bstr(u"Pole 7")), S_OK);
    EXPECT_EQ(p.cableInformation->put_Comment(com::Bstr(u"Golden file")), S_OK);
    EXPECT_EQ(p.fiberInformation->put_Type(2), S_OK);
    EXPECT_EQ(p.fiberInformation->put_Detail(5), S_OK);
    EXPECT_EQ(p.fiberInformation->put_Ior(1.4682), S_OK);
    EXPECT_EQ(p.threshold->put_Title(com::Bstr(u"Acceptance")), S_OK);
    EXPECT_EQ(p.threshold->put_ThresholdPerLength(VARIANT_TRUE), S_OK);
    // In metres, so 1310 nm and 1550 nm. The threshold items and the test records share them.
    const double wavelengths[] = {1.31e-6, 1.55e-6};
    for (int i = 0; i < 2; ++i) {
        com::ComPtr<IThresholdValues> v;
        EXPECT_EQ(p.threshold->NewWavelengthThreshold(&v), S_OK);
        EXPECT_EQ(v->put_Wavelength(wavelengths[i]), S_OK);
        // The items differ by index: the first gets 0.5 and an ORL of 1e-3, the second 1.5 and
        // 2e-3, so swapped items would show.
        EXPECT_EQ(v->put_InsertionLoss(0.5 + i), S_OK);
        EXPECT_EQ(v->put_Orl(1e-3 * (i + 1)), S_OK);
        EXPECT_EQ(v->put_Power(1e-5), S_OK);
        com::ComPtr<IThresholdValues2> v2;
        // A second interface of the same item, so this value lands beside those set through `v`.
        EXPECT_EQ(v.As(v2), S_OK);
        EXPECT_EQ(v2->put_ReferencedPower(2e-4), S_OK);
    }
    for (int n = 0; n < 2; ++n) {
        com::ComPtr<IFiberTest> test;
        EXPECT_EQ(cable->NewFiberTest(&test), S_OK);
        com::ComPtr<IResult2> result;
        // The records are added through the test's own IResult2, so they belong to this fibre
        // test.
        EXPECT_EQ(test.As(result), S_OK);
        EXPECT_EQ(test->put_FiberId(com::Bstr(n == 0 ? u"F-001" : u"F-002")), S_OK);
        if (n == 1) {
            EXPECT_EQ(test->put_Comment(com::Bstr(u"Splice at 3 km")), S_OK);
        }
        EXPECT_EQ(test->put_Type(n == 0 ? ETYPE_BISWEEP_TEST : ETYPE_IL_TEST), S_OK);
        // 45001.25 and 45002.25: six in the morning on two successive days.
        EXPECT_EQ(test->put_Date(45001.25 + n), S_OK);
        EXPECT_EQ(test->put_TemperatureA(21.5), S_OK);
        EXPECT_EQ(test->put_MeanGroupDelay(4.9e-5), S_OK);
        EXPECT_EQ(test->put_CyclesPerBurst(5), S_OK);
        EXPECT_EQ(test->put_BurstPerFrame(2), S_OK);
        EXPECT_EQ(test->put_RequestedTest(0x03), S_OK);
        // Two directions by two wavelengths make the four records of each test. CreateNewResult
        // gives the index `k` that every later call for that record must use.
        for (LONG dir : {EDIR_A_TO_B, EDIR_B_TO_A}) {
            for (int i = 0; i < 2; ++i) {
                LONG k = 0;
                EXPECT_EQ(result->CreateNewResult(&k), S_OK);
                EXPECT_EQ(result->put_SourceWavelength(k, wavelengths[i]), S_OK);
                EXPECT_EQ(result->put_DisplayWavelength(k, wavelengths[i]), S_OK);
                EXPECT_EQ(result->put_Direction(k, dir), S_OK);
                EXPECT_EQ(result->SetPowerResult(k, 3e-4, 2e-4, 4e-4, 0x304, VARIANT_TRUE, VARIANT_TRUE), S_OK);
                // The last digits separate the two tests: 4e-4 in the first, 4.00001e-4 in the
                // second.
                EXPECT_EQ(result->SetInsertionLossBisweepResult(k, 1e-3, 4e-4 + 1e-9 * n, 0.9, VARIANT_TRUE, VARIANT_TRUE),
                          S_OK);
                EXPECT_EQ(result->SetOrlBisweepResult(k, 0.5, 1e-4 * (i + 1), 1e-6, 1.1, VARIANT_TRUE, VARIANT_TRUE), S_OK);
                // The index gives -2e-9 and then -1e-9, and the direction shifts that by 1e-10 per
                // unit, so signed values are stored too.
                EXPECT_EQ(result->SetGroupDelayResult(k, 1e-9 * (i - 2) + dir * 1e-10, VARIANT_TRUE, VARIANT_TRUE), S_OK);
            }
        }
    }
    return cable;
}

// Gives each test its own temporary directory and short calls for writing and reading a cable
// there.
class ResultsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/olts-resultsfile-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Every Write and Read gets a new object, so a read cannot lean on state left by an earlier
    // write.
    static com::ComPtr<ITesselBypass> Bypass() {
        com::ComPtr<ITesselBypass> p;
        EXPECT_EQ(com::CreateInstance<ITesselBypass>(CLSID_TesselBypass, &p), S_OK);
        return p;
    }
    static HRESULT Write(ICable* cable, const fs::path& file) {
        // Read must name the same root as Write, or it would look for the cable elsewhere in the
        // file. The temporary strings live until the call returns.
        return Bypass()->WriteData(com::Bstr::FromUtf8(file.string()), com::Bstr(kRoot), cable, VARIANT_FALSE);
    }
    static HRESULT Read(const fs::path& file, ICable* cable) {
        return Bypass()->ReadData(com::Bstr::FromUtf8(file.string()), com::Bstr(kRoot), cable, VARIANT_FALSE);
    }
    fs::path dir;
};

TEST_F(ResultsFile, ACableSavedByTheFirstVersionOfTheFormatLoadsAsItWasWritten) {
    const fs::path golden = fs::path(TALLYWORKS_TEST_DATA) / "cable-v1.olts";
    // Bytes 8 to 11 hold the format version, lowest byte first. The explicit length 4 is needed
    // because the literal contains zero bytes, which would otherwise end the string after one
    // character.
    ASSERT_EQ(ReadAll(golden).substr(8, 4), std::string("\x01\x00\x00\x00", 4)) << "a file of version 1";
    auto loaded = NewCable();
    ASSERT_EQ(Read(golden, loaded.Get()), S_OK);
    EXPECT_EQ(FiberIds(loaded.Get()), (std::vector<std::u16string>{u"F-001", u"F-002"}));
    // Item counts from 1, so this is the second test, the only one given a comment.
    EXPECT_EQ(TextOf(Item(loaded.Get(), 2).Get(), &IFiberTest::get_Comment), u"Splice at 3 km");
    LONG records = 0;
    ASSERT_EQ(Item(loaded.Get(), 1)->get_ResultCount(&records), S_OK);
    EXPECT_EQ(records, 4);
    EXPECT_EQ(TextOf(PartsOf(loaded.Get()).jobInformation.Get(), &IJobInformation::get_Customer), u"Ville de Lyon \u00e9");

    // Saved again (now as version 2), it is the very file that the same cable made afresh gives.
    const fs::path again = dir / "again.olts", fresh = dir / "fresh.olts";
    ASSERT_EQ(Write(loaded.Get(), again), S_OK);
    ASSERT_EQ(Write(GoldenCable().Get(), fresh), S_OK);
    const std::string a = ReadAll(again), b = ReadAll(fresh);
    EXPECT_EQ(a.substr(8, 4), std::string("\x02\x00\x00\x00", 4));
    // Comparing whole files covers the values not checked one by one above. EXPECT_TRUE keeps a
    // mismatch from printing both binary files.
    EXPECT_TRUE(a == b) << "the loaded cable holds every value the file was written from";
}

TEST_F(ResultsFile, ACountOfFibreTestsWithNothingBehindItLoadsDefaultFibreTests) {
    // A file holding the cable's count and nothing of its fibre tests.
    com::ComPtr<IRegistryFile> rf;
    // The file is built directly with the registry-file component, because saving a cable would
    // also store its fibre tests.
    ASSERT_EQ(com::CreateInstance<IRegistryFile>(CLSID_QuorvelRegistryFileFormat, &rf), S_OK);
    ASSERT_EQ(rf->WriteLong(com::Bstr(kRoot), com::Bstr(u"FiberTestQuantity"), 3), S_OK);
    const fs::path file = dir / "count.olts";
    ASSERT_EQ(rf->SaveFile(com::Bstr::FromUtf8(file.string()), 0), S_OK);

    auto cable = NewCable();
    // The cable starts with one test holding one record, so the load has to grow it to three tests
    // and also drop that record.
    AddTest(cable.Get(), ETYPE_IL_TEST, u"old", {{1.31e-6, ETYPE_IL}});
    ASSERT_EQ(Read(file, cable.Get()), S_OK);
    // Must hold before the loop, which fetches items 1 to 3.
    ASSERT_EQ(Count(cable.Get()), 3);
    for (LONG i = 1; i <= 3; ++i) {
        auto test = Item(cable.Get(), i);
        // Starting at -1 means a getter that leaves its output untouched cannot pass for the
        // expected 0.
        LONG type = -1, records = -1;
        ASSERT_EQ(test->get_Type(&type), S_OK);
        ASSERT_EQ(test->get_ResultCount(&records), S_OK);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(records, 0);
    }
    // Absent texts keep what the loading fibre test had: the first is the one the cable held.
    EXPECT_EQ(FiberIds(cable.Get()), (std::vector<std::u16string>{u"old", u"", u""}));
    // Loading replaced the type and records and added two tests, yet none of that may count as a
    // user's change.
    EXPECT_FALSE(IsModified(cable.Get()));
}

}  // namespace
