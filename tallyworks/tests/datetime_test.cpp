// The date-time value of the results objects and their change stamps. Expected dates were
// computed with Python: (date(9999,12,31) - date(1899,12,30)).days = 2958465, and 38353 for
// 1 January 2005.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "DateTime.h"
#include "com/oleauto.h"
#include "system/clock.h"
#include "test_support.h"

namespace {

using tallyworks::CDateTime;
using tallyworks::ChangeStamps;
using tallytest::Now;

TEST(DateTime, SetDateStoresTheValueUncheckedAndValid) {
    for (double d : {0.0, -1.25, 38353.5, 1e9, std::nan("")}) {
        CDateTime t;
        t.SetDate(d);
        EXPECT_TRUE(t.IsValid());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(t.GetDate()), std::bit_cast<std::uint64_t>(d));
        CDateTime copy(t);   // copies the value and the flag
        EXPECT_EQ(std::bit_cast<std::uint64_t>(copy.GetDate()), std::bit_cast<std::uint64_t>(d));
        EXPECT_TRUE(copy.IsValid());
    }
}

// Calendar fields are clamped into range, then converted; the milliseconds are added as a
// fraction of a day. A year outside the OLE date range leaves the value not valid.
TEST(DateTime, SetDateTimeClampsEachField) {
    struct Case {
        LONG y, mo, d, h, mi, s, ms;
        bool valid;
        double expected;   // NaN: not checked
    };
    const double none = std::nan("");
    const Case cases[] = {
        {10000, 13, 32, 24, 60, 60, 1000, true, 2958465.0 + 86399.0 / 86400.0 + 999.0 / 86400000.0},
        {2005, 0, 0, -1, -1, -1, -1, true, 38353.0},
        {2005, 1, 1, 12, 0, 0, 500, true, 38353.5 + 500.0 / 86400000.0},
        {50, 1, 1, 0, 0, 0, 0, false, none},
        {-5, 1, 1, 0, 0, 0, 0, false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        CDateTime t;
        t.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        EXPECT_EQ(t.IsValid(), c.valid);
        if (!std::isnan(c.expected)) {
            EXPECT_NEAR(t.GetDate(), c.expected, 2e-9);
        }
        CDateTime copy;
        copy = t;
        EXPECT_EQ(copy.IsValid(), t.IsValid());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(copy.GetDate()), std::bit_cast<std::uint64_t>(t.GetDate()));
    }
    // A day beyond the end of its month is left to the conversion; its answer is kept.
    CDateTime february;
    february.SetDateTime(2005, 2, 31, 0, 0, 0, 0);
    if (february.IsValid()) {
        EXPECT_GT(february.GetDate(), 38353.0 + 30);
        EXPECT_LT(february.GetDate(), 38353.0 + 70);
    }
}

TEST(DateTime, NowAndOrder) {
    const DATE before = Now();
    CDateTime now;
    const DATE after = Now();
    EXPECT_TRUE(now.IsValid());
    EXPECT_GE(now.GetDate(), before - 1e-8);
    EXPECT_LE(now.GetDate(), after + 1e-8);

    CDateTime a, b, nan;
    a.SetDate(2.0);
    b.SetDate(1.0);
    nan.SetDate(std::nan(""));
    EXPECT_TRUE(a > b);
    EXPECT_FALSE(b > a);
    EXPECT_FALSE(a > a);
    EXPECT_FALSE(a > nan);
    EXPECT_FALSE(nan > a);
}

// "Modified" follows a change count that only moves forward: a change right after a save is
// never missed, even within the same millisecond (or after the clock was set back). Marking
// saved copies the modification date, not a second reading of the clock.
TEST(DateTime, ChangeStampsNeverMissAChange) {
    ChangeStamps stamps;
    stamps.Stamp();
    stamps.MarkSaved();
    EXPECT_FALSE(stamps.IsModified());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(stamps.SavedDate().GetDate()),
              std::bit_cast<std::uint64_t>(stamps.ModificationDate().GetDate()));
    for (int i = 0; i < 1000; ++i) {
        stamps.Stamp();
        ASSERT_TRUE(stamps.IsModified()) << i;
        stamps.MarkSaved();
        ASSERT_FALSE(stamps.IsModified()) << i;
    }
}

// The clock read as a stamp reads it, and an instant turned into a date as a stamp's date is,
// against the local time the runtime gives for the same clock: across seconds, within one, with
// the clock set back, and before 1970, to the millisecond (both share one second's conversion).
TEST(DateTime, NowFollowsTheClockToTheMillisecond) {
    using namespace std::chrono;
    // The clock is the process's: whatever thread reads it reads a time the hook owns a share of.
    const auto now = std::make_shared<system_clock::time_point>(floor<seconds>(system_clock::now()) + milliseconds(998));
    sys::SetClockForTesting([now] { return *now; });
    const milliseconds steps[] = {milliseconds(0), milliseconds(1), milliseconds(1), milliseconds(500),
                                  -hours(1),       milliseconds(1), hours(30),       -milliseconds(2)};
    for (const milliseconds step : steps) {
        *now += step;
        CDateTime t;   // made at the clock's time
        SYSTEMTIME st{};
        GetLocalTime(&st);
        DATE expected = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&st, &expected));
        expected += st.wMilliseconds / 86400000.0;
        EXPECT_TRUE(t.IsValid());
        EXPECT_NEAR(t.GetDate(), expected, 1e-9) << step.count();
        for (const milliseconds other : {milliseconds(0), milliseconds(-999), milliseconds(1)}) {
            const CDateTime at = CDateTime::At(*now + other);
            com::LocalTimeAt(*now + other, st);
            ASSERT_TRUE(SystemTimeToVariantTime(&st, &expected));
            expected += st.wMilliseconds / 86400000.0;
            EXPECT_NEAR(at.GetDate(), expected, 1e-9) << step.count() << " " << other.count();
        }
    }
    sys::SetClockForTesting({});
    // Before 1970: the second and its milliseconds count downwards from the epoch.
    for (const milliseconds before : {milliseconds(-1), milliseconds(-1000), milliseconds(-86400001)}) {
        const system_clock::time_point instant{before};
        SYSTEMTIME st{};
        com::LocalTimeAt(instant, st);
        DATE expected = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&st, &expected));
        expected += st.wMilliseconds / 86400000.0;
        EXPECT_NEAR(CDateTime::At(instant).GetDate(), expected, 1e-9) << before.count();
    }
}

}  // namespace
