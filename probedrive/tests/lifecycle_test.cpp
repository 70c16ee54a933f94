// The life of a driver object around its connection: the wait for the handheld's restart, its
// cancellation from another thread, a second initialisation, and the release of the object at
// any moment. No join ever waits for the thread that runs it, and nothing hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "driver_support.h"
#include "system/sync.h"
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
        return !a.empty() && a.back() == "close link";
    }));
    const auto actions = module->Actions();
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(actions.end() - 3, actions.end()),
              (std::vector<std::string>{"unregister", "pause 500", "close link"}));
}

// No thread can be made for the connection: Initialize answers the failure, the state is
// "failed", nothing is opened and no InitCompleted comes.
TEST(DriverLife, AWorkerThatCannotStartFailsTheInitialization) {
    Mta mta;
    auto module = std::make_shared<FakeModule>();
    Driver driver(module);
    driver.Context().Services().startWorker = [](sys::Thread&, std::function<void()>) { return false; };
    EventRecorder events;
    events.Advise(driver.probedrive.Get());
    LONG state = -1;
    driver.As<IModuleIdentity>()->GetState(&state);
    EXPECT_EQ(state, 0) << "before any initialisation";
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(driver.probedrive->Initialize(com::Bstr(u"RS232:COM1,115200")), E_FAIL);
    EXPECT_TRUE(TakeErrorInfo().present);
    driver.As<IModuleIdentity>()->GetState(&state);
    EXPECT_EQ(state, 5);
    EXPECT_TRUE(module->Actions().empty());
    EXPECT_TRUE(events.Events().empty());
    // A synchronous initialisation needs no worker.
    EXPECT_EQ(driver.InitializeAndWait(u"RS232:COM1,115200,Sync"), 2);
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
// and joined with no lock held, says that it was replaced, and the second connects.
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
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 2));
        EXPECT_EQ(driver.WaitForState(), 2);
        const auto completed = events.EventsOf(DISPID_InitCompleted);
        ASSERT_EQ(completed.size(), 2u);
        EXPECT_EQ(completed[0].args[0].lVal, probedrive::E_INITIALIZATION_REPLACED);
        EXPECT_EQ(completed[1].args[0].lVal, S_OK);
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

// Pauses of one length that keep a connection going: each waits until its instrument is retired
// (and is cut short) or until the test lets them through. Pauses of other lengths pass at once.
class HeldPauses {
public:
    explicit HeldPauses(std::uint32_t ms) : m_ms(ms) {}
    static probedrive::PauseFunction Function(const std::shared_ptr<HeldPauses>& held) {
        return [held](std::uint32_t ms, sys::Event& cancel) {
            if (ms == held->m_ms) {
                {
                    std::lock_guard<std::mutex> lock(held->m_mutex);
                    ++held->m_entered;
                }
                held->m_changed.notify_all();
                sys::WaitAny({&cancel, &held->m_through});
            }
            return !cancel.IsSet();
        };
    }
    // Waits until `count` held pauses have begun.
    bool WaitForEntered(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_entered >= count; });
    }
    void LetThrough() { m_through.Set(); }

private:
    const std::uint32_t m_ms;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    sys::Event m_through{sys::Event::Mode::Manual};
};

// Every Initialize that returned S_OK gets one InitCompleted. One replaced while it connects (or
// before its worker began) reports E_INITIALIZATION_REPLACED from its worker, before the event of
// the one that replaced it; the last reports its own outcome.
TEST(DriverLife, EveryInitializeGetsOneInitCompletedAndAReplacedOneSaysSo) {
    const struct {
        const char* name;
        const char16_t* text;
        std::uint32_t heldPause;   // the connection's pause that keeps it going
        int calls;
        bool eachWhileConnecting;   // the next call once the earlier connection is held; else at once
        HRESULT last;
    } cases[] = {
        {"SIMULATOR twice", u"SIMULATOR", 200, 2, true, S_OK},
        {"SIMULATOR three times", u"SIMULATOR", 200, 3, true, S_OK},
        {"SIMULATOR twice in a row", u"SIMULATOR", 200, 2, false, S_OK},
        {"SIMULATOR three times in a row", u"SIMULATOR", 200, 3, false, S_OK},
        {"a USB text without its link, twice", u"QUORVEL:1,2,3,4", 5, 2, true, E_POINTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WithinTimeLimit([&] {
            Mta mta;
            auto held = std::make_shared<HeldPauses>(c.heldPause);
            EventRecorder events;
            Driver driver;
            driver.Context().Services().pause = HeldPauses::Function(held);
            events.Advise(driver.probedrive.Get());
            for (int i = 0; i < c.calls; ++i) {
                ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(c.text)), S_OK);
                if (c.eachWhileConnecting && i + 1 < c.calls) { ASSERT_TRUE(held->WaitForEntered(i + 1)); }
            }
            held->LetThrough();
            ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, c.calls, std::chrono::seconds(30)));
            std::vector<LONG> outcomes;
            for (const auto& e : events.EventsOf(DISPID_InitCompleted)) {
                outcomes.push_back(e.args[0].lVal);
                EXPECT_NE(e.thread, std::this_thread::get_id()) << "raised by the worker";
            }
            std::vector<LONG> expected(c.calls - 1, probedrive::E_INITIALIZATION_REPLACED);
            expected.push_back(c.last);
            EXPECT_EQ(outcomes, expected);
        });
    }
}

// An apartment client replaces an initialisation: while its second Initialize waits for the
// first one's event, it runs the call that brings it, so both events reach its own thread, in
// order.
TEST(DriverLife, AnApartmentClientGetsTheReplacedEventWhileItsNextInitializeWaits) {
    WithinTimeLimit([] {
        struct Sta {
            Sta() { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
            ~Sta() { CoUninitialize(); }
        } sta;
        {
            auto held = std::make_shared<HeldPauses>(200);
            EventRecorder events(/*freeThreaded=*/false);
            Driver driver;
            driver.Context().Services().pause = HeldPauses::Function(held);
            events.Advise(driver.probedrive.Get());
            ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(u"SIMULATOR")), S_OK);
            ASSERT_TRUE(held->WaitForEntered(1));
            ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(u"SIMULATOR")), S_OK);
            auto completed = events.EventsOf(DISPID_InitCompleted);
            ASSERT_EQ(completed.size(), 1u) << "the replaced one's event came while the call waited";
            EXPECT_EQ(completed[0].args[0].lVal, probedrive::E_INITIALIZATION_REPLACED);
            held->LetThrough();
            // A wait of this thread runs the calls queued to it.
            for (int i = 0; i < 30000 && events.EventsOf(DISPID_InitCompleted).size() < 2; ++i) sys::Sleep(2);
            completed = events.EventsOf(DISPID_InitCompleted);
            ASSERT_EQ(completed.size(), 2u);
            EXPECT_EQ(completed[1].args[0].lVal, S_OK);
            for (const auto& e : completed) EXPECT_EQ(e.thread, std::this_thread::get_id());
        }
    });
}

// A synchronous initialisation replaced from another thread says so on its own thread, before its
// Initialize returns and before the event of the one that replaced it.
TEST(DriverLife, ASynchronousInitializeReplacedFromAnotherThreadSaysSoOnItsOwnThread) {
    WithinTimeLimit([] {
        Mta mta;
        auto module = std::make_shared<FakeModule>();
        Driver driver(module);
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        driver.As<IProbedriveRS>()->WaitForReboot();
        auto first = std::async(std::launch::async, [&] {
            Mta threadMta;
            const HRESULT hr = driver.probedrive->Initialize(com::Bstr(u"RS232:COM1,115200,Sync"));
            return std::make_pair(hr, std::this_thread::get_id());
        });
        ASSERT_TRUE(WaitUntil([&] { return module->Waiting(); }));
        ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(u"SIMULATOR")), S_OK);
        const auto [firstResult, firstThread] = first.get();
        EXPECT_EQ(firstResult, S_OK);
        const auto before = events.EventsOf(DISPID_InitCompleted);
        ASSERT_FALSE(before.empty()) << "the replaced one's event came before its Initialize returned";
        EXPECT_EQ(before[0].args[0].lVal, probedrive::E_INITIALIZATION_REPLACED);
        EXPECT_EQ(before[0].thread, firstThread);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 2));
        const auto completed = events.EventsOf(DISPID_InitCompleted);
        ASSERT_EQ(completed.size(), 2u);
        EXPECT_EQ(completed[0].args[0].lVal, probedrive::E_INITIALIZATION_REPLACED);
        EXPECT_EQ(completed[1].args[0].lVal, S_OK);
        EXPECT_EQ(driver.WaitForState(), 2);
    });
}

// An initialisation made on the thread of a synchronous one while it holds the driver's lock (a
// reply of its connection leads there): the replaced one's event goes out from that thread when
// it leaves the lock, before the new worker's.
TEST(DriverLife, AnInitializeFromInsideASynchronousOneComesAfterItsReplacedEvent) {
    WithinTimeLimit([] {
        Mta mta;
        auto module = std::make_shared<FakeModule>();
        Driver driver(module);
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        IProbedrive* raw = driver.probedrive.Get();
        auto inner = std::make_shared<std::atomic<HRESULT>>(E_FAIL);
        module->On({0xD8}, [raw, inner](const Bytes&) {
            if (*inner == E_FAIL) *inner = raw->Initialize(com::Bstr(u"SIMULATOR"));
            Bytes b;
            PutDword(b, 115200);
            return Reply{b};
        });
        EXPECT_EQ(driver.probedrive->Initialize(com::Bstr(u"RS232:COM1,115200,Sync")), S_OK);
        EXPECT_EQ(inner->load(), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 2));
        const auto completed = events.EventsOf(DISPID_InitCompleted);
        ASSERT_EQ(completed.size(), 2u);
        EXPECT_EQ(completed[0].args[0].lVal, probedrive::E_INITIALIZATION_REPLACED);
        EXPECT_EQ(completed[0].thread, std::this_thread::get_id());
        EXPECT_EQ(completed[1].args[0].lVal, S_OK);
        EXPECT_NE(completed[1].thread, std::this_thread::get_id());
        com::Bstr name;
        driver.As<IModuleIdentity>()->GetName(&name);
        EXPECT_EQ(name.ToUtf8(), "Simulator");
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
