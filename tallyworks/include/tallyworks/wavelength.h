// A wavelength of the results model (metres) as a whole number of nanometres: the one rule of
// every text that shows a wavelength in whole nanometres, in every program and component (the
// text and CSV exports, the XML report and the HTML made from it, Lossdesk's grids, headers and
// lists). Formatworks and Lossdesk share no code but the components' public headers, so the rule
// stands beside the results model's own.
#pragma once

#include <cmath>
#include <optional>

#include "com/types.h"

namespace tallyworks {

// How far below a whole nanometre a wavelength still counts as that nanometre. The handheld
// keeps wavelengths as 32-bit floats in metres, so 1550 nm comes as 1549.99998 nm: a float is
// off by at most half its step, under 0.0001 nm at 1650 nm and under 0.001 nm up to 16,000 nm.
inline constexpr double kWholeNanometreTolerance = 0.001;

// `metres` in whole nanometres, truncated toward zero, except that a value within
// kWholeNanometreTolerance below a whole nanometre counts as that nanometre: 1549.99998 nm and
// 1549.9995 nm give 1550, 1549.998 nm gives 1549, 1310.9 nm gives 1310. Nothing for a value
// that is no number or whose nanometres do not fit 32 bits.
inline std::optional<LONG> WholeNanometres(double metres) {
    const double nm = metres * 1e9;
    double whole = std::trunc(nm);
    if (nm > 0.0 && whole + 1.0 - nm <= kWholeNanometreTolerance) whole += 1.0;
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return std::nullopt;   // NaN too
    return static_cast<LONG>(whole);
}

}  // namespace tallyworks
