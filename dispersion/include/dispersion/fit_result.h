// Status codes, the not-computed marker and the parameter/result block of the
// chromatic-dispersion fit.
//
// Units are SI throughout: wavelengths in m, delays in s, lengths in m, S0 in s/m^3
// (86.0 s/m^3 is 0.086 ps/(nm^2 km)), dispersion in s/m^2 (1e-6 s/m^2 is 1 ps/(nm km)),
// received powers in W.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace dispersion {

// Every operation reports a 16-bit status. Callers test only the low seven bits: a status
// whose low seven bits are zero means success (see StatusSucceeded).
using Status = std::uint16_t;

inline constexpr Status kStatusOk = 0;
// Preset number other than 0 to 3, model kind other than 0 to 3, or no model selected.
inline constexpr Status kStatusBadSetting = 1;
// A required point array is null.
inline constexpr Status kStatusMissingArray = 3;
// (cycles per burst - 1) x bursts per frame is not positive.
inline constexpr Status kStatusBadCycleCount = 4;
// Not computable: too few points, too many points for one direction, degenerate data,
// fibre shorter than 100 m, failed factorisation, no fibre length.
inline constexpr Status kStatusNotComputable = 7;

constexpr bool StatusSucceeded(Status status) noexcept { return (status & 0x7Fu) == 0; }

// Each direction of a fibre carries at most this many points.
inline constexpr std::uint16_t kMaxPointsPerDirection = 5;

// A float that could not be computed holds this signalling-NaN pattern. Widened to double
// it reads as the quiet NaN kNotComputedDoubleBits, which is also what the dispersion
// uncertainty returns when it cannot be computed.
inline constexpr std::uint32_t kNotComputedBits = 0x7F800002u;
inline constexpr std::uint64_t kNotComputedDoubleBits = 0x7FF8000040000000ull;

constexpr float NotComputedMarker() noexcept { return std::bit_cast<float>(kNotComputedBits); }
constexpr double NotComputedDouble() noexcept {
    return std::bit_cast<double>(kNotComputedDoubleBits);
}

// True for every NaN (exponent bits all ones, fraction non-zero); infinities do not count.
constexpr bool IsNotComputed(float value) noexcept {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

// The speed of light in vacuum (299792458 m/s) rounded to single precision.
inline constexpr float kSpeedOfLight = 299792448.0f;

// Parameters and results of a model: nine floats, always copied as one block.
// The defaults are those of a standard single-mode fibre at 1550 nm.
struct FitResult {
    float RefWavelength = 1.55e-6f;     // wavelength at which the group index is known (m)
    float RefIOR = 1.4683175f;          // group index of refraction at RefWavelength
    float Lambda0 = 1.313e-6f;          // zero-dispersion wavelength (m); fit result
    float Slope0 = 86.0f;               // zero-dispersion slope (s/m^3); fit result
    float CDWavelength = 1.55e-6f;      // wavelength of the reported dispersion (m)
    float RefChromaticDisp = 0.0f;      // after a fit: dispersion at CDWavelength (s/m^2)
    float Slope0Uncertainty = NotComputedMarker();
    float Lambda0Uncertainty = NotComputedMarker();
    float CDUncertainty = NotComputedMarker();
};

static_assert(sizeof(FitResult) == 9 * sizeof(float));
static_assert(std::is_trivially_copyable_v<FitResult> && std::is_standard_layout_v<FitResult>);

}  // namespace dispersion
