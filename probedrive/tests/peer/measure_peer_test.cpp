// The measurements end to end: the driver through the real serial link to the handheld peer on a
// pseudo-terminal, which answers the measurement, Bisweep and debug commands from its scenario.
// The driver's pauses pass at once; the line's pace is the peer's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "measure_support.h"
#include "peer_support.h"
#include "synthetic.h"
#include "time_limit.h"

using namespace pdtest;

namespace {

// GoogleTest owns the environment and sets it up before the first test of the program. It is
// registered while the program's static objects are initialised, because it has to be in place
// before the tests are run.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PeerRegistryEnvironment);

// A driver with the real link components and pauses that pass at once, connected to the peer.
struct PeerDriver {
    // A constructor cannot use ASSERT, which returns from the function, so a failed connection is
    // recorded here and the test carries on.
    explicit PeerDriver(Handheld& handheld) {
        driver.Context().Services().createComponent = {};
        // The pause still answers false once the cancel event is set, so a loop that pauses
        // between steps learns that it was cancelled.
        driver.Context().Services().pause = [](std::uint32_t, sys::Event& cancel) { return !cancel.IsSet(); };
        EXPECT_EQ(driver.InitializeAndWait(handheld.InitText(115200, ",Sync")), 2);
        // The connected driver's threads share these values, so they are changed under the lock.
        // The two wavelengths decide how many zeros DoZero stores.
        std::lock_guard<std::mutex> lock(driver.State().SharedValues);
        driver.State().SingleModeWavelengths = {1.31e-6f, 1.55e-6f};
        driver.State().OrlZeroDone = driver.State().OrlReferenceDone = true;
    }
    Driver driver;
};

// The reply repeats the query's 16-bit mask ahead of the value: the query 96 02 00 is answered
// with the mask 0x0002 and then a float.
Bytes Echo(std::uint16_t mask, Bytes value) {
    Bytes b;
    b.reserve(2 + value.size());
    PutWord(b, mask);
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

bool Contains(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

// Each reply is scripted first, then the calls are made through the COM interfaces, and at the end
// the payloads the handheld received are compared. This checks both directions: the values that
// came back and the bytes that went out.
TEST(MeasurePeer, TheMeasurementCommandsTravelToTheHandheldAndItsValuesComeBack) {
    WithinTimeLimit([] {
        Mta mta;
        std::vector<std::string> rules = ConnectionRules();
        const std::vector<std::string> more = {
            Rule({0xB9}, FloatsReply({-50.0f})),
            Rule({0xB7}, FloatsReply({0.25f, 3.1f})),
            Rule({0x96, 0x02, 0x00}, Echo(0x0002, FloatsReply({1e-4f}))),
            Rule({0x84, 0x04, 0x00}, Echo(0x0004, FloatsReply({1.55e-6f}))),
            Rule({0x8B, 0x04, 0x00}, Echo(0x0004, {1})),
            Rule({0x8D, 0x04, 0x00}, Echo(0x0004, {0})),
            Rule({0xFD, 0x81, 0x20, 0x00}, Echo(0x0020, {1})),
            Rule({0xFD, 0x85, 0x04, 0x00}, Echo(0x0004, FloatsReply({2e-5f}))),
            Rule({0xA0}, {0x01}),
        };
        rules.insert(rules.end(), more.begin(), more.end());
        // The handheld is declared before the driver, so the driver is destroyed first, while its
        // line still has a peer.
        Handheld handheld(Scenario(115200, rules), 211);
        PeerDriver p(handheld);
        EventRecorder events;
        events.Advise(p.driver.probedrive.Get());

        // The ORL zero over the two wavelengths.
        ASSERT_EQ(p.driver.As<IOrl7740>()->DoZero(), S_OK);
        // DoZero returns before the measurement is over; the zeros are complete only when the
        // engine no longer polls.
        ASSERT_TRUE(WaitUntil([&] { return !p.driver.Context().CurrentEngine()->IsPolling(); }));
        {
            std::lock_guard<std::mutex> lock(p.driver.State().SharedValues);
            // One rule answers the b9 query for both wavelengths, so the same -50 is stored twice.
            EXPECT_EQ(p.driver.State().OrlZeros, (std::vector<float>{-50.0f, -50.0f}));
        }
        // Power values as events, until the sleep mode.
        ASSERT_EQ(p.driver.probedrive->put_ModuleRunningMode(PowerMeter), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_PowerMeterValue, 3));
        ASSERT_EQ(p.driver.probedrive->put_ModuleRunningMode(SleepMode), S_OK);
        // The float is widened to double, and 1e-4f widened is not the double 1e-4, so the
        // expected value takes the same route.
        EXPECT_EQ(events.EventsOf(DISPID_PowerMeterValue)[0].args[0].dblVal, static_cast<double>(1e-4f));
        ASSERT_TRUE(WaitUntil([&] { return !p.driver.Context().CurrentEngine()->IsPolling(); }));

        auto source = p.driver.As<ISource7740>();
        // Each value expected below is the opposite of what the variable held before the call
        // (false, then true, false, true), so a getter that leaves it untouched fails the test.
        VARIANT_BOOL on = VARIANT_FALSE;
        ASSERT_EQ(source->get_Enable(SingleMode, 1, &on), S_OK);
        EXPECT_EQ(on, VARIANT_TRUE);
        ASSERT_EQ(source->get_AutoCorrection(SingleMode, &on), S_OK);
        EXPECT_EQ(on, VARIANT_FALSE);
        ASSERT_EQ(source->get_DitherState(MultiMode, &on), S_OK);
        EXPECT_EQ(on, VARIANT_TRUE);
        double reference = 0;
        ASSERT_EQ(source->get_AutoWavelengthReference(SingleMode, &reference), S_OK);
        EXPECT_EQ(reference, static_cast<double>(2e-5f));
        ASSERT_EQ(source->put_DitherState(SingleMode, VARIANT_TRUE), S_OK);
        ASSERT_EQ(source->put_AutoWavelengthState(SingleMode, VARIANT_FALSE), S_OK);
        LONG state = 0;
        ASSERT_EQ(p.driver.As<ITalkSet7740>()->get_CommunicationState(&state), S_OK);
        EXPECT_EQ(state, -1);
        auto engineering = p.driver.As<IEngineering>();
        ASSERT_EQ(engineering->ActivateBeeper(3, 1000.0, 2000.0, 0.5, 0.5, 3), S_OK);
        ASSERT_EQ(engineering->TestTalkSet(1), S_OK);
        {
            // The references are written straight into the state, one for each wavelength, instead
            // of being measured.
            std::lock_guard<std::mutex> lock(p.driver.State().SharedValues);
            p.driver.State().OrlReferences = {0.03f, 0.04f};
        }
        double orl = 0, sensitivity = 0;
        ASSERT_EQ(engineering->ReadOrl(1.55e-6, &orl, &sensitivity), S_OK);
        // This is the first float of the b7 reply. 0.25 is exact in both float and double, so it
        // can be compared for equality.
        EXPECT_EQ(orl, 0.25);

        // Commands are not answered: the handheld's report of the last one may still be coming.
        ASSERT_TRUE(handheld.peer.WaitFor([](const std::string& e) {
            return peer::PeerProcess::Field(e, "payload") == "a90100";
        }));
        const auto commands = handheld.Received(1);
        const auto queries = handheld.Received(2);
        for (const char* c : {"b8", "950200", "900200", "fd80040001", "fd82040000", "a90100", "b40080", "b6"})
            EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const std::string& s) {
                // Searching backwards from position 0 can match only at the start, so a command
                // may carry more bytes than the text listed. The queries below must match whole.
                return s.rfind(c, 0) == 0;
            })) << c;
        // The first argument travels as one byte (03), the four doubles as floats, and the last
        // argument as a word, low byte first (0300).
        EXPECT_TRUE(Contains(commands, "a603" + HexBytes(FloatsReply({1000.0f, 2000.0f, 0.5f, 0.5f})) + "0300"));
        for (const char* q : {"b9", "960200", "840400", "8b0400", "8d0400", "fd812000", "fd850400", "a0", "b7"})
            EXPECT_TRUE(Contains(queries, q)) << q;
    });
}

// The replies are computed from a fibre with known properties, so the results of the sweep can be
// checked against the values that went in.
TEST(MeasurePeer, ASynchronousBisweepAndTheDebugBufferThroughTheLine) {
    WithinTimeLimit([] {
        Mta mta;
        using dispersion::testing::Sellmeier;
        const Sellmeier fibre = Sellmeier::FromLambda0(1.312e-6, 85.0, 1.4682, 1.55e-6);
        const std::vector<double> three = {1.31e-6, 1.55e-6, 1.625e-6};
        const auto m = dispersion::testing::Measure(fibre, 12000.0, three, three);
        Bytes header, entries, list;
        // The header is eleven words, five floats and two words: 22 + 20 + 4 = 46 bytes. Its third
        // float is the mean group delay of the synthetic measurement.
        for (std::uint16_t w : {2024, 5, 3, 15, 10, 30, 0, 1, 3, 1, 1}) PutWord(header, w);
        for (float v : {21.0f, 22.0f, m.meanGroupDelay, 0.0f, 0.0f}) PutFloat(header, v);
        PutWord(header, 0);
        PutWord(header, 0);
        for (std::uint16_t direction : {0, 1}) {
            const auto& points = direction == 0 ? m.a : m.b;
            for (int i = 0; i < points.count; ++i) {
                // A record is ten floats and four words, 48 bytes. The delay comes last among the
                // floats, and the third word gives the direction; both directions go into one
                // list, so that word tells their records apart.
                for (float v : {points.wavelength[i], points.wavelength[i], 0.f, 0.f, 0.f, 0.f, 1e-3f, 0.f, 0.f,
                                points.delay[i]})
                    PutFloat(list, v);
                // A braced list in a range-for needs a single element type, hence the casts beside
                // direction.
                for (std::uint16_t w : {std::uint16_t{1}, std::uint16_t{1}, direction, std::uint16_t{0}}) PutWord(list, w);
            }
        }
        PutList(entries, list);
        Bytes buffer;
        for (std::uint32_t v = 1; v <= 7; ++v) PutDword(buffer, v * 1000);
        std::vector<std::string> rules = ConnectionRules();
        rules.push_back(Rule({0xFC, 0x96}, header));
        rules.push_back(Rule({0xFC, 0x93}, entries));
        // The match is by prefix, so a request is answered whatever bytes follow ffff85.
        rules.push_back("{\"match\": \"ffff85\", \"prefix\": true, \"u32_slice\": \"" + HexBytes(buffer) + "\"}");
        Handheld handheld(Scenario(115200, rules), 212);
        PeerDriver p(handheld);
        auto engineering = p.driver.As<IEngineering>();
        double lambda0 = 0, slope0 = 0, length = 0, cd = 0;
        ASSERT_EQ(engineering->DoSynchroneBisweep(SingleMode, &lambda0, &slope0, &length, &cd), S_OK);
        // The tolerance is relative: 0.0002 of 1312 nm is about 0.26 nm. The slope may be off by
        // 0.2 % and the length by 0.1 %.
        EXPECT_NEAR(lambda0, fibre.Lambda0(), 2e-4 * fibre.Lambda0());
        EXPECT_NEAR(slope0, fibre.Slope0(), 2e-3 * fibre.Slope0());
        EXPECT_NEAR(length, 12000.0, 12.0);
        const auto commands = handheld.Received(1);
        // With fewer than two commands the index size() - 2 would wrap round, so the test stops
        // here instead.
        ASSERT_GE(commands.size(), 2u);
        // Only the first 16 bytes (32 hex digits) are compared.
        EXPECT_EQ(commands[commands.size() - 2].substr(0, 32), "fc900000030003000100010000000000");
        EXPECT_EQ(commands.back(), "fc92");

        ASSERT_EQ(engineering->StartBisweepDebug(400), S_OK);
        // Nothing answers this command, so its report is awaited before the list of received
        // commands is read.
        EXPECT_TRUE(handheld.peer.WaitFor([](const std::string& e) {
            return peer::PeerProcess::Field(e, "payload") == "6411";
        }));
        EXPECT_EQ(handheld.Received(1).back(), "6411");
        // The count follows ffff87 as four bytes, low byte first: 400 is 0x190, sent as 90 01 00
        // 00.
        EXPECT_EQ(handheld.Received(1).at(handheld.Received(1).size() - 2), "ffff8790010000");
        // mkdtemp writes the folder's name over the X's, so this must be a writable array.
        char dir[] = "/tmp/probedrive-peer-debug-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        const std::string path = std::string(dir) + "/debug.txt";
        ASSERT_EQ(engineering->SaveBisweepDebugDatas(400, 7, com::Bstr::FromUtf8(path)), S_OK);
        std::ifstream file(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Seven values of four digits, each with its separator, make 35 characters.
        EXPECT_EQ(text.substr(0, 35), "1000\t2000\t3000\t4000\t5000\t6000\t7000\n");
        // Every value is followed by one tab or newline, so 400 values give 400 separators: 57
        // full rows of seven, and one value left over.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\t') + std::count(text.begin(), text.end(), '\n'), 400);
        std::filesystem::remove_all(dir);
    });
}

}  // namespace
