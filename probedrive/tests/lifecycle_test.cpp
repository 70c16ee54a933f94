// The life of a driver object around its connection: the wait for the handheld's restart, its
// cancellation from another thread, a second initialisation, and the release of the object at
// any moment. No join ever waits for the thread that runs it, and nothing hangs.
#include <gtest/gtest.h>

#include <future>

#include "driver_support.h"
#include "time_limit.h"

using namespace pdtest;

namespace {

TEST(DriverLife, ReleaseStopsTheWorkersThenSwitchesNotificationsOffPausesAndCloses) {
    Mta mta;
    auto module = std::make_shared<FakeModule>();
    {
        Driver driver(module);
        driver.probedrive->put_ModuleEventsNotification(VARIANT_TRUE);
        // The status handlers of the arming have nothing to read from this module: the
        // connection fails there, after the sink was registered.
        ASSERT_EQ(driver.InitializeAndWait(u"RS232:COM1,115200"), 5);
    }
    // The worker may still hold the object while it raises InitCompleted: then its release is
    // the last one, and the shutdown runs there.
    ASSERT_TRUE(WaitUntil([&] {
        const auto a = module->Actions();
        return !a.empty() && a.back() == "pause 500";
    }));
    const auto actions = module->Actions();
    ASSERT_GE(actions.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(actions.end() - 2, actions.end()),
              (std::vector<std::string>{"unregister", "pause 500"}));
}

TEST(DriverLife, TheWaitForARestartSwitchesToTheWorkingSpeedWhenTheHandheldSaysHello) {
    WithinTimeLimit([] {
        Mta mta;
        auto module = std::make_shared<FakeModule>();
        Driver driver(module);
        driver.As<IProbedriveRS>()->WaitForReboot();
        driver.As<IProbedriveRS>()->InitSpeed(2);
        ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(u"RS232:COM5,57600")), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return module->Waiting(); }));
        EXPECT_EQ(driver.State().InitSpeed, 0) << "the connection opens at 9600";
        module->Hello();
        ASSERT_EQ(driver.WaitForState(), 2);
        EXPECT_EQ(module->Actions(), (std::vector<std::string>{"open COM5 speed 0", "wait", "speed 1"}));
        EXPECT_EQ(module->Sent(), (std::vector<Bytes>{{0x3A}, {0x3A}}));
        com::Bstr name;
        driver.As<IModuleIdentity>()->GetName(&name);
        EXPECT_EQ(name.ToUtf8(), "---");
    });
}

TEST(DriverLife, AWaitInsideASynchronousInitializeIsCancelledFromAnotherThread) {
    WithinTimeLimit([] {
        Mta mta;
        auto module = std::make_shared<FakeModule>();
        Driver driver(module);
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        driver.As<IProbedriveRS>()->WaitForReboot();
        auto initialized = std::async(std::launch::async, [&] {
            Mta threadMta;
            return driver.probedrive->Initialize(com::Bstr(u"RS232:COM1,115200,Sync"));
        });
        ASSERT_TRUE(WaitUntil([&] { return module->Waiting(); }));
        EXPECT_EQ(driver.As<IProbedriveRS>()->CancelWaitForReboot(VARIANT_FALSE), S_OK);
        EXPECT_EQ(initialized.get(), S_OK) << "the outcome of the connection arrives as the event";
        const auto completed = events.EventsOf(DISPID_InitCompleted);
        ASSERT_EQ(completed.size(), 1u);
        EXPECT_EQ(completed[0].args[0].lVal, probedrive::E_MODULE_ERROR);
        LONG state = 0;
        driver.As<IModuleIdentity>()->GetState(&state);
        EXPECT_EQ(state, 5);
    });
}

// The client lets the object go while the worker waits for the handheld: the wait is cancelled,
// the worker ends without raising anything, and the release returns.
TEST(DriverLife, ReleaseWhileTheWorkerWaitsForTheHandheld) {
    WithinTimeLimit([] {
        Mta mta;
        auto module = std::make_shared<FakeModule>();
        EventRecorder events;
        {
            Driver driver(module);
            events.Advise(driver.probedrive.Get());
            driver.As<IProbedriveRS>()->WaitForReboot();
            ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(u"RS232:COM1,115200")), S_OK);
            ASSERT_TRUE(WaitUntil([&] { return module->Waiting(); }));
        }
        EXPECT_TRUE(events.Events().empty());
        const auto actions = module->Actions();
        EXPECT_NE(std::find(actions.begin(), actions.end(), "cancel 0"), actions.end());
    });
}

// A second initialisation while the first still waits for the handheld: the first is cancelled
// and joined with no lock held, raises nothing, and the second connects.
TEST(DriverLife, ASecondInitializeReplacesAWaitingConnection) {
    WithinTimeLimit([] {
        Mta mta;
        auto module = std::make_shared<FakeModule>();
        Driver driver(module);
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        driver.As<IProbedriveRS>()->WaitForReboot();
        ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(u"RS232:COM1,115200")), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return module->Waiting(); }));
        ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(u"SIMULATOR")), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 1));
        EXPECT_EQ(driver.WaitForState(), 2);
        const auto completed = events.EventsOf(DISPID_InitCompleted);
        ASSERT_EQ(completed.size(), 1u) << "the replaced connection raises nothing";
        EXPECT_EQ(completed[0].args[0].lVal, S_OK);
        com::Bstr name;
        driver.As<IModuleIdentity>()->GetName(&name);
        EXPECT_EQ(name.ToUtf8(), "Simulator");
        const auto actions = module->Actions();
        EXPECT_NE(std::find(actions.begin(), actions.end(), "cancel 0"), actions.end());
        // The replaced instrument was closed down with its pause, before the simulator's 200 ms.
        const auto pauses = driver.pauses->Pauses();
        EXPECT_EQ(pauses, (std::vector<std::uint32_t>{500, 200}));
    });
}

// The sources' members run under the object lock alone, so they may use the instrument's link
// while the worker still connects it: the link is handed over safely (TSan watches this test).
TEST(DriverLife, AnObjectLockedMemberMayRunWhileTheWorkerConnects) {
    WithinTimeLimit([] {
        Mta mta;
        auto module = std::make_shared<FakeModule>();
        // The connection's first query keeps the worker busy for a while; nothing synchronises
        // the test's thread with it meanwhile.
        module->On({0xD8}, [](const Bytes&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Bytes b;
            PutDword(b, 115200);
            return Reply{b};
        });
        Driver driver(module);
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        auto sources = driver.As<ISource7740>();
        ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(u"RS232:COM1,115200")), S_OK);
        for (int i = 0; i < 50; ++i) {
            VARIANT_BOOL state = VARIANT_FALSE;
            sources->get_AutoCorrection(SingleMode, &state);   // fails: the fake module has no answer
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(driver.WaitForState(), 2);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 1));
        EXPECT_EQ(events.EventsOf(DISPID_InitCompleted)[0].args[0].lVal, S_OK);
    });
}

}  // namespace

namespace {

TEST(SerialControls, AKeyAndTheShutdownAreOneCommandEachAndTheRemoteStateSendsNothing) {
    Mta mta;
    auto module = std::make_shared<FakeModule>();
    Driver driver(module);
    ASSERT_EQ(driver.InitializeAndWait(u"RS232:COM1,115200,Sync"), 2);
    module->ClearSent();
    auto rs = driver.As<IProbedriveRS>();
    EXPECT_EQ(rs->KeyboardKey(kbd_eBUTTON_PROBE), S_OK);
    EXPECT_EQ(rs->put_RemoteState(VARIANT_TRUE), S_OK);
    EXPECT_EQ(rs->ModuleShutdown(), S_OK);
    EXPECT_EQ(module->Sent(), (std::vector<Bytes>{{0xFB, 0x98, 0x0F, 0x00}, {0xD0}}));
}

}  // namespace
