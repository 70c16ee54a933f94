// The legacy-file reader: a cable built from a 7716 file through the legacy file manager.
// It takes part in the central event log from its creation to its release.
#pragma once

#include "Reader.h"

namespace formatworks {

class CReader7716 : public CReader,
                    public com::DispatchImpl<IReader7716>,
                    public com::SupportErrorInfoImpl<IReader7716, IReader> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IReader7716>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IConnectionPointContainer>, com::Iface<IDispatch, IReader>,
                                         com::Iface<IReader>>;

    HRESULT FinalConstruct() { return ConstructReader(EventLogPart::Taken); }
    void FinalRelease() { ReleaseReader(); }

protected:
    void ReadSource(ICable* work) override;
    void ReadInto(ICable* fresh) override;
};

}  // namespace formatworks
