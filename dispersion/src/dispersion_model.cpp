// What both models share: the measurements, their weights and selection, and the fibre
// length. Arithmetic is single precision unless a step says otherwise; the build uses
// -ffp-contract=off, so the order of the operations below fixes the result bit for bit.
#include "dispersion/dispersion_model.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace dispersion {

namespace {

bool IsFinite(float value) noexcept {
    return (std::bit_cast<std::uint32_t>(value) & 0x7F800000u) != 0x7F800000u;
}

}  // namespace

DispersionModel::DispersionModel(std::uint16_t kind) noexcept : m_kind(kind) {}

void DispersionModel::SetParameters(const FitResult& parameters) noexcept {
    m_result = parameters;
    m_parametersSet = true;
}

void DispersionModel::GetFitResult(FitResult& result) const noexcept { result = m_result; }

Status DispersionModel::StoreMeasurements(const float* wavelengthsA, const float* delaysA,
                                          const float* powersA, std::uint16_t countA,
                                          const float* wavelengthsB, const float* delaysB,
                                          const float* powersB, std::uint16_t countB,
                                          float meanGroupDelay) noexcept {
    // The point arrays are fixed at five entries per direction; a larger count is refused
    // rather than cut, so that no caller mistakes a partial fit for the one it asked for.
    if (countA > kMaxPointsPerDirection || countB > kMaxPointsPerDirection)
        return kStatusNotComputable;

    auto store = [](Direction& dir, const float* wavelengths, const float* delays,
                    const float* powers, std::uint16_t count) {
        for (std::uint16_t i = 0; i < count; ++i) {
            dir.wavelength[i] = wavelengths[i];
            dir.delay[i] = delays[i];
            dir.power[i] = powers[i];
        }
        dir.count = count;
    };
    store(m_a, wavelengthsA, delaysA, powersA, countA);
    store(m_b, wavelengthsB, delaysB, powersB, countB);
    m_meanGroupDelay = meanGroupDelay;
    m_hasMeasurements = true;

    // New measurements void the length and every uncertainty of an earlier fit.
    m_fiberLength = NotComputedMarker();
    m_result.Slope0Uncertainty = NotComputedMarker();
    m_result.Lambda0Uncertainty = NotComputedMarker();
    m_result.CDUncertainty = NotComputedMarker();
    return kStatusOk;
}

Status DispersionModel::SetMeasurements(const float* wavelengthsA, const float* delaysA,
                                        const float* powersA, const std::uint8_t* qualityA,
                                        std::uint16_t countA,
                                        const float* wavelengthsB, const float* delaysB,
                                        const float* powersB, const std::uint8_t* qualityB,
                                        std::uint16_t countB,
                                        float meanGroupDelay, std::uint16_t cyclesPerBurst,
                                        std::uint16_t burstsPerFrame,
                                        float referenceDelay) noexcept {
    if (!wavelengthsA || !delaysA || !powersA || !qualityA || !wavelengthsB || !delaysB ||
        !powersB || !qualityB)
        return kStatusMissingArray;

    // Number of independent phase readings behind each point. 64-bit, so that the largest
    // 16-bit counts give a positive product instead of overflowing.
    const std::int64_t readings =
        (static_cast<std::int64_t>(cyclesPerBurst) - 1) * static_cast<std::int64_t>(burstsPerFrame);
    if (readings <= 0)
        return kStatusBadCycleCount;

    const Status stored = StoreMeasurements(wavelengthsA, delaysA, powersA, countA,
                                            wavelengthsB, delaysB, powersB, countB,
                                            meanGroupDelay);
    if (stored != kStatusOk)
        return stored;
    m_referenceDelay = referenceDelay;

    // sigma = 10^(q / 42.5) x 1e-11 / sqrt(readings): the exponent in single precision,
    // power, product, root and quotient in double precision, the result stored as a float.
    // q = 0 gives 10 ps for one reading; every 42.5 steps of q multiply sigma by ten.
    const double root = std::sqrt(static_cast<double>(readings));
    auto weigh = [root](Direction& dir, const std::uint8_t* quality) {
        for (std::uint16_t i = 0; i < dir.count; ++i) {
            const float exponent = static_cast<float>(quality[i]) / 42.5f;
            const double power = std::pow(10.0, static_cast<double>(exponent));
            dir.sigma[i] = static_cast<float>(power * 1e-11 / root);
        }
    };
    weigh(m_a, qualityA);
    weigh(m_b, qualityB);
    return kStatusOk;
}

Status DispersionModel::SetMeasurementsFixedWeights(const float* wavelengthsA,
                                                    const float* delaysA,
                                                    const float* powersA,
                                                    std::uint16_t countA,
                                                    const float* wavelengthsB,
                                                    const float* delaysB,
                                                    const float* powersB,
                                                    std::uint16_t countB,
                                                    float meanGroupDelay) noexcept {
    if (!wavelengthsA || !delaysA || !powersA || !wavelengthsB || !delaysB || !powersB)
        return kStatusMissingArray;
    const Status stored = StoreMeasurements(wavelengthsA, delaysA, powersA, countA,
                                            wavelengthsB, delaysB, powersB, countB,
                                            meanGroupDelay);
    if (stored != kStatusOk)
        return stored;
    for (std::uint16_t i = 0; i < m_a.count; ++i)
        m_a.sigma[i] = 1e-8f;
    for (std::uint16_t i = 0; i < m_b.count; ++i)
        m_b.sigma[i] = 1e-8f;
    return kStatusOk;
}

void DispersionModel::SelectPoints(float minPowerRatio, float maxSigmaRatio) noexcept {
    auto select = [=](Direction& dir) {
        if (dir.count == 0)
            return;
        float maxPower = dir.power[0];
        float minSigma = dir.sigma[0];
        for (std::uint16_t i = 1; i < dir.count; ++i) {
            if (dir.power[i] > maxPower)
                maxPower = dir.power[i];
            if (dir.sigma[i] < minSigma)
                minSigma = dir.sigma[i];
        }
        for (std::uint16_t i = 0; i < dir.count; ++i)
            dir.selected[i] = dir.power[i] / maxPower > minPowerRatio &&
                              dir.sigma[i] / minSigma < maxSigmaRatio;
    };
    select(m_a);
    select(m_b);
}

float DispersionModel::ComputeFiberLength() noexcept {
    m_fiberLength = NotComputedMarker();
    if (!m_hasMeasurements || m_a.count + m_b.count == 0)
        return m_fiberLength;

    // The length uses only strong, well-measured points: above 20% of the strongest
    // received power and below 10 times the smallest sigma of their direction.
    SelectPoints(0.2f, 10.0f);

    // Weighted mean, with weights u = 1/sigma, of (delay + mean group delay - reference
    // delay) / (model delay per metre), accumulated A points first, in point order.
    float sumA = 0.0f;
    float sumAD = 0.0f;
    float sumU = 0.0f;
    for (const Direction* dir : {&m_a, &m_b}) {
        for (std::uint16_t i = 0; i < dir->count; ++i) {
            if (!dir->selected[i])
                continue;
            const float delayPerMetre = DelayAt(dir->wavelength[i]);
            const float u = 1.0f / dir->sigma[i];
            const float a = u / delayPerMetre;
            sumA += a;
            sumAD += a * dir->delay[i];
            sumU += u;
        }
    }
    if (sumU > 0.0f) {
        const float length = ((m_meanGroupDelay - m_referenceDelay) * sumA + sumAD) / sumU;
        // A model delay of zero (or a NaN among the points) would give an infinite or NaN
        // length; such a length is reported as not computed.
        if (IsFinite(length))
            m_fiberLength = length;
    }
    return m_fiberLength;
}

}  // namespace dispersion
