// The fibre information through its interface: the creation defaults, Clear and Load defaults,
// values stored unchecked and bit for bit, Copy and Clone, and its node of the results file.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "cable_test_helpers.h"

namespace {

using namespace cabletest;

// Exercises fibre information objects, obtained by program id, through their COM interface alone.
// Reads go through one helper that collects the three values, and a second compares them with what
// a test expects. Persistence runs against an in-memory registry file that can be preloaded, lists
// its writes and can be told to fail a call. The modified flag is followed alongside the values,
// so the order of put, Save, Copy and Clone within a test matters.
com::ComPtr<IFiberInformation> NewFiberInformation() {
    return CreateByProgId<IFiberInformation>(u"Tallyworks.FiberInformation");
}

struct Values {
    LONG type;
    LONG detail;
    double ior;
};

Values Read(IFiberInformation* f) {
    // The -9 fillers match no value expected in these tests, so a getter that returns S_OK without
    // writing is caught.
    Values v{-9, -9, -9.0};
    EXPECT_EQ(f->get_Type(&v.type), S_OK);
    EXPECT_EQ(f->get_Detail(&v.detail), S_OK);
    EXPECT_EQ(f->get_Ior(&v.ior), S_OK);
    return v;
}

void ExpectValues(IFiberInformation* f, LONG type, LONG detail, double ior) {
    const Values v = Read(f);
    EXPECT_EQ(v.type, type);
    EXPECT_EQ(v.detail, detail);
    // Compared as bits because == treats -0.0 and 0.0 as equal and a NaN as different from itself.
    EXPECT_EQ(Bits(v.ior), Bits(ior));
}

TEST(FiberInformation, IndexIsOneWhenCreatedAndOneAndAHalfAfterClearOrLoad) {
    auto f = NewFiberInformation();
    ASSERT_TRUE(f);
    ExpectValues(f.Get(), 0, 0, 1.0);
    EXPECT_FALSE(IsModified(f.Get()));

    ASSERT_EQ(f->put_Type(EFIBERTYPE_7716), S_OK);
    ASSERT_EQ(f->Clear(), S_OK);
    ExpectValues(f.Get(), 0, 0, 1.5);
    EXPECT_TRUE(IsModified(f.Get())) << "Clear does not stamp: the put still counts";

    // With no put beforehand the flag stays false, so together with the case above Clear neither
    // sets nor resets it.
    auto fresh = NewFiberInformation();
    ASSERT_EQ(fresh->Clear(), S_OK);
    EXPECT_FALSE(IsModified(fresh.Get()));

    // A node of an older layout (only its version) gives the load defaults.
    auto file = MemoryRegistryFile::Create();
    file->SetLong(u"P", u"ObjVersion", 1);
    auto loaded = NewFiberInformation();
    // The 12 must be gone after Load: a value missing from the node is overwritten by its default,
    // not kept. This put also sets the flag that Load then has to clear.
    ASSERT_EQ(loaded->put_Detail(12), S_OK);
    ASSERT_EQ(loaded->Load(com::Bstr(u"P"), file.Get()), S_OK);
    ExpectValues(loaded.Get(), 0, 0, 1.5);
    EXPECT_FALSE(IsModified(loaded.Get()));
}

TEST(FiberInformation, ValuesAreStoredUncheckedAndKeepTheirBits) {
    const std::vector<std::tuple<LONG, LONG, double>> cases = {
        {-1, -7, 0.0},
        {EFIBERTYPE_7716, 0x7FFFFFFF, -1.25},
        {0, 0, -0.0},
        {2, 3, tallyworks::NotMeasuredValue()},
        {2, 3, tallyworks::InvalidValue()},
    };
    for (const auto& [type, detail, ior] : cases) {
        auto f = NewFiberInformation();
        ASSERT_EQ(f->put_Type(type), S_OK);
        ASSERT_EQ(f->put_Detail(detail), S_OK);
        ASSERT_EQ(f->put_Ior(ior), S_OK);
        EXPECT_TRUE(IsModified(f.Get()));
        ExpectValues(f.Get(), type, detail, ior);

        // Save writes its four values in order; Load gives them back bit for bit.
        auto file = MemoryRegistryFile::Create();
        ASSERT_EQ(f->Save(com::Bstr(u"R\\FiberInformation"), file.Get()), S_OK);
        EXPECT_FALSE(IsModified(f.Get()));
        // The whole list is compared, so an extra, missing or reordered write fails. These strings
        // hold no values; the Load below checks those.
        EXPECT_EQ(Describe(file->Writes(), false), (std::vector<std::string>{
                                                       "WriteLong R\\FiberInformation ObjVersion",
                                                       "WriteLong R\\FiberInformation Type",
                                                       "WriteLong R\\FiberInformation Detail",
                                                       "WriteDouble R\\FiberInformation IOR",
                                                   }));
        auto loaded = NewFiberInformation();
        ASSERT_EQ(loaded->Load(com::Bstr(u"R\\FiberInformation"), file.Get()), S_OK);
        ExpectValues(loaded.Get(), type, detail, ior);

        // Copy and Clone take the three values.
        auto copy = NewFiberInformation();
        ASSERT_EQ(copy->Copy(f.Get()), S_OK);
        ExpectValues(copy.Get(), type, detail, ior);
        // The source was just saved and is unmodified, so the flag comes from the Copy itself and
        // is not taken over from the source.
        EXPECT_TRUE(IsModified(copy.Get()));
        com::ComPtr<IFiberInformation> clone;
        ASSERT_EQ(f->Clone(&clone), S_OK);
        ExpectValues(clone.Get(), type, detail, ior);
        EXPECT_FALSE(IsModified(f.Get())) << "Clone leaves the cloned object's stamps alone";
    }
}

TEST(FiberInformation, FailuresLeaveItAsItWas) {
    auto f = NewFiberInformation();
    ASSERT_EQ(f->put_Ior(1.47), S_OK);
    EXPECT_EQ(f->Copy(nullptr), E_UNEXPECTED);
    ASSERT_EQ(f->Copy(f.Get()), S_OK);
    ExpectValues(f.Get(), 0, 0, 1.47);

    auto file = MemoryRegistryFile::Create();
    file->SetLong(u"P", u"Type", 5);
    // Fails just the read of Detail; S_OK lets every other call through, including the writes of
    // the Save below.
    file->failHook = [](std::string_view op, std::u16string_view, std::u16string_view tag) {
        return op == "ReadLong" && tag == u"Detail" ? MakeHResult(0xC5000002) : S_OK;
    };
    ASSERT_EQ(f->Save(nullptr, file.Get()), S_OK);
    // Type becomes 5, then Detail fails and stays 0. The index keeps 1.47 instead of the load
    // default 1.5, so Load does not reset the object first.
    EXPECT_EQ(f->Load(com::Bstr(u"P"), file.Get()), MakeHResult(0xC5000002));
    ExpectValues(f.Get(), 5, 0, 1.47);   // the type read before the failure stays
    EXPECT_EQ(f->Save(nullptr, nullptr), E_UNEXPECTED);   // no registry file to call

    // A null output pointer gives E_POINTER, unlike the null source of Copy, which gives
    // E_UNEXPECTED.
    EXPECT_EQ(f->get_Type(nullptr), E_POINTER);
    EXPECT_EQ(f->get_Detail(nullptr), E_POINTER);
    EXPECT_EQ(f->get_Ior(nullptr), E_POINTER);
    EXPECT_EQ(f->IsModified(nullptr), E_POINTER);
    EXPECT_EQ(f->Clone(nullptr), E_POINTER);
}

}  // namespace
