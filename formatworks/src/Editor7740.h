// The results-file editor: writes a cable as a 7740 results file through Tallyworks'
// TesselBypass under the root key "OLTS7740". Each Edit uses a fresh TesselBypass, released at
// its end, so no file stays locked after Edit returns. It takes part in the central event log
// from its creation to its release.
#pragma once

#include "FileEditor.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "errorhandling/EventLogHook.h"
#include "formatworks/formatworks.h"

namespace formatworks {

class CEditor7740 : public com::ObjectRoot,
                    public com::DispatchImpl<IEditor7740>,
                    public CFileEditor,
                    public com::SupportErrorInfoImpl<IEditor7740, IEditor> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEditor7740>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IDispatch, IEditor>, com::Iface<IEditor>>;

    CEditor7740() : CFileEditor(this) {}
    HRESULT FinalConstruct();
    void FinalRelease();

    // IEditor (the names are CFileEditor's): writes the results file at Directory + FileName.
    HRESULT Edit(ICable* pICable) override;

    // IEditor7740 (no storage, no lock)
    HRESULT get_ExportJob(VARIANT_BOOL* pVal) override;
    HRESULT put_ExportJob(VARIANT_BOOL newVal) override;

private:
    QuorvelError::EventLogUse m_eventLog;
};

}  // namespace formatworks
