// Building a cable from a stored cable of the handheld: every value of every fibre in its place
// (values that all differ, so that a swapped argument shows), the job fields, the key named by
// the file name, repeated fibre names, and the failures that must fail the read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes.h"
#include "FiberNames.h"
#include "HandheldFiber.h"
#include "Trace.h"
#include "errorhandling/MethodFrame.h"
#include "handheld_support.h"

using com::ComPtr;
using namespace handheldtest;

namespace {

constexpr LONG kKey = 12;

// A cable of key 12 with fibres of every test type, between fibres that must not be read.
struct EveryType {
    Handheld handheld;
    std::vector<fakedriver::Fiber> fibres;   // the fibres of key 12, in table order

    // The cable of key 3 goes in first, so the cable under test sits at index 1. That index is
    // what the tests expect in GetCable(1) and use in cables.at(1); adding a cable before it would
    // shift both.
    EveryType() {
        handheld.AddCable(3, u"other");
        handheld.AddCable(kKey, u"CABLE-12");
        // The last argument is different for every fibre built here (1 to 6, 8 and 9), so a value
        // taken from the wrong fibre does not match by accident.
        fakedriver::Fiber bisweep = StoredFiber(kKey, u"BI", ETYPE_BISWEEP_TEST, 4);
        // The bits of each kind, valid and requested, in different mixes; bit 1 (power) is not
        // a kind of this test and is not carried over.
        const LONG bits[4][2] = {{2, 2 | 4 | 8}, {4 | 8 | 1, 4}, {8, 2 | 8}, {2 | 4 | 8, 1}};
        // Each row is valid bits, then requested bits. Row 1 has 4, 8 and 1 valid but only 4
        // requested; row 3 has all three kinds valid and requests none of them, only bit 1. A
        // reader that mixed up the two columns would therefore differ in every row.
        for (int k = 0; k < 4; ++k) bisweep.wavelengths.push_back(WavelengthRecord(k, bits[k][0], bits[k][1]));
        // VARIANT_TRUE is -1, while the other bisweep fibre below gets a plain 1, so both non-zero
        // forms of the flag pass through the reader.
        bisweep.isMeasure616 = VARIANT_TRUE;
        fakedriver::Fiber bisweep616 = BisweepFiber(kKey, u"B616", 2, 9);
        bisweep616.testType = ETYPE_Bisweep616_Test;
        bisweep616.isMeasure616 = 1;
        // The list copies the fibres, so every change to bisweep and bisweep616 has to be made
        // before this line. The same copies serve later as the expected values.
        fibres = {StoredFiber(kKey, u"PW", ETYPE_POWER_TEST, 1), StoredFiber(kKey, u"IL", ETYPE_IL_TEST, 2),
                  StoredFiber(kKey, u"ORL", ETYPE_ORL_TEST, 3), bisweep,
                  StoredFiber(kKey, u"R5", ETYPE_RefSideBySide_Test, 5),
                  StoredFiber(kKey, u"R6", ETYPE_RefLoopBack_Test, 6),
                  StoredFiber(kKey, u"R8", ETYPE_Ref616SideBySide_Test, 8), bisweep616};
        // The table is filled in the order PW, X, IL, DEL, ORL, EMPTY, BI, R5, R6, R8, B616. The
        // three extra ones are not added to fibres, so position i in fibres is not the driver's
        // index: IL is 1 here but third in the table.
        for (std::size_t i = 0; i < fibres.size(); ++i) {
            handheld.AddFiber(fibres[i]);
            // Between them: a fibre of another cable, a deleted and an empty one of this cable.
            if (i == 0) handheld.AddFiber(StoredFiber(3, u"X", ETYPE_IL_TEST));
            if (i == 1) handheld.AddFiber(StoredFiber(kKey, u"DEL", ETYPE_IL_TEST), kDeleted);
            if (i == 2) handheld.AddFiber(StoredFiber(kKey, u"EMPTY", ETYPE_IL_TEST), kEmpty | 0x02);
        }
    }
};

// The driver calls that reading fibre j of a test type makes.
std::vector<std::string> FibreCalls(LONG j, const fakedriver::Fiber& f) {
    // Every fibre starts with these two calls, and the test type decides what follows. The three
    // reference types add nothing, while the BI fibre with its four wavelengths comes to six
    // calls.
    std::vector<std::string> calls{"ReadFiber(" + std::to_string(j) + ")", "GetInfoFiber"};
    if (f.testType == ETYPE_BISWEEP_TEST || f.testType == ETYPE_Bisweep616_Test)
        for (std::size_t k = 0; k < f.wavelengths.size(); ++k) calls.push_back("GetFiberWavelengthBisweep(" + std::to_string(k) + ")");
    if (f.testType == ETYPE_IL_TEST) calls.push_back("GetFiberIl");
    if (f.testType == ETYPE_ORL_TEST) calls.push_back("GetFiberOrl");
    if (f.testType == ETYPE_POWER_TEST) calls.push_back("GetFiberPower");
    return calls;
}

TEST(HandheldCable, EveryValueOfEveryTestTypeLandsInItsPlace) {
    fwtest::Com com;
    EveryType data;
    ComPtr<IVuraza640> reader = ConnectedReader(data.handheld);
    // Connecting has already logged calls of its own; without clearing them the exact comparison
    // at the end could not hold.
    fakedriver::ClearLog();
    ComPtr<ICable> cable;
    ASSERT_EQ(ReadCable(reader.Get(), u"12", cable), S_OK);
    const auto tests = FiberTests(cable.Get());
    // Has to be an ASSERT: the loop below indexes data.fibres by the position of the test, and a
    // surplus fibre test would run past its end.
    ASSERT_EQ(tests.size(), data.fibres.size());
    for (std::size_t i = 0; i < tests.size(); ++i) ExpectFiberTest(tests[i].Get(), data.fibres[i], data.fibres[i].id);

    // Exactly these calls, in this order: the cable, each fibre of the key whole, the serial number.
    std::vector<std::string> expected{"GetCable(1)"};
    // Walks the driver's table and not data.fibres, because ReadFiber is logged with the table
    // index. X drops out by its key, the deleted and the empty fibre by their names, since both
    // carry the key of the cable.
    for (const auto& [index, fibre] : data.handheld.fibers) {
        if (fibre.cableKey != kKey || fibre.id == u"DEL" || fibre.id == u"EMPTY") continue;
        for (const std::string& call : FibreCalls(index, fibre)) expected.push_back(call);
    }
    // The serial number is asked for once per cable, after the last fibre, and not once per fibre.
    expected.push_back("get_DeviceSerialNumber");
    EXPECT_EQ(fakedriver::Log(), expected);
}

TEST(HandheldCable, TheJobCarriesTheCableAndBothUnits) {
    fwtest::Com com;
    EveryType data;
    // Both rounds expect the read to succeed. The serial number is the one driver answer whose
    // failure is tolerated, and it must then come out empty and not as a leftover of the first
    // round.
    for (const HRESULT serialAnswer : {S_OK, probedrive::E_MODULE_ERROR}) {
        SCOPED_TRACE(serialAnswer);
        data.handheld.serialNumberAnswer = serialAnswer;
        ComPtr<ICable> cable;
        // The temporary reader lives until the end of this statement, so all the getters below run
        // on a cable whose reader has already been released.
        ASSERT_EQ(ReadCable(ConnectedReader(data.handheld).Get(), u"12", cable), S_OK);
        ComPtr<ICableInformation> info;
        ASSERT_EQ(cable->get_CableInformation(&info), S_OK);
        EXPECT_EQ(Text(&ICableInformation::get_CableId, info.Get()), u"CABLE-12");
        ComPtr<IJobInformation> job;
        ASSERT_EQ(cable->get_JobInformation(&job), S_OK);
        const fakedriver::Cable& stored = data.handheld.cables.at(1);
        DATE date = 0;
        // The comma makes the getter run first and then yields date for the comparison. If the
        // getter wrote nothing, date would stay 0 and be compared as such.
        EXPECT_EQ((job->get_TestDate(&date), date), stored.date);
        EXPECT_EQ(Text(&IJobInformation::get_UnitB, job.Get()), stored.unitB);
        EXPECT_EQ(Text(&IJobInformation::get_SerialNumberB, job.Get()), stored.serialNumberB);
        EXPECT_EQ(Text(&IJobInformation::get_UnitA, job.Get()), u"HLT-640");
        EXPECT_EQ(Text(&IJobInformation::get_OperatorA, job.Get()), u"");
        EXPECT_EQ(Text(&IJobInformation::get_SerialNumberA, job.Get()),
                  serialAnswer == S_OK ? data.handheld.serialNumber : u"")
            << "a serial number that cannot be read is left empty";
        EXPECT_EQ(Text(&IJobInformation::get_JobId, job.Get()), u"") << "other fields keep their values";
        EXPECT_EQ(Text(&IJobInformation::get_OperatorB, job.Get()), u"");
    }
}

TEST(HandheldCable, TheFileNameNamesTheKeyByItsLeadingNumber) {
    fwtest::Com com;
    Handheld handheld;
    // Read as signed 16-bit numbers, 0x8000 is -32768 and 0xFFFF is -1. These are the numbers
    // spelled by the last two file names below.
    const LONG high = Widened(0x8000), top = Widened(0xFFFF);
    // The fibre names are built from the cable's own name, so finding "high-F2" under the cable
    // "high" shows that cable and fibres were looked up by the same key.
    for (const auto& [key, id] : std::vector<std::pair<LONG, std::u16string>>{{12, u"twelve"}, {0, u"zero"}, {high, u"high"}, {top, u"top"}}) {
        handheld.AddCable(key, id);
        handheld.AddFiber(StoredFiber(key, id + u"-F1", ETYPE_POWER_TEST));
        handheld.AddFiber(StoredFiber(key, id + u"-F2", ETYPE_ORL_TEST));
    }
    ComPtr<IVuraza640> reader = ConnectedReader(handheld);
    // The expected cables follow the way strtol reads a number: leading white space and a sign are
    // accepted, reading stops at the first character that is no digit, and no digits at all give
    // 0. So "12ab" means 12, while "ab" and the empty name mean key 0 and succeed here only
    // because a cable of key 0 was added.
    const struct {
        std::u16string name;
        std::u16string cable;
    } names[] = {{u"12", u"twelve"}, {u"12ab", u"twelve"}, {u" 12", u"twelve"}, {u"\t+12", u"twelve"}, {u"ab", u"zero"},
                 {u"", u"zero"}, {u"-32768", u"high"}, {u"-1", u"top"}};
    // One connected reader serves all eight names, so this also shows that a read leaves the
    // listed tables usable for the next one.
    for (const auto& n : names) {
        SCOPED_TRACE(com::Utf16ToUtf8(n.name));
        ComPtr<ICable> cable;
        ASSERT_EQ(ReadCable(reader.Get(), n.name, cable), S_OK);
        ComPtr<ICableInformation> info;
        ASSERT_EQ(cable->get_CableInformation(&info), S_OK);
        EXPECT_EQ(Text(&ICableInformation::get_CableId, info.Get()), n.cable);
        const auto tests = FiberTests(cable.Get());
        ASSERT_EQ(tests.size(), 2u) << "the fibres of keys of 0x8000 and above are found too";
        EXPECT_EQ(Text(&IFiberTest::get_FiberId, tests[1].Get()), n.cable + u"-F2");
    }
}

TEST(HandheldCable, RepeatedFibreNamesBecomeUnique) {
    fwtest::Com com;
    Handheld handheld;
    // In the second row the name "A (1)" is already taken by a real fibre, so the second "A" has
    // to skip to "A (2)". The third row shows that case counts: "B" does not clash with "b", and
    // only the repeated "b" gets a number.
    const std::vector<std::pair<std::vector<std::u16string>, std::vector<std::u16string>>> cables = {
        {{u"F1", u"F1", u"F1"}, {u"F1", u"F1 (1)", u"F1 (2)"}},
        {{u"A (1)", u"A", u"A"}, {u"A (1)", u"A", u"A (2)"}},
        {{u"b", u"B", u"b"}, {u"b", u"B", u"b (1)"}},
    };
    // The position in the list doubles as the cable's key and, turned to text, as the file name of
    // the read further down.
    for (std::size_t c = 0; c < cables.size(); ++c) {
        handheld.AddCable(static_cast<LONG>(c), u"C");
        for (const std::u16string& name : cables[c].first) handheld.AddFiber(StoredFiber(static_cast<LONG>(c), name, ETYPE_IL_TEST));
    }
    ComPtr<IVuraza640> reader = ConnectedReader(handheld);
    for (std::size_t c = 0; c < cables.size(); ++c) {
        ComPtr<ICable> cable;
        ASSERT_EQ(ReadCable(reader.Get(), com::Utf8ToUtf16(std::to_string(c)), cable), S_OK);
        std::vector<std::u16string> got;
        for (const auto& test : FiberTests(cable.Get())) got.push_back(Text(&IFiberTest::get_FiberId, test.Get()));
        EXPECT_EQ(got, cables[c].second);
    }

    // The naming alone, on longer runs: the first free of base, base (1), base (2), ...
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> runs = {
        {{"F1", "F1 (1)", "F1", "F1"}, {"F1", "F1 (1)", "F1 (2)", "F1 (3)"}},
        {{"B", "B (2)", "B", "B", "B"}, {"B", "B (2)", "B (1)", "B (3)", "B (4)"}},
        {{"", "", " (1)"}, {"", " (1)", " (1) (1)"}},
        {{"A", "A", "A (1)", "A (1)"}, {"A", "A (1)", "A (1) (1)", "A (1) (2)"}},
    };
    // In the second run "B (2)" comes before it is needed: the third name becomes "B (1)", the
    // fourth finds 1 and 2 taken and becomes "B (3)". In the last run a number already in the name
    // is not counted up; the whole "A (1)" is the base, which gives "A (1) (1)".
    for (const auto& [in, out] : runs) {
        // The object remembers the names it has handed out, so each run needs a fresh one, or
        // names of the run before would count as taken.
        formatworks::handheld::UniqueFiberNames names;
        std::vector<std::string> got;
        for (const std::string& name : in) got.push_back(names.Take(name));
        EXPECT_EQ(got, out);
    }
}

// Stand-ins that refuse what the reader must check: a cable that refuses a fibre test and a
// fibre test that cannot make a result.
class RefusingCable final : public fwtest::TestObject<ICable> {
public:
    static ComPtr<RefusingCable> Create() { return ComPtr<RefusingCable>::Attach(new RefusingCable); }
    // The one code in this class that is not E_NOTIMPL. When the test sees E_OUTOFMEMORY it must
    // come from this call and not from some other method reached by mistake.
    HRESULT AddFiberTest(IFiberTest*) override { return E_OUTOFMEMORY; }
    HRESULT get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT get_Item(LONG, IFiberTest**) override { return E_NOTIMPL; }
    HRESULT get_Count(LONG*) override { return E_NOTIMPL; }
    HRESULT get_CableInformation(ICableInformation**) override { return E_NOTIMPL; }
    HRESULT get_JobInformation(IJobInformation**) override { return E_NOTIMPL; }
    HRESULT get_FiberInformation(IFiberInformation**) override { return E_NOTIMPL; }
    HRESULT get_Threshold(IThreshold**) override { return E_NOTIMPL; }
    HRESULT get_IndexOfFiberID(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT get_AutoDigit(IAutoDigit**) override { return E_NOTIMPL; }
    HRESULT Load(BSTR, IRegistryFile*) override { return E_NOTIMPL; }
    HRESULT Save(BSTR, IRegistryFile*) override { return E_NOTIMPL; }
    HRESULT NewFiberTest(IFiberTest**) override { return E_NOTIMPL; }
    HRESULT RemoveFiberTest(LONG) override { return E_NOTIMPL; }
    HRESULT Clone(ICable**) override { return E_NOTIMPL; }
    HRESULT Copy(ICable*) override { return E_NOTIMPL; }
    HRESULT Clear() override { return E_NOTIMPL; }
    HRESULT IsModified(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SortFiberTest() override { return E_NOTIMPL; }
    HRESULT ListOfWavelength(LONG, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT ListOfWavelengthTest(LONG, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT HasMeasurment(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// Refuses at the first step of storing a measurement, making the result entry. The other methods
// answer E_NOTIMPL, so the code that comes back tells whether the failure of CreateNewResult
// itself was passed on. The index is left unwritten.
class RefusingResult final : public fwtest::TestObject<IResult> {
public:
    static ComPtr<RefusingResult> Create() { return ComPtr<RefusingResult>::Attach(new RefusingResult); }
    HRESULT CreateNewResult(LONG*) override { return MakeHResult(0x8007000E); }
    HRESULT get_SourceWavelength(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT put_SourceWavelength(LONG, DOUBLE) override { return E_NOTIMPL; }
    HRESULT get_DisplayWavelength(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT put_DisplayWavelength(LONG, DOUBLE) override { return E_NOTIMPL; }
    HRESULT get_Direction(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT put_Direction(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT get_OrlEmittedPower(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_OrlReflectPower(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_OrlParasiticPower(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_OrlOffset(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_OrlReference(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_IlReceivedPower(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_IlEmitted(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_IlOffset(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_DeltaGroupDelay(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_Power(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_Reference(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_IsPowerResult(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_IsOrlResult(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_IsInsertionLossResult(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_IsGroupDelayResult(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetInsertionLossBisweepResult(LONG, DOUBLE, DOUBLE, DOUBLE, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT SetPowerResult(LONG, DOUBLE, DOUBLE, DOUBLE, LONG, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT SetOrlResult(LONG, DOUBLE, DOUBLE, DOUBLE, DOUBLE, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT SetGroupDelayResult(LONG, DOUBLE, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT RemoveResult(LONG) override { return E_NOTIMPL; }
    HRESULT SortResult() override { return E_NOTIMPL; }
    HRESULT SetInsertionLossResult(LONG, DOUBLE, DOUBLE, DOUBLE, DOUBLE, LONG, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT SetOrlBisweepResult(LONG, DOUBLE, DOUBLE, DOUBLE, DOUBLE, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_InsertionLoss(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_Orl(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_OrlSensitivity(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_IsValidCdResult(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_IsValidLengthResult(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetPhaseStandardDeviation(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetPhaseStandardDeviation(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT get_OrlMaxReached(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_MinPower(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_MaxPower(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT get_PowerWattResolution(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_PowerdBmResolution(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_LossdBResolution(LONG, LONG*) override { return E_NOTIMPL; }
};

// Takes any cable and succeeds, so a failure code from Convert cannot stem from the editor, and
// the count shows whether a cable got this far at all.
class CountingEditor final : public fwtest::TestObject<IEditor> {
public:
    static ComPtr<CountingEditor> Create() { return ComPtr<CountingEditor>::Attach(new CountingEditor); }
    HRESULT get_FileName(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_FileName(BSTR) override { return E_NOTIMPL; }
    HRESULT put_EditSection(LONG) override { return E_NOTIMPL; }
    HRESULT put_Directory(BSTR) override { return E_NOTIMPL; }
    HRESULT Edit(ICable*) override {
        ++edits;
        return S_OK;
    }
    int edits = 0;
};

// Fails the calls of one successful read one at a time, each with a newly connected reader. The
// driver counts calls from its start, so the calls made while connecting and listing have to be
// counted first to find the number at which the read begins.
TEST(HandheldCable, EveryDriverFailureFailsTheReadAndHandsOutNothing) {
    fwtest::Com com;
    EveryType data;
    // The reader is dropped at once; only the log of its connecting and listing is wanted.
    ConnectedReader(data.handheld);
    const std::vector<std::string> all = fakedriver::Log();
    const auto first = std::find(all.begin(), all.end(), "GetMinInfoCable(1)");
    ASSERT_NE(first, all.end());
    // Counts the lines up to and including GetMinInfoCable(1), the end of the listing. Lines such
    // as "Created", "Advise" and "InitCompleted" match neither prefix and are left out, because
    // they do not advance the number that failCall is compared with.
    const int before = static_cast<int>(std::count_if(all.begin(), first + 1, [](const std::string& l) {
        return l.rfind("Get", 0) == 0 || l.rfind("Initialize", 0) == 0;
    }));
    ComPtr<IVuraza640> good = ConnectedReader(data.handheld);
    fakedriver::ClearLog();
    ComPtr<ICable> cable;
    ASSERT_EQ(ReadCable(good.Get(), u"12", cable), S_OK);
    const std::vector<std::string> calls = fakedriver::Log();

    // A non-null address that is never dereferenced. Starting from null, an out parameter set to
    // null on failure could not be told from one left alone.
    ICable* const untouched = reinterpret_cast<ICable*>(&data);
    for (std::size_t k = 0; k < calls.size(); ++k) {
        SCOPED_TRACE(calls[k] + " fails");
        // A copy for each round, so the failure number does not stay behind in data.
        fakedriver::Script script = data.handheld;
        // Call numbers start at 1 while k starts at 0. With k = 0 the failing call is the one
        // right after the listing, which is GetCable(1).
        script.failCall = before + static_cast<int>(k) + 1;
        ComPtr<IVuraza640> reader = ConnectedReader(script);
        ComPtr<IReader> asReader;
        ASSERT_EQ(reader.As(asReader), S_OK);
        ASSERT_EQ(asReader->put_FileName(com::Bstr(u"12")), S_OK);
        ICable* out = untouched;
        const HRESULT hr = asReader->Read(&out);
        // A failure here still yields a cable, and its reference belongs to the test. It may be
        // released only on S_OK; otherwise out still holds the address of data, which is no COM
        // object.
        if (calls[k] == "get_DeviceSerialNumber") {
            EXPECT_EQ(hr, S_OK) << "only leaves the serial number empty";
            if (hr == S_OK) out->Release();
            continue;
        }
        EXPECT_EQ(hr, E_UNEXPECTED);
        EXPECT_EQ(out, untouched);
    }
}

TEST(HandheldCable, AKeyOrARecordTheReaderCannotTakeFailsTheRead) {
    fwtest::Com com;
    Handheld handheld;
    handheld.AddCable(kKey, u"C");
    handheld.AddFiber(BisweepFiber(kKey, u"F", 2));
    fakedriver::Fiber eleven = BisweepFiber(kKey, u"G", 10);
    // The count is set apart from the ten records that were built, so the reader meets 11 as a
    // number claimed by the driver and has to judge it before asking for any record.
    eleven.wavelengthCount = 11;
    fakedriver::Fiber negative = BisweepFiber(kKey, u"H", 1);
    negative.wavelengthCount = -1;
    // 4294967308 is 2 to the power 32 plus 12. Cut to 32 bits it would be 12, a key that exists,
    // so E_INVALIDARG shows that the number is refused and not wrapped round.
    const struct {
        const char* name;
        std::u16string fileName;
        std::optional<fakedriver::Fiber> extra;
        bool configuration;
        HRESULT hr;
    } cases[] = {
        {"a key no cable holds", u"13", {}, true, E_INVALIDARG},
        {"a key beyond 32 bits", u"4294967308", {}, true, E_INVALIDARG},
        {"11 wavelength records", u"12", eleven, true, E_UNEXPECTED},
        {"a negative count of records", u"12", negative, true, E_UNEXPECTED},
        {"a driver without its configuration face", u"12", {}, false, E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy, so an added fibre or a removed configuration face does
        // not reach the next case.
        Handheld script = handheld;
        if (c.extra) script.AddFiber(*c.extra);
        script.answersConfiguration = c.configuration;
        ComPtr<IVuraza640> reader = ConnectedReader(script);
        fakedriver::ClearLog();
        ComPtr<ICable> cable;
        EXPECT_EQ(ReadCable(reader.Get(), c.fileName, cable), c.hr);
        EXPECT_FALSE(cable);
        const auto wavelengths = Calls("GetFiberWavelengthBisweep");
        // The 2 are the records of the fibre "F", which stands before the added fibre and is read
        // normally. A third call would belong to the fibre whose count is refused.
        EXPECT_LE(wavelengths.size(), 2u) << "no record is asked for past a count the reader refuses";
        // The key is looked up in the tables listed earlier, so an unknown one is turned down
        // without a single driver call.
        if (c.hr == E_INVALIDARG) {
            EXPECT_TRUE(fakedriver::Log().empty()) << "nothing is read for an unknown key";
        }

        // The conversion of that name fails the same way, and the editor is not called.
        ComPtr<IReader> asReader;
        ASSERT_EQ(reader.As(asReader), S_OK);
        ComPtr<CountingEditor> editor = CountingEditor::Create();
        ASSERT_EQ(asReader->put_Editor(editor.Get()), S_OK);
        EXPECT_EQ(asReader->Convert(FALSE), c.hr);
        EXPECT_EQ(editor->edits, 0);
    }

    // A name never set.
    ComPtr<IReader> fresh;
    // The temporary reader goes at the end of the statement, and the reference in fresh keeps the
    // object alive. A name never set differs from an empty one: an empty name would mean key 0,
    // which this handheld lacks, and would give E_INVALIDARG.
    ASSERT_EQ(ConnectedReader(handheld).As(fresh), S_OK);
    ICable* out = nullptr;
    EXPECT_EQ(fresh->Read(&out), E_UNEXPECTED);
    EXPECT_EQ(out, nullptr);
}

// What Tallyworks refuses fails the read with its own code: a fibre test the cable does not take,
// a result the fibre test cannot make.
TEST(HandheldCable, AFibreTestOrAResultThatCannotBeMadeFailsTheRead) {
    fwtest::Com com;
    // The record is filled by hand and passed straight to the building functions, so no driver or
    // reader takes part.
    formatworks::handheld::FiberRecord record;
    record.TestType = ETYPE_BISWEEP_TEST;
    record.Wavelengths.resize(1);
    // The frame turns a failure raised inside the body into an HRESULT, as a method called by a
    // client would return it, so the lambdas need no return value.
    const auto outcome = [](auto&& body) { return QuorvelError::MethodFrameNoLock(body); };
    EXPECT_EQ(outcome([&] { formatworks::handheld::AddFiberTest(RefusingCable::Create().Get(), record); }), E_OUTOFMEMORY);
    auto test = fwtest::Create<IFiberTest>(CLSID_FiberTest);
    // The reference types are not in the list; as FibreCalls shows, no measurement is read for
    // them. One fibre test serves all rounds, and only the refusing result is made anew.
    for (const LONG type : {ETYPE_BISWEEP_TEST, ETYPE_Bisweep616_Test, ETYPE_IL_TEST, ETYPE_ORL_TEST, ETYPE_POWER_TEST}) {
        record.TestType = type;
        EXPECT_EQ(outcome([&] { formatworks::handheld::FillFiberTest(test.Get(), RefusingResult::Create().Get(), record); }),
                  MakeHResult(0x8007000E))
            << "test type " << type;
    }
}

// The driver's own code of a failure goes to the failure trace; the client gets E_UNEXPECTED.
TEST(HandheldCable, TheDriversCodeGoesToTheFailureTrace) {
    fwtest::Com com;
    Handheld handheld;
    handheld.AddCable(kKey, u"C");
    handheld.AddFiber(StoredFiber(kKey, u"F", ETYPE_ORL_TEST));
    // Call 1 is Initialize, which has to succeed so that Connect returns S_OK. The failure then
    // strikes in ReadInfo.
    handheld.failCall = 2;   // GetNumberOfCables
    handheld.failCode = MakeHResult(0xC5103ABC);
    fakedriver::SetScript(handheld);
    ComPtr<IVuraza640> reader;
    ASSERT_EQ(formatworks::CreateVuraza640(nullptr, IID_IVuraza640, reader.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(reader->Connect(com::Bstr(u"Sync")), S_OK);
    ::setenv("OLTS_ERROR_TRACE", "1", 1);
    // The variable takes effect only when the switch is read again. The second call, after the
    // variable is removed, keeps the trace from staying on for later tests.
    QuorvelError::ReadTraceSwitch();
    // Starts after Connect, so only what ReadInfo writes is captured. The capture ends before the
    // expectations, whose own output would otherwise land in it.
    testing::internal::CaptureStderr();
    LONG cables = 0;
    const HRESULT hr = reader->ReadInfo(&cables);
    const std::string trace = testing::internal::GetCapturedStderr();
    ::unsetenv("OLTS_ERROR_TRACE");
    QuorvelError::ReadTraceSwitch();
    EXPECT_EQ(hr, E_UNEXPECTED);
    EXPECT_NE(trace.find("0xC5103ABC"), std::string::npos) << trace;
}

}  // namespace
