// CThresholdMgr: checks values against a flat list of (wavelength, limit) pairs, wavelengths
// kept in whole nanometres (rounded half to even). Reset empties the list.
#pragma once

#include <vector>

#include "com/types.h"

namespace lossdesk {

class CThresholdMgr {
public:
    void Reset() { m_count = 0; }
    int Count() const { return m_count; }
    // `wavelength` in metres; a Failure when it is no number or beyond 32 bits in nanometres.
    void AddThreshold(double wavelength, double threshold);
    // False when a pair of the same wavelength has a limit below `value`.
    bool IsValid(double wavelength, double value) const;
    // False when a pair of the same wavelength has a limit above `value`.
    bool IsValidInverse(double wavelength, double value) const;

private:
    std::vector<LONG> m_wavelengths;
    std::vector<double> m_limits;
    int m_count = 0;
};

}  // namespace lossdesk
