// "Modified" through real objects while the clock misbehaves: a change made in the same
// millisecond as the last save, or after the clock was set back, must still count.
#include <gtest/gtest.h>

#include <chrono>

#include "com/com.h"
#include "memory_registry_file.h"
#include "system/clock.h"
#include "tallyworks/tallyworks.h"

using com::Bstr;
using com::ComPtr;

namespace {

struct FrozenClock {
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    FrozenClock() {
        sys::SetClockForTesting([this] { return now; });
    }
    ~FrozenClock() { sys::SetClockForTesting({}); }
};

struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~Com() { CoUninitialize(); }
};

}  // namespace

TEST(ModifiedWhateverTheClock, ChangesInTheSameMillisecondOrAfterTheClockWentBack) {
    Com com;
    FrozenClock clock;
    ComPtr<ICable> cable;
    ASSERT_EQ(com::CreateInstance(CLSID_Cable, &cable), S_OK);
    ComPtr<IFiberTest> test;
    ASSERT_EQ(cable->NewFiberTest(&test), S_OK);
    auto file = tallytest::MemoryRegistryFile::Create();

    struct Step {
        const char* what;
        std::chrono::seconds clockMove;
    } steps[] = {{"same millisecond as the save", std::chrono::seconds(0)},
                 {"clock set back an hour", -std::chrono::hours(1)},
                 {"clock set back a day more", -std::chrono::hours(24)}};
    for (const auto& step : steps) {
        ASSERT_EQ(cable->Save(Bstr(u"OLTS7740").Get(), file.Get()), S_OK);
        VARIANT_BOOL modified = VARIANT_TRUE;
        ASSERT_EQ(cable->IsModified(&modified), S_OK);
        EXPECT_EQ(modified, VARIANT_FALSE) << step.what;

        clock.now += step.clockMove;
        ASSERT_EQ(test->put_Comment(Bstr(u"edited").Get()), S_OK);
        ASSERT_EQ(cable->IsModified(&modified), S_OK);
        EXPECT_EQ(modified, VARIANT_TRUE) << step.what;
        ASSERT_EQ(test->IsModified(&modified), S_OK);
        EXPECT_EQ(modified, VARIANT_TRUE) << step.what;
    }
}

// A fibre test read from a file that holds no date takes the local time of its last change, to
// the millisecond, whenever the read happens.
TEST(ModifiedWhateverTheClock, AFileWithoutADateGivesTheLastChangesLocalTime) {
    Com com;
    FrozenClock clock;
    clock.now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'250));
    ComPtr<IFiberTest> test;
    ASSERT_EQ(com::CreateInstance(CLSID_FiberTest, &test), S_OK);
    ASSERT_EQ(test->put_Comment(Bstr(u"edited").Get()), S_OK);
    const DATE changed = com::LocalNowAsDate();
    clock.now += std::chrono::hours(5);

    auto file = tallytest::MemoryRegistryFile::Create();
    ASSERT_EQ(test->Load(Bstr(u"Nowhere").Get(), file.Get()), S_OK);
    DATE date = 0;
    ASSERT_EQ(test->get_Date(&date), S_OK);
    EXPECT_EQ(date, changed);
    EXPECT_NE(date, com::LocalNowAsDate());
}
