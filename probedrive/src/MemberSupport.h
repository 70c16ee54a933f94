// Small pieces the measurement, Bisweep and engineering members share.
#pragma once

#include <memory>
#include <vector>

#include "AcquisitionEngine.h"
#include "DriverError.h"
#include "Instrument.h"
#include "ModuleContext.h"
#include "ModuleState.h"
#include "com/safearray.h"
#include "probedrive/probedrive.h"
#include "probedrive_commands/FieldCodec.h"

namespace probedrive {

// The instrument and the engine a member works with, held for the call: a member outside the
// context lock may meet a new initialisation that retires them meanwhile. Before the first
// initialisation: NoInstrument (E_UNEXPECTED).
inline std::shared_ptr<Instrument> HeldInstrument(ModuleContext& context) {
    std::shared_ptr<Instrument> instrument = context.CurrentInstrument();
    if (!instrument) throw NoInstrument();
    return instrument;
}

inline std::shared_ptr<AcquisitionEngine> HeldEngine(ModuleContext& context) {
    std::shared_ptr<AcquisitionEngine> engine = context.CurrentEngine();
    if (!engine) throw NoInstrument();
    return engine;
}

// The source port of a fibre mode: single mode port A, any other value port B.
inline std::int16_t PortOf(EFiberMode mode) { return mode == SingleMode ? kChannelPortA : kChannelPortB; }

inline VARIANT_BOOL BoolOf(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
inline std::uint8_t FlagOf(VARIANT_BOOL value) { return value != 0 ? 1 : 0; }

// Selects the single-mode wavelength within 1e-8 m of `wavelength` (both bounds included, the
// float entry against the double bounds; the last such entry wins) as the ORL meter's:
// S_OK, or 0xC5102008 with the selection unchanged when the list holds none.
inline HRESULT SelectOrlWavelength(ModuleState& state, double wavelength) {
    constexpr double kWindow = 1e-8;
    std::lock_guard<std::mutex> lock(state.SharedValues);
    HRESULT hr = E_WAVELENGTH_INVALID;
    const std::vector<float>& list = state.SingleModeWavelengths;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double entry = list[i];
        if (entry >= wavelength - kWindow && entry <= wavelength + kWindow) {
            state.SelectedOrlWavelength = static_cast<LONG>(i);
            hr = S_OK;
        }
    }
    return hr;
}

// A new one-dimensional SAFEARRAY of doubles (lower bound 0), each float widened; empty for an
// empty list, never null.
inline SAFEARRAY* DoublesOf(const std::vector<float>& values) {
    com::SafeArray array = com::SafeArray::Vector(VT_R8, static_cast<ULONG>(values.size()));
    if (!values.empty()) {
        com::SafeArrayAccess access(array.Get());
        for (std::size_t i = 0; i < values.size(); ++i) access.Data<double>()[i] = values[i];
    }
    return array.Detach();
}

}  // namespace probedrive
