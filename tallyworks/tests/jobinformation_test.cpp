// The job information, created through the runtime as a cable creates it: its fourteen texts
// and test date, their text rules, the key layout it saves and loads, Clear, Copy and Clone.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/oleauto.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "memory_registry_file.h"
#include "tallyworks/tallyworks.h"

namespace {

using tallytest::MemoryRegistryFile;
using tallytest::Now;
using Getter = HRESULT (IJobInformation::*)(BSTR*);
using Putter = HRESULT (IJobInformation::*)(BSTR);

// Ties the tag in the registry file to its accessors through member pointers, so one loop can
// cover each text. Tag and property may differ in name: "JobIdentification" belongs to JobId.
struct TextProperty {
    const char16_t* tag;
    Getter get;
    Putter put;
};

// In the order of the file.
const TextProperty kTexts[] = {
    {u"JobIdentification", &IJobInformation::get_JobId, &IJobInformation::put_JobId},
    {u"Contractor", &IJobInformation::get_Contractor, &IJobInformation::put_Contractor},
    {u"Customer", &IJobInformation::get_Customer, &IJobInformation::put_Customer},
    {u"Reason", &IJobInformation::get_Reason, &IJobInformation::put_Reason},
    {u"OperatorA", &IJobInformation::get_OperatorA, &IJobInformation::put_OperatorA},
    {u"OperatorB", &IJobInformation::get_OperatorB, &IJobInformation::put_OperatorB},
    {u"UnitA", &IJobInformation::get_UnitA, &IJobInformation::put_UnitA},
    {u"UnitB", &IJobInformation::get_UnitB, &IJobInformation::put_UnitB},
    {u"SerialNumberA", &IJobInformation::get_SerialNumberA, &IJobInformation::put_SerialNumberA},
    {u"SerialNumberB", &IJobInformation::get_SerialNumberB, &IJobInformation::put_SerialNumberB},
    {u"CustomTitle3", &IJobInformation::get_CustomTitle3, &IJobInformation::put_CustomTitle3},
    {u"CustomTitle4", &IJobInformation::get_CustomTitle4, &IJobInformation::put_CustomTitle4},
    {u"CustomField3", &IJobInformation::get_CustomField3, &IJobInformation::put_CustomField3},
    {u"CustomField4", &IJobInformation::get_CustomField4, &IJobInformation::put_CustomField4},
};

// Uses EXPECT because ASSERT can't be used in a function that returns a value. On failure the
// pointer comes back null, for the caller to check.
com::ComPtr<IJobInformation> NewJob() {
    com::ComPtr<IJobInformation> p;
    EXPECT_EQ(com::CreateInstance<IJobInformation>(CLSID_JobInformation, &p), S_OK);
    return p;
}

// The getter hands over a string that the caller must free; the returned Bstr owns it. Null and
// empty stay distinct, which several tests depend on.
com::Bstr Text(IJobInformation* job, const TextProperty& t) {
    com::Bstr b;
    EXPECT_EQ((job->*t.get)(&b), S_OK) << com::Utf16ToUtf8(t.tag);
    return b;
}

// Each text contains its own tag, so two fields swapped in the object or in the file show up. The
// Ω has no place in Windows-1252 and would be lost in a conversion through that code page.
std::u16string ValueFor(const TextProperty& t) { return std::u16string(t.tag) + u" \u00E9\u03A9"; }

// A failing ASSERT leaves only this helper; the calling test carries on.
void FillAll(IJobInformation* job) {
    for (const TextProperty& t : kTexts) ASSERT_EQ((job->*t.put)(com::Bstr(ValueFor(t))), S_OK);
}

// Compares with VARIANT_TRUE, which is -1, because a plain truth test would also accept the
// starting value 1.
bool Modified(IJobInformation* job) {
    VARIANT_BOOL v = 1;
    EXPECT_EQ(job->IsModified(&v), S_OK);
    return v == VARIANT_TRUE;
}

// Starts from -1, a date in 1899 that no test here expects, so a getter that succeeds without
// writing is noticed.
DATE TestDate(IJobInformation* job) {
    DATE d = -1;
    EXPECT_EQ(job->get_TestDate(&d), S_OK);
    return d;
}

// A DATE counts days, and a day has 1440 minutes. This is the tolerance wherever a date is
// compared with the current time.
constexpr double kMinute = 1.0 / 1440.0;

// Plays the controlling object in an aggregation. It lives on the stack, so Release only counts
// and never deletes. The count starts at 1 for the test itself.
struct Outer final : IUnknown {
    std::atomic<LONG> refs{1};
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
};

TEST(JobInformation, NewObjectHoldsEmptyTextsAndTheTimeOfItsCreation) {
    const DATE before = Now();
    auto job = NewJob();
    ASSERT_TRUE(job);
    for (const TextProperty& t : kTexts) {
        com::Bstr b = Text(job.Get(), t);
        EXPECT_FALSE(b.IsNull()) << com::Utf16ToUtf8(t.tag);
        EXPECT_EQ(b.Length(), 0u);
    }
    // The creation time must lie between two readings of the clock, widened by a minute at each
    // end to allow for rounding.
    EXPECT_GE(TestDate(job.Get()), before - kMinute);
    EXPECT_LE(TestDate(job.Get()), Now() + kMinute);
    EXPECT_FALSE(Modified(job.Get()));

    com::ComPtr<ISupportErrorInfo> sei;
    ASSERT_EQ(job.As(sei), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IJobInformation), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    com::ComPtr<IDispatch> d;
    EXPECT_EQ(job.As(d), S_OK);

    Outer outer;
    IUnknown* inner = nullptr;
    // COM allows only IID_IUnknown to be requested when an outer object is given. What comes back
    // is the inner object's own IUnknown, with a count separate from that of `outer`.
    ASSERT_EQ(CoCreateInstance(CLSID_JobInformation, &outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&inner)),
              S_OK);
    inner->Release();
    // Back at 1, so the inner object has left no reference behind on its outer one. `outer` is
    // declared first and outlives it.
    EXPECT_EQ(outer.refs.load(), 1);

    // Null out pointers are refused; a missing source or registry file, which the object would
    // call through, fails as an unexpected error.
    EXPECT_EQ(job->get_JobId(nullptr), E_POINTER);
    EXPECT_EQ(job->get_TestDate(nullptr), E_POINTER);
    EXPECT_EQ(job->IsModified(nullptr), E_POINTER);
    EXPECT_EQ(job->Clone(nullptr), E_POINTER);
    EXPECT_EQ(job->Copy(nullptr), E_UNEXPECTED);
    EXPECT_EQ(job->Save(com::Bstr(u"J"), nullptr), E_UNEXPECTED);
    EXPECT_EQ(job->Load(com::Bstr(u"J"), nullptr), E_UNEXPECTED);
}

// Saves a filled object, checks the exact sequence of writes, then loads the tree into a second
// object. The order matters as well as the content, so moving a field in Save fails here even if
// Load still finds it by tag.
TEST(JobInformation, FourteenTextsAndTheTestDateRoundTrip) {
    auto job = NewJob();
    FillAll(job.Get());
    const DATE date = 38777.5123456789;   // 2006-03-01 12:17:46.9
    ASSERT_EQ(job->put_TestDate(date), S_OK);
    EXPECT_TRUE(Modified(job.Get()));

    auto rf = MemoryRegistryFile::Create();
    const std::u16string path = u"OLTS7740\\JobInformation";
    ASSERT_EQ(job->Save(com::Bstr(path), rf.Get()), S_OK);
    EXPECT_FALSE(Modified(job.Get()));

    // "ObjVersion", "TestDate", then the texts in their order.
    const auto& calls = rf->Calls();
    // One version, one date and fourteen texts. This is an ASSERT because the indexing below would
    // otherwise run past the end.
    ASSERT_EQ(calls.size(), 16u);
    EXPECT_EQ(calls[0].op, "WriteLong");
    EXPECT_EQ(calls[0].tag, u"ObjVersion");
    EXPECT_EQ(calls[0].written->number, 1);
    EXPECT_EQ(calls[1].op, "WriteDouble");
    EXPECT_EQ(calls[1].tag, u"TestDate");
    EXPECT_TRUE(tallyworks::BitsEqual(calls[1].written->AsDouble(), date));
    // The texts start after the two leading entries: kTexts[0] is calls[2] and kTexts[13] is
    // calls[15].
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(calls[i + 2].op, "WriteBSTR");
        EXPECT_EQ(calls[i + 2].path, path);
        EXPECT_EQ(calls[i + 2].tag, kTexts[i].tag);
        EXPECT_EQ(calls[i + 2].written->text, ValueFor(kTexts[i]));
    }

    auto loaded = NewJob();
    // Gives the target a value of its own and a modified mark, so the checks below show that Load
    // replaces the one and clears the other.
    ASSERT_EQ(loaded->put_JobId(com::Bstr(u"overwritten")), S_OK);
    ASSERT_EQ(loaded->Load(com::Bstr(path), rf.Get()), S_OK);
    EXPECT_FALSE(Modified(loaded.Get()));
    EXPECT_TRUE(tallyworks::BitsEqual(TestDate(loaded.Get()), date));
    for (const TextProperty& t : kTexts) EXPECT_EQ(Text(loaded.Get(), t).ToU16(), ValueFor(t));
}

TEST(JobInformation, EmptyTextsAreNotWrittenAndMissingTagsKeepTheCurrentValues) {
    auto job = NewJob();
    ASSERT_EQ(job->put_Customer(nullptr), S_OK);   // null is kept, and treated as empty
    EXPECT_TRUE(Text(job.Get(), kTexts[2]).IsNull());
    auto rf = MemoryRegistryFile::Create();
    ASSERT_EQ(job->Save(com::Bstr(u"J"), rf.Get()), S_OK);
    // The null Customer and the thirteen empty texts leave no tag at all; only the version and the
    // date are written.
    EXPECT_EQ(rf->AllTags(), (std::vector<std::pair<std::u16string, std::u16string>>{{u"J", u"ObjVersion"},
                                                                                    {u"J", u"TestDate"}}));

    // A tree without texts and without a test date: the texts stay; the test date becomes the
    // time of the last change.
    auto other = NewJob();
    FillAll(other.Get());
    // Day 1000 falls in 1902, far from the present, so a date that Load left untouched can't pass
    // for the time of the last change.
    ASSERT_EQ(other->put_TestDate(1000.0), S_OK);
    // Read straight after the last put, so it stands for the time of the last change.
    const DATE changed = Now();
    auto empty = MemoryRegistryFile::Create();
    empty->SetLong(u"J", u"ObjVersion", 7);   // any version loads the same way
    ASSERT_EQ(other->Load(com::Bstr(u"J"), empty.Get()), S_OK);
    for (const TextProperty& t : kTexts) EXPECT_EQ(Text(other.Get(), t).ToU16(), ValueFor(t));
    EXPECT_NEAR(TestDate(other.Get()), changed, kMinute);
    EXPECT_FALSE(Modified(other.Get()));
}

TEST(JobInformation, TextsArePlainCopiesCutAtTheFirstNul) {
    // A named local, so it lives until the end of the test rather than only for this statement.
    const tallytest::AnsiCodePage codePage("WINDOWS-1252");
    auto job = NewJob();
    // No code-page round trip: a character outside the code page comes back unchanged.
    ASSERT_EQ(job->put_OperatorA(com::Bstr(u"\u03A9 \u2265")), S_OK);
    EXPECT_EQ(Text(job.Get(), kTexts[4]).ToU16(), u"\u03A9 \u2265");

    // Whatever enters a field stops at its first NUL: a put, a load and a copy.
    const std::u16string withNul(u"ab\0cd", 5);
    // `withNul` was built with an explicit length of 5 and really holds a, b, NUL, c, d; without
    // the length, the literal would already have ended at "ab".
    ASSERT_EQ(job->put_Customer(com::Bstr(withNul)), S_OK);
    EXPECT_EQ(Text(job.Get(), kTexts[2]).ToU16(), u"ab");
    auto rf = MemoryRegistryFile::Create();
    ASSERT_EQ(job->Save(com::Bstr(u"J"), rf.Get()), S_OK);
    EXPECT_EQ(rf->Find(u"J", u"Customer")->text, u"ab");

    // Put straight into the tree, bypassing put_Reason, so the cut seen below has to come from
    // Load.
    rf->SetText(u"J", u"Reason", withNul);
    ASSERT_EQ(job->Load(com::Bstr(u"J"), rf.Get()), S_OK);
    EXPECT_EQ(Text(job.Get(), kTexts[3]).ToU16(), u"ab");
}

TEST(JobInformation, ClearCopyAndClone) {
    auto job = NewJob();
    FillAll(job.Get());
    ASSERT_EQ(job->put_TestDate(1000.0), S_OK);
    auto rf = MemoryRegistryFile::Create();
    // Saving clears the modified mark, so the mark found after the self-copy can only come from
    // Copy.
    ASSERT_EQ(job->Save(com::Bstr(u"J"), rf.Get()), S_OK);

    // Copy from itself keeps the values and stamps.
    ASSERT_EQ(job->Copy(job.Get()), S_OK);
    EXPECT_TRUE(Modified(job.Get()));
    for (const TextProperty& t : kTexts) EXPECT_EQ(Text(job.Get(), t).ToU16(), ValueFor(t));
    EXPECT_EQ(TestDate(job.Get()), 1000.0);

    // Copy and Clone give equal values in other objects.
    auto copy = NewJob();
    ASSERT_EQ(copy->Copy(job.Get()), S_OK);
    EXPECT_TRUE(Modified(copy.Get()));
    com::ComPtr<IJobInformation> clone;
    ASSERT_EQ(job->Clone(&clone), S_OK);
    // Compares object identity, since equal values alone would also be seen if Clone handed back
    // the source itself.
    EXPECT_FALSE(com::IsSameObject(clone.Get(), job.Get()));
    for (IJobInformation* j : {copy.Get(), clone.Get()}) {
        for (const TextProperty& t : kTexts) EXPECT_EQ(Text(j, t).ToU16(), ValueFor(t));
        EXPECT_EQ(TestDate(j), 1000.0);
    }

    // Clear empties the texts and moves the test date to now, without a stamp either way.
    for (bool modifiedBefore : {true, false}) {
        // The first pass runs with the mark left by the self-copy; the second saves first to
        // remove it. The order of the two values matters, because nothing in the loop sets the
        // mark again.
        if (!modifiedBefore) {
            ASSERT_EQ(job->Save(com::Bstr(u"J"), rf.Get()), S_OK);
        }
        ASSERT_EQ(job->Clear(), S_OK);
        EXPECT_EQ(Modified(job.Get()), modifiedBefore);
        for (const TextProperty& t : kTexts) {
            com::Bstr b = Text(job.Get(), t);
            // Clear leaves empty strings rather than null ones, the same state a new object starts
            // in.
            EXPECT_FALSE(b.IsNull());
            EXPECT_EQ(b.Length(), 0u);
        }
        EXPECT_NEAR(TestDate(job.Get()), Now(), kMinute);
    }
}

TEST(JobInformation, AFailingCallEndsSaveAndLoadWithItsCode) {
    constexpr HRESULT kError = MakeHResult(0xC5000002);
    auto job = NewJob();
    FillAll(job.Get());
    auto rf = MemoryRegistryFile::Create();
    // Reason is the fourth text, so a Save that stops there has already written Customer, the
    // third, and never gets to OperatorA, the fifth.
    rf->FailTag(u"Reason", kError);
    EXPECT_EQ(job->Save(com::Bstr(u"J"), rf.Get()), kError);
    // The object counts as saved only after a complete Save; a partly written tree leaves the mark
    // in place.
    EXPECT_TRUE(Modified(job.Get()));
    EXPECT_TRUE(rf->Has(u"J", u"Customer"));
    EXPECT_FALSE(rf->Has(u"J", u"OperatorA"));

    // The texts read before the failure keep their new values; the stamps stay.
    auto tree = MemoryRegistryFile::Create();
    tree->SetText(u"J", u"JobIdentification", u"new");
    tree->SetText(u"J", u"OperatorA", u"not reached");
    // Fails only the read of Reason, although the tree has no such tag, so the error comes from
    // the call itself and not from a missing value.
    tree->failHook = [&](std::string_view op, std::u16string_view, std::u16string_view tag) {
        return op == "ReadBSTR" && tag == u"Reason" ? kError : S_OK;
    };
    EXPECT_EQ(job->Load(com::Bstr(u"J"), tree.Get()), kError);
    EXPECT_EQ(Text(job.Get(), kTexts[0]).ToU16(), u"new");
    // The tree does hold an OperatorA, but the load ended one text earlier, so the value from
    // FillAll remains.
    EXPECT_EQ(Text(job.Get(), kTexts[4]).ToU16(), ValueFor(kTexts[4]));
    EXPECT_TRUE(Modified(job.Get()));
}

}  // namespace
