// The dispersion fit of a synchronous Bisweep: the points of a Bisweep result given to a
// dispersion model, the fibre length and the fit.
#pragma once

#include <array>
#include <optional>

#include "FiberRecord.h"
#include "dispersion/dispersion_model.h"

namespace probedrive {

struct BisweepFitOutcome {
    double lambdaZero = 0.0;   // m
    double slopeZero = 0.0;    // s/m^3
    double fiberLength = 0.0;  // m
    double cdAt1550nm = 0.0;   // s/m^2
};

// Fits `model` (with its preset's parameters, or `custom` ones: reference wavelength, group
// index, lambda0, S0, dispersion wavelength, reference dispersion) to the record's Bisweep
// entries: direction 0 A to B, 1 B to A, any other skipped; at most three points a direction
// (source wavelength, delta group delay, IL received power), with the record's mean group delay.
// A fit that cannot be computed (status 7) gives the not-computed marker for lambda0, S0 and the
// dispersion, and the length the model computed; any other failing status raises the module
// error "Error during Bisweep.".
BisweepFitOutcome FitBisweepRecord(dispersion::DispersionModel& model, const FiberRecord& record,
                                   const std::optional<std::array<float, 6>>& custom);

}  // namespace probedrive
