// ModuleAutoDigit: the texts of the numbers of the results model (powers in W, losses and return
// losses as power ratios) for grids and panels: usable numbers, marks for the others, decibels
// and significant digits.
//
// Special values are told by their 64 bits, never by printed text: the indefinite NaN
// (0xFFF8000000000000) reads "- - - -", plus infinity "++++", and every other non-number
// (minus infinity, the model's markers) the "Invld" text; a non-finite measured value whose high
// word has bits 0 and 2 set (the not-measured marker, 0xFFF80005...) reads "N/A".
// Numbers use the user's decimal separator and no digit grouping.
#pragma once

#include <QString>

#include <optional>

struct IAutoDigit;
struct IMetrand;

namespace ModuleAutoDigit {

// The user's decimal separator held for a run of many number texts (a grid's fill): the texts
// made on this thread while a scope lives take it from the scope instead of asking the locale
// each time. The default locale must not change while a scope lives; scopes nest.
class SeparatorScope {
public:
    SeparatorScope();
    ~SeparatorScope();
    SeparatorScope(const SeparatorScope&) = delete;
    SeparatorScope& operator=(const SeparatorScope&) = delete;

private:
    QString m_separator;
    const QString* m_outer;
};

bool IsValidNumber(double value);
// `format` is a numeric pattern: "0" digits before the point give the least number of integer
// digits, "0" or "#" after it the number of decimals ("0.00").
QString FormatSpecialValue(double value, const QString& format);
// A wavelength in metres in whole nanometres (tallyworks::WholeNanometres: 1549.99998 nm reads
// "1550", 1310.9 nm "1310"); a value without them reads as FormatSpecialValue of its nanometres.
QString FormatWholeNanometres(double metres);
// The value converted from `unit` to dB, multiplied by `factor`, as FormatSpecialValue with
// "0.00" or, with a digit count, as FormatToDigits. Never fails: a value the converter cannot
// take reads "Invld".
QString FormatMeasureValue(double value, long unit, double factor, std::optional<int> digits = std::nullopt);
// A power (or a ratio for dB) in the unit asked for, with its unit's name and the digits the
// table chooses; any unit but W, dBm and dB leaves the outputs as they are. Failures of the
// converter or the table, and a non-finite value, reach the caller.
void FormatPowerValue(IAutoDigit* table, double value, long unit, QString& valueText, QString& unitText,
                      int& integerDigits);
// The value with `digits` significant digits (more when it has more integer digits), rounded,
// a carry included (99.96 to 3 digits is "100"); `integerDigits` receives the digits before the
// separator (zero or negative when the first significant digit lies right of it), `digits` when
// the value has more. Below 1 digit: the value rounded to a whole number. A non-finite value is
// refused (AppError 6).
QString FormatToDigits(double value, int digits, int& integerDigits);

// The program's one unit converter, created on first use; released by the results document at
// the end.
IMetrand* SharedMetrand();
void ReleaseSharedMetrand();

}  // namespace ModuleAutoDigit
