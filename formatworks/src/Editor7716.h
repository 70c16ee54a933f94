// The legacy-format editor: it keeps a file name and a folder (as narrow texts in the system's
// ANSI code page) but writes nothing: Edit answers E_NOTIMPL. It takes part in the central
// event log from its creation to its release.
#pragma once

#include <string>

#include "com/dispatch.h"
#include "com/object.h"
#include "errorhandling/EventLogHook.h"
#include "formatworks/formatworks.h"

namespace formatworks {

class CEditor7716 : public com::ObjectRoot,
                    public com::DispatchImpl<IEditor7716>,
                    public com::DispatchImpl<IEditor>,
                    public com::SupportErrorInfoImpl<IEditor7716, IEditor> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEditor7716>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IDispatch, IEditor>, com::Iface<IEditor>>;

    HRESULT FinalConstruct();
    void FinalRelease();

    // IEditor
    HRESULT get_FileName(BSTR* pVal) override;
    HRESULT put_FileName(BSTR newVal) override;
    HRESULT put_EditSection(LONG newVal) override;     // E_NOTIMPL, no lock
    HRESULT put_Directory(BSTR newVal) override;
    HRESULT Edit(ICable* pICable) override;            // E_NOTIMPL; the cable is not touched

private:
    std::string m_fileName;    // ANSI code page
    std::string m_directory;   // ANSI code page
    QuorvelError::EventLogUse m_eventLog;
};

}  // namespace formatworks
