#include "BisweepFit.h"

#include "DriverError.h"
#include "dispersion/fit_result.h"

namespace probedrive {

namespace {

// The wavelengths at which the dispersion is evaluated (m), and how near to 1550 nm one must be
// to be reported as the dispersion at 1550 nm.
constexpr float kDispersionWavelengths[] = {1.55e-6f};
constexpr double k1550nm = 1.55e-6;
constexpr double kNear1550nm = 5e-9;
// A Bisweep result holds at most this many wavelengths in each direction.
constexpr std::uint16_t kPointsPerDirection = 3;

struct DirectionPoints {
    float wavelength[kPointsPerDirection] = {};
    float delay[kPointsPerDirection] = {};
    float power[kPointsPerDirection] = {};
    std::uint16_t count = 0;

    void Add(const BisweepEntry& entry) {
        if (count == kPointsPerDirection) return;   // a fourth one of a direction is dropped
        wavelength[count] = entry.values[0];         // source wavelength
        delay[count] = entry.values[9];              // delta group delay
        power[count] = entry.values[6];              // IL received power
        ++count;
    }
};

}  // namespace

BisweepFitOutcome FitBisweepRecord(dispersion::DispersionModel& model, const FiberRecord& record,
                                   const std::optional<std::array<float, 6>>& custom) {
    DirectionPoints a, b;
    const std::int32_t count = std::min<std::int32_t>(record.WavelengthCount, kMaxBisweepEntries);
    for (std::int32_t i = 0; i < count; ++i) {
        const BisweepEntry& entry = record.BisweepEntries[static_cast<std::size_t>(i)];
        if (entry.words[2] == 0)
            a.Add(entry);
        else if (entry.words[2] == 1)
            b.Add(entry);
    }
    model.SetMeasurements(a.wavelength, a.delay, a.power, a.count, b.wavelength, b.delay, b.power, b.count,
                          record.GroupDelayMean);
    if (custom) {
        dispersion::FitResult parameters;
        parameters.RefWavelength = (*custom)[0];
        parameters.RefIOR = (*custom)[1];
        parameters.Lambda0 = (*custom)[2];
        parameters.Slope0 = (*custom)[3];
        parameters.CDWavelength = (*custom)[4];
        parameters.RefChromaticDisp = (*custom)[5];
        model.SetParameters(parameters);
    }
    BisweepFitOutcome outcome;
    outcome.fiberLength = model.ComputeFiberLength();
    const dispersion::Status status = model.Compute();
    if (status == dispersion::kStatusNotComputable) {
        // No fit: the preset's lambda0 and S0 must not pass for measured ones.
        outcome.lambdaZero = outcome.slopeZero = outcome.cdAt1550nm = dispersion::NotComputedDouble();
        return outcome;
    }
    if (status != dispersion::kStatusOk) ThrowModuleError("Error during Bisweep.");
    dispersion::FitResult result;
    model.GetFitResult(result);
    outcome.lambdaZero = result.Lambda0;
    outcome.slopeZero = result.Slope0;
    outcome.cdAt1550nm = dispersion::NotComputedDouble();
    for (float wavelength : kDispersionWavelengths) {
        const double there = model.DispersionAt(wavelength);
        if (wavelength >= k1550nm - kNear1550nm && wavelength <= k1550nm + kNear1550nm) outcome.cdAt1550nm = there;
    }
    return outcome;
}

}  // namespace probedrive
