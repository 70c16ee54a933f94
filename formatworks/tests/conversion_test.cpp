// The conversion every reader runs, through Reader7740 created by class identifier: on the
// caller's thread or on the reader's worker, with or without a given cable, with an editor that
// succeeds, fails or is missing, and with 0, 1 or 2 sinks; then the reader's lifetime around a
// worker, a second conversion during a run, and many rounds from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "fw_support.h"
#include "system/sync.h"
#include "time_limit.h"

using com::ComPtr;

namespace {

// Differs from E_UNEXPECTED, which the matrix test expects for a missing editor, so the two
// failures can be told apart.
constexpr HRESULT kEditFailure = MakeHResult(0x80070020);   // a sharing violation, say

// An editor that records each Edit and answers a chosen code; it can hold Edit until released.
class FakeEditor final : public fwtest::TestObject<IEditor> {
public:
    // The answer is set before the editor is handed to anyone, which is why Edit can read it
    // without the lock.
    static ComPtr<FakeEditor> Create(HRESULT answer = S_OK) {
        auto* e = new FakeEditor;
        e->m_answer = answer;
        return ComPtr<FakeEditor>::Attach(e);
    }

    HRESULT get_FileName(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_FileName(BSTR) override { return E_NOTIMPL; }
    HRESULT put_EditSection(LONG) override { return E_NOTIMPL; }
    HRESULT put_Directory(BSTR) override { return E_NOTIMPL; }
    // Records the call first and waits at the gate afterwards, so a test can inspect a held run.
    // The wait gives up the mutex, which lets Open and the accessors work meanwhile. With the gate
    // open the mutex is not given up between setting and clearing m_inEdit, so WaitInEdit would
    // miss the call: Close must come before the conversion.
    HRESULT Edit(ICable* cable) override {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_edits;
            m_cable = cable;
            // Reset on each call, so a null cable leaves -1 rather than the count of an earlier
            // Edit.
            m_cableCount = -1;
            if (cable) cable->get_Count(&m_cableCount);
            m_editThread = std::this_thread::get_id();
            m_inEdit = true;
            // The one condition variable serves two waits, for Edit being entered and for the gate
            // opening; hence the notification to all and a predicate in both waits.
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_gate; });
            m_inEdit = false;
        }
        return m_answer;
    }

    // Records the thread that gives back the last reference but one (the test holds the last).
    ULONG Release() override {
        {
            // Each release overwrites the last, so the value is meaningful once the reader is gone
            // and before the test drops its own reference.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_releaseThread = std::this_thread::get_id();
        }
        // Called after the lock's scope has closed: the base may destroy the object here, and its
        // mutex must not be locked or needed any more.
        return fwtest::TestObject<IEditor>::Release();
    }

    // Edit waits until Open.
    void Close() {
        // Nothing waits for the gate to close, so no notification is needed.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gate = true;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gate = false;
        m_changed.notify_all();
    }
    // False after 20 seconds without an Edit being held, so that a run that never starts fails the
    // test instead of hanging it.
    bool WaitInEdit() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_inEdit; });
    }
    int Edits() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_edits;
    }
    // The copy is made under the lock and carries its own reference, so the caller's cable stays
    // valid even if a later Edit replaces the member.
    ComPtr<ICable> Cable() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cable;
    }
    LONG CableCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cableCount;
    }
    std::thread::id EditThread() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_editThread;
    }
    std::thread::id ReleaseThread() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_releaseThread;
    }

private:
    FakeEditor() = default;
    HRESULT m_answer = S_OK;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // True means closed: Edit is held while this is set.
    bool m_gate = false;
    bool m_inEdit = false;
    int m_edits = 0;
    ComPtr<ICable> m_cable;
    // The number of tests at the time of the last Edit, or -1 if there was no cable to ask.
    LONG m_cableCount = -1;
    // Until an Edit takes place this is the identifier of no thread, which equals that of no
    // running thread.
    std::thread::id m_editThread;
    std::thread::id m_releaseThread;
};

using fwtest::Delivery;
using fwtest::Sinks;

// A results file of three fibre tests, written through Tallyworks.
class ConversionTest : public testing::Test {
protected:
    // The three tests F1 to F3 are what the matrix test later counts in a work cable; a change to
    // this list changes the 3 expected there.
    void SetUp() override {
        ComPtr<ICable> cable = fwtest::Create<ICable>(CLSID_Cable);
        for (const char16_t* id : {u"F1", u"F2", u"F3"}) {
            ComPtr<IFiberTest> test;
            ASSERT_EQ(cable->NewFiberTest(&test), S_OK);
            ASSERT_EQ(test->put_FiberId(com::Bstr(id)), S_OK);
        }
        ComPtr<ITesselBypass> bypass = fwtest::Create<ITesselBypass>(CLSID_TesselBypass);
        ASSERT_EQ(bypass->WriteData(m_file, com::Bstr(u"OLTS7740"), cable.Get(), VARIANT_FALSE), S_OK);
    }
    // Runs after the test body has ended, when its local pointers have let go, but before the
    // fixture's own members are destroyed.
    void TearDown() override { EXPECT_TRUE(fwtest::ServerIdle()) << "a reader outlived its test"; }

    // A reader whose worker runs and is held inside the editor's Edit (until editor->Open()).
    ComPtr<IReader> StartHeldRun(FakeEditor* editor) {
        // The gate is closed before Convert, otherwise the worker could pass through Edit unseen.
        // The conditions are tried in order, so a refused property means no Convert. On failure
        // the gate is opened again, so that a worker arriving late is not stuck, and the result is
        // null; on success opening the gate is the caller's task.
        ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7740);
        editor->Close();
        if (reader->put_FileName(m_file) != S_OK || reader->put_Editor(editor) != S_OK ||
            reader->Convert(TRUE) != S_OK || !editor->WaitInEdit()) {
            ADD_FAILURE() << "the run did not start";
            editor->Open();
            return nullptr;
        }
        return reader;
    }

    // Declaration order matters: m_file is built from m_folder, and destruction runs backwards, so
    // m_com is the first to be set up and the last to go.
    fwtest::Com m_com;
    fwtest::TempFolder m_folder;
    com::Bstr m_file = m_folder.File("cable.olts");
};

// Missing means that put_Editor is never called on the reader.
enum class EditorKind { Succeeds, Fails, Missing };

}  // namespace

// Runs 4 flags by 2 cable choices by 3 editors by 3 sink counts, 72 conversions, each with a fresh
// reader. The expected outcome is worked out from the combination.
TEST_F(ConversionTest, TheMatrixOfThreadsCablesEditorsAndSinks) {
    const std::thread::id self = std::this_thread::get_id();
    for (const LONG flag : {0L, 0x10000L, 1L, -1L}) {
        for (const bool given : {false, true}) {
            for (const EditorKind kind : {EditorKind::Succeeds, EditorKind::Fails, EditorKind::Missing}) {
                for (const int sinkCount : {0, 1, 2}) {
                    SCOPED_TRACE(testing::Message() << "flag " << std::hex << flag << std::dec << ", given " << given
                                                    << ", editor " << static_cast<int>(kind) << ", sinks " << sinkCount);
                    // The low 16 bits decide: 0x10000 leaves 0 and stays on the caller's thread,
                    // while -1 leaves 0xFFFF and goes to the worker.
                    const bool asynchronous = (flag & 0xFFFF) != 0;
                    ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7740);
                    ASSERT_EQ(reader->put_FileName(m_file), S_OK);
                    ComPtr<ICable> givenCable;
                    if (given) {
                        givenCable = fwtest::Create<ICable>(CLSID_Cable);
                        ASSERT_EQ(reader->put_DataCable(givenCable.Get()), S_OK);
                    }
                    ComPtr<FakeEditor> editor;
                    if (kind != EditorKind::Missing) {
                        editor = FakeEditor::Create(kind == EditorKind::Succeeds ? S_OK : kEditFailure);
                        ASSERT_EQ(reader->put_Editor(editor.Get()), S_OK);
                    }
                    Sinks sinks;
                    // Connection numbers start at 1, in the order of connecting.
                    for (int s = 0; s < sinkCount; ++s) EXPECT_EQ(sinks.Connect(reader.Get()), static_cast<DWORD>(s + 1));

                    // Meaningful for the failing and the missing editor; the success case never
                    // uses it.
                    const HRESULT failure = kind == EditorKind::Fails ? kEditFailure : E_UNEXPECTED;
                    const HRESULT hr = reader->Convert(flag);
                    // Taken before anything waits for the server, so comparing it with the later
                    // list shows whether an event came after a synchronous Convert had returned.
                    const std::vector<Delivery> beforeReturn = sinks.Deliveries();
                    // Letting go of the reader and waiting for an idle server ends the worker too;
                    // after that the list of deliveries is complete.
                    reader.Reset();
                    ASSERT_TRUE(fwtest::ServerIdle());
                    const std::vector<Delivery> all = sinks.Deliveries();

                    // The result, and the events: one per sink, on one thread.
                    int expectedEvents = 0;
                    // A synchronous caller learns of a failure from the return value, so events
                    // mark success there, with value 0. An asynchronous S_OK says that the run
                    // started, so events report failure, with its code. With a failing editor and
                    // 2 sinks, flag 0 returns kEditFailure and raises nothing; flag 1 returns S_OK
                    // and raises two events carrying kEditFailure.
                    LONG expectedValue = 0;
                    if (!asynchronous) {
                        EXPECT_EQ(hr, kind == EditorKind::Succeeds ? S_OK : failure);
                        if (kind == EditorKind::Succeeds) expectedEvents = sinkCount;
                        EXPECT_EQ(beforeReturn.size(), all.size()) << "the synchronous event comes before Convert returns";
                    } else {
                        EXPECT_EQ(hr, S_OK);
                        if (kind != EditorKind::Succeeds) {
                            expectedEvents = sinkCount;
                            expectedValue = failure;
                        }
                    }
                    // Must stop the test on a mismatch, since the loop below relies on the list's
                    // length. With no events the loop does not run and all[0] is not touched.
                    ASSERT_EQ(all.size(), static_cast<std::size_t>(expectedEvents));
                    for (std::size_t i = 0; i < all.size(); ++i) {
                        EXPECT_EQ(all[i].sink, static_cast<int>(i)) << "sinks are called in the order of the list";
                        EXPECT_EQ(all[i].event, DISPID_ConvertionCompleted);
                        EXPECT_EQ(all[i].value, expectedValue);
                        if (asynchronous) {
                            EXPECT_NE(all[i].thread, self) << "raised on the worker";
                        } else {
                            EXPECT_EQ(all[i].thread, self) << "raised on the caller's thread";
                        }
                        EXPECT_EQ(all[i].thread, all[0].thread);
                    }

                    // Which cable the editor got: the given one, else the work cable read from the file.
                    if (editor) {
                        // A failing editor is called once as well: its failure leads to no second
                        // attempt.
                        ASSERT_EQ(editor->Edits(), 1);
                        if (given) {
                            EXPECT_TRUE(com::IsSameObject(editor->Cable().Get(), givenCable.Get()));
                        } else {
                            // This count was taken inside Edit, so it shows that reading the file
                            // came before editing.
                            EXPECT_EQ(editor->CableCount(), 3) << "the work cable holds the file's fibre tests";
                        }
                        EXPECT_EQ(editor->EditThread() == self, !asynchronous);
                    }
                    if (given) {
                        // Starts at -1 so that a call that sets nothing cannot pass for an empty
                        // cable.
                        LONG count = -1;
                        EXPECT_EQ(givenCable->get_Count(&count), S_OK);
                        EXPECT_EQ(count, 0) << "a given cable is never read into";
                    }
                }
            }
        }
    }
}

// A sink's position in the list follows its connection number, not the time at which it connected.
TEST_F(ConversionTest, SinksAreCalledInSlotOrderAndAFreedSlotIsReused) {
    ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7740);
    ASSERT_EQ(reader->put_FileName(m_file), S_OK);
    ComPtr<FakeEditor> editor = FakeEditor::Create();
    ASSERT_EQ(reader->put_Editor(editor.Get()), S_OK);
    Sinks sinks;
    EXPECT_EQ(sinks.Connect(reader.Get()), 1u);
    EXPECT_EQ(sinks.Connect(reader.Get()), 2u);
    EXPECT_EQ(sinks.Connect(reader.Get()), 3u);
    EXPECT_EQ(com::DisconnectSink(reader.Get(), DIID__IReaderEvents, 2), S_OK);
    // The number is free after the first disconnect, so a second one with it is refused.
    EXPECT_EQ(com::DisconnectSink(reader.Get(), DIID__IReaderEvents, 2), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(sinks.Connect(reader.Get()), 2u) << "the freed slot is taken first";
    ASSERT_EQ(reader->Convert(FALSE), S_OK);
    std::vector<int> order;
    for (const Delivery& d : sinks.Deliveries()) order.push_back(d.sink);
    // Sinks are numbered from 0 as they connect. Connection 2 belonged to sink 1; the fourth sink,
    // number 3, takes it over, so connections 1, 2 and 3 lead to sinks 0, 3 and 2.
    EXPECT_EQ(order, (std::vector<int>{0, 3, 2}));
}

// The reader has to keep itself alive until its run is over, although the last outside reference
// goes away in the middle of it.
TEST_F(ConversionTest, AHandlerMayReleaseTheLastReference) {
    for (const bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous ? "worker" : "caller's thread");
        ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7740);
        ASSERT_EQ(reader->put_FileName(m_file), S_OK);
        // On the worker only a failure raises an event.
        ComPtr<FakeEditor> editor = FakeEditor::Create(asynchronous ? kEditFailure : S_OK);
        ASSERT_EQ(reader->put_Editor(editor.Get()), S_OK);
        // Taken before Detach empties the smart pointer. It owns nothing, and after Convert the
        // reader may already be gone, so it is not used again below.
        IReader* raw = reader.Get();
        // The handler lets go of the reader, on the worker too: the reference is the handler's
        // own, not a local of this test.
        const auto held = std::make_shared<std::atomic<IReader*>>(reader.Detach());
        Sinks sinks;
        sinks.Connect(raw, true, [held] {
            // The exchange hands the pointer to a single taker, so the reference is released once
            // even if the handler runs again or the check below finds it first.
            if (IReader* last = held->exchange(nullptr)) last->Release();
        });
        sinks.Connect(raw);   // still called after the first handler let go of the reader
        EXPECT_EQ(raw->Convert(asynchronous ? TRUE : FALSE), S_OK);
        // Becomes idle when the reader is destroyed, which shows that the handler's release was
        // the last one.
        ASSERT_TRUE(fwtest::ServerIdle());
        // If the handler never ran, the reference is given back here, so the failure does not
        // leave a live reader behind for later tests.
        if (IReader* left = held->exchange(nullptr)) {
            ADD_FAILURE() << "the handler did not let go of the reader";
            left->Release();
        }
        const std::vector<Delivery> got = sinks.Deliveries();
        ASSERT_EQ(got.size(), 2u);
        for (const Delivery& d : got) EXPECT_EQ(d.value, asynchronous ? kEditFailure : S_OK);
    }
}

TEST_F(ConversionTest, DuringARunConvertFailsAtOnceAndOtherMembersWait) {
    WithinTimeLimit([&] {
        fwtest::Com com;
        ComPtr<FakeEditor> editor = FakeEditor::Create();
        ComPtr<IReader> reader = StartHeldRun(editor.Get());
        ASSERT_TRUE(reader);

        // The worker holds the reader's lock: Convert is refused without waiting for it.
        EXPECT_EQ(reader->Convert(TRUE), E_FAIL);
        // Both kinds of conversion are refused, not just a second worker.
        EXPECT_EQ(reader->Convert(FALSE), E_FAIL);
        EXPECT_EQ(reader->Convert(0x10000), E_FAIL);

        // Any other member waits for the end of the run.
        std::atomic<bool> done{false};
        std::atomic<HRESULT> result{E_PENDING};
        // The thread takes copies of the reader pointer and the file name, so it has a reference
        // of its own. It stores the result before setting done.
        std::thread other([&done, &result, held = reader, file = m_file] {
            fwtest::Com com;
            result = held->put_FileName(file);
            done = true;
        });
        // Gives the other thread time to reach the call. A thread that starts late can let the
        // next check pass without proof, but cannot make it fail wrongly.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done) << "put_FileName ran beside the worker";
        editor->Open();
        other.join();
        EXPECT_EQ(result.load(), S_OK);
        // The three refused conversions never reached the editor.
        EXPECT_EQ(editor->Edits(), 1);

        // Once the worker is gone, a conversion starts again.
        ASSERT_TRUE(fwtest::WaitFor([&] { return reader->Convert(TRUE) == S_OK; }));
        // The second run may still be going on here; TearDown checks that the server ends up idle.
        reader.Reset();
    });
}

// The editor's Edit is held for the whole release, so the order is certain: the outside reference
// goes first, and the worker ends afterwards.
TEST_F(ConversionTest, TheLastReleaseDuringARunDoesNotWaitAndTheReaderEndsOnItsWorker) {
    WithinTimeLimit([&] {
        fwtest::Com com;
        ComPtr<FakeEditor> editor = FakeEditor::Create();
        ComPtr<IReader> reader = StartHeldRun(editor.Get());
        ASSERT_TRUE(reader);

        reader.Reset();   // would never return if the release waited for the worker, held in Edit
        // S_FALSE means that the server still has live objects, although the test has dropped its
        // reader.
        EXPECT_EQ(fwtest::FormatworksCanUnloadNow(), S_FALSE) << "the worker keeps its reader";
        editor->Open();
        ASSERT_TRUE(fwtest::ServerIdle()) << "the reader ends once its worker is done";
        EXPECT_EQ(editor->ReleaseThread(), editor->EditThread()) << "the reader let go of its editor on the worker";
    });
}

// The conversion runs on a worker, yet the sink belongs to a single-threaded apartment, so the
// call has to be carried over to that apartment's thread.
TEST_F(ConversionTest, AFailureReachesASinkOfASingleThreadedApartmentOnItsOwnThread) {
    // An apartment is chosen per thread, so the client gets a new one. A failed ASSERT in here
    // leaves this function alone, though the failure is still recorded.
    std::thread client([&] {
        fwtest::Com sta(COINIT_APARTMENTTHREADED);
        ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7740);
        ASSERT_EQ(reader->put_FileName(m_folder.File("missing.olts")), S_OK);
        ComPtr<FakeEditor> editor = FakeEditor::Create();
        ASSERT_EQ(reader->put_Editor(editor.Get()), S_OK);
        // Declared before the sinks because the handler refers to it; the manual mode keeps it set
        // if the event comes before the wait.
        sys::Event delivered(sys::Event::Mode::Manual);
        Sinks sinks;
        sinks.Connect(reader.Get(), false, [&] { delivered.Set(); });
        ASSERT_EQ(reader->Convert(TRUE), S_OK);
        // The wait runs the calls queued to this apartment: the event arrives here.
        ASSERT_EQ(sys::Wait(delivered, 20000), sys::WaitResult::Signaled);
        const std::vector<Delivery> got = sinks.Deliveries();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].value, MakeHResult(0xC5000009)) << "the missing file's code";
        EXPECT_EQ(got[0].thread, std::this_thread::get_id());
        // The run stops at the failed read and does not go on to the editor.
        EXPECT_EQ(editor->Edits(), 0);
        reader.Reset();
    });
    // The client uses the fixture's folder by reference, so the test must not end before it.
    client.join();
}

// Many conversions from many threads on one reader, readers released during their runs:
// every conversion that started calls the editor once, no event is lost or made up, and
// nothing deadlocks (run under ThreadSanitizer too).
TEST_F(ConversionTest, ManyRoundsFromManyThreads) {
    WithinTimeLimit([&] {
        fwtest::Com com;
        constexpr int kThreads = 4;
        constexpr int kRounds = 60;
        ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7740);
        ComPtr<ICable> given = fwtest::Create<ICable>(CLSID_Cable);
        ComPtr<FakeEditor> editor = FakeEditor::Create();
        // No file name is set: a given cable is not read into, so these runs need no file.
        ASSERT_EQ(reader->put_DataCable(given.Get()), S_OK);
        ASSERT_EQ(reader->put_Editor(editor.Get()), S_OK);
        Sinks sinks;
        sinks.Connect(reader.Get());
        sinks.Connect(reader.Get());

        // Runs of the short-lived readers are counted apart: they share the editor, but have no
        // sinks.
        std::atomic<int> synchronous{0}, started{0}, refused{0}, other{0}, transient{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop changes it while the threads
            // run.
            threads.emplace_back([&, t] {
                fwtest::Com com;
                for (int i = 0; i < kRounds; ++i) {
                    // Neighbouring threads ask for opposite kinds in the same round: in round 0,
                    // threads 0 and 2 convert synchronously, 1 and 3 on a worker.
                    const bool asynchronous = (i + t) % 2 != 0;
                    const HRESULT hr = reader->Convert(asynchronous ? -1 : 0);
                    if (hr == S_OK) {
                        ++(asynchronous ? started : synchronous);
                    } else if (hr == E_FAIL) {
                        ++refused;
                    } else {
                        ++other;
                    }
                    // Sets the same cable again, so the results do not change, but the call
                    // competes with the running conversions for the reader's lock.
                    if (i % 7 == 0) reader->put_DataCable(given.Get());
                    if (i % 11 == 0) {
                        // A reader of its own, released while its worker runs.
                        ComPtr<IReader> own = fwtest::Create<IReader>(CLSID_Reader7740);
                        own->put_DataCable(given.Get());
                        own->put_Editor(editor.Get());
                        // The pointer goes out of scope right after this, often with its worker
                        // still running; that worker then holds the reader.
                        if (own->Convert(TRUE) == S_OK) ++transient;
                    }
                }
            });
        }
        for (auto& th : threads) th.join();
        // One more on the caller's thread, once the last worker is gone.
        ASSERT_TRUE(fwtest::WaitFor([&] { return reader->Convert(FALSE) == S_OK; }));
        // Counts the one successful attempt; refusals during the wait are not counted. Hence the
        // total below is 4 * 60 + 1 = 241.
        ++synchronous;
        reader.Reset();
        ASSERT_TRUE(fwtest::ServerIdle());

        EXPECT_EQ(other.load(), 0);
        EXPECT_EQ(synchronous + started + refused, kThreads * kRounds + 1);
        // Refused conversions are absent from the sum, so an edit made by one of them would show
        // up here as a surplus.
        EXPECT_EQ(editor->Edits(), synchronous + started + transient) << "each conversion that started edited once";
        const std::vector<Delivery> all = sinks.Deliveries();
        // Successful runs on a worker raise no event, so the asynchronous conversions add nothing;
        // the factor 2 is the number of connected sinks.
        EXPECT_EQ(all.size(), static_cast<std::size_t>(2 * synchronous)) << "one success event per sink and synchronous run";
        for (const Delivery& d : all) EXPECT_EQ(d.value, 0);
    });
}
