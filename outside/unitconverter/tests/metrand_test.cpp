// The unit converter, created by class identifier and put into the running state as its
// clients create it. Expected values come from Python: exact fractions for the linear units
// (1 ft = 0.3048 m, 1 mi = 1609.344 m), math.log10 and ** for dB and dBm, compared by their bits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/runtime.h"
#include "com/variant.h"
#include "unitconverter/metrand.h"

namespace {

using com::Bstr;
using com::ComPtr;

// Drives the converter through real class activation and holds it to exact results. The fixture
// enters the runtime before each test and leaves it afterwards, and Create turns the class
// identifier into an IMetrand pointer. The tests send tables of cases through that pointer, reach
// members by name and look the class up by its ProgID. Out arguments are preset to telltale
// values, so that a result left unwritten on success, or written on failure, shows up.
class MetrandTest : public ::testing::Test {
protected:
    // SUCCEEDED also admits S_FALSE, which a thread gets when it has already entered the runtime;
    // that success too needs its own CoUninitialize.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    // Runs after the test body has returned, so the ComPtr locals there have given up their
    // references before the runtime is left.
    void TearDown() override { CoUninitialize(); }

    // A new converter, made the way every conversion of the servers makes one.
    static ComPtr<IMetrand> Create() {
        ComPtr<IUnknown> unknown;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Metrand, nullptr, CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(unknown.ReleaseAndGetAddressOf())));
        // CMetrand lists no IRunnableObject in its interface map, and S_OK is expected all the
        // same.
        EXPECT_EQ(S_OK, OleRun(unknown.Get()));
        ComPtr<IMetrand> m;
        // The query adds a reference of its own, so the object outlives `unknown`, which lets go
        // of its reference when this function returns.
        EXPECT_EQ(S_OK, unknown->QueryInterface(IID_IMetrand, reinterpret_cast<void**>(m.ReleaseAndGetAddressOf())));
        return m;
    }
};

// Comparing bits is stricter than ==: it tells 0.0 from -0.0, shows a difference in the last
// place, and lets a NaN match itself.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// One conversion with its exact outcome. For example, 0.0012 from 120000 (W) to 140000 (dBm) is 10
// * log10(0.0012 * 1000) = 0.7918124604762482.
struct ConvertCase {
    // Only labels a failure; several rows share a name, so the trace adds the value.
    const char* name;
    double value;
    LONG from;
    LONG to;
    double expected;
};

// Every conversion the readers, the exports and the results program ask for.
const ConvertCase kConversions[] = {
    {"ratio to dB", 0.5, 210000, 130001, -3.010299956639812},
    {"ratio to dB", 1.0, 210000, 130001, 0.0},
    {"ratio to dB", 2.0, 210000, 130001, 3.010299956639812},
    {"ratio to dB", 0.0001, 210000, 130001, -40.0},
    {"ratio to dB", 0.891, 210000, 130001, -0.5012229596312521},
    {"dB to ratio", -3.0, 130001, 210000, 0.5011872336272722},
    {"dB to ratio", 0.0, 130001, 210000, 1.0},
    {"dB to ratio", 3.5, 130001, 210000, 2.2387211385683394},
    {"dB to ratio", -30.25, 130001, 210000, 0.0009440608762859235},
    {"dB to ratio", -0.05, 130001, 210000, 0.9885530946569389},
    {"dBm to W", 0.0, 140000, 120000, 0.001},
    {"dBm to W", -12.34, 140000, 120000, 5.834451042737448e-05},
    {"dBm to W", 10.0, 140000, 120000, 0.01},
    {"dBm to W", -60.0, 140000, 120000, 1e-09},
    {"dBm to W", 6.99, 140000, 120000, 0.005000345349769786},
    {"W to dBm", 0.001, 120000, 140000, 0.0},
    {"W to dBm", 0.0012, 120000, 140000, 0.7918124604762482},
    {"W to dBm", 2.5e-06, 120000, 140000, -26.020599913279625},
    {"W to dBm", 10.0, 120000, 140000, 40.0},
    {"W to dBm", 1e-09, 120000, 140000, -60.0},
    {"m to km", 1000.0, 0, 1003, 1.0},
    {"m to km", 12345.678, 0, 1003, 12.345678},
    {"m to km", 0.5, 0, 1003, 0.0005},
    {"m to ft", 1000.0, 0, 80000, 3280.839895013123},
    {"m to ft", 0.3048, 0, 80000, 1.0},
    {"m to ft", 12345.678, 0, 80000, 40504.19291338583},
    {"m to kft", 1000.0, 0, 81003, 3.2808398950131235},
    {"m to kft", 304.8, 0, 81003, 1.0},
    {"m to kft", 12345.678, 0, 81003, 40.50419291338583},
    {"m to mi", 1000.0, 0, 90000, 0.621371192237334},
    {"m to mi", 1609.344, 0, 90000, 1.0},
    {"m to mi", 12345.678, 0, 90000, 7.671248657838225},
    {"m to nm", 1.55e-06, 0, 9, 1550.0},
    {"m to nm", 9.57e-07, 0, 9, 956.9999999999999},
    {"nm to m", 1550.0, 9, 0, 1.55e-06},
    {"nm to m", 957.0, 9, 0, 9.57e-07},
    {"km to m", 1.0, 1003, 0, 1000.0},
    {"mi to m", 1.0, 90000, 0, 1609.344},
    {"kft to m", 1.0, 81003, 0, 304.8},
    {"ft to mi", 5280.0, 80000, 90000, 1.0},
    {"W to W", 0.5, 120000, 120000, 0.5},
    {"mW to W", 5.0, 120003, 120000, 0.005},
    {"mW to W", 12.5, 120003, 120000, 0.0125},
    {"mW to W", 0.9, 120003, 120000, 0.0009},
    {"uW to W", 12.5, 120006, 120000, 1.25e-05},
    {"nW to W", 3.2, 120009, 120000, 3.2e-09},
    {"pW to W", 7.0, 120012, 120000, 7e-12},
    {"fW to W", 250.0, 120015, 120000, 2.5e-13},
    {"mW to dBm", 5.0, 120003, 140000, 6.989700043360188},
    {"mW to dBm", 0.9, 120003, 140000, -0.45757490560675174},
    {"mW to dBm", 1.0, 120003, 140000, 0.0},
    {"uW to dBm", 12.5, 120006, 140000, -19.030899869919434},
    {"nW to dBm", 3.2, 120009, 140000, -54.94850021680094},
    {"pW to dBm", 7.0, 120012, 140000, -81.54901959985743},
    {"fW to dBm", 250.0, 120015, 140000, -96.02059991327963},
    {"W to mW", 0.012, 120000, 120003, 12.0},
    {"W to mW", 0.00123, 120000, 120003, 1.23},
    {"dBm to mW", 0.0, 140000, 120003, 1.0},
    {"dBm to mW", 6.99, 140000, 120003, 5.000345349769786},
};

TEST_F(MetrandTest, ConversionsGiveThePythonValuesBitForBit) {
    for (const ConvertCase& c : kConversions) {
        // std::to_string keeps six decimals, so 1e-09 is shown as 0.000000 and the name is what
        // tells such rows apart.
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.value));
        // No row expects -1.0, so a call that returns S_OK without storing anything fails the
        // comparison below.
        double result = -1.0;
        // Each row gets a fresh converter, held by the temporary ComPtr until the call has
        // finished. A failed call ends the whole test, while a wrong value lets the remaining rows
        // run.
        ASSERT_EQ(S_OK, Create()->Convert(c.value, c.from, c.to, &result));
        // There is no tolerance, so rounding is part of the contract: 9.57e-07 m must give
        // 956.9999999999999 nm, not 957. Reordering the arithmetic in a conversion can change that
        // last digit.
        EXPECT_EQ(Bits(c.expected), Bits(result)) << result;
    }
}

// A value outside the logarithm's domain is not an error to Convert: it returns S_OK and lets the
// floating-point result through, -infinity for zero and NaN for a negative or NaN input.
TEST_F(MetrandTest, LogarithmsOfZeroAndNegativesAreNotFiniteButSucceed) {
    auto m = Create();
    struct Case {
        double value;
        LONG from, to;
        bool minusInfinity;   // else NaN
    } const cases[] = {
        {0.0, Metrand::EUNITS_WattRatio, Metrand::EUNITS_dB, true},
        {0.0, Metrand::EUNITS_W, Metrand::EUNITS_dBm, true},
        {0.0, Metrand::EUNITS_mW, Metrand::EUNITS_dBm, true},
        {-0.5, Metrand::EUNITS_WattRatio, Metrand::EUNITS_dB, false},
        {-1e-3, Metrand::EUNITS_W, Metrand::EUNITS_dBm, false},
        {-12.5, Metrand::EUNITS_uW, Metrand::EUNITS_dBm, false},
        {std::numeric_limits<double>::quiet_NaN(), Metrand::EUNITS_W, Metrand::EUNITS_dBm, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " from " + std::to_string(c.from));
        // A finite start value fails both checks below if the call does not write.
        double result = 1.0;
        ASSERT_EQ(S_OK, m->Convert(c.value, c.from, c.to, &result));
        if (c.minusInfinity)
            EXPECT_TRUE(std::isinf(result) && result < 0) << result;
        else
            EXPECT_TRUE(std::isnan(result)) << result;
    }
    // The way back from such values: -infinity dB is a ratio of 0, +infinity a ratio of infinity.
    double r = 1.0;
    // The ratio is 10 to the power dB / 10, which becomes exactly 0 as the exponent goes to
    // -infinity.
    ASSERT_EQ(S_OK, m->Convert(-std::numeric_limits<double>::infinity(), Metrand::EUNITS_dB,
                               Metrand::EUNITS_WattRatio, &r));
    EXPECT_EQ(0.0, r);
    // A value converted to its own unit keeps its bits, marker NaNs included.
    const double marker = std::bit_cast<double>(0xFFF8000500000001ull);
    ASSERT_EQ(S_OK, m->Convert(marker, Metrand::EUNITS_W, Metrand::EUNITS_W, &r));
    // A NaN is unequal even to itself, so only a comparison of bits can show that sign and payload
    // came through.
    EXPECT_EQ(0xFFF8000500000001ull, Bits(r));
}

// Refused calls must leave their out arguments alone. The pair -1, -1 shows that a code has to be
// known before the rule that a value converts to its own unit unchanged can apply.
TEST_F(MetrandTest, UnknownCodesAndMixedKindsAreInvalidArguments) {
    auto m = Create();
    const LONG pairs[][2] = {
        {12345, Metrand::EUNITS_W},                            // unknown from
        {Metrand::EUNITS_W, 120001},                           // unknown to
        {-1, -1},                                              // unknown, even to itself
        {Metrand::EUNITS_W, Metrand::EUNITS_dB},               // power to ratio
        {Metrand::EUNITS_dBm, Metrand::EUNITS_dB},             // the two logarithmic units
        {Metrand::EUNITS_WattRatio, Metrand::EUNITS_W},        // ratio to power
        {Metrand::EUNITS_m, Metrand::EUNITS_W},                // length to power
        {Metrand::EUNITS_km, Metrand::EUNITS_dBm},             // length to power
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::to_string(p[0]) + " to " + std::to_string(p[1]));
        double result = 42.0;
        // Both codes may be valid and the pair still refused: W to dB mixes a power with a ratio,
        // and dBm to dB fails although both are logarithmic.
        EXPECT_EQ(E_INVALIDARG, m->Convert(1.0, p[0], p[1], &result));
        EXPECT_EQ(42.0, result);
        LONG best = 7;
        // The second code now serves as the base unit, and the same pairs are refused.
        EXPECT_EQ(E_INVALIDARG, m->ConvertToBestUnit(1.0, p[0], p[1], &best, &result));
        EXPECT_EQ(7, best);
    }
    BSTR name = nullptr;
    EXPECT_EQ(E_INVALIDARG, m->NameFromUnit(12345, &name));
    EXPECT_EQ(nullptr, name);
    LONG unit = 7;
    // Names match exactly, with regard to case and without trimming: "MW" is not taken for mW, nor
    // "W " for W. The temporary Bstr frees its text once the call is done.
    for (const char16_t* unknown : {u"", u"MW", u"w", u"dbm", u"W "}) EXPECT_EQ(E_INVALIDARG, m->UnitFromName(Bstr(unknown), &unit));
    // A null BSTR counts as an unknown name, not as a bad pointer; E_POINTER is kept for a missing
    // out argument.
    EXPECT_EQ(E_INVALIDARG, m->UnitFromName(nullptr, &unit));
    // Still 7 after six refused lookups, five with text and one with null.
    EXPECT_EQ(7, unit);
    // The units here are a valid pair, so the null result pointer is the only ground for refusal.
    EXPECT_EQ(E_POINTER, m->Convert(1.0, Metrand::EUNITS_W, Metrand::EUNITS_dBm, nullptr));
    EXPECT_EQ(E_POINTER, m->NameFromUnit(Metrand::EUNITS_W, nullptr));
    EXPECT_EQ(E_POINTER, m->UnitFromName(Bstr(u"W"), nullptr));
}

// Each code must give its name and that name must lead back to the same code. The micro sign in
// the table is U+00B5, written as an escape so that it does not depend on the source file's
// encoding.
TEST_F(MetrandTest, NamesAndTheUnitsOfNamesGoBothWays) {
    struct Case {
        LONG unit;
        const char16_t* name;
    } const cases[] = {
        {Metrand::EUNITS_m, u"m"},     {Metrand::EUNITS_nm, u"nm"},   {Metrand::EUNITS_km, u"km"},
        {Metrand::EUNITS_ft, u"ft"},   {Metrand::EUNITS_kft, u"kft"}, {Metrand::EUNITS_mi, u"mi"},
        {Metrand::EUNITS_W, u"W"},     {Metrand::EUNITS_mW, u"mW"},   {Metrand::EUNITS_uW, u"\u00B5W"},
        {Metrand::EUNITS_nW, u"nW"},   {Metrand::EUNITS_pW, u"pW"},   {Metrand::EUNITS_fW, u"fW"},
        {Metrand::EUNITS_dBm, u"dBm"}, {Metrand::EUNITS_dB, u"dB"},   {Metrand::EUNITS_WattRatio, u"W/W"},
    };
    auto m = Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        Bstr name;
        // Bstr's operator& frees what it holds and exposes the raw pointer, so the returned string
        // is owned by `name` and freed at the end of the pass.
        ASSERT_EQ(S_OK, m->NameFromUnit(c.unit, &name));
        EXPECT_EQ(std::u16string(c.name), std::u16string(name.View()));
        LONG unit = -1;
        ASSERT_EQ(S_OK, m->UnitFromName(name.Get(), &unit));
        EXPECT_EQ(c.unit, unit);
    }
    LONG unit = -1;
    // A second spelling accepted on input only: "uW" finds the unit, whose own name is written
    // with the micro sign.
    ASSERT_EQ(S_OK, m->UnitFromName(Bstr(u"uW"), &unit));
    EXPECT_EQ(Metrand::EUNITS_uW, unit);
}

// The choice goes by magnitude and starts from the base: 0.00123 W reads 1.23 in mW, and -0.5 W
// reads -500 in mW. Zero and values of at least one base unit stay in the base, while 1e-16 W, too
// small even for fW, is still given in fW.
TEST_F(MetrandTest, BestUnitIsTheLargestInWhichTheValueReadsAtLeastOne) {
    struct Case {
        const char* name;
        double value;
        // The base sets the family of units to choose from and need not be the unit of the value:
        // 1500 uW with base W gives 1.5 mW, and 0 dBm with base W gives 1 mW. A base without
        // sub-units, such as dBm, is its own answer.
        LONG from, base, best;
        double shown;
    } const cases[] = {
        {"mW", 0.00123, Metrand::EUNITS_W, Metrand::EUNITS_W, Metrand::EUNITS_mW, 1.23},
        {"exact mW", 0.012, Metrand::EUNITS_W, Metrand::EUNITS_W, Metrand::EUNITS_mW, 12.0},
        {"uW", 2.5e-6, Metrand::EUNITS_W, Metrand::EUNITS_W, Metrand::EUNITS_uW, 2.5},
        {"nW", 3.2e-9, Metrand::EUNITS_W, Metrand::EUNITS_W, Metrand::EUNITS_nW, 3.2},
        {"below 1 fW", 1e-16, Metrand::EUNITS_W, Metrand::EUNITS_W, Metrand::EUNITS_fW, 0.09999999999999999},
        {"at least 1 W", 12.0, Metrand::EUNITS_W, Metrand::EUNITS_W, Metrand::EUNITS_W, 12.0},
        {"exactly 1 mW", 0.001, Metrand::EUNITS_W, Metrand::EUNITS_W, Metrand::EUNITS_mW, 1.0},
        {"negative", -0.5, Metrand::EUNITS_W, Metrand::EUNITS_W, Metrand::EUNITS_mW, -500.0},
        {"zero", 0.0, Metrand::EUNITS_W, Metrand::EUNITS_W, Metrand::EUNITS_W, 0.0},
        {"from a sub-unit", 1500.0, Metrand::EUNITS_uW, Metrand::EUNITS_W, Metrand::EUNITS_mW, 1.5},
        {"from dBm", 0.0, Metrand::EUNITS_dBm, Metrand::EUNITS_W, Metrand::EUNITS_mW, 1.0},
        {"base without sub-units", 0.001, Metrand::EUNITS_W, Metrand::EUNITS_dBm, Metrand::EUNITS_dBm, 0.0},
        {"length", 1.55e-6, Metrand::EUNITS_m, Metrand::EUNITS_m, Metrand::EUNITS_nm, 1550.0},
    };
    auto m = Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LONG best = -1;
        double shown = -1.0;
        ASSERT_EQ(S_OK, m->ConvertToBestUnit(c.value, c.from, c.base, &best, &shown));
        EXPECT_EQ(c.best, best);
        // The value must be exact as well as the unit: 1e-16 W shows as 0.09999999999999999 fW,
        // not 0.1.
        EXPECT_EQ(Bits(c.shown), Bits(shown)) << shown;
    }
    LONG best = -1;
    double shown = 0.0;
    // Infinity is at least one in the base already, so no smaller unit is chosen.
    ASSERT_EQ(S_OK, m->ConvertToBestUnit(std::numeric_limits<double>::infinity(), Metrand::EUNITS_W,
                                         Metrand::EUNITS_W, &best, &shown));
    EXPECT_EQ(Metrand::EUNITS_W, best);
    EXPECT_TRUE(std::isinf(shown));
}

// Late-bound callers reach the same members by name.
TEST_F(MetrandTest, MembersAreReachedByName) {
    auto m = Create();
    // Arguments stand in their natural order, value, from, to; InvokeByName takes care of the
    // reversed order COM uses.
    std::vector<com::Variant> args;
    args.emplace_back(0.5);
    args.emplace_back(LONG{Metrand::EUNITS_WattRatio});
    args.emplace_back(LONG{Metrand::EUNITS_dB});
    com::Variant result;
    // The lower-case name works because the member table ignores case. Convert's fourth parameter
    // is not passed: MethodRet makes it the result, and a fourth argument would give
    // DISP_E_BADPARAMCOUNT.
    ASSERT_EQ(S_OK, com::InvokeByName(m.Get(), u"convert", DISPATCH_METHOD, args, &result));
    // Fatal, because dblVal may be read only when the variant holds a double.
    ASSERT_EQ(VT_R8, result.vt);
    EXPECT_EQ(Bits(-3.010299956639812), Bits(result.dblVal));

    std::vector<com::Variant> nameArgs;
    nameArgs.emplace_back(LONG{Metrand::EUNITS_dBm});
    com::Variant name;
    ASSERT_EQ(S_OK, com::InvokeByName(m.Get(), u"NameFromUnit", DISPATCH_METHOD, nameArgs, &name));
    ASSERT_EQ(VT_BSTR, name.vt);
    // The length comes from the BSTR itself, not from a search for a terminator.
    EXPECT_EQ(std::u16string(u"dBm"), std::u16string(name.bstrVal, SysStringLen(name.bstrVal)));
}

TEST_F(MetrandTest, TheProgIdLeadsToTheClass) {
    CLSID clsid{};
    // The ProgID is spelled out instead of taken from kMetrandProgId, so changing that constant
    // cannot go unnoticed here. Only the identifier is looked up; no object is created.
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Quorvel.Metrand", &clsid));
    EXPECT_EQ(CLSID_Metrand, clsid);
}

}  // namespace
