// The results-file editor: writes a cable as a 7740 results file through Tallyworks'
// TesselBypass under the root key "OLTS7740". Each Edit uses a fresh TesselBypass, released at
// its end, so no file stays locked after Edit returns. It takes part in the central event log
// from its creation to its release.
#pragma once

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "errorhandling/EventLogHook.h"
#include "formatworks/formatworks.h"

namespace formatworks {

class CEditor7740 : public com::ObjectRoot,
                    public com::DispatchImpl<IEditor7740>,
                    public com::DispatchImpl<IEditor>,
                    public com::SupportErrorInfoImpl<IEditor7740, IEditor> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEditor7740>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IDispatch, IEditor>, com::Iface<IEditor>>;

    HRESULT FinalConstruct();
    void FinalRelease();

    // IEditor
    HRESULT get_FileName(BSTR* pVal) override;
    HRESULT put_FileName(BSTR newVal) override;
    HRESULT put_EditSection(LONG newVal) override;     // E_NOTIMPL, no lock
    HRESULT put_Directory(BSTR newVal) override;
    // Writes the file Directory + FileName (joined as they are: no separator is put between).
    HRESULT Edit(ICable* pICable) override;

    // IEditor7740 (no storage, no lock)
    HRESULT get_ExportJob(VARIANT_BOOL* pVal) override;
    HRESULT put_ExportJob(VARIANT_BOOL newVal) override;

private:
    com::Bstr m_fileName;
    com::Bstr m_directory;
    QuorvelError::EventLogUse m_eventLog;
};

}  // namespace formatworks
