#include "DateTime.h"

#include <algorithm>

#include "com/oleauto.h"

namespace tallyworks {

namespace {

constexpr double kMsPerDay = 86400000.0;

void FromFields(const SYSTEMTIME& st, DATE& value, bool& valid) {
    DATE d = 0;
    valid = SystemTimeToVariantTime(&st, &d) != 0;   // whole seconds; milliseconds are added below
    value = valid ? d : 0.0;
    value += st.wMilliseconds / kMsPerDay;
}

}  // namespace

void CDateTime::SetToNow() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    FromFields(st, m_value, m_valid);
}

CDateTime CDateTime::At(std::chrono::system_clock::time_point instant) {
    SYSTEMTIME st{};
    com::LocalTimeAt(instant, st);
    CDateTime date{Unset{}};
    FromFields(st, date.m_value, date.m_valid);
    return date;
}

void CDateTime::SetDateTime(LONG year, LONG month, LONG day, LONG hour, LONG minute, LONG second, LONG millisecond) {
    SYSTEMTIME st{};
    year = std::min<LONG>(year, 9999);
    // A year below the range of dates does not fit the field; the conversion then refuses it.
    st.wYear = static_cast<WORD>(std::clamp<LONG>(year, 0, 9999));
    st.wMonth = static_cast<WORD>(std::clamp<LONG>(month, 1, 12));
    st.wDay = static_cast<WORD>(std::clamp<LONG>(day, 1, 31));
    st.wHour = static_cast<WORD>(std::clamp<LONG>(hour, 0, 23));
    st.wMinute = static_cast<WORD>(std::clamp<LONG>(minute, 0, 59));
    st.wSecond = static_cast<WORD>(std::clamp<LONG>(second, 0, 59));
    st.wMilliseconds = static_cast<WORD>(std::clamp<LONG>(millisecond, 0, 999));
    FromFields(st, m_value, m_valid);
}

}  // namespace tallyworks
