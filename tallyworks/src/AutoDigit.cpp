/*
 * Picks how many decimals a measured value is shown with, depending on its unit and size, and
 * formats the value that way. Each unit has a table of two parallel arrays, range starts and digit
 * counts, and DigitsFor searches it for both the digit query and the text formatting. Tables
 * arrive from callers or from another object through ReadTable, which rejects halves of unequal
 * length, so the lookups can use one index for both. Public methods check their output pointers
 * first, then do their work inside a method frame that yields the HRESULT.
 */
#include "AutoDigit.h"

#include <algorithm>
#include <string>

#include "Classes.h"
#include "com/bstr.h"
#include "com/object.h"
#include "com/safearray.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/SafeArrayConv.h"
#include "errorhandling/TextUtils.h"

namespace tallyworks {

HRESULT CreateAutoDigit(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CAutoDigit>(outer, riid, ppv);
}

namespace {

using QuorvelError::MethodFrame;
using QuorvelError::MethodFrameNoLock;

}  // namespace

// Range starts run from high to low because the lookup stops at the first one that does not exceed
// the value. In dBm, 20 gets 3 decimals, -10 gets 2, -55 gets 1 and -65 gets 0. The small watt
// starts sit just under a power of ten, so 1e-7 W still gets 5 decimals when rounding leaves it a
// hair low.
void CAutoDigit::SetDefaultTables() {
    m_dbm.digits = {3, 2, 1, 0};
    m_dbm.rangeStarts = {15.0, -52.0, -60.0, -70.0};
    m_watt.digits = {6, 5, 4, 3, 2, 1};
    m_watt.rangeStarts = {0.032, 9.99999e-08, 9.99999e-09, 9.99999e-10, 9.99999e-11, 9.99999e-12};
}

HRESULT CAutoDigit::FinalConstruct() {
    return MethodFrameNoLock([&] { return Construct(); });
}

void CAutoDigit::FinalRelease() {
    m_dbm = Table{};
    m_watt = Table{};
    ResultsObject::Release();
}

// Takes no lock itself, so callers run it inside MethodFrame. A value below the last range start,
// or an empty table, gives 0 digits.
LONG CAutoDigit::DigitsFor(LONG unit, double value) {
    const Table& t = TableOf(unit);
    for (std::size_t i = 0; i < t.digits.size(); ++i) {
        // "Not greater than": a NaN value (or range start) fits the first entry it meets.
        if (!(t.rangeStarts[i] > value)) return t.digits[i];
    }
    return 0;
}

HRESULT CAutoDigit::get_NumberOfRanges(LONG Unit, LONG* pRanges) {
    if (!pRanges) return E_POINTER;
    return MethodFrame(this, [&] { *pRanges = static_cast<LONG>(TableOf(Unit).digits.size()); });
}

// Valid indexes run from 0 to the table size less one; others give E_INVALIDARG. The same index in
// get_Threshold gives the start of that range: in the default dBm table, index 1 is 2 digits from
// -52.
HRESULT CAutoDigit::get_NumberOfDigits(LONG Unit, LONG index, LONG* pDigits) {
    if (!pDigits) return E_POINTER;
    return MethodFrame(this, [&] {
        const Table& t = TableOf(Unit);
        XCHECK_COND(index >= 0 && static_cast<std::size_t>(index) < t.digits.size(), E_INVALIDARG);
        *pDigits = t.digits[static_cast<std::size_t>(index)];
    });
}

HRESULT CAutoDigit::get_Threshold(LONG Unit, LONG index, DOUBLE* pThreshold) {
    if (!pThreshold) return E_POINTER;
    return MethodFrame(this, [&] {
        const Table& t = TableOf(Unit);
        XCHECK_COND(index >= 0 && static_cast<std::size_t>(index) < t.rangeStarts.size(), E_INVALIDARG);
        *pThreshold = t.rangeStarts[static_cast<std::size_t>(index)];
    });
}

HRESULT CAutoDigit::get_NumberOfDigitsForValue(LONG Unit, DOUBLE Value, LONG* pDigits) {
    if (!pDigits) return E_POINTER;
    return MethodFrame(this, [&] { *pDigits = DigitsFor(Unit, Value); });
}

HRESULT CAutoDigit::get_FormatValue(LONG Unit, DOUBLE Value, BSTR* pFormatedValue) {
    if (!pFormatedValue) return E_POINTER;
    return MethodFrame(this, [&] {
        // Table entries can be any LONG, so the count is clamped before use: printf treats a
        // negative precision as absent and would print six decimals. With the default dBm table,
        // -55.26 becomes "-55.3".
        const int decimals = static_cast<int>(std::clamp<LONG>(DigitsFor(Unit, Value), 0, kMaxFormatDigits));
        std::string text;
        QuorvelError::FormatString(text, "%.*f", decimals, Value);
        *pFormatedValue = com::Bstr::FromUtf8(text).Detach();
    });
}

CAutoDigit::Table CAutoDigit::ReadTable(SAFEARRAY* digits, SAFEARRAY* rangeStarts) {
    Table t;
    QuorvelError::SafeArrayToVector(digits, t.digits);
    QuorvelError::SafeArrayToVector(rangeStarts, t.rangeStarts);
    // The lookups walk both arrays in step: a table of unequal halves is refused.
    XCHECK_COND(t.digits.size() == t.rangeStarts.size(), E_INVALIDARG);
    return t;
}

HRESULT CAutoDigit::SetAutoDigitTable(LONG iUnit, SAFEARRAY* Digit, SAFEARRAY* RangeValue) {
    if (!Digit || !RangeValue) return E_POINTER;
    // ReadTable finishes before the assignment, so a rejected pair leaves the old table in place.
    return MethodFrame(this, [&] { TableOf(iUnit) = ReadTable(Digit, RangeValue); });
}

HRESULT CAutoDigit::GetAutoDigitTable(LONG iUnit, SAFEARRAY** Digit, SAFEARRAY** RangeValue) {
    if (!Digit || !RangeValue) return E_POINTER;
    return MethodFrame(this, [&] {
        const Table& t = TableOf(iUnit);
        // Both arrays are built before either is detached, so a failure on the second leaves the
        // caller's outputs untouched. After Detach the caller owns them.
        com::SafeArray digits, starts;
        QuorvelError::VectorToSafeArray(&digits, t.digits.data(), t.digits.size());
        QuorvelError::VectorToSafeArray(&starts, t.rangeStarts.data(), t.rangeStarts.size());
        *Digit = digits.Detach();
        *RangeValue = starts.Detach();
    });
}

HRESULT CAutoDigit::Save(BSTR, IRegistryFile*) {
    return MethodFrame(this, [] {});
}

HRESULT CAutoDigit::Load(BSTR, IRegistryFile*) {
    return MethodFrame(this, [] {});
}

HRESULT CAutoDigit::Copy(IAutoDigit* pIAutoDigit) {
    // Both tables of the source are read before this object's lock is taken (no lock-order
    // cycle between two objects copied into each other); a failed read changes nothing.
    return MethodFrameNoLock([&] {
        XCHECK_COND(pIAutoDigit != nullptr, E_UNEXPECTED);
        // The source is known only by its interface, so its arrays pass the same length check as
        // any caller's.
        com::SafeArray dbmDigits, dbmStarts, wattDigits, wattStarts;
        XCHECK_HR(pIAutoDigit->GetAutoDigitTable(Unit_dBm, &dbmDigits, &dbmStarts));
        XCHECK_HR(pIAutoDigit->GetAutoDigitTable(Unit_Watt, &wattDigits, &wattStarts));
        Table dbm = ReadTable(dbmDigits.Get(), dbmStarts.Get());
        Table watt = ReadTable(wattDigits.Get(), wattStarts.Get());
        QuorvelError::ObjectLockGuard guard(this);
        m_dbm = std::move(dbm);
        m_watt = std::move(watt);
        Stamp();
    });
}

HRESULT CAutoDigit::Clone(IAutoDigit** ppIAutoDigitClone) {
    if (!ppIAutoDigitClone) return E_POINTER;
    *ppIAutoDigitClone = nullptr;
    return MethodFrame(this, [&] { CloneInto<CAutoDigit>(static_cast<IAutoDigit*>(this), ppIAutoDigitClone); });
}

// Restores the default tables rather than emptying them, so values keep their usual decimals
// afterwards.
HRESULT CAutoDigit::Clear() {
    return MethodFrame(this, [&] { SetDefaultTables(); });
}

HRESULT CAutoDigit::IsModified(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrame(this, [&] { *pVal = ModifiedFlag(); });
}

}  // namespace tallyworks
