// The legacy-file reader, created by class identifier: files of each type written by the fixture
// writer are read into cables whose values are checked by their 64 bits against values computed
// with Python (math.pow(10, dB / 10), 1e-3 * math.pow(10, dBm / 10), exact fractions for the
// linear units), and the losses and ORLs as the exports write them; groups, dates, damaged files
// and the one process-wide reading of Ledgerio. Losses and ORLs are written as a file holds real
// readings: negative decibels (received or reflected over emitted).
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "FormatDataResult.h"
#include "LegacyFileWriter.h"
#include "Reader7716.h"
#include "ValueText.h"
#include "fw_support.h"
#include "ledgerio/ledgerio.h"
#include "tallyworks/wavelength.h"
#include "testsupport/planted.h"
#include "time_limit.h"
#include "unitconverter/metrand.h"

namespace QuorvelError {
void ReadTraceSwitch() noexcept;   // the error library's trace switch, read again
}

using com::ComPtr;
using ledgerio_fixture::LegacyFileContent;

namespace {

constexpr std::uint64_t kInvalid = 0xFFF8000000000001ull;
constexpr std::uint64_t kNotMeasured = 0xFFF8000500000001ull;
constexpr HRESULT kInvalidFileType = MakeHResult(0xC5200000);

std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// A loss or ORL ratio of the model as the exports write it in dB (a loss is a positive number);
// "NaN" for a marker, which the exports write as a word of their own.
std::string DbText(double ratio) {
    return std::isnan(ratio) ? "NaN" : formatworks::LossText(ratio, Metrand::EUNITS_dB, 2);
}

// An editor that keeps the cable of its last Edit.
class KeepingEditor final : public fwtest::TestObject<IEditor> {
public:
    static ComPtr<KeepingEditor> Create() { return ComPtr<KeepingEditor>::Attach(new KeepingEditor); }
    HRESULT get_FileName(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_FileName(BSTR) override { return E_NOTIMPL; }
    HRESULT put_EditSection(LONG) override { return E_NOTIMPL; }
    HRESULT put_Directory(BSTR) override { return E_NOTIMPL; }
    HRESULT Edit(ICable* cable) override {
        cable_ = cable;
        return S_OK;
    }
    ComPtr<ICable> cable_;
};

// One record of a fibre test, read through IResult.
struct Record {
    ComPtr<IResult> result;
    LONG key;
    double Get(HRESULT (IResult::*getter)(LONG, DOUBLE*)) const {
        double v = -1.0;
        EXPECT_EQ(S_OK, (result.Get()->*getter)(key, &v));
        return v;
    }
    // The field a getter writes even when it answers that the record holds no result of its kind
    // (the received power of an insertion-loss result, read through get_Power).
    double Field(HRESULT (IResult::*getter)(LONG, DOUBLE*)) const {
        double v = -1.0;
        (result.Get()->*getter)(key, &v);
        return v;
    }
    LONG Get(HRESULT (IResult::*getter)(LONG, LONG*)) const {
        LONG v = -1;
        EXPECT_EQ(S_OK, (result.Get()->*getter)(key, &v));
        return v;
    }
    bool Is(HRESULT (IResult::*getter)(LONG, VARIANT_BOOL*)) const {
        VARIANT_BOOL v = VARIANT_FALSE;
        EXPECT_EQ(S_OK, (result.Get()->*getter)(key, &v));
        return v == VARIANT_TRUE;
    }
};

LONG Count(ICable* cable) {
    LONG n = -1;
    EXPECT_EQ(S_OK, cable->get_Count(&n));
    return n;
}

ComPtr<IFiberTest> Fibre(ICable* cable, LONG position) {
    ComPtr<IFiberTest> test;
    EXPECT_EQ(S_OK, cable->get_Item(position, test.ReleaseAndGetAddressOf()));
    return test;
}

Record RecordOf(ICable* cable, LONG position, LONG key) {
    return {fwtest::As<IResult>(Fibre(cable, position)), key};
}

LONG ResultCount(ICable* cable, LONG position) {
    LONG n = -1;
    EXPECT_EQ(S_OK, Fibre(cable, position)->get_ResultCount(&n));
    return n;
}

// The text a getter gives, freed.
template <class Getter>
std::u16string TextOf(Getter get) {
    BSTR b = nullptr;
    EXPECT_EQ(S_OK, get(&b));
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return s;
}
#define TEXT_OF(object, getter) TextOf([&](BSTR* out) { return (object)->getter(out); })

// The internals, made in the test itself: no object of the server is made.
class LegacyReaderInternals : public testing::Test {
protected:
    fwtest::Com m_com;
    fwtest::TempFolder m_folder;
};

class LegacyReaderTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(fwtest::ServerIdle()); }

    std::string Write(const std::string& name, const LegacyFileContent& content) {
        const std::string path = m_folder.Path() + "/" + name;
        ledgerio_fixture::WriteFile(content, path);
        return path;
    }
    static ComPtr<IReader> NewReader(const std::string& path) {
        ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7716);
        EXPECT_EQ(S_OK, reader->put_FileName(com::Bstr::FromUtf8(path)));
        return reader;
    }
    // The cable IReader::Read builds from the file, or null with the failure in `hr`.
    ComPtr<ICable> Read(const std::string& path, HRESULT* hr = nullptr) {
        ComPtr<ICable> cable;
        const HRESULT result = NewReader(path)->Read(cable.ReleaseAndGetAddressOf());
        if (hr) *hr = result;
        else EXPECT_EQ(S_OK, result);
        return cable;
    }
    ComPtr<ICable> ReadContent(const LegacyFileContent& content) { return Read(Write("file.dat", content)); }

    fwtest::Com m_com;
    fwtest::TempFolder m_folder;
};

LegacyFileContent Content(std::int32_t fileType, std::vector<std::vector<std::string>> lines) {
    LegacyFileContent s;
    s.fileType = fileType;
    s.lines = std::move(lines);
    return s;
}

}  // namespace

TEST_F(LegacyReaderTest, JobAndCableInformationComeFromTheFile) {
    LegacyFileContent s = Content(205, {});
    const char* const names[] = {"job", "company", "customer", "reason", "serial A", "serial B", "model A",
                                 "model B", "user A", "user B", "cable code", "cable type", "cable id",
                                 "comments", "location A", "location B", "title 0", "title 1", "title 2",
                                 "title 3", "text 0", "text 1", "text 2", "text 3"};
    for (int i = 0; i < ledgerio_fixture::HeaderTextCount; ++i) s.texts[i] = names[i];
    s.texts[ledgerio_fixture::Comments] = "\xC3\xA9t\xC3\xA9";   // narrow text in the ANSI code page (UTF-8)
    s.texts[ledgerio_fixture::LocationB] = "";
    const ComPtr<ICable> cable = ReadContent(s);

    ComPtr<IJobInformation> job;
    ASSERT_EQ(S_OK, cable->get_JobInformation(job.ReleaseAndGetAddressOf()));
    EXPECT_EQ(u"job", TEXT_OF(job, get_JobId));
    EXPECT_EQ(u"company", TEXT_OF(job, get_Contractor));
    EXPECT_EQ(u"customer", TEXT_OF(job, get_Customer));
    EXPECT_EQ(u"reason", TEXT_OF(job, get_Reason));
    EXPECT_EQ(u"serial A", TEXT_OF(job, get_SerialNumberA));
    EXPECT_EQ(u"serial B", TEXT_OF(job, get_SerialNumberB));
    EXPECT_EQ(u"model A", TEXT_OF(job, get_UnitA));
    EXPECT_EQ(u"model B", TEXT_OF(job, get_UnitB));
    EXPECT_EQ(u"user A", TEXT_OF(job, get_OperatorA));
    EXPECT_EQ(u"user B", TEXT_OF(job, get_OperatorB));
    EXPECT_EQ(u"title 2", TEXT_OF(job, get_CustomTitle3));
    EXPECT_EQ(u"title 3", TEXT_OF(job, get_CustomTitle4));
    EXPECT_EQ(u"text 2", TEXT_OF(job, get_CustomField3));
    EXPECT_EQ(u"text 3", TEXT_OF(job, get_CustomField4));
    DATE date = 0;
    ASSERT_EQ(S_OK, job->get_TestDate(&date));
    EXPECT_EQ(Bits(38112.58552083333), Bits(date));   // Python: datetime(2004,5,5,14,3,9) - datetime(1899,12,30)

    ComPtr<ICableInformation> info;
    ASSERT_EQ(S_OK, cable->get_CableInformation(info.ReleaseAndGetAddressOf()));
    EXPECT_EQ(u"title 0", TEXT_OF(info, get_CustomTitle1));
    EXPECT_EQ(u"title 1", TEXT_OF(info, get_CustomTitle2));
    EXPECT_EQ(u"text 0", TEXT_OF(info, get_CustomField1));
    EXPECT_EQ(u"text 1", TEXT_OF(info, get_CustomField2));
    EXPECT_EQ(u"cable code", TEXT_OF(info, get_CableMfg));
    EXPECT_EQ(u"cable type", TEXT_OF(info, get_CableType));
    EXPECT_EQ(u"cable id", TEXT_OF(info, get_CableId));
    EXPECT_EQ(u"\u00E9t\u00E9", TEXT_OF(info, get_Comment));
    EXPECT_EQ(u"location A", TEXT_OF(info, get_LocationA));
    EXPECT_EQ(u"", TEXT_OF(info, get_LocationB));
    EXPECT_EQ(u"", TEXT_OF(info, get_CodeBar));
    ComPtr<IFiberInformation> fibre;
    ASSERT_EQ(S_OK, cable->get_FiberInformation(fibre.ReleaseAndGetAddressOf()));
    LONG type = 0;
    ASSERT_EQ(S_OK, fibre->get_Type(&type));
    EXPECT_EQ(EFIBERTYPE_7716, type);
    EXPECT_EQ(0, Count(cable.Get()));
}

// Texts are widened from the system's ANSI code page, ASCII bytes included: in Shift-JIS 0x5C is
// the yen sign.
TEST_F(LegacyReaderTest, TextsAreWidenedFromTheAnsiCodePage) {
    struct Case {
        const char* codePage;
        const char* text;
        const char16_t* expected;
    } const cases[] = {
        {"WINDOWS-1252", "C:\\d\xE9j\xE0", u"C:\\d\u00E9j\u00E0"},
        {"SHIFT_JIS", "C:\\x~", u"C:\u00A5x\u203E"},
        {"UTF-8", "plain", u"plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        tallytest::AnsiCodePage codePage(c.codePage);
        LegacyFileContent s = Content(999, {{c.text, "", "", "", "", "", "", "", "", "", c.text}});
        s.texts[ledgerio_fixture::JobNumber] = c.text;
        const ComPtr<ICable> cable = ReadContent(s);
        ComPtr<IJobInformation> job;
        ASSERT_EQ(S_OK, cable->get_JobInformation(job.ReleaseAndGetAddressOf()));
        EXPECT_EQ(c.expected, TEXT_OF(job, get_JobId));
        EXPECT_EQ(c.expected, TEXT_OF(Fibre(cable.Get(), 1), get_FiberId));
        EXPECT_EQ(c.expected, TEXT_OF(Fibre(cable.Get(), 1), get_Comment));
    }
}

// Date items that form no date and time give no date (0.0), for the job and every fibre test.
TEST_F(LegacyReaderTest, DatesFromTheSixItems) {
    struct Case {
        const char* name;
        std::int16_t items[6];
        double expected;
    } const cases[] = {
        {"a valid date", {2004, 5, 5, 14, 3, 9}, 38112.58552083333},
        {"29 February of a leap year", {2000, 2, 29, 0, 0, 0}, 36585.0},
        {"the last second of 9999", {9999, 12, 31, 23, 59, 59}, 2958465.999988426},
        {"month 13", {2004, 13, 5, 14, 3, 9}, 0.0},
        {"month 0", {2004, 0, 5, 14, 3, 9}, 0.0},
        {"31 April", {2004, 4, 31, 14, 3, 9}, 0.0},
        {"29 February of another year", {2003, 2, 29, 0, 0, 0}, 0.0},
        {"hour 24", {2004, 5, 5, 24, 0, 0}, 0.0},
        {"minute 60", {2004, 5, 5, 14, 60, 0}, 0.0},
        {"second 60", {2004, 5, 5, 14, 3, 60}, 0.0},
        {"year 10000", {10000, 1, 1, 0, 0, 0}, 0.0},
        {"a negative year", {-2004, 5, 5, 14, 3, 9}, 0.0},
        {"a negative hour", {2004, 5, 5, -1, 3, 9}, 0.0},
        {"two-digit year, no century added", {4, 5, 5, 14, 3, 9}, 0.0},
        {"all zero", {0, 0, 0, 0, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyFileContent s = Content(999, {{"F1"}});
        std::copy(std::begin(c.items), std::end(c.items), s.date);
        const ComPtr<ICable> cable = ReadContent(s);
        ComPtr<IJobInformation> job;
        ASSERT_EQ(S_OK, cable->get_JobInformation(job.ReleaseAndGetAddressOf()));
        DATE jobDate = -1, fibreDate = -1;
        ASSERT_EQ(S_OK, job->get_TestDate(&jobDate));
        ASSERT_EQ(S_OK, Fibre(cable.Get(), 1)->get_Date(&fibreDate));
        EXPECT_EQ(Bits(c.expected), Bits(jobDate)) << jobDate;
        EXPECT_EQ(Bits(c.expected), Bits(fibreDate)) << fibreDate;
    }
}

TEST_F(LegacyReaderTest, OrlFile) {
    const ComPtr<ICable> cable = ReadContent(Content(205, {
                                                        {"F1", "1550", "-45.2", "", "-60.1", "", "", "", "", "", "c1"},
                                                        {"F2", "1310", "++++", "", "-58"},
                                                        {"F3", "957", "-40.0"},
                                                    }));
    ASSERT_EQ(3, Count(cable.Get()));
    struct Expected {
        double wavelength;
        std::uint64_t reflected, parasitic;
        const char *orl, *sensitivity;   // as the exports write them
    } const expected[] = {
        // reflected = 10^(-45.2/10) + parasitic; parasitic = 10^(-60.1/10) × 1.9952624276835202
        {1.5500000000000002e-06, Bits(3.214936191392712e-05), Bits(1.9498447099069883e-06), "45.20", "60.10"},
        // an invalid reading keeps its marker whatever the sensitivity; parasitic = 10^(-58/10) × 1.9952624276835202
        {1.3100000000000002e-06, kInvalid, Bits(3.162277838809047e-06), "NaN", "58.00"},
        // no sensitivity: not measured, and the reflected power is the ratio of the ORL text
        {9.570000000000001e-07, Bits(0.0001), kNotMeasured, "40.00", "NaN"},
    };
    for (LONG i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        LONG type = 0;
        ASSERT_EQ(S_OK, Fibre(cable.Get(), i + 1)->get_Type(&type));
        EXPECT_EQ(ETYPE_ORL_TEST, type);
        ASSERT_EQ(1, ResultCount(cable.Get(), i + 1));
        const Record r = RecordOf(cable.Get(), i + 1, 0);
        EXPECT_EQ(Bits(expected[i].wavelength), Bits(r.Get(&IResult::get_DisplayWavelength)));
        EXPECT_EQ(Bits(expected[i].wavelength), Bits(r.Get(&IResult::get_SourceWavelength)));
        EXPECT_EQ(EDIR_A_TO_B, r.Get(&IResult::get_Direction));
        EXPECT_TRUE(r.Is(&IResult::get_IsOrlResult));
        EXPECT_FALSE(r.Is(&IResult::get_IsPowerResult));
        EXPECT_EQ(Bits(1.0), Bits(r.Get(&IResult::get_OrlEmittedPower)));
        EXPECT_EQ(Bits(1.0), Bits(r.Get(&IResult::get_OrlReference)));
        EXPECT_EQ(expected[i].reflected, Bits(r.Get(&IResult::get_OrlReflectPower)));
        EXPECT_EQ(expected[i].parasitic, Bits(r.Get(&IResult::get_OrlParasiticPower)));
        // The model takes the parasitic power off again: the ORL and the sensitivity are those of
        // the texts, as positive numbers of dB.
        EXPECT_EQ(expected[i].orl, DbText(r.Get(&IResult::get_Orl)));
        EXPECT_EQ(expected[i].sensitivity, DbText(r.Get(&IResult::get_OrlSensitivity)));
    }
    // Wavelengths are nm × 1e-9: 957 nm shows again as 957 (957e-9 would show as 956).
    const double w = RecordOf(cable.Get(), 3, 0).Get(&IResult::get_DisplayWavelength);
    EXPECT_EQ(957, static_cast<int>(w * 1e9));
    EXPECT_EQ(956, static_cast<int>(957e-9 * 1e9));
    EXPECT_EQ(u"c1", TEXT_OF(Fibre(cable.Get(), 1), get_Comment));
}

// Number texts are read as the C runtime's atof reads them in the "C" locale: the number at the
// start, after blanks; what follows is ignored; no number reads 0.
TEST_F(LegacyReaderTest, NumberTextsAreReadAsAtofReadsThem) {
    const char* const texts[] = {" 3", "\t-3.5dB", "+3", "+-3", "--3", "0x1p1", "-0x1p1", "+0X1P1",
                                 "1e999", "-1e999", "1e-400", "abc", ".5", "-.5", "5.", "3e", "3e+",
                                 "inf", "-infinity", "12,5", "1 2", ""};
    LegacyFileContent s = Content(205, {});
    for (const char* t : texts) s.lines.push_back({"F", "1550", t});
    const ComPtr<ICable> cable = ReadContent(s);
    for (LONG i = 0; i < static_cast<LONG>(std::size(texts)); ++i) {
        SCOPED_TRACE(texts[i]);
        const double expected = formatworks::FormatDataResult::DbToWattRatio(std::strtod(texts[i], nullptr));
        EXPECT_EQ(Bits(expected), Bits(RecordOf(cable.Get(), i + 1, 0).Get(&IResult::get_OrlReflectPower)));
    }
}

// A power file in linear units: each unit suffix, the resolution of each text and the reading
// without a digit.
TEST_F(LegacyReaderTest, PowerFileInLinearUnits) {
    struct Case {
        const char* text;
        std::uint64_t power;
        LONG watt, dbm;   // the two halves of the resolution
    } const cases[] = {
        {"12.5 uW", Bits(1.25e-05), 3, 3},
        {"0.0012", Bits(0.0012), 2, 1},
        {"5.00 mW", Bits(0.005), 3, 3},
        {"0.9 mW", Bits(0.0009), 1, 0},
        {"1.000 mW", Bits(0.001), 4, 4},   // 1 mW: 0.000000 dBm keeps its dBm digits
        {"3.2 nW", Bits(3.2e-09), 2, 2},
        {"7 pW", Bits(7e-12), 1, 1},
        {"250 fW", Bits(2.5e-13), 3, 3},
        {"12.5 UW", Bits(12.5), 3, 3},     // suffixes are case-sensitive: watts
        {"7 mWuW", Bits(7e-06), 1, 1},     // the last suffix in the search order wins
        {"no reading", kInvalid, 0, 0},
    };
    LegacyFileContent s = Content(203, {});
    for (const Case& c : cases) s.lines.push_back({"F", "1310", c.text});
    const ComPtr<ICable> cable = ReadContent(s);
    ASSERT_EQ(static_cast<LONG>(std::size(cases)), Count(cable.Get()));
    for (LONG i = 0; i < Count(cable.Get()); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        LONG type = 0;
        ASSERT_EQ(S_OK, Fibre(cable.Get(), i + 1)->get_Type(&type));
        EXPECT_EQ(ETYPE_POWER_TEST, type);
        const Record r = RecordOf(cable.Get(), i + 1, 0);
        EXPECT_TRUE(r.Is(&IResult::get_IsPowerResult));
        EXPECT_EQ(c.power, Bits(r.Get(&IResult::get_Power)));
        EXPECT_EQ(Bits(0.0), Bits(r.Get(&IResult::get_MinPower)));
        EXPECT_EQ(c.watt, r.Get(&IResult::get_PowerWattResolution));
        EXPECT_EQ(c.dbm, r.Get(&IResult::get_PowerdBmResolution));
    }
}

TEST_F(LegacyReaderTest, PowerFileInDbmAndInsertionLossFile) {
    const ComPtr<ICable> power = ReadContent(Content(204, {{"F1", "1550", "-12.34"}}));
    const Record p = RecordOf(power.Get(), 1, 0);
    EXPECT_EQ(Bits(5.834451042737448e-05), Bits(p.Get(&IResult::get_Power)));   // 1e-3 × 10^(-1.234)
    EXPECT_EQ(1029 & 0xF, p.Get(&IResult::get_PowerWattResolution));
    EXPECT_EQ(1029 >> 8, p.Get(&IResult::get_PowerdBmResolution));

    const ComPtr<ICable> loss = ReadContent(Content(202, {{"F1", "1310", "-0.42", "-12.34"}}));
    LONG type = 0;
    ASSERT_EQ(S_OK, Fibre(loss.Get(), 1)->get_Type(&type));
    EXPECT_EQ(ETYPE_IL_TEST, type);
    const Record l = RecordOf(loss.Get(), 1, 0);
    EXPECT_TRUE(l.Is(&IResult::get_IsInsertionLossResult));
    EXPECT_EQ(Bits(1.3100000000000002e-06), Bits(l.Get(&IResult::get_DisplayWavelength)));
    // received = reference × ratio: 5.834451042737448e-05 × 10^(-0.042), below the reference
    EXPECT_EQ(Bits(5.834451042737448e-05), Bits(l.Get(&IResult::get_Reference)));
    EXPECT_EQ(Bits(5.296634438916579e-05), Bits(l.Field(&IResult::get_Power)));
    EXPECT_EQ(1029 >> 8, l.Get(&IResult::get_LossdBResolution));
    // Shown as a power meter's loss is: the received power relative to the reference.
    EXPECT_EQ("-0.42", DbText(l.Get(&IResult::get_InsertionLoss)));
}

TEST_F(LegacyReaderTest, BisweepFile) {
    LegacyFileContent s = Content(201, {{"F1", "-0.35", "-0.36", "-0.21", "-0.22", "-45.1", "++++"}});
    s.wavelengths[0] = 1310;
    s.wavelengths[1] = 1550;
    s.refAB[0] = "-10.00";
    s.refAB[1] = "-9.5 dBm";
    s.refBA[0] = "----";
    s.refBA[1] = "-8.25";
    const ComPtr<ICable> cable = ReadContent(s);
    LONG type = 0;
    ASSERT_EQ(S_OK, Fibre(cable.Get(), 1)->get_Type(&type));
    EXPECT_EQ(ETYPE_BISWEEP_TEST, type);
    ASSERT_EQ(4, ResultCount(cable.Get(), 1));
    struct Expected {
        double wavelength;
        LONG direction;
        double reference, received;   // 1e-3 × 10^(dBm/10), and that × 10^(dB/10)
        bool orl;
        std::uint64_t reflected;      // 10^(dB/10)
        const char *loss, *orlText;   // as the exports write them
    } const expected[] = {
        // The ORL offset 1.9952624276835202 takes 3.00 dB off the ORL text.
        {1.3100000000000002e-06, EDIR_A_TO_B, 0.0001, 9.225714271547631e-05, true, Bits(3.090295432513592e-05), "0.35",
         "42.10"},
        {1.5500000000000002e-06, EDIR_A_TO_B, 0.00011220184543019636, 0.0001069054879222658, true, kInvalid, "0.21", "NaN"},
        {1.3100000000000002e-06, EDIR_B_TO_A, 0.0, 0.0, false, 0, "NaN", ""},   // an invalid reference
        {1.5500000000000002e-06, EDIR_B_TO_A, 0.00014962356560944336, 0.000142232878712282, false, 0, "0.22", ""},
    };
    for (LONG key = 0; key < 4; ++key) {
        SCOPED_TRACE(key);
        const Expected& e = expected[key];
        const Record r = RecordOf(cable.Get(), 1, key);
        EXPECT_EQ(Bits(e.wavelength), Bits(r.Get(&IResult::get_DisplayWavelength)));
        EXPECT_EQ(Bits(e.wavelength), Bits(r.Get(&IResult::get_SourceWavelength)));
        EXPECT_EQ(e.direction, r.Get(&IResult::get_Direction));
        EXPECT_TRUE(r.Is(&IResult::get_IsInsertionLossResult));
        EXPECT_EQ(Bits(1.0), Bits(r.Get(&IResult::get_IlEmitted)));
        if (key == 2) {
            EXPECT_TRUE(std::isnan(r.Get(&IResult::get_IlOffset)));
            EXPECT_TRUE(std::isnan(r.Get(&IResult::get_IlReceivedPower)));
        } else {
            EXPECT_EQ(Bits(e.reference), Bits(r.Get(&IResult::get_IlOffset)));
            EXPECT_EQ(Bits(e.received), Bits(r.Get(&IResult::get_IlReceivedPower)));
        }
        EXPECT_EQ(e.loss, DbText(r.Get(&IResult::get_InsertionLoss)));
        EXPECT_EQ(e.orl, r.Is(&IResult::get_IsOrlResult));
        if (!e.orl) continue;
        EXPECT_EQ(e.reflected, Bits(r.Get(&IResult::get_OrlReflectPower)));
        EXPECT_EQ(kNotMeasured, Bits(r.Get(&IResult::get_OrlParasiticPower)));
        EXPECT_EQ(Bits(1.9952624276835202), Bits(r.Get(&IResult::get_OrlOffset)));
        EXPECT_EQ(e.orlText, DbText(r.Get(&IResult::get_Orl)));
    }
}

// A wavelength of 0 nm or less makes no record: the blocks of that wavelength are skipped.
TEST_F(LegacyReaderTest, BisweepBlocksWithoutWavelengthAreSkipped) {
    const std::int32_t pairs[][2] = {{1550, 0}, {-5, 1310}, {0, 0}};
    const LONG records[] = {2, 2, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        LegacyFileContent s = Content(201, {{"F1", "-1.25", "", "-0.5"}, {"F2"}});
        s.wavelengths[0] = pairs[i][0];
        s.wavelengths[1] = pairs[i][1];
        const ComPtr<ICable> cable = ReadContent(s);
        ASSERT_EQ(2, Count(cable.Get()));
        ASSERT_EQ(records[i], ResultCount(cable.Get(), 1));
        if (records[i] == 0) continue;
        const Record ab = RecordOf(cable.Get(), 1, 0), ba = RecordOf(cable.Get(), 1, 1);
        EXPECT_EQ(EDIR_A_TO_B, ab.Get(&IResult::get_Direction));
        EXPECT_EQ(EDIR_B_TO_A, ba.Get(&IResult::get_Direction));
        EXPECT_TRUE(ab.Is(&IResult::get_IsOrlResult));
        EXPECT_FALSE(ba.Is(&IResult::get_IsOrlResult));
        EXPECT_EQ(Bits(ab.Get(&IResult::get_DisplayWavelength)), Bits(ba.Get(&IResult::get_DisplayWavelength)));
    }
}

// A file type without results gives one plain fibre test per line, two of the same identifier
// included; group 4 is accepted whatever type and origin the file has.
TEST_F(LegacyReaderTest, UnknownFileTypeGivesPlainFibreTests) {
    LegacyFileContent s = Content(777, {{"F1", "1550", "1.0", "", "", "", "", "", "", "", "first"}, {"F1"}});
    s.group = 4;
    s.type = 0;
    s.origin = 99;
    const ComPtr<ICable> cable = ReadContent(s);
    ASSERT_EQ(2, Count(cable.Get()));
    for (LONG i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const ComPtr<IFiberTest> t = Fibre(cable.Get(), i);
        EXPECT_EQ(u"F1", TEXT_OF(t, get_FiberId));
        EXPECT_EQ(i == 1 ? u"first" : u"", TEXT_OF(t, get_Comment));
        LONG v = 7;
        ASSERT_EQ(S_OK, t->get_Type(&v));
        EXPECT_EQ(0, v);
        ASSERT_EQ(S_OK, t->get_FiberType(&v));
        EXPECT_EQ(-1, v);
        ASSERT_EQ(S_OK, t->get_ReferenceType(&v));
        EXPECT_EQ(-1, v);
        ASSERT_EQ(S_OK, t->get_IsMeasure616(&v));
        EXPECT_EQ(1, v);
        double temperature = 0;
        ASSERT_EQ(S_OK, t->get_TemperatureA(&temperature));
        EXPECT_EQ(kNotMeasured, Bits(temperature));
        ASSERT_EQ(S_OK, t->get_TemperatureB(&temperature));
        EXPECT_EQ(kNotMeasured, Bits(temperature));
        EXPECT_EQ(0, ResultCount(cable.Get(), i));
    }
}

TEST_F(LegacyReaderInternals, ValueResolution) {
    struct Case {
        const char* text;
        LONG unit;
        LONG expected;
    } const cases[] = {
        {"-12.34", Metrand::EUNITS_dBm, 1029},
        {"0.05", Metrand::EUNITS_dB, 772},       // in dB every digit counts, leading zeros too
        {"0.0012", Metrand::EUNITS_W, 258},      // 0.791812 dBm: one zero before its first digit
        {"5.00", Metrand::EUNITS_mW, 771},       // 6.99 dBm
        {"0.9", Metrand::EUNITS_mW, 1},          // -0.457575 dBm
        {"1.0", Metrand::EUNITS_mW, 514},        // 1 mW: 0.000000 dBm keeps n = d
        {"0.001", Metrand::EUNITS_W, 257},       // 1 mW again
        {"", Metrand::EUNITS_dBm, 1},
        {"", Metrand::EUNITS_W, 0},              // no digit: no reading
        {"0.000", Metrand::EUNITS_W, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.unit));
        EXPECT_EQ(c.expected, formatworks::CReader7716::ValueResolution(c.text, c.unit));
    }
}

// Every whole nanometre a file can hold up to 5,000 is kept in metres so that the writers show
// it as itself again, and so does plain truncation (the usual nm / 1e9 truncates 132 of them
// one lower, 957 to 956).
TEST(LegacyWavelengths, EveryWholeNanometreUpTo5000ShowsAsItselfAgain) {
    int lowerThroughDivision = 0;
    for (int nm = 1; nm <= 5000; ++nm) {
        const double metres = formatworks::CReader7716::Metres(nm);
        ASSERT_EQ(tallyworks::WholeNanometres(metres), nm);
        ASSERT_EQ(static_cast<int>(metres * 1e9), nm);
        if (static_cast<int>(nm / 1e9 * 1e9) != nm) ++lowerThroughDivision;
    }
    EXPECT_EQ(lowerThroughDivision, 132) << "the loop tells the two conversions apart";
}

// Only groups 1, 2 and 4 are read; any other is refused before the reader's cable changes.
TEST_F(LegacyReaderTest, OtherGroupsAreRefusedBeforeTheCableChanges) {
    const ComPtr<IReader> reader = NewReader(Write("first.dat", Content(999, {{"F1"}, {"F2"}})));
    const ComPtr<KeepingEditor> editor = KeepingEditor::Create();
    ASSERT_EQ(S_OK, reader->put_Editor(editor.Get()));
    ASSERT_EQ(S_OK, reader->Convert(VARIANT_FALSE));
    const ComPtr<ICable> own = editor->cable_;
    ASSERT_TRUE(own);
    ASSERT_EQ(2, Count(own.Get()));

    for (const std::int32_t group : {0, 3, 5, -1, 1, 2, 4}) {
        SCOPED_TRACE(group);
        LegacyFileContent s = Content(999, {{"G"}});
        s.group = group;
        ASSERT_EQ(S_OK, reader->put_FileName(com::Bstr::FromUtf8(Write("group.dat", s))));
        const bool accepted = group == 1 || group == 2 || group == 4;
        EXPECT_EQ(accepted ? S_OK : kInvalidFileType, reader->Convert(VARIANT_FALSE));
        EXPECT_EQ(accepted ? 1 : 2, Count(own.Get()));
        if (accepted) {   // back to the first file
            ASSERT_EQ(S_OK, reader->put_FileName(com::Bstr::FromUtf8(m_folder.Path() + "/first.dat")));
            ASSERT_EQ(S_OK, reader->Convert(VARIANT_FALSE));
        }
        HRESULT hr = S_OK;
        EXPECT_EQ(accepted, static_cast<bool>(Read(m_folder.Path() + "/group.dat", &hr)));
        EXPECT_EQ(accepted ? S_OK : kInvalidFileType, hr);
    }
}

// The legacy reader's conversion and its event: a synchronous conversion raises
// ConvertionCompleted(0); on the worker a refused file comes back as the event's value.
TEST_F(LegacyReaderTest, ConversionsRaiseTheirEvent) {
    LegacyFileContent group3 = Content(999, {{"F1"}});
    group3.group = 3;
    struct Case {
        std::string path;
        VARIANT_BOOL asynchronous;
        HRESULT result, event;
    } const cases[] = {
        {Write("good.dat", Content(999, {{"F1"}})), VARIANT_FALSE, S_OK, S_OK},
        {Write("group3.dat", group3), VARIANT_FALSE, kInvalidFileType, -1},
        {m_folder.Path() + "/missing.dat", VARIANT_TRUE, S_OK, E_FAIL},
        {m_folder.Path() + "/group3.dat", VARIANT_TRUE, S_OK, kInvalidFileType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.asynchronous ? " on the worker" : ""));
        // The worker raises the event: what the handler records is its own.
        struct Seen {
            std::mutex mutex;
            std::vector<LONG> events;
        };
        const auto seen = std::make_shared<Seen>();
        ComPtr<com::EventSink> sink = com::EventSink::Create(DIID__IReaderEvents, true);
        sink->On(DISPID_ConvertionCompleted, [seen](DISPPARAMS& params) {
            std::lock_guard<std::mutex> hold(seen->mutex);
            seen->events.push_back(params.cArgs == 1 && params.rgvarg[0].vt == VT_I4 ? params.rgvarg[0].lVal : -2);
            return S_OK;
        });
        ComPtr<IReader> reader = NewReader(c.path);
        DWORD cookie = 0;
        ASSERT_EQ(S_OK, com::ConnectSink(reader.Get(), sink.Get(), DIID__IReaderEvents, &cookie));
        const ComPtr<KeepingEditor> editor = KeepingEditor::Create();
        ASSERT_EQ(S_OK, reader->put_Editor(editor.Get()));
        EXPECT_EQ(c.result, reader->Convert(c.asynchronous));
        reader.Reset();
        ASSERT_TRUE(fwtest::ServerIdle());   // the worker has ended
        std::lock_guard<std::mutex> hold(seen->mutex);
        if (c.event == -1) {
            EXPECT_TRUE(seen->events.empty());
        } else {
            ASSERT_EQ(1u, seen->events.size());
            EXPECT_EQ(c.event, seen->events[0]);
        }
    }
}

// A conversion frees Ledgerio's file once the cable is filled; Read leaves it loaded.
TEST_F(LegacyReaderTest, AConversionFreesTheLoadedFileAndReadDoesNot) {
    const std::string path = Write("file.dat", Content(999, {{"F1"}, {"F2"}, {"F3"}}));
    Read(path);
    EXPECT_EQ(3, data_GetNbOfLines());
    const ComPtr<IReader> reader = NewReader(path);
    const ComPtr<KeepingEditor> editor = KeepingEditor::Create();
    ASSERT_EQ(S_OK, reader->put_Editor(editor.Get()));
    ASSERT_EQ(S_OK, reader->Convert(VARIANT_FALSE));
    EXPECT_EQ(3, Count(editor->cable_.Get()));
    EXPECT_EQ(0, data_GetNbOfLines());
    // A second conversion refills the same cable instead of adding to it.
    ASSERT_EQ(S_OK, reader->Convert(VARIANT_FALSE));
    EXPECT_EQ(3, Count(editor->cable_.Get()));
}

// Damaged files are refused with E_FAIL, nothing is handed out, and nothing stays loaded in
// Ledgerio (not the file read before either).
TEST_F(LegacyReaderTest, DamagedFilesAreRefused) {
    const std::string good = ledgerio_fixture::Serialize(Content(205, {{"F1", "1550", "-45.2"}}));
    LegacyFileContent noNul = Content(205, {{"F1", "1550", std::string(21, '4')}});
    LegacyFileContent huge = Content(205, {{"F1"}});
    huge.lineCount = 65535;
    std::string flipped = good;
    flipped[60] = static_cast<char>(flipped[60] ^ 1);
    const std::string damaged[] = {
        good.substr(0, good.size() / 2),                 // truncated
        good.substr(0, good.size() - 1),                 // the CRC cut short
        flipped,                                         // a flipped byte
        "LEDGER\n\n" + good.substr(8),                   // wrong magic
        ledgerio_fixture::Serialize(huge),               // a huge line count
        ledgerio_fixture::Serialize(noNul),              // a field without its zero byte
        "",                                              // empty
    };
    Write("loaded.dat", Content(999, {{"L1"}, {"L2"}}));
    for (std::size_t i = 0; i < std::size(damaged); ++i) {
        SCOPED_TRACE(i);
        const std::string path = m_folder.Path() + "/damaged.dat";
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_TRUE(f);
            std::fwrite(damaged[i].data(), 1, damaged[i].size(), f);
            std::fclose(f);
        }
        Read(m_folder.Path() + "/loaded.dat");
        ASSERT_EQ(2, data_GetNbOfLines());
        ICable* out = reinterpret_cast<ICable*>(0x1);
        EXPECT_EQ(E_FAIL, NewReader(path)->Read(&out));
        EXPECT_EQ(reinterpret_cast<ICable*>(0x1), out);
        EXPECT_EQ(0, data_GetNbOfLines());
    }
    HRESULT hr = S_OK;
    EXPECT_FALSE(Read(m_folder.Path() + "/missing.dat", &hr));
    EXPECT_EQ(E_FAIL, hr);
    ComPtr<ICable> cable;
    EXPECT_EQ(E_FAIL, fwtest::Create<IReader>(CLSID_Reader7716)->Read(cable.ReleaseAndGetAddressOf()));   // no name
    EXPECT_EQ(E_POINTER, NewReader(m_folder.Path() + "/loaded.dat")->Read(nullptr));
}

// The failure trace of a refused file names Ledgerio's reason (the reader still gives E_FAIL).
TEST_F(LegacyReaderInternals, TheFailureTraceNamesLedgeriosReason) {
    LegacyFileContent s = Content(205, {{"F1"}});
    s.crc = 0x12345678;
    const std::string path = m_folder.Path() + "/bad-crc.dat";
    ledgerio_fixture::WriteFile(s, path);
    ComPtr<IReader> reader;
    ASSERT_EQ(S_OK, com::CreateObject<formatworks::CReader7716>(reader.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, reader->put_FileName(com::Bstr::FromUtf8(path)));
    ::setenv("OLTS_ERROR_TRACE", "1", 1);
    QuorvelError::ReadTraceSwitch();
    testing::internal::CaptureStderr();
    ComPtr<ICable> cable;
    const HRESULT hr = reader->Read(cable.ReleaseAndGetAddressOf());
    const std::string trace = testing::internal::GetCapturedStderr();
    ::unsetenv("OLTS_ERROR_TRACE");
    QuorvelError::ReadTraceSwitch();
    EXPECT_EQ(E_FAIL, hr);
    EXPECT_NE(std::string::npos, trace.find("Ledgerio refused the file with code 9: the file's CRC does not match"))
        << trace;
}

// File names reach the file system as UTF-8, whatever the ANSI code page; the name read back
// keeps the round trip through the code page.
TEST_F(LegacyReaderTest, FileNamesReachTheFileSystemAsUtf8) {
    tallytest::AnsiCodePage cp1252("WINDOWS-1252");
    std::filesystem::create_directory(m_folder.Path() + "/sub");
    const std::string name = "sub/\xCE\xA9-\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.dat";   // "Ω-файл.dat"
    Write(name, Content(999, {{"F1"}}));
    const ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7716);
    // Backslashes are separators too.
    ASSERT_EQ(S_OK, reader->put_FileName(com::Bstr::FromUtf8(m_folder.Path() + "\\" + name)));
    ComPtr<ICable> cable;
    ASSERT_EQ(S_OK, reader->Read(cable.ReleaseAndGetAddressOf()));
    EXPECT_EQ(1, Count(cable.Get()));
    const std::u16string back = TEXT_OF(reader, get_FileName);
    EXPECT_NE(std::u16string::npos, back.find(u"\\sub/?-????.dat")) << com::Utf16ToUtf8(back);

    // A name holding a zero character names no file (it would be cut short): refused.
    const std::u16string withZero = com::Utf8ToUtf16(m_folder.Path() + "/" + name) + std::u16string(1, u'\0') + u"x";
    ASSERT_EQ(S_OK, reader->put_FileName(com::Bstr(std::u16string_view(withZero))));
    EXPECT_EQ(E_FAIL, reader->Read(cable.ReleaseAndGetAddressOf()));
}

// Readers on several threads never interleave in Ledgerio: each cable holds its own file.
TEST_F(LegacyReaderTest, ReadersOnSeveralThreadsEachGetTheirOwnFile) {
    constexpr int kThreads = 3, kRounds = 25;
    std::vector<std::string> paths;
    for (int t = 0; t < kThreads; ++t) {
        LegacyFileContent s = Content(205, {});
        s.texts[ledgerio_fixture::JobNumber] = "job " + std::to_string(t);
        for (int line = 0; line < 5 + t; ++line)
            s.lines.push_back({std::to_string(t) + "-" + std::to_string(line), "1550", "-40"});
        paths.push_back(Write("thread" + std::to_string(t) + ".dat", s));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            fwtest::Com com;
            const ComPtr<IReader> reader = NewReader(paths[t]);
            const ComPtr<KeepingEditor> editor = KeepingEditor::Create();
            reader->put_Editor(editor.Get());
            for (int round = 0; round < kRounds; ++round) {
                ComPtr<ICable> cable;
                if (round % 2) {
                    if (reader->Convert(VARIANT_FALSE) != S_OK) ++mismatches;
                    cable = editor->cable_;
                } else if (reader->Read(cable.ReleaseAndGetAddressOf()) != S_OK) {
                    ++mismatches;
                    continue;
                }
                if (Count(cable.Get()) != 5 + t) ++mismatches;
                const std::u16string last = TEXT_OF(Fibre(cable.Get(), 5 + t), get_FiberId);
                if (last != com::Utf8ToUtf16(std::to_string(t) + "-" + std::to_string(4 + t))) ++mismatches;
                ComPtr<IJobInformation> job;
                cable->get_JobInformation(job.ReleaseAndGetAddressOf());
                if (TEXT_OF(job, get_JobId) != com::Utf8ToUtf16("job " + std::to_string(t))) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, mismatches.load());
}

// What another user plants in a shared folder (as /tmp), read through the reader as Lossdesk and
// Cablecart do: only their own legacy file gives a cable; their link to root's private file is
// not followed, and nothing else is read or waited on. Each refusal is E_FAIL, and nothing of
// root's file is handed out.
TEST_F(LegacyReaderTest, WhatAnotherUserPlantsInASharedFolderGivesNoCableOfRoots) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    LegacyFileContent roots = Content(205, {{"R1"}, {"R2"}, {"R3"}, {"R4"}, {"R5"}, {"R6"}, {"R7"}});
    roots.texts[ledgerio_fixture::JobNumber] = "root's private job";
    testsupport::PlantedFolder planted(m_folder.Path(), ".DAT", ledgerio_fixture::Serialize(roots));
    const std::string theirs = planted.SharedFolder() + "/theirs.DAT";
    ledgerio_fixture::WriteFile(Content(205, {{"T1"}}), theirs);
    ASSERT_EQ(0, ::chown(theirs.c_str(), testsupport::PlanterUid(), testsupport::PlanterUid()));
    const std::string before = planted.Fingerprint();
    WithinTimeLimit([&] {
        for (const auto& p : planted.Things()) {
            SCOPED_TRACE(p.what);
            HRESULT hr = S_OK;
            EXPECT_FALSE(Read(p.path, &hr));
            EXPECT_EQ(E_FAIL, hr);
            EXPECT_EQ(0, data_GetNbOfLines());
        }
        const ComPtr<ICable> cable = Read(theirs);
        ASSERT_TRUE(cable);
        EXPECT_EQ(1, Count(cable.Get()));
    });
    EXPECT_EQ(planted.Fingerprint(), before);
}
