// The engineering measurements on a scripted module: the ORL zero and reference procedures
// (their eight-command set-up, their waits, their values, the source switched off on every exit),
// the single ORL and insertion-loss readings, the beeper and the talk-set test.
#include <gtest/gtest.h>

#include "measure_support.h"

using namespace pdtest;

namespace {

// Takes the array over through Attach, so each out array is passed here once and not used by the
// caller afterwards. The elements must be doubles, because SafeArrayGetElement copies a whole
// element into a double.
std::vector<double> DoublesIn(SAFEARRAY* array) {
    com::SafeArray owned = com::SafeArray::Attach(array);
    // Stays -1 if the bound cannot be read, which gives an empty vector; an array of three has the
    // upper bound 2 and gives 2 + 1 = 3 values. The lower bound is taken as 0.
    LONG upper = -1;
    SafeArrayGetUBound(array, 1, &upper);
    std::vector<double> values(static_cast<std::size_t>(upper + 1));
    for (LONG i = 0; i <= upper; ++i) SafeArrayGetElement(array, &i, &values[static_cast<std::size_t>(i)]);
    return values;
}

// Every command of the procedures answered; B9 and B7 with the readings given, one after the
// other.
void ScriptProcedures(ConnectedDriver& c, std::vector<float> readings, int failAtReading = -1) {
    for (Bytes code : {Bytes{0x8A}, Bytes{0x85}, Bytes{0xFD, 0x80}, Bytes{0x8C}, Bytes{0xFD, 0x82}, Bytes{0x83},
                       Bytes{0xB0}, Bytes{0xB4}, Bytes{0xB8}, Bytes{0xB6}})
        c.timeline.On(code);
    // Shared by the B9 and B7 handlers, which hold copies of the pointer: a reading taken by
    // either one moves both on to the next.
    auto next = std::make_shared<std::size_t>(0);
    const auto read = [readings, next, failAtReading](bool two) {
        return [readings, next, failAtReading, two](const Bytes&) {
            const std::size_t i = (*next)++;
            // The index has already advanced, so a failed reading uses up its place in the list.
            // The default of -1 matches no index.
            if (static_cast<int>(i) == failAtReading) return Bytes{};   // a short reply
            // Running out of readings throws from at(), so a test must script as many as its calls
            // will take. B7 answers with a second float, 3.1, which ReadOrl hands out as the
            // sensitivity.
            return two ? FloatsReply({readings.at(i), 3.1f}) : FloatsReply({readings.at(i)});
        };
    };
    c.timeline.On({0xB9}, read(false));
    c.timeline.On({0xB7}, read(true));
}

// An entry is a time, a space and the code in hex; the part after the first space is kept. With no
// space, npos + 1 wraps to 0 and the entire entry stays.
std::vector<std::string> CodesWithoutTimes(Timeline& timeline) {
    std::vector<std::string> codes;
    for (const std::string& e : timeline.Entries()) codes.push_back(e.substr(e.find(' ') + 1));
    return codes;
}

// The two 8a commands differ only in their data, 8a040000 for off and 8a040001 for on, so the
// codes alone do not show the state of the source.
const std::vector<std::string> kSetUp = {"8a", "85", "fd80", "8c", "fd82", "83", "8a"};

TEST(OrlProcedures, TheZeroSetsUpTheSourceAtEachWavelengthAndReadsAfter750Ms) {
    Mta mta;
    ConnectedDriver c;
    ScriptProcedures(c, {-50.0f, -51.0f, -52.0f});
    SAFEARRAY* zeros = nullptr;
    ASSERT_EQ(c.driver.As<IEngineering>()->ExecuteOrlZero(&zeros), S_OK);
    EXPECT_EQ(DoublesIn(zeros), (std::vector<double>{-50.0, -51.0, -52.0}));
    std::vector<std::string> expected;
    for (int w = 0; w < 3; ++w) {
        expected.insert(expected.end(), kSetUp.begin(), kSetUp.end());
        // With the seven set-up codes this makes 12 commands a wavelength, 36 in all. The closing
        // 8a switches the source off before the next wavelength is set up.
        for (const char* code : {"b0", "b4", "b8", "b9", "8a"}) expected.push_back(code);
    }
    EXPECT_EQ(CodesWithoutTimes(c.timeline), expected);
    EXPECT_EQ(c.clock->Pauses(), (std::vector<std::uint32_t>{500, 750, 500, 750, 500, 750}));
    // The source set-up of port A, in order; B0 with zero 0.0 and reference 1.0; B4 0x8000.
    const auto sent = c.module->Sent();
    EXPECT_EQ(HexBytes(sent[0]), "8a040000");
    EXPECT_EQ(HexBytes(sent[1]), "85040001");
    EXPECT_EQ(HexBytes(sent[2]), "fd80040001");
    EXPECT_EQ(HexBytes(sent[3]), "8c040000");
    EXPECT_EQ(HexBytes(sent[4]), "fd82040000");
    EXPECT_EQ(FloatAt(sent[5], 3), 1.31e-6f);
    EXPECT_EQ(HexBytes(sent[6]), "8a040001");
    EXPECT_EQ(FloatAt(sent[7], 7), 0.0f);
    EXPECT_EQ(FloatAt(sent[7], 11), 1.0f);
    EXPECT_EQ(HexBytes(sent[8]), "b40080");
    EXPECT_TRUE(c.State().OrlZeroDone);
}

TEST(OrlProcedures, TheReferenceIsTheStandardOneOverTheReading) {
    // float32(0x3D0AC0DE / float32(0.5)) = 0x3d8ac0de (0.06775068); a reading of 0.0 gives the
    // constant itself, 0x3d0ac0de.
    Mta mta;
    ConnectedDriver c({1.31e-6f, 1.55e-6f});
    {
        // The lock ends with the block, before the member runs and can need it itself.
        std::lock_guard<std::mutex> lock(c.State().SharedValues);
        c.State().OrlZeros = {-50.0f, -51.0f};
    }
    ScriptProcedures(c, {0.5f, 0.0f});
    SAFEARRAY* references = nullptr;
    ASSERT_EQ(c.driver.As<IEngineering>()->ExecuteOrlReference(&references), S_OK);
    const auto values = DoublesIn(references);
    ASSERT_EQ(values.size(), 2u);
    // Dividing by 0.5 doubles the value, which adds one to the exponent: 0x3d0ac0de + 0x00800000 =
    // 0x3d8ac0de. The bits are compared so that a different rounding shows.
    EXPECT_EQ(BitsOf(static_cast<float>(values[0])), 0x3d8ac0deu);
    EXPECT_EQ(BitsOf(static_cast<float>(values[1])), 0x3d0ac0deu);
    EXPECT_EQ(FloatAt(c.module->SentWithCode({0xB0}).at(1), 7), -51.0f) << "the wavelength's zero";
    EXPECT_TRUE(c.State().OrlReferenceDone);
}

// A failure once the source is on still switches it off, and is the member's result.
TEST(OrlProcedures, AFailureInTheMiddleStillSwitchesTheSourceOff) {
    Mta mta;
    struct Case {
        const char* what;
        bool reference;
    } cases[] = {{"zero", false}, {"reference", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConnectedDriver c({1.31e-6f, 1.55e-6f});
        {
            std::lock_guard<std::mutex> lock(c.State().SharedValues);
            c.State().OrlZeros = {-50.0f, -51.0f};
        }
        // Index 1 is the second wavelength's reading, so the first wavelength has gone through and
        // the source is on again when the short reply comes.
        ScriptProcedures(c, {0.5f, 0.5f}, /*failAtReading=*/1);
        SAFEARRAY* values = nullptr;
        auto engineering = c.driver.As<IEngineering>();
        const HRESULT hr = k.reference ? engineering->ExecuteOrlReference(&values) : engineering->ExecuteOrlZero(&values);
        EXPECT_EQ(hr, probedrive::E_MODULE_ERROR) << "the short reply";
        // The value already read for the first wavelength is not handed out: a failed procedure
        // leaves no partial array.
        EXPECT_EQ(values, nullptr);
        EXPECT_EQ(HexBytes(c.module->Sent().back()), "8a040000");
        EXPECT_EQ(CodesWithoutTimes(c.timeline).back(), "8a");
    }
    // A reference without one zero per wavelength fails before any source command.
    ConnectedDriver c({1.31e-6f, 1.55e-6f});
    ScriptProcedures(c, {});
    SAFEARRAY* values = nullptr;
    EXPECT_EQ(c.driver.As<IEngineering>()->ExecuteOrlReference(&values), probedrive::E_MODULE_ERROR);
    EXPECT_TRUE(c.timeline.Entries().empty());
}

TEST(EngineeringReadings, OrlAndInsertionLossReadings) {
    Mta mta;
    ConnectedDriver c({1.31e-6f, 1.55e-6f});
    {
        std::lock_guard<std::mutex> lock(c.State().SharedValues);
        c.State().OrlZeros = {-50.0f, -51.0f};
        c.State().OrlReferences = {0.03f, 0.04f};
        c.State().OrlZeroDone = c.State().OrlReferenceDone = true;
    }
    ScriptProcedures(c, {0.25f});
    auto engineering = c.driver.As<IEngineering>();
    double orl = 0, sensitivity = 7;
    // A wavelength the module does not offer is not measured.
    EXPECT_EQ(engineering->ReadOrl(1.49e-6, &orl, &sensitivity), probedrive::E_WAVELENGTH_INVALID);
    EXPECT_TRUE(c.module->Sent().empty());
    ASSERT_EQ(engineering->ReadOrl(1.55e-6, &orl, &sensitivity), S_OK);
    EXPECT_EQ(orl, 0.25);
    EXPECT_EQ(sensitivity, static_cast<double>(3.1f));
    // A single reading sends none of the source set-up and ends with B7, not with the B9 of the
    // procedures.
    EXPECT_EQ(CodesWithoutTimes(c.timeline), (std::vector<std::string>{"b0", "b4", "b6", "b7"}));
    EXPECT_EQ(FloatAt(c.module->SentWithCode({0xB0}).at(0), 11), 0.04f) << "the reference of 1.55e-6";
    EXPECT_EQ(c.clock->Pauses(), (std::vector<std::uint32_t>{1000}));

    // Insertion loss: a failed reading is the member's result and stores nothing.
    float power = 2e-3f;
    // The 0x96 handler holds power and fail by reference, so changing them later changes its next
    // reply without scripting it anew.
    bool fail = true;
    c.module->On({0x90}, [](const Bytes&) { return Reply{}; });
    c.module->On({0x95}, [](const Bytes&) { return Reply{}; });
    c.module->On({0x96}, [&](const Bytes& command) {
        if (fail) return Reply{{}, LINK_E_TIMEOUT};
        return Reply{MaskReplyOf(command, 1, [&](Bytes& r) { PutFloat(r, power); })};
    });
    double value = -1;
    EXPECT_EQ(engineering->IlManualReference(1.55e-6, &value), LINK_E_TIMEOUT);
    EXPECT_EQ(c.State().IlReference, 1.0);
    fail = false;
    ASSERT_EQ(engineering->IlManualReference(1.55e-6, &value), S_OK);
    EXPECT_EQ(value, static_cast<double>(2e-3f));
    ASSERT_EQ(engineering->IlManualMeasurement(1.55e-6, &value), S_OK);
    // The same power measured against the reference just stored, 2e-3 over 2e-3, gives a ratio of
    // 1.
    EXPECT_EQ(value, 1.0);
    fail = true;
    value = -1;
    EXPECT_EQ(engineering->IlManualMeasurement(1.55e-6, &value), LINK_E_TIMEOUT);
    EXPECT_EQ(value, -1) << "nothing written";
}

TEST(EngineeringReadings, BeeperTalkSetTestAndNullingOfTheSelectedSensor) {
    Mta mta;
    ConnectedDriver c;
    for (std::uint8_t code : {0xA6, 0xA9, 0x94}) c.module->On({code}, [](const Bytes&) { return Reply{}; });
    auto engineering = c.driver.As<IEngineering>();
    ASSERT_EQ(engineering->ActivateBeeper(3, 1000.0, 2000.0, 0.5, 0.5, 3), S_OK);
    ASSERT_EQ(engineering->TestTalkSet(1), S_OK);
    c.State().SetSelectedSensor(SensorMonitor, MultiMode);
    ASSERT_EQ(engineering->DoNullingOnSelectedSensor(), S_OK);
    const auto sent = c.module->Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The expected frame holds the first argument as one byte, the four doubles narrowed to
    // floats, then the last argument as a word.
    Bytes beeper = {0xA6, 0x03};
    for (float v : {1000.0f, 2000.0f, 0.5f, 0.5f}) PutFloat(beeper, v);
    PutWord(beeper, 3);
    EXPECT_EQ(sent[0], beeper);
    EXPECT_EQ(HexBytes(sent[1]), "a90100");
    // The channel is a bit in a word sent low byte first: bit 7 is 0x0080, which goes out as 80
    // 00.
    EXPECT_EQ(HexBytes(sent[2]), "948000") << "the multimode monitor, channel 7";
    EXPECT_EQ(c.clock->Pauses(), (std::vector<std::uint32_t>{2500}));
}

TEST(EngineeringReadings, TheSimulatorAnswersTheReadingsAndProceduresItself) {
    Mta mta;
    SimulatorDriver s;
    s.driver.Context().Random().SetSourceForTesting([] { return 1000; });
    auto engineering = s.driver.As<IEngineering>();
    double orl = 0, sensitivity = 7;
    ASSERT_EQ(engineering->ReadOrl(1.55e-6, &orl, &sensitivity), S_OK);
    EXPECT_EQ(BitsOf(static_cast<float>(orl)), 0x38400180u);   // float32(1000 * float32(4.5777764e-8))
    EXPECT_EQ(sensitivity, 7.0) << "left as the caller passed it";
    {
        std::lock_guard<std::mutex> lock(s.driver.State().SharedValues);
        // One stored zero is enough here: the simulator hands back the stored list instead of
        // measuring a new one.
        s.driver.State().OrlZeros = {-42.0f};
    }
    const std::uint64_t before = s.clock->Now();
    SAFEARRAY* zeros = nullptr;
    ASSERT_EQ(engineering->ExecuteOrlZero(&zeros), S_OK);
    EXPECT_EQ(DoublesIn(zeros), (std::vector<double>{-42.0}));
    EXPECT_EQ(s.clock->Now() - before, 1000u);
    SAFEARRAY *w = nullptr, *z = nullptr, *r = nullptr;
    ASSERT_EQ(engineering->ReadOrlZerosAndReferences(&w, &z, &r), S_OK);
    // Only the zeros were put into the state, so the wavelengths and references come back as empty
    // arrays, and the call still succeeds.
    EXPECT_TRUE(DoublesIn(w).empty());
    EXPECT_EQ(DoublesIn(z), (std::vector<double>{-42.0}));
    EXPECT_TRUE(DoublesIn(r).empty());
}

}  // namespace
