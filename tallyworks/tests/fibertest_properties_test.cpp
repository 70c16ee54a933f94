// FiberTest as a component: creation by class identifier, interfaces, the attribute properties,
// the derived Booleans, the text read-back rule and the answers to null out pointers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/dispatch.h"
#include "com/variant.h"
#include "fibertest_support.h"

namespace {

using namespace fibertest;
using tallytest::Now;

// Each out variable starts at a value the getter must not return (-1 for numbers, 0 for the date),
// so a getter that answers S_OK without writing fails here too.
TEST(FiberTestObject, NewFiberTestIsEmptyAndNotModified) {
    // Now() is read on both sides of the creation, so the default date can be checked as lying
    // within that span without knowing the exact moment.
    const DATE before = Now();
    Fiber f = Fiber::Create();
    ASSERT_TRUE(f.test);
    const DATE after = Now();

    LONG l = -1;
    // The braced list works only because these members share one signature, HRESULT(LONG*). A
    // getter with another out type breaks the deduction and needs its own loop.
    for (auto get : {&IFiberTest::get_BranchCfg, &IFiberTest::get_Type, &IFiberTest::get_FiberType,
                     &IFiberTest::get_RequestedTest, &IFiberTest::get_ReferenceType, &IFiberTest::get_EmbeddedFileVersion,
                     &IFiberTest::get_BurstPerFrame, &IFiberTest::get_CyclesPerBurst, &IFiberTest::get_IsMeasure616,
                     &IFiberTest::get_ResultCount, &IFiberTest::GetErrorCount}) {
        // Reset on every pass; otherwise the 0 left by the previous getter would hide one that
        // writes nothing.
        l = -1;
        EXPECT_EQ((f.test.Get()->*get)(&l), S_OK);
        EXPECT_EQ(l, 0);
    }
    for (auto get : {&IFiberTest::get_TemperatureA, &IFiberTest::get_TemperatureB, &IFiberTest::get_DeltaTimer,
                     &IFiberTest::get_MeanGroupDelay, &IFiberTest::get_DelayRef}) {
        double d = -1;
        EXPECT_EQ((f.test.Get()->*get)(&d), S_OK);
        // Comparing bits is stricter than comparing values: -0.0 == 0.0 holds, but -0.0 has its
        // sign bit set, so only a true +0.0 passes.
        EXPECT_EQ(Bits(d), 0u);
    }
    for (auto get : {&IFiberTest::get_FiberId, &IFiberTest::get_Comment}) {
        com::Bstr text;
        EXPECT_EQ((f.test.Get()->*get)(&text), S_OK);
        EXPECT_FALSE(text.IsNull());   // empty, not null
        EXPECT_EQ(text.Length(), 0u);
    }
    DATE date = 0;
    EXPECT_EQ(f.test->get_Date(&date), S_OK);
    // DATE counts days, so the margin of 1e-8 is about 0.86 ms. It absorbs rounding between the
    // two clock readings and the stored date.
    EXPECT_GE(date, before - 1e-8);
    EXPECT_LE(date, after + 1e-8);
    // Checked last on purpose: it covers the creation and also the property reads above, none of
    // which may mark the object as modified.
    EXPECT_FALSE(f.Modified());
}

// Pins which interface pointers share an address, which interfaces report error info, and which
// names late binding can find. The pointers used further down are fetched with ASSERT, since going
// on with a null one would crash the test.
TEST(FiberTestObject, InterfacesAndErrorInfo) {
    Fiber f = Fiber::Create();
    com::ComPtr<IFiberTest2> ft2;
    com::ComPtr<IResult2> r2;
    com::ComPtr<IDispatch> disp;
    com::ComPtr<ISupportErrorInfo> sei;
    com::ComPtr<IAgileObject> agile;
    ASSERT_EQ(f.test.As(ft2), S_OK);
    ASSERT_EQ(f.test.As(r2), S_OK);
    ASSERT_EQ(f.test.As(disp), S_OK);
    ASSERT_EQ(f.result.As(sei), S_OK);
    EXPECT_EQ(f.test.As(agile), S_OK);
    // Two interface pointers of one COM object may differ in value, so sameness is asked through
    // the helper and not with ==.
    EXPECT_TRUE(com::IsSameObject(f.test.Get(), f.result.Get()));
    // IFiberTest and IFiberTest2 are one face, IResult and IResult2 another; IDispatch is the
    // IFiberTest2 face.
    EXPECT_EQ(static_cast<IFiberTest*>(ft2.Get()), f.test.Get());
    EXPECT_EQ(static_cast<IResult*>(r2.Get()), f.result.Get());
    // Through void* the raw addresses are compared, with no conversion between interface types
    // that could shift one of them.
    EXPECT_EQ(static_cast<void*>(disp.Get()), static_cast<void*>(ft2.Get()));

    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IFiberTest), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IResult), S_OK);
    // Only the two base interfaces are reported. S_FALSE is itself a success code, so a SUCCEEDED
    // test could not tell the two answers apart; the exact value has to be compared.
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IFiberTest2), S_FALSE);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IResult2), S_FALSE);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

    // Late binding reaches the fibre-test members by name; the record members only through a
    // pointer asked for IResult.
    std::vector<com::Variant> args{com::Variant(LONG{3})};
    // The value is put by name and read back through the interface method, which shows that both
    // routes reach the same stored property.
    EXPECT_EQ(com::InvokeByName(disp.Get(), u"Type", DISPATCH_PROPERTYPUT, args), S_OK);
    LONG type = 0;
    EXPECT_EQ(f.test->get_Type(&type), S_OK);
    EXPECT_EQ(type, 3);
    DISPID id = 0;
    EXPECT_EQ(com::GetDispId(disp.Get(), u"IsReference", id), S_OK);
    // The same name is unknown through the IDispatch pointer yet found through f.result two lines
    // on: the pointer used for the lookup decides which names exist.
    EXPECT_EQ(com::GetDispId(disp.Get(), u"Power", id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(com::GetDispId(f.result.Get(), u"Power", id), S_OK);
    // The number itself is pinned (0x3E is 62), because a late-bound caller may keep an id and use
    // it without looking up the name again.
    EXPECT_EQ(id, 0x3E);
}

// One getter and its matching putter as member pointers, so a single loop can run the same round
// trip over many properties. The name serves only the failure trace.
struct DoubleProperty {
    const char* name;
    HRESULT (IFiberTest::*get)(DOUBLE*);
    HRESULT (IFiberTest::*put)(DOUBLE);
};
// Same pairing for LONG. It is a separate type because the member pointer signatures differ from
// the DOUBLE ones.
struct LongProperty {
    const char* name;
    HRESULT (IFiberTest::*get)(LONG*);
    HRESULT (IFiberTest::*put)(LONG);
};

// Every put stores its value unchanged (markers keep their 64 bits, any long is accepted) and
// stamps, also when the value is the one already held.
TEST(FiberTestObject, PutsStoreUncheckedAndStamp) {
    // Date can sit in this table because DATE is a typedef of double.
    const DoubleProperty doubles[] = {
        {"TemperatureA", &IFiberTest::get_TemperatureA, &IFiberTest::put_TemperatureA},
        {"TemperatureB", &IFiberTest::get_TemperatureB, &IFiberTest::put_TemperatureB},
        {"DeltaTimer", &IFiberTest::get_DeltaTimer, &IFiberTest::put_DeltaTimer},
        {"MeanGroupDelay", &IFiberTest::get_MeanGroupDelay, &IFiberTest::put_MeanGroupDelay},
        {"DelayRef", &IFiberTest::get_DelayRef, &IFiberTest::put_DelayRef},
        {"Date", &IFiberTest::get_Date, &IFiberTest::put_Date},
    };
    const LongProperty longs[] = {
        {"BranchCfg", &IFiberTest::get_BranchCfg, &IFiberTest::put_BranchCfg},
        {"Type", &IFiberTest::get_Type, &IFiberTest::put_Type},
        {"FiberType", &IFiberTest::get_FiberType, &IFiberTest::put_FiberType},
        {"RequestedTest", &IFiberTest::get_RequestedTest, &IFiberTest::put_RequestedTest},
        {"ReferenceType", &IFiberTest::get_ReferenceType, &IFiberTest::put_ReferenceType},
        {"EmbeddedFileVersion", &IFiberTest::get_EmbeddedFileVersion, &IFiberTest::put_EmbeddedFileVersion},
        {"BurstPerFrame", &IFiberTest::get_BurstPerFrame, &IFiberTest::put_BurstPerFrame},
        {"CyclesPerBurst", &IFiberTest::get_CyclesPerBurst, &IFiberTest::put_CyclesPerBurst},
        {"IsMeasure616", &IFiberTest::get_IsMeasure616, &IFiberTest::put_IsMeasure616},
    };
    // -0.0 and 0.0 are both listed because they compare equal as numbers; only the bit comparison
    // below can tell whether the sign survived the round trip.
    const double doubleValues[] = {kNotMeasured, kInvalid, -0.0, 2.5e-5, 0.0};
    const LONG longValues[] = {42, -1, 0x7FFFFFFF, 0};
    Fiber f = Fiber::Create();
    for (const DoubleProperty& p : doubles) {
        for (double v : doubleValues) {
            SCOPED_TRACE(p.name);
            // The mark must be cleared before every put. Without this, Modified() would still be
            // true from the previous value and prove nothing about this one.
            MarkSaved(f);
            ASSERT_EQ((f.test.Get()->*p.put)(v), S_OK);
            EXPECT_TRUE(f.Modified());
            // 1.0 is not among the values put, so a getter that leaves it untouched is caught. The
            // LONG loop uses 1 for the same reason.
            double back = 1.0;
            ASSERT_EQ((f.test.Get()->*p.get)(&back), S_OK);
            EXPECT_EQ(Bits(back), Bits(v));
        }
    }
    for (const LongProperty& p : longs) {
        for (LONG v : longValues) {
            SCOPED_TRACE(p.name);
            MarkSaved(f);
            ASSERT_EQ((f.test.Get()->*p.put)(v), S_OK);
            EXPECT_TRUE(f.Modified());
            LONG back = 1;
            ASSERT_EQ((f.test.Get()->*p.get)(&back), S_OK);
            EXPECT_EQ(back, v);
        }
    }
}

// True for 5, 6 and 8 only. Type 7 lies between them and must give false, so the rule cannot be
// shortened to a range such as 5 to 8.
TEST(FiberTestObject, ReferenceTypes) {
    Fiber f = Fiber::Create();
    com::ComPtr<IFiberTest2> ft2;
    ASSERT_EQ(f.test.As(ft2), S_OK);
    for (LONG type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(f.test->put_Type(type), S_OK);
        // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer that was never
        // written fails in both cases.
        VARIANT_BOOL v = 1;
        ASSERT_EQ(ft2->get_IsReference(&v), S_OK);
        EXPECT_EQ(v, (type == 5 || type == 6 || type == 8) ? VARIANT_TRUE : VARIANT_FALSE);
    }
}

// The bits of RequestedTest: 0x01 length, 0x02 dispersion, 0x80 the local unit is the master.
// The key of the two record queries is not used (not even checked).
TEST(FiberTestObject, RequestedTestBits) {
    struct Case {
        LONG bits;
        bool length, dispersion, master;
    };
    // 0x81 is 0x80 + 0x01, hence length and master without dispersion. -1 has every bit set, which
    // shows that further bits do not disturb the three answers.
    const Case cases[] = {
        {0x81, true, false, true}, {0x02, false, true, false}, {-1, true, true, true},
        {0x01, true, false, false}, {0x80, false, false, true}, {0, false, false, false},
    };
    Fiber f = Fiber::Create();
    com::ComPtr<IFiberTest2> ft2;
    ASSERT_EQ(f.test.As(ft2), S_OK);
    // VARIANT_TRUE is -1, whereas a C++ true converts to 1, so the expected bool has to be mapped
    // before it is compared.
    auto b = [](bool x) { return x ? VARIANT_TRUE : VARIANT_FALSE; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ASSERT_EQ(f.test->put_RequestedTest(c.bits), S_OK);
        VARIANT_BOOL v = 1;
        EXPECT_EQ(f.test->get_HasLength(&v), S_OK);
        EXPECT_EQ(v, b(c.length));
        EXPECT_EQ(ft2->get_MasterIsLocal(&v), S_OK);
        EXPECT_EQ(v, b(c.master));
        // No record was ever added, so neither 1000 here nor -5 below is a usable key; S_OK is
        // still expected, as the answer comes from RequestedTest alone.
        EXPECT_EQ(f.result->get_IsValidLengthResult(1000, &v), S_OK);
        EXPECT_EQ(v, b(c.length));
        EXPECT_EQ(f.result->get_IsValidCdResult(-5, &v), S_OK);
        EXPECT_EQ(v, b(c.dispersion));
    }
}

// Texts come back through the ANSI code page: a character it cannot hold reads back as its
// default character; a null text as a null BSTR; a put stores the text up to its first null.
TEST(FiberTestObject, TextsReadBackThroughTheAnsiCodePage) {
    // A named object, so it lives until the end of the test and spans the puts and gets below. An
    // unnamed temporary would be destroyed at the end of this statement.
    const tallytest::AnsiCodePage codePage("WINDOWS-1252");
    struct TextProperty {
        const char* name;
        HRESULT (IFiberTest::*get)(BSTR*);
        HRESULT (IFiberTest::*put)(BSTR);
    };
    const TextProperty properties[] = {{"FiberId", &IFiberTest::get_FiberId, &IFiberTest::put_FiberId},
                                       {"Comment", &IFiberTest::get_Comment, &IFiberTest::put_Comment}};
    Fiber f = Fiber::Create();
    for (const TextProperty& p : properties) {
        SCOPED_TRACE(p.name);
        com::Bstr back;
        ASSERT_EQ((f.test.Get()->*p.put)(com::Bstr(u"Fibre \u00e9 \u03a9-1")), S_OK);
        ASSERT_EQ((f.test.Get()->*p.get)(&back), S_OK);
        EXPECT_EQ(back.View(), u"Fibre \u00e9 ?-1");

        ASSERT_EQ((f.test.Get()->*p.put)(nullptr), S_OK);
        ASSERT_EQ((f.test.Get()->*p.get)(&back), S_OK);
        EXPECT_TRUE(back.IsNull());

        const char16_t withNull[] = {u'A', u'B', 0, u'C'};
        // The explicit length 4 makes the BSTR carry the inner null and the C after it. The cut to
        // "AB" is therefore made by the object and not by the way the argument was built.
        ASSERT_EQ((f.test.Get()->*p.put)(com::Bstr(withNull, 4)), S_OK);
        ASSERT_EQ((f.test.Get()->*p.get)(&back), S_OK);
        EXPECT_EQ(back.View(), u"AB");
    }
}

// Out pointers the caller leaves null: E_POINTER, except the two derived Booleans of
// IFiberTest2, which answer E_INVALIDARG. Nothing is created or changed.
TEST(FiberTestObject, NullOutPointers) {
    Fiber f = Fiber::Create();
    // A real record gives the IResult calls a valid key, leaving the null pointer as the only
    // thing wrong with them.
    const LONG key = f.AddRecord(1.55e-6, EDIR_A_TO_B);
    com::ComPtr<IFiberTest2> ft2;
    ASSERT_EQ(f.test.As(ft2), S_OK);
    IFiberTest* t = f.test.Get();
    IResult* r = f.result.Get();
    auto file = MemoryRegistryFile::Create();
    com::Bstr path(u"F");
    double d = 0;
    SAFEARRAY* a = nullptr;
    // The calls run while this list is being built, top to bottom; the loop below only compares
    // the stored results. The state checks at the end therefore see the effect of the whole
    // series.
    const std::vector<std::pair<const char*, HRESULT>> calls = {
        {"get_Date", t->get_Date(nullptr)},
        {"get_Type", t->get_Type(nullptr)},
        {"get_Comment", t->get_Comment(nullptr)},
        {"get_FiberId", t->get_FiberId(nullptr)},
        {"get_TemperatureA", t->get_TemperatureA(nullptr)},
        {"get_ResultCount", t->get_ResultCount(nullptr)},
        {"get_LossAvegrage", t->get_LossAvegrage(1.55e-6, nullptr)},
        {"GetChromaticalDispertion", t->GetChromaticalDispertion(&d, &d, &d, &a, nullptr)},
        {"GetChromaticalDispertionAt1550", t->GetChromaticalDispertionAt1550(&d, nullptr, &d, &d)},
        {"GetMeanIlResults", t->GetMeanIlResults(nullptr)},
        {"Save", t->Save(path, nullptr)},
        {"Load", t->Load(path, nullptr)},
        {"Copy", t->Copy(nullptr)},
        {"IsModified", t->IsModified(nullptr)},
        {"Clone", t->Clone(nullptr)},
        {"GetErrorCount", t->GetErrorCount(nullptr)},
        {"GetError", t->GetError(0, nullptr)},
        {"ListOfWavelengths", t->ListOfWavelengths(nullptr)},
        {"get_HasLength", t->get_HasLength(nullptr)},
        {"get_SourceWavelength", r->get_SourceWavelength(key, nullptr)},
        {"get_Direction", r->get_Direction(key, nullptr)},
        {"get_Power", r->get_Power(key, nullptr)},
        {"get_PowerWattResolution", r->get_PowerWattResolution(key, nullptr)},
        {"get_IsOrlResult", r->get_IsOrlResult(key, nullptr)},
        {"get_InsertionLoss", r->get_InsertionLoss(key, nullptr)},
        {"get_Orl", r->get_Orl(key, nullptr)},
        {"get_OrlMaxReached", r->get_OrlMaxReached(key, nullptr)},
        {"GetPhaseStandardDeviation", r->GetPhaseStandardDeviation(key, nullptr)},
        {"get_IsValidCdResult", r->get_IsValidCdResult(key, nullptr)},
        {"CreateNewResult", r->CreateNewResult(nullptr)},
    };
    for (const auto& [name, hr] : calls) EXPECT_EQ(hr, E_POINTER) << name;
    EXPECT_EQ(ft2->get_IsReference(nullptr), E_INVALIDARG);
    EXPECT_EQ(ft2->get_MasterIsLocal(nullptr), E_INVALIDARG);
    // GetChromaticalDispertion got a good address for the array and null only for its last
    // argument. It must not hand out an array on that path, since a caller seeing a failure would
    // not release it.
    EXPECT_EQ(a, nullptr);
    // Still the one record from the setup: CreateNewResult must refuse the null pointer without
    // leaving behind a record whose key nobody received.
    EXPECT_EQ(f.Count(), 1);
    EXPECT_TRUE(f.Errors().empty());
}

}  // namespace
