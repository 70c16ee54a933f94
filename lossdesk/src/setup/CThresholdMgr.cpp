/*
 * Keeps limits per wavelength in two parallel vectors and scans them on each check. Wavelengths
 * are rounded to whole nanometres both when added and when asked for, so 1.55e-6 and 1.5500001e-6
 * both match 1550.
 */
#include "setup/CThresholdMgr.h"

#include <cmath>
#include <limits>

#include "AppError.h"

namespace lossdesk {
namespace {

// The wavelength in whole nanometres, halves to even (the default rounding mode).
LONG Nanometres(double metres) {
    const double nm = std::nearbyint(metres * 1e9);
    // The range test is negated so that NaN, for which both comparisons are false, throws instead
    // of reaching the cast.
    if (!(nm >= std::numeric_limits<LONG>::min() && nm <= std::numeric_limits<LONG>::max()))
        throw AppError(kErrorOverflow, QStringLiteral("Overflow"), QStringLiteral("CThresholdMgr"));
    return static_cast<LONG>(nm);
}

}  // namespace

void CThresholdMgr::AddThreshold(double wavelength, double threshold) {
    const LONG nm = Nanometres(wavelength);
    // Reset zeroes only the count, so the first add after it shrinks both vectors to one element
    // and overwrites that.
    ++m_count;
    m_wavelengths.resize(static_cast<std::size_t>(m_count));
    m_limits.resize(static_cast<std::size_t>(m_count));
    m_wavelengths.back() = nm;
    m_limits.back() = threshold;
}

bool CThresholdMgr::IsValid(double wavelength, double value) const {
    const LONG nm = Nanometres(wavelength);
    for (int i = 0; i < m_count; ++i)
        if (m_wavelengths[static_cast<std::size_t>(i)] == nm && m_limits[static_cast<std::size_t>(i)] < value) return false;
    // Also reached when no pair has this wavelength.
    return true;
}

bool CThresholdMgr::IsValidInverse(double wavelength, double value) const {
    const LONG nm = Nanometres(wavelength);
    for (int i = 0; i < m_count; ++i)
        if (m_wavelengths[static_cast<std::size_t>(i)] == nm && m_limits[static_cast<std::size_t>(i)] > value) return false;
    return true;
}

}  // namespace lossdesk
