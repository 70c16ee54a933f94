// The Bisweep: the settings of each fibre mode, what a reference and a start send (FC 90, FC 81),
// the synchronous Bisweep fitted to synthetic delays of the three-term Sellmeier model (ITU-T
// G.650.1, IEC 60793-1-42; synthetic.h of the dispersion tests), and the debug buffer's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>

#include "BisweepDebugFile.h"
#include "BisweepFit.h"
#include "Instrument.h"
#include "dispersion/fit_result.h"
#include "measure_support.h"
#include "synthetic.h"
#include "testsupport/test_child.h"
#include "time_limit.h"

using namespace pdtest;

namespace {

// The fields of an FC 90 sent: seven words, then five loss and five ORL wavelengths.
struct Fc90 {
    // Word 0 is the fibre mode (0 single, 1 multi), words 1 and 2 are 3 in automatic mode and 1 in
    // manual, word 4 is 1 when the dispersion is asked for, and words 5 and 6 describe a
    // reference.
    std::vector<std::uint16_t> words;
    // Active wavelengths are packed to the front of each group; the unused places hold zero.
    std::vector<float> loss, orl;
};

// Starts after the two code bytes. Seven words take offsets 2 to 15, the loss floats begin at 16
// and the ORL floats at 36, so a full message has 56 bytes.
Fc90 DecodeFc90(const Bytes& m) {
    Fc90 f;
    std::size_t at = 2;
    // Words travel low byte first: 03 00 gives 3. The at() calls throw on a message that is too
    // short.
    for (int i = 0; i < 7; ++i, at += 2) f.words.push_back(static_cast<std::uint16_t>(m.at(at) | m.at(at + 1) << 8));
    for (int i = 0; i < 5; ++i, at += 4) f.loss.push_back(FloatAt(m, at));
    for (int i = 0; i < 5; ++i, at += 4) f.orl.push_back(FloatAt(m, at));
    return f;
}

// Gives the set-up and start commands empty replies. FC 96 and FC 93, which fetch the result, are
// left out on purpose: a test either scripts them or sees the time-out.
void ScriptBisweepCommands(FakeModule& module) {
    for (Bytes code : {Bytes{0xFC, 0x90}, Bytes{0xFC, 0x81}, Bytes{0xFC, 0x88}, Bytes{0xFC, 0x92}, Bytes{0xFC, 0x97}})
        module.On(code, [](const Bytes&) { return Reply{}; });
}

// Keeps the sending order, so tests can check the sequence as well as the content. Each message
// must hold at least its two code bytes.
std::vector<std::string> CodesOf(FakeModule& module) {
    std::vector<std::string> codes;
    for (const Bytes& m : module.Sent()) codes.push_back(HexBytes(Bytes(m.begin(), m.begin() + 2)));
    return codes;
}

TEST(BisweepSettings, FlagsOfEachModeAndTheirCodes) {
    Mta mta;
    Driver driver;
    auto bisweep = driver.As<IBisweep7740>();
    // Starts with the other mode, so the test passes only if the getter writes the value.
    EFiberMode active = MultiMode;
    ASSERT_EQ(bisweep->get_ActiveMode(&active), S_OK);
    EXPECT_EQ(active, SingleMode);
    // The cases share one driver and run in order, so a case may rely on an earlier one: the
    // second checks that the first left the multimode alone, and the index set to true at
    // 2000000000 is cleared by the case after it.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<VARIANT_BOOL()> read;
        VARIANT_BOOL expected;
    } cases[] = {
        {"loss flag 2 of the single mode", [&] { bisweep->put_LossWavelengthActive(SingleMode, 2, VARIANT_TRUE); },
         [&] { VARIANT_BOOL v; bisweep->get_LossWavelengthActive(SingleMode, 2, &v); return v; }, VARIANT_TRUE},
        {"... leaves the multimode's index 2", [] {},
         [&] { VARIANT_BOOL v; bisweep->get_LossWavelengthActive(MultiMode, 2, &v); return v; }, VARIANT_FALSE},
        {"an ORL flag set while the multimode is active is the single mode's",
         [&] { bisweep->put_ActiveMode(MultiMode); bisweep->put_OrlWavelengthActive(1, 5); },
         [&] { VARIANT_BOOL v; bisweep->get_OrlWavelengthActive(1, &v); return v; }, VARIANT_TRUE},
        {"a negative index is ignored and reads false", [&] { bisweep->put_LossWavelengthActive(SingleMode, -1, -1); },
         [&] { VARIANT_BOOL v; bisweep->get_LossWavelengthActive(SingleMode, -1, &v); return v; }, VARIANT_FALSE},
        {"any index, however large", [&] { bisweep->put_LossWavelengthActive(MultiMode, 2000000000, -1); },
         [&] { VARIANT_BOOL v; bisweep->get_LossWavelengthActive(MultiMode, 2000000000, &v); return v; }, VARIANT_TRUE},
        {"an index set false again", [&] { bisweep->put_LossWavelengthActive(MultiMode, 2000000000, 0); },
         [&] { VARIANT_BOOL v; bisweep->get_LossWavelengthActive(MultiMode, 2000000000, &v); return v; }, VARIANT_FALSE},
        {"automatic mode is on at first", [] {},
         [&] { VARIANT_BOOL v; bisweep->get_AutomaticMode(SingleMode, &v); return v; }, VARIANT_TRUE},
        {"the dispersion is off at first", [] {},
         [&] { VARIANT_BOOL v; bisweep->get_ChromaticDispertionActive(MultiMode, &v); return v; }, VARIANT_FALSE},
        {"640 only at first", [] {},
         [&] { VARIANT_BOOL v; bisweep->get_Bisweep640CompatiblityOnly(MultiMode, &v); return v; }, VARIANT_TRUE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The change runs first and its result is ignored; only the value read back afterwards
        // decides the case.
        k.change();
        EXPECT_EQ(k.read(), k.expected);
    }
    EXPECT_EQ(bisweep->get_LossWavelengthActive(SingleMode, 0, nullptr), E_POINTER);
    EXPECT_EQ(bisweep->Start(SingleMode), E_NOTIMPL);
}

TEST(BisweepSequences, Fc90CarriesTheCodesAndFiveWavelengthsOfEachGroup) {
    Mta mta;
    // The flags are indexes into this list: loss flags 1 and 4 select 1.383 and 1.625 µm, which
    // are sent in places 0 and 1, followed by three zeros.
    const std::vector<float> six = {1.31e-6f, 1.383e-6f, 1.49e-6f, 1.55e-6f, 1.625e-6f, 1.65e-6f};
    struct Case {
        const char* what;
        std::vector<LONG> lossFlags, orlFlags;
        bool automatic;
        std::vector<float> loss, orl;
    } cases[] = {
        {"six loss wavelengths send the first five", {0, 1, 2, 3, 4, 5}, {}, true,
         {six[0], six[1], six[2], six[3], six[4]}, {0, 0, 0, 0, 0}},
        {"two send two and three zeros; manual mode", {1, 4}, {2}, false, {six[1], six[4], 0, 0, 0}, {six[2], 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new driver for each case, so that flags set by one case do not carry over to the next.
        ConnectedDriver c(six);
        ScriptBisweepCommands(*c.module);
        {
            // The driver shares OrlZeros between threads, so the test takes the same mutex before
            // replacing the list.
            std::lock_guard<std::mutex> lock(c.State().SharedValues);
            // One zero per wavelength, at the same index: ORL flag 2 must bring out -52.
            c.State().OrlZeros = {-50, -51, -52, -53, -54, -55};
        }
        auto bisweep = c.driver.As<IBisweep7740>();
        for (LONG i : k.lossFlags) bisweep->put_LossWavelengthActive(SingleMode, i, VARIANT_TRUE);
        for (LONG i : k.orlFlags) bisweep->put_OrlWavelengthActive(i, VARIANT_TRUE);
        bisweep->put_AutomaticMode(SingleMode, k.automatic ? VARIANT_TRUE : VARIANT_FALSE);
        c.driver.Context().CurrentInstrument()->RunBisweep(false);
        const auto fc90 = c.module->SentWithCode({0xFC, 0x90});
        ASSERT_EQ(fc90.size(), 1u);
        const Fc90 f = DecodeFc90(fc90[0]);
        const std::uint16_t code = k.automatic ? 3 : 1;
        EXPECT_EQ(f.words, (std::vector<std::uint16_t>{0, code, code, 1, 0, 0, 0}));
        EXPECT_EQ(f.loss, k.loss);
        EXPECT_EQ(f.orl, k.orl);
        // -0.0f compares equal to 0.0f, so the comparison above would accept it; the bits show
        // that an unused place is a positive zero.
        for (float zero : f.loss) if (zero == 0.0f) { EXPECT_EQ(BitsOf(zero), 0u); }
        // One FC 81 per ORL-active wavelength with its zero, then the start.
        std::vector<std::string> expected = {"fc90"};
        // The first case has no ORL flags and expects fc90, fc92; the second has one and expects
        // fc90, fc81, fc92.
        for (std::size_t i = 0; i < k.orlFlags.size(); ++i) expected.push_back("fc81");
        expected.push_back("fc92");
        EXPECT_EQ(CodesOf(*c.module), expected);
        for (const Bytes& m : c.module->SentWithCode({0xFC, 0x81})) {
            EXPECT_EQ(HexBytes(Bytes(m.begin() + 2, m.begin() + 4)), "0000");
            // After the code and one word, FC 81 carries the wavelength at offset 4 and its zero
            // at offset 8. Both must come from index 2, not from the flag's position in the list
            // of active ones.
            EXPECT_EQ(FloatAt(m, 4), six[2]);
            EXPECT_EQ(FloatAt(m, 8), -52.0f);
        }
    }
}

TEST(BisweepSequences, ReferencesSendTheirTypeThenAnswerNotImplemented) {
    Mta mta;
    struct Case {
        const char* what;
        std::function<HRESULT(IBisweep7740*)> call;
        // The values expected in words 5 and 6 of FC 90: loop-back gives 1 and 0, side by side
        // gives 2 and 1.
        std::uint16_t type, sideBySide;
        // Loop-back has a start command of its own, while side by side uses the FC 92 that also
        // starts a measurement.
        const char* start;
    } cases[] = {
        {"loop-back", [](IBisweep7740* b) { return b->ReferenceLoopBack(); }, 1, 0, "fc88"},
        {"side by side", [](IBisweep7740* b) { return b->ReferenceSideBySide(); }, 2, 1, "fc92"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConnectedDriver c;
        ScriptBisweepCommands(*c.module);
        auto bisweep = c.driver.As<IBisweep7740>();
        // Makes word 0 come out as 1, which shows that a reference takes the active mode and not a
        // fixed one.
        bisweep->put_ActiveMode(MultiMode);
        // E_NOTIMPL does not mean that nothing happened: both messages have been sent by the time
        // it is returned.
        EXPECT_EQ(k.call(bisweep.Get()), E_NOTIMPL);
        EXPECT_EQ(CodesOf(*c.module), (std::vector<std::string>{"fc90", k.start}));
        const Fc90 f = DecodeFc90(c.module->SentWithCode({0xFC, 0x90}).at(0));
        EXPECT_EQ(f.words, (std::vector<std::uint16_t>{1, 3, 3, 1, 0, k.type, k.sideBySide}));
    }
}

TEST(BisweepSequences, AnOrlWavelengthWithoutAZeroFailsBeforeAnythingIsSent) {
    Mta mta;
    ConnectedDriver c({1.31e-6f, 1.55e-6f});
    ScriptBisweepCommands(*c.module);
    {
        std::lock_guard<std::mutex> lock(c.State().SharedValues);
        // One zero for two wavelengths: index 0 has its value, index 1 has none.
        c.State().OrlZeros = {-50.0f};
    }
    c.driver.As<IBisweep7740>()->put_OrlWavelengthActive(1, VARIANT_TRUE);
    try {
        // Called on the instrument itself and not through the COM interface, so the failure
        // arrives as a DriverError and not as an HRESULT.
        c.driver.Context().CurrentInstrument()->RunBisweep(false);
        ADD_FAILURE() << "no failure";
    } catch (const probedrive::DriverError& e) {
        EXPECT_EQ(e.Code(), probedrive::E_MODULE_ERROR);
    }
    // The list of zeros has to be checked before FC 90 goes out; a later check would leave the
    // module set up for a measurement that never starts.
    EXPECT_TRUE(c.module->Sent().empty());
}

// A Bisweep result of a synthetic fibre: its header (FC 96) and its entries (FC 93).
struct SyntheticResult {
    Bytes header, entries;
};

// Builds the two replies byte by byte in the order the driver reads them. In the header, the third
// of the five floats is the mean group delay.
SyntheticResult ResultOf(const dispersion::testing::Measurement& m) {
    SyntheticResult r;
    for (std::uint16_t w : {2024, 5, 3, 15, 10, 30, 0}) PutWord(r.header, w);
    for (std::uint16_t w : {1, 3, 1, 1}) PutWord(r.header, w);
    for (float v : {21.0f, 22.0f, m.meanGroupDelay, 0.0f, 0.0f}) PutFloat(r.header, v);
    PutWord(r.header, 0);
    PutWord(r.header, 0);
    Bytes list;
    const auto add = [&](const dispersion::testing::Points& p, std::uint16_t direction) {
        for (int i = 0; i < p.count; ++i) {
            // An entry is ten floats and four words, 48 bytes in all: the wavelength fills the
            // first two floats and the delay the last.
            const float values[10] = {p.wavelength[i], p.wavelength[i], 0, 0, 0, 0, 1e-3f, 0, 0, p.delay[i]};
            for (float v : values) PutFloat(list, v);
            // The third word tells the two sets of points apart.
            for (std::uint16_t w : {std::uint16_t{1}, std::uint16_t{1}, direction, std::uint16_t{0}}) PutWord(list, w);
        }
    };
    // The points of m.a are sent as direction 0 and those of m.b as direction 1, all in one list.
    add(m.a, 0);
    add(m.b, 1);
    PutList(r.entries, list);
    return r;
}

struct BisweepOutputs {
    HRESULT hr;
    // Zero at the start, so an output that the call leaves unwritten cannot pass for a fitted
    // value.
    double lambda0 = 0, slope0 = 0, length = 0, cd = 0;
};

BisweepOutputs RunSynchronousBisweep(ConnectedDriver& c, const SyntheticResult& result) {
    ScriptBisweepCommands(*c.module);
    // The handlers stay in the module after this function returns, while the result may be a
    // temporary of the caller, so they capture a copy.
    c.module->On({0xFC, 0x96}, [result](const Bytes&) { return Reply{result.header}; });
    c.module->On({0xFC, 0x93}, [result](const Bytes&) { return Reply{result.entries}; });
    BisweepOutputs out;
    out.hr = c.driver.As<IEngineering>()->DoSynchroneBisweep(SingleMode, &out.lambda0, &out.slope0, &out.length, &out.cd);
    return out;
}

TEST(SynchronousBisweep, RecoversZeroDispersionWavelengthAndSlopeOfASellmeierFibre) {
    Mta mta;
    using dispersion::testing::Sellmeier;
    // Preset 1's group index at 1550 nm, so that the length is the fibre's.
    const Sellmeier fibre = Sellmeier::FromLambda0(1.3165e-6, 88.0, 1.4682, 1.55e-6);
    const double length = 25000.0;
    // Measured in both directions, these give six points, above the minimum of four for a fit.
    const std::vector<double> three = {1.31e-6, 1.55e-6, 1.625e-6};
    const auto m = dispersion::testing::Measure(fibre, length, three, three, 1e-9, -2e-9);
    ConnectedDriver c;
    // Read before the run, because the run raises the time-out for its own duration.
    const std::uint32_t timeoutBefore = c.driver.Context().CurrentInstrument()->GetTimeout();
    const BisweepOutputs out = RunSynchronousBisweep(c, ResultOf(m));
    ASSERT_EQ(out.hr, S_OK);
    // The tolerances of docs/dispersion.md for noise-free synthetic fibres (relative).
    EXPECT_NEAR(out.lambda0, fibre.Lambda0(), 2e-4 * fibre.Lambda0());
    EXPECT_NEAR(out.slope0, fibre.Slope0(), 2e-3 * fibre.Slope0());
    // A relative tolerance: 1e-3 of 25000 allows an error of 25.
    EXPECT_NEAR(out.length, length, 1e-3 * length);
    // The absolute value keeps the tolerance positive even for a negative dispersion; EXPECT_NEAR
    // could never pass with a negative one.
    EXPECT_NEAR(out.cd, fibre.Dispersion(1.55e-6), 1e-2 * std::abs(fibre.Dispersion(1.55e-6)));
    // FC 90 asked for the length and the dispersion, which stay asked for; the 15 s wait was on
    // the clock; the time-out is back.
    EXPECT_EQ(CodesOf(*c.module), (std::vector<std::string>{"fc90", "fc92", "fc96", "fc93"}));
    // Word 4 is 1 here though the test never switched the dispersion on: the synchronous call does
    // that itself.
    EXPECT_EQ(DecodeFc90(c.module->SentWithCode({0xFC, 0x90}).at(0)).words,
              (std::vector<std::uint16_t>{0, 3, 3, 1, 1, 0, 0}));
    // Starts as false, so a true value can only have come from the driver.
    VARIANT_BOOL dispersionActive = VARIANT_FALSE;
    c.driver.As<IBisweep7740>()->get_ChromaticDispertionActive(SingleMode, &dispersionActive);
    EXPECT_EQ(dispersionActive, VARIANT_TRUE);
    // The pause is recorded by the test's clock, so the 15 s can be checked without waiting for
    // them.
    EXPECT_EQ(c.clock->Pauses(), (std::vector<std::uint32_t>{15000}));
    EXPECT_EQ(c.driver.Context().CurrentInstrument()->GetTimeout(), timeoutBefore);
}

TEST(SynchronousBisweep, AFitThatCannotBeComputedGivesTheMarkerNotThePreset) {
    Mta mta;
    using dispersion::testing::Sellmeier;
    const Sellmeier fibre = Sellmeier::FromLambda0(1.3165e-6, 88.0, 1.4682, 1.55e-6);
    // Three points in all: fewer than the four a fit needs.
    const auto m = dispersion::testing::Measure(fibre, 25000.0, {1.31e-6, 1.55e-6}, {1.625e-6});
    ConnectedDriver c;
    // The fit cannot be computed, yet the call succeeds: the caller learns of it from the marker
    // in the outputs, not from the HRESULT.
    const BisweepOutputs out = RunSynchronousBisweep(c, ResultOf(m));
    ASSERT_EQ(out.hr, S_OK);
    const std::uint64_t marker = dispersion::kNotComputedDoubleBits;
    // Comparing bits checks the exact pattern and works even for a NaN, which never equals itself.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(out.lambda0), marker);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(out.slope0), marker);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(out.cd), marker);
    // The length needs no fit, so it is still checked against the fibre's 25000, within 0.1 %.
    EXPECT_NEAR(out.length, 25000.0, 25.0) << "the length the points give";
}

TEST(SynchronousBisweep, AFailureRestoresTheTimeOutAndNeedsAnInstrument) {
    Mta mta;
    ConnectedDriver c;
    ScriptBisweepCommands(*c.module);   // FC 96 has no answer: the line is silent
    const std::uint32_t timeoutBefore = c.driver.Context().CurrentInstrument()->GetTimeout();
    double a = 0, b = 0, l = 0, d = 0;
    // The set-up and start are answered and FC 96 is not, so the failure comes after the time-out
    // was raised, which is the path that has to restore it.
    EXPECT_EQ(c.driver.As<IEngineering>()->DoSynchroneBisweep(MultiMode, &a, &b, &l, &d), LINK_E_TIMEOUT);
    EXPECT_EQ(c.driver.Context().CurrentInstrument()->GetTimeout(), timeoutBefore);
    EFiberMode active = SingleMode;
    c.driver.As<IBisweep7740>()->get_ActiveMode(&active);
    // The mode passed to the call becomes the active one and stays so after the failure.
    EXPECT_EQ(active, MultiMode);

    // A driver that was never connected has no instrument to run the Bisweep on.
    Driver none;
    EXPECT_EQ(none.As<IEngineering>()->DoSynchroneBisweep(SingleMode, &a, &b, &l, &d), E_UNEXPECTED);
}

// The synchronous Bisweep raises the instrument's time-out only once it holds the context lock:
// an EEPROM save that holds the lock meanwhile, with its own raised time-out, gets its time-out
// back before the Bisweep raises it, and the Bisweep gives back the one it found.
TEST(SynchronousBisweep, TheTimeOutComesBackWhenASaveHeldTheLockMeanwhile) {
    // A locking mistake would leave both threads waiting forever; the limit turns that into a
    // failure.
    WithinTimeLimit([] {
        Mta mta;
        ConnectedDriver c;
        ScriptBisweepCommands(*c.module);   // FC 96 has no answer: the Bisweep fails after its start
        // The first promise reports that the save has reached the module, the second lets it go
        // on; together they fix the order of the two calls without relying on timing.
        std::promise<void> saving, release;
        // A shared future can be copied along with the handler that captures it; a plain future
        // can only be moved.
        std::shared_future<void> released = release.get_future().share();
        c.module->On({0xFF, 0xA3}, [&saving, released](const Bytes&) {
            saving.set_value();
            released.wait();
            return Reply{};
        });
        const auto instrument = c.driver.Context().CurrentInstrument();
        // Taken before either call starts, so it is the value both must leave behind.
        const std::uint32_t before = instrument->GetTimeout();
        IEngineering* engineering = c.driver.As<IEngineering>().Get();
        auto save = std::async(std::launch::async, [&] {
            // COM is initialised per thread, so each asynchronous call needs its own Mta.
            Mta inThread;
            return engineering->WrEepromStruct();
        });
        // From here on the save is inside its command and holds the context lock, so the Bisweep
        // started next has to wait.
        saving.get_future().wait();
        auto bisweep = std::async(std::launch::async, [&] {
            Mta inThread;
            double a = 0, b = 0, l = 0, d = 0;
            return engineering->DoSynchroneBisweep(SingleMode, &a, &b, &l, &d);
        });
        // The Bisweep now waits for the lock the save holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release.set_value();
        EXPECT_EQ(save.get(), S_OK);
        EXPECT_EQ(bisweep.get(), LINK_E_TIMEOUT);
        // Had the Bisweep noted the time-out while still waiting for the lock, it would have noted
        // the save's raised value and put that back at the end.
        EXPECT_EQ(instrument->GetTimeout(), before);
    });
}

// A model whose fit fails with a status the library does not give today.
class FailingModel : public dispersion::DispersionModel {
public:
    // Only Compute matters here; the other overrides exist because the base class demands them,
    // and their values are not looked at.
    FailingModel() : DispersionModel(dispersion::kModelKindSellmeier) {}
    dispersion::Status Compute() noexcept override { return dispersion::kStatusBadSetting; }
    double DispersionAt(float) const noexcept override { return 0.0; }
    double DispersionUncertaintyAt(float) const noexcept override { return 0.0; }
    float DelayAt(float) const noexcept override { return 0.0f; }

protected:
    void PrepareData() noexcept override {}
};

TEST(SynchronousBisweep, AFailingFitIsTheModuleErrorErrorDuringBisweep) {
    Mta mta;
    FailingModel model;
    probedrive::FiberRecord record;
    try {
        // Called directly, without a driver or a module, so the empty record is enough: the model
        // fails whatever the data.
        probedrive::FitBisweepRecord(model, record, std::nullopt);
        ADD_FAILURE() << "no failure";
    } catch (const probedrive::DriverError& e) {
        EXPECT_EQ(e.Code(), probedrive::E_MODULE_ERROR);
        com::Bstr text;
        // An assertion and not an expectation, because the next line dereferences the pointer.
        ASSERT_NE(e.Info(), nullptr);
        e.Info()->GetDescription(&text);
        EXPECT_EQ(text.ToUtf8(), "Error during Bisweep.");
    }
}

TEST(BisweepDebugFile, ValuesInColumnsWithTheLastSeparatorKept) {
    struct Case {
        const char* what;
        int columns;
        std::vector<std::uint32_t> values;
        // A separator follows each value: a newline after the last column, a tab otherwise. With
        // two columns, 1 to 5 give two full lines and then "5" with its tab. With zero or negative
        // columns no newline is written.
        const char* text;
    } cases[] = {
        {"five values in two columns", 2, {1, 2, 3, 4, 5}, "1\t2\n3\t4\n5\t"},
        {"a whole number of lines", 2, {7, 4294967295u}, "7\t4294967295\n"},
        {"no columns: one line", 0, {10, 0, 3}, "10\t0\t3\t"},
        {"negative columns: one line", -3, {1}, "1\t"},
        {"nothing", 3, {}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        probedrive::BisweepDebugText text(k.columns);
        Bytes bytes;
        for (auto v : k.values) PutDword(bytes, v);
        // Split unevenly: a value may straddle two slices.
        const std::size_t cut = bytes.size() / 2 + 1;
        // Five values are 20 bytes and are cut at 11, inside the third value, so Append must keep
        // the 3 leftover bytes for the next slice. With no values the cut would be 1, and min
        // brings it back to 0.
        text.Append(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(cut, bytes.size()))));
        if (cut < bytes.size()) text.Append(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end()));
        EXPECT_EQ(text.Text(), k.text);
    }
}

std::string TempFolder() {
    // A writable array, because mkdtemp replaces the X's in place. The caller removes the folder.
    char dir[] = "/tmp/probedrive-debug-XXXXXX";
    EXPECT_NE(::mkdtemp(dir), nullptr);
    return dir;
}

TEST(BisweepDebugFile, FourHundredValuesAreReadIn150150And100AndWrittenInLines) {
    Mta mta;
    ConnectedDriver c;
    std::vector<std::string> slices;
    c.module->On({0xFF, 0xFF, 0x85}, [&](const Bytes& command) {
        std::uint32_t first = 0, count = 0;
        // Both numbers are sent low byte first, so the loop starts at the highest byte: 96 00 00
        // 00 gives 150.
        for (int i = 3; i >= 0; --i) first = first << 8 | command.at(3 + static_cast<std::size_t>(i));
        for (int i = 3; i >= 0; --i) count = count << 8 | command.at(7 + static_cast<std::size_t>(i));
        slices.push_back(std::to_string(first) + "/" + std::to_string(count));
        Bytes list;
        // Each value is its index plus one, so the whole file must count from 1 to 400 and a slice
        // lost, repeated or misplaced would show.
        for (std::uint32_t v = first; v < first + count; ++v) PutDword(list, v + 1);
        Bytes reply;
        PutList(reply, list);
        return Reply{reply};
    });
    const std::string folder = TempFolder();
    // The literal is split after \xa9 because the next letter, b, is a hexadecimal digit and would
    // be read as part of the escape.
    const std::string path = folder + "/d\xc3\xa9" "bogage.txt";   // a name beyond ASCII, as UTF-8
    ASSERT_EQ(c.driver.As<IEngineering>()->SaveBisweepDebugDatas(400, 3, com::Bstr::FromUtf8(path)), S_OK);
    EXPECT_EQ(slices, (std::vector<std::string>{"0/150", "150/150", "300/100"}));
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, 12), "1\t2\t3\n4\t5\t6\n");
    // 400 is 133 lines of three plus one value, so the last value stands alone on its line and
    // ends with a tab.
    EXPECT_EQ(text.substr(text.size() - 5), "\n400\t");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 133);
    // One more than 2 to the power of 24 is refused, as is a negative count below.
    EXPECT_EQ(c.driver.As<IEngineering>()->SaveBisweepDebugDatas(16777217, 3, com::Bstr::FromUtf8(path)), E_INVALIDARG);
    EXPECT_EQ(c.driver.As<IEngineering>()->SaveBisweepDebugDatas(-1, 3, com::Bstr::FromUtf8(path)), E_INVALIDARG);
    // A slice that does not hold its values is refused, and the file is not replaced.
    c.module->On({0xFF, 0xFF, 0x85}, [](const Bytes&) { return Reply{{0x04, 0x00, 1, 2, 3, 4}}; });
    // Two values are asked for and the reply brings the four bytes of only one.
    EXPECT_EQ(c.driver.As<IEngineering>()->SaveBisweepDebugDatas(2, 3, com::Bstr::FromUtf8(path)),
              probedrive::E_MODULE_ERROR);
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), text);
    std::filesystem::remove_all(folder);
}

// Runs without root's powers, which write anything.
TEST(BisweepDebugFile, AFolderThatCannotBeWrittenGivesAFileErrorAndNoFile) {
    // True means that the rest of the test has already run in an unprivileged process, so this one
    // has nothing left to do.
    if (testsupport::RanRestUnprivileged()) return;
    Mta mta;
    SimulatorDriver s;
    const std::string folder = TempFolder();
    // The folder can be read and entered, but no file can be created in it.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string path = folder + "/debug.txt";
    auto engineering = s.driver.As<IEngineering>();
    // Clears what an earlier call may have left, so the error text read below belongs to this
    // call.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(engineering->SaveBisweepDebugDatas(8, 2, com::Bstr::FromUtf8(path)), E_ACCESSDENIED);
    const ErrorSeen error = TakeErrorInfo();
    EXPECT_NE(com::Utf16ToUtf8(error.description).find(path), std::string::npos) << "the text names the file";
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no file, whole or partial";
    // The folder is writable again, so what fails now is the missing subfolder; Win32 code 3 is
    // "path not found".
    EXPECT_EQ(engineering->SaveBisweepDebugDatas(8, 2, com::Bstr::FromUtf8(folder + "/missing/debug.txt")),
              HRESULT_FROM_WIN32(3));
    // The simulator's buffer: its sixteen bytes for each slice.
    ASSERT_EQ(engineering->SaveBisweepDebugDatas(8, 2, com::Bstr::FromUtf8(path)), S_OK);
    std::ifstream file(path, std::ios::binary);
    // Values are read low byte first: the bytes 01 02 03 04 give 67305985. Eight values were asked
    // for, but the sixteen bytes hold four, which fill two lines of two columns.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()),
              "67305985\t16909060\n33620995\t50594050\n");
    std::filesystem::remove_all(folder);
}

}  // namespace
