// The ILaserEngineering members with an algorithm of their own (the one-command members are rows
// of engineering_members.inc): the current generators of a source port, the zone and measure
// pairs, the wavelength measures with the drift's reference temperature, switching a laser on,
// and the save of a port's laser records.
#include "EngineeringShape.h"

namespace probedrive {

namespace {

using engineering::ArrayElements;
using engineering::NewArray;

std::uint8_t Position(INT laserPosition) { return static_cast<std::uint8_t>(laserPosition); }

// A zone or measure pair: the minimum travels first, in the higher code of the pair (C2, C6,
// CA, CE, D2 and their getters), the maximum second, in the lower one. Outputs are written once
// both values are read.
template <class Value, class SetMin, class SetMax>
void WritePair(Instrument& instrument, const SetMin& setMin, const SetMax& setMax, INT laserPosition, Value min,
               Value max) {
    setMin(instrument, Position(laserPosition), min);
    setMax(instrument, Position(laserPosition), max);
}

template <class Value, class GetMin, class GetMax>
std::pair<Value, Value> ReadPair(Instrument& instrument, const GetMin& getMin, const GetMax& getMax,
                                 INT laserPosition) {
    Value min{}, max{};
    getMin(instrument, Position(laserPosition), min);
    getMax(instrument, Position(laserPosition), max);
    return {min, max};
}

// A pair of count words into the caller's two locations.
template <class GetMin, class GetMax>
void ReadCounts(Instrument& instrument, const GetMin& getMin, const GetMax& getMax, INT laserPosition, INT& min,
                INT& max) {
    const auto [readMin, readMax] = ReadPair<std::uint16_t>(instrument, getMin, getMax, laserPosition);
    min = readMin;
    max = readMax;
}

std::uint16_t Count(INT value) { return static_cast<std::uint16_t>(value); }

}  // namespace

HRESULT Probedrive::get_CurrentGeneratorList(EPortID Source, SAFEARRAY** GeneratorList) {
    if (!GeneratorList) return E_POINTER;
    return ContextLocked([&] {
        // An id outside 0 to 15 asks with the mask 0, for no port.
        const std::int16_t id = Source >= 0 && Source <= 15 ? static_cast<std::int16_t>(Source) : -1;
        std::vector<std::int32_t> generators;
        m_context->RequireInstrument().GetCurrentGeneratorList(id, generators);
        *GeneratorList = NewArray(VT_I4, generators).Detach();
    });
}

HRESULT Probedrive::SetLinearityZone(INT LaserPos, INT DacMin, INT DacMax) {
    return ContextLocked([&] {
        WritePair(m_context->RequireInstrument(), CmdSetLinearityZoneMin, CmdSetLinearityZoneMax, LaserPos,
                  Count(DacMin), Count(DacMax));
    });
}

HRESULT Probedrive::SetMonitorZone(INT LaserPos, INT DacMin, INT DacMax) {
    return ContextLocked([&] {
        WritePair(m_context->RequireInstrument(), CmdSetMonitorZoneMin, CmdSetMonitorZoneMax, LaserPos, Count(DacMin),
                  Count(DacMax));
    });
}

HRESULT Probedrive::SetMonitorMeasures(INT LaserPos, INT MeasureMin, INT MeasureMax) {
    return ContextLocked([&] {
        WritePair(m_context->RequireInstrument(), CmdSetMonitorMeasureMin, CmdSetMonitorMeasureMax, LaserPos,
                  Count(MeasureMin), Count(MeasureMax));
    });
}

HRESULT Probedrive::SetWavelengthZone(INT LaserPos, INT DacMin, INT DacMax) {
    return ContextLocked([&] {
        WritePair(m_context->RequireInstrument(), CmdSetWavelengthZoneMin, CmdSetWavelengthZoneMax, LaserPos,
                  Count(DacMin), Count(DacMax));
    });
}

// The two wavelengths, then the drift keeps its coefficient and takes the measurement's
// temperature as its reference (through the interface's own members).
HRESULT Probedrive::SetWavelengthMeasures(INT LaserPos, double MeasureMin, double MeasureMax, double Temperature) {
    return ContextLocked([&]() -> HRESULT {
        WritePair(m_context->RequireInstrument(), CmdSetWavelengthMeasureMin, CmdSetWavelengthMeasureMax, LaserPos,
                  static_cast<float>(MeasureMin), static_cast<float>(MeasureMax));
        double coefficient = 0, reference = 0;
        const HRESULT hr = GetTemperatureDrift(LaserPos, &coefficient, &reference);
        if (FAILED(hr)) return hr;
        return SetTemperatureDrift(LaserPos, coefficient, Temperature);
    });
}

HRESULT Probedrive::GetLinearityZone(INT LaserPos, INT* DacMin, INT* DacMax) {
    if (!DacMin || !DacMax) return E_POINTER;
    return ContextLocked([&] {
        ReadCounts(m_context->RequireInstrument(), CmdGetLinearityZoneMin, CmdGetLinearityZoneMax, LaserPos,
                   *DacMin, *DacMax);
    });
}

HRESULT Probedrive::GetMonitorZone(INT LaserPos, INT* DacMin, INT* DacMax) {
    if (!DacMin || !DacMax) return E_POINTER;
    return ContextLocked([&] {
        ReadCounts(m_context->RequireInstrument(), CmdGetMonitorZoneMin, CmdGetMonitorZoneMax, LaserPos,
                   *DacMin, *DacMax);
    });
}

HRESULT Probedrive::GetMonitorMeasures(INT LaserPos, INT* MeasureMin, INT* MeasureMax) {
    if (!MeasureMin || !MeasureMax) return E_POINTER;
    return ContextLocked([&] {
        ReadCounts(m_context->RequireInstrument(), CmdGetMonitorMeasureMin, CmdGetMonitorMeasureMax, LaserPos,
                   *MeasureMin, *MeasureMax);
    });
}

HRESULT Probedrive::GetWavelengthZone(INT LaserPos, INT* DacMin, INT* DacMax) {
    if (!DacMin || !DacMax) return E_POINTER;
    return ContextLocked([&] {
        ReadCounts(m_context->RequireInstrument(), CmdGetWavelengthZoneMin, CmdGetWavelengthZoneMax, LaserPos,
                   *DacMin, *DacMax);
    });
}

// The two wavelengths, then the drift's reference temperature (its coefficient is dropped).
HRESULT Probedrive::GetWavelengthMeasures(INT LaserPos, double* MeasureMin, double* MeasureMax, double* Temperature) {
    if (!MeasureMin || !MeasureMax || !Temperature) return E_POINTER;
    return ContextLocked([&]() -> HRESULT {
        const auto [min, max] = ReadPair<float>(m_context->RequireInstrument(), CmdGetWavelengthMeasureMin,
                                                CmdGetWavelengthMeasureMax, LaserPos);
        double coefficient = 0, reference = 0;
        const HRESULT hr = GetTemperatureDrift(LaserPos, &coefficient, &reference);
        if (FAILED(hr)) return hr;
        *MeasureMin = min;
        *MeasureMax = max;
        *Temperature = reference;
        return S_OK;
    });
}

HRESULT Probedrive::EnableNominalWavelengthLaser(double, VARIANT_BOOL, INT) {
    return ContextLocked([] { return E_NOTIMPL; });
}

// The DAC count 0 is what switches a laser off; the pause follows either way.
HRESULT Probedrive::EnableLaser(INT LaserPos, VARIANT_BOOL bState, INT DacCount) {
    return RunShaped<engineering::rows::EnableLaser>(LaserPos, bState != 0 ? DacCount : 0);
}

// Each position p of the array (its low 16 bits) from 1 to 16 sets bit p - 1 of the laser set;
// other positions add nothing, and an array without elements saves the set 0.
HRESULT Probedrive::SaveSourceLaserStruct(SAFEARRAY** PostionOfLasersInthatPort, EPortID Source) {
    if (!PostionOfLasersInthatPort || !*PostionOfLasersInthatPort) return E_POINTER;
    return ContextLocked([&]() -> HRESULT {
        std::uint16_t lasers = 0;
        for (const std::int32_t position : ArrayElements<std::int32_t>(*PostionOfLasersInthatPort)) {
            const std::uint16_t low = static_cast<std::uint16_t>(position);
            if (low >= 1 && low <= 16) lasers = static_cast<std::uint16_t>(lasers | 1u << (low - 1));
        }
        return RunShaped<engineering::rows::SaveSourceLaserStruct>(Source, static_cast<INT>(lasers));
    });
}

}  // namespace probedrive
