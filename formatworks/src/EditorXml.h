// The XML report editor. Its report is not built yet: every member answers E_NOTIMPL. It
// answers ILanguage and IUnitUse besides its own interfaces, and takes no part in the central
// event log.
#pragma once

#include "EditorStub.h"

namespace formatworks {

class CEditorXml : public CEditorStub,
                   public com::DispatchImpl<IEditorXml>,
                   public com::SupportErrorInfoImpl<IEditorXml, IEditor> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEditorXml>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IDispatch, IEditor>, com::Iface<IEditor>, com::Iface<ILanguage>,
                                         com::Iface<IUnitUse>>;

#define XML_PROPERTY_STUB(name, type)                              \
    HRESULT get_##name(type*) override { return E_NOTIMPL; }      \
    HRESULT put_##name(type) override { return E_NOTIMPL; }
    XML_PROPERTY_STUB(JobInformation, VARIANT_BOOL)
    XML_PROPERTY_STUB(CableInformation, VARIANT_BOOL)
    XML_PROPERTY_STUB(Thresholds, VARIANT_BOOL)
    XML_PROPERTY_STUB(FiberInformation, VARIANT_BOOL)
    XML_PROPERTY_STUB(OrlResults, VARIANT_BOOL)
    XML_PROPERTY_STUB(BisweepResults, VARIANT_BOOL)
    XML_PROPERTY_STUB(LossResults, VARIANT_BOOL)
    XML_PROPERTY_STUB(PowerResults, VARIANT_BOOL)
    XML_PROPERTY_STUB(ReportName, BSTR)
    XML_PROPERTY_STUB(LogoRelativePathAndFileName, BSTR)
    XML_PROPERTY_STUB(LegalCopyright, BSTR)
    XML_PROPERTY_STUB(SystemInformation, VARIANT_BOOL)
    XML_PROPERTY_STUB(Logo, VARIANT_BOOL)
    XML_PROPERTY_STUB(StyleSheetRelativePathAndFileName, BSTR)
    XML_PROPERTY_STUB(FiberComment, VARIANT_BOOL)
    XML_PROPERTY_STUB(Reference, VARIANT_BOOL)
#undef XML_PROPERTY_STUB
};

}  // namespace formatworks
