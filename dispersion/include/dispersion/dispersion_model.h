// Group-delay models of one fibre: the abstract DispersionModel and its two kinds, the
// constant-delay model and the three-term Sellmeier model
//     tau(lambda) per metre = S0/8 * (lambda^2 + lambda0^4 / lambda^2) + offset.
//
// A model is configured with SetParameters, fed with points by one of the SetMeasurements
// forms, then asked for ComputeFiberLength and Compute. It copies the (at most five per
// direction) points it is given, so the caller's arrays need not outlive the call. It holds
// everything in fixed-size arrays: no operation allocates memory, throws or locks; a model
// belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "dispersion/fit_result.h"

namespace dispersion {

inline constexpr std::uint16_t kModelKindBase = 0;
inline constexpr std::uint16_t kModelKindConstantDelay = 1;
inline constexpr std::uint16_t kModelKindSellmeier = 2;

// DelayAt's answer when the model has no parameters or the wavelength is not positive.
inline constexpr float kNoDelay = 2139095040.0f;

class DispersionModel {
public:
    virtual ~DispersionModel() = default;
    DispersionModel(const DispersionModel&) = delete;
    DispersionModel& operator=(const DispersionModel&) = delete;

    // Copies the whole block and marks the model configured.
    virtual void SetParameters(const FitResult& parameters) noexcept;
    // Fits the model to the stored points: kStatusOk or kStatusNotComputable. A failed fit
    // leaves Lambda0, Slope0, RefChromaticDisp and the uncertainties as they were.
    virtual Status Compute() noexcept = 0;
    // Chromatic dispersion (s/m^2) at a wavelength (m).
    virtual double DispersionAt(float wavelength) const noexcept = 0;
    // Uncertainty of the dispersion at a wavelength; NotComputedDouble() when unknown.
    virtual double DispersionUncertaintyAt(float wavelength) const noexcept = 0;
    // Group delay per metre of fibre (s/m) at a wavelength; kNoDelay when the model has no
    // parameters or the wavelength is not positive.
    virtual float DelayAt(float wavelength) const noexcept = 0;

    // Points weighted by the quality of their phase measurement:
    // sigma = 10^(q / 42.5) x 1e-11 s / sqrt((cyclesPerBurst - 1) x burstsPerFrame).
    // kStatusMissingArray when an array is null, kStatusBadCycleCount when the cycle/burst
    // product is not positive, kStatusNotComputable when a count exceeds
    // kMaxPointsPerDirection; a refused call keeps the previous measurements.
    Status SetMeasurements(const float* wavelengthsA, const float* delaysA,
                           const float* powersA, const std::uint8_t* qualityA,
                           std::uint16_t countA,
                           const float* wavelengthsB, const float* delaysB,
                           const float* powersB, const std::uint8_t* qualityB,
                           std::uint16_t countB,
                           float meanGroupDelay, std::uint16_t cyclesPerBurst,
                           std::uint16_t burstsPerFrame, float referenceDelay) noexcept;

    // Points all of the same weight (sigma = 1e-8 s); the reference delay keeps its value.
    // kStatusMissingArray when an array is null, kStatusNotComputable when a count exceeds
    // kMaxPointsPerDirection; a refused call keeps the previous measurements.
    Status SetMeasurementsFixedWeights(const float* wavelengthsA, const float* delaysA,
                                       const float* powersA, std::uint16_t countA,
                                       const float* wavelengthsB, const float* delaysB,
                                       const float* powersB, std::uint16_t countB,
                                       float meanGroupDelay) noexcept;

    // The same operation as SetMeasurementsFixedWeights, under the name the instrument
    // driver uses.
    Status SetMeasurements(const float* wavelengthsA, const float* delaysA,
                           const float* powersA, std::uint16_t countA,
                           const float* wavelengthsB, const float* delaysB,
                           const float* powersB, std::uint16_t countB,
                           float meanGroupDelay) noexcept {
        return SetMeasurementsFixedWeights(wavelengthsA, delaysA, powersA, countA,
                                           wavelengthsB, delaysB, powersB, countB,
                                           meanGroupDelay);
    }

    // Copies the model's parameter/result block.
    void GetFitResult(FitResult& result) const noexcept;

    // The fibre length (m) from the group delays of the stored points, or the
    // not-computed marker; the value is also kept for Compute.
    float ComputeFiberLength() noexcept;

    std::uint16_t Kind() const noexcept { return m_kind; }

protected:
    explicit DispersionModel(std::uint16_t kind) noexcept;

    // Builds the fit workspace from the selected points.
    virtual void PrepareData() noexcept = 0;

    // Selects, per direction, the points whose received power is above minPowerRatio of
    // the strongest and whose sigma is below maxSigmaRatio times the smallest.
    void SelectPoints(float minPowerRatio, float maxSigmaRatio) noexcept;

    struct Direction {
        float wavelength[kMaxPointsPerDirection] = {};
        float delay[kMaxPointsPerDirection] = {};
        float power[kMaxPointsPerDirection] = {};
        float sigma[kMaxPointsPerDirection] = {};
        bool selected[kMaxPointsPerDirection] = {true, true, true, true, true};
        std::uint16_t count = 0;
    };

    std::uint16_t m_kind;
    FitResult m_result;
    Direction m_a;
    Direction m_b;
    bool m_hasMeasurements = false;
    float m_meanGroupDelay = 0.0f;
    float m_referenceDelay = 0.0f;
    bool m_parametersSet = false;
    // Sellmeier: the delay offset per metre; constant-delay model: the delay per metre.
    float m_delayOffset = 0.0f;
    float m_fiberLength = NotComputedMarker();

private:
    Status StoreMeasurements(const float* wavelengthsA, const float* delaysA,
                             const float* powersA, std::uint16_t countA,
                             const float* wavelengthsB, const float* delaysB,
                             const float* powersB, std::uint16_t countB,
                             float meanGroupDelay) noexcept;
};

// Kind 1: a delay per metre that does not depend on the wavelength (group index RefIOR).
// Its fit only reports that there is no zero-dispersion wavelength (Lambda0 = Slope0 = 0).
class ConstantDelayModel final : public DispersionModel {
public:
    ConstantDelayModel() noexcept;

    void SetParameters(const FitResult& parameters) noexcept override;
    Status Compute() noexcept override;
    double DispersionAt(float wavelength) const noexcept override;
    double DispersionUncertaintyAt(float wavelength) const noexcept override;
    float DelayAt(float wavelength) const noexcept override;

protected:
    void PrepareData() noexcept override;
};

// Kind 2: the three-term Sellmeier model, fitted to both directions at once. The two
// directions share the Sellmeier coefficients and keep a delay offset each.
class SellmeierModel final : public DispersionModel {
public:
    SellmeierModel() noexcept;

    void SetParameters(const FitResult& parameters) noexcept override;
    Status Compute() noexcept override;
    double DispersionAt(float wavelength) const noexcept override;
    double DispersionUncertaintyAt(float wavelength) const noexcept override;
    float DelayAt(float wavelength) const noexcept override;

protected:
    void PrepareData() noexcept override;

private:
    static constexpr int kSystemSize = 4;
    static constexpr int kMaxSelected = 2 * kMaxPointsPerDirection;

    // The selected points of one direction, in the fit's units: x = lambda^2 and
    // y = x * delay (both later divided by their scales), with the point's sigma.
    struct FitPoints {
        float x[kMaxPointsPerDirection] = {};
        float y[kMaxPointsPerDirection] = {};
        float sigma[kMaxPointsPerDirection] = {};
        std::uint16_t count = 0;
    };

    bool Normalise() noexcept;
    void BuildNormalEquations() noexcept;
    bool Solve() noexcept;
    Status DeriveParameters() noexcept;
    Status ComputeUncertainties() noexcept;
    // Dispersion uncertainty at a wavelength from the last fit's sensitivities, or the
    // not-computed marker.
    float UncertaintyWorker(float wavelength) const noexcept;

    float m_lambda0Pow4 = 0.0f;
    float m_xScale = 0.0f;
    float m_yScale = 0.0f;
    FitPoints m_fitA;
    FitPoints m_fitB;
    float m_matrix[kSystemSize][kSystemSize] = {};   // normal matrix, then its Cholesky factor
    float m_inverse[kSystemSize][kSystemSize] = {};
    float m_rhs[kSystemSize] = {};
    float m_solution[kSystemSize] = {};
    // Per selected point (A points first, then B): sensitivities of the shared
    // coefficient p3 and of lambda0 to the point's delay.
    float m_sensitivityP3[kMaxSelected] = {};
    float m_sensitivityLambda0[kMaxSelected] = {};
};

}  // namespace dispersion
