// The fibre of one cable: its type (EFiberType), a detail and its index of refraction.
//
// A new object has the index 1.0; Clear and a Load without the "IOR" tag give 1.5, so the
// constructor's value lasts only until the first Clear or Load.
#pragma once

#include "ResultsObject.h"
#include "com/dispatch.h"
#include "tallyworks/tallyworks.h"

namespace tallyworks {

class CFiberInformation : public ResultsObject,
                          public com::DispatchImpl<IFiberInformation>,
                          public com::SupportErrorInfoImpl<IFiberInformation> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IFiberInformation>, com::Iface<IDispatch, IFiberInformation>,
                                         com::Iface<ISupportErrorInfo>>;

    static constexpr LONG LAST_OBJVERSION = 1;
    static constexpr double kConstructedIor = 1.0;
    static constexpr double kDefaultIor = 1.5;   // after Clear, and when a file has none

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_Type(LONG* pVal) override;
    HRESULT put_Type(LONG newVal) override;
    HRESULT get_Detail(LONG* pVal) override;
    HRESULT put_Detail(LONG newVal) override;
    HRESULT get_Ior(DOUBLE* pVal) override;
    HRESULT put_Ior(DOUBLE newVal) override;
    HRESULT Save(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Load(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Clear() override;
    HRESULT Copy(IFiberInformation* pIFiberInformation) override;
    HRESULT IsModified(VARIANT_BOOL* pVal) override;
    HRESULT Clone(IFiberInformation** ppIFiberInformationClone) override;

private:
    double m_dIor = kConstructedIor;
    LONG m_lFiberDetail = 0;
    LONG m_lFiberType = 0;
};

}  // namespace tallyworks
