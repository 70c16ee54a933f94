// The constant-delay model: one group delay per metre at every wavelength, from the group
// index of its parameters. It has no dispersion and nothing to fit.
#include "dispersion/dispersion_model.h"

namespace dispersion {

ConstantDelayModel::ConstantDelayModel() noexcept : DispersionModel(kModelKindConstantDelay) {}

void ConstantDelayModel::SetParameters(const FitResult& parameters) noexcept {
    DispersionModel::SetParameters(parameters);
    m_delayOffset = m_result.RefIOR / kSpeedOfLight;
}

Status ConstantDelayModel::Compute() noexcept {
    m_result.Lambda0 = 0.0f;
    m_result.Slope0 = 0.0f;
    return kStatusOk;
}

double ConstantDelayModel::DispersionAt(float) const noexcept { return 0.0; }

double ConstantDelayModel::DispersionUncertaintyAt(float) const noexcept { return 0.0; }

float ConstantDelayModel::DelayAt(float wavelength) const noexcept {
    return m_parametersSet && wavelength > 0.0f ? m_delayOffset : kNoDelay;
}

void ConstantDelayModel::PrepareData() noexcept {}

}  // namespace dispersion
