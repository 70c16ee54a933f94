// FormatDataResult: the text renderer of a cable document. It writes the sections of one
// cable (result tables, thresholds, fibre, cable and job information) as lines of delimited
// text in the units its caller chose, into one of two outputs it borrows:
//   - a wide text owned by the caller (the clipboard editor): separator TAB, line end CR LF;
//   - a file being written by the caller (the text and CSV editor): the caller's separator,
//     line end LF (the file itself turns each LF into CR LF on the disk). Sections reach it in
//     the ANSI code page. With the separator "," each field holding a comma, a double quote,
//     CR or LF is quoted as RFC 4180 says (inner quotes doubled); other separators write every
//     field as it is.
// A renderer with neither output builds every section and drops it.
//
// Each section writer builds its whole section first and hands it over once at its end, so a
// failing read leaves nothing of that section in the output; sections handed over before stay.
// Failures are thrown: ECOMError with the failing call's HRESULT, or com::ComError(E_POINTER)
// for a null cable or a fibre test without IResult. Rendering a result table sorts the cable's
// fibre tests by identifier and each rendered fibre test's records (the client's own cable).
//
// One object per rendering, used by one thread: built by an editor's Edit, given its units,
// asked for sections, destroyed. The static conversions need no object.
#pragma once

#include <string>
#include <vector>

#include "Units.h"
#include "ValueText.h"
#include "com/ptr.h"
#include "tallyworks/tallyworks.h"

namespace sys {
class AtomicFileWriter;
}

namespace formatworks {

class FormatDataResult {
public:
    // No output: line end CR LF, separator TAB.
    explicit FormatDataResult(ICable* pICable);
    // The wide output, emptied at once: line end CR LF, separator TAB.
    FormatDataResult(ICable* pICable, std::u16string* pOutput);
    // The file output: line end LF, the given separator (possibly empty).
    FormatDataResult(ICable* pICable, std::u16string separator, sys::AtomicFileWriter* pFile);
    virtual ~FormatDataResult();
    FormatDataResult(const FormatDataResult&) = delete;
    FormatDataResult& operator=(const FormatDataResult&) = delete;

    // The table of one test type (1 Bisweep, 2 ORL, 3 IL, 4 power): its title block, then the
    // rows of every fibre test of that type, in fibre-identifier order. Nothing when the cable
    // has no fibre test of the type; 0xC5200001 for a type without a table that the cable has.
    virtual void WriteResults(LONG eType);
    // Free text kept with the renderer; nothing reads it.
    virtual void SetText(std::string text);
    // The "Threshold" section: the set's name, a column line, one row per wavelength.
    virtual void WriteThresholds();
    // The fibre section: one line end alone.
    virtual void WriteFiberInformation();
    virtual void WriteCableInformation();
    virtual void WriteJobInformation();
    // Powers in powerUnit (W 120000 or dBm 140000), lengths in lengthUnit; losses and ORL as
    // ratios (210000) with W, in dB (130001) with any other power unit. No code is checked.
    virtual void SetUnits(LONG powerUnit, LONG lengthUnit);
    virtual void WriteToFile(const std::string& text);
    virtual void AppendToString(const std::u16string& text);
    virtual void WriteColumnTitles(LONG eType);
    virtual void WriteResultRows(IFiberTest* pIFiber);
    virtual void WriteBisweepRows(IFiberTest* pIFiber);
    // Fills the values record lKey holds (valid and requested), leaving the others as preset.
    virtual void WriteResultValue(LONG lKey, IResult* pIResult, double* pdPower, double* pdOrl,
                                  double* pdSensitivity, double* pdIl, double* pdGd);
    // The converter's name of a unit; with bParenthesis " (" + name + ")".
    virtual std::u16string GetUnitName(LONG unit, bool bParenthesis);

    // Value texts in the current units (see docs/text-export.md for their rules). They are
    // ASCII: the rows append them as they are (PowerText, LossText, LengthText).
    std::u16string FormatPower(double watts) { return Widen(PowerText(watts)); }
    std::u16string FormatLoss(double ratio) { return Widen(LossText(ratio)); }
    std::u16string FormatLength(double metres) { return Widen(LengthText(metres)); }
    std::string PowerText(double watts);
    std::string LossText(double ratio);
    std::string LengthText(double metres);
    // "%d" of the wavelength in whole nanometres (tallyworks::WholeNanometres).
    static std::string WavelengthText(double metres);

    double ConvertPowerToDbm(double watts);   // dBm when the power unit is dBm, else 0.0
    double ConvertRatioToDb(double ratio);    // dB when the loss unit is dB, else 0.0
    double LengthInUnit(double metres);

    // Conversions through a converter made for the call.
    static double WattRatioToDb(double ratio);
    static double DbToWattRatio(double db);
    static double DbmToWatt(double dbm);
    static double WattToDbm(double watts);

    LONG PowerUnit() const { return m_lPowerUnit; }
    LONG LossUnit() const { return m_lLossUnit; }
    LONG LengthUnit() const { return m_lLengthUnit; }

protected:
    // Appends one field, quoted when the output is CSV and the field needs it.
    void AddField(std::u16string& section, std::u16string_view field) const;
    void AddField(std::u16string& section, std::string_view asciiField) const;
    void AddField(std::u16string& section, const char* asciiField) const {
        AddField(section, std::string_view(asciiField));
    }
    void AddSeparator(std::u16string& section) const { section += m_separator; }
    void AddLineEnd(std::u16string& section) const { section += m_lineEnd; }
    // Hands a finished section to the output.
    void Emit(const std::u16string& section);
    // A job or cable information section from its table of rows.
    template <class Info, class Row>
    void WriteInformation(const com::ComPtr<Info>& info, const char* title, const Row* rows, std::size_t count);
    // An ORL ratio: "Invld" for a ratio above 1 (a negative dB value), 0 or below, or not a
    // number (the preset 9999.0 included); else its loss text.
    std::string OrlRuleText(double ratio);

    std::u16string* m_pwstrOutput = nullptr;
    sys::AtomicFileWriter* m_pFileOutput = nullptr;
    com::ComPtr<ICable> m_pICable;
    units::ConverterScope m_converters;
    std::vector<double> m_vWavelengths;
    std::u16string m_lineEnd;
    std::u16string m_separator;
    bool m_quoteFields = false;
    LONG m_lLengthUnit = 0;
    LONG m_lPowerUnit = 120000;
    LONG m_lLossUnit = 210000;
    std::string m_strText;
};

}  // namespace formatworks
