// Synthetic bidirectional group-delay measurements from the three-term Sellmeier model of
// ITU-T G.650.1 / IEC 60793-1-42, written per metre of fibre:
//     tau(l) / metre = A + B l^2 + C / l^2,   l0 = (C/B)^(1/4),   S0 = 8 B,
//     D(l) = dtau/dl = 2 B l - 2 C / l^3.
// Everything here is computed in double precision, independently of the library.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "dispersion/dispersion_model.h"

namespace dispersion::testing {

inline constexpr double kLightSpeed = 299792458.0;

struct Sellmeier {
    double A, B, C;

    // A fibre with the given zero-dispersion wavelength and slope whose group index at
    // refWavelength is groupIndex.
    static Sellmeier FromLambda0(double lambda0, double slope0, double groupIndex,
                                 double refWavelength) {
        const double b = slope0 / 8.0;
        const double c = b * std::pow(lambda0, 4.0);
        const double a = groupIndex / kLightSpeed - b * refWavelength * refWavelength -
                         c / (refWavelength * refWavelength);
        return {a, b, c};
    }

    double Lambda0() const { return std::pow(C / B, 0.25); }
    double Slope0() const { return 8.0 * B; }
    double DelayPerMetre(double l) const { return A + B * l * l + C / (l * l); }
    double Dispersion(double l) const { return 2.0 * B * l - 2.0 * C / (l * l * l); }
};

// One direction's points, in the form the model takes them. One entry more than a
// direction may carry, so that an oversized count can be handed over safely.
struct Points {
    static constexpr int kCapacity = 6;
    float wavelength[kCapacity] = {};
    float delay[kCapacity] = {};
    float power[kCapacity] = {};
    std::uint8_t quality[kCapacity] = {};
    std::uint16_t count = 0;

    void Add(float l, float d, float p = 1e-3f, std::uint8_t q = 0) {
        wavelength[count] = l;
        delay[count] = d;
        power[count] = p;
        quality[count] = q;
        ++count;
    }
};

struct Measurement {
    Points a, b;
    float meanGroupDelay = 0.0f;
};

// Points of a fibre of the given length, as an instrument reports them: the mean group
// delay over all points carries the bulk of the delay, each point the delta to it plus its
// direction's constant offset (s).
inline Measurement Measure(const Sellmeier& fibre, double length,
                           const std::vector<double>& wavelengthsA,
                           const std::vector<double>& wavelengthsB,
                           double offsetA = 0.0, double offsetB = 0.0) {
    double sum = 0.0;
    for (double l : wavelengthsA)
        sum += length * fibre.DelayPerMetre(l);
    for (double l : wavelengthsB)
        sum += length * fibre.DelayPerMetre(l);
    const double points = static_cast<double>(wavelengthsA.size() + wavelengthsB.size());
    const double mean = points > 0 ? sum / points : 0.0;
    Measurement m;
    m.meanGroupDelay = static_cast<float>(mean);
    for (double l : wavelengthsA)
        m.a.Add(static_cast<float>(l),
                static_cast<float>(length * fibre.DelayPerMetre(l) - mean + offsetA));
    for (double l : wavelengthsB)
        m.b.Add(static_cast<float>(l),
                static_cast<float>(length * fibre.DelayPerMetre(l) - mean + offsetB));
    return m;
}

// sigma of a point: 10^(q / 42.5) x 10 ps / sqrt((cycles - 1) x bursts).
inline double Sigma(std::uint8_t quality, int cyclesPerBurst, int burstsPerFrame) {
    return std::pow(10.0, quality / 42.5) * 1e-11 /
           std::sqrt(static_cast<double>(cyclesPerBurst - 1) * burstsPerFrame);
}

// Hands a measurement to a model with the quality-weighted form.
inline Status Feed(DispersionModel& model, const Measurement& m, std::uint16_t cyclesPerBurst = 2,
                   std::uint16_t burstsPerFrame = 1, float referenceDelay = 0.0f) {
    return model.SetMeasurements(m.a.wavelength, m.a.delay, m.a.power, m.a.quality, m.a.count,
                                 m.b.wavelength, m.b.delay, m.b.power, m.b.quality, m.b.count,
                                 m.meanGroupDelay, cyclesPerBurst, burstsPerFrame,
                                 referenceDelay);
}

}  // namespace dispersion::testing
