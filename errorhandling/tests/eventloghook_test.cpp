// The central event-log hook: one event log for all live objects of a server.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "com/object.h"
#include "com/runtime.h"
#include "errorhandling/EventLogHook.h"
#include "fake_event_log.h"

namespace {

using QuorvelError::EventLogHook;
using fakelog::g_createResult;
using fakelog::g_stats;
using fakelog::CreateFake;

// A results object that takes part in the count.
class CPart : public com::ObjectRoot, public IUnknown {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IUnknown>>;
    // Reports success whatever became of the event log, which is why the failure tests below still
    // get a live object from NewPart.
    HRESULT FinalConstruct() {
        XCREATE_LOG(m_eventLog);
        return S_OK;
    }
    void FinalRelease() { XRELEASE_LOG(m_eventLog); }
    QuorvelError::EventLogUse m_eventLog;
};

// Uses EXPECT_EQ because a fatal ASSERT macro returns without a value and would not compile in a
// function that returns one.
com::ComPtr<IUnknown> NewPart() {
    com::ComPtr<IUnknown> p;
    EXPECT_EQ(com::CreateObject<CPart>(nullptr, IID_IUnknown, p.ReleaseAndGetVoidAddress()), S_OK);
    return p;
}

class EventLogHookTest : public testing::Test {
protected:
    // The hook is shared by the tests, so each one first checks that no object is still counted.
    // The live counter is not reset here; TearDown checks that it has come back to zero.
    void SetUp() override {
        ASSERT_EQ(EventLogHook::Instance().Count(), 0);
        g_stats.created = 0;
        g_stats.maxLive = 0;
        g_stats.puts = 0;
        g_stats.putResult = S_OK;
        g_stats.centralized = true;
        g_createResult = S_OK;
        EventLogHook::Instance().SetCreatorForTesting(&CreateFake);
    }
    // Runs after the local smart pointers of the test body are gone, so a count or a live instance
    // found here is a leak. The empty creator takes the fake out again.
    void TearDown() override {
        EXPECT_EQ(EventLogHook::Instance().Count(), 0);
        EXPECT_EQ(EventLogHook::Instance().Current(), nullptr);
        EXPECT_EQ(g_stats.live.load(), 0);
        EventLogHook::Instance().SetCreatorForTesting({});
    }
};

TEST_F(EventLogHookTest, OneInstanceForManyObjects) {
    std::vector<com::ComPtr<IUnknown>> parts;
    for (int i = 0; i < 12; ++i) parts.push_back(NewPart());
    EXPECT_EQ(g_stats.created.load(), 1);
    EXPECT_EQ(g_stats.live.load(), 1);
    // The first part creates the log and switches it on; the other eleven only raise the count.
    EXPECT_EQ(g_stats.puts.load(), 1);
    EXPECT_EQ(EventLogHook::Instance().Count(), 12);
    com::ComPtr<ICentralizedEventLog> central;
    ASSERT_EQ(EventLogHook::Instance().Current().As(central), S_OK);
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_EQ(central->get_UseCentralizedLog(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    // This pointer holds a reference of its own; kept longer, it would keep the fake alive and the
    // check for zero live logs below would fail.
    central = nullptr;

    parts.resize(1);
    EXPECT_EQ(g_stats.live.load(), 1);
    parts.clear();
    EXPECT_EQ(g_stats.live.load(), 0);

    // The next object creates a new one.
    com::ComPtr<IUnknown> again = NewPart();
    EXPECT_EQ(g_stats.created.load(), 2);
    EXPECT_EQ(g_stats.live.load(), 1);
}

TEST_F(EventLogHookTest, FailedCreationKeepsTheCountBalanced) {
    g_createResult = REGDB_E_CLASSNOTREG;
    com::ComPtr<IUnknown> first = NewPart();   // created all the same
    ASSERT_TRUE(first);
    EXPECT_EQ(EventLogHook::Instance().Count(), 0);
    com::ComPtr<IUnknown> second = NewPart();   // tries again, fails again
    EXPECT_EQ(EventLogHook::Instance().Count(), 0);

    g_createResult = S_OK;
    com::ComPtr<IUnknown> third = NewPart();   // the log can be made now
    // The third attempt is the first success: failed attempts do not raise this counter.
    EXPECT_EQ(g_stats.created.load(), 1);
    EXPECT_EQ(EventLogHook::Instance().Count(), 1);
    // The objects that were not counted give nothing back.
    first = nullptr;
    second = nullptr;
    EXPECT_EQ(EventLogHook::Instance().Count(), 1);
    EXPECT_EQ(g_stats.live.load(), 1);
    third = nullptr;
    EXPECT_EQ(g_stats.live.load(), 0);
}

TEST_F(EventLogHookTest, SwitchingOnFailsReleasesTheInstance) {
    g_stats.putResult = E_ACCESSDENIED;
    com::ComPtr<IUnknown> first = NewPart();
    // The log was created, but the refused put made the hook drop it, so the part goes uncounted
    // and the next one starts over with a new instance.
    EXPECT_EQ(g_stats.created.load(), 1);
    EXPECT_EQ(g_stats.live.load(), 0);
    EXPECT_EQ(EventLogHook::Instance().Count(), 0);
    EXPECT_EQ(EventLogHook::Instance().Current(), nullptr);

    g_stats.putResult = S_OK;
    com::ComPtr<IUnknown> second = NewPart();
    EXPECT_EQ(g_stats.created.load(), 2);
    // The first part is still alive but was never counted, so the count is 1, not 2.
    EXPECT_EQ(EventLogHook::Instance().Count(), 1);
}

TEST_F(EventLogHookTest, LogWithoutTheCentralisedInterface) {
    g_stats.centralized = false;
    com::ComPtr<IUnknown> part = NewPart();
    EXPECT_EQ(g_stats.created.load(), 1);
    EXPECT_EQ(g_stats.live.load(), 0);
    EXPECT_EQ(g_stats.puts.load(), 0);
    EXPECT_EQ(EventLogHook::Instance().Count(), 0);
}

TEST_F(EventLogHookTest, ObjectsMadeAndReleasedOnManyThreads) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            std::vector<com::ComPtr<IUnknown>> held;
            for (int i = 0; i < kRounds; ++i) {
                held.push_back(NewPart());
                // The thread number shifts the releases: thread 0 clears at i = 0, 3, 6 and thread
                // 1 at i = 2, 5, 8, so creation on one thread can meet a release on another.
                if ((i + t) % 3 == 0) held.clear();
                // Flips the shared result every 50 rounds: i = 49 sets E_FAIL, i = 99 sets S_OK,
                // and i = 299 ends on S_OK.
                if (i % 50 == 49) g_createResult = (i / 50) % 2 ? S_OK : E_FAIL;
            }
        });
    }
    for (auto& th : threads) th.join();
    g_createResult = S_OK;
    // How often the log is recreated depends on scheduling, so only a lower bound can be checked;
    // creation works at least until some thread reaches i = 49.
    EXPECT_GE(g_stats.created.load(), 1);
    EXPECT_EQ(g_stats.maxLive.load(), 1) << "two event logs were alive at once";
}

// The real component, registered in the build tree's registry.
TEST(EventLogHookRegistered, CreatesTheQuilletEventLog) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        // The block releases the parts and the interface pointers before CoUninitialize, and lets
        // the count be checked at zero afterwards.
        com::ComPtr<IUnknown> a = NewPart();
        com::ComPtr<IUnknown> b = NewPart();
        EXPECT_EQ(EventLogHook::Instance().Count(), 2);
        com::ComPtr<IEventLog> log = EventLogHook::Instance().Current();
        ASSERT_TRUE(log) << "is the event log registered (OLTS_REGISTRY_DIR)?";
        com::ComPtr<ICentralizedEventLog> central;
        ASSERT_EQ(log.As(central), S_OK);
        VARIANT_BOOL on = VARIANT_FALSE;
        EXPECT_EQ(central->get_UseCentralizedLog(&on), S_OK);
        EXPECT_EQ(on, VARIANT_TRUE);
    }
    EXPECT_EQ(EventLogHook::Instance().Count(), 0);
    EXPECT_EQ(EventLogHook::Instance().Current(), nullptr);
    CoUninitialize();
}

}  // namespace
