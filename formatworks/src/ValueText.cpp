/*
 * Turns single values into the texts the writers print. Powers and losses go through the unit
 * converter only for dBm and dB, lengths for each known unit but the metre, and a converted value
 * is checked for being finite before it is formatted. The decimals of a length come from a table
 * of known units.
 */
#include "ValueText.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "TextHelpers.h"
#include "Units.h"
#include "errorhandling/TextUtils.h"
#include "system/codepage.h"
#include "tallyworks/tallyworks.h"
#include "tallyworks/wavelength.h"

namespace formatworks {
namespace {

// Searched by FindLengthUnit. A unit added with decimals other than 0, 3 or 4 is still formatted,
// by the default case of LengthText.
constexpr LengthUnitInfo kLengthUnits[] = {
    {units::kMetre, 0, "m"},
    {units::kKilometre, 4, "km"},
    {units::kFoot, 0, "ft"},
    {units::kKilofoot, 4, "kft"},
    {units::kMile, 3, "mi"},
};

}  // namespace

bool IsNotMeasured(double v) { return std::bit_cast<std::uint64_t>(v) == tallyworks::NotMeasuredMarker; }

std::string WavelengthText(double metres) {
    const auto nm = tallyworks::WholeNanometres(metres);
    return nm ? std::to_string(*nm) : std::string(kInvalidText);
}

std::string FixedText(double v, int decimals) {
    std::string s;
    switch (decimals) {   // the formats the writers use, as literals
    case 10: QuorvelError::FormatString(s, "%2.10f", v); break;
    case 2: QuorvelError::FormatString(s, "%2.2f", v); break;
    default: QuorvelError::FormatString(s, "%2.*f", decimals, v); break;
    }
    return s;
}

std::string ScientificText(double v) {
    std::string s;
    QuorvelError::FormatString(s, "%.10e", v);
    return s;
}

std::string PowerText(double watts, LONG powerUnit, int dbmDecimals) {
    if (powerUnit != units::kDbm) return ScientificText(watts);
    // Tested before the conversion, so a negative power never reaches the converter, whose failure
    // would raise an error instead of giving a text. As an example of the normal path, 0.001 W is
    // 0 dBm and gives "0.00" with two decimals.
    if (watts < 0.0) return kInvalidText;
    const double dbm = units::WattToDbm(watts);
    if (!std::isfinite(dbm)) return kInvalidText;
    return FixedText(dbm, dbmDecimals);
}

std::string LossText(double ratio, LONG lossUnit, int dbDecimals) {
    if (lossUnit != units::kDb) return ScientificText(ratio);
    if (ratio < 0.0) return kInvalidText;
    const double db = units::WattRatioToDb(ratio);
    if (!std::isfinite(db)) return std::string();
    // The sign turns a ratio below 1 into a positive loss: 0.5 is about -3.01 dB and is written
    // "3.01" with two decimals.
    return FixedText(-db, dbDecimals);
}

const LengthUnitInfo* FindLengthUnit(LONG unit) {
    for (const LengthUnitInfo& u : kLengthUnits)
        if (u.unit == unit) return &u;
    return nullptr;
}

double LengthInUnit(double metres, LONG lengthUnit) {
    return lengthUnit == units::kMetre ? metres : units::Convert(metres, units::kMetre, lengthUnit);
}

std::string LengthText(double metres, LONG lengthUnit) {
    const LengthUnitInfo* unit = FindLengthUnit(lengthUnit);
    if (!unit) return std::string();
    // Reached only for a unit of the table, so an unknown code is never passed to the converter.
    // 1500 m in km becomes 1.5 and is written "1.5000".
    const double v = LengthInUnit(metres, lengthUnit);
    if (!std::isfinite(v)) return kInvalidText;
    std::string s;
    switch (unit->decimals) {
    case 0: QuorvelError::FormatString(s, "%.0f", v); break;
    case 3: QuorvelError::FormatString(s, "%.3f", v); break;
    case 4: QuorvelError::FormatString(s, "%.4f", v); break;
    default: QuorvelError::FormatString(s, "%.*f", unit->decimals, v); break;
    }
    return s;
}

std::u16string CleanedComment(std::u16string_view comment, bool removeCommas) {
    std::string narrow = sys::ToAnsi(comment);
    // Each character is replaced on its own, so a CR LF pair leaves two blanks, not one.
    narrow = ReplaceCharByString(narrow, "\r", " ");
    narrow = ReplaceCharByString(narrow, "\n", " ");
    narrow = ReplaceCharByString(narrow, "\t", " ");
    if (removeCommas) narrow = ReplaceCharByString(narrow, ",", "");
    return sys::FromAnsi(narrow);
}

DateTimeText DateAndTime(DATE value) {
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(value, &st)) return {};
    DateTimeText t;
    QuorvelError::FormatString(t.date, "%04u/%02u/%02u", unsigned{st.wYear}, unsigned{st.wMonth}, unsigned{st.wDay});
    QuorvelError::FormatString(t.time, "%02u:%02u:%02u", unsigned{st.wHour}, unsigned{st.wMinute},
                               unsigned{st.wSecond});
    return t;
}

std::u16string Widen(std::string_view ascii) {
    std::u16string out;
    AppendWidened(out, ascii);
    return out;
}

void AppendWidened(std::u16string& out, std::string_view ascii) {
    const std::size_t at = out.size();
    out.resize(at + ascii.size());
    // The cast keeps a byte above 127 from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (std::size_t i = 0; i < ascii.size(); ++i) out[at + i] = static_cast<unsigned char>(ascii[i]);
}

}  // namespace formatworks
