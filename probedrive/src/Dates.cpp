/*
 * Wraps the OLE date conversions and replaces their failures with 0.0 or nullopt.
 */
#include "Dates.h"

#include <cmath>

namespace probedrive {

DATE DateOfSystemTime(const SYSTEMTIME& words) {
    DATE date = 0.0;
    // Written as a negation so that NaN is rejected too.
    if (!SystemTimeToVariantTime(&words, &date) || !(date >= 0.0)) return 0.0;
    return date;
}

std::optional<SYSTEMTIME> SystemTimeOfDate(DATE date) {
    SYSTEMTIME words{};
    if (!std::isfinite(date) || !VariantTimeToSystemTime(date, &words)) return std::nullopt;
    return words;
}

}  // namespace probedrive
