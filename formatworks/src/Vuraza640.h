// The handheld reader: cables stored in the 640 handheld, read through the instrument driver
// (class Probedrive, created from kProbedriveClassIdText). Its IDispatch is the face of
// IVuraza640. It takes part in the central event log from its creation to its release.
//
// The driver side (Connect, the cable list, reading a stored cable) is not built yet: the
// IVuraza640 members and the reading steps answer E_NOTIMPL.
#pragma once

#include "Reader.h"

namespace formatworks {

class CVuraza640 : public CReader,
                   public com::DispatchImpl<IVuraza640>,
                   public com::SupportErrorInfoImpl<IVuraza640, IReader> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IVuraza640>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IConnectionPointContainer>, com::Iface<IDispatch, IVuraza640>,
                                         com::Iface<IReader>>;

    HRESULT FinalConstruct() { return ConstructReader(EventLogPart::Taken); }
    void FinalRelease() { ReleaseReader(); }

    // IVuraza640
    HRESULT Connect(BSTR parameters) override;
    HRESULT ReadInfo(LONG* numberOfCable) override;
    HRESULT ReadCableInfo(SAFEARRAY** CableKey, SAFEARRAY** CableID, SAFEARRAY** NumberOfFiber) override;

protected:
    void ReadSource(ICable* work) override;
    void ReadInto(ICable* fresh) override;
    // The client's cable is emptied before the reader lets go of it.
    void BeforeDroppingGivenCable(ICable* given) override;
};

}  // namespace formatworks
