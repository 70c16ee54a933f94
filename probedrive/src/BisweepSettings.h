// The Bisweep settings of one fibre mode, which IBisweep7740 edits and the instrument sends with
// a Bisweep reference or start (FC 90, FC 81).
//
// A settings object is a plain value: the Bisweep sequences take a copy under the module state's
// lock of shared values and work on the copy. The wavelength flags are sparse: a flag exists
// only for an index that was set to true, so any non-negative index may be set and the memory
// grows with the flags set, not with the index; an index never set (or negative) reads false.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "com/oleauto.h"
#include "com/types.h"

namespace probedrive {

// The header of a Bisweep result (FC 96), in the layout of the stored fibre's header.
struct BisweepResultHeader {
    DATE Date = 0.0;   // from year, month, day of week, day, hour, minute, second (0 ms)
    std::uint16_t FiberType = 0, RequestedTest = 0, ReferenceType = 0, TestType = 0;
    float TemperatureA = 0, TemperatureB = 0, GroupDelayMean = 0, DeltaTimer = 0, DelayRef = 0;
    std::uint16_t Further0 = 0, Further1 = 0;   // read, not used
};

class BisweepSettings {
public:
    explicit BisweepSettings(LONG fiberMode) : FiberMode(fiberMode) {}

    // Two words sent as FC 90's reference type and side-by-side flag by a Bisweep start;
    // nothing changes them.
    std::uint32_t Word0 = 0;
    std::uint32_t Word1 = 0;
    LONG FiberMode;
    bool AutomaticMode = true;             // the module uses its own parameters
    bool FiberLengthActive = true;
    bool ChromaticDispersionActive = false;
    bool Only640Compatible = true;         // false: 640 and 616 compatible

    // 3 in automatic mode, else 1.
    std::uint16_t AutomaticModeCode() const { return AutomaticMode ? 3 : 1; }
    std::uint16_t FiberLengthCode() const { return FiberLengthActive ? 1 : 0; }
    std::uint16_t DispersionCode() const { return ChromaticDispersionActive ? 1 : 0; }

    // A negative index is ignored by the setters and reads false.
    bool LossFlag(LONG index) const { return Flag(m_loss, index); }
    void SetLossFlag(LONG index, bool value) { SetFlag(m_loss, index, value); }
    bool OrlFlag(LONG index) const { return Flag(m_orl, index); }
    void SetOrlFlag(LONG index, bool value) { SetFlag(m_orl, index, value); }

    // The wavelengths of `wavelengths` (the fibre mode's list, in list order) whose loss (or
    // ORL) flag is set.
    std::vector<float> LossWavelengths(const std::vector<float>& wavelengths) const {
        return MergeWavelengthFlags(m_loss, wavelengths);
    }
    std::vector<float> OrlWavelengths(const std::vector<float>& wavelengths) const {
        return MergeWavelengthFlags(m_orl, wavelengths);
    }

private:
    using Flags = std::set<LONG>;
    static bool Flag(const Flags& flags, LONG index) { return index >= 0 && flags.count(index) != 0; }
    static void SetFlag(Flags& flags, LONG index, bool value);
    static std::vector<float> MergeWavelengthFlags(const Flags& flags, const std::vector<float>& wavelengths);

    Flags m_loss;
    Flags m_orl;
};

}  // namespace probedrive
