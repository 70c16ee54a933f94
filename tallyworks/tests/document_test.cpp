// The cable document in the results file: the key tree that Save writes, what Load makes of
// older and damaged trees, and whole documents that come back bit for bit (in memory, and
// through a real results file once the file components are registered).
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cable_test_helpers.h"

namespace {

using namespace cabletest;
using Call = MemoryRegistryFile::Call;

// Short alias for the helpers' root path; the saved documents below sit under the key this names,
// and the expected strings spell it "OLTS7740".
const std::u16string& R = kRoot;
// Load's answer when the stored fibre test count is out of range; see
// DamagedCountsAreRefusedWithTheDocumentUnchanged.
const HRESULT kDataNotValid = MakeHResult(0xC500000A);
// Injected through failHook and expected back from Load unchanged, so a load that replaced it with
// a general code such as E_FAIL would be noticed.
const HRESULT kReadError = MakeHResult(0xC5000002);

// The paths written, each once, in the order of their first write.
std::vector<std::u16string> NodesInOrder(const MemoryRegistryFile& file) {
    // A vector with a linear search rather than a set, because the callers compare the order of
    // the nodes as well as their names. Writing A, B, A gives {A, B}.
    std::vector<std::u16string> nodes;
    for (const Call& w : file.Writes())
        if (std::find(nodes.begin(), nodes.end(), w.path) == nodes.end()) nodes.push_back(w.path);
    return nodes;
}

// Tags in the order they were written, with repeats kept, so comparing the list checks order and a
// tag written twice as well as presence. WritesUnder gives the writes of the node itself: the root
// yields two writes although many nodes lie below it.
std::vector<std::u16string> TagsUnder(const MemoryRegistryFile& file, const std::u16string& path) {
    std::vector<std::u16string> tags;
    for (const Call& w : file.WritesUnder(path)) tags.push_back(w.tag);
    return tags;
}

// Reads a stored number without ending the test when it is absent or of another kind: that records
// a failure and returns -12345, a value that none of the callers expects. The isLong test also
// guards the null pointer that Find gives for a missing tag.
LONG LongAt(const MemoryRegistryFile& file, const std::u16string& path, const char16_t* tag) {
    const auto* v = file.Find(path, tag);
    const bool isLong = v && v->kind == MemoryRegistryFile::Kind::Long;
    EXPECT_TRUE(isLong) << com::Utf16ToUtf8(path) << " " << com::Utf16ToUtf8(tag);
    return isLong ? v->number : -12345;
}

TEST(Document, SaveWritesTheKeyTree) {
    auto cable = NewCable();
    ASSERT_EQ(PartsOf(cable.Get()).cableInformation->put_CableId(com::Bstr(u"C-1")), S_OK);
    auto threshold = PartsOf(cable.Get()).threshold;
    ASSERT_EQ(threshold->put_Title(com::Bstr(u"Set")), S_OK);
    ASSERT_EQ(threshold->put_ThresholdPerLength(VARIANT_TRUE), S_OK);
    // Two wavelength thresholds, so that the numbering of their nodes, WAVELENGTH\0 and
    // WAVELENGTH\1, can be seen.
    for (int i = 0; i < 2; ++i) {
        com::ComPtr<IThresholdValues> item;
        ASSERT_EQ(threshold->NewWavelengthThreshold(&item), S_OK);
    }
    // One fibre test with an identifier and a result, and one with neither. The first must write a
    // FiberId tag and the second must not, which is checked further down.
    AddTest(cable.Get(), ETYPE_IL_TEST, u"A", {{1.55e-6, ETYPE_IL}});
    AddTest(cable.Get(), ETYPE_IL_TEST, nullptr);
    auto file = Saved(cable.Get());
    EXPECT_FALSE(IsModified(cable.Get()));

    // The expected write order: root, the parts, each wavelength threshold after its parent, then
    // the fibre tests. Node numbers start at 0, whereas the interface's get_Item counts from 1.
    const std::vector<std::u16string> nodes = {
        R,
        R + u"\\JobInformation",
        R + u"\\CableInformation",
        R + u"\\FiberInformation",
        R + u"\\Threshold",
        R + u"\\Threshold\\WAVELENGTH\\0",
        R + u"\\Threshold\\WAVELENGTH\\1",
        R + u"\\FiberTests\\0",
        R + u"\\FiberTests\\1",
    };
    EXPECT_EQ(NodesInOrder(*file), nodes) << "no node for the display digits";
    // In every node the version must be the first write, ahead of any value. Passing false to
    // Describe leaves the value out of the text, so only operation, path and tag are compared.
    for (const std::u16string& node : nodes) {
        const auto writes = file->WritesUnder(node);
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(Describe(writes.front(), false), "WriteLong " + com::Utf16ToUtf8(node) + " ObjVersion");
    }

    // The cable's own node: its version, then the count after the parts and before the tests.
    EXPECT_EQ(Describe(file->WritesUnder(R), false),
              (std::vector<std::string>{"WriteLong OLTS7740 ObjVersion", "WriteLong OLTS7740 FiberTestQuantity"}));
    EXPECT_EQ(LongAt(*file, R, u"ObjVersion"), 1);
    EXPECT_EQ(LongAt(*file, R, u"FiberTestQuantity"), 2);
    const std::vector<std::string> order = Describe(file->Writes(), false);
    // Position of the first matching write in the whole save, for comparing the order of writes in
    // different nodes. A write that is not there gives order.size(), and only WriteLong lines can
    // be found, so both tags compared must be stored as numbers.
    const auto at = [&](const std::u16string& path, const std::u16string& tag) {
        const std::string line = "WriteLong " + com::Utf16ToUtf8(path) + " " + com::Utf16ToUtf8(tag);
        return std::find(order.begin(), order.end(), line) - order.begin();
    };
    EXPECT_GT(at(R, u"FiberTestQuantity"), at(R + u"\\Threshold", u"ThresholdLossUnit"));
    // A missing count would sit at order.size() and fail this comparison, so the pair of checks
    // also proves that the count was written at all.
    EXPECT_LT(at(R, u"FiberTestQuantity"), at(R + u"\\FiberTests\\0", u"ObjVersion"));

    // The parts' nodes, tag by tag (empty texts are not written).
    using Tags = std::vector<std::u16string>;
    // Only the identifier was set on this part, so the other texts leave no tag. The fibre
    // information below was not touched, yet its three numbers are written: numbers have no
    // "empty" state that would leave them out.
    EXPECT_EQ(TagsUnder(*file, R + u"\\CableInformation"), (Tags{u"ObjVersion", u"CableIdentification"}));
    EXPECT_EQ(TagsUnder(*file, R + u"\\FiberInformation"), (Tags{u"ObjVersion", u"Type", u"Detail", u"IOR"}));
    EXPECT_EQ(TagsUnder(*file, R + u"\\JobInformation"), (Tags{u"ObjVersion", u"TestDate"}));
    EXPECT_EQ(TagsUnder(*file, R + u"\\Threshold"),
              (Tags{u"ObjVersion", u"Title", u"ThresholdQuantity", u"ThresholdLossUnit"}));
    // The per-length flag set above is VARIANT_TRUE, which is -1. A flag stored as 1 or as 65535
    // would fail here.
    EXPECT_EQ(LongAt(*file, R + u"\\Threshold", u"ThresholdLossUnit"), -1);
    EXPECT_EQ(TagsUnder(*file, R + u"\\Threshold\\WAVELENGTH\\1"),
              (Tags{u"ObjVersion", u"PowerValue", u"OrlValue", u"IlValue", u"Wavelength", u"ReferencedPower"}));
    EXPECT_TRUE(file->Has(R + u"\\FiberTests\\0", u"FiberId"));
    EXPECT_FALSE(file->Has(R + u"\\FiberTests\\1", u"FiberId"));

    // No fibre test: a count of 0 and no FiberTests key. Eleven: the last under "\FiberTests\10".
    auto empty = Saved(NewCable().Get());
    // The count is written even when it is 0, so a saved tree tells "no fibre tests" by an
    // explicit number. Load treats a missing count the same way, as the next test shows.
    EXPECT_EQ(LongAt(*empty, R, u"FiberTestQuantity"), 0);
    for (const Call& w : empty->Writes()) EXPECT_FALSE(w.path.starts_with(R + u"\\FiberTests"));
    auto eleven = NewCable();
    for (int i = 0; i < 11; ++i) AddTest(eleven.Get(), ETYPE_IL_TEST, nullptr);
    const auto elevenNodes = NodesInOrder(*Saved(eleven.Get()));
    // Indexes are plain decimal without padding: eleven tests run from 0 to 10, and the last node
    // written is the last fibre test.
    EXPECT_EQ(elevenNodes.back(), R + u"\\FiberTests\\10");
}

TEST(Document, OlderTreesLoadWithTheDefaults) {
    // Only the cable's version: nothing else of the document is in the tree.
    auto bare = MemoryRegistryFile::Create();
    // The count, the parts and the fibre tests are all absent, so whatever the document holds
    // after Load comes from its load defaults or from what it held before.
    bare->SetLong(R, u"ObjVersion", 1);

    auto fresh = NewCable();
    ASSERT_EQ(fresh->Load(com::Bstr(R), bare.Get()), S_OK);
    EXPECT_EQ(Count(fresh.Get()), 0);
    double ior = 0;
    ASSERT_EQ(PartsOf(fresh.Get()).fiberInformation->get_Ior(&ior), S_OK);
    EXPECT_EQ(ior, 1.5) << "the load default, not the constructor's 1.0";
    EXPECT_EQ(Text(PartsOf(fresh.Get()).cableInformation.Get(), &ICableInformation::get_CableId), std::u16string());
    // Falling back on defaults is not a change: a successful load leaves the document unmodified
    // even if the tree held almost nothing.
    EXPECT_FALSE(IsModified(fresh.Get()));

    // Loaded into a document of its own: absent texts stay, absent numbers take their default,
    // and the fibre tests go (no count means none).
    auto filled = NewCable();
    // One text, one number and one fibre test are set, because Load treats the three differently
    // when the tree lacks them: LocationA survives, Type goes back to 0 and the test is removed.
    ASSERT_EQ(PartsOf(filled.Get()).cableInformation->put_LocationA(com::Bstr(u"kept")), S_OK);
    ASSERT_EQ(PartsOf(filled.Get()).fiberInformation->put_Type(EFIBERTYPE_7716), S_OK);
    AddTest(filled.Get(), ETYPE_IL_TEST, u"gone");
    ASSERT_EQ(filled->Load(com::Bstr(R), bare.Get()), S_OK);
    EXPECT_EQ(TextOf(PartsOf(filled.Get()).cableInformation.Get(), &ICableInformation::get_LocationA), u"kept");
    // Starts at -1 so that the 0 expected below can only have come from get_Type.
    LONG type = -1;
    ASSERT_EQ(PartsOf(filled.Get()).fiberInformation->get_Type(&type), S_OK);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(Count(filled.Get()), 0);
    EXPECT_FALSE(IsModified(filled.Get()));

    // A count with entries that are absent or hold only their version: default fibre tests.
    auto sparse = MemoryRegistryFile::Create();
    // The count alone decides how many fibre tests result. Entry 0 has just its version and entry
    // 1 has no key at all, yet both become fibre tests and Load succeeds. The root has no version
    // here either, which is not an error.
    sparse->SetLong(R, u"FiberTestQuantity", 2);
    sparse->SetLong(R + u"\\FiberTests\\0", u"ObjVersion", 1);
    auto fromSparse = NewCable();
    ASSERT_EQ(fromSparse->Load(com::Bstr(R), sparse.Get()), S_OK);
    EXPECT_EQ(Count(fromSparse.Get()), 2);
}

// Load fills the fibre tests already in the collection by position, adds new ones when the file
// has more and drops the surplus when it has fewer. A caller that holds a pointer to a fibre test
// therefore still holds the document's own object after a load.
TEST(Document, LoadReusesTheFibreTestsItHas) {
    auto five = NewCable();
    for (const char16_t* id : {u"0", u"1", u"2", u"3", u"4"}) AddTest(five.Get(), ETYPE_IL_TEST, id);
    auto fiveFile = Saved(five.Get());
    auto two = NewCable();
    for (const char16_t* id : {u"x", u"y"}) AddTest(two.Get(), ETYPE_IL_TEST, id);
    auto twoFile = Saved(two.Get());

    auto cable = NewCable();
    // Holding a reference to each object keeps it alive, so its address cannot be taken over by a
    // new object and the identity checks below mean what they say.
    std::vector<com::ComPtr<IFiberTest>> own;
    for (int i = 0; i < 3; ++i) own.push_back(AddTest(cable.Get(), ETYPE_ORL_TEST, u"own"));
    ASSERT_EQ(cable->Load(com::Bstr(R), fiveFile.Get()), S_OK);
    EXPECT_EQ(FiberIds(cable.Get()), (std::vector<std::u16string>{u"0", u"1", u"2", u"3", u"4"}));
    // Going from three tests to five, positions 1 to 3 are the old objects with new contents. Item
    // counts from 1 and own from 0, hence i + 1.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(com::IsSameObject(Item(cable.Get(), i + 1).Get(), own[i].Get())) << i;

    ASSERT_EQ(cable->Load(com::Bstr(R), twoFile.Get()), S_OK);
    // Going from five tests to two, the tail is cut off and the first two objects stay. Replacing
    // the whole collection would give the right identifiers but fail the identity checks after
    // this.
    EXPECT_EQ(FiberIds(cable.Get()), (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_TRUE(com::IsSameObject(Item(cable.Get(), 1).Get(), own[0].Get()));
    EXPECT_TRUE(com::IsSameObject(Item(cable.Get(), 2).Get(), own[1].Get()));
}

// A fibre test that cannot be read is left out and the ones after it are still loaded, but Load
// must return the failure so that the caller knows the document is incomplete.
TEST(Document, ASkippedFibreTestIsReportedNotHidden) {
    auto source = NewCable();
    for (const char16_t* id : {u"A", u"B", u"C"}) AddTest(source.Get(), ETYPE_IL_TEST, id);
    auto file = Saved(source.Get());

    // failing entries (position, code), fibre tests left, result
    struct Case {
        std::vector<std::pair<int, HRESULT>> failing;
        std::vector<std::u16string> left;
        HRESULT result;
    };
    // Positions count from 0 as in the key names. With position 1 failing, B is dropped and C
    // moves up, leaving A and C. With 0 and 2 failing only B is left, and E_FAIL wins because
    // position 0 is read first. The last case has no failures and shows that the hook itself
    // disturbs nothing.
    const std::vector<Case> cases = {
        {{{1, kReadError}}, {u"A", u"C"}, kReadError},
        {{{2, kReadError}}, {u"A", u"B"}, kReadError},
        {{{0, E_FAIL}, {2, kReadError}}, {u"B"}, E_FAIL},   // the first failure is the one reported
        {{}, {u"A", u"B", u"C"}, S_OK},
    };
    for (const Case& c : cases) {
        // Fails just the ObjVersion read of the chosen entries; other operations get S_OK and go
        // through. The hook refers to c, so it has to be set anew in each round before the file is
        // read, as happens here.
        file->failHook = [&](std::string_view op, std::u16string_view path, std::u16string_view tag) -> HRESULT {
            for (const auto& [position, code] : c.failing)
                if (op == "ReadLong" && tag == u"ObjVersion" &&
                    path == R + u"\\FiberTests\\" + com::Utf8ToUtf16(std::to_string(position)))
                    return code;
            return S_OK;
        };
        auto cable = NewCable();
        EXPECT_EQ(cable->Load(com::Bstr(R), file.Get()), c.result);
        EXPECT_EQ(FiberIds(cable.Get()), c.left);
        // The saved stamp may move only on full success. If a partial load looked unmodified, the
        // caller would have no sign that the document differs from its file.
        EXPECT_EQ(IsModified(cable.Get()), FAILED(c.result)) << "a partial document is not marked saved";
    }
}

TEST(Document, DamagedCountsAreRefusedWithTheDocumentUnchanged) {
    // Both ends are covered: negative counts, and positive ones too large to accept. 100001
    // matters most, since a check for negative values alone would let it pass and Load would set
    // about making that many fibre tests.
    for (LONG count : {-1, INT_MIN, 100001, INT_MAX}) {
        auto stored = NewCable();
        ASSERT_EQ(PartsOf(stored.Get()).cableInformation->put_CableId(com::Bstr(u"from the file")), S_OK);
        auto file = Saved(stored.Get());
        // Overwrites the valid count of a saved tree, so the count is the one thing wrong with the
        // file.
        file->SetLong(R, u"FiberTestQuantity", count);

        auto cable = NewCable();
        ASSERT_EQ(PartsOf(cable.Get()).cableInformation->put_CableId(com::Bstr(u"mine")), S_OK);
        auto a = AddTest(cable.Get(), ETYPE_IL_TEST, u"a");
        auto b = AddTest(cable.Get(), ETYPE_IL_TEST, u"b");
        // Called for its effect on the cable, not for the file it returns: the cable counts as
        // saved from here on, so the last check of the round shows that a refused load leaves the
        // change stamps alone.
        Saved(cable.Get());
        EXPECT_EQ(cable->Load(com::Bstr(R), file.Get()), kDataNotValid) << count;
        // The file holds a different identifier, so "mine" proves that the count is checked before
        // any part is loaded, although Save writes it after the parts. Moving that check behind
        // the parts would leave a mixture of both documents.
        EXPECT_EQ(TextOf(PartsOf(cable.Get()).cableInformation.Get(), &ICableInformation::get_CableId), u"mine") << count;
        EXPECT_EQ(FiberIds(cable.Get()), (std::vector<std::u16string>{u"a", u"b"})) << count;
        EXPECT_TRUE(com::IsSameObject(Item(cable.Get(), 1).Get(), a.Get()));
        EXPECT_FALSE(IsModified(cable.Get())) << count;
    }
}

TEST(Document, AFailingNodeEndsSaveAndLoadWithItsCode) {
    auto cable = NewCable();
    AddTest(cable.Get(), ETYPE_IL_TEST, u"A");
    auto file = MemoryRegistryFile::Create();
    // Lets the root, job and cable nodes be written and fails the first write to the fibre
    // information, in the middle of the save.
    file->failHook = [](std::string_view op, std::u16string_view path, std::u16string_view) {
        return op.starts_with("Write") && path.ends_with(u"\\FiberInformation") ? MakeHResult(0xC5000003) : S_OK;
    };
    EXPECT_EQ(cable->Save(com::Bstr(R), file.Get()), MakeHResult(0xC5000003));
    // A save that stops halfway must not mark the document saved, or its changes could be dropped
    // without warning.
    EXPECT_TRUE(IsModified(cable.Get()));
    EXPECT_FALSE(file->Has(R, u"FiberTestQuantity")) << "nothing after the failing node";

    // The same cable saved again into a new tree without a hook, so the data is complete and the
    // failure below comes from the reads alone. It holds one fibre test, which makes the count of
    // 0 expected after the failed load meaningful.
    auto good = Saved(cable.Get());
    good->failHook = [](std::string_view op, std::u16string_view path, std::u16string_view) {
        return op.starts_with("Read") && path.ends_with(u"\\Threshold") ? kReadError : S_OK;
    };
    auto other = NewCable();
    EXPECT_EQ(other->Load(com::Bstr(R), good.Get()), kReadError);
    EXPECT_EQ(Count(other.Get()), 0) << "the fibre tests come after the parts";
    // Without a registry file: the call through it fails as an unexpected error.
    EXPECT_EQ(cable->Save(com::Bstr(R), nullptr), E_UNEXPECTED);
    EXPECT_EQ(cable->Load(com::Bstr(R), nullptr), E_UNEXPECTED);
}

// ---------------------------------------------------------------------------------------
// Whole documents, compared value by value (doubles by their bits).

const double kNotMeasured = tallyworks::NotMeasuredValue();
// The markers go into documents like any other double and must come back with exactly the same
// bits.
const double kInvalid = tallyworks::InvalidValue();

// Returns void because the ASSERT macros need it. A failing ASSERT leaves only this function, so
// the calling test goes on with the part built so far.
void BuildDocument(ICable* cable) {
    const Parts parts = PartsOf(cable);
    const auto& job = parts.jobInformation;
    ASSERT_EQ(job->put_JobId(com::Bstr(u"J-42")), S_OK);
    // A character outside ASCII, so that a text narrowed to single bytes on its way through the
    // file would show.
    ASSERT_EQ(job->put_Customer(com::Bstr(u"Cust\u00f6mer")), S_OK);
    ASSERT_EQ(job->put_OperatorB(com::Bstr(u"B")), S_OK);
    ASSERT_EQ(job->put_CustomField4(com::Bstr(u"f4")), S_OK);
    // This fraction has no exact binary form, so storing it as text with too few digits, or
    // rounding it to whole seconds, would change its bits.
    ASSERT_EQ(job->put_TestDate(45123.5678), S_OK);
    const auto& info = parts.cableInformation;
    ASSERT_EQ(info->put_CableId(com::Bstr(u"C-9")), S_OK);
    ASSERT_EQ(info->put_LocationB(com::Bstr(u"far end")), S_OK);
    // The line break must survive as two characters; turning it into a single newline would make
    // the texts differ.
    ASSERT_EQ(info->put_Comment(com::Bstr(u"two\r\nlines")), S_OK);
    const auto& fiber = parts.fiberInformation;
    ASSERT_EQ(fiber->put_Type(EFIBERTYPE_7716), S_OK);
    ASSERT_EQ(fiber->put_Detail(-3), S_OK);
    ASSERT_EQ(fiber->put_Ior(1.4682), S_OK);
    const auto& threshold = parts.threshold;
    ASSERT_EQ(threshold->put_Title(com::Bstr(u"Limits")), S_OK);
    ASSERT_EQ(threshold->put_ThresholdPerLength(VARIANT_TRUE), S_OK);
    // Columns are power, ORL, insertion loss, wavelength and referenced power. The values in a row
    // all differ, so two swapped fields show. The -0.0 equals 0.0 under ==, and only the
    // comparison by bits notices a lost sign.
    const double items[][5] = {{1e-6, 0.01, 0.5, 1.31e-6, 2e-6}, {2e-6, 0.02, 0.6, 1.55e-6, kNotMeasured},
                               {kInvalid, -0.0, 0.7, 1.625e-6, 3e-6}};
    for (const auto& v : items) {
        com::ComPtr<IThresholdValues> item;
        ASSERT_EQ(threshold->NewWavelengthThreshold(&item), S_OK);
        // The referenced power is set through a second interface of the same object, so it has to
        // be queried for first.
        com::ComPtr<IThresholdValues2> item2;
        ASSERT_EQ(item.As(item2), S_OK);
        ASSERT_EQ(item->put_Power(v[0]), S_OK);
        ASSERT_EQ(item->put_Orl(v[1]), S_OK);
        ASSERT_EQ(item->put_InsertionLoss(v[2]), S_OK);
        ASSERT_EQ(item->put_Wavelength(v[3]), S_OK);
        ASSERT_EQ(item2->put_ReferencedPower(v[4]), S_OK);
    }

    // A test with every result kind, markers among the values.
    auto il = AddTest(cable, ETYPE_IL_TEST, u"Fiber 1");
    ASSERT_EQ(il->put_Comment(com::Bstr(u"comment")), S_OK);
    ASSERT_EQ(il->put_Date(45123.25), S_OK);
    ASSERT_EQ(il->put_TemperatureA(kNotMeasured), S_OK);
    ASSERT_EQ(il->put_TemperatureB(-5.5), S_OK);
    ASSERT_EQ(il->put_BranchCfg(EBRANCH_SIDE_BY_SIDE), S_OK);
    ASSERT_EQ(il->put_DeltaTimer(0.125), S_OK);
    ASSERT_EQ(il->put_MeanGroupDelay(kInvalid), S_OK);
    ASSERT_EQ(il->put_DelayRef(1e-9), S_OK);
    ASSERT_EQ(il->put_FiberType(3), S_OK);
    ASSERT_EQ(il->put_RequestedTest(0x83), S_OK);
    ASSERT_EQ(il->put_ReferenceType(2), S_OK);
    ASSERT_EQ(il->put_EmbeddedFileVersion(7), S_OK);
    ASSERT_EQ(il->put_BurstPerFrame(16), S_OK);
    ASSERT_EQ(il->put_CyclesPerBurst(64), S_OK);
    ASSERT_EQ(il->put_IsMeasure616(1), S_OK);
    // The results belong to the fibre test object itself and are reached by asking it for IResult.
    // CreateNewResult hands out the key that the calls after it use to address the record.
    com::ComPtr<IResult> r;
    ASSERT_EQ(il.As(r), S_OK);
    LONG key = -1;
    ASSERT_EQ(r->CreateNewResult(&key), S_OK);
    ASSERT_EQ(r->put_SourceWavelength(key, 1.3105e-6), S_OK);
    ASSERT_EQ(r->put_DisplayWavelength(key, 1.31e-6), S_OK);
    ASSERT_EQ(r->put_Direction(key, EDIR_B_TO_A), S_OK);
    // The resolution argument here, 0x0203, differs in both bytes from the 0x0102 of the insertion
    // loss, so mixing up the two would show in the dump.
    ASSERT_EQ(r->SetPowerResult(key, kNotMeasured, 1e-9, 1e-2, 0x0203, VARIANT_TRUE, VARIANT_TRUE), S_OK);
    ASSERT_EQ(r->SetInsertionLossResult(key, 5e-4, 1e-3, 1e-9, 1e-2, 0x0102, VARIANT_TRUE, VARIANT_TRUE), S_OK);
    ASSERT_EQ(r->SetOrlResult(key, 1e-3, kInvalid, 1e-9, 2e-3, VARIANT_TRUE, VARIANT_TRUE), S_OK);
    ASSERT_EQ(r->SetGroupDelayResult(key, -2.5e-12, VARIANT_TRUE, VARIANT_TRUE), S_OK);
    ASSERT_EQ(r->SetPhaseStandardDeviation(key, 17), S_OK);
    ASSERT_EQ(r->CreateNewResult(&key), S_OK);
    ASSERT_EQ(r->put_DisplayWavelength(key, 1.55e-6), S_OK);
    // The last two flags are true and false here and false and true in the next call, so storing a
    // pair in the wrong order cannot go unnoticed.
    ASSERT_EQ(r->SetInsertionLossBisweepResult(key, 1e-3, kInvalid, 0.5, VARIANT_TRUE, VARIANT_FALSE), S_OK);
    ASSERT_EQ(r->SetOrlBisweepResult(key, 1e-3, 1e-6, kNotMeasured, 0.25, VARIANT_FALSE, VARIANT_TRUE), S_OK);

    // A test with an empty identifier and one left as made.
    auto bisweep = AddTest(cable, ETYPE_BISWEEP_TEST, u"", {{1.625e-6, ETYPE_ORL | ETYPE_IL}});
    ASSERT_EQ(bisweep->put_Comment(com::Bstr(u"")), S_OK);
    // Nothing is set on this one, so its defaults have to survive the round trip too.
    com::ComPtr<IFiberTest> plain;
    ASSERT_EQ(cable->NewFiberTest(&plain), S_OK);
}

// Sixteen hexadecimal digits of the bit pattern; 1.0 gives 3ff0000000000000. Unlike ==, this tells
// -0.0 from 0.0 and finds a NaN equal to itself when its bits are unchanged.
std::string Hex(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Bits(v)));
    return text;
}

// Every value of the document that the results file keeps, one line each.
std::vector<std::string> Dump(ICable* cable) {
    std::vector<std::string> out;
    // The result code is part of the line, so a getter that succeeds on one document and fails on
    // the other is a difference even if the values agree. The value arrives as finished text and
    // is not affected by std::hex.
    const auto line = [&](const std::string& name, HRESULT hr, const std::string& value) {
        std::ostringstream s;
        s << name << " hr=" << std::hex << hr << " " << value;
        out.push_back(s.str());
    };
    const auto text = [&](const std::string& name, auto* object, auto get) {
        com::Bstr value;
        const HRESULT hr = (object->*get)(&value);
        line(name, hr, value.IsNull() ? "<null>" : "'" + value.ToUtf8() + "'");
    };
    // The key pack is empty for plain getters and holds the record key for IResult, whose getters
    // take it ahead of the output pointer. Starting value at 0 gives a defined line even if the
    // getter fails without writing to it.
    const auto dbl = [&](const std::string& name, auto* object, auto get, auto... key) {
        double value = 0;
        const HRESULT hr = (object->*get)(key..., &value);
        line(name, hr, Hex(value));
    };
    const auto lng = [&](const std::string& name, auto* object, auto get, auto... key) {
        LONG value = 0;
        const HRESULT hr = (object->*get)(key..., &value);
        line(name, hr, std::to_string(value));
    };
    // Prints the raw number, so a true flag is -1; one that came back as 1 would count as a
    // difference although both are nonzero.
    const auto flag = [&](const std::string& name, auto* object, auto get, auto... key) {
        VARIANT_BOOL value = 0;
        const HRESULT hr = (object->*get)(key..., &value);
        line(name, hr, std::to_string(value));
    };

    const Parts parts = PartsOf(cable);
    const auto& job = parts.jobInformation;
    for (auto [name, get] : std::initializer_list<std::pair<const char*, HRESULT (IJobInformation::*)(BSTR*)>>{
             {"JobId", &IJobInformation::get_JobId}, {"Contractor", &IJobInformation::get_Contractor},
             {"Customer", &IJobInformation::get_Customer}, {"Reason", &IJobInformation::get_Reason},
             {"OperatorA", &IJobInformation::get_OperatorA}, {"OperatorB", &IJobInformation::get_OperatorB},
             {"UnitA", &IJobInformation::get_UnitA}, {"UnitB", &IJobInformation::get_UnitB},
             {"SerialNumberA", &IJobInformation::get_SerialNumberA},
             {"SerialNumberB", &IJobInformation::get_SerialNumberB},
             {"CustomTitle3", &IJobInformation::get_CustomTitle3}, {"CustomTitle4", &IJobInformation::get_CustomTitle4},
             {"CustomField3", &IJobInformation::get_CustomField3}, {"CustomField4", &IJobInformation::get_CustomField4}})
        text(std::string("job.") + name, job.Get(), get);
    dbl("job.TestDate", job.Get(), &IJobInformation::get_TestDate);

    const auto& info = parts.cableInformation;
    for (auto [name, get] : std::initializer_list<std::pair<const char*, HRESULT (ICableInformation::*)(BSTR*)>>{
             {"CableId", &ICableInformation::get_CableId}, {"LocationA", &ICableInformation::get_LocationA},
             {"LocationB", &ICableInformation::get_LocationB}, {"CableMfg", &ICableInformation::get_CableMfg},
             {"CableType", &ICableInformation::get_CableType}, {"Comment", &ICableInformation::get_Comment},
             {"CodeBar", &ICableInformation::get_CodeBar}, {"CustomTitle1", &ICableInformation::get_CustomTitle1},
             {"CustomTitle2", &ICableInformation::get_CustomTitle2},
             {"CustomField1", &ICableInformation::get_CustomField1},
             {"CustomField2", &ICableInformation::get_CustomField2}})
        text(std::string("cable.") + name, info.Get(), get);

    const auto& fiber = parts.fiberInformation;
    lng("fiber.Type", fiber.Get(), &IFiberInformation::get_Type);
    lng("fiber.Detail", fiber.Get(), &IFiberInformation::get_Detail);
    dbl("fiber.Ior", fiber.Get(), &IFiberInformation::get_Ior);

    const auto& threshold = parts.threshold;
    text("threshold.Title", threshold.Get(), &IThreshold::get_Title);
    flag("threshold.PerLength", threshold.Get(), &IThreshold::get_ThresholdPerLength);
    LONG items = 0;
    lng("threshold.Count", threshold.Get(), &IThreshold::get_Count);
    // Read a second time for the loop bound, as the helper only prints it. If the call fails,
    // items stays 0 and the loop does not run.
    threshold->get_Count(&items);
    for (LONG i = 1; i <= items; ++i) {
        com::ComPtr<IThresholdValues> item;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(threshold->get_Item(i, &item), S_OK);
        com::ComPtr<IThresholdValues2> item2;
        EXPECT_EQ(item.As(item2), S_OK);
        const std::string p = "threshold[" + std::to_string(i) + "].";
        dbl(p + "Power", item.Get(), &IThresholdValues::get_Power);
        dbl(p + "Orl", item.Get(), &IThresholdValues::get_Orl);
        dbl(p + "InsertionLoss", item.Get(), &IThresholdValues::get_InsertionLoss);
        dbl(p + "Wavelength", item.Get(), &IThresholdValues::get_Wavelength);
        dbl(p + "ReferencedPower", item2.Get(), &IThresholdValues2::get_ReferencedPower);
    }

    const LONG tests = Count(cable);
    // The count has a line of its own, so a lost or added fibre test is visible directly; the
    // document from BuildDocument gives "tests 3".
    out.push_back("tests " + std::to_string(tests));
    for (LONG t = 1; t <= tests; ++t) {
        auto test = Item(cable, t);
        IFiberTest* f = test.Get();
        const std::string p = "test[" + std::to_string(t) + "].";
        dbl(p + "Date", f, &IFiberTest::get_Date);
        lng(p + "BranchCfg", f, &IFiberTest::get_BranchCfg);
        text(p + "Comment", f, &IFiberTest::get_Comment);
        dbl(p + "TemperatureA", f, &IFiberTest::get_TemperatureA);
        dbl(p + "TemperatureB", f, &IFiberTest::get_TemperatureB);
        text(p + "FiberId", f, &IFiberTest::get_FiberId);
        dbl(p + "DeltaTimer", f, &IFiberTest::get_DeltaTimer);
        lng(p + "Type", f, &IFiberTest::get_Type);
        dbl(p + "MeanGroupDelay", f, &IFiberTest::get_MeanGroupDelay);
        dbl(p + "DelayRef", f, &IFiberTest::get_DelayRef);
        lng(p + "FiberType", f, &IFiberTest::get_FiberType);
        lng(p + "RequestedTest", f, &IFiberTest::get_RequestedTest);
        lng(p + "ReferenceType", f, &IFiberTest::get_ReferenceType);
        lng(p + "EmbeddedFileVersion", f, &IFiberTest::get_EmbeddedFileVersion);
        lng(p + "BurstPerFrame", f, &IFiberTest::get_BurstPerFrame);
        lng(p + "CyclesPerBurst", f, &IFiberTest::get_CyclesPerBurst);
        lng(p + "IsMeasure616", f, &IFiberTest::get_IsMeasure616);
        LONG records = 0;
        lng(p + "ResultCount", f, &IFiberTest::get_ResultCount);
        f->get_ResultCount(&records);
        com::ComPtr<IResult> result;
        EXPECT_EQ(test.As(result), S_OK);
        IResult* r = result.Get();
        // Record keys run from 0 to the count less one, whereas fibre tests and thresholds are
        // numbered from 1. The loop relies on the keys having no gaps.
        for (LONG k = 0; k < records; ++k) {
            const std::string q = p + "record[" + std::to_string(k) + "].";
            dbl(q + "SourceWavelength", r, &IResult::get_SourceWavelength, k);
            dbl(q + "DisplayWavelength", r, &IResult::get_DisplayWavelength, k);
            lng(q + "Direction", r, &IResult::get_Direction, k);
            dbl(q + "OrlEmittedPower", r, &IResult::get_OrlEmittedPower, k);
            dbl(q + "OrlReflectPower", r, &IResult::get_OrlReflectPower, k);
            dbl(q + "OrlParasiticPower", r, &IResult::get_OrlParasiticPower, k);
            dbl(q + "OrlOffset", r, &IResult::get_OrlOffset, k);
            dbl(q + "OrlReference", r, &IResult::get_OrlReference, k);
            dbl(q + "IlReceivedPower", r, &IResult::get_IlReceivedPower, k);
            dbl(q + "IlEmitted", r, &IResult::get_IlEmitted, k);
            dbl(q + "IlOffset", r, &IResult::get_IlOffset, k);
            dbl(q + "DeltaGroupDelay", r, &IResult::get_DeltaGroupDelay, k);
            dbl(q + "Power", r, &IResult::get_Power, k);
            dbl(q + "MinPower", r, &IResult::get_MinPower, k);
            dbl(q + "MaxPower", r, &IResult::get_MaxPower, k);
            lng(q + "PowerWattResolution", r, &IResult::get_PowerWattResolution, k);
            lng(q + "PowerdBmResolution", r, &IResult::get_PowerdBmResolution, k);
            lng(q + "LossdBResolution", r, &IResult::get_LossdBResolution, k);
            lng(q + "PhaseStandardDeviation", r, &IResult::GetPhaseStandardDeviation, k);
            flag(q + "IsPower", r, &IResult::get_IsPowerResult, k);
            flag(q + "IsOrl", r, &IResult::get_IsOrlResult, k);
            flag(q + "IsInsertionLoss", r, &IResult::get_IsInsertionLossResult, k);
            flag(q + "IsGroupDelay", r, &IResult::get_IsGroupDelayResult, k);
        }
    }
    return out;
}

TEST(DocumentRoundTrip, ThroughTheKeyTree) {
    auto cable = NewCable();
    BuildDocument(cable.Get());
    auto file = Saved(cable.Get());
    auto loaded = NewCable();
    ASSERT_EQ(loaded->Load(com::Bstr(R), file.Get()), S_OK);
    EXPECT_FALSE(IsModified(loaded.Get()));
    // Compared as lists of text lines, so a failure names the field and shows both values.
    EXPECT_EQ(Dump(loaded.Get()), Dump(cable.Get()));
}

TEST(DocumentRoundTrip, ThroughAResultsFile) {
    com::ComPtr<ITesselBypass> writer, reader;
    com::ComPtr<IRegistryFile> component;
    // The registry-file component is created only to find out whether it is registered and is not
    // used afterwards. Any of the three failing skips the test instead of failing it.
    if (FAILED(CoCreateInstance(CLSID_QuorvelRegistryFileFormat, nullptr, CLSCTX_ALL, IID_IRegistryFile,
                                component.ReleaseAndGetVoidAddress())) ||
        FAILED(CoCreateInstance(CLSID_TesselBypass, nullptr, CLSCTX_ALL, IID_ITesselBypass,
                                writer.ReleaseAndGetVoidAddress())) ||
        FAILED(CoCreateInstance(CLSID_TesselBypass, nullptr, CLSCTX_ALL, IID_ITesselBypass,
                                reader.ReleaseAndGetVoidAddress())))
        GTEST_SKIP() << "the registry-file component or TesselBypass is not registered yet";

    // A writable array, not a pointer to a literal: mkdtemp replaces the six X characters in
    // place, and the path below is built from the result.
    char folder[] = "/tmp/olts-document-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string name = std::string(folder) + "/cable.olts";

    auto cable = NewCable();
    BuildDocument(cable.Get());
    ASSERT_EQ(writer->WriteData(com::Bstr::FromUtf8(name), com::Bstr(R), cable.Get(), VARIANT_FALSE), S_OK);
    EXPECT_FALSE(IsModified(cable.Get()));
    auto loaded = NewCable();
    // Read through a second TesselBypass object, so the data has to come from the file and not
    // from anything the writer still holds.
    ASSERT_EQ(reader->ReadData(com::Bstr::FromUtf8(name), com::Bstr(R), loaded.Get(), VARIANT_FALSE), S_OK);
    EXPECT_FALSE(IsModified(loaded.Get()));
    EXPECT_EQ(Dump(loaded.Get()), Dump(cable.Get()));
    // Writer and reader are still alive here; POSIX permits removing a file that is still open.
    std::filesystem::remove_all(folder);
}

}  // namespace
