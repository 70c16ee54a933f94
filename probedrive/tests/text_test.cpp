// The initialisation text, module versions and the text helpers of the driver.
#include <gtest/gtest.h>

#include <optional>

#include "Text.h"
#include "driver_support.h"

using namespace pdtest;

namespace {

// Checks through tables how the driver reads its initialisation text and how the helpers split
// text and compare versions. Each row of the initialisation table becomes a test of its own with a
// new driver on a fake module, whose state, events and recorded actions are compared with the row.
// A refused text is checked for having changed nothing; an accepted one is followed until its
// completion event. The helper tests need no driver and call the functions directly.
struct InitCase {
    const char* name;
    const char16_t* text;   // null: a null BSTR
    HRESULT hr;
    EInitializationMode mode;
    std::array<USHORT, 4> numbers;
    LONG comPort;
    // An index, not a baud rate: the rows pair 0 with 9600, 1 with 57600 and 2 with 115200.
    LONG workingSpeed;
    bool synchronous;
};

// Expected wherever a text does not give all four numbers, the serial port and simulator rows
// included.
constexpr std::array<USHORT, 4> kDefaultNumbers{0, 0, 1, 0};

// The object starts as made (USB, COM1, 115200); a refused text leaves all of it and makes no
// instrument.
const InitCase kInitCases[] = {
    {"EmptyTextKeepsTheModeAndIsAsynchronous", u"", S_OK, ModuleOLTS, kDefaultNumbers, 1, 2, false},
    {"NullTextCountsAsEmpty", nullptr, S_OK, ModuleOLTS, kDefaultNumbers, 1, 2, false},
    {"ModeWordsMatchWithCase", u"simulator", S_OK, ModuleOLTS, kDefaultNumbers, 1, 2, false},
    {"SimulatorAlone", u"SIMULATOR", S_OK, Simulator, kDefaultNumbers, 1, 2, false},
    {"SyncCountsOnlyWithRs232", u"SIMULATOR:COM1,9600,Sync", S_OK, Simulator, kDefaultNumbers, 1, 2, false},
    {"SimulatorWinsOverRs232", u"RS232:COM2,57600 SIMULATOR", S_OK, Simulator, kDefaultNumbers, 1, 2, false},
    {"QuorvelWithFourNumbers", u"QUORVEL:1,2,3,4", S_OK, ModuleOLTS, {1, 2, 3, 4}, 1, 2, false},
    {"QuorvelWithThreeNumbersKeepsTheDefaults", u"QUORVEL:1,2,3", S_OK, ModuleOLTS, kDefaultNumbers, 1, 2, false},
    {"Rs232Com7At115200", u"RS232:COM7,115200", S_OK, RS_232, kDefaultNumbers, 7, 2, false},
    {"Rs232Com255At57600", u"RS232:COM255,57600", S_OK, RS_232, kDefaultNumbers, 255, 1, false},
    {"Rs232SinglePortItemKeepsTheRate", u"RS232:COM2", S_OK, RS_232, kDefaultNumbers, 2, 2, false},
    {"Rs232WithSyncAt9600", u"RS232:COM1,9600,Sync", S_OK, RS_232, kDefaultNumbers, 1, 0, true},
    {"Rs232WithUpperCaseSync", u"RS232:COM3,115200,SYNC", S_OK, RS_232, kDefaultNumbers, 3, 2, true},
    {"Rs232WithoutItems", u"RS232", S_OK, RS_232, kDefaultNumbers, 1, 2, false},
    {"BlanksBeforeTheItemsAreRefused", u"RS232: COM2, 57600", E_INVALIDARG, ModuleOLTS, kDefaultNumbers, 1, 2, false},
    {"Com0IsRefused", u"RS232:COM0,9600", E_INVALIDARG, ModuleOLTS, kDefaultNumbers, 1, 2, false},
    {"Com256IsRefused", u"RS232:COM256,9600", E_INVALIDARG, ModuleOLTS, kDefaultNumbers, 1, 2, false},
    {"ALeadingZeroIsRefused", u"RS232:COM01,9600", E_INVALIDARG, ModuleOLTS, kDefaultNumbers, 1, 2, false},
    {"AnotherPortNameIsRefused", u"RS232:LPT1,9600", E_INVALIDARG, ModuleOLTS, kDefaultNumbers, 1, 2, false},
    {"AnUnknownRateIsRefused", u"RS232:COM1,38400", E_INVALIDARG, ModuleOLTS, kDefaultNumbers, 1, 2, false},
    {"ARateWithTextIsRefused", u"RS232:COM1,9600baud", E_INVALIDARG, ModuleOLTS, kDefaultNumbers, 1, 2, false},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InitCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class InitializationText : public ::testing::TestWithParam<InitCase> {};

TEST_P(InitializationText, SetsModeNumbersPortAndSpeed) {
    const InitCase& c = GetParam();
    Mta mta;
    Driver driver(std::make_shared<FakeModule>());
    EventRecorder events;
    // Subscribed before Initialize, because a synchronous initialisation raises its event inside
    // that call.
    events.Advise(driver.probedrive.Get());

    // Keeps a null BSTR apart from an empty one, which the first two rows test separately.
    com::Bstr text = c.text ? com::Bstr(std::u16string_view(c.text)) : com::Bstr();
    const HRESULT hr = driver.probedrive->Initialize(text);
    EXPECT_EQ(hr, c.hr);
    EInitializationMode mode{};
    driver.probedrive->get_InitializationMode(&mode);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(driver.State().ComPort, c.comPort);
    EXPECT_EQ(driver.State().WorkingSpeed, c.workingSpeed);
    // Branches on the expected result, not the returned one. A refused text has no instrument to
    // ask for numbers and no completion to wait for, so the case ends here.
    if (FAILED(c.hr)) {
        LONG state = -1;
        driver.As<IModuleIdentity>()->GetState(&state);
        EXPECT_EQ(state, 0) << "a refused text makes no instrument";
        EXPECT_TRUE(driver.module->Actions().empty());
        return;
    }
    std::array<USHORT, 4> numbers{};
    driver.As<IModuleIdentity>()->GetNumbers(&numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    EXPECT_EQ(numbers, c.numbers);
    // A synchronous initialisation has raised InitCompleted on this thread before returning.
    if (c.synchronous) { ASSERT_EQ(events.EventsOf(DISPID_InitCompleted).size(), 1u); }
    // The wait has to follow the synchronous check above: once it has returned, an event raised
    // late by another thread would look the same.
    ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 1));
    const auto completed = events.EventsOf(DISPID_InitCompleted);
    ASSERT_EQ(completed.size(), 1u);
    // Compares two truths, so it works both ways: a synchronous event must come on this thread, an
    // asynchronous one must not.
    EXPECT_EQ(completed[0].thread == std::this_thread::get_id(), c.synchronous);
    EXPECT_EQ(completed[0].args[0].lVal, S_OK);
    if (c.mode == RS_232) {
        // The connection opened the port at the working speed and stored it as the start speed.
        const auto actions = driver.module->Actions();
        // Stops the test before actions[0] would read from an empty list.
        ASSERT_FALSE(actions.empty());
        // The speed appears as its index: RS232:COM255,57600 gives "open COM255 speed 1".
        EXPECT_EQ(actions[0], "open COM" + std::to_string(c.comPort) + " speed " + std::to_string(c.workingSpeed));
        EXPECT_EQ(driver.State().InitSpeed, c.workingSpeed);
    }
}

// The row's name becomes part of the test name, so it must be unique in the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Driver, InitializationText, ::testing::ValuesIn(kInitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// This is not the usual ordering of versions. 0.1.30 exceeds 0.2.18 because 30 is greater than 18,
// although 1 is less than 2; a comparison that stopped at the first difference would say no. A
// list with fewer than four parts exceeds nothing.
TEST(VersionPartExceeds, ComparesEachOfTheFirstThreePartsOnItsOwn) {
    using V = std::vector<std::int32_t>;
    const struct {
        V a, b;
        bool exceeds;
    } cases[] = {
        {{1, 0, 0, 0}, {0, 2, 18, 0}, true},
        {{0, 1, 30, 0}, {0, 2, 18, 0}, true},   // part 2 alone is greater
        {{0, 3, 0, 0}, {0, 2, 18, 0}, true},
        {{0, 1, 19, 0}, {0, 2, 18, 0}, true},
        {{0, 2, 18, 5}, {0, 2, 18, 0}, false},  // part 3 is never compared
        {{0, 2, 18, 0}, {0, 2, 18, 0}, false},
        {{0, 2, 17, 9}, {0, 2, 18, 0}, false},
        {{1, 0, 0}, {0, 2, 18, 0}, false},      // a list of three parts
        {{}, {0, 2, 18, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(probedrive::VersionPartExceeds(c.a, c.b), c.exceeds);
}

TEST(ModuleVersion, FourNumbersAfterTheLetterVOfTheFirstWordAndZeroForEachMissingPart) {
    using V = std::vector<std::int32_t>;
    const struct {
        const char* text;
        V numbers;
    } cases[] = {
        {"ABv1.2.3.4", {1, 2, 3, 4}},
        {"HLTv0.3.0.0 2010-03-15", {0, 3, 0, 0}},
        {"ABv1.2", {1, 2, 0, 0}},
        {"ABv1..2.3", {1, 2, 3, 0}},   // empty pieces drop out
        {"AB 1.2.3.4", {0, 0, 0, 0}},  // no letter v in the first word
        {"v1.2.3.4", {0, 0, 0, 0}},    // nothing before the v: the numbers are the first piece
        {"", {0, 0, 0, 0}},
        {"ABvx.y", {0, 0, 0, 0}},
    };
    // The text is added to the message because the rows have no names.
    for (const auto& c : cases) EXPECT_EQ(probedrive::ParseVersionNumbers(c.text), c.numbers) << c.text;
}

// Delimiters at the start, at the end or in a row add nothing, so a piece's index counts only the
// non-empty ones. Text made of delimiters alone gives an empty list, just as empty text does, and
// callers must allow for having no first piece.
TEST(Tokenize, DelimiterRunsLeaveNoEmptyPiece) {
    using probedrive::Tokenize;
    using S = std::vector<std::string>;
    // Only the delimiter passed in splits: the comma stays inside "COM1,9600" for a second call to
    // divide.
    EXPECT_EQ(Tokenize(":", "RS232::COM1,9600:"), (S{"RS232", "COM1,9600"}));
    EXPECT_EQ(Tokenize(",", ",,a,,b,"), (S{"a", "b"}));
    EXPECT_EQ(Tokenize(":", ":::"), S{});
    EXPECT_EQ(Tokenize(":", ""), S{});
}

}  // namespace
