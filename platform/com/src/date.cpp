// DATE <-> SYSTEMTIME, and the clocks.
//
// A DATE counts days from 1899-12-30 00:00 in the proleptic Gregorian calendar. The whole
// part (rounded toward zero) is the day; the fraction's absolute value is the time of day,
// counted forward from midnight even for a negative date: -1.25 is 1899-12-29 06:00 and
// -0.5 is 1899-12-30 12:00. Years 100 to 9999 only.

#include <chrono>
#include <cmath>
#include <ctime>

#include "com/oleauto.h"
#include "system/clock.h"

namespace {

// Turns a DATE into calendar fields and back by way of a signed day count, and fills a SYSTEMTIME
// from an instant. Compose and Decompose are the two directions, and the exported conversions
// differ in their milliseconds: the Variant pair drops them going in and rounds to seconds coming
// out, while the com pair keeps them. ValidDate must pass before Compose; Decompose tests its own
// range. A refused conversion leaves the caller's output untouched.
constexpr long long kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Years run from March, which puts the leap day last and counts January and February with the
    // year before. For 1899-12-30, era is 4, yoe 299, doy 304 and doe 109511, giving -25569.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: year -1 gives
    // era -1 and yoe 399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of DaysFromCivil: -25569 gives era 4, doe 109511, yoe 299, doy 304 and mp 9, which
// is 30 December 1899.
void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long>(yoe) + era * 400 + (m <= 2);
}

constexpr long kEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes kDays, so it must be 1 to 12; ValidDate tests it before calling.
unsigned DaysInMonth(long y, unsigned m) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Neither wDayOfWeek nor wMilliseconds is looked at; SystemTimeToDate tests the milliseconds
// itself.
bool ValidDate(const SYSTEMTIME& st) {
    return st.wYear >= 100 && st.wYear <= 9999 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60;
}

DATE Compose(const SYSTEMTIME& st, long long msOfDay) {
    const long days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kEpoch;
    const double frac = static_cast<double>(msOfDay) / static_cast<double>(kMsPerDay);
    // Before day 0 the time is subtracted: 1899-12-28 18:00 is day -2 and 0.75, so -2.75. Adding
    // would give -1.25, which reads back as 06:00 on the 29th. msOfDay must stay below kMsPerDay,
    // or the day changes.
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

// Splits a DATE into its fields, the time rounded to the millisecond, or to the second when
// `wholeSeconds` (after the millisecond rounding).
bool Decompose(DATE d, bool wholeSeconds, SYSTEMTIME& st) {
    // The limits are open because a fraction belongs to its truncated day: -657434.9 is still
    // 0100-01-01, and 2958465.9 is still 9999-12-31. The test also keeps the cast to long in
    // range.
    if (!(d > -657435.0 && d < 2958466.0)) return false;   // NaN too
    const double dayPart = std::trunc(d);
    long days = static_cast<long>(dayPart);
    long long ms = std::llround(std::fabs(d - dayPart) * static_cast<double>(kMsPerDay));
    if (wholeSeconds) ms = (ms + 500) / 1000 * 1000;
    if (ms >= kMsPerDay) {   // rounded up to the next midnight (forward, negative dates too)
        ms -= kMsPerDay;
        ++days;
    }
    long y;
    unsigned m, dd;
    CivilFromDays(days + kEpoch, y, m, dd);
    // Still needed after the range test: a time just before midnight on 9999-12-31 can round up
    // into year 10000.
    if (y < 100 || y > 9999) return false;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(dd);
    // A remainder keeps the sign of the dividend, hence the second step: day -7 gives -1, then 6,
    // a Saturday like day 0.
    st.wDayOfWeek = static_cast<WORD>(((days + 6) % 7 + 7) % 7);   // 1899-12-30 was a Saturday
    st.wHour = static_cast<WORD>(ms / 3600000);
    st.wMinute = static_cast<WORD>(ms / 60000 % 60);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return true;
}

long long MsOfDay(const SYSTEMTIME& st) {
    return ((st.wHour * 60LL + st.wMinute) * 60 + st.wSecond) * 1000;
}

void FromInstant(bool local, std::chrono::system_clock::time_point instant, SYSTEMTIME* st) {
    if (!st) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    long long secs = ms / 1000, rest = ms % 1000;
    // Before 1970 the remainder is negative: -1 ms splits into 0 s and -1 ms, and becomes -1 s and
    // 999 ms.
    if (rest < 0) {
        rest += 1000;
        --secs;
    }
    const auto t = static_cast<std::time_t>(secs);
    std::tm tm{};
    if (local)
        localtime_r(&t, &tm);
    else
        gmtime_r(&t, &tm);
    st->wYear = static_cast<WORD>(tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st->wDay = static_cast<WORD>(tm.tm_mday);
    st->wHour = static_cast<WORD>(tm.tm_hour);
    st->wMinute = static_cast<WORD>(tm.tm_min);
    st->wSecond = static_cast<WORD>(tm.tm_sec < 60 ? tm.tm_sec : 59);   // no leap second
    st->wMilliseconds = static_cast<WORD>(rest);
}

}  // namespace

int SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DATE* pvtime) {
    if (!lpSystemTime || !pvtime || !ValidDate(*lpSystemTime)) return FALSE;
    *pvtime = Compose(*lpSystemTime, MsOfDay(*lpSystemTime));   // milliseconds ignored
    return TRUE;
}

int VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* lpSystemTime) {
    if (!lpSystemTime) return FALSE;
    SYSTEMTIME st;
    if (!Decompose(vtime, true, st)) return FALSE;
    *lpSystemTime = st;
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* lpSystemTime) { FromInstant(true, sys::Now(), lpSystemTime); }

void GetSystemTime(SYSTEMTIME* lpSystemTime) { FromInstant(false, sys::Now(), lpSystemTime); }

namespace com {

bool SystemTimeToDate(const SYSTEMTIME& st, DATE& out) {
    if (!ValidDate(st) || st.wMilliseconds > 999) return false;
    out = Compose(st, MsOfDay(st) + st.wMilliseconds);
    return true;
}

bool DateToSystemTime(DATE d, SYSTEMTIME& out) {
    SYSTEMTIME st;
    if (!Decompose(d, false, st)) return false;
    out = st;
    return true;
}

void LocalTimeAt(std::chrono::system_clock::time_point instant, SYSTEMTIME& out) { FromInstant(true, instant, &out); }

DATE LocalNowAsDate() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    // Remains the result if SystemTimeToDate refuses the fields.
    DATE d = 0;
    SystemTimeToDate(st, d);
    return d;
}

}  // namespace com
