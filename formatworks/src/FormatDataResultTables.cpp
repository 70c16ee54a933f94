// The result tables: the title block of a test type, the walk over the cable's fibre tests of
// that type, and the values of one result record.
#include <iterator>

#include "FormatDataResult.h"
#include "ValueText.h"
#include "com/safearray.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/SafeArrayConv.h"

namespace formatworks {
namespace {

// The test types with a table, their titles and columns. A column with a unit is followed by
// " (" + the unit's name + ")".
enum class ColumnUnit { None, Power, Loss, Length };
struct Column {
    const char* name;
    ColumnUnit unit;
};
// What WriteColumnTitles needs to write the title block of one test type. The column arrays differ
// in length, so the count travels with the pointer.
struct Table {
    LONG type;
    const char* title;
    const Column* columns;
    std::size_t count;
    bool trailingSeparator;   // the Bisweep lines end with an empty field
};

// The order must match the fields WriteResultRows adds for this type: identifier, wavelength, the
// type's own values, comment, source wavelength, temperature, date and time. Nothing checks this,
// so a column added here needs its field there.
constexpr Column kPowerColumns[] = {
    {"Fiber Id", ColumnUnit::None},          {"Wavelength (nm)", ColumnUnit::None},
    {"Power A", ColumnUnit::Power},          {"Comment", ColumnUnit::None},
    {"Wavelength A (m)", ColumnUnit::None},  {"Temperature A (C)", ColumnUnit::None},
    {"Date", ColumnUnit::None},              {"Time", ColumnUnit::None},
};
// The Reference field holds a power only when the record has a valid insertion loss; otherwise
// WriteResultRows puts the branch configuration there as text.
constexpr Column kLossColumns[] = {
    {"Fiber Id", ColumnUnit::None},          {"Wavelength (nm)", ColumnUnit::None},
    {"Loss A", ColumnUnit::Loss},            {"Reference", ColumnUnit::Power},
    {"Comment", ColumnUnit::None},           {"Wavelength A (m)", ColumnUnit::None},
    {"Temperature A (C)", ColumnUnit::None}, {"Date", ColumnUnit::None},
    {"Time", ColumnUnit::None},
};
// The reference is a percentage whatever the loss unit, so it names no unit: WriteResultRows
// writes a reference of 1.04 as (1.04 - 1) * 100 = "4.00".
constexpr Column kOrlColumns[] = {
    {"Fiber Id", ColumnUnit::None},          {"Wavelength (nm)", ColumnUnit::None},
    {"ORL A", ColumnUnit::Loss},             {"Sensitivity ORL", ColumnUnit::Loss},
    {"Reference (%)", ColumnUnit::None},     {"Comment", ColumnUnit::None},
    {"Wavelength A (m)", ColumnUnit::None},  {"Temperature A (C)", ColumnUnit::None},
    {"Date", ColumnUnit::None},              {"Time", ColumnUnit::None},
};
// These 23 names must stay in step with the 23 fields of WriteBisweepRows, in the same order.
constexpr Column kBisweepColumns[] = {
    {"Fiber Id", ColumnUnit::None},           {"Wavelength (nm)", ColumnUnit::None},
    {"Loss A", ColumnUnit::Loss},             {"Loss A Reference", ColumnUnit::Loss},
    {"Loss B", ColumnUnit::Loss},             {"Loss B Reference", ColumnUnit::Loss},
    {"Average Loss", ColumnUnit::Loss},       {"ORL A", ColumnUnit::Loss},
    {"Sensitivity ORL A", ColumnUnit::Loss},  {"ORL A Reference (%)", ColumnUnit::None},
    {"ORL B", ColumnUnit::Loss},              {"Sensitivity ORL B", ColumnUnit::Loss},
    {"ORL B Reference (%)", ColumnUnit::None}, {"Length", ColumnUnit::Length},
    {"Comment", ColumnUnit::None},            {"Wavelength A (m)", ColumnUnit::None},
    {"Wavelength B (m)", ColumnUnit::None},   {"Temperature A (C)", ColumnUnit::None},
    {"Temperature B (C)", ColumnUnit::None},  {"Date", ColumnUnit::None},
    {"Time", ColumnUnit::None},               {"Fiber Type", ColumnUnit::None},
    {"Reference Type", ColumnUnit::None},
};

// A type without an entry here makes WriteColumnTitles fail, so a new test type needs a row in
// this table as well as its fields in the row writers.
constexpr Table kTables[] = {
    {ETYPE_POWER_TEST, "Power Results", kPowerColumns, std::size(kPowerColumns), false},
    {ETYPE_IL_TEST, "Referenced Power", kLossColumns, std::size(kLossColumns), false},
    {ETYPE_ORL_TEST, "ORL Results", kOrlColumns, std::size(kOrlColumns), false},
    {ETYPE_BISWEEP_TEST, "Bisweep Results", kBisweepColumns, std::size(kBisweepColumns), true},
};

constexpr HRESULT E_QUORVEL_INVALID_TEST_TYPE = MakeHResult(0xC5200001);

bool IsTrue(VARIANT_BOOL b) { return b != VARIANT_FALSE; }

}  // namespace

// Writes one table: the titles before the first fibre test of the type, then the rows of every
// such test. When the cable has none, nothing is emitted.
void FormatDataResult::WriteResults(LONG eType) {
    if (!m_pICable) throw com::ComError(E_POINTER);
    // Sorting comes before the walk because the rows come out in the order of the items.
    XCHECK_HR(m_pICable->SortFiberTest());
    LONG lNbData = 0;
    XCHECK_HR(m_pICable->get_Count(&lNbData));

    // The rows of every Bisweep fibre follow the cable's Bisweep wavelengths; only the Bisweep
    // table reads them (a scan of every record of the cable, done once per Bisweep table).
    if (eType == ETYPE_BISWEEP_TEST) {
        // WriteBisweepRows reads this member and makes at most one row per wavelength in it, so it
        // must be filled before the walk. Clearing it first keeps the wavelengths of an earlier
        // call out.
        m_vWavelengths.clear();
        com::SafeArray wavelengths;
        XCHECK_HR(m_pICable->ListOfWavelengthTest(ETYPE_BISWEEP_TEST, &wavelengths));
        QuorvelError::SafeArrayToVector<double>(wavelengths.Get(), m_vWavelengths);
    }

    // 0 means that no titles have been written yet. Only fibres of eType get past the filter
    // below, so the type changes once and the titles are not repeated.
    LONG lastType = 0;
    for (LONG lCount = 1; lCount <= lNbData; ++lCount) {
        com::ComPtr<IFiberTest> pIFiber;
        XCHECK_HR(m_pICable->get_Item(lCount, &pIFiber));
        LONG lType = 0;
        XCHECK_HR(pIFiber->get_Type(&lType));
        if (lType != eType) continue;
        com::ComPtr<IResult> pIResult;
        const HRESULT hr = pIFiber.As(pIResult);
        if (FAILED(hr) && hr != E_NOINTERFACE) throw com::ComError(hr);
        // Both row writers depend on the order of the records: WriteResultRows pairs an A-to-B
        // record only with the B-to-A record directly after it, and WriteBisweepRows keeps the
        // last record of each direction. The sort therefore has to come before either is called.
        XCHECK_HR(pIResult->SortResult());
        if (lType != lastType) {
            WriteColumnTitles(lType);
            lastType = lType;
        }
        if (lType == ETYPE_BISWEEP_TEST) {
            WriteBisweepRows(pIFiber.Get());
        } else {
            WriteResultRows(pIFiber.Get());
        }
    }
}

void FormatDataResult::WriteColumnTitles(LONG eType) {
    const Table* table = nullptr;
    for (const Table& t : kTables)
        if (t.type == eType) table = &t;
    // An unknown type stops here with its own error code, before anything is emitted and before
    // the null table is used below.
    XCHECK_COND(table != nullptr, E_QUORVEL_INVALID_TEST_TYPE);

    std::u16string section;
    AddLineEnd(section);
    AddField(section, table->title);
    AddLineEnd(section);
    AddLineEnd(section);
    for (std::size_t i = 0; i < table->count; ++i) {
        const Column& column = table->columns[i];
        // The unit names come from the current settings: "Loss A" becomes "Loss A (dB)" when the
        // loss unit is named dB.
        std::u16string name = Widen(column.name);
        switch (column.unit) {
        case ColumnUnit::Power: name += GetUnitName(m_lPowerUnit, true); break;
        case ColumnUnit::Loss: name += GetUnitName(m_lLossUnit, true); break;
        case ColumnUnit::Length: name += GetUnitName(m_lLengthUnit, true); break;
        case ColumnUnit::None: break;
        }
        // Separators stand between the names only, so 8 columns get 7 of them.
        if (i > 0) AddSeparator(section);
        AddField(section, std::u16string_view(name));
    }
    // The Bisweep rows put a separator after their last field too; this one gives the title line
    // the same number of fields.
    if (table->trailingSeparator) AddSeparator(section);
    AddLineEnd(section);
    Emit(section);
}

// Reads the values of record lKey that the record itself marks as valid. The other outputs are
// left untouched, so the caller has to preset them, as WriteResultRows does with NO_VALUE: a
// record with only a power leaves loss and ORL at that preset.
void FormatDataResult::WriteResultValue(LONG lKey, IResult* pIResult, double* pdPower, double* pdOrl,
                                        double* pdSensitivity, double* pdIl, double* pdGd) {
    if (!pIResult) throw com::ComError(E_POINTER);
    VARIANT_BOOL bValid = VARIANT_FALSE;
    XCHECK_HR(pIResult->get_IsInsertionLossResult(lKey, &bValid));
    if (IsTrue(bValid)) XCHECK_HR(pIResult->get_InsertionLoss(lKey, pdIl));
    XCHECK_HR(pIResult->get_IsOrlResult(lKey, &bValid));
    if (IsTrue(bValid)) XCHECK_HR(pIResult->get_Orl(lKey, pdOrl));
    XCHECK_HR(pIResult->get_IsOrlResult(lKey, &bValid));
    // The sensitivity has no flag of its own here; it is read under the ORL flag.
    if (IsTrue(bValid)) XCHECK_HR(pIResult->get_OrlSensitivity(lKey, pdSensitivity));
    XCHECK_HR(pIResult->get_IsGroupDelayResult(lKey, &bValid));
    if (IsTrue(bValid)) XCHECK_HR(pIResult->get_DeltaGroupDelay(lKey, pdGd));
    XCHECK_HR(pIResult->get_IsPowerResult(lKey, &bValid));
    if (IsTrue(bValid)) XCHECK_HR(pIResult->get_Power(lKey, pdPower));
}

}  // namespace formatworks
