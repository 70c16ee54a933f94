// What the three readers share: the IReader members, the _IReaderEvents connection point and
// the one conversion body. A reader class adds its class interface, its ISupportErrorInfo and
// its interface map, and supplies the two ways it reads its source:
//
//   class CReader7740 : public CReader, public com::DispatchImpl<IReader7740>,
//                       public com::SupportErrorInfoImpl<IReader7740, IReader> {
//   public:
//       using Interfaces = com::InterfaceMap<com::Iface<IReader7740>, ...>;
//       HRESULT FinalConstruct() { return ConstructReader(EventLogPart::None); }
//       void FinalRelease() { ReleaseReader(); }
//   protected:
//       void ReadSource(ICable* work) override;   // the conversion's reading step
//       void ReadInto(ICable* fresh) override;    // Read's filling of a new cable
//   };
//
// Locks and threads. Every member holds the reader's object lock for the whole call. A
// conversion on the caller's thread runs under it, and raises ConvertionCompleted(0) after
// giving it back. A conversion on the worker holds it for its whole body except while it
// raises ConvertionCompleted (only for a failure), so a client call made meanwhile waits
// instead of racing the worker on the members. Convert asks the thread holder before it takes
// the lock and fails at once with E_FAIL while a worker exists, whatever its flag. Events are
// raised with no lock of the reader held, through the connection point (its own lock), and the
// reader keeps itself alive while it raises them, so a handler may release its last reference.
#pragma once

#include "ThreadMng.h"
#include "com/bstr.h"
#include "com/connection.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "com/ptr.h"
#include "errorhandling/EventLogHook.h"
#include "formatworks/formatworks.h"

namespace formatworks {

class CReader : public com::ObjectRoot,
                public com::DispatchImpl<IReader>,
                public com::ConnectionPointContainerImpl,
                public CThreadMngOwner {
public:
    // IReader
    HRESULT get_FileName(BSTR* pVal) override;
    HRESULT put_FileName(BSTR newVal) override;
    HRESULT put_Editor(IEditor* newVal) override;
    HRESULT put_DataCable(ICable* newVal) override;
    HRESULT Convert(BOOL bIsAsynchronous) override;
    HRESULT Read(ICable** ppICable) override;

    // CThreadMngOwner: the conversion body. On the caller's thread (inside Convert's frame,
    // under the lock) it reads the source when no cable was given and hands the cable to the
    // editor, throwing on failure. On the worker it first joins the multithreaded apartment,
    // runs the same steps under the lock and raises ConvertionCompleted(hr) for a failure.
    void RunConversion() override;

protected:
    CReader();
    ~CReader();

    // Whether the class takes part in the central event log.
    enum class EventLogPart { None, Taken };
    // FinalConstruct: the reader's own work cable (a Tallyworks Cable), whose creation's failure
    // fails the reader's; then the reader's part in the event log.
    HRESULT ConstructReader(EventLogPart part);
    // FinalRelease: waits for a worker (only the worker itself can release the last reference
    // while it runs, and it then does not wait), lets go of the editor, the given cable, the
    // work cable and the sinks, then gives back its part in the event log.
    void ReleaseReader();

    // The conversion's reading step, under the lock: fills the work cable from the source.
    virtual void ReadSource(ICable* work) = 0;
    // Read's filling of a new cable from the source, under the lock.
    virtual void ReadInto(ICable* fresh) = 0;
    // put_FileName is about to drop the given cable (held); Vuraza640 empties it first.
    virtual void BeforeDroppingGivenCable(ICable* /*given*/) {}

    // A new Tallyworks cable (throws the creation's failure).
    static com::ComPtr<ICable> NewCable();

    // Raise an event to every sink, in the order of the sink list; no lock of the reader may
    // be held. Failures of the sinks are ignored.
    void FireConvertionCompleted(HRESULT hr);
    void FireConnectionCompleted(HRESULT hr);

    IUnknown* Identity() { return static_cast<IReader*>(this); }

    com::Bstr m_bstrFileToRead;            // the source's name; null until set
    CThreadMng m_oThreadMng;
    com::ComPtr<ICable> m_pICable;         // the work cable
    com::ComPtr<ICable> m_pICableGive;     // the cable given by put_DataCable
    com::ComPtr<IEditor> m_pIEditor;       // the editor given by put_Editor
    com::ConnectionPoint m_events;         // _IReaderEvents
    QuorvelError::EventLogUse m_eventLog;

private:
    // The body's work, under the lock: read the source into the work cable when no cable was
    // given, then the editor's Edit with the given cable, else the work cable.
    void ConvertCable();
};

}  // namespace formatworks
