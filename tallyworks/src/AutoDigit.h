// Display digits: with how many decimals a value in dBm or in W is shown. One table per unit
// (Unit_dBm, every other unit value selects W), each entry pairing a range start with a digit
// count; the first entry, in stored order, whose range start is not greater than the value
// decides. The tables live in memory only: Save and Load store and read nothing.
#pragma once

#include <vector>

#include "ResultsObject.h"
#include "com/dispatch.h"
#include "tallyworks/tallyworks.h"

namespace tallyworks {

class CAutoDigit : public ResultsObject,
                   public com::DispatchImpl<IAutoDigit>,
                   public com::SupportErrorInfoImpl<IAutoDigit> {
public:
    using Interfaces =
        com::InterfaceMap<com::Iface<IAutoDigit>, com::Iface<IDispatch, IAutoDigit>, com::Iface<ISupportErrorInfo>>;

    // The widest number of decimals FormatValue writes (a double has no more to show); a
    // negative digit count shows no decimals.
    static constexpr LONG kMaxFormatDigits = 1074;

    CAutoDigit() { SetDefaultTables(); }

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_NumberOfRanges(LONG Unit, LONG* pRanges) override;
    HRESULT get_NumberOfDigits(LONG Unit, LONG index, LONG* pDigits) override;
    HRESULT get_Threshold(LONG Unit, LONG index, DOUBLE* pThreshold) override;
    HRESULT get_FormatValue(LONG Unit, DOUBLE Value, BSTR* pFormatedValue) override;
    HRESULT get_NumberOfDigitsForValue(LONG Unit, DOUBLE Value, LONG* pDigits) override;
    HRESULT SetAutoDigitTable(LONG iUnit, SAFEARRAY* Digit, SAFEARRAY* RangeValue) override;
    HRESULT GetAutoDigitTable(LONG iUnit, SAFEARRAY** Digit, SAFEARRAY** RangeValue) override;
    HRESULT Save(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Load(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Clone(IAutoDigit** ppIAutoDigitClone) override;
    HRESULT Copy(IAutoDigit* pIAutoDigit) override;
    HRESULT Clear() override;
    HRESULT IsModified(VARIANT_BOOL* pVal) override;

private:
    // One unit's table; the two arrays always have the same length.
    struct Table {
        std::vector<int> digits;
        std::vector<double> rangeStarts;
    };

    void SetDefaultTables();
    Table& TableOf(LONG unit) { return unit == Unit_dBm ? m_dbm : m_watt; }
    LONG DigitsFor(LONG unit, double value);
    // Reads a table from two caller arrays: equal lengths, one dimension, INT and R8 elements.
    static Table ReadTable(SAFEARRAY* digits, SAFEARRAY* rangeStarts);

    Table m_dbm;
    Table m_watt;
};

}  // namespace tallyworks
