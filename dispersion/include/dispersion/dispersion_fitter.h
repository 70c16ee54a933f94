// The fitter: owns one model of each kind and selects one of them, with its parameters,
// from a fibre preset. A fitter lives for one computation on one thread; it holds both
// models by value, so making one allocates nothing.
//
//   dispersion::DispersionFitter fitter;                 // preset 1 selected
//   fitter.SelectFiberPreset(preset);
//   dispersion::DispersionModel* model = fitter.GetModel();
//   model->SetMeasurements(...);
//   float length = model->ComputeFiberLength();
//   if (model->Compute() == dispersion::kStatusOk) { model->GetFitResult(result); ... }
#pragma once

#include <cstdint>

#include "dispersion/dispersion_model.h"
#include "dispersion/fit_result.h"

namespace dispersion {

// Fibre presets:
//   0  generic fibre, constant group delay (group index 1.476 at 1300 nm)
//   1  single-mode fibre, Sellmeier (lambda0 1313 nm, S0 86.0 s/m^3, index 1.4682 at 1550 nm)
//   2  Sellmeier (lambda0 1310 nm, S0 101.0 s/m^3, index 1.476 at 1300 nm)
//   3  Sellmeier (lambda0 1343 nm, S0 97.0 s/m^3, index 1.491 at 1300 nm)
inline constexpr std::uint16_t kPresetGeneric = 0;
inline constexpr std::uint16_t kPresetSingleMode = 1;
inline constexpr std::uint16_t kPresetCount = 4;

class DispersionFitter {
public:
    // Builds both models, makes the Sellmeier model current and selects preset 1.
    DispersionFitter() noexcept;
    DispersionFitter(const DispersionFitter&) = delete;
    DispersionFitter& operator=(const DispersionFitter&) = delete;

    // Selects a preset's model and gives it the preset's parameters: kStatusOk, or
    // kStatusBadSetting for a number other than 0 to 3 (nothing is changed then).
    Status SelectFiberPreset(std::uint16_t preset) noexcept;

    // Makes a model current by kind: 1 constant delay, 2 Sellmeier, 0 and 3 none
    // (GetModel then returns null); kStatusBadSetting for any other kind, which changes
    // nothing. The model keeps the parameters it has.
    Status SelectModel(std::uint16_t kind) noexcept;

    // The current model (owned by the fitter), or null when none is selected.
    DispersionModel* GetModel() noexcept { return m_current; }
    const DispersionModel* GetModel() const noexcept { return m_current; }

private:
    // The preset's wavelength range (m); kept with the preset, consulted by no operation.
    float m_rangeMin = 0.0f;
    float m_rangeMax = 0.0f;
    FitResult m_parameters;
    std::uint16_t m_preset = 0;
    std::uint16_t m_modelKind = 0;
    DispersionModel* m_current = nullptr;
    ConstantDelayModel m_constantDelayModel;
    SellmeierModel m_sellmeierModel;
};

}  // namespace dispersion
