// Connecting to the driver and the end of its initialisation: the order of the driver calls,
// exactly one ConnectionCompleted from the driver's thread (or before Connect returns with
// "Sync"), a sink of a single-threaded apartment, releases from inside the handler and during
// the initialisation, a driver that outlives its reader, and many rounds of all of it (run
// under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "handheld_support.h"
#include "system/sync.h"
#include "time_limit.h"

using com::ComPtr;
using fwtest::Delivery;
using fwtest::Sinks;
using namespace handheldtest;

namespace {

// Plays the driver's initialisation against readers in each order of events that a client can
// cause, and compares what the sinks received with what the driver logged. A test sets the script,
// creates a reader, attaches its sinks and only then calls Connect; the driver answers with
// InitCompleted, which the reader passes on as ConnectionCompleted. The driver logs
// "InitCompleted(code) to n" after its subscribers have returned, n being how many it called, so
// waiting for that line means the delivery is over. Script, log and the count of live drivers are
// shared by all tests, and so each test has to end without a reader or a driver left.
constexpr HRESULT kPortFailed = MakeHResult(0x80070002);

// Returns a copy in the order of delivery. An event that arrives after the call is not in it, so a
// test has to wait for the driver's log line first where the event comes from a worker.
std::vector<Delivery> ConnectionEvents(Sinks& sinks) {
    std::vector<Delivery> out;
    for (const Delivery& d : sinks.Deliveries())
        if (d.event == DISPID_ConnectionCompleted) out.push_back(d);
    return out;
}

// Compares whole lines, so code and subscriber count have to match too. The log is copied once
// because both iterators must come from the same vector.
bool Logged(const std::string& line) {
    const auto log = fakedriver::Log();
    return std::find(log.begin(), log.end(), line) != log.end();
}

class HandheldEvents : public testing::Test {
protected:
    // Finds a leaked object in the test that leaked it, before it upsets the driver count of the
    // next one. Drivers are waited for, since the last release of one may happen on its own worker
    // shortly after the test body ends.
    void TearDown() override {
        EXPECT_TRUE(fwtest::ServerIdle()) << "a reader outlived its test";
        EXPECT_TRUE(fwtest::WaitFor([] { return fakedriver::LiveDrivers() == 0; })) << "a driver outlived its test";
    }
};

TEST_F(HandheldEvents, AnAsynchronousConnectGivesOneEventFromTheDriversThread) {
    WithinTimeLimit([] {
        fwtest::Com com;
        for (const HRESULT outcome : {S_OK, kPortFailed}) {
            SCOPED_TRACE(outcome);
            Handheld handheld;
            handheld.initCompleted = outcome;
            // The driver raises the event once the test has looked.
            auto looked = std::make_shared<sys::Event>(sys::Event::Mode::Manual);
            // Holds the driver's worker back until the test has looked. The lambda shares
            // ownership of the event, so the event lives as long as any copy of the script does,
            // and the limit of 30 seconds turns a forgotten Set into a failure instead of a hang.
            handheld.initHold = [looked] { EXPECT_EQ(looked->Wait(30000), sys::WaitResult::Signaled); };
            fakedriver::SetScript(handheld);
            ComPtr<IVuraza640> reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
            Sinks sinks;
            sinks.Connect(reader.Get());
            const com::Bstr text(u"RS232:COM3,115200");
            ASSERT_EQ(reader->Connect(text), S_OK);
            // No race with the worker: it cannot raise the event before looked is set on the next
            // line.
            EXPECT_TRUE(ConnectionEvents(sinks).empty()) << "the event comes later";
            looked->Set();
            // The expected code is built from outcome, since S_OK is 0 and selects the second
            // text. " to 1" counts the reader as the driver's single subscriber.
            ASSERT_TRUE(fwtest::WaitFor([&] { return Logged("InitCompleted(" + std::string(outcome ? "0x80070002" : "0x00000000") + ") to 1"); }));
            const auto got = ConnectionEvents(sinks);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].value, outcome) << "the driver's code, unchanged";
            EXPECT_EQ(got[0].thread, fakedriver::LastWorkerThread());
            EXPECT_NE(got[0].thread, std::this_thread::get_id());
            // The last entry is compared with itself, because its text was already matched by the
            // wait above. What this checks is the first three lines, their order, and that there
            // are exactly four.
            EXPECT_EQ(fakedriver::Log(), (std::vector<std::string>{"Created", "Advise", "Initialize(RS232:COM3,115200)",
                                                                   fakedriver::Log().back()}))
                << "created, subscribed, then initialised with the text unchanged";
            reader.Reset();
        }
    });
}

TEST_F(HandheldEvents, SyncGivesTheEventBeforeConnectReturns) {
    WithinTimeLimit([] {
        fwtest::Com com;
        fakedriver::SetScript(Handheld());
        ComPtr<IVuraza640> reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
        Sinks sinks;
        sinks.Connect(reader.Get());
        // Two sinks on one reader, numbered in the order of connecting. The driver sees a single
        // subscriber all the same, and the reader does the spreading.
        sinks.Connect(reader.Get());
        ASSERT_EQ(reader->Connect(com::Bstr(u"RS232:COM3,57600,Sync")), S_OK);
        // Read without any wait, on purpose: with "Sync" both events must be there when Connect
        // returns, delivered on the calling thread.
        const auto got = ConnectionEvents(sinks);
        ASSERT_EQ(got.size(), 2u) << "one per sink, before Connect returned";
        for (const Delivery& d : got) {
            EXPECT_EQ(d.value, S_OK);
            EXPECT_EQ(d.thread, std::this_thread::get_id());
        }
        EXPECT_EQ(got[0].sink, 0);
        EXPECT_EQ(got[1].sink, 1);
    });
}

TEST_F(HandheldEvents, AConnectThatFailsRaisesNothing) {
    WithinTimeLimit([] {
        fwtest::Com com;
        // Two kinds of failure with different outcomes. When Initialize fails, the client gets
        // E_UNEXPECTED whatever the driver answered, and the reader keeps the driver until it is
        // released itself. When the subscription fails, its own code comes through and the driver
        // goes at once.
        struct Case {
            const char* name;
            fakedriver::Script script;
            HRESULT hr;
            bool driverKept;
        };
        Handheld refusesText;
        refusesText.initializeAnswer = E_INVALIDARG;
        Handheld refusesSink;
        refusesSink.adviseAnswer = CONNECT_E_CANNOTCONNECT;
        Handheld failsOnFirstCall;
        // Initialize is the first counted driver call, so this fails the call itself, while
        // initializeAnswer above scripts a refusal of the text.
        failsOnFirstCall.failCall = 1;
        const Case cases[] = {
            {"the driver refuses the text", refusesText, E_UNEXPECTED, true},
            {"the driver fails Initialize", failsOnFirstCall, E_UNEXPECTED, true},
            {"the subscription fails", refusesSink, CONNECT_E_CANNOTCONNECT, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            fakedriver::SetScript(c.script);
            ComPtr<IVuraza640> reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
            Sinks sinks;
            sinks.Connect(reader.Get());
            EXPECT_EQ(reader->Connect(com::Bstr(u"RS232:COM3,115200")), c.hr);
            EXPECT_EQ(fakedriver::LiveDrivers(), c.driverKept ? 1 : 0)
                << "a driver whose events cannot be heard is let go of at once";
            if (!c.driverKept) {
                EXPECT_TRUE(Calls("Initialize").empty());
            }
            // Released before the sinks are looked at, so an event raised while the reader lets go
            // of the driver would be noticed too.
            reader.Reset();
            EXPECT_TRUE(ConnectionEvents(sinks).empty());
        }
    });
}

TEST_F(HandheldEvents, ADriverThatIsNotRegisteredFailsConnect) {
    fwtest::Com com;
    // Runs the registration tool as a separate process, with /u to unregister and /s to keep it
    // silent. This process may still hold the class from before, which is why each change is
    // followed by ResetClassCache.
    const auto reregister = [](bool unregister) {
        std::vector<std::string> args;
        if (unregister) args.push_back("/u");
        args.insert(args.end(), {"/s", FAKE_DRIVER_PATH});
        int err = 0, code = -1;
        const pid_t pid = sys::StartProcess(REGSVR_PATH, args, err);
        return pid > 0 && sys::WaitProcess(pid, 60000, code) && code == 0;
    };
    ASSERT_TRUE(reregister(true));
    com::ResetClassCache();
    ComPtr<IVuraza640> reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
    Sinks sinks;
    sinks.Connect(reader.Get());
    // The expectations from here on are EXPECT and not ASSERT: leaving early would skip the
    // registration below, and the tests that follow would find no driver.
    EXPECT_EQ(reader->Connect(com::Bstr(u"RS232:COM1,115200,Sync")), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(sinks.Deliveries().empty());
    EXPECT_TRUE(reregister(false));
    com::ResetClassCache();
}

TEST_F(HandheldEvents, ASinkOfASingleThreadedApartmentIsCalledOnItsThreadWhileTheDriverWaits) {
    WithinTimeLimit([] {
        Handheld handheld;
        handheld.initDelay = std::chrono::milliseconds(20);
        fakedriver::SetScript(handheld);
        // The client gets a thread of its own so that it can enter a single-threaded apartment,
        // whatever the test's main thread has joined.
        std::thread client([] {
            fwtest::Com sta(COINIT_APARTMENTTHREADED);
            ComPtr<IVuraza640> reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
            sys::Event delivered(sys::Event::Mode::Manual);
            bool raiserWaited = false;
            Sinks sinks;
            // Capturing locals by reference and using a plain bool is enough here: the handler
            // runs on this very thread, inside the wait below, while the locals are alive.
            sinks.Connect(reader.Get(), /*freeThreaded=*/false, [&] {
                // The driver writes this line only after its sink call has returned. If it is
                // missing while the handler runs, the worker is still inside the call.
                raiserWaited = !Logged("InitCompleted(0x00000000) to 1");
                delivered.Set();
            });
            ASSERT_EQ(reader->Connect(com::Bstr(u"RS232:COM3,115200")), S_OK);
            // The wait runs the calls queued to this apartment.
            ASSERT_EQ(sys::Wait(delivered, 20000), sys::WaitResult::Signaled);
            const auto got = ConnectionEvents(sinks);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].thread, std::this_thread::get_id());
            EXPECT_TRUE(raiserWaited) << "the driver's worker waits until the handler has returned";
            reader.Reset();
        });
        client.join();
    });
}

TEST_F(HandheldEvents, AHandlerMayReleaseTheLastReference) {
    WithinTimeLimit([] {
        fwtest::Com com;
        for (const bool sync : {false, true}) {
            SCOPED_TRACE(sync ? "Sync" : "on the driver's worker");
            fakedriver::SetScript(Handheld());
            ComPtr<IVuraza640> reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
            // Kept for calling only and owns nothing. After Detach the single reference lies in
            // held, and raw is good only until that reference is given back.
            IVuraza640* raw = reader.Get();
            // The handler lets go of the reader on the driver's worker: the reference is the
            // handler's own, not a local of this test.
            const auto held = std::make_shared<std::atomic<IVuraza640*>>(reader.Detach());
            Sinks sinks;
            // The exchange makes sure that the reference is released once, either here or in the
            // fallback below, whichever finds the pointer first.
            sinks.Connect(raw, true, [held] {
                if (IVuraza640* last = held->exchange(nullptr)) last->Release();
            });
            sinks.Connect(raw);   // still called after the first handler let go of the reader
            // With "Sync" the handler drops the last reference while this Connect is still
            // running, so the reader has to keep itself alive until the call is done and the
            // second sink has been served.
            ASSERT_EQ(raw->Connect(com::Bstr(sync ? u"Sync" : u"RS232:COM1,115200")), S_OK);
            ASSERT_TRUE(fwtest::ServerIdle());
            if (IVuraza640* left = held->exchange(nullptr)) {
                ADD_FAILURE() << "the handler did not let go of the reader";
                left->Release();
            }
            EXPECT_EQ(ConnectionEvents(sinks).size(), 2u);
            // The reader's last release let go of the driver on the driver's own worker, which
            // ends without joining itself.
            EXPECT_TRUE(fwtest::WaitFor([] { return fakedriver::LiveDrivers() == 0; }));
        }
    });
}

TEST_F(HandheldEvents, AReaderReleasedDuringTheInitialisationHearsNothing) {
    WithinTimeLimit([] {
        fwtest::Com com;
        Handheld handheld;
        // The driver raises the event once the reader has been released.
        auto released = std::make_shared<sys::Event>(sys::Event::Mode::Manual);
        handheld.initHold = [released] { EXPECT_EQ(released->Wait(30000), sys::WaitResult::Signaled); };
        fakedriver::SetScript(handheld);
        ComPtr<IVuraza640> reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
        Sinks sinks;
        sinks.Connect(reader.Get());
        ASSERT_EQ(reader->Connect(com::Bstr(u"RS232:COM1,115200")), S_OK);
        // The order of these two lines is the point of the test: the worker is still held when the
        // reader goes, so the event is raised only when nobody subscribes any more, which the log
        // shows as " to 0".
        reader.Reset();
        released->Set();
        ASSERT_TRUE(fwtest::ServerIdle()) << "the release does not wait for the driver";
        // Once the driver is gone its worker has nothing more to log, so the log read below is
        // complete.
        ASSERT_TRUE(fwtest::WaitFor([] { return fakedriver::LiveDrivers() == 0; }));
        EXPECT_TRUE(sinks.Deliveries().empty());
        const auto log = fakedriver::Log();
        const auto unadvised = std::find(log.begin(), log.end(), "Unadvise");
        const auto raised = std::find(log.begin(), log.end(), "InitCompleted(0x00000000) to 0");
        // Both are checked before the comparison, because unadvised < raised would also hold if
        // the second line were missing and raised were end().
        ASSERT_NE(unadvised, log.end());
        ASSERT_NE(raised, log.end());
        EXPECT_LT(unadvised, raised) << "unsubscribed before the driver was let go of";
    });
}

TEST_F(HandheldEvents, ADriverThatOutlivesItsReaderDeliversNothing) {
    WithinTimeLimit([] {
        fwtest::Com com;
        for (const bool keepsSink : {false, true}) {
            SCOPED_TRACE(keepsSink ? "a connection point that goes on calling the sink" : "unsubscribed");
            Handheld handheld;
            // Makes the driver go on calling a sink that has unsubscribed. The reader's sink then
            // has to swallow the call by itself, as its reader no longer exists.
            handheld.unadviseKeepsSink = keepsSink;
            fakedriver::SetScript(handheld);
            ComPtr<IVuraza640> reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
            Sinks sinks;
            sinks.Connect(reader.Get());
            ASSERT_EQ(reader->Connect(com::Bstr(u"Sync")), S_OK);
            // This extra reference keeps the driver alive past the reader. It ends with the round,
            // so TearDown still finds no driver left.
            ComPtr<IUnknown> driver = fakedriver::LastDriver();   // another client of the driver
            ASSERT_TRUE(driver);
            reader.Reset();
            ASSERT_TRUE(fwtest::ServerIdle());
            // Returns the number of sinks called. With keepsSink it is 1, so the event does reach
            // the old sink, and yet the client's sinks hear nothing of it.
            EXPECT_EQ(fakedriver::RaiseInitCompleted(driver.Get(), kPortFailed), keepsSink ? 1 : 0);
            EXPECT_EQ(ConnectionEvents(sinks).size(), 1u) << "only the event of the Connect";
        }
    });
}

TEST_F(HandheldEvents, ASecondConnectLetsGoOfTheFirstDriverAndItsTables) {
    WithinTimeLimit([] {
        fwtest::Com com;
        Handheld handheld;
        handheld.AddCable(12, u"C");
        handheld.AddFiber(StoredFiber(12, u"F", ETYPE_ORL_TEST));
        ComPtr<IVuraza640> reader = ConnectedReader(handheld);
        Sinks sinks;
        // Attached after the first connection, so the one event counted below belongs to the
        // second Connect.
        sinks.Connect(reader.Get());
        fakedriver::ClearLog();
        ASSERT_EQ(reader->Connect(com::Bstr(u"Sync")), S_OK);
        // The first driver is unsubscribed and destroyed before the second is created, so the
        // reader never holds two at a time.
        EXPECT_EQ(fakedriver::Log(),
                  (std::vector<std::string>{"Unadvise", "Destroyed", "Created", "Advise", "Initialize(Sync)",
                                            "InitCompleted(0x00000000) to 1"}));
        EXPECT_EQ(ConnectionEvents(sinks).size(), 1u);
        // The tables described the former driver's handheld: the cable must be listed anew.
        ComPtr<ICable> cable;
        // The script still contains cable 12, but no ReadInfo has followed the second Connect.
        // E_INVALIDARG shows that the old list was dropped and not used with the new driver.
        EXPECT_EQ(ReadCable(reader.Get(), u"12", cable), E_INVALIDARG);
    });
}

// Connections ending while their readers are released, at every moment, and handlers that
// release: at most one event per Connect, every one to a live reader, nothing deadlocks.
TEST_F(HandheldEvents, ManyRoundsOfConnectionsAndReleases) {
    WithinTimeLimit(
        [] {
            constexpr int kThreads = 4;
            constexpr int kRounds = 40;
            // One round: its sinks, and a reference that the handler or the client gives back,
            // whichever comes first. Kept until every reader is gone. The handler, on the
            // driver's worker, holds a share of the reference's slot, not the round.
            using Extra = std::shared_ptr<std::atomic<IVuraza640*>>;
            struct Round {
                Sinks sinks;
                // Shared so that a handler can still reach the slot from the driver's worker.
                // Taking the pointer out with an exchange leaves null behind, and a second
                // GiveBack then does nothing.
                Extra extra = std::make_shared<std::atomic<IVuraza640*>>(nullptr);
                static void GiveBack(const Extra& extra) {
                    if (IVuraza640* p = extra->exchange(nullptr)) p->Release();
                }
                void GiveBack() { GiveBack(extra); }
            };
            // Sized before the threads start, and thread t touches only rounds[t], so no lock is
            // needed. The unique_ptr keeps each Round at its address while the inner vector grows.
            std::vector<std::vector<std::unique_ptr<Round>>> rounds(kThreads);
            std::atomic<int> failures{0};
            Handheld handheld;
            // Set once, before the threads start, because all of them share the one script.
            fakedriver::SetScript(handheld);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    fwtest::Com com;
                    // Seeded with the thread's number, so the series of pauses is the same in
                    // every run, although the interleaving is not.
                    std::mt19937 random(static_cast<unsigned>(t));
                    for (int i = 0; i < kRounds; ++i) {
                        Round& round = *rounds[t].emplace_back(std::make_unique<Round>());
                        ComPtr<IVuraza640> reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
                        *round.extra = ComPtr<IVuraza640>(reader).Detach();
                        // In every third round the handler gives the extra reference back, in the
                        // others the client does. Together with "Sync" in every fifth round,
                        // rounds 0, 15 and 30 release it from inside a running Connect.
                        if (i % 3 == 0) round.sinks.Connect(reader.Get(), true, [extra = round.extra] { Round::GiveBack(extra); });
                        else round.sinks.Connect(reader.Get());
                        if (reader->Connect(com::Bstr(i % 5 == 0 ? u"Sync" : u"RS232:COM1,115200")) != S_OK) ++failures;
                        reader.Reset();
                        // A pause of 0 to 299 microseconds moves the client's release to before,
                        // during or after the end of the initialisation.
                        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                        round.GiveBack();
                    }
                });
            }
            for (auto& th : threads) th.join();
            ASSERT_TRUE(fwtest::ServerIdle());
            ASSERT_TRUE(fwtest::WaitFor([] { return fakedriver::LiveDrivers() == 0; }));
            EXPECT_EQ(failures.load(), 0);
            // At most one and not exactly one: a reader released before its initialisation has
            // ended rightly raises nothing. The sinks are read only now, when no reader or driver
            // is left to add an event.
            for (const auto& perThread : rounds)
                for (const auto& round : perThread) EXPECT_LE(ConnectionEvents(round->sinks).size(), 1u);
        },
        std::chrono::seconds(60));
}

}  // namespace
