// Calls a client makes from inside the driver's event handlers, with the simulator and with the
// handheld on a serial line (the peer), from an apartment client's thread (a GUI thread, its
// event loop woken by the wake hook) and from a free-threaded sink: every call returns, a new
// initialisation connects (exactly one InitCompleted for each Initialize, in order), a released
// driver goes. Also the client that retries from the failure handler until the handheld
// answers, and two initialisations at the same moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
        if (apartment) { EXPECT_EQ(com::SetApartmentWakeHook([state = m_state] { state->Wake(); }), S_OK); }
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
    // Set once a thread of the driver has begun to close a replaced connection.
    sys::Event closingBegun{sys::Event::Mode::Manual};
    // Set once an InitCompleted said that its initialisation was replaced.
    sys::Event replacedReported{sys::Event::Mode::Manual};
    std::atomic<int> liveWorkers{0};   // initialisation workers that have not ended
    // Set once the client's call that brings the event about has returned: until then its
    // thread is inside the driver object, which a handler must not release under it.
    sys::Event triggered{sys::Event::Mode::Manual};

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
                if (id == DISPID_InitCompleted) {
                    record->initOutcomes.push_back(p.rgvarg[0].lVal);
                    if (p.rgvarg[0].lVal == probedrive::E_INITIALIZATION_REPLACED) record->replacedReported.Set();
                }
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
// InitializeThrice: three Initialize calls in one handler. InitializeThenRelease: an Initialize,
// then the client's last reference released, in the same handler.
enum class Call { Initialize, InitializeSync, InitializeThrice, InitializeThenRelease, Release, StopAcquisition };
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
    static const char* const calls[] = {"Initialize",           "InitializeSync", "InitializeThrice",
                                        "InitializeThenRelease", "Release",        "StopAcquisition"};
    static const char* const sinks[] = {"Apartment", "FreeThreaded"};
    return std::string(kinds[int(c.kind)]) + "_" + triggers[int(c.trigger)] + "_" + calls[int(c.call)] + "_" +
           sinks[int(c.sink)];
}

std::vector<ReentryCase> ReentryCases() {
    std::vector<ReentryCase> cases;
    // The handheld cases take the ports COM213 to COM247 in turn (a case's line is closed
    // before the next case begins, so a port may serve again).
    unsigned handhelds = 0;
    for (Kind kind : {Kind::Simulator, Kind::Handheld})
        for (Trigger trigger : {Trigger::InitSucceeded, Trigger::InitFailed, Trigger::PowerMeterValue,
                                Trigger::UploadHexCompleted, Trigger::ModuleError}) {
            // The simulator neither fails to connect nor reports module errors.
            if (kind == Kind::Simulator && (trigger == Trigger::InitFailed || trigger == Trigger::ModuleError))
                continue;
            for (Call call : {Call::Initialize, Call::InitializeSync, Call::InitializeThrice,
                              Call::InitializeThenRelease, Call::Release, Call::StopAcquisition}) {
                // Stopping the acquisition waits for the polling thread: it matters where one runs.
                if (call == Call::StopAcquisition && trigger != Trigger::PowerMeterValue) continue;
                for (Sink sink : {Sink::Apartment, Sink::FreeThreaded}) {
                    // The module's errors are raised by the link's own callback thread, and the
                    // link lets its line go only once that thread is back: a synchronous
                    // initialisation inside an apartment's handler of them, which that thread
                    // waits for, cannot have the line (the asynchronous one connects).
                    if (kind == Kind::Handheld && trigger == Trigger::ModuleError && call == Call::InitializeSync &&
                        sink == Sink::Apartment)
                        continue;
                    const unsigned port = kind == Kind::Handheld ? 213 + handhelds++ % 35 : 0;
                    cases.push_back({kind, trigger, call, sink, port});
                }
            }
        }
    return cases;
}

// The InitCompleted outcomes a case ends with: one for each Initialize that answered S_OK, in
// order, the replaced ones' first. An initialisation whose driver is released before it ends
// raises nothing.
std::vector<HRESULT> ExpectedOutcomes(const ReentryCase& c) {
    const HRESULT first = c.trigger == Trigger::InitFailed ? LINK_E_NODEVICE : S_OK;
    switch (c.call) {
        case Call::Initialize:
        case Call::InitializeSync: return {first, S_OK};
        case Call::InitializeThrice:
            return {first, probedrive::E_INITIALIZATION_REPLACED, probedrive::E_INITIALIZATION_REPLACED, S_OK};
        case Call::InitializeThenRelease:
        case Call::Release:
        case Call::StopAcquisition: return {first};
    }
    return {};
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
// object, and the call returns. A new initialisation then connects, and each Initialize that
// answered S_OK gets exactly one InitCompleted, in order; a released driver goes (the line
// closes, the sink is let go).
//
// Three initialisations in one handler: the first worker is held back until the second has
// taken the pairs it replaced and begun to close them, so that it finds its own pair taken by a
// newer worker (it must close nothing then, least of all a newer pair), and the third until the
// first has reported that it was replaced.
// An initialisation, then the last release, in one handler: the handler lets go only once the
// new worker has begun to close the replaced pair (it joins the threads of the event being
// raised), so the object ends on the raising thread while a newer worker may be joining it.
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
        auto record = std::make_shared<ClientRecord>();
        record->wake = loop.Waker();
        // (A case that fails early lets a waiting handler go all the same.)
        const std::shared_ptr<void> triggeredAtTheLatest(nullptr, [record](void*) { record->triggered.Set(); });
        Driver driver;
        auto& services = driver.Context().Services();
        services.createComponent = {};   // the real links
        services.pause = [](std::uint32_t, sys::Event& cancel) { return !cancel.IsSet(); };
        services.closingReplaced = [record] { record->closingBegun.Set(); };
        auto started = std::make_shared<std::atomic<int>>(0);
        services.startWorker = [record, started, thrice = c.call == Call::InitializeThrice](
                                   sys::Thread& thread, std::function<void()> body) {
            // Workers 2, 3 and 4 are those of the handler's first, second and third call.
            const int number = ++*started;
            sys::Event* gate = !thrice        ? nullptr
                               : number == 2 ? &record->closingBegun
                               : number == 4 ? &record->replacedReported
                                             : nullptr;
            ++record->liveWorkers;
            const bool began = thread.Start([record, gate, body = std::move(body)] {
                if (gate) sys::Wait(*gate);
                body();
                --record->liveWorkers;
            });
            if (!began) --record->liveWorkers;
            return began;
        };
        if (c.trigger == Trigger::ModuleError) driver.probedrive->put_ModuleEventsNotification(VARIANT_TRUE);

        // The handler holds the client's only reference: releasing it there is the last release
        // a client makes.
        auto held = std::make_shared<com::ComPtr<IProbedrive>>(driver.probedrive);
        IProbedrive* raw = driver.probedrive.Get();
        driver.probedrive = nullptr;
        const std::u16string again = text;
        const Handheld* device = handheld.get();
        // (The handheld is plugged in before a retry.)
        const std::function<HRESULT()> plugIn = [device, port = c.port, failed = c.trigger == Trigger::InitFailed] {
            if (!failed || !device) return S_OK;
            return reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(port),
                                    const_cast<Handheld*>(device)->peer.SlavePath()) == reg::Ok
                       ? S_OK
                       : E_FAIL;
        };
        std::function<HRESULT()> act;
        switch (c.call) {
            case Call::InitializeSync:
                // The simulator's text is always asynchronous; the identity interface's
                // initialisation runs on the caller's thread in the mode already stored.
                act = [raw, plugIn] {
                    if (FAILED(plugIn())) return E_FAIL;
                    com::ComPtr<IModuleIdentity> identity;
                    const HRESULT hr = raw->QueryInterface(IModuleIdentity::iid, identity.ReleaseAndGetVoidAddress());
                    return FAILED(hr) ? hr : identity->InternalInitialize(0, 0, 1, 0, 0);
                };
                break;
            case Call::Initialize:
                act = [raw, again, plugIn] { return FAILED(plugIn()) ? E_FAIL : raw->Initialize(com::Bstr(again)); };
                break;
            case Call::InitializeThrice:
                act = [raw, again, plugIn] {
                    if (FAILED(plugIn())) return E_FAIL;
                    for (int i = 0; i < 3; ++i)
                        if (const HRESULT hr = raw->Initialize(com::Bstr(again)); hr != S_OK) return hr;
                    return S_OK;
                };
                break;
            case Call::InitializeThenRelease:
                act = [raw, again, plugIn, held, record] {
                    if (FAILED(plugIn())) return E_FAIL;
                    const HRESULT hr = raw->Initialize(com::Bstr(again));
                    if (hr == S_OK) sys::Wait(record->closingBegun);
                    sys::Wait(record->triggered);
                    *held = nullptr;
                    return hr;
                };
                break;
            case Call::Release:
                act = [held, record] {
                    sys::Wait(record->triggered);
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
        if (c.trigger == Trigger::InitSucceeded || c.trigger == Trigger::InitFailed) record->triggered.Set();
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
            record->triggered.Set();
        }
        ASSERT_TRUE(loop.RunUntil([&] { return record->Read([&] { return record->called; }); }))
            << "the handler's call never returned";
        const HRESULT callResult = record->Read([&] { return record->callResult; });
        EXPECT_EQ(callResult, S_OK);

        const std::vector<HRESULT> expected = ExpectedOutcomes(c);
        const bool releasedInHandler = c.call == Call::Release || c.call == Call::InitializeThenRelease;
        if (!releasedInHandler) {
            // The last initialisation reports after those it replaced, and connects.
            ASSERT_TRUE(loop.RunUntil([&] { return initOutcomes().size() >= expected.size(); }))
                << ::testing::PrintToString(initOutcomes());
            com::ComPtr<IModuleIdentity> identity;
            ASSERT_EQ(raw->QueryInterface(IModuleIdentity::iid, identity.ReleaseAndGetVoidAddress()), S_OK);
            LONG state = 0;
            identity->GetState(&state);
            EXPECT_EQ(state, 2);
            com::Bstr name;
            identity->GetName(&name);
            EXPECT_EQ(name.ToUtf8(), c.kind == Kind::Simulator ? "Simulator" : "HH-0042");
            // The driver goes here, its sink still connected: what its threads are raising
            // arrives before this returns (the joins run this apartment's incoming calls).
            identity = nullptr;
            *held = nullptr;
        } else {
            // The driver goes: it lets the sink go, and closes the line.
            ASSERT_TRUE(loop.RunUntil([&] {
                sink->AddRef();
                return sink->Release() == 1;
            })) << "the driver was not released";
            if (handheld && c.trigger != Trigger::InitFailed) {   // (that line was never opened)
                EXPECT_TRUE(handheld->peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "closed"); }));
            }
        }
        EXPECT_EQ(initOutcomes(), expected);
        for (HRESULT hr : initOutcomes()) EXPECT_NE(hr, LINK_E_BUSY) << "the driver's own line was in use";
        // No thread of the driver is left behind.
        EXPECT_TRUE(loop.RunUntil([&] { return record->liveWorkers.load() == 0; }))
            << record->liveWorkers.load() << " initialisation workers never ended";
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
                if (retries->size() == 2) {
                    EXPECT_EQ(reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM248", line), reg::Ok);
                }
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
