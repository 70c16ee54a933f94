// The Sellmeier fit on synthetic measurements of known fibres.
//
// Tolerances: lambda0 within 0.1%, S0 within 1%, the fibre length within 0.1% and the
// dispersion at 1550 nm within 1% of the values computed here from A, B and C. The fit
// works in single precision, so it reaches these only for delays given as deltas to the
// mean group delay (the form instruments deliver); whole delays of many microseconds in a
// float leave too few digits for the dispersion.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dispersion/dispersion_fitter.h"
#include "synthetic.h"

namespace dispersion {
namespace {

using testing::Feed;
using testing::Measure;
using testing::Measurement;
using testing::Sellmeier;
using testing::Sigma;

constexpr double kRefWavelength = 1.55e-6;
constexpr double kGroupIndex = 1.4682;  // preset 1's index at 1550 nm

// A fibre from its Sellmeier coefficients per metre, with preset 1's group index at
// 1550 nm (A only shifts every delay; the length estimate needs it realistic).
Sellmeier Fibre(double b, double c) {
    const double l2 = kRefWavelength * kRefWavelength;
    return {kGroupIndex / testing::kLightSpeed - b * l2 - c / l2, b, c};
}

std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

FitResult ResultOf(const DispersionModel& model) {
    FitResult r;
    model.GetFitResult(r);
    return r;
}

const std::vector<double> k3 = {1.31e-6, 1.55e-6, 1.625e-6};

struct RecoveryCase {
    const char* what;
    double b, c;  // Sellmeier coefficients per metre (s/m^3, s m)
    double length;
    std::vector<double> a, bDir;
    double offsetA, offsetB;
    bool fixedWeights;
};

TEST(SellmeierFit, RecoversZeroDispersionWavelengthAndSlope) {
    const RecoveryCase cases[] = {
        {"G.652, 10 km, 1310/1550/1625 nm both ways", 10.75, 3.195e-23, 1e4, k3, k3,
         1e-9, -2e-9, false},
        {"1 km, 1310/1490/1625 nm", 11.5, 3.2845e-23, 1e3, {1.31e-6, 1.49e-6, 1.625e-6},
         {1.31e-6, 1.49e-6, 1.625e-6}, 0.0, 0.0, false},
        {"80 km, five and three points", 10.0, 3.073e-23, 8e4,
         {1.31e-6, 1.383e-6, 1.49e-6, 1.55e-6, 1.625e-6}, k3, 5e-9, -5e-9, false},
        {"four points, three A to B and one B to A", 10.75, 3.195e-23, 2.5e4, k3, {1.49e-6},
         0.0, 3e-9, false},
        {"just over 100 m", 10.75, 3.195e-23, 100.5, k3, k3, 0.0, 0.0, false},
        {"fixed weights, 40 km", 11.0, 3.3e-23, 4e4, k3, k3, 2e-9, 1e-9, true},
    };
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Sellmeier fibre = Fibre(c.b, c.c);
        const double lambda0 = std::pow(c.c / c.b, 0.25);  // (C/B)^(1/4)
        const double slope0 = 8.0 * c.b;                     // 8B
        const Measurement m = Measure(fibre, c.length, c.a, c.bDir, c.offsetA, c.offsetB);

        DispersionFitter fitter;
        DispersionModel& model = *fitter.GetModel();
        const Status fed =
            c.fixedWeights
                ? model.SetMeasurementsFixedWeights(m.a.wavelength, m.a.delay, m.a.power,
                                                    m.a.count, m.b.wavelength, m.b.delay,
                                                    m.b.power, m.b.count, m.meanGroupDelay)
                : Feed(model, m);
        ASSERT_EQ(fed, kStatusOk);
        const float length = model.ComputeFiberLength();
        EXPECT_NEAR(length, c.length, c.length * 1e-3);
        ASSERT_EQ(model.Compute(), kStatusOk);

        const FitResult r = ResultOf(model);
        EXPECT_NEAR(r.Lambda0, lambda0, lambda0 * 1e-3);
        EXPECT_NEAR(r.Slope0, slope0, slope0 * 1e-2);
        // S0 is the fitted B of the whole fibre per metre of the estimated length.
        EXPECT_NEAR(r.Slope0 * length, slope0 * c.length, slope0 * c.length * 1e-2);
        const double d1550 = fibre.Dispersion(kRefWavelength);
        EXPECT_NEAR(r.RefChromaticDisp, d1550, std::fabs(d1550) * 1e-2);
        EXPECT_EQ(Bits(r.RefChromaticDisp),
                  Bits(static_cast<float>(model.DispersionAt(r.CDWavelength))));
        // The model now describes the fitted fibre.
        EXPECT_NEAR(model.DispersionAt(r.Lambda0), 0.0, std::fabs(d1550) * 1e-6);
        for (float u : {r.Slope0Uncertainty, r.Lambda0Uncertainty, r.CDUncertainty}) {
            EXPECT_TRUE(std::isfinite(u));
            EXPECT_GE(u, 0.0f);
        }
        EXPECT_EQ(Bits(r.CDUncertainty),
                  Bits(static_cast<float>(model.DispersionUncertaintyAt(r.CDWavelength))));

        // New measurements void the uncertainties of the last fit.
        ASSERT_EQ(Feed(model, m), kStatusOk);
        const FitResult again = ResultOf(model);
        EXPECT_EQ(Bits(again.Slope0Uncertainty), kNotComputedBits);
        EXPECT_EQ(Bits(again.Lambda0Uncertainty), kNotComputedBits);
        EXPECT_EQ(Bits(again.CDUncertainty), kNotComputedBits);
        EXPECT_EQ(Bits(model.DispersionUncertaintyAt(1.55e-6f)), kNotComputedDoubleBits);
    }
}

struct FailureCase {
    const char* what;
    std::vector<double> a, b;
    double length;
    enum Change { kNone, kWeakLastA, kDelaysNegative, kNoPower } change;
};

// Data that cannot determine the fit gives status 7 and leaves the preset's parameters;
// nothing of a fit is reported.
TEST(SellmeierFit, RefusesDataThatCannotDetermineTheFit) {
    const FailureCase cases[] = {
        {"three points, all A to B", k3, {}, 1e4, FailureCase::kNone},
        {"three points, two and one", {1.31e-6, 1.55e-6}, {1.625e-6}, 1e4, FailureCase::kNone},
        {"three points, one and two", {1.31e-6}, {1.55e-6, 1.625e-6}, 1e4, FailureCase::kNone},
        {"three points, all B to A", {}, k3, 1e4, FailureCase::kNone},
        {"four points given, a weak one left out", {1.31e-6, 1.55e-6, 1.625e-6},
         {1.49e-6}, 1e4, FailureCase::kWeakLastA},
        {"one direction only", {1.31e-6, 1.383e-6, 1.49e-6, 1.55e-6, 1.625e-6}, {}, 1e4,
         FailureCase::kNone},
        {"two wavelengths both ways", {1.55e-6, 1.625e-6}, {1.55e-6, 1.625e-6}, 1e4,
         FailureCase::kNone},
        {"two wavelengths, one measured twice", {1.55e-6, 1.625e-6, 1.625e-6},
         {1.55e-6, 1.625e-6, 1.625e-6}, 3e4, FailureCase::kNone},
        {"all delays negative", k3, k3, 1e4, FailureCase::kDelaysNegative},
        {"fibre of 99.9 m", k3, k3, 99.9, FailureCase::kNone},
        {"no received power, so no length", k3, k3, 1e4, FailureCase::kNoPower},
    };
    const Sellmeier fibre = Fibre(10.75, 3.195e-23);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Measurement m = Measure(fibre, c.length, c.a, c.b, 1e-9, -1e-9);
        for (testing::Points* dir : {&m.a, &m.b}) {
            for (int i = 0; i < dir->count; ++i) {
                if (c.change == FailureCase::kDelaysNegative)
                    dir->delay[i] = -std::fabs(dir->delay[i]) - 1e-9f;
                if (c.change == FailureCase::kNoPower)
                    dir->power[i] = 0.0f;
            }
        }
        if (c.change == FailureCase::kWeakLastA)
            m.a.power[m.a.count - 1] = 0.005f * m.a.power[0];

        DispersionFitter fitter;
        DispersionModel& model = *fitter.GetModel();
        ASSERT_EQ(Feed(model, m), kStatusOk);
        EXPECT_EQ(model.Compute(), kStatusNotComputable);
        const FitResult r = ResultOf(model);
        EXPECT_EQ(r.Lambda0, 1.313e-6f);
        EXPECT_EQ(r.Slope0, 86.0f);
        EXPECT_EQ(r.RefChromaticDisp, 0.0f);
        EXPECT_EQ(Bits(r.Slope0Uncertainty), kNotComputedBits);
        EXPECT_EQ(Bits(r.Lambda0Uncertainty), kNotComputedBits);
        EXPECT_EQ(Bits(r.CDUncertainty), kNotComputedBits);
        EXPECT_EQ(Bits(model.DispersionUncertaintyAt(1.55e-6f)), kNotComputedDoubleBits);
    }
}

// A point too weak or too noisy takes no part: the result is the one without it, bit for
// bit. A point weak for the length (below 20%) but not for the fit (above 1%) changes it.
TEST(SellmeierFit, SelectsPointsByPowerAndSigma) {
    struct Case {
        const char* what;
        float power;  // relative to the others
        std::uint8_t quality;
        bool ignored;
    };
    const Case cases[] = {
        {"at 0.5% of the strongest power", 0.005f, 0, true},
        {"sigma 2589 times the smallest", 1.0f, 145, true},
        {"at 5% of the strongest power", 0.05f, 0, false},
    };
    const Sellmeier fibre = Fibre(10.75, 3.195e-23);
    const Measurement base = Measure(fibre, 1e4, k3, k3, 1e-9, -2e-9);
    DispersionFitter reference;
    ASSERT_EQ(Feed(*reference.GetModel(), base), kStatusOk);
    ASSERT_EQ(reference.GetModel()->Compute(), kStatusOk);
    const FitResult expected = ResultOf(*reference.GetModel());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Measurement m = base;
        m.a.Add(1.49e-6f, 5e-7f, c.power * base.a.power[0], c.quality);  // far off the curve
        DispersionFitter fitter;
        ASSERT_EQ(Feed(*fitter.GetModel(), m), kStatusOk);
        const Status status = fitter.GetModel()->Compute();
        const FitResult r = ResultOf(*fitter.GetModel());
        const bool same = status == kStatusOk && std::memcmp(&r, &expected, sizeof r) == 0;
        EXPECT_EQ(same, c.ignored);
    }
}

// The uncertainties propagate each point's sigma to lambda0, S0 and the dispersion at
// 1550 nm; checked against derivatives of the fit taken by central differences.
TEST(SellmeierFit, UncertaintiesMatchFiniteDifferences) {
    const Sellmeier fibre = Fibre(10.75, 3.195e-23);
    // Different wavelengths in the two directions, so that no sensitivity of one direction
    // equals one of the other.
    Measurement base =
        Measure(fibre, 1e4, {1.31e-6, 1.49e-6, 1.625e-6}, {1.31e-6, 1.55e-6, 1.625e-6}, 1e-9,
                -2e-9);
    const std::uint8_t qualities[2][3] = {{0, 10, 20}, {5, 15, 30}};
    for (int i = 0; i < 3; ++i) {
        base.a.quality[i] = qualities[0][i];
        base.b.quality[i] = qualities[1][i];
    }
    const int cycles = 2, bursts = 1;

    auto fit = [&](const Measurement& m) {
        DispersionFitter fitter;
        EXPECT_EQ(Feed(*fitter.GetModel(), m, cycles, bursts), kStatusOk);
        EXPECT_EQ(fitter.GetModel()->Compute(), kStatusOk);
        return ResultOf(*fitter.GetModel());
    };
    const FitResult r = fit(base);

    const float step = 5e-10f;  // small: lambda0 is far from linear in the delays
    double varLambda0 = 0.0, varSlope0 = 0.0, varCD = 0.0;
    for (int dir = 0; dir < 2; ++dir) {
        for (int i = 0; i < 3; ++i) {
            Measurement plus = base, minus = base;
            testing::Points& p = dir == 0 ? plus.a : plus.b;
            testing::Points& q = dir == 0 ? minus.a : minus.b;
            p.delay[i] += step;
            q.delay[i] -= step;
            const double width = static_cast<double>(p.delay[i]) - q.delay[i];
            const FitResult up = fit(plus), down = fit(minus);
            const double sigma = Sigma(qualities[dir][i], cycles, bursts);
            auto term = [&](float hi, float lo) {
                const double derivative = (static_cast<double>(hi) - lo) / width;
                return derivative * derivative * sigma * sigma;
            };
            varLambda0 += term(up.Lambda0, down.Lambda0);
            varSlope0 += term(up.Slope0, down.Slope0);
            varCD += term(up.RefChromaticDisp, down.RefChromaticDisp);
        }
    }
    EXPECT_NEAR(r.Lambda0Uncertainty, std::sqrt(varLambda0), 0.02 * std::sqrt(varLambda0));
    EXPECT_NEAR(r.Slope0Uncertainty, std::sqrt(varSlope0), 0.02 * std::sqrt(varSlope0));
    EXPECT_NEAR(r.CDUncertainty, std::sqrt(varCD), 0.02 * std::sqrt(varCD));
}

// The fit is single precision in a fixed order of operations (built with
// -ffp-contract=off): the same input gives the same bits in every build, optimised or not,
// with or without sanitizers, on any machine with IEEE arithmetic. The expected bits were
// taken from this implementation; a change here means the arithmetic changed.
TEST(SellmeierFit, SameBitsInEveryBuild) {
    Measurement m;
    m.meanGroupDelay = 0x1.9acd9ap-15f;
    const float wavelengths[3] = {1.31e-6f, 1.55e-6f, 1.625e-6f};
    const float delaysA[3] = {-0x1.28a23ep-26f, 0x1.c9b164p-29f, 0x1.22f634p-26f};
    const float delaysB[3] = {-0x1.5c2c6p-26f, 0x1.6b022cp-32f, 0x1.ded822p-27f};
    const std::uint8_t qualityA[3] = {0, 17, 0};
    const std::uint8_t qualityB[3] = {0, 0, 60};
    for (int i = 0; i < 3; ++i) {
        m.a.Add(wavelengths[i], delaysA[i], 1e-3f, qualityA[i]);
        m.b.Add(wavelengths[i], delaysB[i], 1e-3f, qualityB[i]);
    }
    DispersionFitter fitter;
    DispersionModel& model = *fitter.GetModel();
    ASSERT_EQ(Feed(model, m, 3, 4, 2.5e-9f), kStatusOk);
    EXPECT_EQ(Bits(model.ComputeFiberLength()), 0x461c3da9u);
    ASSERT_EQ(model.Compute(), kStatusOk);
    const FitResult r = ResultOf(model);
    const std::uint32_t expected[9] = {0x35d00998u, 0x3fbbedfau, 0x35b0378fu,
                                       0x42abec52u, 0x35d00998u, 0x378794e7u,
                                       0x3ee2111eu, 0x3034e6e7u, 0x335135fbu};
    std::uint32_t actual[9];
    std::memcpy(actual, &r, sizeof actual);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(actual[i], expected[i]) << "field " << i;
    EXPECT_EQ(Bits(model.DispersionAt(1.31e-6f)), 0xbe90e571e0000000ull);
    EXPECT_EQ(Bits(model.DispersionUncertaintyAt(1.31e-6f)), 0x3e6f44ebe0000000ull);
}

}  // namespace
}  // namespace dispersion
