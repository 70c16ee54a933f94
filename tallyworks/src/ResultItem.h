// One result record of a fibre test: the measurement of one fibre at one wavelength in one
// direction, with the values of up to four result kinds (power, ORL, insertion loss, group
// delay) and, per kind, whether it was measured validly and whether it was requested.
//
// Inside the model powers are in W, wavelengths in m (1.55e-6 is 1550 nm), delays in s. Any
// double may hold a marker NaN (not measured, cannot be computed): the record copies every
// field as it is, so a marker keeps its 64 bits.
//
// Stored form: the record is written as 20 doubles (object version 3); data of version 1 holds
// the first 17 of them, data of version 2 the first 19:
//    0 display wavelength      7 ORL calibration offset   14 power-meter reference
//    1 source wavelength       8 ORL parasitic power      15 ORL reference
//    2 direction               9 ORL reflected power      16 phase standard deviation
//    3 power                  10 ORL emitted power        17 minimum power     (version 2)
//    4 delta group delay      11 valid bits               18 maximum power     (version 2)
//    5 IL emitted power       12 requested bits           19 resolution        (version 3)
//    6 IL received power      13 IL offset
// Integers are written as doubles and read back by truncation toward zero, keeping the low 32
// bits, so bit sets and negative values come back as they were written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "com/types.h"

namespace tallyworks {

// The object version written by this server, and the number of doubles one record takes in
// data of a given version (versions below 1 read like 1, above 3 like 3).
inline constexpr LONG kResultObjVersion = 3;
constexpr std::size_t StoredDoublesPerRecord(LONG version) noexcept {
    return version < 2 ? 17 : (version == 2 ? 19 : 20);
}

// A total order on wavelengths for sorting and for sets: numbers in ascending order (0.0 and
// -0.0 are one value), every NaN after them, NaNs among themselves by their bit patterns. A
// marker wavelength can never break a sort.
bool WavelengthLess(double a, double b) noexcept;
inline bool WavelengthSame(double a, double b) noexcept { return !WavelengthLess(a, b) && !WavelengthLess(b, a); }

class CResultItem {
public:
    // Record order: source wavelength ascending (WavelengthLess), then direction ascending.
    bool operator<(const CResultItem& other) const noexcept;

    // The record's 20 doubles in stored order: appended, or written at `out`.
    void WriteDoubles(std::vector<double>& out) const;
    void WriteDoubles(double* out) const noexcept;
    // Takes the record's values from the front of `in` for data of the given object version
    // and advances `in` past them. Fields the version does not carry keep their values. False,
    // with nothing taken, when `in` holds fewer values than one record of that version needs.
    bool ReadDoubles(std::span<const double>& in, LONG version) noexcept;

    double m_dPower = 0.0;               // W
    double m_dMinPower = 0.0;            // W
    double m_dMaxPower = 0.0;            // W
    LONG m_lResolution = 5;              // bits 0-3: digits in W; value >> 8: digits in dBm and dB
    double m_dReference = 0.0;           // power-meter (insertion-loss) reference
    double m_dORLTransmitPower = 0.0;    // W
    double m_dORLReflectPower = 0.0;     // W
    double m_dORLParasiticPower = 0.0;   // W
    double m_dORLCalibOffset = 0.0;      // calibration offset of a Bisweep ORL measurement
    double m_dORLReference = 0.0;        // reference of an ORL measurement
    double m_dILReceived = 0.0;          // W (reference power of 616 measurements)
    double m_dILEmitted = 0.0;           // W
    double m_dILOffset = 0.0;            // offset of a Bisweep insertion-loss measurement
    double m_dDeltaGroupDelay = 0.0;     // s
    DWORD m_dwValidBits = 0;             // ETypeResult bits of the kinds measured validly
    DWORD m_dwRequestedBits = 0;         // ETypeResult bits of the kinds requested
    LONG m_lDirection = 0;               // EDirection
    double m_dWavelengthSource = 0.0;    // m
    double m_dWavelengthDisplay = 0.0;   // m
    LONG m_lPhaseStandardDeviation = 0;  // its low byte is the quality of the group-delay point
};

// A stored integer: the double truncated toward zero to a 64-bit integer, of which the low 32
// bits are kept. A NaN or a value outside the 64-bit range gives 0 (the low word of the
// processor's "integer indefinite").
std::uint32_t StoredIntegerBits(double value) noexcept;

}  // namespace tallyworks
