// The text renderer on its own: value texts in every unit, per-length threshold texts, the
// failures of the table writers, and sections handed over whole or not at all.
//
// Expected numbers come from Python (10*math.log10, the exact factors of the units, printf).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <limits>
#include <string>

#include "FormatDataResult.h"
#include "comma_locale.h"
#include "errorhandling/Exceptions.h"
#include "faulty_cable.h"
#include "fw_support.h"
#include "system/utf8.h"
#include "text_fixture.h"

using com::ComPtr;
using formatworks::FormatDataResult;

namespace {

// The first two codes go in as the power unit and the rest as the length unit of SetUnits. The
// tests also pass 12345, which is not among them, to see how each text falls back on an unlisted
// unit.
constexpr LONG kW = 120000, kDbm = 140000, kM = 0, kKm = 1003, kFt = 80000, kKft = 81003, kMi = 90000;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// The two markers part ways only in a loss: the not-measured one gives N/A there and the invalid
// one Invld, while a power that holds the not-measured marker reads Invld.
const double kNotMeasured = tallyworks::NotMeasuredValue();
const double kInvalid = tallyworks::InvalidValue();

std::string U8(const std::u16string& s) { return sys::Utf16ToUtf8(s); }

// The HRESULT a call throws (S_OK when it throws nothing).
template <class F>
HRESULT Thrown(F&& f) {
    // Two unrelated-looking error types carry an HRESULT here, each with its own accessor. An
    // exception of another type is not caught, so it ends the test as a failure instead of passing
    // for S_OK.
    try {
        f();
    } catch (const QuorvelError::ECOMError& e) {
        return e.GetHResult();
    } catch (const com::ComError& e) {
        return e.Error();
    }
    return S_OK;
}

// The fixture's member outlives the locals of a test body, so the cables and fibre tests held
// there are released before CoUninitialize runs.
class RendererTest : public testing::Test {
protected:
    fwtest::Com m_com;
};

}  // namespace

TEST_F(RendererTest, ValueTextsInEveryUnit) {
    // There is no separate loss unit: a loss follows the power unit, as a plain ratio for kW and
    // in dB otherwise. In dB a ratio r is written as -10*log10(r), so 0.5 gives 3.0102999566, and
    // 1.0 gives log10 = 0 times -10, which printf shows as -0.0000000000.
    enum class Kind { Power, Loss, Length };
    // Power in dBm is taken against 1 mW: 2.5e-5 W is 10*log10(0.025) = -16.0205999133. The same
    // bad input reads differently by kind: zero is Invld as dBm but an empty field as dB, and NaN
    // or infinity is Invld for power but empty for a length. Lengths carry no decimals in m and
    // ft, four in km and kft and three in miles, so 1000 m is 3281 ft, 3.2808 kft or 0.621 mi.
    struct Case {
        const char* what;
        Kind kind;
        LONG power, length;
        double value;
        const char* text;
    } cases[] = {
        {"power W: the preset is empty", Kind::Power, kW, kM, 9999.0, ""},
        {"power W: NaN", Kind::Power, kW, kM, kNaN, "Invld"},
        {"power W: a marker", Kind::Power, kW, kM, kNotMeasured, "Invld"},
        {"power W: +inf", Kind::Power, kW, kM, kInf, "Invld"},
        {"power W: -inf", Kind::Power, kW, kM, -kInf, "Invld"},
        {"power W: zero", Kind::Power, kW, kM, 0.0, "0.0000000000e+000"},
        {"power W: negative", Kind::Power, kW, kM, -1e-3, "-1.0000000000e-003"},
        {"power W: three-digit exponent", Kind::Power, kW, kM, 1e-3, "1.0000000000e-003"},
        {"power dBm: the preset is empty", Kind::Power, kDbm, kM, 9999.0, ""},
        {"power dBm: NaN", Kind::Power, kDbm, kM, kNaN, "Invld"},
        {"power dBm: +inf", Kind::Power, kDbm, kM, kInf, "Invld"},
        {"power dBm: zero is -inf dBm", Kind::Power, kDbm, kM, 0.0, "Invld"},
        {"power dBm: negative", Kind::Power, kDbm, kM, -1.0, "Invld"},
        {"power dBm: 1 mW", Kind::Power, kDbm, kM, 1e-3, "0.0000000000"},
        {"power dBm: 25 uW", Kind::Power, kDbm, kM, 2.5e-5, "-16.0205999133"},
        {"loss W/W: the preset is empty", Kind::Loss, kW, kM, 9999.0, ""},
        {"loss W/W: not measured", Kind::Loss, kW, kM, kNotMeasured, "N/A"},
        {"loss W/W: invalid", Kind::Loss, kW, kM, kInvalid, "Invld"},
        {"loss W/W: -inf", Kind::Loss, kW, kM, -kInf, "Invld"},
        {"loss W/W: zero", Kind::Loss, kW, kM, 0.0, "0.0000000000e+000"},
        {"loss W/W: negative", Kind::Loss, kW, kM, -0.5, "-5.0000000000e-001"},
        {"loss dB: half the power", Kind::Loss, kDbm, kM, 0.5, "3.0102999566"},
        {"loss dB: a ratio of exactly 1 is negative zero", Kind::Loss, kDbm, kM, 1.0, "-0.0000000000"},
        {"loss dB: a gain", Kind::Loss, kDbm, kM, 2.0, "-3.0102999566"},
        {"loss dB: zero is -inf dB, an empty field", Kind::Loss, kDbm, kM, 0.0, ""},
        {"loss dB: negative", Kind::Loss, kDbm, kM, -0.5, "Invld"},
        {"loss dB: not measured", Kind::Loss, kDbm, kM, kNotMeasured, "N/A"},
        {"loss dB: +inf", Kind::Loss, kDbm, kM, kInf, "Invld"},
        {"loss dB: an unlisted power unit still gives dB", Kind::Loss, 12345, kM, 0.5, "3.0102999566"},
        {"length m", Kind::Length, kW, kM, 1000.0, "1000"},
        {"length km", Kind::Length, kW, kKm, 1000.0, "1.0000"},
        {"length ft", Kind::Length, kW, kFt, 1000.0, "3281"},
        {"length kft", Kind::Length, kW, kKft, 1000.0, "3.2808"},
        {"length mi", Kind::Length, kW, kMi, 1000.0, "0.621"},
        {"length km rounds", Kind::Length, kW, kKm, 1234.4, "1.2344"},
        {"length m: negative", Kind::Length, kW, kM, -1000.0, "-1000"},
        {"length mi: negative", Kind::Length, kW, kMi, -1000.0, "-0.621"},
        {"length km: zero", Kind::Length, kW, kKm, 0.0, "0.0000"},
        {"length: the preset is empty", Kind::Length, kW, kKm, 9999.0, ""},
        {"length: +inf is empty", Kind::Length, kW, kKm, kInf, ""},
        {"length: NaN is empty", Kind::Length, kW, kKm, kNaN, ""},
        {"length: an unlisted unit is empty", Kind::Length, kW, 12345, 1000.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Value texts need no cable, so a null one is enough. A new renderer per row keeps the
        // units of one case from reaching the next.
        FormatDataResult renderer(nullptr);
        renderer.SetUnits(c.power, c.length);
        const std::u16string text = c.kind == Kind::Power  ? renderer.FormatPower(c.value)
                                    : c.kind == Kind::Loss ? renderer.FormatLoss(c.value)
                                                           : renderer.FormatLength(c.value);
        EXPECT_EQ(U8(text), c.text);
    }
}

TEST_F(RendererTest, WavelengthsAreWholeNanometresAndUnitsFollowThePowerUnit) {
    // Wavelengths are cut, not rounded, to whole nanometres, but with a small tolerance: 1310.9 nm
    // gives 1310, and 1549.998 nm gives 1549, while 1549.9999 nm still gives 1550. The tolerance
    // matters for values that were once floats, since storing 1.55e-6 as a float can shift it by
    // up to about 0.00006 nm.
    struct Case {
        double metres;
        const char* text;
    } cases[] = {{1.55e-6, "1550"},      {double(1.55e-6f), "1550"}, {1549.9999e-9, "1550"},
                 {1549.998e-9, "1549"},  {1310.9e-9, "1310"},        {1.3099999999e-6, "1310"},
                 {0.0, "0"},             {kNaN, "Invld"}};
    for (const Case& c : cases) EXPECT_EQ(FormatDataResult::WavelengthText(c.metres), c.text) << c.metres;

    FormatDataResult renderer(nullptr);
    // Only kW selects the ratio unit; the unlisted 12345 falls back to the same dB unit as kDbm.
    const std::pair<LONG, LONG> lossUnits[] = {{kW, 210000}, {kDbm, 130001}, {12345, 130001}};
    for (const auto& [power, loss] : lossUnits) {
        renderer.SetUnits(power, kKm);
        EXPECT_EQ(renderer.LossUnit(), loss) << power;
    }
    // With true the name comes ready to follow a column title, with a leading space and
    // parentheses; with false it is bare.
    EXPECT_EQ(U8(renderer.GetUnitName(kW, true)), " (W)");
    EXPECT_EQ(U8(renderer.GetUnitName(130001, false)), "dB");
    // Unlike LossUnit, a name has no fallback: an unknown code throws.
    EXPECT_EQ(Thrown([&] { renderer.GetUnitName(12345, true); }), E_INVALIDARG);

    // The wide output is emptied when the renderer is made, even if nothing follows.
    std::u16string out = u"previous";
    FormatDataResult wide(nullptr, &out);
    EXPECT_EQ(out, u"");
    // This section is a lone line break and works without a cable, which is why the failure test
    // below can use it as the section written before.
    wide.WriteFiberInformation();
    EXPECT_EQ(out, u"\r\n");
}

// Per length, the limit (per kilometre) is divided by 1000 m written in the length unit, and
// the label names that unit; whatever the process locale, the texts are read back in the C
// conventions.
TEST_F(RendererTest, PerLengthThresholdsNameTheirDivisorInEveryLengthUnit) {
    std::string madeFolder;
    const locale_t comma = ehtest::CommaLocale(madeFolder);
    // The assertion stands before uselocale, so a machine without such a locale leaves the
    // thread's locale untouched.
    ASSERT_TRUE(comma) << "no locale with a decimal comma";
    const locale_t previous = uselocale(comma);
    // The divisor is the rounded text of 1000 m, not the exact factor. A limit of 0.5 is 3.0103 dB
    // per km; for miles it is divided by the text 0.621, giving 4.847504, where the exact 0.621371
    // would give about 4.8447. Likewise kft uses 3.2808 and ft 3281. An unlisted length unit has
    // an empty text, hence no divisor: the limits become Invld and the title falls back to km. In
    // W/W the ratio is divided without a logarithm.
    struct Case {
        LONG power, length;
        const char* title;
        const char* row;   // the limits 0.5 and 9999.0; ORL and power as in the fixture
    } cases[] = {
        {kDbm, kM, "Insertion Loss (dB/m)", "0.003010|Invld"},
        {kDbm, kKm, "Insertion Loss (dB/km)", "3.010300|Invld"},
        {kDbm, kFt, "Insertion Loss (dB/ft)", "0.000917|Invld"},
        {kDbm, kKft, "Insertion Loss (dB/kft)", "0.917551|Invld"},
        {kDbm, kMi, "Insertion Loss (dB/mi)", "4.847504|Invld"},
        {kDbm, 12345, "Insertion Loss (dB/km)", "Invld|Invld"},
        {kW, kKm, "Insertion Loss (W/W/km)", "0.500000|Invld"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ComPtr<ICable> cable = fwtest::BuildFixtureCable(true);
        std::u16string out;
        FormatDataResult renderer(cable.Get(), &out);
        renderer.SetUnits(c.power, c.length);
        renderer.WriteThresholds();
        std::string text = U8(out);
        const std::size_t titleAt = text.find(c.title);
        EXPECT_NE(titleAt, std::string::npos) << text;
        std::string limits;
        // Including the line break and the tab ties the match to the start of a table row, so the
        // same digits elsewhere are not taken for it.
        for (const char* wavelength : {"\r\n1310\t", "\r\n1550\t"}) {
            const std::size_t at = text.find(wavelength);
            ASSERT_NE(at, std::string::npos);
            const std::size_t start = at + std::strlen(wavelength);
            // The loss limit is the first column after the wavelength; the two rows are joined by
            // a bar, as in 0.003010|Invld.
            limits += (limits.empty() ? "" : "|") + text.substr(start, text.find('\t', start) - start);
        }
        EXPECT_EQ(limits, c.row);
    }
    // The thread must leave the comma locale before it is freed, as freeing a locale still in use
    // is undefined.
    uselocale(previous);
    freelocale(comma);
    std::error_code ec;
    // The name is filled only if a folder was made for the locale, so an empty one means there is
    // nothing to remove.
    if (!madeFolder.empty()) std::filesystem::remove_all(madeFolder, ec);
}

// Each writer fails with the failing call's HRESULT and hands over nothing of its section; the
// sections written before stay.
TEST_F(RendererTest, AFailingReadFailsItsSectionWholeAndKeepsTheSectionsBefore) {
    constexpr HRESULT kFault = MakeHResult(0x8007001F);
    // The renderer's own error for a test type it has no layout for, as opposed to kFault, which
    // the cable hands it and which must come through unchanged.
    constexpr HRESULT kInvalidTestType = MakeHResult(0xC5200001);
    // The failing field is compared with ICable member names by FaultyCable, so it must match
    // their spelling exactly.
    struct Case {
        const char* what;
        const char* failing;
        std::function<void(FormatDataResult&)> write;
        HRESULT hr;
    } cases[] = {
        {"the Bisweep wavelengths cannot be listed", "ListOfWavelengthTest",
         [](FormatDataResult& r) { r.WriteResults(ETYPE_BISWEEP_TEST); }, kFault},
        {"the fibre tests cannot be sorted", "SortFiberTest", [](FormatDataResult& r) { r.WriteResults(4); }, kFault},
        {"a fibre test cannot be had", "get_Item", [](FormatDataResult& r) { r.WriteResults(3); }, kFault},
        {"no threshold set", "get_Threshold", [](FormatDataResult& r) { r.WriteThresholds(); }, kFault},
        {"no job information", "get_JobInformation", [](FormatDataResult& r) { r.WriteJobInformation(); }, kFault},
        {"no cable information", "get_CableInformation", [](FormatDataResult& r) { r.WriteCableInformation(); },
         kFault},
        {"a table for a test type without one", "",
         [](FormatDataResult& r) { r.WriteResults(ETYPE_RefSideBySide_Test); }, kInvalidTestType},
        {"a title block for a test type without one", "", [](FormatDataResult& r) { r.WriteColumnTitles(5); },
         kInvalidTestType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ICable> real = fwtest::BuildFixtureCable(false);
        ComPtr<IFiberTest> reference;
        // The cable needs a fibre test of the type without a table; without one WriteResults would
        // succeed and write nothing, as the check after the loop shows.
        ASSERT_EQ(real->NewFiberTest(&reference), S_OK);
        ASSERT_EQ(reference->put_Type(ETYPE_RefSideBySide_Test), S_OK);
        ComPtr<ICable> cable = fwtest::FaultyCable::Over(real, c.failing, kFault);
        std::u16string out;
        FormatDataResult renderer(cable.Get(), &out);
        renderer.WriteFiberInformation();
        EXPECT_EQ(Thrown([&] { c.write(renderer); }), c.hr);
        // An exact comparison catches both a half-written table and the loss of the earlier
        // section.
        EXPECT_EQ(out, u"\r\n") << "only the section written before";
    }

    // A test type without a table is no failure while the cable has no fibre test of it.
    std::u16string out;
    // The temporary pointer gives up its reference at the end of this statement, so the call below
    // relies on the renderer holding one of its own.
    FormatDataResult renderer(fwtest::BuildFixtureCable(false).Get(), &out);
    EXPECT_EQ(Thrown([&] { renderer.WriteResults(ETYPE_RefSideBySide_Test); }), S_OK);
    EXPECT_EQ(out, u"");

    // Without a cable, every section that reads it fails with E_POINTER and writes nothing.
    FormatDataResult none(nullptr, &out);
    // These writers share one signature and can be called through a member pointer; WriteResults
    // takes a test type and is checked separately.
    for (auto write : {&FormatDataResult::WriteThresholds, &FormatDataResult::WriteJobInformation,
                       &FormatDataResult::WriteCableInformation}) {
        EXPECT_EQ(Thrown([&] { (none.*write)(); }), E_POINTER);
    }
    EXPECT_EQ(Thrown([&] { none.WriteResults(1); }), E_POINTER);
    EXPECT_EQ(out, u"");
}
