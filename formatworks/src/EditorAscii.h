// The delimited-text editor: writes a cable as a text file. Its rendering is not built yet:
// every member answers E_NOTIMPL. It takes part in the central event log from its creation to
// its release.
#pragma once

#include "EditorStub.h"
#include "errorhandling/EventLogHook.h"

namespace formatworks {

class CEditorAscii : public CEditorStub,
                     public com::DispatchImpl<IEditorAscii>,
                     public com::SupportErrorInfoImpl<IEditorAscii, IEditor> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEditorAscii>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IDispatch, IEditor>, com::Iface<IEditor>, com::Iface<ILanguage>,
                                         com::Iface<IUnitUse>>;

    HRESULT FinalConstruct() {
        XCREATE_LOG(m_eventLog);
        return S_OK;
    }
    void FinalRelease() { XRELEASE_LOG(m_eventLog); }

    // IEditorAscii
    HRESULT put_Separator(BSTR) override { return E_NOTIMPL; }

private:
    QuorvelError::EventLogUse m_eventLog;
};

}  // namespace formatworks
