#include "DateTime.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "com/oleauto.h"
#include "system/clock.h"

namespace tallyworks {

namespace {

constexpr double kMsPerDay = 86400000.0;

void FromFields(const SYSTEMTIME& st, DATE& value, bool& valid) {
    DATE d = 0;
    valid = SystemTimeToVariantTime(&st, &d) != 0;   // whole seconds; milliseconds are added below
    value = valid ? d : 0.0;
    value += st.wMilliseconds / kMsPerDay;
}

// The local date of the last whole second converted is kept per thread: turning the clock into
// local time (the time zone's rules) costs more than everything else a stamp does, and objects
// are stamped and made many times a second. The zone's offset only changes between whole seconds.
struct SecondCache {
    long long epoch = std::numeric_limits<long long>::min();
    DATE date = 0;
    bool valid = false;
};
thread_local SecondCache t_second;

long long SecondOf(long long ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }
long long MsOf(std::chrono::system_clock::time_point instant) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
}
void FromCache(long long ms, long long second, DATE& value, bool& valid) {
    valid = t_second.valid;
    value = (t_second.valid ? t_second.date : 0.0) + static_cast<double>(ms - second * 1000) / kMsPerDay;
}

}  // namespace

void CDateTime::SetToNow() {
    const long long ms = MsOf(sys::Now());
    const long long second = SecondOf(ms);
    if (second != t_second.epoch) {
        SYSTEMTIME st{};
        GetLocalTime(&st);   // reads the clock again
        if (SecondOf(MsOf(sys::Now())) != second) {   // the second turned meanwhile: take this reading, keep none
            FromFields(st, m_value, m_valid);
            return;
        }
        st.wMilliseconds = 0;
        FromFields(st, t_second.date, t_second.valid);
        t_second.epoch = second;
    }
    FromCache(ms, second, m_value, m_valid);
}

CDateTime CDateTime::At(std::chrono::system_clock::time_point instant) {
    const long long ms = MsOf(instant);
    const long long second = SecondOf(ms);
    CDateTime date{Unset{}};
    if (second != t_second.epoch) {
        SYSTEMTIME st{};
        com::LocalTimeAt(std::chrono::system_clock::time_point(std::chrono::seconds(second)), st);
        st.wMilliseconds = 0;
        FromFields(st, t_second.date, t_second.valid);
        t_second.epoch = second;
    }
    FromCache(ms, second, date.m_value, date.m_valid);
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
