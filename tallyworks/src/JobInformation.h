// The job header of a cable document: who tested for whom and why, the units and operators at
// both ends, when the test began, and two free title/field pairs.
//
// Texts are kept exactly as given up to their first NUL character and handed out as plain
// copies. Save writes "ObjVersion", "TestDate" and every text that is not empty; Load reads the
// same tags, each with the object's current value as default.
#pragma once

#include "ResultsObject.h"
#include "com/bstr.h"
#include "com/dispatch.h"
#include "tallyworks/tallyworks.h"

namespace tallyworks {

class CJobInformation : public ResultsObject,
                        public com::DispatchImpl<IJobInformation>,
                        public com::SupportErrorInfoImpl<IJobInformation> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IJobInformation>, com::Iface<IDispatch, IJobInformation>,
                                         com::Iface<ISupportErrorInfo>>;

    static constexpr LONG LAST_OBJVERSION = 1;

    CJobInformation();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_JobId(BSTR* pVal) override { return GetText(m_bstrJobId, pVal); }
    HRESULT put_JobId(BSTR newVal) override { return PutText(m_bstrJobId, newVal); }
    HRESULT get_TestDate(DATE* pVal) override;
    HRESULT put_TestDate(DATE newVal) override;
    HRESULT get_Contractor(BSTR* pVal) override { return GetText(m_bstrContractor, pVal); }
    HRESULT put_Contractor(BSTR newVal) override { return PutText(m_bstrContractor, newVal); }
    HRESULT get_Customer(BSTR* pVal) override { return GetText(m_bstrCustomer, pVal); }
    HRESULT put_Customer(BSTR newVal) override { return PutText(m_bstrCustomer, newVal); }
    HRESULT get_Reason(BSTR* pVal) override { return GetText(m_bstrReason, pVal); }
    HRESULT put_Reason(BSTR newVal) override { return PutText(m_bstrReason, newVal); }
    HRESULT get_OperatorA(BSTR* pVal) override { return GetText(m_bstrOperatorA, pVal); }
    HRESULT put_OperatorA(BSTR newVal) override { return PutText(m_bstrOperatorA, newVal); }
    HRESULT get_OperatorB(BSTR* pVal) override { return GetText(m_bstrOperatorB, pVal); }
    HRESULT put_OperatorB(BSTR newVal) override { return PutText(m_bstrOperatorB, newVal); }
    HRESULT get_UnitA(BSTR* pVal) override { return GetText(m_bstrUnitA, pVal); }
    HRESULT put_UnitA(BSTR newVal) override { return PutText(m_bstrUnitA, newVal); }
    HRESULT get_UnitB(BSTR* pVal) override { return GetText(m_bstrUnitB, pVal); }
    HRESULT put_UnitB(BSTR newVal) override { return PutText(m_bstrUnitB, newVal); }
    HRESULT get_SerialNumberA(BSTR* pVal) override { return GetText(m_bstrSerialNumberA, pVal); }
    HRESULT put_SerialNumberA(BSTR newVal) override { return PutText(m_bstrSerialNumberA, newVal); }
    HRESULT get_SerialNumberB(BSTR* pVal) override { return GetText(m_bstrSerialNumberB, pVal); }
    HRESULT put_SerialNumberB(BSTR newVal) override { return PutText(m_bstrSerialNumberB, newVal); }
    HRESULT get_CustomTitle3(BSTR* pVal) override { return GetText(m_bstrCustomTitle3, pVal); }
    HRESULT put_CustomTitle3(BSTR newVal) override { return PutText(m_bstrCustomTitle3, newVal); }
    HRESULT get_CustomTitle4(BSTR* pVal) override { return GetText(m_bstrCustomTitle4, pVal); }
    HRESULT put_CustomTitle4(BSTR newVal) override { return PutText(m_bstrCustomTitle4, newVal); }
    HRESULT get_CustomField3(BSTR* pVal) override { return GetText(m_bstrCustomField3, pVal); }
    HRESULT put_CustomField3(BSTR newVal) override { return PutText(m_bstrCustomField3, newVal); }
    HRESULT get_CustomField4(BSTR* pVal) override { return GetText(m_bstrCustomField4, pVal); }
    HRESULT put_CustomField4(BSTR newVal) override { return PutText(m_bstrCustomField4, newVal); }

    HRESULT Save(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Load(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Clear() override;
    HRESULT Copy(IJobInformation* pIJobInfo) override;
    HRESULT IsModified(VARIANT_BOOL* pVal) override;
    HRESULT Clone(IJobInformation** ppIJobInfoClone) override;

private:
    // One text of the file: its tag, its field and the getter that Copy reads from a source.
    struct TextField {
        const char16_t* tag;
        com::Bstr CJobInformation::*field;
        HRESULT (IJobInformation::*get)(BSTR*);
    };
    static const TextField kTexts[14];

    HRESULT GetText(const com::Bstr& field, BSTR* out);
    HRESULT PutText(com::Bstr& field, BSTR value);

    com::Bstr m_bstrCustomTitle3;
    com::Bstr m_bstrCustomField3;
    com::Bstr m_bstrCustomTitle4;
    com::Bstr m_bstrCustomField4;
    com::Bstr m_bstrReason;
    com::Bstr m_bstrCustomer;
    com::Bstr m_bstrContractor;
    com::Bstr m_bstrJobId;
    CDateTime m_testDate;
    com::Bstr m_bstrSerialNumberA;
    com::Bstr m_bstrUnitA;
    com::Bstr m_bstrOperatorA;
    com::Bstr m_bstrSerialNumberB;
    com::Bstr m_bstrUnitB;
    com::Bstr m_bstrOperatorB;
};

}  // namespace tallyworks
