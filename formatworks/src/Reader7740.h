// The results-file reader: a 7740 results file read by Tallyworks' TesselBypass under the root
// key "OLTS7740". It parses nothing itself. Each read uses a fresh TesselBypass, released when
// the read ends, so the file lock it takes never outlasts a Read or a conversion. It takes no
// part in the central event log.
#pragma once

#include "Reader.h"

namespace formatworks {

class CReader7740 : public CReader,
                    public com::DispatchImpl<IReader7740>,
                    public com::SupportErrorInfoImpl<IReader7740, IReader> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IReader7740>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IConnectionPointContainer>, com::Iface<IDispatch, IReader>,
                                         com::Iface<IReader>>;

    HRESULT FinalConstruct() { return ConstructReader(EventLogPart::None); }
    void FinalRelease() { ReleaseReader(); }

protected:
    // Empties the work cable, then reads the file into it.
    void ReadSource(ICable* work) override;
    void ReadInto(ICable* fresh) override;

private:
    void ReadFile(ICable* cable);
};

}  // namespace formatworks
