// The handheld reader: the cables stored in the 640 handheld, read through the instrument
// driver (class Probedrive, created from kProbedriveClassIdText). Its IDispatch is the face of
// IVuraza640. It takes part in the central event log from its creation to its release.
//
// A client connects (Connect: a new driver, subscribed to its events, initialised with the
// client's text), waits for ConnectionCompleted, reads the tables (ReadInfo), the list of the
// stored cables (ReadCableInfo), then reads the cables it picks by key (put_FileName with the
// key's decimal text, then Read or a conversion).
//
// Driver failures reach the client as E_UNEXPECTED (their own code goes to the failure trace).
// A key that names no present cable of the last cable list fails with E_INVALIDARG, and a read
// that fails hands out nothing: a fibre of the handheld is never dropped in silence.
//
// Threads. Every member holds the reader's lock. ConnectionCompleted is raised on the thread on
// which the driver raises InitCompleted (its worker; with "Sync", the caller's thread inside
// Connect), with no lock of the reader held; the subscriber keeps the reader alive meanwhile.
// The release unsubscribes before it lets go of the driver, so the driver holds no reference
// to anything of a released reader and nothing reaches it afterwards.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "HandheldFiber.h"
#include "HandheldTables.h"
#include "ProbedriveSubscriber.h"
#include "Reader.h"
#include "probedrive/probedrive.h"

namespace formatworks {

class CVuraza640 : public CReader,
                   public com::DispatchImpl<IVuraza640>,
                   public com::SupportErrorInfoImpl<IVuraza640, IReader>,
                   public CConnectionNotify {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IVuraza640>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IConnectionPointContainer>, com::Iface<IDispatch, IVuraza640>,
                                         com::Iface<IReader>>;

    HRESULT FinalConstruct() { return ConstructReader(EventLogPart::Taken); }
    void FinalRelease();

    // IVuraza640
    HRESULT Connect(BSTR parameters) override;
    HRESULT ReadInfo(LONG* numberOfCable) override;
    HRESULT ReadCableInfo(SAFEARRAY** CableKey, SAFEARRAY** CableID, SAFEARRAY** NumberOfFiber) override;

    // CConnectionNotify
    void NotifyConnectionCompleted(LONG hr) override;

protected:
    // Empties the work cable, then builds it from the stored cable that the file name names.
    void ReadSource(ICable* work) override;
    void ReadInto(ICable* fresh) override;
    // The client's cable is emptied before the reader lets go of it.
    void BeforeDroppingGivenCable(ICable* given) override;

private:
    // One present cable of the last ReadCableInfo.
    struct CableListEntry {
        LONG Index;   // in the handheld's cable table
        std::u16string Id;
        LONG Key;
        LONG NumberOfFibers;
    };

    // Unsubscribes from the driver and lets go of it, then empties the tables, which described
    // the handheld behind it.
    void ReleaseDriver();
    IResults* RequireResults() const;
    // Reads a table anew: its size, then its status blocks.
    void ReadStatusTable(HRESULT (IResults::*count)(LONG*), HRESULT (IResults::*block)(LONG, SAFEARRAY**),
                         handheld::StatusTable& table);
    // The key the file name names; E_UNEXPECTED for a name never set.
    LONG CableKeyOfFileName() const;
    // The entry of the cable list that holds the key, or null.
    const CableListEntry* FindCableRecord(LONG key) const;
    void BuildCableFromModule(LONG key, ICable* cable);
    // Every present fibre of the key, in the order of the fibre table, with unique names.
    void ReadModuleFiber(LONG key, std::vector<handheld::FiberRecord>& records);

    com::ComPtr<IProbedrive> m_module;
    com::ComPtr<IResults> m_pIResults;
    CProbedriveSubscriber m_subscriber;
    handheld::StatusTable m_vCableStatus;
    handheld::StatusTable m_vFiberStatus;
    // The present fibres per cable key, counted in one pass once the fibre table is read; empty
    // while the table changes. The cable list then costs the same for every cable.
    std::optional<std::unordered_map<LONG, LONG>> m_fibresPerKey;
    std::vector<CableListEntry> m_vCableList;
};

}  // namespace formatworks
