#include "XmlValueText.h"

#include <charconv>
#include <cmath>

#include "errorhandling/TextUtils.h"

namespace formatworks {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Adds one unit in the last digit of `digits` (a printed number with its sign, digits and
// point), carrying leftwards through nines; a carry out of the first digit adds a "1" before
// it.
void RoundUpLastDigit(std::string& digits) {
    std::size_t firstDigit = std::string::npos;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (IsDigit(digits[i])) {
            firstDigit = i;
            break;
        }
    }
    if (firstDigit == std::string::npos) return;
    for (std::size_t i = digits.size(); i-- > firstDigit;) {
        if (!IsDigit(digits[i])) continue;
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(firstDigit, 1, '1');
}

}  // namespace

std::string CutToSignificantDigits(std::string_view text, int digits, DigitForm form) {
    const bool scientific = form == DigitForm::Scientific;
    const std::size_t exponent = scientific ? text.find('e') : std::string_view::npos;
    const std::string_view mantissa = text.substr(0, exponent);
    // The characters before the point are always kept; without a point, all of them are.
    const std::size_t found = mantissa.find('.');
    const std::size_t point = found == std::string_view::npos ? mantissa.size() : found;
    if (digits <= 0) digits = found != std::string_view::npos && point >= 1 ? static_cast<int>(point) - 1 : 1;

    std::string out;
    int counted = 0;
    bool nonZeroSeen = false;
    std::size_t i = 0;
    for (; i < mantissa.size(); ++i) {
        if (counted >= digits && i >= point) break;
        const char c = mantissa[i];
        out += c;
        if (!IsDigit(c)) continue;
        if (c != '0') nonZeroSeen = true;
        const bool counts = scientific ? !(i == 0 && c == '0') : nonZeroSeen;
        if (counts) ++counted;
    }

    // The digit that decides: the next one of the text, past a point. A text that ended first
    // (or reached its exponent) is not rounded.
    std::size_t next = i;
    if (next < mantissa.size() && mantissa[next] == '.') ++next;
    if (next < mantissa.size() && mantissa[next] >= '5' && mantissa[next] <= '9') RoundUpLastDigit(out);
    if (exponent != std::string_view::npos) out += text.substr(exponent);
    return out;
}

std::string ReportDateText(DATE value) {
    SYSTEMTIME st{};
    if (!std::isfinite(value) || !VariantTimeToSystemTime(value, &st)) return std::string();
    const bool dayZero = st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30;
    const bool midnight = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
    std::string date, time;
    QuorvelError::FormatString(date, "%u/%u/%04u", unsigned{st.wMonth}, unsigned{st.wDay}, unsigned{st.wYear});
    const unsigned hour12 = st.wHour % 12 == 0 ? 12u : unsigned{st.wHour} % 12u;
    QuorvelError::FormatString(time, "%u:%02u:%02u %s", hour12, unsigned{st.wMinute}, unsigned{st.wSecond},
                               st.wHour < 12 ? "AM" : "PM");
    if (dayZero) return time;
    if (midnight) return date;
    return date + " " + time;
}

std::string TypedDoubleText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string TypedIntegerText(LONG value) { return std::to_string(value); }

}  // namespace formatworks
