// The display-digit object through its interface: the default tables, the lookups, the
// formatting, table replacement and the modified state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "cable_test_helpers.h"

namespace {

using namespace cabletest;

// Exercises the object that chooses how many decimals a dBm or W value is shown with, reaching it
// through IAutoDigit after creation by ProgID. Small helpers wrap the calls that look up digits,
// format a value, and read or replace a unit's table, and check or return the HRESULT. The tests
// use them to pin down the default rows, the row search, the formatting, the refusal of bad tables
// and the modified flag. Each test creates its own objects, so a replaced table does not carry
// over.
com::ComPtr<IAutoDigit> NewAutoDigit() { return CreateByProgId<IAutoDigit>(u"Tallyworks.AutoDigit"); }

// Starts from -99, which no table in these tests contains, so a getter that returns S_OK without
// writing a result shows up as a wrong digit count. EXPECT is used because the ASSERT macros
// cannot appear in a function that returns a value.
LONG DigitsFor(IAutoDigit* d, LONG unit, double value) {
    LONG digits = -99;
    EXPECT_EQ(d->get_NumberOfDigitsForValue(unit, value, &digits), S_OK);
    return digits;
}

std::u16string Format(IAutoDigit* d, LONG unit, double value) {
    com::Bstr text;
    EXPECT_EQ(d->get_FormatValue(unit, value, &text), S_OK);
    return text.ToU16();
}

// One unit's table as two parallel vectors: row i shows digits[i] decimals for values from
// starts[i] upwards, unless an earlier row already matches.
struct Table {
    std::vector<int> digits;
    std::vector<double> starts;
};

Table GetTable(IAutoDigit* d, LONG unit) {
    SAFEARRAY* digits = nullptr;
    SAFEARRAY* starts = nullptr;
    EXPECT_EQ(d->GetAutoDigitTable(unit, &digits, &starts), S_OK);
    return {Elements<int>(digits), Elements<double>(starts)};
}

// Builds the VT_I4 and VT_R8 arrays that the interface expects and returns the HRESULT unchecked,
// so that tests can also provoke refusals. The lower bound applies to both arrays.
HRESULT SetTable(IAutoDigit* d, LONG unit, const std::vector<int>& digits, const std::vector<double>& starts,
                 LONG lowerBound = 0) {
    com::SafeArray a = MakeArray<int>(VT_I4, digits, lowerBound);
    com::SafeArray b = MakeArray<double>(VT_R8, starts, lowerBound);
    return d->SetAutoDigitTable(unit, a.Get(), b.Get());
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Pins the search rule: rows are tried from the top and the first whose start is not above the
// value wins. For -52.01 dBm, 15 and -52 are too high and -60 fits, giving 1 digit. A value below
// every start gets 0 rather than the last row's count, as 9e-12 W shows, where the last row has 1.
// NaN gets the first row's digits; a search that asked for value >= start would fall through to 0,
// since comparisons with NaN are false.
TEST(AutoDigit, DefaultTablesChooseTheDigits) {
    auto d = NewAutoDigit();
    ASSERT_TRUE(d);
    LONG ranges = 0;
    EXPECT_EQ(d->get_NumberOfRanges(Unit_dBm, &ranges), S_OK);
    EXPECT_EQ(ranges, 4);
    EXPECT_EQ(d->get_NumberOfRanges(Unit_Watt, &ranges), S_OK);
    EXPECT_EQ(ranges, 6);

    // unit, value, digits
    const std::vector<std::tuple<LONG, double, LONG>> cases = {
        {Unit_dBm, 15.0, 3},        {Unit_dBm, 14.99, 2},        {Unit_dBm, -52.0, 2},   {Unit_dBm, -52.01, 1},
        {Unit_dBm, -60.0, 1},       {Unit_dBm, -70.0, 0},        {Unit_dBm, -70.01, 0},  {Unit_dBm, kNaN, 3},
        {Unit_Watt, 0.032, 6},      {Unit_Watt, 0.0319, 5},      {Unit_Watt, 1e-07, 5},  {Unit_Watt, 9.99999e-08, 5},
        {Unit_Watt, 9.9e-08, 4},    {Unit_Watt, 9.99999e-12, 1}, {Unit_Watt, 9e-12, 0},  {Unit_Watt, 0.0, 0},
        {Unit_Watt, -1.0, 0},       {Unit_Watt, kNaN, 6},
        // every unit other than dBm selects the W table
        {2, 0.032, 6},              {-1, 0.0319, 5},
    };
    for (const auto& [unit, value, digits] : cases)
        EXPECT_EQ(DigitsFor(d.Get(), unit, value), digits) << "unit " << unit << ", value " << value;

    // The default rows, as the table accessors give them.
    const Table dbm = GetTable(d.Get(), Unit_dBm);
    EXPECT_EQ(dbm.digits, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(dbm.starts, (std::vector<double>{15.0, -52.0, -60.0, -70.0}));
    LONG digits = 0;
    double start = 0;
    // Row indexes count from 0, so 5 is the last of the six W rows.
    EXPECT_EQ(d->get_NumberOfDigits(Unit_Watt, 5, &digits), S_OK);
    EXPECT_EQ(digits, 1);
    EXPECT_EQ(d->get_Threshold(Unit_Watt, 1, &start), S_OK);
    EXPECT_EQ(start, 9.99999e-08);
}

TEST(AutoDigit, FormatValueUsesTheDigitsAsDecimals) {
    auto d = NewAutoDigit();
    // The value picks its row first and is then rounded: 2.346 dBm lies between -52 and 15, gets 2
    // decimals and becomes 2.35, while -52.5 falls to the next row and keeps 1.
    const std::vector<std::tuple<LONG, double, std::u16string>> cases = {
        {Unit_dBm, 0.0, u"0.00"}, {Unit_dBm, -52.5, u"-52.5"}, {Unit_dBm, -75.0, u"-75"},
        {Unit_dBm, 20.0, u"20.000"}, {Unit_Watt, 0.05, u"0.050000"}, {Unit_dBm, 2.346, u"2.35"},
    };
    for (const auto& [unit, value, text] : cases) EXPECT_EQ(Format(d.Get(), unit, value), text) << value;

    // A negative digit count shows no decimals.
    ASSERT_EQ(SetTable(d.Get(), Unit_dBm, {-3}, {-100.0}), S_OK);
    // The single row starts at -100, so -12.25 matches it and receives the count -3.
    EXPECT_EQ(Format(d.Get(), Unit_dBm, -12.25), u"-12");
}

TEST(AutoDigit, TablesAreReplacedWholeOrNotAtAll) {
    auto d = NewAutoDigit();
    // Any lower bound is read from its first element; the table comes back with lower bound 0.
    ASSERT_EQ(SetTable(d.Get(), Unit_Watt, {1, 2}, {1e-6, 1e-9}, 1), S_OK);
    Table w = GetTable(d.Get(), Unit_Watt);
    EXPECT_EQ(w.digits, (std::vector<int>{1, 2}));
    EXPECT_EQ(w.starts, (std::vector<double>{1e-6, 1e-9}));
    EXPECT_EQ(GetTable(d.Get(), Unit_dBm).digits.size(), 4u) << "the other unit keeps its table";

    // A table in ascending order: its first entry wins for every value at or above its start.
    ASSERT_EQ(SetTable(d.Get(), Unit_dBm, {0, 1, 2}, {-70.0, -60.0, -52.0}), S_OK);
    // With the usual descending order, 10.0 would have reached the -52 row and got 2 digits. The
    // object neither sorts nor rejects the rows.
    EXPECT_EQ(DigitsFor(d.Get(), Unit_dBm, 10.0), 0);

    // Two empty arrays: no entry, every value gets 0 digits.
    ASSERT_EQ(SetTable(d.Get(), Unit_dBm, {}, {}), S_OK);
    LONG ranges = -1;
    EXPECT_EQ(d->get_NumberOfRanges(Unit_dBm, &ranges), S_OK);
    EXPECT_EQ(ranges, 0);
    EXPECT_EQ(Format(d.Get(), Unit_dBm, 3.7), u"4");

    // Refused tables change nothing: unequal halves, wrong element types, null arrays.
    ASSERT_EQ(SetTable(d.Get(), Unit_Watt, {1, 2}, {1e-6, 1e-9}), S_OK);
    // Three digit counts against one start.
    EXPECT_EQ(SetTable(d.Get(), Unit_Watt, {1, 2, 3}, {1e-6}), E_INVALIDARG);
    com::SafeArray doubles = MakeArray<double>(VT_R8, {1.0});
    com::SafeArray shorts = MakeArray<SHORT>(VT_I2, {1});
    EXPECT_EQ(d->SetAutoDigitTable(Unit_Watt, doubles.Get(), doubles.Get()), DISP_E_TYPEMISMATCH);
    // 16-bit integers are not widened: the digits must be VT_I4 exactly.
    EXPECT_EQ(d->SetAutoDigitTable(Unit_Watt, shorts.Get(), doubles.Get()), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(d->SetAutoDigitTable(Unit_Watt, nullptr, doubles.Get()), E_POINTER);
    w = GetTable(d.Get(), Unit_Watt);
    EXPECT_EQ(w.digits, (std::vector<int>{1, 2}));
    EXPECT_EQ(w.starts, (std::vector<double>{1e-6, 1e-9}));

    // Indexes outside the table are refused.
    LONG digits = 0;
    double start = 0;
    // The table has two rows, so 2 is the first index past its end.
    EXPECT_EQ(d->get_NumberOfDigits(Unit_Watt, 2, &digits), E_INVALIDARG);
    EXPECT_EQ(d->get_NumberOfDigits(Unit_Watt, -1, &digits), E_INVALIDARG);
    EXPECT_EQ(d->get_Threshold(Unit_Watt, 2, &start), E_INVALIDARG);

    // Clear restores both default tables.
    ASSERT_EQ(d->Clear(), S_OK);
    EXPECT_EQ(GetTable(d.Get(), Unit_Watt).digits, (std::vector<int>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(GetTable(d.Get(), Unit_dBm).digits, (std::vector<int>{3, 2, 1, 0}));
}

// Replacing a table, Save, Load and Clear all leave the modified flag unset, and the file records
// no writes. Copy sets it on the target only.
TEST(AutoDigit, OnlyCopyMarksItModifiedAndNothingIsStored) {
    auto d = NewAutoDigit();
    auto file = MemoryRegistryFile::Create();
    ASSERT_EQ(SetTable(d.Get(), Unit_dBm, {4}, {0.0}), S_OK);
    ASSERT_EQ(d->Save(com::Bstr(u"OLTS7740\\AutoDigit"), file.Get()), S_OK);
    ASSERT_EQ(d->Load(com::Bstr(u"OLTS7740\\AutoDigit"), file.Get()), S_OK);
    ASSERT_EQ(d->Clear(), S_OK);
    EXPECT_FALSE(IsModified(d.Get()));
    EXPECT_TRUE(file->Writes().empty());

    auto source = NewAutoDigit();
    ASSERT_EQ(SetTable(source.Get(), Unit_Watt, {7}, {1e-3}), S_OK);
    ASSERT_EQ(d->Copy(source.Get()), S_OK);
    EXPECT_EQ(GetTable(d.Get(), Unit_Watt).digits, (std::vector<int>{7}));
    // Copy carries over both units: the source's untouched dBm defaults replace whatever the
    // target held.
    EXPECT_EQ(GetTable(d.Get(), Unit_dBm).digits, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_FALSE(IsModified(source.Get()));
    EXPECT_TRUE(IsModified(d.Get()));
    // Null path and file pointers are accepted here, in contrast to the null source that Copy
    // refuses below.
    ASSERT_EQ(d->Save(nullptr, nullptr), S_OK);
    ASSERT_EQ(d->Load(nullptr, nullptr), S_OK);
    EXPECT_TRUE(IsModified(d.Get())) << "Save and Load never mark it saved";

    com::ComPtr<IAutoDigit> clone;
    ASSERT_EQ(source->Clone(&clone), S_OK);
    EXPECT_FALSE(com::IsSameObject(clone.Get(), source.Get()));
    EXPECT_EQ(GetTable(clone.Get(), Unit_Watt).starts, (std::vector<double>{1e-3}));
    // The clone reports itself modified although its source does not, just like the target of a
    // Copy.
    EXPECT_TRUE(IsModified(clone.Get()));

    ASSERT_EQ(d->Copy(d.Get()), S_OK) << "a copy from itself";
    EXPECT_EQ(GetTable(d.Get(), Unit_Watt).digits, (std::vector<int>{7}));
    EXPECT_EQ(d->Copy(nullptr), E_UNEXPECTED);
}

// Each call is valid apart from its null output pointer, so E_POINTER can only come from that.
// GetAutoDigitTable is tried with either of its two outputs missing.
TEST(AutoDigit, NullResultPointersAreRefused) {
    auto d = NewAutoDigit();
    SAFEARRAY* a = nullptr;
    EXPECT_EQ(d->get_NumberOfRanges(Unit_dBm, nullptr), E_POINTER);
    EXPECT_EQ(d->get_NumberOfDigits(Unit_dBm, 0, nullptr), E_POINTER);
    EXPECT_EQ(d->get_Threshold(Unit_dBm, 0, nullptr), E_POINTER);
    EXPECT_EQ(d->get_FormatValue(Unit_dBm, 0.0, nullptr), E_POINTER);
    EXPECT_EQ(d->get_NumberOfDigitsForValue(Unit_dBm, 0.0, nullptr), E_POINTER);
    EXPECT_EQ(d->GetAutoDigitTable(Unit_dBm, &a, nullptr), E_POINTER);
    EXPECT_EQ(d->GetAutoDigitTable(Unit_dBm, nullptr, &a), E_POINTER);
    EXPECT_EQ(d->IsModified(nullptr), E_POINTER);
    EXPECT_EQ(d->Clone(nullptr), E_POINTER);
}

}  // namespace
