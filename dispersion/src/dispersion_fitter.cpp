/*
 * Turns a preset number into a configured model. The preset's table row is copied into the
 * fitter's parameter block, its kind points m_current at one of the two models inside the fitter,
 * and that model then receives the block.
 */
#include "dispersion/dispersion_fitter.h"

namespace dispersion {

namespace {

struct Preset {
    std::uint16_t modelKind;
    float rangeMin, rangeMax;
    float refWavelength, refIOR, lambda0, slope0, cdWavelength, refChromaticDisp;
};

// Each value is the single-precision number nearest to the decimal written.
constexpr Preset kPresets[kPresetCount] = {
    {kModelKindConstantDelay, 7.5e-7f, 1.45e-6f, 1.3e-6f, 1.476f, 0.0f, 0.0f, 0.0f, 0.0f},
    {kModelKindSellmeier, 1.2e-6f, 1.625e-6f, 1.55e-6f, 1.4682f, 1.313e-6f, 86.0f, 1.55e-6f, 0.0f},
    {kModelKindSellmeier, 7.5e-7f, 1.45e-6f, 1.3e-6f, 1.476f, 1.31e-6f, 101.0f, 1.3e-6f, 0.0f},
    {kModelKindSellmeier, 7.5e-7f, 1.45e-6f, 1.3e-6f, 1.491f, 1.343e-6f, 97.0f, 1.3e-6f, 0.0f},
};

}  // namespace

DispersionFitter::DispersionFitter() noexcept {
    m_current = &m_sellmeierModel;
    m_modelKind = kModelKindSellmeier;
    // The status can be ignored: preset 1 is in the table and names an existing model.
    SelectFiberPreset(kPresetSingleMode);
}

Status DispersionFitter::SelectFiberPreset(std::uint16_t preset) noexcept {
    if (preset >= kPresetCount)
        return kStatusBadSetting;
    const Preset& p = kPresets[preset];
    m_preset = preset;
    m_rangeMin = p.rangeMin;
    m_rangeMax = p.rangeMax;
    // The three uncertainty fields keep their values.
    m_parameters.RefWavelength = p.refWavelength;
    m_parameters.RefIOR = p.refIOR;
    m_parameters.Lambda0 = p.lambda0;
    m_parameters.Slope0 = p.slope0;
    m_parameters.CDWavelength = p.cdWavelength;
    m_parameters.RefChromaticDisp = p.refChromaticDisp;
    // Must come before SetParameters, so that the block reaches the newly chosen model; the other
    // model keeps its own.
    SelectModel(p.modelKind);
    // Null only for a row of kind 0 or 3, which the table does not have.
    if (!m_current)
        return kStatusBadSetting;
    m_current->SetParameters(m_parameters);
    return kStatusOk;
}

Status DispersionFitter::SelectModel(std::uint16_t kind) noexcept {
    switch (kind) {
    case kModelKindBase:
    case 3:
        m_current = nullptr;
        break;
    case kModelKindConstantDelay:
        m_current = &m_constantDelayModel;
        break;
    case kModelKindSellmeier:
        m_current = &m_sellmeierModel;
        break;
    default:
        // Returns before m_modelKind is written, so kind and pointer still agree.
        return kStatusBadSetting;
    }
    m_modelKind = kind;
    return kStatusOk;
}

}  // namespace dispersion
