// The parts of a cable document copied into each other from two threads at once: each Copy
// reads its source before it takes its own lock, so the two copies never wait on each other.
#include <gtest/gtest.h>

#include <thread>

#include "com/ptr.h"
#include "com/runtime.h"
#include "tallyworks/tallyworks.h"

namespace {

// `fill`, when given, prepares each of the two objects.
template <class I>
void CopyIntoEachOther(const CLSID& clsid, void (*fill)(I*) = nullptr) {
    com::ComPtr<I> a, b;
    ASSERT_EQ(com::CreateInstance<I>(clsid, &a), S_OK);
    ASSERT_EQ(com::CreateInstance<I>(clsid, &b), S_OK);
    if (fill) {
        fill(a.Get());
        fill(b.Get());
    }
    constexpr int kRounds = 500;
    const auto copier = [](I* to, I* from) {
        for (int i = 0; i < kRounds; ++i) EXPECT_EQ(to->Copy(from), S_OK);
    };
    std::thread one(copier, a.Get(), b.Get());
    std::thread two(copier, b.Get(), a.Get());
    one.join();
    two.join();
}

TEST(PartsCopiedIntoEachOther, FromTwoThreadsDoNotDeadlock) {
    {
        SCOPED_TRACE("JobInformation");
        CopyIntoEachOther<IJobInformation>(CLSID_JobInformation);
    }
    {
        SCOPED_TRACE("ThresholdValues");
        CopyIntoEachOther<IThresholdValues>(CLSID_ThresholdValues);
    }
    {
        SCOPED_TRACE("Threshold");
        CopyIntoEachOther<IThreshold>(CLSID_Threshold, [](IThreshold* set) {
            for (int i = 0; i < 2; ++i) {
                com::ComPtr<IThresholdValues> element;
                ASSERT_EQ(set->NewWavelengthThreshold(&element), S_OK);
            }
        });
    }
    {
        SCOPED_TRACE("CableInformation");
        CopyIntoEachOther<ICableInformation>(CLSID_CableInformation);
    }
    {
        SCOPED_TRACE("FiberInformation");
        CopyIntoEachOther<IFiberInformation>(CLSID_FiberInformation);
    }
    {
        SCOPED_TRACE("AutoDigit");
        CopyIntoEachOther<IAutoDigit>(CLSID_AutoDigit);
    }
}

}  // namespace
