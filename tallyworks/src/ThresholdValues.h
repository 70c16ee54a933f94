// The pass/fail limits of one test wavelength, an element of a threshold set: wavelength (m),
// power limit (W, the lowest power that passes), ORL limit (linear, the highest ratio that
// passes), insertion-loss limit (linear transmission, the lowest ratio that passes) and a
// referenced-power value. Values are stored as given, bit for bit.
#pragma once

#include "ResultsObject.h"
#include "com/dispatch.h"
#include "tallyworks/tallyworks.h"

namespace tallyworks {

class CThresholdValues : public ResultsObject,
                         public com::DispatchImpl<IThresholdValues2>,
                         public com::SupportErrorInfoImpl<IThresholdValues> {
public:
    using Interfaces =
        com::InterfaceMap<com::Iface<IThresholdValues>, com::Iface<IDispatch, IThresholdValues2>,
                          com::Iface<ISupportErrorInfo>, com::Iface<IThresholdValues2>>;

    static constexpr LONG LAST_OBJVERSION = 2;

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_Power(DOUBLE* pVal) override { return GetValue(m_dPower, pVal); }
    HRESULT put_Power(DOUBLE newVal) override { return PutValue(m_dPower, newVal); }
    HRESULT get_Orl(DOUBLE* pVal) override { return GetValue(m_dOrl, pVal); }
    HRESULT put_Orl(DOUBLE newVal) override { return PutValue(m_dOrl, newVal); }
    HRESULT get_InsertionLoss(DOUBLE* pVal) override { return GetValue(m_dInsertionLoss, pVal); }
    HRESULT put_InsertionLoss(DOUBLE newVal) override { return PutValue(m_dInsertionLoss, newVal); }
    HRESULT get_Wavelength(DOUBLE* pVal) override { return GetValue(m_dWavelength, pVal); }
    HRESULT put_Wavelength(DOUBLE newVal) override { return PutValue(m_dWavelength, newVal); }
    HRESULT Save(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Load(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Clone(IThresholdValues** ppIThresholdValuesClone) override;
    HRESULT Copy(IThresholdValues* pIThresholdValuesCopy) override;
    HRESULT Clear() override;
    HRESULT IsModified(VARIANT_BOOL* pVal) override;
    HRESULT get_ReferencedPower(DOUBLE* pVal) override { return GetValue(m_dReferncePower, pVal); }
    HRESULT put_ReferencedPower(DOUBLE newVal) override { return PutValue(m_dReferncePower, newVal); }

private:
    HRESULT GetValue(const double& field, DOUBLE* out);
    HRESULT PutValue(double& field, DOUBLE value);

    double m_dWavelength = 0.0;
    double m_dInsertionLoss = 0.0;
    double m_dOrl = 0.0;
    double m_dPower = 0.0;
    double m_dReferncePower = 1e-5;
};

}  // namespace tallyworks
