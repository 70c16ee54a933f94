// Copy and Clone: what a copy carries (every kind the source holds valid and requested, with what
// its derived values need), that it replaces the target's records, that a self-copy changes no
// data, and that the marker patterns keep their 64 bits through every path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fibertest_support.h"

namespace {

using namespace fibertest;

// A Bisweep fibre test with group delays at three wavelengths both ways (every kind valid and
// requested, each record with its own phase deviation), an insertion-loss-only record with a
// power, range and resolution, and a power record with 3 digits in W and 2 in dBm.
Fiber Source() {
    Fiber f = Fiber::Create();
    IFiberTest* t = f.test.Get();
    EXPECT_EQ(t->put_Type(ETYPE_BISWEEP_TEST), S_OK);
    EXPECT_EQ(t->put_FiberId(com::Bstr(u"F-7")), S_OK);
    EXPECT_EQ(t->put_Comment(com::Bstr(u"copied")), S_OK);
    EXPECT_EQ(t->put_Date(38500.25), S_OK);
    EXPECT_EQ(t->put_TemperatureA(kNotMeasured), S_OK);
    EXPECT_EQ(t->put_TemperatureB(kInvalid), S_OK);
    EXPECT_EQ(t->put_MeanGroupDelay(4.9e-5), S_OK);
    EXPECT_EQ(t->put_CyclesPerBurst(5), S_OK);
    EXPECT_EQ(t->put_BurstPerFrame(2), S_OK);
    EXPECT_EQ(t->put_RequestedTest(0x83), S_OK);
    EXPECT_EQ(t->put_IsMeasure616(1), S_OK);
    const double wavelengths[] = {1.31e-6, 1.55e-6, 1.625e-6};
    // Delays of a 10 km standard fibre (lambda0 1313 nm, S0 86 s/m^3) around 1550 nm.
    const double delays[] = {-2.06e-8, 0.0, 1.36e-8};
    for (LONG dir : {EDIR_A_TO_B, EDIR_B_TO_A}) {
        for (int i = 0; i < 3; ++i) {
            const LONG k = f.AddRecord(wavelengths[i], dir);
            EXPECT_EQ(f.result->SetGroupDelayResult(k, delays[i] + dir * 1e-10, T, T), S_OK);
            EXPECT_EQ(f.result->SetInsertionLossBisweepResult(k, 1e-3, 4e-4 + i * 1e-5, 0.9, T, T), S_OK);
            EXPECT_EQ(f.result->SetOrlBisweepResult(k, 0.5, 1e-4 * (i + 1), kNotMeasured, 1.1, T, T), S_OK);
            EXPECT_EQ(f.result->SetPowerResult(k, 3e-4, 2e-4, 4e-4, 0x304, T, T), S_OK);
            EXPECT_EQ(f.result->SetPhaseStandardDeviation(k, 10 + 7 * i + dir), S_OK);
        }
    }
    const LONG il = f.AddRecord(1.49e-6, EDIR_A_TO_B);
    EXPECT_EQ(f.result->SetInsertionLossResult(il, 2.5e-4, 1e-3, 1e-5, 5e-4, 0x502, T, T), S_OK);
    const LONG power = f.AddRecord(1.383e-6, EDIR_B_TO_A);
    EXPECT_EQ(f.result->SetPowerResult(power, 1e-3, kInvalid, kNotMeasured, 0x203, T, T), S_OK);
    return f;
}

// Every derived value of every record and of the fibre test, as bit patterns.
std::vector<std::uint64_t> DerivedValues(const Fiber& f) {
    std::vector<std::uint64_t> v;
    const LONG n = f.Count();
    for (LONG k = 0; k < n; ++k) {
        double d = 0;
        EXPECT_EQ(f.result->get_InsertionLoss(k, &d), S_OK);
        v.push_back(Bits(d));
        VARIANT_BOOL orl = F;
        EXPECT_EQ(f.result->get_IsOrlResult(k, &orl), S_OK);
        if (orl) {
            EXPECT_EQ(f.result->get_Orl(k, &d), S_OK);
            v.push_back(Bits(d));
            EXPECT_EQ(f.result->get_OrlSensitivity(k, &d), S_OK);
            v.push_back(Bits(d));
        }
        LONG l = 0;
        f.result->get_LossdBResolution(k, &l);
        v.push_back(static_cast<std::uint32_t>(l));
        f.result->get_PowerWattResolution(k, &l);
        v.push_back(static_cast<std::uint32_t>(l));
    }
    double mean = 0;
    EXPECT_EQ(f.test->GetMeanIlResults(&mean), S_OK);
    v.push_back(Bits(mean));
    for (double w : {1.31e-6, 1.55e-6, 1.49e-6}) {
        EXPECT_EQ(f.test->get_LossAvegrage(w, &mean), S_OK);
        v.push_back(Bits(mean));
    }
    double l0 = 0, s0 = 0, length = 0;
    SAFEARRAY* wl = nullptr;
    SAFEARRAY* cd = nullptr;
    v.push_back(static_cast<std::uint64_t>(f.test->GetChromaticalDispertion(&l0, &s0, &length, &wl, &cd)));
    for (double x : {l0, s0, length}) v.push_back(Bits(x));
    com::SafeArray holdWl = com::SafeArray::Attach(wl), holdCd = com::SafeArray::Attach(cd);
    for (double x : Doubles(cd)) v.push_back(Bits(x));
    return v;
}

TEST(FiberTestCopy, CopyGivesTheSourcesDerivedValues) {
    Fiber source = Source();
    Fiber target = Fiber::Create();
    // The target's own records and attributes are replaced.
    target.AddRecord(1.49e-6, EDIR_A_TO_B);
    target.AddRecord(1.49e-6, EDIR_B_TO_A);
    ASSERT_EQ(target.test->put_DelayRef(3.0), S_OK);
    SavedNode(target);
    ASSERT_FALSE(target.Modified());

    ASSERT_EQ(target.test->Copy(source.test.Get()), S_OK);
    EXPECT_TRUE(target.Modified());
    EXPECT_EQ(target.Count(), source.Count());
    EXPECT_EQ(DerivedValues(target), DerivedValues(source));
    // The dispersion fit succeeded (so the phase deviations weighted it the same).
    double l0 = 0, s0 = 0, length = 0, cd = 0;
    ASSERT_EQ(target.test->GetChromaticalDispertionAt1550(&l0, &s0, &length, &cd), S_OK);
    EXPECT_NE(cd, 0.0);
    EXPECT_NEAR(length, 1e4, 100);
    // Everything the source holds valid and requested is in the copy, as the source saves it.
    EXPECT_EQ(SavedNode(target), SavedNode(source));

    // The insertion-loss-only record carries its power, range and resolution.
    double d = 0;
    EXPECT_EQ(target.result->get_Power(6, &d), kDataNotValid);
    EXPECT_EQ(d, 2.5e-4);
    EXPECT_EQ(target.result->get_MaxPower(6, &d), kDataNotValid);
    EXPECT_EQ(d, 5e-4);
    LONG l = 0;
    EXPECT_EQ(target.result->get_LossdBResolution(6, &l), S_OK);
    EXPECT_EQ(l, 5);
    // The power record: 3 digits in W, 2 in dBm.
    EXPECT_EQ(target.result->get_PowerWattResolution(7, &l), S_OK);
    EXPECT_EQ(l, 3);
    EXPECT_EQ(target.result->get_PowerdBmResolution(7, &l), S_OK);
    EXPECT_EQ(l, 2);
    EXPECT_TRUE(target.Errors().empty());
}

// A test measured for its dispersion alone: the group delays are valid and requested, the
// insertion loss is not requested, yet its received power decides which points the fit takes.
// A copy and a clone give the fit of their source.
TEST(FiberTestCopy, ADispersionOnlyTestKeepsItsFit) {
    Fiber source = Fiber::Create();
    IFiberTest* t = source.test.Get();
    ASSERT_EQ(t->put_Type(ETYPE_BISWEEP_TEST), S_OK);
    ASSERT_EQ(t->put_RequestedTest(0x02), S_OK);
    ASSERT_EQ(t->put_MeanGroupDelay(4.9e-5), S_OK);
    ASSERT_EQ(t->put_CyclesPerBurst(5), S_OK);
    ASSERT_EQ(t->put_BurstPerFrame(2), S_OK);
    const double wavelengths[] = {1.31e-6, 1.55e-6, 1.625e-6};
    const double delays[] = {-2.06e-8, 0.0, 1.36e-8};
    for (LONG dir : {EDIR_A_TO_B, EDIR_B_TO_A}) {
        for (int i = 0; i < 3; ++i) {
            const LONG k = source.AddRecord(wavelengths[i], dir);
            ASSERT_EQ(source.result->SetGroupDelayResult(k, delays[i] + dir * 1e-10, T, T), S_OK);
            ASSERT_EQ(source.result->SetInsertionLossBisweepResult(k, 1e-3, 4e-4 + i * 1e-5, 0.9, T, F), S_OK);
            ASSERT_EQ(source.result->SetPhaseStandardDeviation(k, 10 + 7 * i + dir), S_OK);
        }
    }
    const auto fit = [](const Fiber& f) {
        double l0 = 0, s0 = 0, length = 0, cd = 0;
        const HRESULT hr = f.test->GetChromaticalDispertionAt1550(&l0, &s0, &length, &cd);
        return std::vector<std::uint64_t>{static_cast<std::uint32_t>(hr), Bits(l0), Bits(s0), Bits(length), Bits(cd)};
    };
    const std::vector<std::uint64_t> expected = fit(source);
    ASSERT_EQ(expected[0], 0u) << "the source's fit succeeds";

    Fiber copy = Fiber::Create();
    ASSERT_EQ(copy.test->Copy(source.test.Get()), S_OK);
    EXPECT_EQ(fit(copy), expected);
    com::ComPtr<IFiberTest> cloned;
    ASSERT_EQ(source.test->Clone(&cloned), S_OK);
    EXPECT_EQ(fit(Fiber::Of(cloned.Get())), expected);
}

// A kind that is valid but not requested (or requested but not valid) is not copied: the copy
// holds neither its values nor its bits. The source's kind queries note it in the source's list.
TEST(FiberTestCopy, KindsNotBothValidAndRequestedAreLeftOut) {
    Fiber source = Fiber::Create();
    const LONG k = source.AddRecord(1.55e-6, EDIR_A_TO_B);
    ASSERT_EQ(source.result->SetOrlResult(k, 0.5, 0.002, 0.0001, 0.9, T, F), S_OK);
    ASSERT_EQ(source.result->SetGroupDelayResult(k, 2e-9, F, T), S_OK);
    ASSERT_EQ(source.result->SetPowerResult(k, 1e-3, 0, 0, 5, T, T), S_OK);
    Fiber target = Fiber::Create();
    ASSERT_EQ(target.test->Copy(source.test.Get()), S_OK);
    double d = 42;
    VARIANT_BOOL is = T;
    EXPECT_EQ(target.result->get_OrlReflectPower(0, &d), kDataNotValid);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(target.result->get_IsOrlResult(0, &is), S_OK);
    EXPECT_EQ(is, F);
    EXPECT_EQ(target.result->get_DeltaGroupDelay(0, &d), kDataNotValid);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(target.result->get_Power(0, &d), S_OK);
    EXPECT_EQ(d, 1e-3);
    EXPECT_TRUE(target.Errors().empty());   // no kind of the copy is valid without its request
    EXPECT_EQ(source.Errors(), std::vector<std::string>{"The measure is not of type ORL."});
}

// Copying a fibre test into itself changes no data (the records are neither doubled nor lost,
// not even a kind that is valid but not requested) and stamps, as every Copy does.
TEST(FiberTestCopy, SelfCopyChangesNothing) {
    Fiber f = Source();
    const LONG k = f.AddRecord(1.49e-6, EDIR_A_TO_B);
    ASSERT_EQ(f.result->SetOrlResult(k, 0.5, 0.002, 0.0001, 0.9, T, F), S_OK);
    const auto before = SavedNode(f);
    ASSERT_EQ(f.test->Copy(f.test.Get()), S_OK);
    EXPECT_TRUE(f.Modified());
    EXPECT_EQ(SavedNode(f), before);
    EXPECT_TRUE(f.Errors().empty());
}

// A clone is a new, independent object holding a copy; it reports modified (its Copy stamped
// after its construction). The source is not changed by being cloned.
TEST(FiberTestCopy, Clone) {
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty);
        Fiber source = empty ? Fiber::Create() : Source();
        const auto before = SavedNode(source);
        com::ComPtr<IFiberTest> cloned;
        ASSERT_EQ(source.test->Clone(&cloned), S_OK);
        ASSERT_TRUE(cloned);
        EXPECT_FALSE(com::IsSameObject(cloned.Get(), source.test.Get()));
        Fiber clone = Fiber::Of(cloned.Get());
        EXPECT_TRUE(clone.Modified());
        EXPECT_EQ(clone.Count(), source.Count());
        if (!empty) {
            EXPECT_EQ(DerivedValues(clone), DerivedValues(source));
        }
        EXPECT_EQ(SavedNode(clone), before);

        ASSERT_EQ(clone.test->put_Type(ETYPE_ORL_TEST), S_OK);
        clone.AddRecord(1.0e-6, EDIR_A_TO_B);
        EXPECT_EQ(SavedNode(source), before);
    }
}

// NotMeasuredMarker and InvalidValueMarker keep all 64 bits through the setters and getters,
// Copy, Clone, and Save followed by Load.
TEST(FiberTestCopy, MarkersKeepTheirBitsThroughEveryPath) {
    const double nm = kNotMeasured, inv = kInvalid;
    Fiber source = Fiber::Create();
    ASSERT_EQ(source.test->put_TemperatureA(nm), S_OK);
    ASSERT_EQ(source.test->put_TemperatureB(inv), S_OK);
    ASSERT_EQ(source.test->put_DelayRef(nm), S_OK);
    ASSERT_EQ(source.test->put_DeltaTimer(inv), S_OK);
    ASSERT_EQ(source.test->put_Date(nm), S_OK);
    const LONG k = source.AddRecord(nm, EDIR_A_TO_B);
    ASSERT_EQ(source.result->put_DisplayWavelength(k, inv), S_OK);
    ASSERT_EQ(source.result->SetPowerResult(k, nm, inv, nm, 5, T, T), S_OK);
    ASSERT_EQ(source.result->SetOrlBisweepResult(k, inv, nm, nm, inv, T, T), S_OK);
    ASSERT_EQ(source.result->SetInsertionLossBisweepResult(k, nm, inv, nm, T, T), S_OK);
    ASSERT_EQ(source.result->SetGroupDelayResult(k, inv, T, T), S_OK);

    auto check = [&](const Fiber& f) {
        double d = 0;
        for (auto [get, expected] : {std::pair{&IFiberTest::get_TemperatureA, nm}, std::pair{&IFiberTest::get_TemperatureB, inv},
                                     std::pair{&IFiberTest::get_DelayRef, nm}, std::pair{&IFiberTest::get_DeltaTimer, inv},
                                     std::pair{&IFiberTest::get_Date, nm}}) {
            ASSERT_EQ((f.test.Get()->*get)(&d), S_OK);
            EXPECT_EQ(Bits(d), Bits(expected));
        }
        for (auto [get, expected] : {std::pair{&IResult::get_SourceWavelength, nm}, std::pair{&IResult::get_DisplayWavelength, inv},
                                     std::pair{&IResult::get_Power, nm}, std::pair{&IResult::get_MinPower, inv},
                                     std::pair{&IResult::get_MaxPower, nm}, std::pair{&IResult::get_OrlEmittedPower, inv},
                                     std::pair{&IResult::get_OrlReflectPower, nm}, std::pair{&IResult::get_OrlParasiticPower, nm},
                                     std::pair{&IResult::get_OrlOffset, inv}, std::pair{&IResult::get_IlEmitted, nm},
                                     std::pair{&IResult::get_IlReceivedPower, inv}, std::pair{&IResult::get_IlOffset, nm},
                                     std::pair{&IResult::get_DeltaGroupDelay, inv}}) {
            ASSERT_EQ((f.result.Get()->*get)(0, &d), S_OK);
            EXPECT_EQ(Bits(d), Bits(expected));
        }
    };
    {
        SCOPED_TRACE("setters and getters");
        check(source);
    }
    {
        SCOPED_TRACE("Copy");
        Fiber copy = Fiber::Create();
        ASSERT_EQ(copy.test->Copy(source.test.Get()), S_OK);
        check(copy);
    }
    {
        SCOPED_TRACE("Clone");
        com::ComPtr<IFiberTest> cloned;
        ASSERT_EQ(source.test->Clone(&cloned), S_OK);
        check(Fiber::Of(cloned.Get()));
    }
    {
        SCOPED_TRACE("Save and Load");
        auto file = MemoryRegistryFile::Create();
        ASSERT_EQ(source.test->Save(com::Bstr(u"N"), file.Get()), S_OK);
        Fiber loaded = Fiber::Create();
        ASSERT_EQ(loaded.test->Load(com::Bstr(u"N"), file.Get()), S_OK);
        check(loaded);
    }
}

}  // namespace
