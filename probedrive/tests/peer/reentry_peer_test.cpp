// Calls a client makes from inside the driver's event handlers, with the simulator and with the
// handheld on a serial line (the peer), from an apartment client's thread (a GUI thread, its
// event loop woken by the wake hook) and from a free-threaded sink: every call returns, a new
// initialisation connects, a released driver goes. Also the client that retries from the
// failure handler until the handheld answers, and two initialisations at the same moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "measure_support.h"
#include "peer_support.h"
#include "time_limit.h"

using namespace pdtest;
using peer::PeerProcess;

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PeerRegistryEnvironment);

// The event loop of a GUI thread: the apartment's queued calls run when the wake hook says some
// have come, as a Qt program's loop runs them. On a thread of the multithreaded apartment it
// only waits (a free-threaded sink's handlers run on the driver's threads).
class ClientLoop {
public:
    explicit ClientLoop(bool apartment) : m_apartment(apartment), m_state(std::make_shared<State>()) {
        EXPECT_EQ(CoInitializeEx(nullptr, apartment ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED), S_OK);
        if (apartment) EXPECT_EQ(com::SetApartmentWakeHook([state = m_state] { state->Wake(); }), S_OK);
    }
    ~ClientLoop() {
        if (m_apartment) com::SetApartmentWakeHook(nullptr);
        CoUninitialize();
    }
    ClientLoop(const ClientLoop&) = delete;
    ClientLoop& operator=(const ClientLoop&) = delete;

    // Wakes the loop from a handler on another thread, after it changed what `done` reads.
    std::function<void()> Waker() const {
        return [state = m_state] { state->Wake(); };
    }
    // Runs the loop until `done` holds, looking again whenever it is woken and every few
    // milliseconds (for what no handler announces, such as the driver letting a sink go). The
    // limit only ends a hang (the case fails).
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (m_apartment) com::ServiceApartment();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::unique_lock<std::mutex> lock(m_state->mutex);
            m_state->changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return m_state->woken; });
            m_state->woken = false;
        }
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool woken = false;
        void Wake() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                woken = true;
            }
            changed.notify_all();
        }
    };
    bool m_apartment;
    std::shared_ptr<State> m_state;
};

// What a client's handlers saw and did. Shared with the handlers, which the driver may call
// after the case's body has ended.
struct ClientRecord {
    std::mutex mutex;
    std::vector<HRESULT> initOutcomes;   // every InitCompleted, in order
    int triggers = 0;                    // events of the kind the case acts on
    bool called = false;                 // the handler's call has returned
    HRESULT callResult = E_PENDING;
    std::function<void()> wake;

    template <class F>
    auto Read(F&& f) {
        std::lock_guard<std::mutex> lock(mutex);
        return f();
    }
};

// A sink whose handler of `trigger` runs `act` once, for the first event that `acts` accepts;
// every InitCompleted is recorded.
com::ComPtr<com::EventSink> MakeSink(bool freeThreaded, DISPID trigger, std::shared_ptr<ClientRecord> record,
                                     std::function<bool(DISPPARAMS&)> acts, std::function<HRESULT()> act) {
    auto sink = com::EventSink::Create(DIID__IProbedriveEvents, freeThreaded);
    for (DISPID id = DISPID_InitCompleted; id <= DISPID_UploadHexCompleted; ++id) {
        sink->On(id, [=](DISPPARAMS& p) {
            bool actNow = false;
            std::function<void()> wake;
            {
                std::lock_guard<std::mutex> lock(record->mutex);
                if (id == DISPID_InitCompleted) record->initOutcomes.push_back(p.rgvarg[0].lVal);
                if (id == trigger && acts(p) && record->triggers++ == 0) actNow = true;
                wake = record->wake;
            }
            if (actNow) {
                const HRESULT hr = act();
                std::lock_guard<std::mutex> lock(record->mutex);
                record->callResult = hr;
                record->called = true;
            }
            if (wake) wake();
            return S_OK;
        });
    }
    return sink;
}

enum class Kind { Simulator, Handheld };
enum class Trigger { InitSucceeded, InitFailed, PowerMeterValue, UploadHexCompleted, ModuleError };
enum class Call { Initialize, InitializeSync, Release, StopAcquisition };
enum class Sink { Apartment, FreeThreaded };

struct ReentryCase {
    Kind kind;
    Trigger trigger;
    Call call;
    Sink sink;
    unsigned port;   // the handheld's
};

std::string NameOf(const ReentryCase& c) {
    static const char* const kinds[] = {"Simulator", "Handheld"};
    static const char* const triggers[] = {"InitSucceeded", "InitFailed", "PowerMeterValue", "UploadHexCompleted",
                                           "ModuleError"};
    static const char* const calls[] = {"Initialize", "InitializeSync", "Release", "StopAcquisition"};
    static const char* const sinks[] = {"Apartment", "FreeThreaded"};
    return std::string(kinds[int(c.kind)]) + "_" + triggers[int(c.trigger)] + "_" + calls[int(c.call)] + "_" +
           sinks[int(c.sink)];
}

std::vector<ReentryCase> ReentryCases() {
    std::vector<ReentryCase> cases;
    unsigned port = 226;
    for (Kind kind : {Kind::Simulator, Kind::Handheld})
        for (Trigger trigger : {Trigger::InitSucceeded, Trigger::InitFailed, Trigger::PowerMeterValue,
                                Trigger::UploadHexCompleted, Trigger::ModuleError}) {
            // The simulator neither fails to connect nor reports module errors.
            if (kind == Kind::Simulator && (trigger == Trigger::InitFailed || trigger == Trigger::ModuleError))
                continue;
            for (Call call : {Call::Initialize, Call::InitializeSync, Call::Release, Call::StopAcquisition}) {
                // Stopping the acquisition waits for the polling thread: it matters where one runs.
                if (call == Call::StopAcquisition && trigger != Trigger::PowerMeterValue) continue;
                // A synchronous initialisation inside a handler cannot wait for the line of the
                // connection whose thread waits for that handler: only the simulator has none.
                if (call == Call::InitializeSync && kind != Kind::Simulator) continue;
                for (Sink sink : {Sink::Apartment, Sink::FreeThreaded})
                    cases.push_back({kind, trigger, call, sink, kind == Kind::Handheld ? port++ : 0});
            }
        }
    return cases;
}

// The handheld's answers: the connection, the power meter's readings, the status words of the
// notifications, and one error in its error list, announced (status bit 2) after the talk set's
// state is read.
std::string HandheldScenario() {
    std::vector<std::string> rules = ConnectionRules();
    Bytes power{0x02, 0x00};
    PutFloat(power, 1e-4f);
    rules.push_back(Rule({0x96, 0x02, 0x00}, power));
    Bytes words{0xFF, 0xFF};
    for (int i = 0; i < 16; ++i) PutWord(words, static_cast<std::uint16_t>(i));
    rules.push_back(Rule({0x40}, {0x81, 0x00}));
    rules.push_back(Rule({0x4F}, {0x08, 0x00}));
    for (std::uint8_t code : {0x47, 0x52, 0x57}) rules.push_back(Rule({code, 0xFF, 0xFF}, words));
    Bytes entry{2};
    PutWord(entry, 1);
    PutWord(entry, 0x0042);
    PutWord(entry, 0);
    PutText(entry, "Battery low");
    PutText(entry, "main.c");
    PutWord(entry, 12);
    Bytes list;
    PutList(list, entry);
    rules.push_back("{\"match\": \"39\", \"replies\": [\"01\", \"00\"]}");
    rules.push_back(Rule({0x36}, list));
    rules.push_back(Rule({0xA0}, {0x01}, "\"status\": [\"04\"]"));
    return Scenario(115200, rules);
}

class Reentry : public ::testing::TestWithParam<ReentryCase> {};

// Each case: the client brings the event about, its handler makes the call on the same driver
// object, and the call returns. A new initialisation then connects; a released driver goes (the
// line closes, the sink is let go).
TEST_P(Reentry, ACallFromInsideAHandlerReturns) {
    const ReentryCase c = GetParam();
    WithinTimeLimit([&] {
        ClientLoop loop(c.sink == Sink::Apartment);
        std::unique_ptr<Handheld> handheld;
        std::u16string text = u"SIMULATOR";
        if (c.kind == Kind::Handheld) {
            handheld = std::make_unique<Handheld>(HandheldScenario(), c.port);
            text = handheld->InitText(115200);
            // A failed connection: the port names no device until the handler's call.
            if (c.trigger == Trigger::InitFailed) {
                reg::Key ports;
                ASSERT_EQ(reg::Key::Open(reg::Root::CurrentUser, reg::kSerialPortsKey, ports), reg::Ok);
                ASSERT_EQ(ports.DeleteValue("COM" + std::to_string(c.port)), reg::Ok);
            }
        }
        Driver driver;
        driver.Context().Services().createComponent = {};   // the real links
        driver.Context().Services().pause = [](std::uint32_t, sys::Event& cancel) { return !cancel.IsSet(); };
        if (c.trigger == Trigger::ModuleError) driver.probedrive->put_ModuleEventsNotification(VARIANT_TRUE);

        auto record = std::make_shared<ClientRecord>();
        record->wake = loop.Waker();
        // The handler holds the client's only reference: releasing it there is the last release
        // a client makes.
        auto held = std::make_shared<com::ComPtr<IProbedrive>>(driver.probedrive);
        IProbedrive* raw = driver.probedrive.Get();
        driver.probedrive = nullptr;
        const std::u16string again = text;
        const Handheld* device = handheld.get();
        std::function<HRESULT()> act;
        switch (c.call) {
            case Call::InitializeSync:
                // The simulator's text is always asynchronous; the identity interface's
                // initialisation runs on the caller's thread in the mode already stored.
                act = [raw] {
                    com::ComPtr<IModuleIdentity> identity;
                    const HRESULT hr = raw->QueryInterface(IModuleIdentity::iid, identity.ReleaseAndGetVoidAddress());
                    return FAILED(hr) ? hr : identity->InternalInitialize(0, 0, 1, 0, 0);
                };
                break;
            case Call::Initialize:
                act = [raw, again, device, port = c.port, failed = c.trigger == Trigger::InitFailed] {
                    // (The handheld is plugged in before the retry.)
                    if (failed && device &&
                        reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(port),
                                         const_cast<Handheld*>(device)->peer.SlavePath()) != reg::Ok)
                        return E_FAIL;
                    return raw->Initialize(com::Bstr(again));
                };
                break;
            case Call::Release:
                act = [held] {
                    *held = nullptr;
                    return S_OK;
                };
                break;
            case Call::StopAcquisition:
                act = [raw] { return raw->put_ModuleRunningMode(SleepMode); };
                break;
        }
        DISPID trigger = DISPID_InitCompleted;
        std::function<bool(DISPPARAMS&)> acts = [](DISPPARAMS&) { return true; };
        switch (c.trigger) {
            case Trigger::InitSucceeded: acts = [](DISPPARAMS& p) { return p.rgvarg[0].lVal == S_OK; }; break;
            case Trigger::InitFailed: acts = [](DISPPARAMS& p) { return FAILED(p.rgvarg[0].lVal); }; break;
            case Trigger::PowerMeterValue: trigger = DISPID_PowerMeterValue; break;
            case Trigger::UploadHexCompleted: trigger = DISPID_UploadHexCompleted; break;
            case Trigger::ModuleError: trigger = DISPID_ModuleError; break;
        }
        auto sink = MakeSink(c.sink == Sink::FreeThreaded, trigger, record, acts, act);
        DWORD cookie = 0;
        ASSERT_EQ(com::ConnectSink(raw, sink.Get(), DIID__IProbedriveEvents, &cookie), S_OK);

        const auto initOutcomes = [&] { return record->Read([&] { return record->initOutcomes; }); };
        ASSERT_EQ(raw->Initialize(com::Bstr(text)), S_OK);
        if (c.trigger != Trigger::InitSucceeded && c.trigger != Trigger::InitFailed) {
            ASSERT_TRUE(loop.RunUntil([&] { return !initOutcomes().empty(); }));
            ASSERT_EQ(initOutcomes()[0], S_OK);
            switch (c.trigger) {
                case Trigger::PowerMeterValue: ASSERT_EQ(raw->put_ModuleRunningMode(PowerMeter), S_OK); break;
                case Trigger::UploadHexCompleted:
                    {
                        com::ComPtr<IProbedriveRS> rs;
                        ASSERT_EQ(raw->QueryInterface(IProbedriveRS::iid, rs.ReleaseAndGetVoidAddress()), S_OK);
                        // No such file: the upload thread reports the failure.
                        ASSERT_EQ(rs->UploadEmbedded(com::Bstr(u"/nonexistent/firmware.hex")), S_OK);
                    }
                    break;
                case Trigger::ModuleError: {
                    com::ComPtr<ITalkSet7740> talkSet;
                    ASSERT_EQ(raw->QueryInterface(ITalkSet7740::iid, talkSet.ReleaseAndGetVoidAddress()), S_OK);
                    LONG state = 0;
                    ASSERT_EQ(talkSet->get_CommunicationState(&state), S_OK);
                    break;
                }
                default: break;
            }
        }
        ASSERT_TRUE(loop.RunUntil([&] { return record->Read([&] { return record->called; }); }))
            << "the handler's call never returned";
        const HRESULT callResult = record->Read([&] { return record->callResult; });
        EXPECT_EQ(callResult, S_OK);

        if (c.call == Call::Initialize || c.call == Call::InitializeSync) {
            // The new initialisation reports after the one it may have replaced, and connects.
            ASSERT_TRUE(loop.RunUntil([&] {
                const auto o = initOutcomes();
                return o.size() >= 2 && o.back() == S_OK;
            }));
            com::ComPtr<IModuleIdentity> identity;
            ASSERT_EQ(raw->QueryInterface(IModuleIdentity::iid, identity.ReleaseAndGetVoidAddress()), S_OK);
            LONG state = 0;
            identity->GetState(&state);
            EXPECT_EQ(state, 2);
            com::Bstr name;
            identity->GetName(&name);
            EXPECT_EQ(name.ToUtf8(), c.kind == Kind::Simulator ? "Simulator" : "HH-0042");
            for (HRESULT hr : initOutcomes()) EXPECT_NE(hr, LINK_E_BUSY) << "the driver's own line was in use";
        }
        if (c.call == Call::Release) {
            // The driver goes: it lets the sink go, and closes the line.
            ASSERT_TRUE(loop.RunUntil([&] {
                sink->AddRef();
                return sink->Release() == 1;
            })) << "the driver was not released";
            if (handheld && c.trigger != Trigger::InitFailed)   // (that line was never opened)
                EXPECT_TRUE(handheld->peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "closed"); }));
        } else {
            com::DisconnectSink(raw, DIID__IProbedriveEvents, cookie);
            *held = nullptr;
        }
    });
}

// A GUI client that retries from its failure handler: the handheld is not plugged in (the port
// names no device), then it is but stays silent once, then it answers. Each retry is made
// inside the handler of the failure it follows; the client connects once the handheld answers.
TEST(HandheldRetry, AGuiClientRetryingFromItsFailureHandlerConnectsOnceTheHandheldAnswers) {
    WithinTimeLimit([] {
        ClientLoop loop(/*apartment=*/true);
        std::vector<std::string> rules = ConnectionRules();
        Bytes rate;
        PutDword(rate, 115200);
        rules.insert(rules.begin(), Rule({0xD8}, rate, "\"fault\": \"silence\", \"times\": 1"));
        Handheld handheld(Scenario(115200, rules), 248);
        const std::string line = handheld.peer.SlavePath();
        reg::Key ports;
        ASSERT_EQ(reg::Key::Open(reg::Root::CurrentUser, reg::kSerialPortsKey, ports), reg::Ok);
        ASSERT_EQ(ports.DeleteValue("COM248"), reg::Ok);

        Driver driver;
        driver.Context().Services() = {};   // the real links, real pauses
        IProbedrive* raw = driver.probedrive.Get();
        const std::u16string text = handheld.InitText(115200);
        auto record = std::make_shared<ClientRecord>();
        record->wake = loop.Waker();
        auto retries = std::make_shared<std::vector<HRESULT>>();   // touched on this thread only
        auto sink = com::EventSink::Create(DIID__IProbedriveEvents, /*freeThreaded=*/false);
        sink->On(DISPID_InitCompleted, [=](DISPPARAMS& p) {
            const HRESULT outcome = p.rgvarg[0].lVal;
            {
                std::lock_guard<std::mutex> lock(record->mutex);
                record->initOutcomes.push_back(outcome);
            }
            if (FAILED(outcome)) {
                // The handheld is plugged in after the third failure.
                if (retries->size() == 2)
                    EXPECT_EQ(reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM248", line), reg::Ok);
                retries->push_back(raw->Initialize(com::Bstr(text)));
            }
            record->wake();
            return S_OK;
        });
        DWORD cookie = 0;
        ASSERT_EQ(com::ConnectSink(raw, sink.Get(), DIID__IProbedriveEvents, &cookie), S_OK);
        ASSERT_EQ(raw->Initialize(com::Bstr(text)), S_OK);
        ASSERT_TRUE(loop.RunUntil([&] {
            return record->Read([&] { return !record->initOutcomes.empty() && record->initOutcomes.back() == S_OK; });
        })) << "the client never connected: " << ::testing::PrintToString(record->Read([&] { return record->initOutcomes; }));
        EXPECT_EQ(record->Read([&] { return record->initOutcomes; }),
                  (std::vector<HRESULT>{LINK_E_NODEVICE, LINK_E_NODEVICE, LINK_E_NODEVICE, LINK_E_TIMEOUT, S_OK}));
        EXPECT_EQ(*retries, (std::vector<HRESULT>(4, S_OK)));
        com::Bstr name;
        driver.As<IModuleIdentity>()->GetName(&name);
        EXPECT_EQ(name.ToUtf8(), "HH-0042");
        com::DisconnectSink(raw, DIID__IProbedriveEvents, cookie);
    });
}

// Two initialisations at the same moment on a driver connected to the handheld: the driver's
// own line is let go before either connects, so the one replaced says so and the other
// connects; neither finds the line in use. (The handheld answers its first query late, so that
// a connection is still under way when the other call comes.)
TEST(HandheldRetry, TwoInitializeCallsAtOnceOnAConnectedDriverReplaceOneAndConnectTheOther) {
    WithinTimeLimit([] {
        Mta mta;
        std::vector<std::string> rules = ConnectionRules();
        Bytes rate;
        PutDword(rate, 115200);
        rules.insert(rules.begin(), Rule({0xD8}, rate, "\"fault\": \"late\", \"delay\": 0.6"));
        Handheld handheld(Scenario(115200, rules), 249);
        Driver driver;
        driver.Context().Services() = {};
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        const std::u16string text = handheld.InitText(115200);
        ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(text)), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 1, std::chrono::seconds(30)));
        ASSERT_EQ(events.EventsOf(DISPID_InitCompleted)[0].args[0].lVal, S_OK);

        sys::Event go(sys::Event::Mode::Manual);
        auto call = [&] {
            Mta threadMta;
            sys::Wait(go);
            return driver.probedrive->Initialize(com::Bstr(text));
        };
        auto first = std::async(std::launch::async, call);
        auto second = std::async(std::launch::async, call);
        go.Set();
        EXPECT_EQ(first.get(), S_OK);
        EXPECT_EQ(second.get(), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 3, std::chrono::seconds(60)));
        EXPECT_EQ(driver.WaitForState(), 2);
        std::vector<LONG> outcomes;
        for (const auto& e : events.EventsOf(DISPID_InitCompleted)) outcomes.push_back(e.args[0].lVal);
        ASSERT_EQ(outcomes.size(), 3u);
        // (A call that a very busy machine delays until the other has connected replaces a
        // finished connection: both then connect.)
        EXPECT_TRUE(outcomes[1] == probedrive::E_INITIALIZATION_REPLACED || outcomes[1] == S_OK)
            << ::testing::PrintToString(outcomes);
        EXPECT_EQ(outcomes[2], S_OK) << ::testing::PrintToString(outcomes);
        com::Bstr name;
        driver.As<IModuleIdentity>()->GetName(&name);
        EXPECT_EQ(name.ToUtf8(), "HH-0042");
    });
}

INSTANTIATE_TEST_SUITE_P(EventByCallByApartmentByInstrument, Reentry, ::testing::ValuesIn(ReentryCases()),
                         [](const ::testing::TestParamInfo<ReentryCase>& info) { return NameOf(info.param); });

}  // namespace
