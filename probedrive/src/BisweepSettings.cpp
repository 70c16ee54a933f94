/*
 * Keeps each wavelength flag as membership in an ordered set of indices, and picks from a list the
 * wavelengths at those indices.
 */
#include "BisweepSettings.h"

namespace probedrive {

void BisweepSettings::SetFlag(Flags& flags, LONG index, bool value) {
    if (index < 0) return;
    if (value)
        flags.insert(index);
    else
        flags.erase(index);
}

std::vector<float> BisweepSettings::MergeWavelengthFlags(const Flags& flags, const std::vector<float>& wavelengths) {
    std::vector<float> merged;
    for (LONG index : flags) {
        // Flags {0, 2, 9} on three wavelengths give entries 0 and 2, then stop.
        if (static_cast<std::size_t>(index) >= wavelengths.size()) break;   // the set is ordered
        merged.push_back(wavelengths[static_cast<std::size_t>(index)]);
    }
    return merged;
}

}  // namespace probedrive
