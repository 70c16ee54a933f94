// The cable document through its interfaces: its parts, the collection of fibre tests, Copy,
// Clone, Clear, IsModified of the whole document, and the queries over the collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "cable_test_helpers.h"
#include "com/dispatch.h"
#include "com/variant.h"

namespace {

using namespace cabletest;

// Drives cables purely through their interfaces: tests make cables with NewCable, fill them with
// AddTest and read the state back with PartsOf, FiberIds and Count. Where the modified flag
// matters, Saved is called for its side effect: the save resets the flag, so a later IsModified
// speaks only of what happened since. Collection positions start at 1. Parts and fibre tests are
// compared by object identity, as in this helper, because equal contents in a different object
// would hide a replaced one; the label names the step that failed.
void ExpectSameParts(const Parts& a, const Parts& b, const char* when) {
    EXPECT_TRUE(com::IsSameObject(a.cableInformation.Get(), b.cableInformation.Get())) << when;
    EXPECT_TRUE(com::IsSameObject(a.jobInformation.Get(), b.jobInformation.Get())) << when;
    EXPECT_TRUE(com::IsSameObject(a.fiberInformation.Get(), b.fiberInformation.Get())) << when;
    EXPECT_TRUE(com::IsSameObject(a.threshold.Get(), b.threshold.Get())) << when;
    EXPECT_TRUE(com::IsSameObject(a.autoDigit.Get(), b.autoDigit.Get())) << when;
}

// The list method comes in as a member pointer, so ListOfWavelength (result kinds) and
// ListOfWavelengthTest (test kinds) share this reader. Elements takes over the returned array and
// destroys it. A list without wavelengths must still arrive as an array: a null pointer fails the
// check here even where the expected list is empty.
std::vector<double> Wavelengths(ICable* cable, HRESULT (ICable::*list)(LONG, SAFEARRAY**), LONG kind) {
    SAFEARRAY* raw = nullptr;
    EXPECT_EQ((cable->*list)(kind, &raw), S_OK);
    EXPECT_NE(raw, nullptr);
    return Elements<double>(raw);
}

TEST(Cable, HasItsFivePartsForLife) {
    auto cable = NewCable();
    ASSERT_TRUE(cable);
    // These references are held to the end of the test, so the original parts stay alive and a
    // replacement could never reuse the address of a freed one and pass as the same object.
    const Parts parts = PartsOf(cable.Get());
    ASSERT_TRUE(parts.cableInformation && parts.jobInformation && parts.fiberInformation && parts.threshold &&
                parts.autoDigit);
    EXPECT_EQ(Count(cable.Get()), 0);
    EXPECT_FALSE(IsModified(cable.Get()));

    // The interfaces it answers.
    com::ComPtr<IAutonamingTools> naming;
    com::ComPtr<IDispatch> dispatch;
    com::ComPtr<ISupportErrorInfo> support;
    EXPECT_EQ(cable.As(naming), S_OK);
    EXPECT_EQ(cable.As(dispatch), S_OK);
    ASSERT_EQ(cable.As(support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ICable), S_OK);
    // The cable does implement this interface, as the query above shows, yet answers S_FALSE for
    // it: error information is vouched for on ICable but not here.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IAutonamingTools), S_FALSE);
    com::ComPtr<IFiberTest> notThere;
    EXPECT_EQ(cable->QueryInterface(IID_IFiberTest, notThere.ReleaseAndGetVoidAddress()), E_NOINTERFACE);

    // Late binding: IDispatch is the ICable face; the autonaming interface has a face of its own.
    std::vector<com::Variant> none;
    com::Variant count;
    ASSERT_EQ(com::InvokeByName(dispatch.Get(), u"Count", DISPATCH_PROPERTYGET, none, &count), S_OK);
    EXPECT_EQ(count.vt, VT_I4);
    EXPECT_EQ(count.lVal, 0);
    // GetNextName hands its two results back through parameters, so they travel as by-reference
    // variants and are read from these variables after the call. The call has to go through
    // naming, since dispatch looks names up on the ICable face. For an insertion loss test,
    // "Fiber" and 5 come back as prefix "Fiber" and increment 5.
    com::Variant prefix, increment;
    std::vector<com::Variant> args;
    args.emplace_back(u"Fiber");
    args.emplace_back(LONG{5});
    args.emplace_back(LONG{ETYPE_IL_TEST});
    args.push_back(com::ByRef(prefix));
    args.push_back(com::ByRef(increment));
    ASSERT_EQ(com::InvokeByName(naming.Get(), u"GetNextName", DISPATCH_METHOD, args), S_OK);
    ASSERT_EQ(prefix.vt, VT_BSTR);
    EXPECT_EQ(std::u16string_view(prefix.bstrVal), u"Fiber");
    EXPECT_EQ(increment.lVal, 5);

    // Copy, Clear and Load change the parts' contents, never the parts.
    auto other = NewCable();
    // One fibre test in the source gives Copy and Load something to bring in, so the parts are
    // checked after calls that really change the document.
    AddTest(other.Get(), ETYPE_IL_TEST, u"F1");
    ASSERT_EQ(cable->Copy(other.Get()), S_OK);
    ExpectSameParts(parts, PartsOf(cable.Get()), "after Copy");
    ASSERT_EQ(cable->Clear(), S_OK);
    ExpectSameParts(parts, PartsOf(cable.Get()), "after Clear");
    // The cable has just been cleared, so Load fills an empty document from what the other cable
    // wrote under the same root.
    auto file = MemoryRegistryFile::Create();
    ASSERT_EQ(other->Save(com::Bstr(kRoot), file.Get()), S_OK);
    ASSERT_EQ(cable->Load(com::Bstr(kRoot), file.Get()), S_OK);
    ExpectSameParts(parts, PartsOf(cable.Get()), "after Load");

    // A part accessor with no result pointer writes nothing and succeeds.
    EXPECT_EQ(cable->get_CableInformation(nullptr), S_OK);
    EXPECT_EQ(cable->get_AutoDigit(nullptr), S_OK);
}

// Reading and removing treat positions differently. get_Item takes anything below 1 as the first
// entry and fails with E_FAIL above the count; RemoveFiberTest accepts 1 to the count and answers
// E_INVALIDARG for the rest.
TEST(Cable, PositionsOfTheCollection) {
    auto cable = NewCable();
    com::ComPtr<IFiberTest> probe;
    EXPECT_EQ(cable->get_Item(1, &probe), E_FAIL) << "an empty cable";
    // Position 0 means the first entry as soon as there is one, as the table below shows; with no
    // entry it fails like position 1.
    EXPECT_EQ(cable->get_Item(0, &probe), E_FAIL);
    EXPECT_EQ(cable->RemoveFiberTest(1), E_INVALIDARG);

    // These two pointers own the objects whose raw addresses stand in the table, so they have to
    // outlive the loop.
    auto first = AddTest(cable.Get(), ETYPE_IL_TEST, u"A");
    auto second = AddTest(cable.Get(), ETYPE_IL_TEST, u"B");
    // position, expected entry (null: E_FAIL)
    const std::vector<std::pair<LONG, IFiberTest*>> items = {
        {1, first.Get()}, {2, second.Get()}, {3, nullptr}, {INT_MAX, nullptr}, {0, first.Get()},
        {-5, first.Get()}, {INT_MIN, first.Get()},
    };
    for (const auto& [position, expected] : items) {
        // A new pointer for each position, so that an object found in an earlier round cannot be
        // taken for this round's result.
        com::ComPtr<IFiberTest> got;
        const HRESULT hr = cable->get_Item(position, &got);
        if (expected) {
            EXPECT_EQ(hr, S_OK) << position;
            EXPECT_TRUE(com::IsSameObject(got.Get(), expected)) << position;
        } else {
            EXPECT_EQ(hr, E_FAIL) << position;
        }
    }

    auto third = AddTest(cable.Get(), ETYPE_IL_TEST, u"C");
    // AddTest has left the cable modified. Without this save the check after the refused removals
    // would fail whatever they did.
    Saved(cable.Get());
    for (LONG position : {0, 4, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(cable->RemoveFiberTest(position), E_INVALIDARG) << position;
        EXPECT_EQ(Count(cable.Get()), 3);
    }
    EXPECT_FALSE(IsModified(cable.Get())) << "a refused removal does not stamp";
    // Removing A closes the gap: B moves from position 2 to 1 and C from 3 to 2.
    ASSERT_EQ(cable->RemoveFiberTest(1), S_OK);
    EXPECT_EQ(FiberIds(cable.Get()), (std::vector<std::u16string>{u"B", u"C"}));
    EXPECT_TRUE(IsModified(cable.Get()));

    // Position 1 exists at this point, so the error can only come from the missing result pointer.
    EXPECT_EQ(cable->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(cable->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(cable->NewFiberTest(nullptr), E_POINTER);
    EXPECT_EQ(Count(cable.Get()), 2) << "NewFiberTest without a result pointer adds nothing";
    EXPECT_EQ(cable->AddFiberTest(nullptr), E_POINTER);
    EXPECT_EQ(Count(cable.Get()), 2);
}

TEST(Cable, EnumeratorWalksASnapshotInOrder) {
    auto cable = NewCable();
    auto a = AddTest(cable.Get(), ETYPE_IL_TEST, u"A");
    auto b = AddTest(cable.Get(), ETYPE_IL_TEST, u"B");
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(cable->get__NewEnum(&unknown), S_OK);
    com::ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(unknown.As(e), S_OK);
    // Removed after the enumerator was made and before anything is fetched: A still has to come
    // out first, which a walk over the live collection would not give.
    ASSERT_EQ(cable->RemoveFiberTest(1), S_OK);   // the walk is not disturbed
    cable = nullptr;                              // the enumerator keeps what it walks

    com::Variant v[3];
    ULONG fetched = 0;
    // Three are asked for and two exist, so the call delivers a partial batch: S_FALSE with
    // fetched at 2. The count is asserted before the variants are read, as the third one holds no
    // fibre test.
    EXPECT_EQ(e->Next(3, v, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    ASSERT_EQ(v[0].vt, VT_DISPATCH);
    EXPECT_TRUE(com::IsSameObject(v[0].pdispVal, a.Get()));
    EXPECT_TRUE(com::IsSameObject(v[1].pdispVal, b.Get()));

    ASSERT_EQ(e->Reset(), S_OK);
    // Skip(1) moves past A. The clone starts from the position of its original and not from the
    // beginning, so its first element is B.
    EXPECT_EQ(e->Skip(1), S_OK);
    com::ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    com::Variant one;
    EXPECT_EQ(clone->Next(1, &one, nullptr), S_OK);
    EXPECT_TRUE(com::IsSameObject(one.pdispVal, b.Get()));
    // At most one entry is left here, so skipping two runs past the end, which is reported as
    // S_FALSE and not as a failure.
    EXPECT_EQ(e->Skip(2), S_FALSE);
}

// Each case gets a cable of its own, saved so that it starts unmodified, makes one change, expects
// the flag to be set, then saves again and compares the flag with the case's expectation.
TEST(Cable, IsModifiedCoversTheWholeDocument) {
    struct Case {
        const char* what;
        std::function<void(ICable*, const Parts&, IFiberTest*)> change;
        bool savedAgainIsClean;   // a copied display-digit object never counts as saved again
    };
    // The lambdas drop the result codes; a call that fails without stamping shows as a cable that
    // is still unmodified. AddFiberTest adds the test the cable already holds, so the same object
    // then stands in it twice. The cable's Copy is marked false like the display digits, because
    // it copies that object along with the rest.
    const std::vector<Case> cases = {
        {"cable information put", [](ICable*, const Parts& p, IFiberTest*) { p.cableInformation->put_CableId(com::Bstr(u"x")); }, true},
        {"job information put", [](ICable*, const Parts& p, IFiberTest*) { p.jobInformation->put_JobId(com::Bstr(u"x")); }, true},
        {"fibre information put", [](ICable*, const Parts& p, IFiberTest*) { p.fiberInformation->put_Ior(1.46); }, true},
        {"threshold put", [](ICable*, const Parts& p, IFiberTest*) { p.threshold->put_Title(com::Bstr(u"x")); }, true},
        {"display digits copied", [](ICable*, const Parts& p, IFiberTest*) { p.autoDigit->Copy(p.autoDigit.Get()); }, false},
        {"fibre test put", [](ICable*, const Parts&, IFiberTest* t) { t->put_Comment(com::Bstr(u"x")); }, true},
        {"NewFiberTest", [](ICable* c, const Parts&, IFiberTest*) { com::ComPtr<IFiberTest> t; c->NewFiberTest(&t); }, true},
        {"AddFiberTest", [](ICable* c, const Parts&, IFiberTest* t) { c->AddFiberTest(t); }, true},
        {"RemoveFiberTest", [](ICable* c, const Parts&, IFiberTest*) { c->RemoveFiberTest(1); }, true},
        {"Clear", [](ICable* c, const Parts&, IFiberTest*) { c->Clear(); }, true},
        {"Copy", [](ICable* c, const Parts&, IFiberTest*) { c->Copy(NewCable().Get()); }, false},
    };
    for (const Case& c : cases) {
        auto cable = NewCable();
        auto test = AddTest(cable.Get(), ETYPE_IL_TEST, u"F1", {{1.55e-6, ETYPE_IL}});
        const Parts parts = PartsOf(cable.Get());
        Saved(cable.Get());
        // The starting point has to be clean, otherwise the check after the change would pass even
        // if the change stamped nothing.
        ASSERT_FALSE(IsModified(cable.Get())) << c.what;
        c.change(cable.Get(), parts, test.Get());
        EXPECT_TRUE(IsModified(cable.Get())) << c.what;
        Saved(cable.Get());
        // The expectation is the negated field: with savedAgainIsClean false, as for the display
        // digits, the cable must still report itself modified after the second save.
        EXPECT_EQ(IsModified(cable.Get()), !c.savedAgainIsClean) << c.what;
    }

    // Queries leave the cable's own data alone; the wavelength lists stamp the fibre tests
    // they read, the index and kind queries do not.
    auto cable = NewCable();
    AddTest(cable.Get(), ETYPE_IL_TEST, u"F1", {{1.55e-6, ETYPE_IL}});
    Saved(cable.Get());
    // The calls that must not stamp run first and share one check. The wavelength list comes last,
    // because once it has set the flag nothing more could be told about the others.
    LONG index = 0;
    VARIANT_BOOL has = 0;
    ASSERT_EQ(cable->get_IndexOfFiberID(com::Bstr(u"F1"), &index), S_OK);
    ASSERT_EQ(cable->HasMeasurment(ETYPE_IL_TEST, &has), S_OK);
    ASSERT_EQ(cable->SortFiberTest(), S_OK);
    EXPECT_FALSE(IsModified(cable.Get()));
    // Called for its effect on the flag; the list itself is dropped.
    Wavelengths(cable.Get(), &ICable::ListOfWavelengthTest, ETYPE_IL_TEST);
    EXPECT_TRUE(IsModified(cable.Get()));
    EXPECT_EQ(cable->IsModified(nullptr), E_POINTER);
}

TEST(Cable, AddedFibreTestsAreSharedNotCopied) {
    auto one = NewCable();
    auto two = NewCable();
    auto shared = AddTest(one.Get(), ETYPE_IL_TEST, u"S");
    ASSERT_EQ(two->AddFiberTest(shared.Get()), S_OK);
    // Renamed through the first cable and read through the second: an entry that had been copied
    // would still be called "S".
    ASSERT_EQ(Item(one.Get(), 1)->put_FiberId(com::Bstr(u"renamed")), S_OK);
    EXPECT_EQ(FiberIds(two.Get()), (std::vector<std::u16string>{u"renamed"}));
    // The second cable holds a reference of its own, so removing the entry from the first leaves
    // its count at 1.
    ASSERT_EQ(one->RemoveFiberTest(1), S_OK);
    EXPECT_EQ(Count(two.Get()), 1);
}

TEST(Cable, CopyAndCloneFillTheirOwnObjects) {
    auto source = NewCable();
    const Parts sourceParts = PartsOf(source.Get());
    ASSERT_EQ(sourceParts.cableInformation->put_CableId(com::Bstr(u"C-7")), S_OK);
    ASSERT_EQ(sourceParts.jobInformation->put_Customer(com::Bstr(u"Customer")), S_OK);
    ASSERT_EQ(sourceParts.fiberInformation->put_Detail(4), S_OK);
    ASSERT_EQ(sourceParts.threshold->put_Title(com::Bstr(u"Set")), S_OK);
    AddTest(source.Get(), ETYPE_IL_TEST, u"S1", {{1.31e-6, ETYPE_IL}});
    AddTest(source.Get(), ETYPE_IL_TEST, u"S2", {{1.55e-6, ETYPE_POWER}});

    // Into a cable of five: the first two are kept (the same objects) and filled.
    auto target = NewCable();
    std::vector<com::ComPtr<IFiberTest>> kept;
    // The five are made as return loss tests without an identifier, so the names found after the
    // copy can only come from the source. The copy also has to shrink the collection from five to
    // two.
    for (int i = 0; i < 5; ++i) kept.push_back(AddTest(target.Get(), ETYPE_ORL_TEST, nullptr));
    ASSERT_EQ(target->Copy(source.Get()), S_OK);
    EXPECT_EQ(FiberIds(target.Get()), (std::vector<std::u16string>{u"S1", u"S2"}));
    EXPECT_TRUE(com::IsSameObject(Item(target.Get(), 1).Get(), kept[0].Get()));
    EXPECT_TRUE(com::IsSameObject(Item(target.Get(), 2).Get(), kept[1].Get()));
    const Parts targetParts = PartsOf(target.Get());
    EXPECT_EQ(TextOf(targetParts.cableInformation.Get(), &ICableInformation::get_CableId), u"C-7");
    EXPECT_EQ(TextOf(targetParts.jobInformation.Get(), &IJobInformation::get_Customer), u"Customer");
    EXPECT_EQ(TextOf(targetParts.threshold.Get(), &IThreshold::get_Title), u"Set");
    LONG detail = 0;
    EXPECT_EQ(targetParts.fiberInformation->get_Detail(&detail), S_OK);
    EXPECT_EQ(detail, 4);

    // A clone is a deep copy: objects of its own with the same contents.
    com::ComPtr<ICable> clone;
    ASSERT_EQ(source->Clone(&clone), S_OK);
    const Parts cloneParts = PartsOf(clone.Get());
    EXPECT_FALSE(com::IsSameObject(cloneParts.cableInformation.Get(), sourceParts.cableInformation.Get()));
    EXPECT_FALSE(com::IsSameObject(cloneParts.threshold.Get(), sourceParts.threshold.Get()));
    // Identity is checked on the parts and on an entry, because a clone that shared its fibre
    // tests, as AddFiberTest does, would show the same identifiers and pass the content checks.
    EXPECT_FALSE(com::IsSameObject(Item(clone.Get(), 1).Get(), Item(source.Get(), 1).Get()));
    EXPECT_EQ(FiberIds(clone.Get()), (std::vector<std::u16string>{u"S1", u"S2"}));
    EXPECT_EQ(TextOf(cloneParts.cableInformation.Get(), &ICableInformation::get_CableId), u"C-7");
    // This shows that the records were cloned too. The second test holds power only, but the list
    // goes by the kind of the test and not by its results, so both wavelengths are expected.
    EXPECT_EQ(Wavelengths(clone.Get(), &ICable::ListOfWavelengthTest, ETYPE_IL_TEST),
              (std::vector<double>{1.31e-6, 1.55e-6}));
    // A new cable starts unmodified, but a clone already has contents that have not been saved, so
    // it starts modified.
    EXPECT_TRUE(IsModified(clone.Get()));
    EXPECT_EQ(source->Clone(nullptr), E_POINTER);

    // A copy from itself keeps its parts' values (its fibre tests append their own records).
    ASSERT_EQ(target->Copy(target.Get()), S_OK);
    EXPECT_EQ(FiberIds(target.Get()), (std::vector<std::u16string>{u"S1", u"S2"}));
    EXPECT_EQ(target->Copy(nullptr), E_POINTER);
}

// The two threads copy in opposite directions. If each locked its own target and then waited for
// the other's, neither could go on, and the test would hang in join instead of failing a check.
TEST(Cable, CablesCopiedIntoEachOtherFromTwoThreadsDoNotDeadlock) {
    // Fibre tests without records, so that the copies neither grow nor race on record counts.
    auto a = NewCable();
    auto b = NewCable();
    for (int i = 0; i < 3; ++i) {
        AddTest(a.Get(), ETYPE_IL_TEST, u"A");
        AddTest(b.Get(), ETYPE_ORL_TEST, u"B");
    }
    // Each cable sets a different part, so a mixture can be recognised. Written as cable
    // identifier, slash, job identifier, a whole copy reads "A/" or "/B", while "A/B" or "/" would
    // mean that parts of two states were combined.
    ASSERT_EQ(PartsOf(a.Get()).cableInformation->put_CableId(com::Bstr(u"A")), S_OK);
    ASSERT_EQ(PartsOf(b.Get()).jobInformation->put_JobId(com::Bstr(u"B")), S_OK);
    constexpr int kRounds = 200;
    // The lambda captures nothing: kRounds is a constant expression and can be used without
    // capture, and the cables arrive as raw pointers. Those stay valid because a and b outlive
    // both joins.
    const auto copier = [](ICable* to, ICable* from) {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(to->Copy(from), S_OK);
            VARIANT_BOOL modified = 0;
            EXPECT_EQ(to->IsModified(&modified), S_OK);
        }
    };
    std::thread one(copier, a.Get(), b.Get());
    std::thread two(copier, b.Get(), a.Get());
    one.join();
    two.join();
    // Each cable is a whole copy of one of the two: a copy never mixes two states of its source.
    for (ICable* cable : {a.Get(), b.Get()}) {
        const std::vector<std::u16string> ids = FiberIds(cable);
        ASSERT_EQ(ids.size(), 3u);
        const Parts parts = PartsOf(cable);
        const std::u16string cableId = TextOf(parts.cableInformation.Get(), &ICableInformation::get_CableId);
        const std::u16string jobId = TextOf(parts.jobInformation.Get(), &IJobInformation::get_JobId);
        if (ids[0] == u"A") {
            EXPECT_EQ(ids, std::vector<std::u16string>(3, u"A"));
            EXPECT_EQ(cableId + u"/" + jobId, u"A/");
        } else {
            EXPECT_EQ(ids, std::vector<std::u16string>(3, u"B"));
            EXPECT_EQ(cableId + u"/" + jobId, u"/B");
        }
    }
}

TEST(Cable, WavelengthListsByResultKind) {
    auto cable = NewCable();
    // Record 0 at 1310 nm holds power only, record 1 at 1550 nm insertion loss only.
    AddTest(cable.Get(), ETYPE_IL_TEST, u"IL", {{1.31e-6, ETYPE_POWER}, {1.55e-6, ETYPE_IL}});
    // The same records as in the first cable under another kind of test, so any difference in the
    // lists comes from the kind of the test alone.
    auto bisweep = NewCable();
    AddTest(bisweep.Get(), ETYPE_BISWEEP_TEST, u"B", {{1.31e-6, ETYPE_POWER}, {1.55e-6, ETYPE_IL}});
    auto mixed = NewCable();
    // The longer wavelength goes in first, so the expected 1310 before 1625 nm shows that the list
    // is sorted and not in record order.
    AddTest(mixed.Get(), ETYPE_BISWEEP_TEST, u"M1", {{1.625e-6, ETYPE_ORL | ETYPE_GROUP_DELAY}, {1.31e-6, ETYPE_ORL}});
    AddTest(mixed.Get(), ETYPE_POWER_TEST, u"M2", {{1.49e-6, ETYPE_POWER}});

    struct Case {
        ICable* cable;
        LONG kind;
        std::vector<double> expected;
    };
    // A single bit selects the records holding that result, whatever the kind of their test. Power
    // and insertion loss bits together select records holding either, but only in tests of those
    // two kinds: the mixed cable gives just 1490 nm. The other combinations tried, and 0, match
    // nothing, even power with return loss on a cable that has power records.
    const std::vector<Case> cases = {
        {cable.Get(), ETYPE_POWER, {1.31e-6}},
        {cable.Get(), ETYPE_IL, {1.55e-6}},
        {cable.Get(), ETYPE_POWER | ETYPE_IL, {1.31e-6, 1.55e-6}},
        {cable.Get(), ETYPE_POWER | ETYPE_IL | ETYPE_ORL, {1.31e-6, 1.55e-6}},   // both bits, whatever the rest
        {cable.Get(), ETYPE_POWER | ETYPE_ORL, {}},
        {cable.Get(), 0, {}},
        {cable.Get(), ETYPE_IL | ETYPE_GROUP_DELAY, {}},
        {bisweep.Get(), ETYPE_POWER, {1.31e-6}},
        {bisweep.Get(), ETYPE_POWER | ETYPE_IL, {}},   // only IL and power tests count then
        {mixed.Get(), ETYPE_ORL, {1.31e-6, 1.625e-6}},
        {mixed.Get(), ETYPE_GROUP_DELAY, {1.625e-6}},
        {mixed.Get(), ETYPE_POWER | ETYPE_IL, {1.49e-6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Wavelengths(c.cable, &ICable::ListOfWavelength, c.kind), c.expected) << "kind " << c.kind;
    EXPECT_EQ(cable->ListOfWavelength(ETYPE_IL, nullptr), E_POINTER);
}

TEST(Cable, WavelengthListsByTestKind) {
    auto cable = NewCable();
    // The 1310 nm record holds no result at all and is still expected below, since this list takes
    // records as they are. 1550 nm occurs in this test and the next and must be listed once.
    AddTest(cable.Get(), ETYPE_IL_TEST, u"1", {{1.55e-6, ETYPE_IL}, {1.31e-6, 0}});
    AddTest(cable.Get(), ETYPE_IL_TEST, u"2", {{1.55e-6, ETYPE_POWER}});
    AddTest(cable.Get(), ETYPE_POWER_TEST, u"3", {{1.49e-6, ETYPE_POWER}});
    const std::vector<std::pair<LONG, std::vector<double>>> cases = {
        {ETYPE_IL_TEST, {1.31e-6, 1.55e-6}},   // every record, each wavelength once
        {ETYPE_POWER_TEST, {1.49e-6}},         // IL and power tests are not one kind here
        {ETYPE_ORL_TEST, {}},
    };
    for (const auto& [kind, expected] : cases)
        EXPECT_EQ(Wavelengths(cable.Get(), &ICable::ListOfWavelengthTest, kind), expected) << kind;
    EXPECT_EQ(cable->ListOfWavelengthTest(ETYPE_IL_TEST, nullptr), E_POINTER);
}

// NaN is neither less than nor equal to anything, itself included, so a plain comparison of
// doubles gives no valid sort order and cannot find duplicates. The list needs an order that
// covers these values as well.
TEST(Cable, WavelengthListsTakeAnyDouble) {
    // NaNs (markers included), infinities and both zeros: one ascending list, NaNs last, each
    // NaN pattern once, 0.0 and -0.0 one value.
    const double quiet = std::numeric_limits<double>::quiet_NaN();
    const double notMeasured = tallyworks::NotMeasuredValue();
    const double invalid = tallyworks::InvalidValue();
    const double inf = std::numeric_limits<double>::infinity();
    auto cable = NewCable();
    AddTest(cable.Get(), ETYPE_ORL_TEST, u"N",
            {{notMeasured, 0}, {1.55e-6, 0}, {quiet, 0}, {invalid, 0}, {0.0, 0}, {notMeasured, 0},
             {-inf, 0}, {-0.0, 0}, {1.31e-6, 0}, {inf, 0}, {invalid, 0}});
    const std::vector<double> list = Wavelengths(cable.Get(), &ICable::ListOfWavelengthTest, ETYPE_ORL_TEST);
    // Eleven records go in; the second not-measured marker, the second invalid marker and -0.0
    // drop out as repeats, which leaves eight.
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0], -inf);
    // Compared by bits, because 0.0 and -0.0 are equal as doubles and either would pass. The
    // record with 0.0 comes before the one with -0.0.
    EXPECT_EQ(Bits(list[1]), Bits(0.0)) << "the first zero met is kept";
    EXPECT_EQ(list[2], 1.31e-6);
    EXPECT_EQ(list[3], 1.55e-6);
    EXPECT_EQ(list[4], inf);
    // Read as bit patterns, because a NaN never equals itself. Only the expected values are
    // sorted, so the list itself has to hold its NaNs in ascending order of their patterns.
    std::vector<std::uint64_t> nans = {Bits(list[5]), Bits(list[6]), Bits(list[7])};
    std::vector<std::uint64_t> expected = {Bits(quiet), tallyworks::NotMeasuredMarker, tallyworks::InvalidValueMarker};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(nans, expected);
}

TEST(Cable, SortFindAndKindQueries) {
    auto cable = NewCable();
    AddTest(cable.Get(), ETYPE_IL_TEST, u"F10");
    AddTest(cable.Get(), ETYPE_IL_TEST, u"F2");
    AddTest(cable.Get(), ETYPE_IL_TEST, u"f1");
    AddTest(cable.Get(), ETYPE_IL_TEST, u"");
    com::ComPtr<IFiberTest> nullId;
    ASSERT_EQ(cable->NewFiberTest(&nullId), S_OK);
    ASSERT_EQ(nullId->put_FiberId(nullptr), S_OK);
    // A null identifier may be kept as null or turned into an empty text. The test accepts either,
    // finds out here which one holds, and builds the expectations below on it.
    const bool nullStaysNull = !Text(nullId.Get(), &IFiberTest::get_FiberId).has_value();

    Saved(cable.Get());
    ASSERT_EQ(cable->SortFiberTest(), S_OK);
    // The order goes by character code, not by number or alphabet: F10 precedes F2 because 1 is
    // below 2, and f1 comes last because capitals precede small letters.
    std::vector<std::u16string> expected = {u"", u"F10", u"F2", u"f1"};
    expected.insert(expected.begin(), nullStaysNull ? u"<null>" : u"");
    EXPECT_EQ(FiberIds(cable.Get()), expected);
    EXPECT_FALSE(IsModified(cable.Get())) << "sorting does not stamp";

    // identifier asked (null: a null BSTR), expected position
    AddTest(cable.Get(), ETYPE_ORL_TEST, u"F2");
    // The sorted positions are: null identifier 1, empty 2, F10 3, F2 4, f1 5. Case counts, so
    // "F1" finds nothing. If the null was stored as empty, it is the first match for an empty
    // text, at 1, and asking for null then matches nothing.
    const std::vector<std::pair<std::optional<std::u16string>, LONG>> index = {
        {u"F2", 4},   // the first of two
        {u"f1", 5},
        {u"F1", -1},
        {u"nothing", -1},
        {std::u16string(u"f1\0tail", 7), 5},   // compared up to the first NUL
        {u"", nullStaysNull ? 2 : 1},
        {std::nullopt, nullStaysNull ? 1 : -1},
    };
    for (const auto& [id, position] : index) {
        LONG got = 0;
        // The temporary Bstr lives until the whole call is done, so the raw pointer taken from it
        // stays valid while the cable reads it.
        ASSERT_EQ(cable->get_IndexOfFiberID(id ? com::Bstr(std::u16string_view(*id)).Get() : nullptr, &got), S_OK);
        EXPECT_EQ(got, position) << (id ? com::Utf16ToUtf8(*id) : "<null>");
    }
    EXPECT_EQ(cable->get_IndexOfFiberID(nullptr, nullptr), E_POINTER);

    // kind, has it
    const std::vector<std::pair<LONG, bool>> kinds = {
        {ETYPE_IL_TEST, true}, {ETYPE_ORL_TEST, true}, {ETYPE_POWER_TEST, false}, {ETYPE_Bisweep616_Test, false},
        {0, true}};   // the fibre test left as made has type 0
    for (const auto& [kind, has] : kinds) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check passes only if the
        // method writes its answer, also when that answer is no.
        VARIANT_BOOL got = 7;
        ASSERT_EQ(cable->HasMeasurment(kind, &got), S_OK);
        EXPECT_EQ(got, has ? VARIANT_TRUE : VARIANT_FALSE) << kind;
    }
    VARIANT_BOOL none = 7;
    ASSERT_EQ(NewCable()->HasMeasurment(ETYPE_IL_TEST, &none), S_OK);
    EXPECT_EQ(none, VARIANT_FALSE);
    EXPECT_EQ(cable->HasMeasurment(ETYPE_IL_TEST, nullptr), E_POINTER);
}

}  // namespace
