// A threshold set: pass/fail limits per wavelength (ThresholdValues elements, created by class
// identifier), a title, a key kept in memory only and the per-length flag of its
// insertion-loss limits. The validations judge one measured value against the elements within
// 1 nm of its wavelength.
//
// Every member holds the object lock, the collection members and the validations included:
// another thread may change the collection at any moment, and a read of it without the lock
// could see it half changed. Locks are taken set first, element second; elements never call
// their set. Copy reads its source set before it takes its own lock.
#pragma once

#include <functional>
#include <vector>

#include "ResultsObject.h"
#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/ptr.h"
#include "tallyworks/tallyworks.h"

namespace tallyworks {

class CThreshold : public ResultsObject,
                   public com::DispatchImpl<IThreshold2>,
                   public com::SupportErrorInfoImpl<IThreshold> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IThreshold>, com::Iface<IDispatch, IThreshold2>,
                                         com::Iface<ISupportErrorInfo>, com::Iface<IThreshold2>>;

    static constexpr LONG LAST_OBJVERSION = 1;
    // The largest "ThresholdQuantity" a file may hold (far beyond any instrument's wavelengths);
    // a larger or negative count marks a damaged file.
    static constexpr LONG kMaxThresholdQuantity = 10000;

    CThreshold();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get__NewEnum(IUnknown** ppUnk) override;
    HRESULT get_Item(LONG n, IThresholdValues** ppIThresholdValues) override;
    HRESULT get_Count(LONG* pnCount) override;
    HRESULT get_Title(BSTR* pVal) override;
    HRESULT put_Title(BSTR newVal) override;
    HRESULT get_Key(BSTR* pVal) override;
    HRESULT put_Key(BSTR newVal) override;
    HRESULT Save(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Load(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Clear() override;
    HRESULT Copy(IThreshold* pIThreshold) override;
    HRESULT IsModified(VARIANT_BOOL* pVal) override;
    HRESULT Clone(IThreshold** ppIThresholdClone) override;
    HRESULT NewWavelengthThreshold(IThresholdValues** ppIThresholdValues) override;
    HRESULT RemoveWavelengthThreshold(LONG lPosition) override;
    HRESULT AddWavelengthThreshold(IThresholdValues* pIThresholdValues) override;
    HRESULT SortByWavelength() override;
    HRESULT ValidateOrl(DOUBLE Wavelength, DOUBLE orlValue, VARIANT_BOOL* pass) override;
    HRESULT ValidateInsertionLoss(DOUBLE Wavelength, DOUBLE ilValue, VARIANT_BOOL* pass) override;
    HRESULT ValidatePower(DOUBLE Wavelength, DOUBLE powerValue, VARIANT_BOOL* pass) override;
    HRESULT ValidateInsertionLossPerLength(DOUBLE Wavelength, DOUBLE ilValue, DOUBLE DistanceInMeter,
                                           VARIANT_BOOL* pass) override;
    HRESULT get_ThresholdPerLength(VARIANT_BOOL* pVal) override;
    HRESULT put_ThresholdPerLength(VARIANT_BOOL newVal) override;
    HRESULT ValidateReferencedPower(DOUBLE Wavelength, DOUBLE Power, VARIANT_BOOL* pass) override;

private:
    using Element = com::ComPtr<IThresholdValues>;

    // Makes the collection exactly `count` elements long: surplus elements are released,
    // missing ones created and appended. A creation failure changes nothing and is returned.
    HRESULT ResizeWavelengthThresholds(std::size_t count);
    // A new element, created by class identifier.
    static HRESULT CreateElement(Element& out);
    // The validation scheme: pass unless an element within 1 nm of the wavelength fails;
    // `fails` reads the element's limit and judges the measured value.
    HRESULT Validate(double wavelength, VARIANT_BOOL* pass, const std::function<bool(IThresholdValues*)>& fails);

    std::vector<Element> m_coll;
    com::Bstr m_bstrTitle;
    com::Bstr m_bstrKey;
    VARIANT_BOOL m_bThresholdPerLength = VARIANT_FALSE;
};

}  // namespace tallyworks
