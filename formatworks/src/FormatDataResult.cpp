// The renderer's frame: outputs, units, value texts, the fibre section and the static
// conversions. The tables are in FormatDataResultTables.cpp, the rows in
// FormatDataResultRows.cpp, the threshold, job and cable sections in
// FormatDataResultSections.cpp.
#include "FormatDataResult.h"

#include <algorithm>
#include <cmath>

#include "Units.h"
#include "ValueText.h"
#include "system/files.h"
#include "system/codepage.h"

namespace formatworks {
namespace {

bool NeedsQuotes(std::u16string_view field) {
    for (const char16_t c : field)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') return true;
    return false;
}

// The value texts of this renderer: powers in dBm and losses in dB with ten decimals.
constexpr int kDecimals = 10;

}  // namespace

FormatDataResult::FormatDataResult(ICable* pICable) : m_pICable(pICable), m_lineEnd(u"\r\n"), m_separator(u"\t") {}

FormatDataResult::FormatDataResult(ICable* pICable, std::u16string* pOutput)
    : m_pwstrOutput(pOutput), m_pICable(pICable), m_lineEnd(u"\r\n"), m_separator(u"\t") {
    // Sections are appended, so text left from an earlier rendering would otherwise stay in front
    // of this one.
    if (m_pwstrOutput) m_pwstrOutput->clear();
}

FormatDataResult::FormatDataResult(ICable* pICable, std::u16string separator, sys::AtomicFileWriter* pFile)
    : m_pFileOutput(pFile), m_pICable(pICable), m_lineEnd(u"\n"), m_separator(std::move(separator)) {
    // Reads the member, not the parameter, which has been moved from by now. Only the exact
    // one-character text "," turns quoting on.
    m_quoteFields = m_separator == u",";
}

// Neither output is flushed or committed here: both are borrowed, and the file's owner calls
// Commit once the renderer is gone.
FormatDataResult::~FormatDataResult() = default;

void FormatDataResult::SetText(std::string text) { m_strText = std::move(text); }

// The loss unit has no setter of its own and follows the power unit. The value texts read these
// members at each call, so set the units before asking for sections.
void FormatDataResult::SetUnits(LONG powerUnit, LONG lengthUnit) {
    m_lLengthUnit = lengthUnit;
    m_lPowerUnit = powerUnit;
    m_lLossUnit = powerUnit == units::kWatt ? units::kWattRatio : units::kDb;
}

void FormatDataResult::WriteToFile(const std::string& text) {
    if (m_pFileOutput) m_pFileOutput->Write(text);
}

void FormatDataResult::AppendToString(const std::u16string& text) {
    if (m_pwstrOutput) *m_pwstrOutput += text;
}

// No constructor sets both outputs; if both were set, the wide text would win. Only the file path
// converts to ANSI, so sections are built wide in either case.
void FormatDataResult::Emit(const std::u16string& section) {
    if (m_pwstrOutput) {
        AppendToString(section);
    } else if (m_pFileOutput) {
        WriteToFile(sys::ToAnsi(section));
    }
}

// In CSV output the field a"b,c is written as "a""b,c", while plain text goes out without quotes.
// Separators and line ends must be added apart from fields, or they would be quoted as data.
void FormatDataResult::AddField(std::u16string& section, std::u16string_view field) const {
    if (!m_quoteFields || !NeedsQuotes(field)) {
        section += field;
        return;
    }
    section += u'"';
    for (const char16_t c : field) {
        if (c == u'"') section += u'"';
        section += c;
    }
    section += u'"';
}

void FormatDataResult::AddField(std::u16string& section, std::string_view asciiField) const {
    // Number texts and labels hold no character that needs quotes, except a comma in a text
    // made by a caller; widen first and judge the wide text.
    if (m_quoteFields && std::any_of(asciiField.begin(), asciiField.end(),
                                     [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
        // The explicit wide view selects the other overload, which does the quoting. The widened
        // temporary lives until that call returns.
        AddField(section, std::u16string_view(Widen(asciiField)));
        return;
    }
    AppendWidened(section, asciiField);
}

void FormatDataResult::WriteFiberInformation() {
    Emit(m_lineEnd);
}

std::u16string FormatDataResult::GetUnitName(LONG unit, bool bParenthesis) {
    std::u16string name = units::UnitName(unit);
    if (!bParenthesis) return name;
    return u" (" + name + u")";
}

double FormatDataResult::WattRatioToDb(double ratio) { return units::WattRatioToDb(ratio); }
double FormatDataResult::DbToWattRatio(double db) { return units::DbToWattRatio(db); }
double FormatDataResult::DbmToWatt(double dbm) { return units::DbmToWatt(dbm); }
double FormatDataResult::WattToDbm(double watts) { return units::WattToDbm(watts); }

// The 0.0 for other units is a placeholder, but 0.001 W also converts to 0 dBm, so check the power
// unit before using the result.
double FormatDataResult::ConvertPowerToDbm(double watts) {
    return m_lPowerUnit == units::kDbm ? WattToDbm(watts) : 0.0;
}

double FormatDataResult::ConvertRatioToDb(double ratio) {
    return m_lLossUnit == units::kDb ? WattRatioToDb(ratio) : 0.0;
}

double FormatDataResult::LengthInUnit(double metres) { return formatworks::LengthInUnit(metres, m_lLengthUnit); }

std::string FormatDataResult::WavelengthText(double metres) { return formatworks::WavelengthText(metres); }

std::string FormatDataResult::PowerText(double watts) {
    // A missing value gives an empty field, while any other value that is not finite gives the
    // invalid text.
    if (IsNoValue(watts)) return {};
    if (!std::isfinite(watts)) return kInvalidText;
    return formatworks::PowerText(watts, m_lPowerUnit, kDecimals);
}

std::string FormatDataResult::LossText(double ratio) {
    if (IsNoValue(ratio)) return {};
    // The not-measured marker is looked for only among non-finite ratios, which keeps it apart
    // from results that are merely invalid.
    if (!std::isfinite(ratio)) return IsNotMeasured(ratio) ? kNotAvailableText : kInvalidText;
    return formatworks::LossText(ratio, m_lLossUnit, kDecimals);
}

std::string FormatDataResult::LengthText(double metres) {
    // Unlike powers and losses, a non-finite length leaves the field empty instead of showing the
    // invalid text.
    if (IsNoValue(metres) || !std::isfinite(metres)) return {};
    return formatworks::LengthText(metres, m_lLengthUnit);
}

// The range is judged in dB whatever the loss unit. A ratio of 0.001 gives 30 dB and is accepted;
// 2 gives about -3 dB and is invalid, as is the preset 9999.0 at about -40 dB.
std::string FormatDataResult::OrlRuleText(double ratio) {
    const double db = -WattRatioToDb(ratio);
    if (db < 0.0 || std::isnan(db)) return kInvalidText;
    // Needed besides the dB test: a zero ratio converted to minus infinity becomes plus infinity
    // when negated, which the test above lets through.
    if (!(ratio > 0.0)) return kInvalidText;
    // What LossText gives for this finite positive ratio, from the one conversion made.
    if (m_lLossUnit == units::kDb) return FixedText(db, kDecimals);
    // Reached when losses are shown as ratios, so the ratio itself is formatted and the dB figure
    // served only for the check.
    return LossText(ratio);
}

}  // namespace formatworks
