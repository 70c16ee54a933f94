// Presets, model selection, measurements, fibre length and the model evaluations.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dispersion/dispersion_fitter.h"
#include "synthetic.h"

namespace dispersion {
namespace {

using testing::Feed;
using testing::kLightSpeed;
using testing::Measurement;
using testing::Sigma;

// Compares values by bit pattern, because the not-computed marker is a NaN and a NaN never equals
// anything, itself included. It also gives an exact check of float results, where a value
// comparison would treat 0.0 and -0.0 as the same.
std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Returns a snapshot: later calls on the model do not change a result already taken, so a test has
// to fetch it again after a fit.
FitResult ResultOf(const DispersionModel& model) {
    FitResult r;
    model.GetFitResult(r);
    return r;
}

TEST(DispersionFitter, NewFitterHasSingleModePresetAndNothingComputed) {
    DispersionFitter fitter;
    DispersionModel* model = fitter.GetModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->Kind(), kModelKindSellmeier);
    const FitResult r = ResultOf(*model);
    // Exact equality is right here, since the parameters are stored as given and no arithmetic
    // touches them.
    EXPECT_EQ(r.Slope0, 86.0f);
    EXPECT_EQ(r.Lambda0, 1.313e-6f);
    EXPECT_EQ(r.RefIOR, 1.4682f);
    EXPECT_EQ(Bits(r.Slope0Uncertainty), kNotComputedBits);
    EXPECT_EQ(Bits(r.Lambda0Uncertainty), kNotComputedBits);
    EXPECT_EQ(Bits(r.CDUncertainty), kNotComputedBits);
    // Widened, the marker reads as the quiet NaN that the uncertainty also returns.
    EXPECT_EQ(Bits(static_cast<double>(r.CDUncertainty)), kNotComputedDoubleBits);
    // The uncertainty is refused because the slope and lambda0 uncertainties are still markers,
    // whatever the wavelength.
    EXPECT_EQ(Bits(model->DispersionUncertaintyAt(1.55e-6f)), kNotComputedDoubleBits);
    // Without measurements the length returns as the marker before a point is selected or a weight
    // used.
    EXPECT_EQ(Bits(model->ComputeFiberLength()), kNotComputedBits);
}

TEST(DispersionFitter, PresetsSetModelAndParameters) {
    struct Case {
        std::uint16_t preset, kind;
        float refWavelength, refIOR, lambda0, slope0, cdWavelength;
    };
    const Case cases[] = {
        {0, kModelKindConstantDelay, 1.3e-6f, 1.476f, 0.0f, 0.0f, 0.0f},
        {1, kModelKindSellmeier, 1.55e-6f, 1.4682f, 1.313e-6f, 86.0f, 1.55e-6f},
        {2, kModelKindSellmeier, 1.3e-6f, 1.476f, 1.31e-6f, 101.0f, 1.3e-6f},
        {3, kModelKindSellmeier, 1.3e-6f, 1.491f, 1.343e-6f, 97.0f, 1.3e-6f},
    };
    // One fitter goes through all rows, so each preset must fully replace the values left by the
    // row before, including the switch from the constant-delay model to the Sellmeier model after
    // the first row.
    DispersionFitter fitter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        ASSERT_EQ(fitter.SelectFiberPreset(c.preset), kStatusOk);
        const DispersionModel* model = fitter.GetModel();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->Kind(), c.kind);
        const FitResult r = ResultOf(*model);
        EXPECT_EQ(r.RefWavelength, c.refWavelength);
        EXPECT_EQ(r.RefIOR, c.refIOR);
        EXPECT_EQ(r.Lambda0, c.lambda0);
        EXPECT_EQ(r.Slope0, c.slope0);
        EXPECT_EQ(r.CDWavelength, c.cdWavelength);
        // Selecting a preset runs no fit. In the Sellmeier model this value is filled in by
        // Compute, so it still has the preset's zero.
        EXPECT_EQ(r.RefChromaticDisp, 0.0f);
        // Configured: the delay per metre at the reference wavelength is the group index
        // over the speed of light.
        EXPECT_NEAR(model->DelayAt(c.refWavelength), c.refIOR / kLightSpeed, 1e-15);
    }
}

// Starts from preset 2 rather than the one a new fitter has, so that a refusal which fell back to
// the default would show: slope 86 instead of 101. Of the refused numbers, 4 is the first past the
// valid range 0 to 3 and 65535 is the largest the argument can hold.
TEST(DispersionFitter, InvalidPresetChangesNothing) {
    DispersionFitter fitter;
    ASSERT_EQ(fitter.SelectFiberPreset(2), kStatusOk);
    for (std::uint16_t preset : {std::uint16_t{4}, std::uint16_t{7}, std::uint16_t{65535}}) {
        SCOPED_TRACE(preset);
        EXPECT_EQ(fitter.SelectFiberPreset(preset), kStatusBadSetting);
        ASSERT_NE(fitter.GetModel(), nullptr);
        EXPECT_EQ(fitter.GetModel()->Kind(), kModelKindSellmeier);
        const FitResult r = ResultOf(*fitter.GetModel());
        EXPECT_EQ(r.Slope0, 101.0f);
        EXPECT_EQ(r.Lambda0, 1.31e-6f);
    }
}

TEST(DispersionFitter, SelectModelByKind) {
    struct Case {
        std::uint16_t kind;
        Status status;
        int expectedKind;  // -1: no model current
    };
    // The order of the rows matters, as they share one fitter. Kinds 0 and 3 are accepted but
    // leave no current model, so callers must check GetModel for null even after kStatusOk. Kind 2
    // then restores a model, which the two refused kinds after it have to leave in place.
    const Case cases[] = {
        {0, kStatusOk, -1},
        {1, kStatusOk, kModelKindConstantDelay},
        {3, kStatusOk, -1},
        {2, kStatusOk, kModelKindSellmeier},
        {4, kStatusBadSetting, kModelKindSellmeier},  // refused: the model stays
        {65535, kStatusBadSetting, kModelKindSellmeier},
    };
    DispersionFitter fitter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(fitter.SelectModel(c.kind), c.status);
        if (c.expectedKind < 0) {
            EXPECT_EQ(fitter.GetModel(), nullptr);
        } else {
            // Must be an ASSERT, as the next line dereferences the pointer.
            ASSERT_NE(fitter.GetModel(), nullptr);
            EXPECT_EQ(fitter.GetModel()->Kind(), c.expectedKind);
        }
    }
}

// Compute succeeds here with no measurements at all, unlike the Sellmeier fit, which first needs a
// fibre length of at least 100 m.
TEST(ConstantDelayModel, FitReportsNoDispersion) {
    DispersionFitter fitter;
    ASSERT_EQ(fitter.SelectFiberPreset(kPresetGeneric), kStatusOk);
    DispersionModel& model = *fitter.GetModel();
    EXPECT_EQ(model.Compute(), kStatusOk);
    const FitResult r = ResultOf(model);
    EXPECT_EQ(r.Lambda0, 0.0f);
    EXPECT_EQ(r.Slope0, 0.0f);
    // The wavelength 0 is included because the Sellmeier model answers it with a NaN, while this
    // model reports zero dispersion there too.
    for (float l : {8.5e-7f, 1.31e-6f, 1.55e-6f, 0.0f}) {
        EXPECT_EQ(model.DispersionAt(l), 0.0);
        EXPECT_EQ(model.DispersionUncertaintyAt(l), 0.0);
    }
}

// With a single point the weight cancels out of the mean, leaving delay / delay per metre.
// Direction B stays empty, which the selection and the sums must both accept.
TEST(FiberLength, ConstantDelayFromOnePoint) {
    DispersionFitter fitter;
    ASSERT_EQ(fitter.SelectFiberPreset(kPresetGeneric), kStatusOk);
    Measurement m;
    m.a.Add(1.31e-6f, 4.9233e-5f);
    ASSERT_EQ(Feed(*fitter.GetModel(), m), kStatusOk);
    // 299792448 is the speed of light, 299792458 m/s, rounded to single precision, where
    // neighbouring values lie 32 apart. The result is about 9999.8 m, and the tolerance below
    // allows some 2 cm.
    const double expected = 4.9233e-5 * 299792448.0 / 1.476;  // near 10 km
    EXPECT_NEAR(fitter.GetModel()->ComputeFiberLength(), expected, expected * 2e-6);
}

// The length is the 1/sigma-weighted mean of (delay + mean group delay - reference
// delay) / (delay per metre) over the points that are strong and well measured.
TEST(FiberLength, WeightedMeanOfStrongWellMeasuredPoints) {
    struct Extra {
        const char* what;
        float power;           // relative to the others' power
        std::uint8_t quality;  // the other B point has 40 (A: 0 and 21)
        bool counts;
    };
    // Limits apply within direction B and are strict. At exactly 20% the power ratio equals 0.2f
    // and fails. Against quality 40, quality 83 gives 10^(43/42.5) = 10.3 and is dropped, while 82
    // gives 10^(42/42.5) = 9.7 and counts. The smallest sigma is taken over weak points too: an
    // extra of quality 0 puts the quality 40 point at 10^(40/42.5) = 8.7 times the smallest, still
    // under 10. A higher quality number there could drop that point and upset the expected mean.
    const Extra extras[] = {
        {"none", 0.0f, 0, false},
        {"weak, at 15% of the strongest", 0.15f, 0, false},
        {"weak, at exactly 20% of the strongest", 0.2f, 0, false},
        {"noisy, sigma 10.3 times the smallest", 1.0f, 83, false},
        {"strong enough, at 25%", 0.25f, 0, true},
        {"precise enough, sigma 9.7 times the smallest", 1.0f, 82, true},
    };
    const float meanGroupDelay = 5e-5f;
    const float referenceDelay = 1e-6f;
    // These give (3 - 1) x 2 = 4 readings, so quality 0 has a sigma of 10 ps / 2 = 5 ps. The
    // factor is common to all points and cancels out of the weighted mean.
    const int cycles = 3, bursts = 2;
    const double perMetre = static_cast<double>(1.476f) / 299792448.0;

    for (const Extra& extra : extras) {
        SCOPED_TRACE(extra.what);
        const float power = 0x1p-10f;  // about 1 mW; a power of two keeps ratios exact
        Measurement m;
        m.meanGroupDelay = meanGroupDelay;
        // Delays are relative to the mean group delay, so a negative one is valid: -1e-7 + 5e-5 -
        // 1e-6 = 4.89e-5 s, or about 9932 m.
        m.a.Add(1.31e-6f, -1.0e-7f, power, 0);
        m.a.Add(1.55e-6f, 2.0e-7f, power, 21);
        m.b.Add(1.31e-6f, 3.0e-7f, power, 40);
        // The extra point's delay corresponds to about 11780 m against roughly 9950 m for the
        // others. Even the lightest one, quality 83, would move the mean by some 14 m if wrongly
        // counted, far beyond the tolerance of about 0.1 m.
        if (extra.power > 0.0f)
            m.b.Add(1.55e-6f, 9.0e-6f, extra.power * power, extra.quality);

        double sumU = 0.0, sumUL = 0.0;
        for (const testing::Points* dir : {&m.a, &m.b}) {
            for (int i = 0; i < dir->count; ++i) {
                // The extra is added second to direction B, so index 1 there is that point and no
                // other.
                if (i == 1 && dir == &m.b && !extra.counts)
                    continue;
                const double u = 1.0 / Sigma(dir->quality[i], cycles, bursts);
                sumU += u;
                sumUL += u * (static_cast<double>(dir->delay[i]) + meanGroupDelay -
                              referenceDelay) / perMetre;
            }
        }
        const double expected = sumUL / sumU;

        DispersionFitter fitter;
        ASSERT_EQ(fitter.SelectFiberPreset(kPresetGeneric), kStatusOk);
        ASSERT_EQ(Feed(*fitter.GetModel(), m, cycles, bursts, referenceDelay), kStatusOk);
        EXPECT_NEAR(fitter.GetModel()->ComputeFiberLength(), expected, expected * 1e-5);
    }
}

TEST(SetMeasurements, RefusalsKeepPreviousMeasurements) {
    Measurement good;
    good.meanGroupDelay = 4.9e-5f;
    good.a.Add(1.31e-6f, 1e-8f);
    good.b.Add(1.55e-6f, -1e-8f);
    // A copy, so the five added points leave the good measurement at one point per direction.
    Measurement big = good;  // six points in direction A: one more than a direction holds
    for (int i = 0; i < 5; ++i)
        big.a.Add(1.55e-6f, 0.0f);

    const float* w = good.a.wavelength;
    const float* d = good.a.delay;
    const float* p = good.a.power;
    const std::uint8_t* q = good.a.quality;
    struct Case {
        const char* what;
        const float *wa, *da, *pa;
        const std::uint8_t* qa;
        const float *wb, *db, *pb;
        const std::uint8_t* qb;
        std::uint16_t countA, cycles, bursts;
        Status status;
    };
    // Each row breaks one rule. The first three give (1 - 1) x 1 = 0, (0 - 1) x 5 = -5 and (2 - 1)
    // x 0 = 0 readings, none of them positive. Direction B reuses A's arrays, which differ from
    // the good B point.
    const Case cases[] = {
        {"one cycle per burst", w, d, p, q, w, d, p, q, 1, 1, 1, kStatusBadCycleCount},
        {"no cycles", w, d, p, q, w, d, p, q, 1, 0, 5, kStatusBadCycleCount},
        {"no bursts", w, d, p, q, w, d, p, q, 1, 2, 0, kStatusBadCycleCount},
        {"A wavelengths null", nullptr, d, p, q, w, d, p, q, 1, 2, 1, kStatusMissingArray},
        {"A delays null", w, nullptr, p, q, w, d, p, q, 1, 2, 1, kStatusMissingArray},
        {"A powers null", w, d, nullptr, q, w, d, p, q, 1, 2, 1, kStatusMissingArray},
        {"A qualities null", w, d, p, nullptr, w, d, p, q, 1, 2, 1, kStatusMissingArray},
        {"B wavelengths null", w, d, p, q, nullptr, d, p, q, 1, 2, 1, kStatusMissingArray},
        {"B delays null", w, d, p, q, w, nullptr, p, q, 1, 2, 1, kStatusMissingArray},
        {"B powers null", w, d, p, q, w, d, nullptr, q, 1, 2, 1, kStatusMissingArray},
        {"B qualities null", w, d, p, q, w, d, p, nullptr, 1, 2, 1, kStatusMissingArray},
        {"six points", big.a.wavelength, big.a.delay, big.a.power, big.a.quality, w, d, p, q,
         6, 2, 1, kStatusNotComputable},
    };

    DispersionFitter reference;
    ASSERT_EQ(Feed(*reference.GetModel(), good), kStatusOk);
    const float goodLength = reference.GetModel()->ComputeFiberLength();
    ASSERT_FALSE(IsNotComputed(goodLength));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispersionFitter fitter;
        DispersionModel& model = *fitter.GetModel();
        // On a fresh model a refusal leaves nothing to compute.
        EXPECT_EQ(model.SetMeasurements(c.wa, c.da, c.pa, c.qa, c.countA, c.wb, c.db, c.pb,
                                        c.qb, 1, good.meanGroupDelay, c.cycles, c.bursts,
                                        0.0f),
                  c.status);
        // The refused call returned before the model was marked as having measurements.
        EXPECT_EQ(Bits(model.ComputeFiberLength()), kNotComputedBits);
        // Compute tries to obtain the missing length itself, gets the marker again and gives up
        // before any fitting.
        EXPECT_EQ(model.Compute(), kStatusNotComputable);
        // After good measurements, a refusal keeps them.
        ASSERT_EQ(Feed(model, good), kStatusOk);
        EXPECT_EQ(model.SetMeasurements(c.wa, c.da, c.pa, c.qa, c.countA, c.wb, c.db, c.pb,
                                        c.qb, 1, good.meanGroupDelay, c.cycles, c.bursts,
                                        0.0f),
                  c.status);
        // ComputeFiberLength discards the old length and works it out again from the stored
        // points, so equal bits show that the points and weights survived, not just a cached
        // number.
        EXPECT_EQ(Bits(model.ComputeFiberLength()), Bits(goodLength));
    }
}

// 65534 x 65535 = 4294770690 is above the signed 32-bit maximum of 2147483647. Wrapped to that
// type it would read as -196606 and be refused as a bad cycle count.
TEST(SetMeasurements, LargestCycleAndBurstCountsAreAccepted) {
    Measurement m;
    m.meanGroupDelay = 4.9e-5f;
    m.a.Add(1.31e-6f, 1e-8f);
    DispersionFitter fitter;
    // (65535 - 1) x 65535 does not fit in 32 bits; it is still a positive count.
    EXPECT_EQ(Feed(*fitter.GetModel(), m, 65535, 65535), kStatusOk);
    EXPECT_FALSE(IsNotComputed(fitter.GetModel()->ComputeFiberLength()));
}

TEST(SetMeasurements, FixedWeightForms) {
    Measurement m;
    m.meanGroupDelay = 4.9e-5f;
    m.a.Add(1.31e-6f, 1e-8f);
    m.a.Add(1.55e-6f, 3e-8f);
    m.b.Add(1.31e-6f, -2e-8f);
    const float* w = m.a.wavelength;
    const float* d = m.a.delay;
    const float* p = m.a.power;

    DispersionFitter fitter;
    DispersionModel& model = *fitter.GetModel();
    EXPECT_EQ(model.SetMeasurementsFixedWeights(nullptr, d, p, 2, w, d, p, 1, 0.0f),
              kStatusMissingArray);
    EXPECT_EQ(model.SetMeasurementsFixedWeights(w, d, p, 2, w, d, nullptr, 1, 0.0f),
              kStatusMissingArray);
    // The count is checked before any element is read, so a refused count never leads to a read
    // past the caller's arrays.
    EXPECT_EQ(model.SetMeasurementsFixedWeights(w, d, p, 2, w, d, p, 6, 0.0f),
              kStatusNotComputable);

    // Equal weights: the length is the plain mean over the points.
    ASSERT_EQ(model.SetMeasurementsFixedWeights(m.a.wavelength, m.a.delay, m.a.power, 2,
                                                m.b.wavelength, m.b.delay, m.b.power, 1,
                                                m.meanGroupDelay),
              kStatusOk);
    // Equal sigmas have a ratio of 1, so no point is dropped as noisy, but the 20% power limit
    // still applies to this form.
    const float length = model.ComputeFiberLength();
    // Each point is divided by the delay per metre at its own wavelength, because the Sellmeier
    // delay varies with wavelength; 3.0 is the number of points in both directions together.
    double expected = 0.0;
    for (const testing::Points* dir : {&m.a, &m.b})
        for (int i = 0; i < dir->count; ++i)
            expected += (static_cast<double>(dir->delay[i]) + m.meanGroupDelay) /
                        model.DelayAt(dir->wavelength[i]) / 3.0;
    EXPECT_NEAR(length, expected, expected * 1e-5);

    // The instrument driver's name for the same form.
    DispersionFitter other;
    ASSERT_EQ(other.GetModel()->SetMeasurements(m.a.wavelength, m.a.delay, m.a.power, 2,
                                                m.b.wavelength, m.b.delay, m.b.power, 1,
                                                m.meanGroupDelay),
              kStatusOk);
    EXPECT_EQ(Bits(other.GetModel()->ComputeFiberLength()), Bits(length));
}

// Models built directly, without a fitter, have no parameters yet. The Sellmeier model then
// answers with fixed values, not a NaN, so callers cannot detect this state with isnan.
TEST(SellmeierModel, EvaluationsWithoutParameters) {
    SellmeierModel model;
    EXPECT_EQ(model.DispersionAt(1.55e-6f), 1.0);
    EXPECT_EQ(model.DelayAt(1.55e-6f), 2139095040.0f);
    ConstantDelayModel constant;
    EXPECT_EQ(constant.DelayAt(1.55e-6f), 2139095040.0f);
}

TEST(SellmeierModel, EvaluationsOfPresetSingleMode) {
    DispersionFitter fitter;
    const DispersionModel& model = *fitter.GetModel();
    // The float literal is widened on purpose to the value the model holds; the double 1.313e-6
    // would differ slightly and shift the expected results near lambda0.
    const double lambda0 = 1.313e-6f, s0 = 86.0;
    // 1.31e-6 lies just below lambda0, so its dispersion is negative, about -2.6e-7, against about
    // 1.6e-5 at 1.55e-6.
    for (float l : {1.31e-6f, 1.49e-6f, 1.55e-6f, 1.625e-6f}) {
        SCOPED_TRACE(l);
        const double d = model.DispersionAt(l);
        const double expected = s0 / 4.0 * (l - std::pow(lambda0, 4.0) / std::pow(l, 3.0));
        // Near lambda0 two almost equal terms are subtracted, which magnifies the relative
        // rounding error about a hundredfold; the small absolute term leaves room for it.
        EXPECT_NEAR(d, expected, 1e-5 * std::fabs(expected) + 1e-12);
        // Single precision: the value is a float widened to double.
        EXPECT_EQ(static_cast<double>(static_cast<float>(d)), d);
    }
    // One float step at this wavelength, times S0/4, is already about 2.4e-12, so this tolerance
    // in effect demands an exact zero.
    EXPECT_NEAR(model.DispersionAt(1.313e-6f), 0.0, 1e-18);
    // No delay and no dispersion where the wavelength is not positive.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN wavelength is caught because the models' test is written as not greater than zero; a
    // test for less than or equal to zero would let it through.
    for (float l : {0.0f, -1.55e-6f, nan}) {
        EXPECT_EQ(model.DelayAt(l), 2139095040.0f);
        EXPECT_TRUE(std::isnan(model.DispersionAt(l)));
    }
}

}  // namespace
}  // namespace dispersion
