// The descriptive texts of one cable: identification, manufacturer, type, bar code, the
// locations of both ends, a comment and two custom title/field pairs.
//
// A put keeps the text up to its first NUL character (a null text is kept as empty); a get hands
// out the stored text after a round trip through the system's ANSI code page. Save writes
// "ObjVersion" and every text that is not empty; Load reads the same tags, each with the stored
// text as its default, so an absent tag leaves the text exactly as it was.
#pragma once

#include "ResultsObject.h"
#include "com/bstr.h"
#include "com/dispatch.h"
#include "tallyworks/tallyworks.h"

namespace tallyworks {

class CCableInformation : public ResultsObject,
                          public com::DispatchImpl<ICableInformation>,
                          public com::SupportErrorInfoImpl<ICableInformation> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ICableInformation>, com::Iface<IDispatch, ICableInformation>,
                                         com::Iface<ISupportErrorInfo>>;

    static constexpr LONG LAST_OBJVERSION = 1;

    CCableInformation();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_CustomTitle1(BSTR* pVal) override { return GetText(m_bstrCustomTitle1, pVal); }
    HRESULT put_CustomTitle1(BSTR newVal) override { return PutText(m_bstrCustomTitle1, newVal); }
    HRESULT get_CustomTitle2(BSTR* pVal) override { return GetText(m_bstrCustomTitle2, pVal); }
    HRESULT put_CustomTitle2(BSTR newVal) override { return PutText(m_bstrCustomTitle2, newVal); }
    HRESULT get_CustomField1(BSTR* pVal) override { return GetText(m_bstrCustomField1, pVal); }
    HRESULT put_CustomField1(BSTR newVal) override { return PutText(m_bstrCustomField1, newVal); }
    HRESULT get_CustomField2(BSTR* pVal) override { return GetText(m_bstrCustomField2, pVal); }
    HRESULT put_CustomField2(BSTR newVal) override { return PutText(m_bstrCustomField2, newVal); }
    HRESULT get_CableMfg(BSTR* pVal) override { return GetText(m_bstrCableMfg, pVal); }
    HRESULT put_CableMfg(BSTR newVal) override { return PutText(m_bstrCableMfg, newVal); }
    HRESULT get_CableType(BSTR* pVal) override { return GetText(m_bstrType, pVal); }
    HRESULT put_CableType(BSTR newVal) override { return PutText(m_bstrType, newVal); }
    HRESULT get_CodeBar(BSTR* pVal) override { return GetText(m_bstrCodeBar, pVal); }
    HRESULT put_CodeBar(BSTR newVal) override { return PutText(m_bstrCodeBar, newVal); }
    HRESULT get_CableId(BSTR* pVal) override { return GetText(m_bstrCableId, pVal); }
    HRESULT put_CableId(BSTR newVal) override { return PutText(m_bstrCableId, newVal); }
    HRESULT get_Comment(BSTR* pVal) override { return GetText(m_bstrComment, pVal); }
    HRESULT put_Comment(BSTR newVal) override { return PutText(m_bstrComment, newVal); }
    HRESULT get_LocationA(BSTR* pVal) override { return GetText(m_bstrLocationA, pVal); }
    HRESULT put_LocationA(BSTR newVal) override { return PutText(m_bstrLocationA, newVal); }
    HRESULT get_LocationB(BSTR* pVal) override { return GetText(m_bstrLocationB, pVal); }
    HRESULT put_LocationB(BSTR newVal) override { return PutText(m_bstrLocationB, newVal); }

    HRESULT Save(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Load(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Clear() override;
    HRESULT Copy(ICableInformation* pICableInformation) override;
    HRESULT IsModified(VARIANT_BOOL* pVal) override;
    HRESULT Clone(ICableInformation** ppICableInformationClone) override;

private:
    // One text: its tag in the file, its field and the getter Copy reads from a source.
    struct TextField {
        const char16_t* tag;
        com::Bstr CCableInformation::*field;
        HRESULT (ICableInformation::*get)(BSTR*);
    };
    static const TextField kTexts[11];

    HRESULT GetText(const com::Bstr& field, BSTR* out);
    HRESULT PutText(com::Bstr& field, BSTR value);

    com::Bstr m_bstrCustomTitle1;
    com::Bstr m_bstrCustomField1;
    com::Bstr m_bstrCustomTitle2;
    com::Bstr m_bstrCustomField2;
    com::Bstr m_bstrComment;
    com::Bstr m_bstrCodeBar;
    com::Bstr m_bstrType;
    com::Bstr m_bstrCableMfg;
    com::Bstr m_bstrLocationA;
    com::Bstr m_bstrLocationB;
    com::Bstr m_bstrCableId;
};

}  // namespace tallyworks
