// The texts of single values that every writer of Formatworks shares (the text renderer and the
// XML report): the "no value" preset, the value markers, wavelengths in whole nanometres, powers,
// losses and lengths in the chosen units, cleaned comments and the date and time of a test.
//
// Number texts are made printf-style by the error library's FormatString, in the C conventions
// whatever the process locale ("%e" exponents with a sign and three digits); they are ASCII.
#pragma once

#include <string>
#include <string_view>

#include "com/oleauto.h"
#include "com/types.h"

namespace formatworks {

// The preset of every value a writer reads: a value still holding it was not read (the record
// lacks it) and is written as an empty field.
inline constexpr double NO_VALUE = 9999.0;
inline bool IsNoValue(double v) { return v == NO_VALUE; }
// The results model's marker of a value that was not measured, recognised by its 64 bits.
bool IsNotMeasured(double v);

inline constexpr const char* kInvalidText = "Invld";
inline constexpr const char* kNotAvailableText = "N/A";

// "%d" of a wavelength in metres in whole nanometres (tallyworks::WholeNanometres: 1549.99998 nm
// is "1550", 1310.9 nm is "1310"); "Invld" when there are none.
std::string WavelengthText(double metres);

// printf "%2.<decimals>f" and "%.10e" (exponent with a sign and three digits).
std::string FixedText(double v, int decimals);
std::string ScientificText(double v);

// A power in W in `powerUnit`, once the caller has dealt with the preset and non-finite
// values: in dBm (140000) a negative power or a non-finite dBm value is "Invld", else the dBm
// value with `dbmDecimals`; in any other unit the power in W, "%.10e".
std::string PowerText(double watts, LONG powerUnit, int dbmDecimals);
// A linear ratio (loss or ORL) in `lossUnit`, once the caller has dealt with the preset and
// non-finite values: in dB (130001) a negative ratio is "Invld", a non-finite dB value an empty
// text, else minus the dB value with `dbDecimals` (a loss is a positive number of dB, and a
// ratio of exactly 1 gives "-0.0…" as printf writes negative zero); in any other unit the ratio
// itself, "%.10e".
std::string LossText(double ratio, LONG lossUnit, int dbDecimals);

// The length units the writers know: their decimals and the name used after "/" in a
// per-length label.
struct LengthUnitInfo {
    LONG unit;
    int decimals;
    const char* name;
};
const LengthUnitInfo* FindLengthUnit(LONG unit);
// Metres in `lengthUnit` (the value itself for m, else through the converter).
double LengthInUnit(double metres, LONG lengthUnit);
// Metres in `lengthUnit` with that unit's decimals (m and ft "%.0f", km and kft "%.4f", mi
// "%.3f"); an unknown unit gives an empty text and a non-finite converted value "Invld". The
// caller deals with the preset and non-finite metres.
std::string LengthText(double metres, LONG lengthUnit);

// A comment as the exports write it: through the ANSI code page (a character it lacks becomes
// its default character), each CR, then each LF, then each TAB replaced by one blank and, when
// `removeCommas`, every comma removed.
std::u16string CleanedComment(std::u16string_view comment, bool removeCommas);

// The calendar date ("YYYY/MM/DD") and time of day ("hh:mm:ss", 24 hours) of one OLE date
// rounded to the nearest second, both from the same rounded instant (23:59:59.6 is the next
// day at 00:00:00). Both empty for a date outside the years 100 to 9999 or not finite.
struct DateTimeText {
    std::string date;
    std::string time;
};
DateTimeText DateAndTime(DATE value);

// ASCII text (numbers, labels) as UTF-16, unit for unit.
std::u16string Widen(std::string_view ascii);
void AppendWidened(std::u16string& out, std::string_view ascii);

}  // namespace formatworks
