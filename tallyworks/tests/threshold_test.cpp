// The threshold set and its per-wavelength values, created through the runtime as clients
// create them: validations (with their NaN rules), the collection, Copy/Clear/IsModified, and
// the key layout they save and load.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "com/variant.h"
#include "registryfile/registryfile.h"
#include "Threshold.h"
#include "memory_registry_file.h"
#include "tallyworks/tallyworks.h"

namespace {

using tallytest::Describe;
using tallytest::MemoryRegistryFile;

// The code Load gives back for a stored ThresholdQuantity that is negative or above
// kMaxThresholdQuantity; DamagedCountsAreRefusedAndChangeNothing expects it.
constexpr HRESULT kDataNotValid = MakeHResult(0xC500000A);
// NaN compares unequal even to itself, so the tests look at the verdict it leads to and do not
// compare a returned value with it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The cases below expect this marker to be judged as NaN is: an ORL of this value fails and an
// insertion loss of this value passes. Where it is stored or copied it is compared by its bits, so
// that the exact marker has to survive and not just some similar value.
const double kNotMeasured = tallyworks::NotMeasuredValue();

// A gtest ASSERT cannot be used in a function that returns a value, so a failed creation is
// recorded here and the test goes on. A test that cannot continue without the object asserts on
// the pointer itself.
template <class T>
com::ComPtr<T> Create(REFCLSID clsid) {
    com::ComPtr<T> p;
    EXPECT_EQ(com::CreateInstance<T>(clsid, &p), S_OK);
    return p;
}

// Asks for the second interface because RunValidation needs it for ValidateReferencedPower; the
// helpers that take an IThreshold accept the same pointer.
com::ComPtr<IThreshold2> NewSet() { return Create<IThreshold2>(CLSID_Threshold); }

// Braced lists in the tests rely on this order. Wavelengths are in metres (1550e-9 is 1550 nm) and
// the losses are linear ratios, not decibels: an insertion loss of 0.5 is 3.01 dB.
struct Limits {
    double wavelength, orl, il, power;
};

// The set creates the element and hands out a reference to the very object it holds, so the puts
// that follow change the set's own element. The referenced power is not set here and keeps the
// constructor's 1e-5, on which several expectations below depend.
com::ComPtr<IThresholdValues> AddElement(IThreshold* set, Limits l) {
    com::ComPtr<IThresholdValues> e;
    EXPECT_EQ(set->NewWavelengthThreshold(&e), S_OK);
    EXPECT_EQ(e->put_Wavelength(l.wavelength), S_OK);
    EXPECT_EQ(e->put_Orl(l.orl), S_OK);
    EXPECT_EQ(e->put_InsertionLoss(l.il), S_OK);
    EXPECT_EQ(e->put_Power(l.power), S_OK);
    return e;
}

// The start value 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), and the comparison is with
// VARIANT_TRUE itself, so an output the call left unwritten cannot pass for "modified".
bool Modified(IThreshold* set) {
    VARIANT_BOOL v = 1;
    EXPECT_EQ(set->IsModified(&v), S_OK);
    return v == VARIANT_TRUE;
}
// Answers for one element alone, while the overload above also turns true when an element of the
// set has changed.
bool Modified(IThresholdValues* e) {
    VARIANT_BOOL v = 1;
    EXPECT_EQ(e->IsModified(&v), S_OK);
    return v == VARIANT_TRUE;
}

// Gives the title as a client sees it, after the getter's trip through the ANSI code page.
// ThresholdText reads the saved text instead when it needs the characters the set really keeps.
std::u16string Title(IThreshold* set) {
    com::Bstr t;
    EXPECT_EQ(set->get_Title(&t), S_OK);
    return t.ToU16();
}

// Starts at -1 so that an output left unwritten cannot be taken for an empty set.
LONG Count(IThreshold* set) {
    LONG n = -1;
    EXPECT_EQ(set->get_Count(&n), S_OK);
    return n;
}

// Positions are those of the collection, from 1 to Count. A position of 0 or less gives the first
// element of a filled set; one above Count is recorded as a failure of the test.
com::ComPtr<IThresholdValues> Item(IThreshold* set, LONG n) {
    com::ComPtr<IThresholdValues> e;
    EXPECT_EQ(set->get_Item(n, &e), S_OK);
    return e;
}

// Takes the getter as a member pointer of the base interface, so one helper serves the four values
// found there. The referenced power belongs to IThresholdValues2 and is read directly by the
// tests. The start value -123 shows up if a getter succeeds without writing.
double Get(IThresholdValues* e, HRESULT (IThresholdValues::*getter)(DOUBLE*)) {
    double v = -123.0;
    EXPECT_EQ((e->*getter)(&v), S_OK);
    return v;
}

// Asks whether both pointers lead to one object, whatever interface each of them is. The
// enumerator test needs this: it holds a dispatch pointer against an IThresholdValues pointer.
bool Same(IUnknown* a, IUnknown* b) { return com::IsSameObject(a, b); }

const std::u16string kSetPath = u"OLTS7740\\Threshold";
// Stored elements count from 0 while get_Item counts from 1, so the element at position 2 is saved
// under "WAVELENGTH\1". The index is turned into a single character, so it must lie between 0 and
// 9.
std::u16string ElementPath(int i) { return kSetPath + u"\\WAVELENGTH\\" + std::u16string(1, char16_t(u'0' + i)); }

// ---------------------------------------------------------------------------------------
// Creation

// A minimal outer object for aggregated creation.
struct Outer final : IUnknown {
    // The count is there to be looked at: the object lives on the test's stack, so Release must
    // not delete it when the count falls.
    std::atomic<LONG> refs{1};
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // Answers for IUnknown alone. A request for another interface has to be made on the inner
        // object's own unknown, as the test does for IDispatch.
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
};

TEST(ThresholdCreation, NewObjectsHoldTheirConstructorValues) {
    auto set = NewSet();
    ASSERT_TRUE(set);
    EXPECT_EQ(Count(set.Get()), 0);
    EXPECT_EQ(Title(set.Get()), u"");
    com::Bstr key;
    EXPECT_EQ(set->get_Key(&key), S_OK);
    // An unset key comes back as an allocated string of length zero and not as a null BSTR, so
    // both properties are checked.
    EXPECT_FALSE(key.IsNull());
    EXPECT_EQ(key.ToU16(), u"");
    // Starts as neither VARIANT_TRUE nor VARIANT_FALSE, so the check below holds only if the
    // getter wrote its answer.
    VARIANT_BOOL perLength = 1;
    EXPECT_EQ(set->get_ThresholdPerLength(&perLength), S_OK);
    EXPECT_EQ(perLength, VARIANT_FALSE);
    EXPECT_FALSE(Modified(set.Get()));

    auto values = Create<IThresholdValues2>(CLSID_ThresholdValues);
    ASSERT_TRUE(values);
    EXPECT_EQ(Get(values.Get(), &IThresholdValues::get_Power), 0.0);
    EXPECT_EQ(Get(values.Get(), &IThresholdValues::get_Orl), 0.0);
    EXPECT_EQ(Get(values.Get(), &IThresholdValues::get_InsertionLoss), 0.0);
    EXPECT_EQ(Get(values.Get(), &IThresholdValues::get_Wavelength), 0.0);
    double rp = 0;
    EXPECT_EQ(values->get_ReferencedPower(&rp), S_OK);
    // The one value that does not start at zero. The referenced power cases further down and the
    // expected save layouts use this 1e-5 without setting it.
    EXPECT_EQ(rp, 1e-5);
    EXPECT_FALSE(Modified(values.Get()));

    // Interfaces and the error-information answer: only the base interface supports it.
    struct Case {
        // Plain pointers without a reference of their own; the two ComPtrs above keep the objects
        // alive through the loop.
        IUnknown* object;
        IID supported;
        std::vector<IID> others;
    };
    for (const Case& c : {Case{set.Get(), IID_IThreshold, {IID_IThreshold2, IID_IDispatch}},
                          Case{values.Get(), IID_IThresholdValues, {IID_IThresholdValues2, IID_IDispatch}}}) {
        com::ComPtr<ISupportErrorInfo> sei;
        ASSERT_EQ(c.object->QueryInterface(&sei), S_OK);
        EXPECT_EQ(sei->InterfaceSupportsErrorInfo(c.supported), S_OK);
        for (const IID& other : c.others) {
            com::ComPtr<IUnknown> p;
            EXPECT_EQ(c.object->QueryInterface(other, p.ReleaseAndGetVoidAddress()), S_OK);
            // S_FALSE although the QueryInterface just above succeeded: the object implements
            // these interfaces but does not announce error information for them.
            EXPECT_EQ(sei->InterfaceSupportsErrorInfo(other), S_FALSE);
        }
    }
}

TEST(ThresholdCreation, AggregatedCreationSucceeds) {
    for (const CLSID& clsid : {CLSID_Threshold, CLSID_ThresholdValues}) {
        Outer outer;
        IUnknown* inner = nullptr;
        // COM requires an aggregated creation to ask for IUnknown. What comes back is the inner
        // object's own unknown, which keeps a count apart from the outer object's.
        ASSERT_EQ(CoCreateInstance(clsid, &outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
        IDispatch* d = nullptr;
        ASSERT_EQ(inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
        EXPECT_EQ(outer.refs.load(), 2);   // the inner object's interfaces count on the outer one
        // Takes the outer count from 2 back to 1, because the dispatch pointer counts on the outer
        // object. The next Release is made on the inner object's own unknown and ends that object,
        // so the outer count must still be 1 afterwards.
        d->Release();
        inner->Release();
        EXPECT_EQ(outer.refs.load(), 1);
    }
}

// ---------------------------------------------------------------------------------------
// Validations

enum class Check { Orl, InsertionLoss, Power, PerLength, ReferencedPower };

// One call and its expected verdict. The value has the scale of the limit it is held against: a
// linear ratio for the two losses, a linear power for the two powers. The distance is in metres,
// so 2500 stands for 2.5 km.
struct ValidationCase {
    const char* name;
    Limits element;   // the set's one element
    Check check;
    double wavelength;
    double value;
    double distance;  // per-length only
    bool pass;
};

VARIANT_BOOL RunValidation(IThreshold2* set, const ValidationCase& c) {
    // With 1 as the start value, an output left unwritten matches neither verdict and fails the
    // comparison in the caller, whichever way the case should go. In the same way hr starts as a
    // failure, so a Check without a branch of its own is reported.
    VARIANT_BOOL pass = 1;
    HRESULT hr = E_FAIL;
    switch (c.check) {
    case Check::Orl: hr = set->ValidateOrl(c.wavelength, c.value, &pass); break;
    case Check::InsertionLoss: hr = set->ValidateInsertionLoss(c.wavelength, c.value, &pass); break;
    case Check::Power: hr = set->ValidatePower(c.wavelength, c.value, &pass); break;
    case Check::PerLength: hr = set->ValidateInsertionLossPerLength(c.wavelength, c.value, c.distance, &pass); break;
    case Check::ReferencedPower: hr = set->ValidateReferencedPower(c.wavelength, c.value, &pass); break;
    }
    EXPECT_EQ(hr, S_OK) << c.name;
    return pass;
}

TEST(ThresholdValidation, JudgesEachValueAsTheRulesSay) {
    const Limits std{1550e-9, 0.001, 0.5, 1e-6};   // referenced power: 1e-5, as made
    // The wavelength is a real one, so the element still matches and the verdict comes from the
    // NaN limits and not from a missing match.
    const Limits nanLimits{1550e-9, kNaN, kNaN, kNaN};
    // The per-length figures are -10 log10(ratio) divided by the kilometres: 0.25 is 6.02 dB,
    // which makes 2.41 dB/km over 2500 m and 4.01 over 1500 m, against a limit of 3.01. The zero
    // distances follow floating-point division: a loss gives plus infinity and fails, a gain gives
    // minus infinity and passes, and a ratio of 1 gives 0/0, a NaN, and fails.
    const ValidationCase cases[] = {
        // ORL: a measured ratio above the limit fails; NaN on either side fails.
        {"orl above limit", std, Check::Orl, 1550e-9, 0.002, 0, false},
        {"orl at limit", std, Check::Orl, 1550e-9, 0.001, 0, true},
        {"orl below limit", std, Check::Orl, 1550e-9, 0.0005, 0, true},
        {"orl NaN measured", std, Check::Orl, 1550e-9, kNaN, 0, false},
        {"orl not-measured marker", std, Check::Orl, 1550e-9, kNotMeasured, 0, false},
        {"orl NaN limit", nanLimits, Check::Orl, 1550e-9, 0.0005, 0, false},
        {"orl no element within 1 nm", std, Check::Orl, 1551.5e-9, 0.002, 0, true},
        {"orl element 0.999 nm away", std, Check::Orl, 1550.999e-9, 0.002, 0, false},
        {"orl element 1.001 nm away", std, Check::Orl, 1551.001e-9, 0.002, 0, true},
        {"orl NaN wavelength matches", std, Check::Orl, kNaN, 0.002, 0, false},
        {"orl NaN element wavelength matches", {kNaN, 0.001, 0.5, 1e-6}, Check::Orl, 1310e-9, 0.002, 0, false},
        // Insertion loss: only a ratio below the limit fails; NaN on either side passes.
        {"il below limit within 1 nm", std, Check::InsertionLoss, 1550.0005e-9, 0.4, 0, false},
        {"il below limit, no match", std, Check::InsertionLoss, 1551.5e-9, 0.4, 0, true},
        {"il at limit", std, Check::InsertionLoss, 1550e-9, 0.5, 0, true},
        {"il NaN measured", std, Check::InsertionLoss, 1550e-9, kNaN, 0, true},
        {"il not-measured marker", std, Check::InsertionLoss, 1550e-9, kNotMeasured, 0, true},
        {"il NaN limit", nanLimits, Check::InsertionLoss, 1550e-9, 0.1, 0, true},
        // Power: a power below the limit fails; NaN on either side fails.
        {"power at limit", std, Check::Power, 1550e-9, 1e-6, 0, true},
        {"power below limit", std, Check::Power, 1550e-9, 0.9e-6, 0, false},
        {"power NaN measured", std, Check::Power, 1550e-9, kNaN, 0, false},
        {"power NaN limit", nanLimits, Check::Power, 1550e-9, 1.0, 0, false},
        // Per length: 0.5 is 3.01 dB/km; NaN on either side fails.
        {"per length 2.41 dB/km", std, Check::PerLength, 1550e-9, 0.25, 2500, true},
        {"per length 4.01 dB/km", std, Check::PerLength, 1550e-9, 0.25, 1500, false},
        {"per length no match", std, Check::PerLength, 1600e-9, 0.25, 1500, true},
        {"per length NaN measured", std, Check::PerLength, 1550e-9, kNaN, 2500, false},
        {"per length NaN distance", std, Check::PerLength, 1550e-9, 0.25, kNaN, false},
        {"per length NaN limit", nanLimits, Check::PerLength, 1550e-9, 0.9, 2500, false},
        {"per length zero distance, loss", std, Check::PerLength, 1550e-9, 0.25, 0, false},
        {"per length zero distance, gain", std, Check::PerLength, 1550e-9, 2.0, 0, true},
        {"per length zero distance, ratio 1", std, Check::PerLength, 1550e-9, 1.0, 0, false},
        // Referenced power, judged as a power against the element's referenced power.
        {"referenced power at value", std, Check::ReferencedPower, 1550e-9, 1e-5, 0, true},
        {"referenced power below", std, Check::ReferencedPower, 1550e-9, 0.5e-5, 0, false},
        {"referenced power NaN", std, Check::ReferencedPower, 1550e-9, kNaN, 0, false},
        {"referenced power no match", std, Check::ReferencedPower, 1310e-9, 0.5e-5, 0, true},
    };
    for (const ValidationCase& c : cases) {
        // A fresh set for each case, so that one element alone decides the verdict and no earlier
        // case has a part in it.
        auto set = NewSet();
        AddElement(set.Get(), c.element);
        EXPECT_EQ(RunValidation(set.Get(), c), c.pass ? VARIANT_TRUE : VARIANT_FALSE) << c.name;
    }
}

TEST(ThresholdValidation, EveryMatchingElementMustPassAndEmptySetsPass) {
    auto set = NewSet();
    VARIANT_BOOL pass = 0;
    // The NaN would fail against an element that matches, so a pass here shows that the absence of
    // a match is enough.
    EXPECT_EQ(set->ValidateOrl(1550e-9, kNaN, &pass), S_OK);
    EXPECT_EQ(pass, VARIANT_TRUE);   // nothing to judge against
    EXPECT_EQ(set->ValidateInsertionLoss(1550e-9, 0.5, nullptr), E_POINTER);

    AddElement(set.Get(), {1550e-9, 0.001, 0.5, 1e-6});
    // Its insertion loss limit of 0.9 would fail each of the ratios tried below, so the passes
    // among them prove that the wavelength kept it out.
    AddElement(set.Get(), {1310e-9, 0.001, 0.9, 1e-6});     // another wavelength: not consulted
    AddElement(set.Get(), {1550.2e-9, 0.001, 0.4, 1e-6});   // within 1 nm: per km 3.98 dB
    // The matching limits are 0.5 (3.01 dB/km) and 0.4 (3.98 dB/km), and both must be met. A ratio
    // of 0.45 satisfies the second and not the first, so the plain check fails; 0.25 over 1.8 km
    // is 6.02 / 1.8 = 3.34 dB/km, which again fails on the first element alone.
    const struct {
        double il, distance;
        bool plain, perLength;
    } cases[] = {
        {0.55, 2500, true, true},    // 0.55 passes both ratios; 1.04 dB/km passes both
        {0.45, 2500, false, true},   // below the first; 1.39 dB/km passes both
        {0.25, 2500, false, true},   // 2.41 dB/km passes 3.01 and 3.98
        {0.25, 1800, false, false},  // 3.34 dB/km fails 3.01 although it passes 3.98
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set->ValidateInsertionLoss(1550e-9, c.il, &pass), S_OK);
        EXPECT_EQ(pass, c.plain ? VARIANT_TRUE : VARIANT_FALSE) << c.il;
        EXPECT_EQ(set->ValidateInsertionLossPerLength(1550e-9, c.il, c.distance, &pass), S_OK);
        EXPECT_EQ(pass, c.perLength ? VARIANT_TRUE : VARIANT_FALSE) << c.il << " over " << c.distance;
    }
    // The per-length flag is not consulted by any validation.
    EXPECT_EQ(set->put_ThresholdPerLength(VARIANT_TRUE), S_OK);
    // The same call gave the same verdict in the second row above with the flag still off. With
    // the flag on, 0.45 is still compared as a plain ratio with 0.5.
    EXPECT_EQ(set->ValidateInsertionLoss(1550e-9, 0.45, &pass), S_OK);
    EXPECT_EQ(pass, VARIANT_FALSE);
}

TEST(ThresholdValidation, LateBoundCallsReachTheSecondInterface) {
    auto set = NewSet();
    AddElement(set.Get(), {1550e-9, 0.001, 0.5, 1e-6});
    com::ComPtr<IDispatch> d;
    ASSERT_EQ(set.As(d), S_OK);
    // The arguments stand in declared order, wavelength and then value. The third parameter of the
    // direct call, the verdict pointer, is not passed: the verdict arrives as the result of the
    // call.
    std::vector<com::Variant> args{com::Variant(1550e-9), com::Variant(0.5e-5)};
    com::Variant result;
    ASSERT_EQ(com::InvokeByName(d.Get(), u"ValidateReferencedPower", DISPATCH_METHOD, args, &result), S_OK);
    ASSERT_EQ(result.vt, VT_BOOL);
    // 0.5e-5 lies below the referenced power of 1e-5 that the element has from its constructor, so
    // the late-bound call must reach the real judgement to give this answer.
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
}

// ---------------------------------------------------------------------------------------
// Collection

TEST(ThresholdCollection, PositionsSharingAndEnumeration) {
    auto set = NewSet();
    com::ComPtr<IThresholdValues> e;
    EXPECT_EQ(set->get_Item(1, &e), E_FAIL);   // empty set
    // In an empty set position 0 fails like any other, whereas in a filled set it gives the first
    // element, as checked further down.
    EXPECT_EQ(set->get_Item(0, &e), E_FAIL);
    auto a = AddElement(set.Get(), {1550e-9, 0, 0, 0});
    auto b = AddElement(set.Get(), {1310e-9, 0, 0, 0});
    // Made outside the set and added afterwards, while a and b were made by the set itself; both
    // ways must lead to shared elements.
    auto c = Create<IThresholdValues>(CLSID_ThresholdValues);
    ASSERT_EQ(set->AddWavelengthThreshold(c.Get()), S_OK);
    EXPECT_EQ(set->AddWavelengthThreshold(nullptr), E_POINTER);
    // Three and not four: the refused null pointer left nothing behind.
    ASSERT_EQ(Count(set.Get()), 3);

    EXPECT_TRUE(Same(Item(set.Get(), 0).Get(), a.Get()));
    // A position below 1 is taken as 1 when reading. RemoveWavelengthThreshold is stricter and
    // refuses such a position, so the two must not be given one common position check.
    EXPECT_TRUE(Same(Item(set.Get(), -5).Get(), a.Get()));
    EXPECT_TRUE(Same(Item(set.Get(), 3).Get(), c.Get()));
    EXPECT_EQ(set->get_Item(4, &e), E_FAIL);
    EXPECT_EQ(set->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(set->get_Count(nullptr), E_POINTER);

    // An added element is shared: a change through the caller's reference shows in the set.
    ASSERT_EQ(c->put_Wavelength(1625e-9), S_OK);
    EXPECT_EQ(Get(Item(set.Get(), 3).Get(), &IThresholdValues::get_Wavelength), 1625e-9);

    // The enumerator sees the elements as they were when it was made, in order.
    com::ComPtr<IUnknown> unk;
    ASSERT_EQ(set->get__NewEnum(&unk), S_OK);
    com::ComPtr<IEnumVARIANT> en;
    ASSERT_EQ(unk.As(en), S_OK);
    // Removes b from the set after the enumerator was made. The enumerator must still give a, b
    // and c, so it cannot be a live view of the collection.
    ASSERT_EQ(set->RemoveWavelengthThreshold(2), S_OK);
    VARIANT v[4];
    ULONG fetched = 0;
    // Four are asked for and three are there: S_FALSE tells that fewer were delivered, and fetched
    // tells how many entries of v may be read.
    ASSERT_EQ(en->Next(4, v, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    IUnknown* expected[] = {a.Get(), b.Get(), c.Get()};
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(v[i].vt, VT_DISPATCH);
        EXPECT_TRUE(Same(v[i].pdispVal, expected[i]));
        // Each variant that Next filled holds a reference to its element, which the caller has to
        // release.
        VariantClear(&v[i]);
    }
    EXPECT_EQ(en->Reset(), S_OK);
    EXPECT_EQ(en->Skip(2), S_OK);
    // The clone takes over the position as well as the elements: after Reset and Skip(2) its first
    // Next gives the third element, c. The count pointer may be null because a single element is
    // asked for.
    com::ComPtr<IEnumVARIANT> copy;
    ASSERT_EQ(en->Clone(&copy), S_OK);
    ASSERT_EQ(copy->Next(1, v, nullptr), S_OK);
    EXPECT_TRUE(Same(v[0].pdispVal, c.Get()));
    VariantClear(&v[0]);
    // One element is left from this position, so skipping five runs past the end, which is S_FALSE
    // and not an error.
    EXPECT_EQ(en->Skip(5), S_FALSE);

    // Removal: positions 1 to Count only; the later elements move up.
    ASSERT_EQ(Count(set.Get()), 2);
    EXPECT_TRUE(Same(Item(set.Get(), 2).Get(), c.Get()));
    EXPECT_EQ(set->get__NewEnum(nullptr), E_POINTER);
    EXPECT_EQ(set->NewWavelengthThreshold(nullptr), E_POINTER);
}

TEST(ThresholdCollection, RemoveOutsideTheCollectionChangesNothing) {
    auto set = NewSet();
    auto a = AddElement(set.Get(), {1550e-9, 0, 0, 0});
    auto b = AddElement(set.Get(), {1310e-9, 0, 0, 0});
    auto rf = MemoryRegistryFile::Create();
    // The save clears the modified state, so the check after the loop can show that a refused
    // removal does not stamp the set.
    ASSERT_EQ(set->Save(com::Bstr(u"T"), rf.Get()), S_OK);
    // Covers both neighbours of the valid range 1 to 2 and the ends of LONG. LONG_MIN matters
    // because taking one from it to get an index would overflow, so the range has to be checked
    // before such a step.
    for (LONG position : {0L, 3L, -1L, LONG_MIN, LONG_MAX}) {
        EXPECT_EQ(set->RemoveWavelengthThreshold(position), E_INVALIDARG) << position;
    }
    EXPECT_EQ(Count(set.Get()), 2);
    EXPECT_FALSE(Modified(set.Get()));
    ASSERT_EQ(set->RemoveWavelengthThreshold(1), S_OK);
    EXPECT_TRUE(Same(Item(set.Get(), 1).Get(), b.Get()));
    EXPECT_TRUE(Modified(set.Get()));
}

TEST(ThresholdCollection, SortByWavelengthUsesWholeNanometresAndKeepsEqualKeysInOrder) {
    auto set = NewSet();
    const double wavelengths[] = {1550e-9, 1310.05e-9, 1625e-9, 1310e-9, 1309.95e-9, 1309.85e-9, kNaN};
    std::vector<com::ComPtr<IThresholdValues>> made;
    // Keeps the elements in the order they were made, so the numbers in the expected order below
    // are indexes into the wavelengths list.
    for (double w : wavelengths) made.push_back(AddElement(set.Get(), {w, 0, 0, 0}));
    auto rf = MemoryRegistryFile::Create();
    // Adding the elements left the set modified; saving it first is what lets the last check tell
    // whether the sort stamps.
    ASSERT_EQ(set->Save(com::Bstr(u"T"), rf.Get()), S_OK);

    ASSERT_EQ(set->SortByWavelength(), S_OK);
    // NaN has no key and sorts first; 1309.85 nm is 1309; 1310.05, 1310 and 1309.95 nm share
    // the key 1310 and keep their order.
    const int order[] = {6, 5, 1, 3, 4, 0, 2};
    // Positions count from 1, hence i + 1. The 1310.05 nm element stays ahead of 1310 and 1309.95
    // although it is the longest of the three, which shows both the whole-nanometre key and the
    // kept order.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(Same(Item(set.Get(), i + 1).Get(), made[order[i]].Get())) << i;
    EXPECT_FALSE(Modified(set.Get()));   // sorting does not stamp
}

// ---------------------------------------------------------------------------------------
// Copy, Clear, IsModified, Clone

TEST(ThresholdCopy, CopiesByValueIntoOwnElements) {
    auto source = NewSet();
    ASSERT_EQ(source->put_Title(com::Bstr(u"Source")), S_OK);
    ASSERT_EQ(source->put_Key(com::Bstr(u"K1")), S_OK);
    ASSERT_EQ(source->put_ThresholdPerLength(VARIANT_TRUE), S_OK);
    auto s1 = AddElement(source.Get(), {1550e-9, 0.001, 0.5, 1e-6});
    auto s2 = AddElement(source.Get(), {1310e-9, kNotMeasured, 0.6, 2e-6});
    com::ComPtr<IThresholdValues2> s2v2;
    ASSERT_EQ(s2.As(s2v2), S_OK);
    ASSERT_EQ(s2v2->put_ReferencedPower(3e-3), S_OK);

    // The target holds three elements: the first two objects are kept, the third released.
    auto target = NewSet();
    auto t1 = AddElement(target.Get(), {1, 1, 1, 1});
    AddElement(target.Get(), {2, 2, 2, 2});
    AddElement(target.Get(), {3, 3, 3, 3});
    auto rf = MemoryRegistryFile::Create();
    // Brings the target to an unmodified state, so that the modified answer after Copy comes from
    // Copy itself.
    ASSERT_EQ(target->Save(com::Bstr(u"T"), rf.Get()), S_OK);

    ASSERT_EQ(target->Copy(source.Get()), S_OK);
    EXPECT_TRUE(Modified(target.Get()));
    EXPECT_EQ(Title(target.Get()), u"Source");
    com::Bstr key;
    ASSERT_EQ(target->get_Key(&key), S_OK);
    EXPECT_EQ(key.ToU16(), u"K1");
    VARIANT_BOOL perLength = 0;
    ASSERT_EQ(target->get_ThresholdPerLength(&perLength), S_OK);
    EXPECT_EQ(perLength, VARIANT_TRUE);
    ASSERT_EQ(Count(target.Get()), 2);
    // The target's first object was kept and given new values, so a client that holds a reference
    // to it sees the copied limits. The count has gone from 3 to 2, the size of the source.
    EXPECT_TRUE(Same(Item(target.Get(), 1).Get(), t1.Get()));
    auto t2 = Item(target.Get(), 2);
    EXPECT_FALSE(Same(t2.Get(), s2.Get()));
    EXPECT_TRUE(tallyworks::BitsEqual(Get(t2.Get(), &IThresholdValues::get_Orl), kNotMeasured));
    EXPECT_EQ(Get(t2.Get(), &IThresholdValues::get_InsertionLoss), 0.6);
    com::ComPtr<IThresholdValues2> t2v2;
    ASSERT_EQ(t2.As(t2v2), S_OK);
    double rp = 0;
    // This value is reached through IThresholdValues2 and starts at 1e-5 in a new element, so 3e-3
    // here proves that the copy used the second interface.
    ASSERT_EQ(t2v2->get_ReferencedPower(&rp), S_OK);
    EXPECT_EQ(rp, 3e-3);

    // Deep: a later change of the source does not reach the copy.
    ASSERT_EQ(s1->put_Power(9.0), S_OK);
    EXPECT_EQ(Get(t1.Get(), &IThresholdValues::get_Power), 1e-6);

    // A copy of the set from itself keeps its values and stamps it.
    ASSERT_EQ(target->Save(com::Bstr(u"T"), rf.Get()), S_OK);
    // Source and target are one object here. A copy that emptied its target before reading the
    // source would lose the title and both elements.
    ASSERT_EQ(target->Copy(target.Get()), S_OK);
    EXPECT_TRUE(Modified(target.Get()));
    EXPECT_EQ(Count(target.Get()), 2);
    EXPECT_EQ(Title(target.Get()), u"Source");
    EXPECT_EQ(target->Copy(nullptr), E_UNEXPECTED);

    // A clone is equal and owns its elements.
    com::ComPtr<IThreshold> clone;
    ASSERT_EQ(source->Clone(&clone), S_OK);
    EXPECT_EQ(Title(clone.Get()), u"Source");
    ASSERT_EQ(Count(clone.Get()), 2);
    EXPECT_FALSE(Same(Item(clone.Get(), 1).Get(), s1.Get()));
    // The clone was taken after s1 had been given 9.0, so it carries the changed power and not the
    // 1e-6 the element was made with.
    EXPECT_EQ(Get(Item(clone.Get(), 1).Get(), &IThresholdValues::get_Power), 9.0);
    EXPECT_EQ(source->Clone(nullptr), E_POINTER);
}

TEST(ThresholdCopy, ClearAndWhatMakesASetModified) {
    auto set = NewSet();
    auto rf = MemoryRegistryFile::Create();
    const com::Bstr path(u"T");
    ASSERT_EQ(set->put_Title(com::Bstr(u"Title")), S_OK);
    ASSERT_EQ(set->put_Key(com::Bstr(u"Key")), S_OK);
    ASSERT_EQ(set->put_ThresholdPerLength(VARIANT_TRUE), S_OK);
    auto e = AddElement(set.Get(), {1550e-9, 0.001, 0.5, 1e-6});
    EXPECT_TRUE(Modified(set.Get()));
    ASSERT_EQ(set->Save(path, rf.Get()), S_OK);
    EXPECT_FALSE(Modified(set.Get()));
    EXPECT_FALSE(Modified(e.Get()));

    // The per-length flag keeps any 16-bit value and does not stamp.
    ASSERT_EQ(set->put_ThresholdPerLength(5), S_OK);
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(set->get_ThresholdPerLength(&flag), S_OK);
    EXPECT_EQ(flag, 5);
    EXPECT_FALSE(Modified(set.Get()));

    // A change of an element makes the set modified; a save marks both saved.
    ASSERT_EQ(e->put_Orl(0.002), S_OK);
    EXPECT_TRUE(Modified(set.Get()));
    ASSERT_EQ(set->Save(path, rf.Get()), S_OK);
    EXPECT_FALSE(Modified(set.Get()));

    // Clear empties title, key and collection, keeps the flag, and stamps.
    ASSERT_EQ(set->Clear(), S_OK);
    EXPECT_TRUE(Modified(set.Get()));
    EXPECT_EQ(Title(set.Get()), u"");
    com::Bstr key;
    ASSERT_EQ(set->get_Key(&key), S_OK);
    EXPECT_EQ(key.ToU16(), u"");
    EXPECT_EQ(Count(set.Get()), 0);
    ASSERT_EQ(set->get_ThresholdPerLength(&flag), S_OK);
    // The 5 from before is still there: Clear does not bring the set back to the state of a new
    // one, in which the flag is VARIANT_FALSE.
    EXPECT_EQ(flag, 5);
}

// A foreign element that answers IThresholdValues only, with a getter that fails.
class ForeignValues final : public IThresholdValues {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        // Refusing IThresholdValues2 is the point of this class: it makes Copy take the four base
        // values and go without a referenced power.
        if (riid != IID_IUnknown && riid != IID_IThresholdValues) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // Does not delete at zero, because the test keeps the object on its stack and reads refs to
    // see whether the set has let go of it.
    ULONG Release() override { return --refs; }
    using IUnknown::QueryInterface;
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    // The comma expression writes the output first and then yields S_OK as the return value.
    HRESULT get_Power(DOUBLE* p) override { return *p = 7.0, S_OK; }
    HRESULT put_Power(DOUBLE) override { return E_NOTIMPL; }
    // Writes 99.0 and still fails, so a caller that looks at the output without checking the
    // result would be caught using it.
    HRESULT get_Orl(DOUBLE* p) override { return *p = 99.0, E_FAIL; }
    HRESULT put_Orl(DOUBLE) override { return E_NOTIMPL; }
    HRESULT get_InsertionLoss(DOUBLE* p) override { return *p = 0.7, S_OK; }
    HRESULT put_InsertionLoss(DOUBLE) override { return E_NOTIMPL; }
    HRESULT get_Wavelength(DOUBLE* p) override { return *p = 1490e-9, S_OK; }
    HRESULT put_Wavelength(DOUBLE) override { return E_NOTIMPL; }
    HRESULT Save(BSTR, IRegistryFile*) override { return E_NOTIMPL; }
    HRESULT Load(BSTR, IRegistryFile*) override { return E_NOTIMPL; }
    HRESULT Clone(IThresholdValues**) override { return E_NOTIMPL; }
    HRESULT Copy(IThresholdValues*) override { return E_NOTIMPL; }
    HRESULT Clear() override { return E_NOTIMPL; }
    HRESULT IsModified(VARIANT_BOOL* p) override { return *p = VARIANT_FALSE, S_OK; }
    ULONG refs = 1;
};

TEST(ThresholdValuesCopy, ClearCopyAndCloneOfOneElement) {
    auto e = Create<IThresholdValues2>(CLSID_ThresholdValues);
    auto rf = MemoryRegistryFile::Create();
    ASSERT_EQ(e->put_Orl(0.25), S_OK);
    ASSERT_EQ(e->Save(com::Bstr(u"E"), rf.Get()), S_OK);
    EXPECT_FALSE(Modified(e.Get()));

    // Clear zeroes all five values, the referenced power included, without a stamp.
    ASSERT_EQ(e->Clear(), S_OK);
    EXPECT_FALSE(Modified(e.Get()));
    double rp = 1;
    ASSERT_EQ(e->get_ReferencedPower(&rp), S_OK);
    // Zero and not the constructor's 1e-5: a cleared element differs from a new one in this value.
    EXPECT_EQ(rp, 0.0);
    EXPECT_EQ(Get(e.Get(), &IThresholdValues::get_Orl), 0.0);

    // From a source without the second interface: four values, the referenced power kept; a
    // getter that fails leaves its value as it was.
    ASSERT_EQ(e->put_ReferencedPower(4e-4), S_OK);
    ASSERT_EQ(e->put_Orl(0.125), S_OK);
    ForeignValues foreign;
    ASSERT_EQ(e->Copy(&foreign), S_OK);
    EXPECT_EQ(Get(e.Get(), &IThresholdValues::get_Power), 7.0);
    EXPECT_EQ(Get(e.Get(), &IThresholdValues::get_Orl), 0.125);
    EXPECT_EQ(Get(e.Get(), &IThresholdValues::get_InsertionLoss), 0.7);
    EXPECT_EQ(Get(e.Get(), &IThresholdValues::get_Wavelength), 1490e-9);
    ASSERT_EQ(e->get_ReferencedPower(&rp), S_OK);
    EXPECT_EQ(rp, 4e-4);
    EXPECT_TRUE(Modified(e.Get()));
    EXPECT_EQ(e->Copy(nullptr), E_UNEXPECTED);

    // A clone carries all five values, in an object of its own.
    com::ComPtr<IThresholdValues> clone;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_FALSE(Same(clone.Get(), e.Get()));
    com::ComPtr<IThresholdValues2> clone2;
    ASSERT_EQ(clone.As(clone2), S_OK);
    ASSERT_EQ(clone2->get_ReferencedPower(&rp), S_OK);
    EXPECT_EQ(rp, 4e-4);
    EXPECT_EQ(Get(clone.Get(), &IThresholdValues::get_Power), 7.0);

    // A foreign element of a set takes part in its validations.
    auto set = NewSet();
    ASSERT_EQ(set->AddWavelengthThreshold(&foreign), S_OK);
    VARIANT_BOOL pass = 0;
    // The foreign power limit is 7.0, so 6.0 falls short of it and the set fails the check on this
    // element alone.
    ASSERT_EQ(set->ValidatePower(1490e-9, 6.0, &pass), S_OK);
    EXPECT_EQ(pass, VARIANT_FALSE);
    // 1e9 lies far above the 99.0 that the failing getter wrote, so a pass shows that this number
    // was not used as a limit. An element whose limit cannot be read has no say in the verdict.
    ASSERT_EQ(set->ValidateOrl(1490e-9, 1e9, &pass), S_OK);   // its limit cannot be read
    EXPECT_EQ(pass, VARIANT_TRUE);
    ASSERT_EQ(set->Clear(), S_OK);
    // Back at the one reference the object started with: Clear gave up the reference the set had
    // taken when the element was added.
    EXPECT_EQ(foreign.refs, 1u);
}

// ---------------------------------------------------------------------------------------
// Save and Load

std::string Bits(double d) { return std::to_string(std::bit_cast<std::uint64_t>(d)); }

TEST(ThresholdSave, WritesTheSetAndItsElementsInOrder) {
    auto set = NewSet();
    ASSERT_EQ(set->put_Title(com::Bstr(u"Main")), S_OK);
    // This text is missing from the expected calls below: the key is a property of the object in
    // memory and is not saved.
    ASSERT_EQ(set->put_Key(com::Bstr(u"NotStored")), S_OK);
    ASSERT_EQ(set->put_ThresholdPerLength(VARIANT_TRUE), S_OK);
    auto e0 = AddElement(set.Get(), {1550e-9, 0.001, 0.5, 1e-6});
    AddElement(set.Get(), {1310e-9, kNotMeasured, 0.0, -0.0});
    auto rf = MemoryRegistryFile::Create();
    ASSERT_EQ(set->Save(com::Bstr(kSetPath), rf.Get()), S_OK);

    const std::string set_ = "OLTS7740\\Threshold";
    const std::string w0 = set_ + "\\WAVELENGTH\\0", w1 = set_ + "\\WAVELENGTH\\1";
    // The calls are compared in order: the set's version, title and count come first, then each
    // element in full, and the per-length flag last. Doubles appear as the decimal value of their
    // 64 bits, which keeps -0.0 apart from 0.0 and does not round a wavelength as short decimal
    // text would. The final -1 is VARIANT_TRUE.
    const std::vector<std::string> expected = {
        "WriteLong " + set_ + " ObjVersion = 1",
        "WriteBSTR " + set_ + " Title = \"Main\"",
        "WriteLong " + set_ + " ThresholdQuantity = 2",
        "WriteLong " + w0 + " ObjVersion = 2",
        "WriteDouble " + w0 + " PowerValue = " + Bits(1e-6),
        "WriteDouble " + w0 + " OrlValue = " + Bits(0.001),
        "WriteDouble " + w0 + " IlValue = " + Bits(0.5),
        "WriteDouble " + w0 + " Wavelength = " + Bits(1550e-9),
        "WriteDouble " + w0 + " ReferencedPower = " + Bits(1e-5),
        "WriteLong " + w1 + " ObjVersion = 2",
        "WriteDouble " + w1 + " PowerValue = " + Bits(-0.0),
        "WriteDouble " + w1 + " OrlValue = " + Bits(kNotMeasured),
        "WriteDouble " + w1 + " IlValue = " + Bits(0.0),
        "WriteDouble " + w1 + " Wavelength = " + Bits(1310e-9),
        "WriteDouble " + w1 + " ReferencedPower = " + Bits(1e-5),
        "WriteLong " + set_ + " ThresholdLossUnit = -1",
    };
    EXPECT_EQ(Describe(rf->Calls()), expected);
    EXPECT_FALSE(Modified(set.Get()));
    EXPECT_FALSE(Modified(e0.Get()));

    // A new set writes no title and no element; the flag FALSE is 0.
    auto empty = NewSet();
    auto rf2 = MemoryRegistryFile::Create();
    ASSERT_EQ(empty->Save(com::Bstr(u"R"), rf2.Get()), S_OK);
    EXPECT_EQ(Describe(rf2->Calls()), (std::vector<std::string>{"WriteLong R ObjVersion = 1",
                                                                "WriteLong R ThresholdQuantity = 0",
                                                                "WriteLong R ThresholdLossUnit = 0"}));
    EXPECT_EQ(empty->Save(com::Bstr(u"R"), nullptr), E_UNEXPECTED);
}

TEST(ThresholdSave, AFailingWriteEndsTheSaveWithItsCode) {
    constexpr HRESULT kWriteError = MakeHResult(0xC5000003);
    auto set = NewSet();
    AddElement(set.Get(), {1550e-9, 0, 0, 0});
    AddElement(set.Get(), {1310e-9, 0, 0, 0});
    auto rf = MemoryRegistryFile::Create();
    // The hook sees the operation, path and tag of a call and gives the result for it; S_OK lets
    // the call go on. Here the write of one value in the second element fails, after the first
    // element is complete.
    rf->failHook = [&](std::string_view, std::u16string_view path, std::u16string_view tag) {
        return path == ElementPath(1) && tag == u"Wavelength" ? kWriteError : S_OK;
    };
    EXPECT_EQ(set->Save(com::Bstr(kSetPath), rf.Get()), kWriteError);
    EXPECT_TRUE(Modified(set.Get()));   // no stamp moved
    // What was written before the failure stays in the registry file; the save does not take it
    // back. The per-length flag comes after the elements and so is not reached.
    EXPECT_TRUE(rf->Has(ElementPath(0), u"ReferencedPower"));
    EXPECT_FALSE(rf->Has(kSetPath, u"ThresholdLossUnit"));
}

TEST(ThresholdLoad, RoundTripReusesElementsAndLeavesTheKey) {
    auto source = NewSet();
    ASSERT_EQ(source->put_Title(com::Bstr(u"Stored")), S_OK);
    AddElement(source.Get(), {1550e-9, 0.001, 0.5, 1e-6});
    AddElement(source.Get(), {1310e-9, kNotMeasured, tallyworks::InvalidValue(), 2e-6});
    ASSERT_EQ(source->put_ThresholdPerLength(VARIANT_TRUE), S_OK);
    auto rf = MemoryRegistryFile::Create();
    ASSERT_EQ(source->Save(com::Bstr(kSetPath), rf.Get()), S_OK);

    auto target = NewSet();
    ASSERT_EQ(target->put_Key(com::Bstr(u"MyKey")), S_OK);
    // One element exists and two are stored, so the load has to reuse this object for the first
    // and make a new one for the second.
    auto first = AddElement(target.Get(), {1, 1, 1, 1});
    ASSERT_EQ(target->Load(com::Bstr(kSetPath), rf.Get()), S_OK);
    // The puts above had left the target modified; a successful load counts as a saved state.
    EXPECT_FALSE(Modified(target.Get()));
    EXPECT_EQ(Title(target.Get()), u"Stored");
    com::Bstr key;
    ASSERT_EQ(target->get_Key(&key), S_OK);
    // The saved data holds no key, and the load does not clear the one the target has.
    EXPECT_EQ(key.ToU16(), u"MyKey");
    ASSERT_EQ(Count(target.Get()), 2);
    EXPECT_TRUE(Same(Item(target.Get(), 1).Get(), first.Get()));
    EXPECT_EQ(Get(first.Get(), &IThresholdValues::get_Wavelength), 1550e-9);
    auto second = Item(target.Get(), 2);
    EXPECT_TRUE(tallyworks::BitsEqual(Get(second.Get(), &IThresholdValues::get_Orl), kNotMeasured));
    EXPECT_TRUE(tallyworks::BitsEqual(Get(second.Get(), &IThresholdValues::get_InsertionLoss), tallyworks::InvalidValue()));
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(target->get_ThresholdPerLength(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
}

TEST(ThresholdLoad, OlderLayoutsLoadWithTheirDefaults) {
    auto rf = MemoryRegistryFile::Create();
    // Element 0 from before the referenced power (version 1, a stray tag ignored); element 1
    // without any tag; the loss unit stored as 1.
    rf->SetLong(kSetPath, u"ThresholdQuantity", 2);
    rf->SetLong(kSetPath, u"ThresholdLossUnit", 1);
    rf->SetLong(ElementPath(0), u"ObjVersion", 1);
    rf->SetDouble(ElementPath(0), u"Wavelength", 1550e-9);
    // The value to ignore: version 1 did not have this tag, so the element must come out with 1e-5
    // and not with 7.0.
    rf->SetDouble(ElementPath(0), u"ReferencedPower", 7.0);
    // Puts a tag under the path of element 1 that the load does not look for, so none of the
    // element's own tags, its version included, is found.
    rf->SetLong(ElementPath(1), u"Unrelated", 0);

    auto set = NewSet();
    ASSERT_EQ(set->put_Title(com::Bstr(u"Kept")), S_OK);
    ASSERT_EQ(set->Load(com::Bstr(kSetPath), rf.Get()), S_OK);
    EXPECT_EQ(Title(set.Get()), u"Kept");   // no "Title": the title stays
    ASSERT_EQ(Count(set.Get()), 2);
    // The two rows differ in the referenced power for a reason. Element 0 states version 1 and
    // gets 1e-5; element 1 states no version, is not taken for an old one, and gets 1.0 as the
    // default for a missing tag. A missing insertion loss or wavelength also reads as 1.0, a
    // missing power or ORL as 0.0.
    const struct {
        double power, orl, il, wavelength, referencedPower;
    } expected[] = {{0.0, 0.0, 1.0, 1550e-9, 1e-5}, {0.0, 0.0, 1.0, 1.0, 1.0}};
    for (int i = 0; i < 2; ++i) {
        auto e = Item(set.Get(), i + 1);
        EXPECT_EQ(Get(e.Get(), &IThresholdValues::get_Power), expected[i].power) << i;
        EXPECT_EQ(Get(e.Get(), &IThresholdValues::get_Orl), expected[i].orl) << i;
        EXPECT_EQ(Get(e.Get(), &IThresholdValues::get_InsertionLoss), expected[i].il) << i;
        EXPECT_EQ(Get(e.Get(), &IThresholdValues::get_Wavelength), expected[i].wavelength) << i;
        com::ComPtr<IThresholdValues2> e2;
        ASSERT_EQ(e.As(e2), S_OK);
        double rp = 0;
        ASSERT_EQ(e2->get_ReferencedPower(&rp), S_OK);
        EXPECT_EQ(rp, expected[i].referencedPower) << i;
    }
    // Any stored loss unit but 0 is per length, and saves as -1.
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(set->get_ThresholdPerLength(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    auto out = MemoryRegistryFile::Create();
    ASSERT_EQ(set->Save(com::Bstr(u"S"), out.Get()), S_OK);
    EXPECT_EQ(out->Find(u"S", u"ThresholdLossUnit")->number, -1);
    EXPECT_EQ(out->Find(u"S", u"Title")->text, u"Kept");

    // A path with none of the tags: the title stays, the collection empties, the flag is FALSE.
    ASSERT_EQ(set->Load(com::Bstr(u"Nothing\\Here"), rf.Get()), S_OK);
    EXPECT_EQ(Title(set.Get()), u"Kept");
    EXPECT_EQ(Count(set.Get()), 0);
    ASSERT_EQ(set->get_ThresholdPerLength(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST(ThresholdLoad, DamagedCountsAreRefusedAndChangeNothing) {
    // Two negative counts and two above the limit, among them the first one above it and both ends
    // of int. Each has to be refused before elements are made or removed to match it.
    for (LONG count : std::vector<LONG>{-1, INT_MIN, tallyworks::CThreshold::kMaxThresholdQuantity + 1, INT_MAX}) {
        auto rf = MemoryRegistryFile::Create();
        // The title and the loss unit are valid and differ from what the set holds, so a load that
        // took them over before judging the count would be seen in the checks below.
        rf->SetText(kSetPath, u"Title", u"Other");
        rf->SetLong(kSetPath, u"ThresholdQuantity", count);
        rf->SetLong(kSetPath, u"ThresholdLossUnit", -1);

        auto set = NewSet();
        ASSERT_EQ(set->put_Title(com::Bstr(u"Mine")), S_OK);
        auto e = AddElement(set.Get(), {1550e-9, 0.001, 0.5, 1e-6});
        auto scratch = MemoryRegistryFile::Create();
        // Leaves the set unmodified before the load, so the last check can show that a refused
        // load does not stamp it.
        ASSERT_EQ(set->Save(com::Bstr(u"S"), scratch.Get()), S_OK);

        EXPECT_EQ(set->Load(com::Bstr(kSetPath), rf.Get()), kDataNotValid) << count;
        EXPECT_EQ(Title(set.Get()), u"Mine");
        ASSERT_EQ(Count(set.Get()), 1);
        EXPECT_TRUE(Same(Item(set.Get(), 1).Get(), e.Get()));
        EXPECT_EQ(Get(e.Get(), &IThresholdValues::get_Wavelength), 1550e-9);
        VARIANT_BOOL flag = 1;
        ASSERT_EQ(set->get_ThresholdPerLength(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        EXPECT_FALSE(Modified(set.Get()));
    }
}

TEST(ThresholdLoad, ASkippedElementMakesTheLoadFail) {
    constexpr HRESULT kRead1 = MakeHResult(0xC5000002);
    constexpr HRESULT kRead2 = MakeHResult(0xC5000006);
    auto source = NewSet();
    // Stored element i gets the wavelength 1300 + i nm, which serves as its label when the test
    // finds out which elements arrived.
    for (int i = 0; i < 4; ++i) AddElement(source.Get(), {(1300 + i) * 1e-9, 0, 0, 0});
    auto rf = MemoryRegistryFile::Create();
    ASSERT_EQ(source->Save(com::Bstr(kSetPath), rf.Get()), S_OK);

    // An element that cannot be read is left out and the rest are still loaded, closing the gap.
    // With 0 and 2 failing, the set ends up with 1 and 3 and the result is kRead1, the code of
    // element 0, although kRead2 came later. A failing load can therefore leave the set changed.
    const struct {
        std::vector<int> failing;   // stored elements whose load fails
        HRESULT expected;
        std::vector<int> loaded;    // the stored elements that end up in the set, in order
    } cases[] = {
        {{1}, kRead1, {0, 2, 3}},
        {{3}, kRead1, {0, 1, 2}},
        {{0, 2}, kRead1, {1, 3}},   // the first failure is the result
        {{}, S_OK, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        // The first element listed as failing answers kRead1 and the others kRead2, which tells a
        // load that keeps the first code from one that keeps the last. The read of IlValue is the
        // one that fails, so the element has already been started.
        rf->failHook = [&](std::string_view op, std::u16string_view path, std::u16string_view tag) {
            for (int f : c.failing)
                if (op == "ReadDouble" && path == ElementPath(f) && tag == u"IlValue")
                    return f == c.failing.front() ? kRead1 : kRead2;
            return S_OK;
        };
        auto set = NewSet();
        EXPECT_EQ(set->Load(com::Bstr(kSetPath), rf.Get()), c.expected);
        ASSERT_EQ(Count(set.Get()), static_cast<LONG>(c.loaded.size()));
        for (std::size_t i = 0; i < c.loaded.size(); ++i)
            EXPECT_EQ(Get(Item(set.Get(), static_cast<LONG>(i + 1)).Get(), &IThresholdValues::get_Wavelength),
                      (1300 + c.loaded[i]) * 1e-9);
    }

    // A failing read of the set's own values ends the load with its code, nothing changed.
    rf->FailTag(u"ThresholdQuantity", kRead2);
    auto set = NewSet();
    ASSERT_EQ(set->put_Title(com::Bstr(u"Mine")), S_OK);
    EXPECT_EQ(set->Load(com::Bstr(kSetPath), rf.Get()), kRead2);
    EXPECT_EQ(Title(set.Get()), u"Mine");
    EXPECT_TRUE(Modified(set.Get()));
}

TEST(ThresholdText, TitleAndKeyComeBackThroughTheAnsiCodePage) {
    // Held in a variable for the length of the test: its destructor brings back the process
    // default, also when an ASSERT leaves the test early.
    const tallytest::AnsiCodePage codePage("WINDOWS-1252");
    auto set = NewSet();
    const std::u16string title = u"Fibre \u2265 3 \u03A9 caf\u00E9";   // >= and Omega are not in 1252
    ASSERT_EQ(set->put_Title(com::Bstr(title)), S_OK);
    ASSERT_EQ(set->put_Key(com::Bstr(u"\u03A9")), S_OK);
    // The two characters outside the code page each become one "?", while the accented letter is
    // in 1252 and comes through. The replacement happens on the way out of the getter, not when
    // the title is put.
    EXPECT_EQ(Title(set.Get()), u"Fibre ? 3 ? caf\u00E9");
    com::Bstr key;
    ASSERT_EQ(set->get_Key(&key), S_OK);
    EXPECT_EQ(key.ToU16(), u"?");

    // Saved unchanged; a load without "Title" keeps every character.
    auto rf = MemoryRegistryFile::Create();
    ASSERT_EQ(set->Save(com::Bstr(u"A"), rf.Get()), S_OK);
    EXPECT_EQ(rf->Find(u"A", u"Title")->text, title);
    // The path holds no title, so the set must keep its own. The second save shows that it keeps
    // the full text and not what its ANSI getter would give, with the lost characters.
    ASSERT_EQ(set->Load(com::Bstr(u"Empty"), rf.Get()), S_OK);
    ASSERT_EQ(set->Save(com::Bstr(u"B"), rf.Get()), S_OK);
    EXPECT_EQ(rf->Find(u"B", u"Title")->text, title);
}

TEST(ThresholdFile, RoundTripThroughARealFile) {
    // Two separate component objects, so what the reader gives back has to have come from the file
    // and not from the tree the writer still holds.
    com::ComPtr<IRegistryFile> writer, reader;
    if (FAILED(com::CreateInstance<IRegistryFile>(CLSID_QuorvelRegistryFileFormat, &writer)))
        GTEST_SKIP() << "the registry-file component is not registered";
    ASSERT_EQ(com::CreateInstance<IRegistryFile>(CLSID_QuorvelRegistryFileFormat, &reader), S_OK);
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/olts-threshold-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/set.threshold";

    auto set = NewSet();
    ASSERT_EQ(set->put_Title(com::Bstr(u"Campus A")), S_OK);
    ASSERT_EQ(set->put_ThresholdPerLength(VARIANT_TRUE), S_OK);
    AddElement(set.Get(), {1550e-9, kNotMeasured, 0.5, -0.0});
    AddElement(set.Get(), {1310e-9, 0.001, tallyworks::InvalidValue(), 1e-6});
    // Fills the writer's tree; the file itself comes into being with SaveFile on the next line, so
    // the order matters.
    ASSERT_EQ(set->Save(com::Bstr(kSetPath), writer.Get()), S_OK);
    ASSERT_EQ(writer->SaveFile(com::Bstr::FromUtf8(file), 0), S_OK);

    ASSERT_EQ(reader->LoadFile(com::Bstr::FromUtf8(file), -1), S_OK);
    auto loaded = NewSet();
    ASSERT_EQ(loaded->Load(com::Bstr(kSetPath), reader.Get()), S_OK);
    EXPECT_EQ(Title(loaded.Get()), u"Campus A");
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(loaded->get_ThresholdPerLength(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    ASSERT_EQ(Count(loaded.Get()), 2);
    for (LONG i = 1; i <= 2; ++i) {
        // Compares by bits, because an ordinary comparison would let the stored -0.0 power come
        // back as 0.0 unnoticed.
        auto a = Item(set.Get(), i), b = Item(loaded.Get(), i);
        for (auto getter : {&IThresholdValues::get_Power, &IThresholdValues::get_Orl,
                            &IThresholdValues::get_InsertionLoss, &IThresholdValues::get_Wavelength})
            EXPECT_TRUE(tallyworks::BitsEqual(Get(a.Get(), getter), Get(b.Get(), getter))) << i;
    }
    std::filesystem::remove_all(tmpl);
}

// ---------------------------------------------------------------------------------------
// Threads

TEST(ThresholdThreads, ReadsWhileAnotherThreadChangesTheCollection) {
    auto set = NewSet();
    AddElement(set.Get(), {1550e-9, 0.001, 0.5, 1e-6});
    std::atomic<bool> done{false};
    // The lambda uses set and done by reference, so the thread has to be joined before they go out
    // of scope.
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            com::ComPtr<IThresholdValues> e;
            EXPECT_EQ(set->NewWavelengthThreshold(&e), S_OK);
            e->put_Wavelength(1550e-9);
            if (i % 3 == 0) set->SortByWavelength();
            // An element was added just before, so position 1 exists. With one addition each
            // round, one removal every second round and a Clear every fifty, the collection grows
            // to 26 elements at most while the reader looks at it.
            if (i % 2 == 0) set->RemoveWavelengthThreshold(1);
            if (i % 50 == 0) set->Clear();
        }
        // Set after the last change; this is what ends the loop of the reading thread.
        done = true;
    });
    while (!done) {
        VARIANT_BOOL pass;
        // Only the result code is checked. The verdict depends on which elements are present at
        // that moment, so no particular value can be expected.
        EXPECT_EQ(set->ValidateOrl(1550e-9, 0.0001, &pass), S_OK);
        LONG n = 0;
        set->get_Count(&n);
        com::ComPtr<IThresholdValues> e;
        // The count may be out of date by now: if the writer removes elements in between, position
        // n lies beyond the end and E_FAIL is a correct answer. An empty set gives the same
        // result, through n = 0.
        const HRESULT hr = set->get_Item(n, &e);
        EXPECT_TRUE(hr == S_OK || hr == E_FAIL);
        com::ComPtr<IUnknown> en;
        // Makes and drops an enumerator in each round, so that it takes its picture of the
        // elements while the other thread adds, sorts, removes and clears.
        EXPECT_EQ(set->get__NewEnum(&en), S_OK);
    }
    writer.join();
}

}  // namespace
