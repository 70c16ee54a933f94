/*
 * Orders result records and converts them to and from their stored run of doubles. WriteDoubles
 * lays the fields out in a fixed order and ReadDoubles picks them up by index, so a change to one
 * needs the matching change in the other. Integer fields go out as doubles and come back through
 * StoredIntegerBits.
 */
#include "ResultItem.h"

#include <bit>
#include <cmath>
#include <iterator>

namespace tallyworks {

bool WavelengthLess(double a, double b) noexcept {
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    // With a NaN on either side, a < b is false both ways round, which would make the NaN
    // equivalent to every number and break the strict weak ordering that sorts and sets need.
    if (!nanA && !nanB) return a < b;
    if (nanA != nanB) return nanB;   // numbers before NaNs
    return std::bit_cast<std::uint64_t>(a) < std::bit_cast<std::uint64_t>(b);
}

bool CResultItem::operator<(const CResultItem& other) const noexcept {
    if (WavelengthLess(m_dWavelengthSource, other.m_dWavelengthSource)) return true;
    if (WavelengthLess(other.m_dWavelengthSource, m_dWavelengthSource)) return false;
    return m_lDirection < other.m_lDirection;
}

std::uint32_t StoredIntegerBits(double value) noexcept {
    // Every double in [-2^63, 2^63) truncates to a 64-bit integer; NaN fails both tests.
    if (!(value >= -0x1p63 && value < 0x1p63)) return 0;
    // The 64-bit step serves signed and unsigned fields alike: -1.0 gives 0xFFFFFFFF, which
    // ReadDoubles casts back to -1, and 2147483648.0 gives 0x80000000, which does not fit a LONG.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

void CResultItem::WriteDoubles(std::vector<double>& out) const {
    double values[StoredDoublesPerRecord(kResultObjVersion)];
    // The array decays to a pointer, so this calls the other overload and not itself.
    WriteDoubles(values);
    out.insert(out.end(), std::begin(values), std::end(values));
}

void CResultItem::WriteDoubles(double* out) const noexcept {
    const double values[] = {
        m_dWavelengthDisplay,
        m_dWavelengthSource,
        static_cast<double>(m_lDirection),
        m_dPower,
        m_dDeltaGroupDelay,
        m_dILEmitted,
        m_dILReceived,
        m_dORLCalibOffset,
        m_dORLParasiticPower,
        m_dORLReflectPower,
        m_dORLTransmitPower,
        static_cast<double>(m_dwValidBits),
        static_cast<double>(m_dwRequestedBits),
        m_dILOffset,
        m_dReference,
        m_dORLReference,
        static_cast<double>(m_lPhaseStandardDeviation),
        m_dMinPower,
        m_dMaxPower,
        static_cast<double>(m_lResolution),
    };
    static_assert(std::size(values) == StoredDoublesPerRecord(kResultObjVersion));
    std::copy(std::begin(values), std::end(values), out);
}

bool CResultItem::ReadDoubles(std::span<const double>& in, LONG version) noexcept {
    const std::size_t count = StoredDoublesPerRecord(version);
    if (in.size() < count) return false;
    const double* v = in.data();
    m_dWavelengthDisplay = v[0];
    m_dWavelengthSource = v[1];
    m_lDirection = static_cast<LONG>(StoredIntegerBits(v[2]));
    m_dPower = v[3];
    m_dDeltaGroupDelay = v[4];
    m_dILEmitted = v[5];
    m_dILReceived = v[6];
    m_dORLCalibOffset = v[7];
    m_dORLParasiticPower = v[8];
    m_dORLReflectPower = v[9];
    m_dORLTransmitPower = v[10];
    m_dwValidBits = StoredIntegerBits(v[11]);
    m_dwRequestedBits = StoredIntegerBits(v[12]);
    m_dILOffset = v[13];
    m_dReference = v[14];
    m_dORLReference = v[15];
    m_lPhaseStandardDeviation = static_cast<LONG>(StoredIntegerBits(v[16]));
    // The count decides what may be read: version 2 gives 19, so v[17] and v[18] are taken, while
    // v[19] would already lie past the record.
    if (count >= 19) {
        m_dMinPower = v[17];
        m_dMaxPower = v[18];
    }
    if (count >= 20) m_lResolution = static_cast<LONG>(StoredIntegerBits(v[19]));
    in = in.subspan(count);
    return true;
}

}  // namespace tallyworks
