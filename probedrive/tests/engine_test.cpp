// The acquisition sequences on a scripted module, step by step on a virtual clock: which command
// goes at which time, what is stored, which events come, how failures end a sequence.
// Expected single-precision values come from Python's struct (float32 arithmetic), as noted.
#include <gtest/gtest.h>

#include "SimulatedEngine.h"
#include "measure_support.h"
#include "time_limit.h"

using namespace pdtest;

namespace {

using probedrive::AcquisitionEngine;
using probedrive::SimulatedEngine;

// Comparing bit patterns makes the check exact to the last bit, where a floating-point comparison
// would, for instance, take 0.0 and -0.0 as equal.
std::vector<std::uint32_t> BitsOfAll(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits;
    for (float v : values) bits.push_back(BitsOf(v));
    return bits;
}

// Takes the list as a pointer to member, so one helper serves both OrlZeros and OrlReferences. The
// polling thread may be changing the list, so the copy is made while SharedValues is held, and the
// caller works on its own vector. A caller that already holds SharedValues must not call this,
// because a std::mutex cannot be locked twice by one thread.
std::vector<float> Copy(probedrive::ModuleState& state, std::vector<float> probedrive::ModuleState::*list) {
    std::lock_guard<std::mutex> lock(state.SharedValues);
    return state.*list;
}

// Waits until the engine's polling thread has left its loop.
bool PollingEnds(AcquisitionEngine& engine) {
    // This observes and does not stop anything. On a stepped clock the test must first have given
    // the thread the ticks it needs to finish, or this waits the full 60 seconds and returns
    // false.
    return WaitUntil([&] { return !engine.IsPolling(); });
}

// An engine of the given kind serving the connected driver's context and instrument (the
// simulator's engine then reads the scripted module instead of random values).
std::shared_ptr<AcquisitionEngine> EngineOf(bool simulated, ConnectedDriver& c) {
    // The module's engine is the one the driver itself uses, so calls through the interfaces reach
    // it. The simulated engine below is a second one that the context is not told about: a test
    // must start it, stop it and watch its polling through the returned pointer, not through the
    // driver or c.Engine(). It gets the instrument as a raw pointer, so it has to be gone before
    // the driver is.
    if (!simulated) return c.driver.Context().CurrentEngine();
    auto engine = std::make_shared<SimulatedEngine>();
    engine->SetOwner(&c.driver.Context());
    engine->SetInstrument(c.driver.Context().CurrentInstrument().get());
    return engine;
}

TEST(Engine, OrlZeroOverThreeWavelengthsReadsEach500MsAndSendsNothingAfterTheLast) {
    Mta mta;
    ConnectedDriver c;
    // The answers run on the polling thread: their state is theirs.
    auto next = std::make_shared<float>(-50.0f);
    c.timeline.On({0xB0});
    c.timeline.On({0xB8});
    // The post-increment answers -50, -49 and -48 in turn, so the stored list shows both that the
    // readings differ and that they are kept in wavelength order.
    c.timeline.On({0xB9}, [next](const Bytes&) { return FloatsReply({(*next)++}); });
    // Stepping is switched on before the start, so that the thread is held at its first pause and
    // each Step lets one 500 ms pause pass.
    c.clock->SetStepped(true);
    ASSERT_EQ(c.driver.As<IOrl7740>()->DoZero(), S_OK);
    for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(c.clock->Step());
    ASSERT_TRUE(PollingEnds(c.Engine()));
    // The set-up pair b0, b8 goes out at the start, and each tick then brings the b9 reading
    // followed at once by the set-up of the next wavelength. The third reading at 1500 has no next
    // wavelength, so the list must end there.
    EXPECT_EQ(c.timeline.Entries(), (std::vector<std::string>{"0 b0", "0 b8", "500 b9", "500 b0", "500 b8", "1000 b9",
                                                               "1000 b0", "1000 b8", "1500 b9"}));
    EXPECT_EQ(c.clock->Pauses(), (std::vector<std::uint32_t>{500, 500, 500}));
    EXPECT_EQ(Copy(c.State(), &probedrive::ModuleState::OrlZeros), (std::vector<float>{-50.0f, -49.0f, -48.0f}));
    // The first B0 carries the first wavelength, zero 0.0 and reference 1.0.
    const Bytes b0 = c.module->SentWithCode({0xB0}).at(0);
    // After these three leading bytes the command holds 4-byte floats, at offsets 3, 7 and 11.
    EXPECT_EQ(HexBytes(Bytes(b0.begin(), b0.begin() + 3)), "b01800");
    EXPECT_EQ(FloatAt(b0, 3), 1.31e-6f);
    EXPECT_EQ(FloatAt(b0, 7), 0.0f);
    EXPECT_EQ(FloatAt(b0, 11), 1.0f);

    // A second zero empties the list and starts again from the first wavelength.
    c.timeline.Clear();
    ASSERT_EQ(c.driver.As<IOrl7740>()->DoZero(), S_OK);
    // The list holds one 0.0 per wavelength rather than nothing: no tick has passed since the
    // restart, so no reading has replaced a placeholder yet.
    EXPECT_EQ(Copy(c.State(), &probedrive::ModuleState::OrlZeros), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // The clock runs on from the first sequence, hence 1500 and not 0. The entries are checked
    // without a step or a wait, which requires DoZero to have sent the first set-up by the time it
    // returns.
    EXPECT_EQ(c.timeline.Entries(), (std::vector<std::string>{"1500 b0", "1500 b8"}));
}

TEST(Engine, OrlCalibrationStoresTheReferenceOfEachReading) {
    // 14.7f / 2.0f and 14.7f - 2.0f in float32 (struct.pack('<f', ...)): 0x40eb3333 (7.35),
    // 0x414b3333 (12.7).
    struct Case {
        const char* what;
        bool simulated;
        std::uint32_t referenceBits;
        // The simulated engine makes the same three readings at the same times but sends no set-up
        // commands, so its list has the b7 entries alone.
        std::vector<std::string> commands;
    } cases[] = {
        {"module: 14.7 / reading", false, 0x40eb3333,
         {"0 b0", "0 b6", "500 b7", "500 b0", "500 b6", "1000 b7", "1000 b0", "1000 b6", "1500 b7"}},
        {"simulator: 14.7 - reading, nothing sent", true, 0x414b3333, {"500 b7", "1000 b7", "1500 b7"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Mta mta;
        ConnectedDriver c;
        {
            // A calibration started without zeros is refused, as the next test shows, so one zero
            // per wavelength is planted first. The inner block gives the lock back before the
            // engine runs and before Copy takes the same mutex.
            std::lock_guard<std::mutex> lock(c.State().SharedValues);
            c.State().OrlZeros = {-40.0f, -41.0f, -42.0f};
        }
        c.timeline.On({0xB0});
        c.timeline.On({0xB6});
        // The first value is the reading used for the reference: 14.7 / 2.0 = 7.35 for the module
        // and 14.7 - 2.0 = 12.7 for the simulator. The second value, 3.1, does not enter into
        // either.
        c.timeline.On({0xB7}, [](const Bytes&) { return FloatsReply({2.0f, 3.1f}); });
        c.clock->SetStepped(true);
        auto engine = EngineOf(k.simulated, c);
        // Sequence 1 is the calibration. Selecting it on the engine itself, instead of calling
        // Calibrate on the driver, lets both kinds of engine go through the same start.
        engine->SelectSequence(1);
        engine->RunSelectedSequence();
        for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(c.clock->Step());
        ASSERT_TRUE(PollingEnds(*engine));
        EXPECT_EQ(c.timeline.Entries(), k.commands);
        EXPECT_EQ(BitsOfAll(Copy(c.State(), &probedrive::ModuleState::OrlReferences)),
                  (std::vector<std::uint32_t>(3, k.referenceBits)));
        // The third b0 belongs to the third wavelength, so the float at offset 7 must be the third
        // planted zero, -42. This is skipped for the simulator, which sends no b0, and at(2) would
        // throw there.
        if (!k.simulated) { EXPECT_EQ(FloatAt(c.module->SentWithCode({0xB0}).at(2), 7), -42.0f) << "the zero sent"; }
    }
}

TEST(Engine, StartsThatCannotRunAreRefusedBeforeAnythingIsSent) {
    Mta mta;
    struct Case {
        const char* what;
        std::vector<float> wavelengths;
        // What the start returns is compared with `expected`. A start that returns S_OK has merely
        // prepared the state, and the loop then makes the real attempt.
        std::function<HRESULT(ConnectedDriver&)> start;
        HRESULT expected;
    } cases[] = {
        {"a calibration without zeros", {1.31e-6f, 1.55e-6f}, [](ConnectedDriver& c) {
             return c.driver.As<IOrl7740>()->Calibrate();
         }, probedrive::E_MODULE_ERROR},
        {"a zero without a wavelength", {}, [](ConnectedDriver& c) { return c.driver.As<IOrl7740>()->DoZero(); },
         probedrive::E_MODULE_ERROR},
        {"a loop-back reference of a module", {1.31e-6f}, [](ConnectedDriver& c) {
             return c.driver.As<IOrl7740>()->ReferenceLoopBack();
         }, E_NOTIMPL},
        {"an ORL acquisition with no reference known", {1.31e-6f}, [](ConnectedDriver& c) {
             return c.driver.probedrive->put_ModuleRunningMode(OrlMeter);
         }, probedrive::E_MODULE_ERROR},
        {"an ORL acquisition whose reference is 0.0 W", {1.31e-6f}, [](ConnectedDriver& c) {
             // This overwrites the 7.0 that the loop planted before calling it. The zero is
             // supplied as well, so that the refusal is due to the 0.0 reference and not to a
             // missing zero.
             std::lock_guard<std::mutex> lock(c.State().SharedValues);
             c.State().OrlZeros = {-50.0f};
             c.State().OrlReferences = {0.0f};
             return S_OK;
         }, S_OK},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConnectedDriver c(k.wavelengths);
        {
            std::lock_guard<std::mutex> lock(c.State().SharedValues);
            // The 7.0 serves as a marker: the loop-back case checks afterwards that the refused
            // call has left it in place.
            c.State().OrlReferences = {7.0f};
        }
        EXPECT_EQ(k.start(c), k.expected);
        // For the prepared case the acquisition is started here, and it must be refused even
        // though the preparation itself succeeded.
        if (k.expected == S_OK) { EXPECT_EQ(c.driver.probedrive->put_ModuleRunningMode(OrlMeter), probedrive::E_MODULE_ERROR); }
        // A refusal has to come before the set-up commands and before a polling thread is started,
        // so a failed start leaves the module and the engine as they were.
        EXPECT_TRUE(c.module->Sent().empty());
        EXPECT_FALSE(c.Engine().IsPolling());
        if (k.expected == E_NOTIMPL) {
            EXPECT_EQ(Copy(c.State(), &probedrive::ModuleState::OrlReferences), (std::vector<float>{7.0f}));
        }
    }
}

TEST(Engine, APowerReferenceTurnsEachReadingIntoTheEventValue) {
    // float32(float32(0.0005) / 0.001) = 0x3f000000 (0.5); float32(float32(0.0005) - 0.001) =
    // 0xba03126e.
    struct Case {
        const char* what;
        bool simulated;
        std::uint32_t eventBits;
    } cases[] = {{"module: the ratio W/W", false, 0x3f000000}, {"simulator: the difference", true, 0xba03126e}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Mta mta;
        ConnectedDriver c;
        EventRecorder events;
        // The sink is connected before the engine starts, so that the first value cannot be raised
        // unheard.
        events.Advise(c.driver.probedrive.Get());
        c.timeline.On({0x90});
        c.timeline.On({0x95});
        c.timeline.On({0x96}, [](const Bytes& command) {
            return MaskReplyOf(command, 1, [](Bytes& r) { PutFloat(r, 0.0005f); });
        });
        auto meter = c.driver.As<IPowerMeter7740>();
        // With a reading of 0.0005 and a reference of 0.001 the module's event carries 0.5, and
        // the simulator's carries -0.0005.
        ASSERT_EQ(meter->put_reference(0.001), S_OK);
        ASSERT_EQ(meter->put_ReferenceState(VARIANT_TRUE), S_OK);
        c.clock->SetStepped(true);
        auto engine = EngineOf(k.simulated, c);
        engine->SelectSequence(4);
        engine->RunSelectedSequence();
        ASSERT_TRUE(c.clock->Step());
        ASSERT_TRUE(events.WaitFor(DISPID_PowerMeterValue, 1));
        // The order matters. The thread is told to stop while the clock still holds it, and
        // Release then lets it wake and leave. Releasing first would let it read on freely and
        // raise more events, and the count of exactly one below would fail.
        engine->Stop();
        c.clock->Release();
        ASSERT_TRUE(PollingEnds(*engine));
        const auto values = events.EventsOf(DISPID_PowerMeterValue);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(BitsOf(static_cast<float>(values[0].args[0].dblVal)), k.eventBits);
        // The event's double must survive a round trip through float, which shows that the value
        // was computed in single precision and then widened.
        EXPECT_EQ(static_cast<double>(static_cast<float>(values[0].args[0].dblVal)), values[0].args[0].dblVal);
        double last = 0;
        // The reference applies to the event alone: the last power stays at the raw 0.0005, not at
        // 0.5 or -0.0005.
        ASSERT_EQ(c.driver.As<IEngineering>()->get_LastPowerMeasurment(&last), S_OK);
        EXPECT_EQ(last, static_cast<double>(0.0005f)) << "the reading itself is kept";
    }
}

TEST(Engine, SleepModeStopsBeforeTheNextStepAndPowerMeterStartsAfresh) {
    Mta mta;
    ConnectedDriver c;
    c.timeline.On({0x90});
    c.timeline.On({0x95});
    c.timeline.On({0x96}, [](const Bytes& command) {
        return MaskReplyOf(command, 1, [](Bytes& r) { PutFloat(r, 1e-4f); });
    });
    c.clock->SetStepped(true);
    ASSERT_EQ(c.driver.probedrive->put_ModuleRunningMode(PowerMeter), S_OK);
    ASSERT_TRUE(c.clock->Step());
    // Step lets the pause pass, but the thread still has to read and send the next 95. Waiting for
    // its next pause makes the list below complete and stable.
    ASSERT_TRUE(c.clock->WaitForPause());
    // 90 is sent once per start, while 95 goes out ahead of each reading, so the second 95 already
    // prepares the reading due at 1000.
    EXPECT_EQ(c.timeline.Entries(), (std::vector<std::string>{"0 90", "0 95", "500 96", "500 95"}));
    ASSERT_EQ(c.driver.probedrive->put_ModuleRunningMode(SleepMode), S_OK);
    ASSERT_TRUE(c.clock->Step());   // the tick the thread was waiting for: it ends instead of reading
    ASSERT_TRUE(PollingEnds(c.Engine()));
    // The clock has moved on to 1000, yet no 96 was added: the stop is noticed after the pause and
    // before the reading.
    EXPECT_EQ(c.timeline.Entries().size(), 4u);
    EXPECT_EQ(c.driver.probedrive->put_ModuleRunningMode(PowerMeter), S_OK);
    ASSERT_TRUE(c.clock->Step());
    ASSERT_TRUE(c.clock->WaitForPause());
    EXPECT_EQ(c.timeline.Entries(), (std::vector<std::string>{"0 90", "0 95", "500 96", "500 95", "1000 90",
                                                               "1000 95", "1500 96", "1500 95"}));
    // The meter's wavelength went as a float, to the selected sensor's channel (the power meter).
    EXPECT_EQ(HexBytes(c.module->SentWithCode({0x90}).at(0)).substr(0, 6), "900200");
    EXPECT_EQ(FloatAt(c.module->SentWithCode({0x90}).at(0), 3), 1.55e-6f);
}

// A stop quickly followed by a start, while the thread may be anywhere in its loop: there is
// always a thread reading afterwards.
TEST(Engine, AQuickStopAndStartAlwaysLeavesAThreadPolling) {
    WithinTimeLimit([] {
        Mta mta;
        // Declared before the driver: its polling thread may still be in an answer when the
        // test's last stop returns, and the driver's end waits for it.
        std::atomic<int> reads{0};
        ConnectedDriver c;
        c.module->On({0x96}, [&](const Bytes& command) {
            // The count is raised on the polling thread and read by the test's thread, hence the
            // atomic.
            ++reads;
            return Reply{MaskReplyOf(command, 1, [](Bytes& r) { PutFloat(r, 1e-4f); })};
        });
        c.module->On({0x90}, [](const Bytes&) { return Reply{}; });
        c.module->On({0x95}, [](const Bytes&) { return Reply{}; });
        // Where the old thread stands when the stop arrives differs from round to round, so the
        // sequence is repeated to meet many of the possible interleavings.
        for (int round = 0; round < 50; ++round) {
            ASSERT_EQ(c.driver.probedrive->put_ModuleRunningMode(PowerMeter), S_OK);
            ASSERT_EQ(c.driver.probedrive->put_ModuleRunningMode(SleepMode), S_OK);
            // Nothing waits between the stop and this start, so the old thread may not have seen
            // the stop yet. The start must still end with a thread that reads.
            ASSERT_EQ(c.driver.probedrive->put_ModuleRunningMode(PowerMeter), S_OK);
            const int before = reads.load();
            // At least three further readings are asked for, for example 13 after 10. A single one
            // could be the old thread finishing the reading it was in, and would not prove that
            // polling goes on.
            ASSERT_TRUE(WaitUntil([&] { return reads.load() > before + 2; })) << "round " << round;
        }
        EXPECT_EQ(c.driver.probedrive->put_ModuleRunningMode(SleepMode), S_OK);
    });
}

TEST(Engine, ModuleNullingTakesTheFiveChannels2500MsApartThenCompletesOnce) {
    Mta mta;
    ConnectedDriver c;
    EventRecorder events;
    events.Advise(c.driver.probedrive.Get());
    // The polling thread writes down what it nulls, in a record of the answer's own.
    struct Nulled {
        std::mutex mutex;
        std::vector<std::string> commands;
    };
    const auto nulled = std::make_shared<Nulled>();
    // The record and the clock are captured by value as shared pointers, so the answer can still
    // use them if it runs while the test is ending.
    c.module->On({0x94}, [nulled, clock = c.clock](const Bytes& command) {
        std::lock_guard<std::mutex> lock(nulled->mutex);
        nulled->commands.push_back(std::to_string(clock->Now()) + " " + HexBytes(command));
        return Reply{};
    });
    c.clock->SetStepped(true);
    ASSERT_EQ(c.driver.probedrive->DoNulling(), S_OK);
    // The first channel is nulled at the start and four ticks bring the others. The fifth passes
    // the pause after the last channel, and the completion comes after it.
    for (int tick = 0; tick < 5; ++tick) ASSERT_TRUE(c.clock->Step());
    ASSERT_TRUE(events.WaitFor(DISPID_NullingCompleted, 1));
    ASSERT_TRUE(PollingEnds(c.Engine()));
    {
        std::lock_guard<std::mutex> lock(nulled->mutex);
        // The second byte carries a different single bit in each command: 02, 08, 10, 40 and 80.
        EXPECT_EQ(nulled->commands, (std::vector<std::string>{"0 940200", "2500 940800", "5000 941000",
                                                              "7500 944000", "10000 948000"}));
    }
    const auto completed = events.EventsOf(DISPID_NullingCompleted);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].args[0].lVal, S_OK);
    EXPECT_EQ(com::Utf16ToUtf8(completed[0].args[1].bstrVal), "Nulling Completed with success.");
    // Five pauses of 2500 ms, one after each channel including the last.
    EXPECT_EQ(c.clock->Now(), 12500u);
}

TEST(Engine, SimulatorNullingTakesTwoAndAHalfSecondsAndCompletesBeforeItReturns) {
    Mta mta;
    SimulatorDriver s;
    EventRecorder events;
    events.Advise(s.driver.probedrive.Get());
    // The elapsed time is measured from here because connecting may already have moved the clock.
    const std::uint64_t start = s.clock->Now();
    // The clock is left unstepped on purpose. This nulling pauses on the calling thread, so a
    // stepped clock would hold the test itself with nobody left to step it.
    ASSERT_EQ(s.driver.probedrive->DoNulling(), S_OK);
    const auto completed = events.EventsOf(DISPID_NullingCompleted);
    ASSERT_EQ(completed.size(), 1u);
    // The event arrives on the caller's own thread, which is why the events can be read above
    // without waiting.
    EXPECT_EQ(completed[0].thread, std::this_thread::get_id());
    EXPECT_EQ(completed[0].args[0].lVal, S_OK);
    EXPECT_EQ(s.clock->Now() - start, 2500u);
    EXPECT_FALSE(s.driver.Context().CurrentEngine()->IsPolling());
}

// A step that keeps failing: the finite sequences (ORL zero 0, calibration 1, loop-back
// reference 2, nulling 5) give up after five in a row with one ModuleError (the nulling with
// NullingCompleted too); the acquisitions (ORL 3, power 4) go on and raise one ModuleError per
// run of failures. Only the simulator's engine runs the loop-back reference (a module refuses it).
TEST(Engine, FailingStepsEndTheFiniteSequencesAndAreReportedOncePerRun) {
    // The module's B0 and B6 set-up commands, and ORL zeros and references for every wavelength.
    const auto orlSetUp = [](ConnectedDriver& c) {
        c.module->On({0xB0}, [](const Bytes&) { return Reply{}; });
        c.module->On({0xB6}, [](const Bytes&) { return Reply{}; });
        // The lock is held to the end of the lambda, so a script must not call this while it holds
        // SharedValues.
        std::lock_guard<std::mutex> lock(c.State().SharedValues);
        c.State().OrlZeros = {-40.0f, -41.0f, -42.0f};
        c.State().OrlReferences = {30.0f, 31.0f, 32.0f};
    };
    // Reads 1, 2 fail, 3 works, 4, 5 fail, 6 works: two runs of failures.
    // (The module copies its handlers for each call: the count lives outside.)
    const auto twoRuns = [](std::function<bool()> fail, std::function<Bytes(const Bytes&)> good) {
        // The count sits behind a shared pointer, so copies of the handler go on with one count
        // instead of each starting from zero.
        return [fail, good, count = std::make_shared<int>(0)](const Bytes& command) {
            const int n = ++*count;
            // Neither run reaches five failures in a row. The successes at 3 and 6 separate the
            // runs and give the two value events, while reads 1-2 and 4-5 give one ModuleError
            // each.
            if (fail() && (n == 1 || n == 2 || n == 4 || n == 5)) return Reply{{}, LINK_E_TIMEOUT};
            return Reply{good(command)};
        };
    };
    struct Case {
        const char* what;
        std::function<void(ConnectedDriver&, std::function<bool()>)> script;   // the argument: fail now?
        bool simulatedEngine;
        std::function<HRESULT(ConnectedDriver&, AcquisitionEngine&)> start;
        // Five ticks give a finite sequence its five failed attempts. Six ticks take an
        // acquisition through reads 1 to 6.
        int ticks;
        std::size_t moduleErrors;
        bool ends;               // else it keeps polling and raises `readings`
        DISPID readings;
        std::size_t nullingCompleted;
    } cases[] = {
        {"0: ORL zero whose reads fail",
         [](ConnectedDriver& c, std::function<bool()> fail) {
             c.module->On({0xB0}, [](const Bytes&) { return Reply{}; });
             c.module->On({0xB8}, [](const Bytes&) { return Reply{}; });
             c.module->On({0xB9}, [fail](const Bytes&) {
                 return fail() ? Reply{{}, LINK_E_TIMEOUT} : Reply{FloatsReply({-50.0f})};
             });
         },
         false, [](ConnectedDriver& c, AcquisitionEngine&) { return c.driver.As<IOrl7740>()->DoZero(); }, 5, 1, true,
         0, 0},
        {"1: ORL calibration whose reads fail",
         [orlSetUp](ConnectedDriver& c, std::function<bool()> fail) {
             orlSetUp(c);
             c.module->On({0xB7}, [fail](const Bytes&) {
                 return fail() ? Reply{{}, LINK_E_TIMEOUT} : Reply{FloatsReply({2.0f, 3.1f})};
             });
         },
         false, [](ConnectedDriver& c, AcquisitionEngine&) { return c.driver.As<IOrl7740>()->Calibrate(); }, 5, 1,
         true, 0, 0},
        {"2: simulator's loop-back reference whose reads fail",
         [](ConnectedDriver& c, std::function<bool()> fail) {
             // There is no set-up command to script here, because the simulated engine sends just
             // the readings.
             c.module->On({0xB7}, [fail](const Bytes&) {
                 return fail() ? Reply{{}, LINK_E_HANGUP} : Reply{FloatsReply({2.0f, 3.1f})};
             });
         },
         true,
         [](ConnectedDriver&, AcquisitionEngine& engine) {
             engine.SelectSequence(2);
             engine.RunSelectedSequence();
             return S_OK;
         },
         5, 1, true, 0, 0},
        {"3: ORL acquisition, two runs of failures",
         [orlSetUp, twoRuns](ConnectedDriver& c, std::function<bool()> fail) {
             orlSetUp(c);
             c.module->On({0xB7}, twoRuns(fail, [](const Bytes&) { return FloatsReply({-45.0f, 0.5f}); }));
         },
         false,
         [](ConnectedDriver& c, AcquisitionEngine&) { return c.driver.probedrive->put_ModuleRunningMode(OrlMeter); }, 6,
         2, false, DISPID_OrlValue, 0},
        {"4: power acquisition, two runs of failures",
         [twoRuns](ConnectedDriver& c, std::function<bool()> fail) {
             c.module->On({0x90}, [](const Bytes&) { return Reply{}; });
             c.module->On({0x95}, [](const Bytes&) { return Reply{}; });
             c.module->On({0x96}, twoRuns(fail, [](const Bytes& command) {
                 return MaskReplyOf(command, 1, [](Bytes& r) { PutFloat(r, 1e-4f); });
             }));
         },
         false,
         [](ConnectedDriver& c, AcquisitionEngine&) { return c.driver.probedrive->put_ModuleRunningMode(PowerMeter); },
         6, 2, false, DISPID_PowerMeterValue, 0},
        {"5: nulling whose second channel fails",
         [](ConnectedDriver& c, std::function<bool()> fail) {
             // The first channel must succeed, since it is nulled by the start itself, which has
             // to return S_OK. The second channel is then tried on each of the five ticks and
             // fails each time.
             c.module->On({0x94, 0x02}, [](const Bytes&) { return Reply{}; });
             c.module->On({0x94, 0x08}, [fail](const Bytes&) { return fail() ? Reply{{}, LINK_E_HANGUP} : Reply{}; });
         },
         false, [](ConnectedDriver& c, AcquisitionEngine&) { return c.driver.probedrive->DoNulling(); }, 5, 1, true, 0,
         1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Mta mta;
        ConnectedDriver c;
        EventRecorder events;
        events.Advise(c.driver.probedrive.Get());
        // The predicate is constantly true, so whether a given call fails is decided by the script
        // alone.
        k.script(c, [] { return true; });
        c.clock->SetStepped(true);
        auto engine = EngineOf(k.simulatedEngine, c);
        ASSERT_EQ(k.start(c, *engine), S_OK);
        for (int tick = 0; tick < k.ticks; ++tick) ASSERT_TRUE(c.clock->Step());
        if (k.ends) {
            ASSERT_TRUE(PollingEnds(*engine));
        } else {
            ASSERT_TRUE(c.clock->WaitForPause()) << "still polling";
            // The events are raised on the polling thread, so the second value is awaited before
            // the errors are counted.
            ASSERT_TRUE(events.WaitFor(k.readings, 2));
        }
        const auto errors = events.EventsOf(DISPID_ModuleError);
        // The check is an ASSERT because errors[0] is used next. Each case expects at least one
        // error, so the index is valid once this holds.
        ASSERT_EQ(errors.size(), k.moduleErrors);
        EXPECT_TRUE(errors[0].args[0].lVal == LINK_E_TIMEOUT || errors[0].args[0].lVal == LINK_E_HANGUP);
        EXPECT_GT(SysStringLen(errors[0].args[2].bstrVal), 0u) << "the failure's text";
        const auto nulling = events.EventsOf(DISPID_NullingCompleted);
        ASSERT_EQ(nulling.size(), k.nullingCompleted);
        if (!nulling.empty()) { EXPECT_EQ(nulling[0].args[0].lVal, LINK_E_HANGUP); }
        // The acquisitions are still polling here, so they are asked to stop before the driver
        // goes out of scope.
        c.driver.probedrive->put_ModuleRunningMode(SleepMode);
    }
}

TEST(Engine, ContinuousReadingKeepsTheLastPowerAndOutlivesAFailedReading) {
    Mta mta;
    ConnectedDriver c;
    // The answers run on the polling thread: their state is theirs.
    const auto reads = std::make_shared<std::atomic<int>>(0);
    c.timeline.On({0x90});
    c.timeline.On({0x95});
    c.timeline.On({0x96}, [reads](const Bytes& command) {
        const int n = ++*reads;
        // Reading n answers n times 1e-6, so the stored power tells which reading it came from.
        return MaskReplyOf(command, 1, [n](Bytes& r) { PutFloat(r, 1e-6f * static_cast<float>(n)); });
    });
    const auto failNext = std::make_shared<std::atomic<bool>>(true);
    // This takes the place of the timeline's answer to 95. exchange hands out true a single time,
    // so the first 95 fails and the later ones work.
    c.module->On({0x95}, [failNext](const Bytes&) {
        if (failNext->exchange(false)) return Reply{{}, LINK_E_HANGUP};
        return Reply{};
    });
    c.clock->SetStepped(true);
    auto engineering = c.driver.As<IEngineering>();
    ASSERT_EQ(engineering->AutoPowerMeasurment(1.31e-6, VARIANT_TRUE), S_OK);
    ASSERT_TRUE(c.clock->Step());   // the pause after the failed reading (500 ms)
    ASSERT_TRUE(c.clock->Step());   // the reading's 350 ms
    ASSERT_TRUE(c.clock->WaitForPause());
    // Two steps but three pauses: a pause is recorded when it begins, and the thread is being held
    // in the third. The 500 follows the failure, the first 350 belongs to the reading that worked,
    // and the last to the reading now under way.
    EXPECT_EQ(c.clock->Pauses(), (std::vector<std::uint32_t>{500, 350, 350}));
    double last = 0;
    ASSERT_EQ(engineering->get_LastPowerMeasurment(&last), S_OK);
    EXPECT_EQ(last, static_cast<double>(1e-6f));
    EXPECT_EQ(FloatAt(c.module->SentWithCode({0x90}).at(0), 3), 1.31e-6f);
    ASSERT_EQ(engineering->AutoPowerMeasurment(1.31e-6, VARIANT_FALSE), S_OK);
    // The stop came while the second reading was in its 350 ms. The thread does not drop that
    // reading but completes it and then leaves, unlike the stepped acquisition in sleep mode,
    // which ends without reading.
    ASSERT_TRUE(c.clock->Step());
    ASSERT_TRUE(PollingEnds(c.Engine()));
    EXPECT_EQ(reads->load(), 2) << "the reading under way ends, then the thread";
}

TEST(Engine, TheSimulatorReadsPowerWithoutSteppingAnySequence) {
    Mta mta;
    SimulatorDriver s;
    // A fixed source replaces the random numbers, so the simulated power can be compared bit for
    // bit.
    s.driver.Context().Random().SetSourceForTesting([] { return 1000; });
    auto engineering = s.driver.As<IEngineering>();
    s.clock->SetStepped(true);
    ASSERT_EQ(engineering->AutoPowerMeasurment(1.55e-6, VARIANT_TRUE), S_OK);
    ASSERT_TRUE(s.clock->Step());
    ASSERT_TRUE(s.clock->WaitForPause());
    double last = 0;
    ASSERT_EQ(engineering->get_LastPowerMeasurment(&last), S_OK);
    // float32(1000 * float32(4.5777764e-8)) = 0x38400180
    EXPECT_EQ(BitsOf(static_cast<float>(last)), 0x38400180u);
    // One step passes the first 350 and the thread is held in the second, so the 200 was recorded
    // before the clock was stepped.
    EXPECT_EQ(s.clock->Pauses(), (std::vector<std::uint32_t>{200, 350, 350}));
    ASSERT_EQ(engineering->AutoPowerMeasurment(1.55e-6, VARIANT_FALSE), S_OK);
    // Polling has already been switched off, so letting the clock run freely lets the held thread
    // finish its reading and leave.
    s.clock->Release();
    ASSERT_TRUE(PollingEnds(*s.driver.Context().CurrentEngine()));
}

}  // namespace
