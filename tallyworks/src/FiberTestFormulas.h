// The measurement formulas of a result record: ORL, ORL sensitivity and insertion loss. All
// values are linear (powers in W, ORL and losses as power ratios). The formulas work in single
// precision: every stored double is rounded to single precision before it enters a formula,
// and products and quotients are then evaluated in double precision from those operands.
//
// A test "equal to zero" holds for zero and for any NaN (the markers are NaNs).
#pragma once

#include <cmath>
#include <limits>

#include "com/types.h"

namespace tallyworks {

// A double rounded to single precision (round to nearest, as the processor does), defined for
// every input: beyond the largest float the result is the largest float or an infinity, a NaN
// stays a NaN.
inline float ToSingle(double value) noexcept {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(value) || (value >= -kMax && value <= kMax)) return static_cast<float>(value);
    // From half a unit in the last place above the largest float on, the nearest is infinity.
    constexpr double kInfinityFrom = 0x1.ffffffp+127;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kLargest = std::numeric_limits<float>::max();
    if (value > 0) return value >= kInfinityFrom ? kInf : kLargest;
    return value <= -kInfinityFrom ? -kInf : -kLargest;
}

inline bool EqualsZeroOrNaN(float value) noexcept { return value == 0.0f || std::isnan(value); }

// A formula object without state: each computation makes one on its stack.
class OrlCalculator {
public:
    // The only failure code of the formulas: no emitted power (zero or NaN).
    static constexpr LONG kNoEmittedPower = 87;
    // 10^(-0.3) rounded to single precision.
    static constexpr float kSensitivityFactor = 0.5011872f;

    // (reflected - parasitic) x reference / emitted, rounded to single precision. fVal is
    // written only when the result is 0.
    LONG ComputeORL(float emitted, float reflected, float parasitic, float reference, float& fVal) const noexcept {
        if (EqualsZeroOrNaN(emitted)) return kNoEmittedPower;
        const double difference = static_cast<double>(reflected) - static_cast<double>(parasitic);
        const double product = difference * static_cast<double>(reference);
        fVal = ToSingle(product / static_cast<double>(emitted));
        return 0;
    }

    // parasitic / emitted x 0.5011872 x reference, rounded to single precision. fVal is
    // written only when the result is 0.
    LONG ComputeSensitivity(float emitted, float parasitic, float reference, float& fVal) const noexcept {
        if (EqualsZeroOrNaN(emitted)) return kNoEmittedPower;
        const double ratio = static_cast<double>(parasitic) / static_cast<double>(emitted);
        const double scaled = ratio * static_cast<double>(kSensitivityFactor);
        fVal = ToSingle(scaled * static_cast<double>(reference));
        return 0;
    }

    // reference / power; 0.0 when the reference is zero or NaN. A zero power is not guarded.
    double ComputeIL(float reference, float power) const noexcept {
        if (EqualsZeroOrNaN(reference)) return 0.0;
        return static_cast<double>(reference) / static_cast<double>(power);
    }

    // (received / emitted) / offset; 0.0 when the emitted power is zero or NaN. A zero offset is
    // not guarded.
    double ComputeILBisweep(float received, float emitted, float offset) const noexcept {
        if (EqualsZeroOrNaN(emitted)) return 0.0;
        return (static_cast<double>(received) / static_cast<double>(emitted)) / static_cast<double>(offset);
    }
};

}  // namespace tallyworks
