// The driver's events: who receives them, on which thread, with which arguments, and what a
// client may do inside a handler (release the driver included).
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "driver_support.h"
#include "system/sync.h"
#include "time_limit.h"

using namespace pdtest;

namespace {

struct Sta {
    Sta() { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
    ~Sta() { CoUninitialize(); }
};

// Waits on an apartment thread, running the calls queued to it, until `done` holds.
template <class Done>
bool ServiceUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        sys::Sleep(2);
    }
    return true;
}

// Waits until the objects of this test program are all gone again.
bool WaitForLockCount(LONG count) {
    return ServiceUntil([&] { return com::ThisModule().LockCount() == count; });
}

TEST(DriverEvents, AnApartmentClientGetsInitCompletedOnItsOwnThread) {
    WithinTimeLimit([] {
        Sta sta;
        EventRecorder events(/*freeThreaded=*/false);
        com::ComPtr<IProbedrive> driver;
        ASSERT_EQ(com::CreateInstance(CLSID_Probedrive, &driver), S_OK);
        events.Advise(driver.Get());
        ASSERT_EQ(driver->Initialize(com::Bstr(u"SIMULATOR")), S_OK);
        // The worker raises the event; it reaches this thread while it waits.
        ASSERT_TRUE(ServiceUntil([&] { return !events.EventsOf(DISPID_InitCompleted).empty(); }));
        const auto completed = events.EventsOf(DISPID_InitCompleted);
        ASSERT_EQ(completed.size(), 1u);
        EXPECT_EQ(completed[0].thread, std::this_thread::get_id());
        EXPECT_EQ(completed[0].args[0].vt, VT_I4);
        EXPECT_EQ(completed[0].args[0].lVal, S_OK);
        com::ComPtr<IModuleIdentity> identity;
        ASSERT_EQ(driver.As(identity), S_OK);
        com::Bstr name, version;
        LONG state = 0;
        identity->GetName(&name);
        identity->GetVersionText(&version);
        identity->GetState(&state);
        EXPECT_EQ(name.ToUtf8(), "Simulator");
        EXPECT_EQ(version.ToUtf8(), "0.0.0.0");
        EXPECT_EQ(state, 2);
    });
}

// An event raised by a member's own thread (a synchronous initialisation's InitCompleted, the
// simulator's NullingCompleted) goes out once the member has let go of the driver's locks: an
// apartment client's handler may call the driver while the member's thread waits for it.
TEST(DriverEvents, AnEventOfAMembersOwnThreadIsRaisedWithNoLockHeld) {
    const struct {
        const char* name;
        const char16_t* initialization;   // before the call, waited for
        DISPID event;
        std::function<HRESULT(IProbedrive*)> call;
    } cases[] = {
        {"synchronous initialisation", nullptr, DISPID_InitCompleted,
         [](IProbedrive* d) { return d->Initialize(com::Bstr(u"RS232:COM1,115200,Sync")); }},
        {"simulator's nulling", u"SIMULATOR", DISPID_NullingCompleted, [](IProbedrive* d) { return d->DoNulling(); }},
    };
    for (const auto& c : cases) {
        WithinTimeLimit([&] {
            Mta mta;
            Driver driver(std::make_shared<FakeModule>());
            if (c.initialization) { ASSERT_EQ(driver.InitializeAndWait(c.initialization), 2) << c.name; }
            IProbedrive* raw = driver.probedrive.Get();
            std::promise<void> advised;
            std::atomic<bool> handled{false}, done{false};
            std::string name;
            std::thread apartment([&] {
                Sta sta;
                EventRecorder events(/*freeThreaded=*/false);
                events.AlsoDo([&] {
                    com::ComPtr<IModuleIdentity> identity;
                    com::Bstr text;
                    if (SUCCEEDED(raw->QueryInterface(IModuleIdentity::iid, reinterpret_cast<void**>(&identity))))
                        identity->GetName(&text);
                    name = text.ToUtf8();
                    handled = !events.EventsOf(c.event).empty();
                });
                const DWORD cookie = events.Advise(raw);
                advised.set_value();
                ServiceUntil([&] { return done.load(); });
                com::DisconnectSink(raw, DIID__IProbedriveEvents, cookie);
            });
            advised.get_future().wait();
            EXPECT_EQ(c.call(raw), S_OK) << c.name;
            EXPECT_TRUE(handled) << c.name << ": the event came before the call returned";
            EXPECT_FALSE(name.empty()) << c.name << ": the handler's call was answered";
            done = true;
            apartment.join();
        });
    }
}

TEST(DriverEvents, ArgumentsArriveInReverseOrderAsDispatchArguments) {
    Mta mta;
    Driver driver;
    double first = 0, second = 0;
    auto sink = com::EventSink::Create(DIID__IProbedriveEvents, true);
    sink->On(DISPID_OrlValue, [&](DISPPARAMS& p) {
        EXPECT_EQ(p.cArgs, 2u);
        first = p.rgvarg[0].dblVal;
        second = p.rgvarg[1].dblVal;
        return S_OK;
    });
    DWORD cookie = 0;
    ASSERT_EQ(com::ConnectSink(driver.probedrive.Get(), sink.Get(), DIID__IProbedriveEvents, &cookie), S_OK);
    driver.Context().OnOrlValue(0.25, 3.1);
    EXPECT_EQ(first, 3.1) << "the sensitivity, the event's second parameter, is the first variant";
    EXPECT_EQ(second, 0.25);

    EventRecorder events;
    events.Advise(driver.probedrive.Get());
    driver.Context().OnNullingCompleted(0, "Nulling Completed with success.");
    driver.Context().OnModuleError(static_cast<HRESULT>(0xFFFF8001), 3, u"Overload");
    const auto all = events.Events();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].args[1].vt, VT_BSTR);
    EXPECT_EQ(com::Utf16ToUtf8(all[0].args[1].bstrVal), "Nulling Completed with success.");
    EXPECT_EQ(all[1].args[0].lVal, static_cast<LONG>(0xFFFF8001));
    EXPECT_EQ(all[1].args[1].lVal, 3);
    EXPECT_EQ(com::Utf16ToUtf8(all[1].args[2].bstrVal), "Overload");
}

TEST(DriverEvents, AFailingClientDoesNotStopTheOthers) {
    Mta mta;
    Driver driver;
    EventRecorder failing, throwing, good;
    failing.AnswerWith(E_FAIL);
    throwing.AlsoDo([] { throw std::runtime_error("a client's fault"); });
    for (auto* r : {&failing, &throwing, &good}) r->Advise(driver.probedrive.Get());
    driver.Context().OnPowerMeterValue(1e-3);
    driver.Context().OnPowerMeterValue(2e-3);
    for (auto* r : {&failing, &throwing, &good}) ASSERT_EQ(r->EventsOf(DISPID_PowerMeterValue).size(), 2u);
    EXPECT_EQ(good.Events()[1].args[0].dblVal, 2e-3);
}

// A client that releases its last reference from a handler on the driver's worker: the object
// goes once the event is over, on that thread, which does not join itself.
TEST(DriverEvents, ReleaseInsideInitCompletedOnTheWorker) {
    WithinTimeLimit([] {
        Mta mta;
        EventRecorder events;
        const LONG before = com::ThisModule().LockCount();
        auto* driver = new Driver;
        events.Advise(driver->probedrive.Get());
        IProbedrive* last = driver->probedrive.Detach();
        events.AlsoDo([last] { last->Release(); });
        ASSERT_EQ(last->Initialize(com::Bstr(u"SIMULATOR")), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 1));
        EXPECT_TRUE(WaitForLockCount(before)) << "the driver object is gone";
        delete driver;
    });
}

// The last reference goes on a client thread while the worker is inside the event: the worker
// keeps the object until the handler has returned.
TEST(DriverEvents, ReleaseWhileAnEventIsBeingRaised) {
    WithinTimeLimit([] {
        Mta mta;
        EventRecorder events;
        const LONG before = com::ThisModule().LockCount();
        auto* driver = new Driver;
        events.Advise(driver->probedrive.Get());
        std::promise<void> released;
        auto releasedFuture = released.get_future().share();
        events.AlsoDo([releasedFuture] { releasedFuture.wait(); });
        ASSERT_EQ(driver->probedrive->Initialize(com::Bstr(u"SIMULATOR")), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 1));
        driver->probedrive = nullptr;   // not the last: the worker holds one while it raises
        released.set_value();
        EXPECT_TRUE(WaitForLockCount(before));
        delete driver;
    });
}

// An apartment client releases the driver from its InitCompleted handler: the call came
// through its queue while the worker waited, and the worker ends the object.
TEST(DriverEvents, ReleaseInsideAnApartmentHandler) {
    WithinTimeLimit([] {
        Sta sta;
        EventRecorder events(/*freeThreaded=*/false);
        com::ComPtr<IProbedrive> driver;
        ASSERT_EQ(com::CreateInstance(CLSID_Probedrive, &driver), S_OK);
        events.Advise(driver.Get());
        IProbedrive* last = driver.Detach();
        std::atomic<bool> released{false};
        events.AlsoDo([&] {
            last->Release();
            released = true;
        });
        ASSERT_EQ(last->Initialize(com::Bstr(u"SIMULATOR")), S_OK);
        ASSERT_TRUE(ServiceUntil([&] { return released.load(); }));
    });
}

}  // namespace
