// Connection points and the forwarding of events to a single-threaded apartment.
#include "com/connection.h"

#include <atomic>

#include "com/runtime.h"
#include "enumerator.h"
#include "system/callqueue.h"

namespace com {

// Keeps the event sinks of a source in slots and calls them in turn when an event fires. Advise
// fills a slot and returns a cookie, the slot's index plus one; Unadvise empties the slot again.
// Fire walks the slots by index, fetching one sink at a time under m_mutex and invoking it with
// the mutex free. A sink that is not agile, advised while CurrentStaQueue gives a queue, is
// wrapped in a StaForwarder, which passes calls through that queue. Once its slot is taken out,
// the forwarder is disconnected so that callers still queued are let go.
std::shared_ptr<sys::CallQueue> CurrentStaQueue();

namespace {

// Stands for a sink that lives on a single-threaded apartment: a call from another thread is
// queued to that thread and the caller waits for its result. Disconnect drops the calls still
// queued; their callers get RPC_E_DISCONNECTED.
class StaForwarder final : public IDispatch {
public:
    StaForwarder(ComPtr<IDispatch> sink, std::shared_ptr<sys::CallQueue> queue)
        : m_sink(std::move(sink)), m_queue(std::move(queue)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Answers for IAgileObject whatever the sink does, because Call makes the change of thread
        // itself.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAgileObject) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        LONG n = --m_refs;
        if (n == 0) Destroy();
        return static_cast<ULONG>(n);
    }
    using IUnknown::QueryInterface;

    HRESULT GetTypeInfoCount(UINT* p) override {
        return Call([&](IDispatch* s) { return s->GetTypeInfoCount(p); });
    }
    HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** pp) override {
        return Call([&](IDispatch* s) { return s->GetTypeInfo(i, l, pp); });
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* n, UINT c, LCID l, DISPID* ids) override {
        return Call([&](IDispatch* s) { return s->GetIDsOfNames(riid, n, c, l, ids); });
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID l, WORD f, DISPPARAMS* dp, VARIANT* r, EXCEPINFO* e, UINT* a) override {
        return Call([&](IDispatch* s) { return s->Invoke(id, riid, l, f, dp, r, e, a); });
    }

    void Disconnect() {
        // The flag goes up before the queue is emptied. A caller that passed the first check in
        // Call but queues its item after Drop is then stopped by the second check, on the sink's
        // thread. In the other order such an item could still reach the sink.
        m_disconnected = true;
        m_queue->Drop(this);
    }

private:
    template <class F>
    HRESULT Call(F&& f) {
        if (m_disconnected) return RPC_E_DISCONNECTED;
        // Queueing from the owner thread would have it wait for itself, so the sink is called
        // directly.
        if (m_queue->IsOwnerThread()) return f(m_sink.Get());
        // Keeps this value when the queued lambda finds the forwarder disconnected and returns
        // early: the item did run, so only hr carries the refusal.
        HRESULT hr = RPC_E_DISCONNECTED;
        const bool ran = sys::CallOnQueue(
            m_queue,
            [&] {
                if (m_disconnected) return;
                // Nothing thrown crosses apartments: the raiser gets the fault as a code.
                try {
                    hr = f(m_sink.Get());
                } catch (...) {
                    hr = RPC_E_SERVERFAULT;
                }
            },
            this);
        return ran ? hr : RPC_E_DISCONNECTED;
    }

    // The sink is released on its own thread when that thread still takes calls.
    void Destroy() {
        // Both members move to locals, since nothing of the object may be touched after delete
        // this. Detach gives the pointer up without a release; the ComPtr destructor would
        // otherwise release the sink on whichever thread dropped the last reference.
        IDispatch* sink = m_sink.Detach();
        auto queue = std::move(m_queue);
        delete this;
        if (!sink) return;
        if (queue->IsOwnerThread()) {
            sink->Release();
            return;
        }
        sys::CallQueue::Item item;
        // run and cancel share one atomic pointer: whichever is called first takes the sink and
        // releases it, and a later one finds null. The branch for a failed Post uses the same
        // exchange, so the sink is released once there too.
        auto once = std::make_shared<std::atomic<IDispatch*>>(sink);
        item.run = [once] {
            if (IDispatch* s = once->exchange(nullptr)) s->Release();
        };
        item.cancel = item.run;
        if (!queue->Post(std::move(item))) {
            if (IDispatch* s = once->exchange(nullptr)) s->Release();   // the apartment has ended
        }
    }

    // Starts at zero: storing the forwarder in slot.sink takes the first reference.
    std::atomic<LONG> m_refs{0};
    ComPtr<IDispatch> m_sink;
    std::shared_ptr<sys::CallQueue> m_queue;
    std::atomic<bool> m_disconnected{false};
};

bool IsAgile(IUnknown* p) {
    ComPtr<IAgileObject> agile;
    return SUCCEEDED(p->QueryInterface(IID_IAgileObject, agile.ReleaseAndGetVoidAddress())) && agile;
}

// An entry of the snapshot that EnumConnections takes. It holds its own reference, so an
// enumeration under way survives an Unadvise.
struct Connection {
    ComPtr<IUnknown> sink;
    DWORD cookie;
};
// The reference added here belongs to whoever receives the CONNECTDATA; ReleaseConnection undoes
// it. The sink is not null, as EnumConnections leaves out empty slots.
HRESULT CopyConnection(const Connection& from, CONNECTDATA& to) {
    to.pUnk = from.sink.Get();
    to.pUnk->AddRef();
    to.dwCookie = from.cookie;
    return S_OK;
}
void ReleaseConnection(CONNECTDATA& c) { c.pUnk->Release(); }
using EnumConnectionsImpl = detail::Enumerator<IEnumConnections, CONNECTDATA, Connection, &CopyConnection, &ReleaseConnection>;

HRESULT CopyPoint(const ComPtr<IConnectionPoint>& from, IConnectionPoint*& to) { return from.CopyTo(&to); }
void ReleasePoint(IConnectionPoint*& p) { p->Release(); }
using EnumPointsImpl = detail::Enumerator<IEnumConnectionPoints, IConnectionPoint*, ComPtr<IConnectionPoint>, &CopyPoint, &ReleasePoint>;

}  // namespace

// -----------------------------------------------------------------------------------------

ConnectionPoint::ConnectionPoint(IUnknown* owner, IConnectionPointContainer* container, const IID& eventIid,
                                 ULONG maxSinks)
    : m_owner(owner), m_container(container), m_eventIid(eventIid), m_maxSinks(maxSinks) {}

ConnectionPoint::~ConnectionPoint() { DisconnectAll(); }

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint || riid == IID_IAgileObject) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
    if (!pIID) return E_POINTER;
    *pIID = m_eventIid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** pp) {
    if (!pp) return E_POINTER;
    *pp = m_container;
    // Without a container the caller gets S_OK and a null pointer.
    if (m_container) m_container->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    ComPtr<IDispatch> sink;
    // The answer for m_eventIid is held and later invoked as an IDispatch*, so the event interface
    // must be derived from IDispatch.
    if (FAILED(pUnkSink->QueryInterface(m_eventIid, sink.ReleaseAndGetVoidAddress())) || !sink)
        return CONNECT_E_CANNOTCONNECT;
    Slot slot;
    slot.original = pUnkSink;
    // The queue is chosen by the thread that calls Advise, so a sink that is not agile has to be
    // advised on the thread it lives on.
    if (auto queue = CurrentStaQueue(); queue && !IsAgile(pUnkSink)) {
        auto* fwd = new (std::nothrow) StaForwarder(sink, std::move(queue));
        if (!fwd) return E_OUTOFMEMORY;
        slot.sink = fwd;
        // Unadvise and DisconnectAll cast the sink to StaForwarder on the strength of this flag
        // alone.
        slot.bound = true;
    } else {
        slot.sink = std::move(sink);
    }
    // Declared after slot and so destroyed before it: when the limit refuses the sink, its release
    // runs outside the lock.
    std::lock_guard lk(m_mutex);
    std::size_t index = m_slots.size();
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (!m_slots[i].sink) {
            index = i;
            break;
        }
    // The limit matters only when the vector would grow, since emptied slots are reused first.
    // With m_maxSinks 2 and cookie 1 unadvised, the next sink takes index 0 and gets cookie 1
    // again; with both slots taken it is refused. Zero means no limit.
    if (index == m_slots.size()) {
        if (m_maxSinks && m_slots.size() >= m_maxSinks) return CONNECT_E_ADVISELIMIT;
        m_slots.emplace_back();
    }
    slot.generation = ++m_generation;
    m_slots[index] = std::move(slot);
    *pdwCookie = static_cast<DWORD>(index + 1);
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
    Slot removed;
    {
        std::lock_guard lk(m_mutex);
        // Zero is refused before the subtraction, which would wrap, and a cookie past the end
        // before the slot is read. An emptied slot fails as well, so a repeated Unadvise gets
        // CONNECT_E_NOCONNECTION until the slot is reused.
        if (dwCookie == 0 || dwCookie > m_slots.size() || !m_slots[dwCookie - 1].sink) return CONNECT_E_NOCONNECTION;
        removed = std::move(m_slots[dwCookie - 1]);
        m_slots[dwCookie - 1] = Slot{};
    }
    // Released outside the lock: the release may run the sink's own code.
    if (removed.bound) static_cast<StaForwarder*>(removed.sink.Get())->Disconnect();
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    std::vector<Connection> connections;
    {
        std::lock_guard lk(m_mutex);
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].sink) connections.push_back({m_slots[i].original, static_cast<DWORD>(i + 1)});
    }
    return EnumConnectionsImpl::Create(std::move(connections), ppEnum);
}

std::size_t ConnectionPoint::SlotCount() {
    std::lock_guard lk(m_mutex);
    return m_slots.size();
}

ComPtr<IDispatch> ConnectionPoint::SinkAt(std::size_t slot, std::uint64_t generation) {
    std::lock_guard lk(m_mutex);
    // Skips a sink that arrived during the firing: if Fire began at generation 5 and a handler
    // connects a sink into a freed slot, that slot carries 6. An empty slot gives null too, which
    // Fire passes over.
    if (slot >= m_slots.size() || m_slots[slot].generation > generation) return nullptr;
    return m_slots[slot].sink;
}

std::uint64_t ConnectionPoint::Generation() {
    std::lock_guard lk(m_mutex);
    return m_generation;
}

HRESULT ConnectionPoint::Fire(DISPID id, std::initializer_list<Variant> args) {
    std::vector<Variant> v(args);
    return Fire(id, v);
}

// A failing sink does not stop the round. The result is the code of the last sink invoked, or S_OK
// when there was none.
HRESULT ConnectionPoint::Fire(DISPID id, std::vector<Variant>& args) {
    std::vector<VARIANT> reversed(args.size());
    HRESULT last = S_OK;
    const std::size_t n = SlotCount();
    const std::uint64_t generation = Generation();   // sinks connected from now on wait for the next firing
    for (std::size_t i = 0; i < n; ++i) {
        ComPtr<IDispatch> sink = SinkAt(i, generation);
        if (!sink) continue;
        // DISPPARAMS holds arguments last first: of three, args[0] goes to reversed[2]. The copies
        // are shallow and args keeps ownership. They are made afresh for each sink, so one that
        // overwrites an entry of the array does not change what the next receives.
        for (std::size_t a = 0; a < args.size(); ++a) reversed[args.size() - 1 - a] = args[a];
        DISPPARAMS dp{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        Variant result;
        last = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, &result, nullptr, nullptr);
    }
    return last;
}

void ConnectionPoint::DisconnectAll() {
    std::vector<Slot> all;
    {
        std::lock_guard lk(m_mutex);
        // Swapped out so that the sinks are released after the lock is gone. A Fire in progress
        // then finds no slot at its remaining indexes. m_generation is not reset, so a sink
        // advised meanwhile is still newer than that firing.
        all.swap(m_slots);
    }
    for (auto& s : all)
        if (s.bound) static_cast<StaForwarder*>(s.sink.Get())->Disconnect();
}

// -----------------------------------------------------------------------------------------

HRESULT ConnectionPointContainerImpl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (!ppEnum) return E_POINTER;
    // The copied vector holds a reference to each point for as long as the enumerator needs it.
    return EnumPointsImpl::Create(std::vector<ComPtr<IConnectionPoint>>(m_points.begin(), m_points.end()), ppEnum);
}

HRESULT ConnectionPointContainerImpl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    for (ConnectionPoint* cp : m_points)
        if (cp->EventIid() == riid) {
            cp->AddRef();
            *ppCP = cp;
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectSink(IUnknown* source, IUnknown* sink, const IID& eventIid, DWORD* cookie) {
    if (!source || !sink || !cookie) return E_POINTER;
    ComPtr<IConnectionPointContainer> cpc;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, cpc.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    ComPtr<IConnectionPoint> cp;
    hr = cpc->FindConnectionPoint(eventIid, &cp);
    if (FAILED(hr)) return hr;
    return cp->Advise(sink, cookie);
}

// Cookies number the slots of one connection point, so source and eventIid must be those given to
// ConnectSink; with another point the same number could name a different sink.
HRESULT DisconnectSink(IUnknown* source, const IID& eventIid, DWORD cookie) {
    if (!source) return E_POINTER;
    ComPtr<IConnectionPointContainer> cpc;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, cpc.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    ComPtr<IConnectionPoint> cp;
    hr = cpc->FindConnectionPoint(eventIid, &cp);
    if (FAILED(hr)) return hr;
    return cp->Unadvise(cookie);
}

}  // namespace com
