// The measurement faces on a scripted module: the ORL meter's wavelength window, the refusal of
// list indexes beyond a port's list and of power references of 0 W, what each member sends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "measure_support.h"

using namespace pdtest;

namespace {

// Each row gets a new driver with the same four-entry list, asks for one wavelength and reads back
// the entry in force. The tolerance is on the distance to an entry: 1.55e-6 + 0.5e-8 lies 5e-9
// from entry 1 and is taken, 1.55e-6 + 2e-8 lies 2e-8 away and is refused.
TEST(OrlMeter, AWavelengthIsSelectedWithin1e8MetresAndTheLastMatchWins) {
    Mta mta;
    struct Case {
        const char* what;
        double wavelength;
        HRESULT expected;
        // Index into the list given to the driver. In the refused row it is the entry chosen
        // before the call, which is entry 0 on a new driver.
        LONG selected;
    } cases[] = {
        {"1.55e-6 exactly", 1.55e-6, S_OK, 1},
        {"0.5e-8 above", 1.55e-6 + 0.5e-8, S_OK, 1},
        {"2e-8 above: refused, the earlier choice stays", 1.55e-6 + 2e-8, probedrive::E_WAVELENGTH_INVALID, 0},
        {"1.31e-6 less 0.9e-8", 1.31e-6 - 0.9e-8, S_OK, 0},
        {"a duplicate entry: the last one", 1.625e-6, S_OK, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new driver for each row, so that no row starts from the choice of the one before.
        // Entries 2 and 3 are equal on purpose, for the duplicate row.
        ConnectedDriver c({1.31e-6f, 1.55e-6f, 1.625e-6f, 1.625e-6f});
        auto orl = c.driver.As<IOrl7740>();
        // Empties this thread's error object, so that the check after the call sees only what
        // put_wavelength itself left.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(orl->put_wavelength(k.wavelength), k.expected);
        EXPECT_FALSE(TakeErrorInfo().present) << "answered without error information";
        double chosen = 0;
        ASSERT_EQ(orl->get_wavelength(&chosen), S_OK);
        // Compared with the list entry widened from float, not with the wavelength asked for: the
        // driver answers the module's own value, and 1.55e-6f as a double is not equal to 1.55e-6.
        EXPECT_EQ(chosen, static_cast<double>(c.State().SingleModeWavelengths[static_cast<std::size_t>(k.selected)]));
        // Both members work on the list the driver already holds, so choosing and reading back
        // send the module nothing.
        EXPECT_TRUE(c.module->Sent().empty());
    }
    // With an empty list no entry can be near enough, so even a usual wavelength gets the same
    // refusal.
    ConnectedDriver empty(std::vector<float>{});
    EXPECT_EQ(empty.driver.As<IOrl7740>()->put_wavelength(1.55e-6), probedrive::E_WAVELENGTH_INVALID);
}

// Scripts the sources of port A: wavelength 1.55e-6 selected and on, two modulations, the
// second selected and on.
void ScriptSources(FakeModule& module) {
    // Makes a handler that answers a command with one float for one masked port. The value is
    // captured by copy because the module keeps the handler after this function has returned.
    const auto oneFloat = [](float v) {
        return [v](const Bytes& command) { return Reply{MaskReplyOf(command, 1, [v](Bytes& r) { PutFloat(r, v); })}; };
    };
    const auto oneByte = [](std::uint8_t v) {
        return [v](const Bytes& command) { return Reply{MaskReplyOf(command, 1, [v](Bytes& r) { r.push_back(v); })}; };
    };
    // The wavelength and the modulation selected now come from 0x84 and 0x89, their on states from
    // 0x8B and 0x86. Both selections match index 1 of their lists, so index 1 reads as on.
    module.On({0x84}, oneFloat(1.55e-6f));
    module.On({0x8B}, oneByte(1));
    module.On({0x89}, oneFloat(270.0f));
    module.On({0x86}, oneByte(1));
    // The modulation list is asked from the module, unlike the wavelength list. Its entry 1, 270,
    // equals the answer to 0x89 above.
    module.On({0x87}, [](const Bytes& command) {
        return Reply{MaskReplyOf(command, 1, [](Bytes& r) { PutList(r, FloatsReply({0.0f, 270.0f})); })};
    });
    // The four setters get an empty reply, which the driver takes as success.
    for (std::uint8_t code : {0x83, 0x85, 0x88, 0x8A}) module.On({code}, [](const Bytes&) { return Reply{}; });
}

// Keeps only the first byte of each message, in the order sent, so the tests can compare which
// commands went out without their masks and values.
std::vector<std::string> Codes(FakeModule& module) {
    std::vector<std::string> codes;
    for (const Bytes& m : module.Sent()) codes.push_back(Hex(m.at(0)));
    return codes;
}

// Wavelength indexes are checked against the list the driver holds, so a bad one sends nothing.
// Modulation indexes need the module's list, so 0x87 goes out before the refusal, but nothing that
// reads or changes a setting follows it.
TEST(Sources, ListIndexesBeyondTheListAreRefusedBeforeTheMembersCommands) {
    Mta mta;
    struct Case {
        const char* what;
        std::function<HRESULT(ISource7740*, LONG, VARIANT_BOOL*)> call;
        std::vector<std::string> sentForIndex1;   // with index 1 (valid)
        std::vector<std::string> sentWhenRefused;
        // The put rows do not write the value, so for them this is just the VARIANT_FALSE it
        // starts with.
        VARIANT_BOOL answerForIndex1;
    } cases[] = {
        {"get_Enable", [](ISource7740* s, LONG i, VARIANT_BOOL* v) { return s->get_Enable(SingleMode, i, v); },
         {"84", "8b"}, {}, VARIANT_TRUE},
        {"put_Enable", [](ISource7740* s, LONG i, VARIANT_BOOL*) { return s->put_Enable(SingleMode, i, VARIANT_TRUE); },
         {"83", "8a"}, {}, VARIANT_FALSE},
        {"get_EnableModulation",
         [](ISource7740* s, LONG i, VARIANT_BOOL* v) { return s->get_EnableModulation(SingleMode, i, v); },
         {"87", "89", "86"}, {"87"}, VARIANT_TRUE},
        {"put_EnableModulation",
         [](ISource7740* s, LONG i, VARIANT_BOOL*) { return s->put_EnableModulation(SingleMode, i, VARIANT_FALSE); },
         {"87", "88", "85"}, {"87"}, VARIANT_FALSE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConnectedDriver c({1.31e-6f, 1.55e-6f});
        ScriptSources(*c.module);
        auto source = c.driver.As<ISource7740>();
        // Both lists have two entries: 2 is the first index past the end, -1 the first below the
        // start, and 1000000 is far outside.
        for (LONG index : {-1, 2, 1000000}) {
            VARIANT_BOOL value = VARIANT_FALSE;
            c.module->ClearSent();
            EXPECT_EQ(k.call(source.Get(), index, &value), E_INVALIDARG) << index;
            EXPECT_EQ(Codes(*c.module), k.sentWhenRefused) << index;
        }
        // The valid call comes on the driver that has just refused three times, which also shows
        // that a refusal leaves it usable.
        c.module->ClearSent();
        VARIANT_BOOL value = VARIANT_FALSE;
        EXPECT_EQ(k.call(source.Get(), 1, &value), S_OK);
        EXPECT_EQ(Codes(*c.module), k.sentForIndex1);
        EXPECT_EQ(value, k.answerForIndex1);
    }
}

TEST(Sources, EnableStatesCompareTheSourcesWavelengthInSinglePrecision) {
    Mta mta;
    ConnectedDriver c({1.31e-6f, 1.55e-6f});
    ScriptSources(*c.module);
    auto source = c.driver.As<ISource7740>();
    // Starts as true, so the false expected from the first call must have been written by it.
    VARIANT_BOOL on = VARIANT_TRUE;
    // Index 0 (1.31e-6) is not the current wavelength: false, and the enable state is not read.
    ASSERT_EQ(source->get_Enable(SingleMode, 0, &on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(Codes(*c.module), (std::vector<std::string>{"84"}));
    // The nominal wavelength is narrowed as the setter sends it: 1.55e-6 as a double matches.
    for (auto [nominal, expected] : {std::pair{1.55e-6, VARIANT_TRUE}, std::pair{1.31e-6, VARIANT_FALSE}}) {
        // Only 0x84 goes out for either nominal wavelength: this member answers from the
        // comparison alone, where get_Enable with a matching index goes on to 0x8B.
        c.module->ClearSent();
        ASSERT_EQ(source->get_EnableNominalWavelength(SingleMode, nominal, &on), S_OK);
        EXPECT_EQ(on, expected) << nominal;
        EXPECT_EQ(Codes(*c.module), (std::vector<std::string>{"84"}));
    }
    c.module->ClearSent();
    // The nominal wavelength is sent as given and needs no list entry, so this works although the
    // multimode list is empty. Two commands follow: 0x83 selects the wavelength, then 0x8A
    // switches the source on.
    ASSERT_EQ(source->put_EnableNominalWavelength(MultiMode, 1.55e-6, VARIANT_TRUE), S_OK);
    const auto sent = c.module->Sent();
    ASSERT_EQ(sent.size(), 2u);
    // The first three bytes are the code and the two mask bytes. The float after them is compared
    // as a number, from offset 3.
    EXPECT_EQ(HexBytes(Bytes(sent[0].begin(), sent[0].begin() + 3)), "832000") << "port B's mask";
    EXPECT_EQ(FloatAt(sent[0], 3), 1.55e-6f);
    EXPECT_EQ(HexBytes(sent[1]), "8a200001");
    // The multimode list is empty: an empty array, not none.
    com::SafeArray list;
    ASSERT_EQ(source->ListOfWavelengths(MultiMode, &list), S_OK);
    ASSERT_NE(list.Get(), nullptr);
    // Starts at 0, so the -1 below must come from the array: with a lower bound of 0, an upper
    // bound of -1 means no elements.
    LONG upper = 0;
    SafeArrayGetUBound(list.Get(), 1, &upper);
    EXPECT_EQ(upper, -1);
}

TEST(PowerMeter, AReferenceOf0WOrOneNotFiniteIsRefusedOutsideTheSimulator) {
    Mta mta;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // Put into the driver's state as the last power read; 0.0 stands for no reading yet.
        double lastPower;
        std::function<HRESULT(IPowerMeter7740*)> call;
        HRESULT module, simulator;
    } cases[] = {
        {"put_reference 0.0", 1e-3, [](IPowerMeter7740* m) { return m->put_reference(0.0); }, E_INVALIDARG, S_OK},
        {"put_reference NaN", 1e-3, [nan](IPowerMeter7740* m) { return m->put_reference(nan); }, E_INVALIDARG, S_OK},
        {"put_reference infinity", 1e-3, [inf](IPowerMeter7740* m) { return m->put_reference(inf); }, E_INVALIDARG, S_OK},
        {"TakeReference before any reading", 0.0,
         [](IPowerMeter7740* m) { double r = 0; return m->TakeReference(&r); }, E_INVALIDARG, S_OK},
        {"TakeReference of a NaN reading", nan,
         [](IPowerMeter7740* m) { double r = 0; return m->TakeReference(&r); }, E_INVALIDARG, S_OK},
        {"put_ReferenceState TRUE with no reference", 1e-3,
         [](IPowerMeter7740* m) { return m->put_ReferenceState(VARIANT_TRUE); }, E_INVALIDARG, S_OK},
        {"TakeReference of a reading", 2e-3,
         [](IPowerMeter7740* m) { double r = 0; return m->TakeReference(&r); }, S_OK, S_OK},
    };
    for (const Case& k : cases) {
        // Each row runs on two new drivers, one per mode, so that a reference taken in one run
        // cannot reach the next.
        for (bool simulator : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (simulator ? " (simulator)" : " (module)"));
            Driver driver;
            // The mode alone lifts the refusals; neither driver is initialised in this test.
            if (simulator) driver.probedrive->put_InitializationMode(Simulator);
            {
                // The last power is shared state and is written under its mutex. The block ends
                // the lock before any meter member runs, since a std::mutex must not be locked
                // twice by one thread.
                std::lock_guard<std::mutex> lock(driver.State().SharedValues);
                driver.State().LastPower = k.lastPower;
            }
            auto meter = driver.As<IPowerMeter7740>();
            const HRESULT expected = simulator ? k.simulator : k.module;
            EXPECT_EQ(k.call(meter.Get()), expected);
            // Start values that differ from what a refusal must leave, false and 0.0, so that
            // getters which wrote nothing would show.
            VARIANT_BOOL active = VARIANT_TRUE;
            double reference = -1;
            meter->get_ReferenceState(&active);
            meter->get_reference(&reference);
            if (FAILED(expected)) {
                EXPECT_EQ(active, VARIANT_FALSE) << "nothing changed";
                EXPECT_EQ(reference, 0.0);
            }
            // Picks the rows whose name begins with TakeReference. A successful take both stores
            // the last power as the reference and switches the reference on.
            if (std::string(k.what).rfind("TakeReference", 0) == 0 && SUCCEEDED(expected)) {
                EXPECT_EQ(active, VARIANT_TRUE);
                // Compared as bits because the simulator accepts a NaN reading as reference, and
                // NaN is not equal to itself.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(reference), std::bit_cast<std::uint64_t>(k.lastPower));
            }
        }
    }
}

TEST(TalkSet, VolumeStateAndSearchTravelAsTheirBytes) {
    Mta mta;
    ConnectedDriver c;
    c.module->On({0xA5}, [](const Bytes&) { return Reply{}; });
    c.module->On({0xA1}, [](const Bytes&) { return Reply{}; });
    std::uint8_t state = 2;
    // Captured by reference, so that the loop further down changes the module's answer by
    // assigning to state.
    c.module->On({0xA0}, [&](const Bytes&) { return Reply{{state}}; });
    auto talk = c.driver.As<ITalkSet7740>();
    LONG level = -5;
    EXPECT_EQ(talk->get_VoiceVolume(&level), E_NOTIMPL) << "no command reads it, none was sent";
    ASSERT_EQ(talk->put_VoiceVolume(7), S_OK);
    // After a put the getter answers the level last set, which it could not do before.
    ASSERT_EQ(talk->get_VoiceVolume(&level), S_OK);
    EXPECT_EQ(level, 7);
    // The level goes out divided by ten: 7 becomes 0.7f, whose bits 0x3F333333 travel low byte
    // first as 33 33 33 3f.
    EXPECT_EQ(HexBytes(c.module->SentWithCode({0xA5}).at(0)), "a5" + Hex(0x33) + Hex(0x33) + Hex(0x33) + Hex(0x3f))
        << "0.7 as a float";
    ASSERT_EQ(talk->Seek(), S_OK);
    ASSERT_EQ(talk->End(), S_OK);
    // Seek and End share one command and differ in its second byte, 1 to start and 0 to stop.
    EXPECT_EQ(c.module->SentWithCode({0xA1}), (std::vector<Bytes>{{0xA1, 0x01}, {0xA1, 0x00}}));
    // Any answer other than 0 tried here becomes -1, the value of VARIANT_TRUE, rather than the
    // byte itself. The 5 set before each call shows that the member wrote its answer.
    for (auto [byte, expected] : {std::pair<std::uint8_t, LONG>{2, -1}, {1, -1}, {0, 0}}) {
        state = byte;
        LONG communication = 5;
        ASSERT_EQ(talk->get_CommunicationState(&communication), S_OK);
        EXPECT_EQ(communication, expected) << int(byte);
    }
    auto vfl = c.driver.As<IVfl7740>();
    c.module->On({0x8A}, [](const Bytes&) { return Reply{}; });
    ASSERT_EQ(vfl->put_Enable(VARIANT_TRUE), S_OK);
    EXPECT_EQ(HexBytes(c.module->SentWithCode({0x8A}).back()), "8a000101") << "the locator's channel 8";
}

}  // namespace
