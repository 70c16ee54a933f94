// The dispersion results of a fibre test on synthetic group delays of known fibres, made here
// from the three-term Sellmeier model (per metre of fibre)
//     tau(l) = A + B l^2 + C / l^2,   l0 = (C/B)^(1/4),   S0 = 8 B,   D(l) = 2 B l - 2 C / l^3,
// in double precision, independently of the fit. Records carry the delay of each point as the
// delta to the mean group delay, as instruments report them.
//
// Tolerances: l0 within 0.1%, S0 within 1%, the fibre length within 0.1%, the dispersion at
// each listed wavelength within 1% of |D(1550 nm)|. The fit works in single precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fibertest_support.h"

namespace {

using namespace fibertest;

constexpr double kC = 299792458.0;

struct Sellmeier {
    double A, B, C;
    // A fibre of the given l0 and S0 whose group index at 1550 nm is 1.4682.
    static Sellmeier Of(double lambda0, double slope0) {
        const double b = slope0 / 8.0, c = b * std::pow(lambda0, 4.0), l = 1.55e-6;
        return {1.4682 / kC - b * l * l - c / (l * l), b, c};
    }
    double Delay(double l) const { return A + B * l * l + C / (l * l); }
    double Dispersion(double l) const { return 2.0 * B * l - 2.0 * C / (l * l * l); }
};

struct Point {
    double source, display;
    LONG direction;
};

std::vector<Point> Both(const std::vector<double>& wavelengths) {
    std::vector<Point> points;
    for (LONG dir : {EDIR_A_TO_B, EDIR_B_TO_A})
        for (double w : wavelengths) points.push_back({w, w, dir});
    return points;
}

struct Results {
    HRESULT status = E_FAIL;
    double lambda0 = -1, slope0 = -1, length = -1, at1550 = -1;
    HRESULT status1550 = E_FAIL;
    std::vector<double> wavelengths, dispersions;
};

Results Dispersion(const Fiber& f) {
    Results r;
    SAFEARRAY* wl = nullptr;
    SAFEARRAY* cd = nullptr;
    r.status = f.test->GetChromaticalDispertion(&r.lambda0, &r.slope0, &r.length, &wl, &cd);
    com::SafeArray holdWl = com::SafeArray::Attach(wl), holdCd = com::SafeArray::Attach(cd);
    r.wavelengths = Doubles(wl);
    r.dispersions = Doubles(cd);
    double l0 = 0, s0 = 0, length = 0;
    r.status1550 = f.test->GetChromaticalDispertionAt1550(&l0, &s0, &length, &r.at1550);
    EXPECT_EQ(r.status1550, r.status);
    EXPECT_EQ(Bits(l0), Bits(r.lambda0));
    EXPECT_EQ(Bits(s0), Bits(r.slope0));
    EXPECT_EQ(Bits(length), Bits(r.length));
    return r;
}

// A Bisweep fibre test measuring `fibre` over `length` metres at the given points: each record
// holds its delay as the delta to the mean of all points, plus its direction's offset.
Fiber Measured(const Sellmeier& fibre, double length, const std::vector<Point>& points, double offsetB = 0.0,
               LONG cycles = 2, LONG bursts = 1) {
    Fiber f = Fiber::Create();
    EXPECT_EQ(f.test->put_Type(ETYPE_BISWEEP_TEST), S_OK);
    double mean = 0.0;
    for (const Point& p : points) mean += length * fibre.Delay(p.source) / points.size();
    EXPECT_EQ(f.test->put_MeanGroupDelay(mean), S_OK);
    EXPECT_EQ(f.test->put_CyclesPerBurst(cycles), S_OK);
    EXPECT_EQ(f.test->put_BurstPerFrame(bursts), S_OK);
    for (const Point& p : points) {
        LONG k = -1;
        EXPECT_EQ(f.result->CreateNewResult(&k), S_OK);
        EXPECT_EQ(f.result->put_SourceWavelength(k, p.source), S_OK);
        EXPECT_EQ(f.result->put_DisplayWavelength(k, p.display), S_OK);
        EXPECT_EQ(f.result->put_Direction(k, p.direction), S_OK);
        const double delta = length * fibre.Delay(p.source) - mean + (p.direction == EDIR_B_TO_A ? offsetB : 0.0);
        EXPECT_EQ(f.result->SetGroupDelayResult(k, delta, T, T), S_OK);
        EXPECT_EQ(f.result->SetInsertionLossBisweepResult(k, 1e-3, 4e-4, 1.0, T, T), S_OK);
    }
    return f;
}

TEST(FiberTestDispersion, RecoversTheFibreFromItsGroupDelays) {
    struct Case {
        const char* what;
        double lambda0, slope0, length;
        std::vector<Point> points;
        double offsetB;
        LONG phaseDeviation;
    };
    const std::vector<Point> fiveAndThree = [] {
        std::vector<Point> p;
        for (double w : {1.31e-6, 1.383e-6, 1.49e-6, 1.55e-6, 1.625e-6}) p.push_back({w, w, EDIR_A_TO_B});
        for (double w : {1.31e-6, 1.55e-6, 1.625e-6}) p.push_back({w, w, EDIR_B_TO_A});
        return p;
    }();
    const Case cases[] = {
        {"standard fibre, 10 km, 1310/1550/1625 nm both ways", 1.313e-6, 86.0, 1e4, Both({1.31e-6, 1.55e-6, 1.625e-6}), 0.0, 0},
        {"25 km, its own offset per direction, weighted points", 1.317e-6, 88.0, 2.5e4,
         Both({1.31e-6, 1.49e-6, 1.625e-6}), 3e-9, 40},
        {"80 km, five points and three", 1.3e-6, 80.0, 8e4, fiveAndThree, -5e-9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Sellmeier fibre = Sellmeier::Of(c.lambda0, c.slope0);
        Fiber f = Measured(fibre, c.length, c.points, c.offsetB);
        for (LONG k = 0; k < f.Count(); ++k) ASSERT_EQ(f.result->SetPhaseStandardDeviation(k, c.phaseDeviation + k), S_OK);
        const Results r = Dispersion(f);
        ASSERT_EQ(r.status, S_OK);
        EXPECT_NEAR(r.lambda0, c.lambda0, c.lambda0 * 1e-3);
        EXPECT_NEAR(r.slope0, c.slope0, c.slope0 * 1e-2);
        EXPECT_NEAR(r.slope0 * r.length, c.slope0 * c.length, c.slope0 * c.length * 1e-2);
        EXPECT_NEAR(r.length, c.length, c.length * 1e-3);

        std::vector<double> listed;
        for (const Point& p : c.points)
            if (std::find(listed.begin(), listed.end(), p.display) == listed.end()) listed.push_back(p.display);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(r.wavelengths, listed);
        ASSERT_EQ(r.dispersions.size(), listed.size());
        const double scale = std::fabs(fibre.Dispersion(1.55e-6));
        for (std::size_t i = 0; i < listed.size(); ++i)
            EXPECT_NEAR(r.dispersions[i], fibre.Dispersion(listed[i]), scale * 1e-2) << listed[i];
        const auto at1550 = std::find(listed.begin(), listed.end(), 1.55e-6);
        EXPECT_EQ(Bits(r.at1550), at1550 == listed.end() ? 0u : Bits(r.dispersions[at1550 - listed.begin()]));
    }
}

// What the fit cannot compute comes back as the status 7 (a success code), with l0 and S0 0, no
// dispersion, and a NaN length when the measurement settings give no length.
TEST(FiberTestDispersion, StatusWhenTheFitCannotBeComputed) {
    struct Case {
        const char* what;
        std::vector<Point> points;
        double length;
        LONG cycles, bursts;
        HRESULT status;
        bool lengthKnown;
    };
    const auto k3 = Both({1.31e-6, 1.55e-6, 1.625e-6});
    const Case cases[] = {
        {"no record", {}, 1e4, 2, 1, 7, false},
        {"three points", {{1.31e-6, 1.31e-6, 0}, {1.55e-6, 1.55e-6, 0}, {1.625e-6, 1.625e-6, 1}}, 1e4, 2, 1, 7, true},
        {"one cycle per burst", k3, 1e4, 1, 1, 7, false},
        {"no burst per frame", k3, 1e4, 2, 0, 7, false},
        {"settings of a new fibre test", k3, 1e4, 0, 0, 7, false},
        {"65537 cycles per burst (1 in 16 bits)", k3, 1e4, 65537, 1, 7, false},
        {"fibre of 50 m", k3, 50.0, 2, 1, 7, true},
        // Cycles and bursts are taken as 16-bit values: 65538 cycles are 2, 65537 bursts 1.
        {"counts reduced to 16 bits", k3, 1e4, 65538, 65537, S_OK, true},
        // Wavelengths below 1305 nm select the constant-delay model: nothing to fit, so S_OK with
        // l0, S0 and every dispersion 0, whatever the settings.
        {"constant delay, one cycle per burst", Both({8.5e-7, 1.3e-6}), 1e4, 1, 1, S_OK, false},
    };
    const Sellmeier fibre = Sellmeier::Of(1.313e-6, 86.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fiber f = Measured(fibre, c.length, c.points, 0.0, c.cycles, c.bursts);
        const Results r = Dispersion(f);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(std::isnan(r.length), !c.lengthKnown) << r.length;
        if (c.lengthKnown) {
            EXPECT_NEAR(r.length, c.length, c.length * 1e-3);
        }
        std::vector<double> listed;
        for (const Point& p : c.points)
            if (std::find(listed.begin(), listed.end(), p.display) == listed.end()) listed.push_back(p.display);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(r.wavelengths, listed);   // listed whatever the status
        const bool constantDelay = !listed.empty() && listed.front() < 1.305e-6;
        if (r.status != S_OK || constantDelay) {
            EXPECT_EQ(Bits(r.lambda0), 0u);
            EXPECT_EQ(Bits(r.slope0), 0u);
            EXPECT_EQ(Bits(r.at1550), 0u);
        }
        if (r.status == S_OK && constantDelay) {
            EXPECT_EQ(r.dispersions, std::vector<double>(listed.size(), 0.0));
        }
        if (r.status != S_OK) {
            EXPECT_TRUE(r.dispersions.empty());
        }
    }
}

// The fibre preset: a listed wavelength below 1305 nm (or a NaN) selects preset 2 for fibre type
// 1, preset 3 for type 2 and the constant-delay preset 0 for any other; otherwise preset 1.
// The preset shows in the fibre length, computed from the preset's group delay per metre:
//   preset 0: 1.476 / c                       (c = 299792458 m/s in single precision)
//   Sellmeier: S0/8 (l^2 + l0^4/l^2) + offset, the offset making the delay at the reference
//   wavelength equal to the group index / c. Points: all deltas 0, one mean group delay.
TEST(FiberTestDispersion, PresetChoice) {
    struct Preset {
        double refWavelength, index, lambda0, slope0;
        bool sellmeier;
    };
    const Preset presets[] = {{1.3e-6, 1.476, 0, 0, false},
                              {1.55e-6, 1.4682, 1.313e-6, 86.0, true},
                              {1.3e-6, 1.476, 1.31e-6, 101.0, true},
                              {1.3e-6, 1.491, 1.343e-6, 97.0, true}};
    const double c = 299792448.0;
    auto delayPerMetre = [&](const Preset& p, double l) {
        if (!p.sellmeier) return p.index / c;
        const double l04 = std::pow(p.lambda0, 4.0), r = p.refWavelength;
        const double offset = p.index / c - p.slope0 / 8.0 * (r * r + l04 / (r * r));
        return p.slope0 / 8.0 * (l * l + l04 / (l * l)) + offset;
    };
    struct Case {
        const char* what;
        std::vector<Point> points;
        LONG fiberType;
        int preset;
    };
    const auto low = Both({8.5e-7, 1.3e-6});
    const Case cases[] = {
        {"850/1300 nm, fibre type 0", low, 0, 0},
        {"850/1300 nm, fibre type 5", low, 5, 0},
        {"850/1300 nm, fibre type -1", low, -1, 0},
        {"850/1300 nm, fibre type 1", low, 1, 2},
        {"850/1300 nm, fibre type 2", low, 2, 3},
        {"1310/1550/1625 nm (1310 is not below 1305), fibre type 1", Both({1.31e-6, 1.55e-6, 1.625e-6}), 1, 1},
        {"1550/1625 nm, fibre type 2", Both({1.55e-6, 1.625e-6}), 2, 1},
        {"1300 nm in B to A only, fibre type 1", {{1.55e-6, 1.55e-6, 0}, {1.625e-6, 1.625e-6, 0}, {1.3e-6, 1.3e-6, 1}}, 1, 2},
        {"a displayed wavelength not measured, fibre type 0", {{1.55e-6, kNotMeasured, 0}, {1.625e-6, 1.625e-6, 1}}, 0, 0},
        {"1304.9 nm, fibre type 2", Both({1.3049e-6, 1.55e-6}), 2, 3},
        {"1305 nm, fibre type 2", Both({1.305e-6, 1.55e-6}), 2, 1},
    };
    const double mean = 4.9e-5;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        Fiber f = Fiber::Create();
        ASSERT_EQ(f.test->put_FiberType(tc.fiberType), S_OK);
        ASSERT_EQ(f.test->put_MeanGroupDelay(mean), S_OK);
        ASSERT_EQ(f.test->put_CyclesPerBurst(2), S_OK);
        ASSERT_EQ(f.test->put_BurstPerFrame(1), S_OK);
        double inverse = 0.0;
        for (const Point& p : tc.points) {
            const LONG k = f.AddRecord(p.source, p.direction);
            ASSERT_EQ(f.result->put_DisplayWavelength(k, p.display), S_OK);
            ASSERT_EQ(f.result->SetInsertionLossBisweepResult(k, 1e-3, 5e-4, 1.0, T, T), S_OK);
            inverse += 1.0 / delayPerMetre(presets[tc.preset], p.source) / tc.points.size();
        }
        const Results r = Dispersion(f);
        EXPECT_NEAR(r.length, mean * inverse, mean * inverse * 1e-5);
        // The neighbouring presets would give lengths at least this far off.
        for (int other = 0; other < 4; ++other) {
            if (other == tc.preset) continue;
            double otherInverse = 0.0;
            for (const Point& p : tc.points) otherInverse += 1.0 / delayPerMetre(presets[other], p.source) / tc.points.size();
            EXPECT_GT(std::fabs(r.length - mean * otherInverse), mean * inverse * 1e-4) << "preset " << other;
        }
        if (tc.preset == 0) {
            EXPECT_EQ(r.status, S_OK);
            EXPECT_EQ(r.dispersions, std::vector<double>(r.wavelengths.size(), 0.0));
        }
    }
}

// At most five records per direction take part: further ones are ignored (the result is that of
// the first five, bit for bit), and the dispersion list stops at five wavelengths. A-to-B
// wavelengths are listed first (repeats included), B-to-A ones only when not listed yet.
TEST(FiberTestDispersion, FiveRecordsPerDirectionAndTheWavelengthList) {
    const Sellmeier fibre = Sellmeier::Of(1.313e-6, 86.0);
    const std::vector<Point> five = Both({1.31e-6, 1.383e-6, 1.49e-6, 1.55e-6, 1.625e-6});
    const Fiber reference = Measured(fibre, 1e4, five);
    const Results expected = Dispersion(reference);
    ASSERT_EQ(expected.status, S_OK);

    // The same records followed by more of both directions, far off the curve.
    Fiber more = Measured(fibre, 1e4, five);
    for (LONG dir : {EDIR_A_TO_B, EDIR_A_TO_B, EDIR_B_TO_A, EDIR_B_TO_A}) {
        const LONG k = more.AddRecord(1.1e-6 + dir * 1e-8, dir);
        ASSERT_EQ(more.result->SetGroupDelayResult(k, 5e-7, T, T), S_OK);
        ASSERT_EQ(more.result->SetInsertionLossBisweepResult(k, 1e-3, 4e-4, 1.0, T, T), S_OK);
    }
    const Results r = Dispersion(more);
    EXPECT_EQ(r.status, S_OK);
    EXPECT_EQ(Bits(r.lambda0), Bits(expected.lambda0));
    EXPECT_EQ(Bits(r.slope0), Bits(expected.slope0));
    EXPECT_EQ(Bits(r.length), Bits(expected.length));
    EXPECT_EQ(r.wavelengths, (std::vector<double>{1.31e-6, 1.383e-6, 1.49e-6, 1.55e-6, 1.625e-6}));
    EXPECT_EQ(r.dispersions, expected.dispersions);

    // Every displayed wavelength appears in ListOfWavelengths, once.
    SAFEARRAY* all = nullptr;
    ASSERT_EQ(more.test->ListOfWavelengths(&all), S_OK);
    com::SafeArray hold = com::SafeArray::Attach(all);
    EXPECT_EQ(Doubles(all), (std::vector<double>{1.1e-6, 1.1e-6 + 1e-8, 1.31e-6, 1.383e-6, 1.49e-6, 1.55e-6, 1.625e-6}));

    // Repeats: two A-to-B records at one wavelength are listed twice, an A-to-B and a B-to-A
    // record at one wavelength once.
    Fiber repeats = Measured(fibre, 1e4, {{1.31e-6, 1.31e-6, 0}, {1.55e-6, 1.55e-6, 0}, {1.55e-6, 1.55e-6, 0},
                                           {1.625e-6, 1.625e-6, 1}, {1.31e-6, 1.31e-6, 1}});
    EXPECT_EQ(Dispersion(repeats).wavelengths, (std::vector<double>{1.31e-6, 1.55e-6, 1.55e-6, 1.625e-6}));
}

// The dispersion "at 1550 nm" is that of the last listed wavelength strictly within 5 nm of it
// (in ascending order); none within gives 0.0. The fit uses the source wavelengths, the list the
// displayed ones.
TEST(FiberTestDispersion, DispersionAt1550) {
    const Sellmeier fibre = Sellmeier::Of(1.313e-6, 86.0);
    struct Case {
        double displayA, displayB;
        int index;   // of the listed wavelength whose dispersion is reported, -1 for none
    };
    for (const Case& c : {Case{1.5545e-6, 1.5549e-6, 2}, Case{1.5549e-6, 1.5545e-6, 2}, Case{1.556e-6, 1.556e-6, -1},
                          Case{1.5451e-6, 1.544e-6, 2}, Case{1.55e-6 - 5e-9, 1.55e-6 + 5e-9, -1}}) {
        SCOPED_TRACE(c.displayA);
        std::vector<Point> points;
        for (LONG dir : {EDIR_A_TO_B, EDIR_B_TO_A}) {
            points.push_back({1.31e-6, 1.31e-6, dir});
            points.push_back({1.55e-6, dir == EDIR_A_TO_B ? c.displayA : c.displayB, dir});
            points.push_back({1.625e-6, 1.625e-6, dir});
        }
        const Results r = Dispersion(Measured(fibre, 1e4, points));
        ASSERT_EQ(r.status, S_OK);
        ASSERT_EQ(r.wavelengths.size(), c.displayA == c.displayB ? 3u : 4u);
        if (c.index < 0) {
            EXPECT_EQ(Bits(r.at1550), 0u);
        } else {
            EXPECT_EQ(Bits(r.at1550), Bits(r.dispersions[c.index]));
            EXPECT_NEAR(r.at1550, fibre.Dispersion(r.wavelengths[c.index]), std::fabs(r.at1550) * 1e-2);
        }
    }
}

// ListOfWavelengths: the distinct displayed wavelengths of every record, ascending, marker
// values after the numbers; reading them stamps (an empty fibre test stays unmodified).
TEST(FiberTestDispersion, ListOfWavelengths) {
    Fiber f = Fiber::Create();
    SAFEARRAY* list = nullptr;
    ASSERT_EQ(f.test->ListOfWavelengths(&list), S_OK);
    EXPECT_TRUE(Doubles(list).empty());
    SafeArrayDestroy(list);
    EXPECT_FALSE(f.Modified());

    for (double w : {1.55e-6, kNotMeasured, 1.31e-6, 1.55e-6, -0.0, kNotMeasured, 0.0}) f.AddRecord(w, EDIR_B_TO_A);
    auto file = MemoryRegistryFile::Create();
    ASSERT_EQ(f.test->Save(com::Bstr(u"N"), file.Get()), S_OK);
    ASSERT_EQ(f.test->ListOfWavelengths(&list), S_OK);
    const std::vector<double> got = Doubles(list);
    SafeArrayDestroy(list);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], 0.0);
    EXPECT_EQ(got[1], 1.31e-6);
    EXPECT_EQ(got[2], 1.55e-6);
    EXPECT_EQ(Bits(got[3]), tallyworks::NotMeasuredMarker);
    EXPECT_TRUE(f.Modified());
}

}  // namespace
