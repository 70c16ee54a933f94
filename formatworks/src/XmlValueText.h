// The texts of the XML report that only the report makes: a number cut to its significant
// digits, the test date, and the text of a typed number (what an XML DOM writes for a value
// given as a number rather than as text). docs/xml-report.md describes them for the style
// sheet's author. All are ASCII and independent of the process locale.
#pragma once

#include <string>
#include <string_view>

#include "com/oleauto.h"
#include "com/types.h"

namespace formatworks {

// The two printf forms a cut applies to: "%2.10f" (fixed) and "%.10e" (scientific).
enum class DigitForm { Fixed, Scientific };

// `text` cut to `digits` significant digits, rounded half away from zero on the printed
// digits:
//   - every character before the decimal point is kept, however many digits it holds; a
//     count of 0 or less keeps exactly those;
//   - "." and the signs never count; in the fixed form the zeros before the first non-zero
//     digit do not count, in the scientific form only a "0" in the first position;
//   - the digit after the last one kept (skipping a ".") decides the rounding; a carry runs
//     through nines and may add a digit ("9.96" to 2 digits is "10.0", "0.0996" is "0.100");
//   - the scientific form keeps its exponent as printed ("9.9996000000e-003" to 4 digits is
//     "10.000e-003").
std::string CutToSignificantDigits(std::string_view text, int digits, DigitForm form);

// The test date as "M/D/YYYY h:mm:ss AM" (or "PM"), rounded to the nearest second: the date
// alone at midnight, the time alone on day 0 (1899-12-30). Empty for a date that is not finite
// or lies outside the years 100 to 9999.
std::string ReportDateText(DATE value);

// A typed double: the shortest text that reads back as the same double ("23.5", "1e-07"),
// "NaN" for every not-a-number (the value markers included), "INF" and "-INF".
std::string TypedDoubleText(double value);
// A typed 32-bit integer in decimal.
std::string TypedIntegerText(LONG value);

}  // namespace formatworks
