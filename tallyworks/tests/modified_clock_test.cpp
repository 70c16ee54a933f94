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
