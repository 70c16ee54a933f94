/*
 * Makes number texts by two routes: FormatSpecialValue follows a pattern with a fixed number of
 * decimals, FormatToDigits a count of significant digits. FormatMeasureValue and FormatPowerValue
 * first send the value through the shared converter and then take one of these routes. Both routes
 * put the decimal separator in themselves, taken from the innermost SeparatorScope of the thread
 * or else from the locale. The converter is the other shared state: it is made on first use and
 * kept until ReleaseSharedMetrand.
 */
#include "ModuleAutoDigit.h"

#include <QLocale>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "AppError.h"
#include "ModGlobal.h"
#include "com/bstr.h"
#include "com/runtime.h"
#include "tallyworks/tallyworks.h"
#include "tallyworks/wavelength.h"
#include "unitconverter/metrand.h"

namespace ModuleAutoDigit {
namespace {

// Compared as whole bit patterns, because a NaN is unequal to everything, itself included.
constexpr std::uint64_t kIndefinite = 0xFFF8000000000000ull;
constexpr std::uint64_t kPlusInfinity = 0x7FF0000000000000ull;

// Returned by reference so that SharedMetrand can fill the pointer and ReleaseSharedMetrand can
// empty it.
com::ComPtr<IMetrand>& Shared() {
    static com::ComPtr<IMetrand> converter;
    return converter;
}

// Points into the innermost live SeparatorScope of this thread and owns nothing; null means that
// the locale is asked.
thread_local const QString* t_separator = nullptr;

QString Separator() { return t_separator ? *t_separator : QLocale().decimalPoint(); }

// The value with `decimals` decimals as Qt's "C" locale writes it: correctly rounded, an exact
// half rounded away from zero, no sign on a zero. Ties are told exactly: the value is a half at
// that many decimals when scaling it by 2^(decimals + 1) gives an odd whole number. Written into
// [buffer, buffer + size); an empty view when it does not fit.
std::string_view Fixed(double value, int decimals, char* buffer, std::size_t size) {
    // One byte is set aside for a carry, so fewer than two leave no room for a digit.
    if (size < 2) return {};
    char* first = buffer + 1;   // room for the digit a carry adds in front
    // Scaling by a power of two keeps the test exact. With 2 decimals the factor is 8: 0.125 gives
    // 1, odd, a tie; 0.25 gives 2, even, no tie; 2.675 gives no whole number.
    const double scaled = std::ldexp(value, decimals + 1);
    const bool tie = std::isfinite(scaled) && scaled == std::trunc(scaled) && std::fmod(scaled, 2.0) != 0.0;
    // A tie is written with one decimal more, which shows it exactly: 0.125 to 2 decimals is first
    // "0.125".
    const auto written =
        std::to_chars(first, buffer + size, value, std::chars_format::fixed, tie ? decimals + 1 : decimals);
    if (written.ec != std::errc()) return {};
    char* last = written.ptr;
    if (tie) {
        // The exact text ends in the 5: drop it and round the magnitude up.
        --last;
        // With no decimals the point goes too: "2.5" becomes "2." and then "2", ready to be
        // rounded up to "3".
        if (last[-1] == '.') --last;
        // The carry runs leftwards over the point: each 9 turns to 0, and the first other digit
        // takes the 1 and ends the loop. Then p[-1] is that digit, so the test after the loop
        // fails.
        char* p = last;
        for (; p > first; --p) {
            char& c = p[-1];
            if (c == '.') continue;
            if (c == '-') break;
            if (c != '9') {
                ++c;
                break;
            }
            c = '0';
        }
        if (p == first || p[-1] == '-') {
            // Every digit carried: a 1 goes in front of them (after the sign).
            std::memmove(first - 1, first, static_cast<std::size_t>(p - first));
            --first;
            // This byte is the old place of the sign, or the spare byte when there is none: "-9.5"
            // to 0 decimals goes from "-9" over "-0" to "-10".
            p[-1] = '1';
        }
    }
    // The value is tested, not its text: -0.0 loses the sign, while -0.001 to 2 decimals stays
    // "-0.00".
    if (value == 0.0 && first < last && *first == '-') ++first;
    return {first, static_cast<std::size_t>(last - first)};
}

// Decimal digits of a whole number's magnitude ("0" has one).
int DigitCount(double whole) {
    // The largest double has 309 integer digits, so the buffer holds any finite value.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(whole));
    return static_cast<int>(std::strlen(buffer));
}

// The rounding mode is set for the one call and then put back, so the result does not depend on
// the caller's mode: 2.5 gives 2, 3.5 gives 4.
double RoundHalfEven(double v) {
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(saved);
    return r;
}

}  // namespace

bool IsValidNumber(double value) { return std::isfinite(value); }

// The outer pointer is saved before the body replaces it; the destructor needs it to restore the
// enclosing scope.
SeparatorScope::SeparatorScope() : m_separator(QLocale().decimalPoint()), m_outer(t_separator) {
    t_separator = &m_separator;
}

// Scopes must end on their own thread and in reverse order, or the pointer would name a separator
// already destroyed.
SeparatorScope::~SeparatorScope() { t_separator = m_outer; }

// The two exact bit patterns are tested before isfinite, which would catch them as well. "0.00"
// gives 2 decimals and at least 1 integer digit; "0" gives no decimals.
QString FormatSpecialValue(double value, const QString& format) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if (bits == kIndefinite) return QStringLiteral("- - - -");
    if (bits == kPlusInfinity) return QStringLiteral("++++");
    if (!std::isfinite(value)) return ModGlobal::Texts().InvalidValueText;
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : static_cast<int>(format.size() - point - 1);
    const QStringView integerPattern = point < 0 ? QStringView(format) : QStringView(format).left(point);
    const int minimumIntegerDigits = static_cast<int>(integerPattern.count(QLatin1Char('0')));
    // Digits without grouping; what they lack is the user's separator and the least number of
    // integer digits. A grid's numbers fit the buffer on the stack; the largest doubles do not.
    char small[64];
    std::string large;
    std::string_view text = Fixed(value, decimals, small, sizeof small);
    if (text.empty()) {
        // Enough for 309 integer digits, sign, point, carry byte and the extra decimal of a tie.
        large.resize(332 + static_cast<std::size_t>(decimals));
        text = Fixed(value, decimals, large.data(), large.size());
        if (text.empty()) return ModGlobal::Texts().InvalidValueText;
    }
    const bool negative = text.front() == '-';
    const std::size_t first = negative ? 1 : 0;
    const std::size_t dot = decimals > 0 ? text.find('.') : text.size();
    std::size_t integerStart = first;
    std::size_t integerDigits = dot - first;
    // A pattern without a "0" before the point drops a lone zero there: 0.5 with "#.00" reads
    // ".50".
    if (minimumIntegerDigits == 0 && integerDigits == 1 && text[first] == '0' && decimals > 0) ++integerStart, --integerDigits;
    const std::size_t padding =
        integerDigits < static_cast<std::size_t>(minimumIntegerDigits) ? minimumIntegerDigits - integerDigits : 0;
    const QString separator = decimals > 0 ? Separator() : QString();
    const std::size_t fraction = decimals > 0 ? text.size() - dot - 1 : 0;
    // One allocation: the text's exact length, written in place.
    QString result(static_cast<qsizetype>((negative ? 1 : 0) + padding + (dot - integerStart) +
                                          (decimals > 0 ? static_cast<std::size_t>(separator.size()) + fraction : 0)),
                   Qt::Uninitialized);
    // The writes below must add up to the length computed above, since nothing checks them. For
    // -7.5 with "00.00" that is sign, one padding zero, one digit, separator and two decimals:
    // "-07.50".
    QChar* out = result.data();
    if (negative) *out++ = QLatin1Char('-');
    for (std::size_t i = 0; i < padding; ++i) *out++ = QLatin1Char('0');
    for (std::size_t i = integerStart; i < dot; ++i) *out++ = QLatin1Char(text[i]);
    if (decimals > 0) {
        for (const QChar c : separator) *out++ = c;
        for (std::size_t i = dot + 1; i < text.size(); ++i) *out++ = QLatin1Char(text[i]);
    }
    return result;
}

QString FormatWholeNanometres(double metres) {
    const auto nanometres = tallyworks::WholeNanometres(metres);
    return nanometres ? QString::number(*nanometres) : FormatSpecialValue(metres * 1e9, QStringLiteral("0"));
}

QString FormatMeasureValue(double value, long unit, double factor, std::optional<int> digits) {
    if (!std::isfinite(value)) {
        const std::uint32_t high = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value) >> 32);
        // Plus infinity and the indefinite NaN have neither bit set, so here they read as invalid,
        // unlike in FormatSpecialValue.
        return (high & 5u) == 5u ? ModGlobal::Texts().NotAvailableText : ModGlobal::Texts().InvalidValueText;
    }
    double db = 0.0;
    try {
        IMetrand* converter = SharedMetrand();
        if (!converter || FAILED(converter->Convert(value, unit, Metrand::EUNITS_dB, &db)) || !std::isfinite(db))
            return ModGlobal::Texts().InvalidValueText;
    } catch (...) {
        // Creating the converter can throw; that too ends as a text.
        return ModGlobal::Texts().InvalidValueText;
    }
    const double product = db * factor;
    if (!digits) return FormatSpecialValue(product, ModGlobal::DefaultNumberFormat());
    int integerDigits = 0;
    return FormatToDigits(product, *digits, integerDigits);
}

void FormatPowerValue(IAutoDigit* table, double value, long unit, QString& valueText, QString& unitText,
                      int& integerDigits) {
    if (unit != Metrand::EUNITS_W && unit != Metrand::EUNITS_dBm && unit != Metrand::EUNITS_dB) return;
    IMetrand* converter = SharedMetrand();
    if (!converter) throw AppError(static_cast<std::int32_t>(E_FAIL), QStringLiteral("The unit converter is not available."));
    if (!table) throw com::ComError(E_POINTER);
    double shown = 0.0;
    LONG shownUnit = static_cast<LONG>(unit);
    LONG digits = 0;
    if (unit == Metrand::EUNITS_W) {
        // The converter may choose another unit than W; shownUnit then carries it to the name
        // lookup below.
        com::ThrowIfFailed(converter->ConvertToBestUnit(value, Metrand::EUNITS_W, Metrand::EUNITS_W, &shownUnit, &shown));
        // The table is asked with the value in watts, not with the scaled one that is shown.
        com::ThrowIfFailed(table->get_NumberOfDigitsForValue(Unit_Watt, value, &digits));
    } else {
        // Here `unit` is the target: the value comes in as watts for dBm and as a power ratio for
        // dB.
        const LONG from = unit == Metrand::EUNITS_dBm ? Metrand::EUNITS_W : Metrand::EUNITS_WattRatio;
        com::ThrowIfFailed(converter->Convert(value, from, static_cast<LONG>(unit), &shown));
        // The dB reading uses the dBm table.
        com::ThrowIfFailed(table->get_NumberOfDigitsForValue(Unit_dBm, shown, &digits));
    }
    com::Bstr name;
    com::ThrowIfFailed(converter->NameFromUnit(shownUnit, &name));
    int p = 0;
    // The outputs are assigned only after the converter, the table and the formatting have
    // succeeded, so a failure in these leaves them untouched.
    const QString text = FormatToDigits(shown, static_cast<int>(digits), p);
    valueText = text;
    unitText = QString::fromStdString(name.ToUtf8());
    integerDigits = p;
}

QString FormatToDigits(double value, int digits, int& integerDigits) {
    if (!std::isfinite(value)) throw AppError(kErrorOverflow, QStringLiteral("Overflow"));
    // The magnitude is formatted alone and the sign put in front at the end; negative zero gets
    // none.
    const bool negative = std::signbit(value) && value != 0.0;
    if (digits < 1) {
        const double whole = RoundHalfEven(value);
        char buffer[400];
        // A zero result is replaced by plain 0.0, so -0.3 reads "0" and not "-0".
        std::snprintf(buffer, sizeof buffer, "%.0f", whole == 0.0 ? 0.0 : whole);
        const QString s = QString::fromLatin1(buffer);
        integerDigits = static_cast<int>(s.size()) - (s.startsWith(QLatin1Char('-')) ? 1 : 0);
        return s;
    }
    // The count is raised to the number of integer digits, so none of them is lost: 12345.6 to 3
    // digits is worked out with k = 5.
    const int k = std::max(digits, DigitCount(RoundHalfEven(value)));
    // The mantissa rounded to k significant digits, and the exponent of its first digit, as the
    // C library writes them ("1.00e+02" for 99.96 with k = 3: the carry is the library's).
    std::string sci(k + 16, '\0');
    sci.resize(static_cast<std::size_t>(std::snprintf(sci.data(), sci.size(), "%.*e", k - 1, std::fabs(value))));
    const std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());   // k digits
    // For 12.34 with k = 3 the library writes "1.23e+01", so this is 1 - 2 = -1: the mantissa
    // "123" has one decimal, "12.3".
    const int exponent = std::atoi(sci.c_str() + e + 1) - (k - 1);   // of the mantissa's last digit
    QString text;
    if (mantissa.find_first_not_of('0') == std::string::npos) {
        integerDigits = 1;
        // A zero shows k - 1 decimals: "0.00" for 3 digits.
        text = QStringLiteral("0") + (k > 1 ? Separator() + QString(k - 1, QLatin1Char('0')) : QString());
    } else if (exponent < 0) {
        const int decimals = -exponent;
        integerDigits = exponent + digits;
        std::string padded = mantissa;
        // Zeros in front leave one digit before the separator: 0.0123 to 3 digits has mantissa
        // "123" and 4 decimals, is padded to "00123" and reads "0.0123", with integerDigits -1.
        if (static_cast<int>(padded.size()) <= decimals) padded.insert(0, decimals - padded.size() + 1, '0');
        const std::size_t split = padded.size() - static_cast<std::size_t>(decimals);
        text = QString::fromLatin1(padded.substr(0, split)) + Separator() + QString::fromLatin1(padded.substr(split));
    } else {
        // Integer digits beyond the count asked for are not reported: 12345.6 to 3 digits reads
        // "12346" and gives 3.
        integerDigits = digits;
        text = QString::fromLatin1(mantissa) + QString(exponent, QLatin1Char('0'));
    }
    return negative ? QLatin1Char('-') + text : text;
}

// The pointer is borrowed: it holds no reference of its own and is good until
// ReleaseSharedMetrand. A failed creation throws.
IMetrand* SharedMetrand() {
    if (!Shared()) com::ThrowIfFailed(com::CreateInstance(CLSID_Metrand, &Shared()));
    return Shared().Get();
}

// Must run while COM is still initialised on the thread. A later SharedMetrand call would create a
// new converter.
void ReleaseSharedMetrand() { Shared() = nullptr; }

}  // namespace ModuleAutoDigit
