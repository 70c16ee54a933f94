// The legacy-file reader: a cable built from a 7716 file through the legacy file manager.
// It takes part in the central event log from its creation to its release.
#pragma once

#include "Reader.h"
#include "errorhandling/EventLogHook.h"

namespace formatworks {

class CReader7716 : public CReader,
                    public com::DispatchImpl<IReader7716>,
                    public com::SupportErrorInfoImpl<IReader7716, IReader> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IReader7716>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IConnectionPointContainer>, com::Iface<IDispatch, IReader>,
                                         com::Iface<IReader>>;

    HRESULT FinalConstruct();
    void FinalRelease();

protected:
    void ReadSource(ICable* work) override;
    void ReadInto(ICable* fresh) override;

private:
    QuorvelError::EventLogUse m_eventLog;
};

}  // namespace formatworks
