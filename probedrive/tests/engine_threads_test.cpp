// The polling thread against its clients: a stop, the object's end and a stop from inside a
// PowerMeterValue handler, while values flow as fast as the module answers (pauses pass at once),
// for the module's engine and the simulator's, with a client in a single-threaded apartment and
// with a free-threaded one. Nothing may deadlock, and after a stop no value comes any more.
#include <gtest/gtest.h>

#include "measure_support.h"
#include "system/sync.h"
#include "time_limit.h"

using namespace pdtest;

namespace {

// Waits, running the calls queued to an apartment thread meanwhile, until `done` holds.
template <class Done>
bool ServiceUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        sys::Sleep(1);
    }
    return true;
}

enum class Action { Stop, Release, StopInHandler, ReleaseInHandler };

const char* NameOf(Action a) {
    switch (a) {
        case Action::Stop: return "a stop from the client";
        case Action::Release: return "the object released by the client";
        case Action::StopInHandler: return "a stop from inside a handler";
        default: return "the last reference released inside a handler";
    }
}

void ScriptPowerReadings(FakeModule& module) {
    module.On({0x90}, [](const Bytes&) { return Reply{}; });
    module.On({0x95}, [](const Bytes&) { return Reply{}; });
    module.On({0x96}, [](const Bytes& command) {
        return Reply{MaskReplyOf(command, 1, [](Bytes& r) { PutFloat(r, 2e-4f); })};
    });
}

void RunCase(bool simulator, bool apartment, Action action) {
    SCOPED_TRACE(std::string(simulator ? "simulator, " : "module, ") + (apartment ? "apartment client, " : "free-threaded client, ") +
                 NameOf(action));
    const HRESULT initialized = CoInitializeEx(nullptr, apartment ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    ASSERT_TRUE(SUCCEEDED(initialized));
    const LONG objectsBefore = com::ThisModule().LockCount();
    {
        auto module = std::make_shared<FakeModule>();
        ScriptPowerReadings(*module);
        auto clock = std::make_shared<VirtualClock>();
        auto* driver = new Driver(module);
        driver->Context().Services().pause = clock->Function();
        ASSERT_EQ(driver->InitializeAndWait(simulator ? u"SIMULATOR" : u"RS232:COM1,115200,Sync"), 2);
        EventRecorder events(/*freeThreaded=*/!apartment);
        events.Advise(driver->probedrive.Get());
        std::shared_ptr<probedrive::AcquisitionEngine> engine = driver->Context().CurrentEngine();
        IProbedrive* face = driver->probedrive.Get();
        // The polling thread runs the handler, maybe once more after this case has ended: what
        // it touches is its own.
        struct InHandler {
            IProbedrive* face;
            std::atomic<bool> handled{false}, handedOver{false};
        };
        const auto h = std::make_shared<InHandler>();
        h->face = face;
        if (action == Action::StopInHandler) {
            events.AlsoDo([h] {
                if (!h->handled.exchange(true)) { EXPECT_EQ(h->face->put_ModuleRunningMode(SleepMode), S_OK); }
            });
        } else if (action == Action::ReleaseInHandler) {
            events.AlsoDo([h] {
                if (h->handedOver && !h->handled.exchange(true)) h->face->Release();
            });
        }
        ASSERT_EQ(face->put_ModuleRunningMode(PowerMeter), S_OK);
        if (action == Action::ReleaseInHandler) {
            // A caller holds a reference for its call: the test's goes to the handler only now,
            // and is then the last one.
            face->AddRef();
            driver->probedrive = nullptr;
            h->handedOver = true;
        }
        const bool inHandler = action == Action::StopInHandler || action == Action::ReleaseInHandler;
        ASSERT_TRUE(ServiceUntil([&] { return inHandler ? h->handled.load() : events.EventsOf(DISPID_PowerMeterValue).size() >= 20; }));
        if (action == Action::Stop) { EXPECT_EQ(face->put_ModuleRunningMode(SleepMode), S_OK); }
        if (action == Action::Release) driver->probedrive = nullptr;
        ASSERT_TRUE(ServiceUntil([&] { return !engine->IsPolling(); })) << "the polling thread ends";
        if (action == Action::Stop || action == Action::StopInHandler) {
            const std::size_t count = events.EventsOf(DISPID_PowerMeterValue).size();
            sys::Sleep(20);
            EXPECT_EQ(events.EventsOf(DISPID_PowerMeterValue).size(), count) << "nothing after the stop";
            driver->probedrive = nullptr;
        }
        clock->Release();
        delete driver;
    }
    EXPECT_TRUE(ServiceUntil([&] { return com::ThisModule().LockCount() == objectsBefore; })) << "the object is gone";
    CoUninitialize();
}

TEST(EngineThreads, StopsAndEndsDuringPowerEventsWithoutDeadlock) {
    for (bool simulator : {false, true})
        for (bool apartment : {false, true})
            for (Action action : {Action::Stop, Action::Release, Action::StopInHandler, Action::ReleaseInHandler})
                WithinTimeLimit([&] { RunCase(simulator, apartment, action); });
}

}  // namespace
