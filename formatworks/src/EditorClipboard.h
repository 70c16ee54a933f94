// The clipboard editor: puts a cable on the clipboard as text. Its rendering is not built yet:
// every member answers E_NOTIMPL. It takes part in the central event log from its creation to
// its release.
#pragma once

#include "EditorStub.h"
#include "errorhandling/EventLogHook.h"

namespace formatworks {

class CEditorClipboard : public CEditorStub,
                         public com::DispatchImpl<IEditorClipboard>,
                         public com::SupportErrorInfoImpl<IEditorClipboard, IEditor> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEditorClipboard>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IDispatch, IEditor>, com::Iface<IEditor>, com::Iface<ILanguage>,
                                         com::Iface<IUnitUse>>;

    HRESULT FinalConstruct() {
        XCREATE_LOG(m_eventLog);
        return S_OK;
    }
    void FinalRelease() { XRELEASE_LOG(m_eventLog); }

private:
    QuorvelError::EventLogUse m_eventLog;
};

}  // namespace formatworks
