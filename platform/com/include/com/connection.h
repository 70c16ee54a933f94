// Connection points: the server side of events.
//
// A ConnectionPoint is a member of its server object and keeps the list of connected sinks in
// slots: Unadvise leaves a hole (a later Advise may reuse it), and the cookie of a sink is its
// slot number plus one. The list has its own lock, never the object lock.
//
// Firing walks the slots by index: the number of slots is read once; each slot is fetched
// (with a reference) under the list lock and the sink is called with no lock held. A sink
// added during a firing is not called by it; a sink removed during it is skipped from then
// on; a failing sink does not stop the others.
//
// A sink handed to Advise by a single-threaded apartment (and not free-threaded) is bound to
// that thread: a firing from another thread queues the call to it and waits for the result.
// Unadvise drops deliveries still queued for that sink; their raisers get RPC_E_DISCONNECTED
// and go on (so does the end of that thread's apartment, or of the thread itself). What such a
// sink throws reaches its raiser as RPC_E_SERVERFAULT.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "com/dispatch.h"
#include "com/ptr.h"
#include "com/unknown.h"
#include "com/variant.h"

namespace com {

class ConnectionPoint final : public IConnectionPoint {
public:
    // `owner` is the server object (its identity); references to the connection point are
    // references to it. `container` is what GetConnectionPointContainer hands out.
    ConnectionPoint(IUnknown* owner, IConnectionPointContainer* container, const IID& eventIid,
                    ULONG maxSinks = 0 /* no limit */);
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_owner->AddRef(); }
    ULONG Release() override { return m_owner->Release(); }
    using IUnknown::QueryInterface;
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    const IID& EventIid() const { return m_eventIid; }

    // Number of slots (connected sinks and holes).
    std::size_t SlotCount();
    // The sink in a slot with a new reference, or null for a hole or a slot past the end, or
    // for a sink connected after the firing that asks began (its `generation`).
    ComPtr<IDispatch> SinkAt(std::size_t slot, std::uint64_t generation = ~std::uint64_t(0));
    // The generation a firing starts with.
    std::uint64_t Generation();

    // Calls every connected sink with the event's arguments given in their natural order
    // (first argument first); returns the result of the last sink called (S_OK with none).
    HRESULT Fire(DISPID id, std::initializer_list<Variant> args = {});
    HRESULT Fire(DISPID id, std::vector<Variant>& args);

    // Releases every sink (the owner's destruction).
    void DisconnectAll();

private:
    struct Slot {
        ComPtr<IDispatch> sink;     // what is called (a forwarder for an apartment-bound sink)
        ComPtr<IUnknown> original;  // what EnumConnections reports
        bool bound = false;         // `sink` forwards to a single-threaded apartment
        std::uint64_t generation = 0;   // when it was connected
    };
    IUnknown* m_owner;
    IConnectionPointContainer* m_container;
    IID m_eventIid;
    ULONG m_maxSinks;
    std::mutex m_mutex;
    std::vector<Slot> m_slots;
    std::uint64_t m_generation = 0;
};

// IConnectionPointContainer over the connection points an object registers.
class ConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

protected:
    void AddConnectionPoint(ConnectionPoint* cp) { m_points.push_back(cp); }

private:
    std::vector<ConnectionPoint*> m_points;
};

// Client side: connects a sink to an object's connection point for `eventIid`.
HRESULT ConnectSink(IUnknown* source, IUnknown* sink, const IID& eventIid, DWORD* cookie);
HRESULT DisconnectSink(IUnknown* source, const IID& eventIid, DWORD cookie);

}  // namespace com
