// The context of one driver object: its module state, its instrument and acquisition engine,
// the context lock, the event operations, and the replaceable parts of its environment.
//
// Lifetime and threads. The instrument and the engine are made by CreateForMode, under the
// context lock, as a pair numbered in the order the pairs are made. A new initialisation retires
// the earlier pair: it is detached under the lock (its pauses and waits cancelled, so a worker
// waiting for the lock sees it was replaced and ends without connecting), and stopped, joined
// and closed later with no lock held (ReapRetired, Shutdown). No join ever runs under the context
// lock or the object lock.
//
// Who joins whom. A thread that raises an event waits until every handler has returned, so no
// thread may join a thread that may be joining it, or wait for one:
// - A thread closing replaced pairs (ReapRetired) takes from the retired list only the pairs
//   numbered below a bound: the worker of an initialisation those numbered below its own (none
//   when a newer worker has taken its own pair already, and the older ones with it), a client's
//   thread all of them. Joins therefore go from a newer pair's worker to older pairs' threads
//   only, never back. The pairs being closed stay visible (m_closings) until they are; a worker
//   waiting for a closing that holds its own pair (WaitForClosings) is let go by its
//   retirement, which cancels the wait.
// - A thread that may be a handler's raiser, or a raiser's handler, closes nothing and waits for
//   nothing: a thread that is raising an event of this object itself (a free-threaded handler
//   runs there), and an apartment thread calling from a call queued to it while an event of the
//   object is being raised on another thread (it may be that event's handler). It leaves the
//   retired pairs to the new initialisation's worker, which closes them before it connects; a
//   synchronous initialisation, which connects on that very thread, first closes the earlier
//   pairs' lines itself (notifications off, the link released; CloseReplacedLines) and leaves
//   only their joins for later. (A line whose link's callback thread is raising to another
//   thread cannot be closed from a call queued to this one: that thread may wait for this call,
//   and the link lets its line go only once that thread is back.)
// - The object's end (Shutdown) cancels every wait and pause, and from then on no other thread
//   takes pairs to close; it closes the current and the retired pairs, joining their threads,
//   and then waits for the pairs other threads were closing (their closers are the workers it
//   has just joined, or were joined by them). It runs on the thread of the object's last
//   release, unless that is one of the object's own threads ending an event it raised (a client
//   released the object inside a handler) while another thread closes replaced pairs: that
//   closer may be joining it, so it must join nothing, and the closing goes to a thread of the
//   context's own (End), which then destroys the context. Nothing joins that thread; it touches
//   nothing once the context is gone, and every other thread of the object has ended by then.
// A connection begins only once every earlier pair of the object is closed (or, for a
// synchronous initialisation inside a handler, every earlier line), so that the line of an
// earlier connection is free again.
//
// Every initialisation raises InitCompleted once (InitReport): one that was replaced before it
// ended reports E_INITIALIZATION_REPLACED from its own thread (its worker, or the caller of a
// synchronous one once it leaves the lock), and the replacing initialisation raises its own
// only once that event is over (SettleReplaced, and the worker's own wait), so the replaced
// one's event always comes first.
//
// Threads of the driver (the initialisation worker, the link's callback thread, the engine's
// polling thread) raise events through RaiseHoldingOwner: it holds a reference on the driver
// object while the clients are called, so a client may release the object from its handler,
// and it raises nothing once the object has begun to shut down. No event is raised under the
// context lock: one raised by a thread that holds it (a synchronous initialisation, the
// simulator's nulling) goes out when that thread leaves its outermost ContextLock, so that a
// handler on another thread (an apartment client's) may call members that take the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ModuleState.h"
#include "Timing.h"
#include "WorkerThread.h"
#include "com/connection.h"
#include "com/ptr.h"
#include "system/sync.h"
#include "system/thread.h"

namespace probedrive {

class Instrument;
class AcquisitionEngine;

// Creates a link component by class identifier and hands back its IUnknown; failures are
// returned, and the caller treats them as an absent component.
using ComponentFactory = std::function<HRESULT(REFCLSID clsid, IUnknown** unknown)>;

// The one InitCompleted of one initialisation. The thread that claims it raises it; it is over
// once every client has been called with it, or once it is certain that it will never be raised
// (the object is on its way out).
class InitReport {
public:
    // True for the first caller only, whose thread then raises the event.
    bool Claim();
    bool ClaimedByThisThread() const { return m_claimer.load() == std::this_thread::get_id(); }
    void Finish() { m_finished.Set(); }
    bool Finished() { return m_finished.IsSet(); }
    sys::Event& FinishedEvent() { return m_finished; }

private:
    std::atomic<bool> m_claimed{false};
    std::atomic<std::thread::id> m_claimer{};
    sys::Event m_finished{sys::Event::Mode::Manual};
};

// What tests may replace in a driver object's environment before its first initialisation.
struct DriverServices {
    PauseFunction pause;                // empty: real pauses
    ComponentFactory createComponent;   // empty: the runtime (CoCreateInstance, OleRun)
    ThreadStarter startWorker;          // the initialisation worker's thread; empty: a new thread
    // Called on a thread as it begins to close a replaced instrument, before it waits for that
    // instrument's threads (no lock held); empty: nothing. Tests watch that moment.
    std::function<void()> closingReplaced;
};

// The driver object as its context sees it: a reference the context's threads take while they
// raise events.
class ContextOwner {
public:
    // Adds a reference unless the object is already on its way out (false then).
    virtual bool TryAddRefOwner() = 0;
    virtual void ReleaseOwnerRef() = 0;

protected:
    ~ContextOwner() = default;
};

class ModuleContext {
public:
    // `events` is the owner's connection point of _IProbedriveEvents.
    ModuleContext(ContextOwner& owner, com::ConnectionPoint* events);
    virtual ~ModuleContext();
    ModuleContext(const ModuleContext&) = delete;
    ModuleContext& operator=(const ModuleContext&) = delete;

    ModuleState& State() { return *m_state; }
    const ModuleState& State() const { return *m_state; }
    sys::CriticalSection& Lock() { return m_lock; }
    // True while the calling thread holds the context lock.
    bool LockHeldByThisThread() const;

    // The current instrument and engine; may be called without the context lock.
    std::shared_ptr<Instrument> CurrentInstrument();
    std::shared_ptr<AcquisitionEngine> CurrentEngine();
    // The same, for a member that needs them: NoInstrument before the first initialisation.
    Instrument& RequireInstrument();
    AcquisitionEngine& RequireEngine();
    // True when `instrument` is no longer the current one (replaced or shutting down).
    bool IsSuperseded(const Instrument* instrument);

    // Makes the instrument and the engine for the mode (context lock held); the earlier ones are
    // retired. The new pair's number is the instrument's PairNumber.
    void CreateForMode(LONG mode);
    // Detaches the current instrument and engine (context lock held): their waits and pauses are
    // cancelled and they wait in the retired list for ReapRetired. An initialisation of the
    // instrument that has not reported yet is kept for SettleReplaced.
    void RetireCurrent();
    // Stops, joins and closes the retired pairs numbered below `below` that no other thread has
    // taken; call with no lock held. The worker of an initialisation passes its own pair's
    // number (it closes the pairs it replaced, never its own or a newer one).
    void ReapRetired(std::uint64_t below = UINT64_MAX);
    // Waits until the pairs numbered below `below` that other threads are closing are closed (no
    // lock held), or until `cancel` is set; an apartment thread runs its incoming calls
    // meanwhile.
    void WaitForClosings(std::uint64_t below = UINT64_MAX, sys::Event* cancel = nullptr);
    // After RetireCurrent, before a new initialisation: reaps the retired pairs and waits until
    // the InitCompleted of every replaced initialisation is over (no lock held; an apartment
    // thread runs its incoming calls meanwhile). A thread that cannot wait leaves the retired
    // pairs to the next chance: one that holds the context lock, one inside such a wait
    // already (called back from it), one raising an event of this object, and an apartment
    // thread that calls from a call queued to it while an event of this object is being raised
    // on another thread. An asynchronous initialisation's worker then closes the pairs and
    // waits for the events itself; a synchronous one, and any caller that holds the lock or is
    // inside such a wait, raises the events that are not yet claimed itself, in order, before
    // its own. A synchronous one that does not hold the lock closes the earlier lines first.
    void SettleReplaced(bool synchronous);
    // True while an event of this object is being raised on a thread other than the caller's.
    bool RaisingOnAnotherThread();
    // True while the calling thread raises an event of this object.
    bool RaisingOnThisThread();
    // The reports of replaced initialisations not known to be over yet.
    std::vector<std::shared_ptr<InitReport>> UnfinishedReplacedReports();
    // The object's end: the engines stopped, waits and pauses cancelled, the workers joined,
    // then notifications off, 500 ms, the links closed; then the pairs other threads were
    // closing are waited for. Raises nothing afterwards. Call it on a thread none of the
    // object's threads may be waiting for (End chooses).
    void Shutdown();
    // The owner's last release: Shutdown on the calling thread, or, when that thread is one of
    // the object's own ending an event it raised while another thread closes replaced pairs,
    // on a thread of the context's own, which then destroys the context. Either way nothing is
    // raised once this returns.
    static void End(std::unique_ptr<ModuleContext> context);

    LONG GetState() const { return m_initState.load(); }
    void SetStateInitializing() { m_initState = 1; }
    void SetStateReady() { m_initState = 2; }
    void SetStateFailed() { m_initState = 5; }

    bool AddRefOwner() { return m_owner.TryAddRefOwner(); }
    void ReleaseOwner() { m_owner.ReleaseOwnerRef(); }

    // Raises InitCompleted(hr) of the initialisation of `report` unless another thread has
    // claimed it (RaiseHoldingOwner's rules); the report is over once the clients have returned,
    // or at once when the event is refused.
    void RaiseInitCompleted(const std::shared_ptr<InitReport>& report, HRESULT hr);

    // Event operations: each raises its event to every connected client.
    virtual void OnInitCompleted(HRESULT hr);
    virtual void OnBisweepCompleted(LONG status, std::u16string_view description);
    virtual void OnSeekStarted();
    virtual void OnCommunicationInitiated();
    virtual void OnCommunicationStopped(LONG status, std::u16string_view description);
    virtual void OnCommunicationDetected();
    virtual void OnPowerMeterValue(double value);
    virtual void OnOrlValue(double value, double sensitivity);
    virtual void OnNullingCompleted(LONG status, std::string_view ansiDescription);
    virtual void OnModuleError(HRESULT hr, LONG severity, std::u16string_view message);
    virtual void OnUploadHexCompleted(HRESULT hr);

    // Runs `fire` holding a reference on the driver object, unless the object is shutting down.
    // The reference is dropped last (End knows a last release there for one made by a thread of
    // the object's own): nothing of the context may be touched after this returns.
    // On a thread that holds the context lock, `fire` is kept and run when the thread leaves the
    // lock: it holds what it raises by value.
    template <class Fire>
    void RaiseHoldingOwner(Fire&& fire) {
        if (LockHeldByThisThread()) {
            m_deferred.emplace_back(std::forward<Fire>(fire));
            return;
        }
        ContextOwner* owner = &m_owner;
        {
            std::lock_guard<std::mutex> gate(m_gate);
            if (m_closing || !owner->TryAddRefOwner()) return;
            m_raisingThreads.push_back(std::this_thread::get_id());
        }
        try {
            fire();
        } catch (...) {
        }
        EndRaising();
        DropRaisingReference(this, owner);
    }
    bool Closing();

    // A pause of a member that needs no instrument; cut short when the object shuts down.
    bool Pause(std::uint32_t ms);

    // The environment: pauses, random numbers, link components.
    DriverServices& Services() { return m_services; }
    Random15& Random() { return m_random; }
    // A link component created as the driver creates them (as IUnknown, run, asked for `iid`);
    // empty when any step fails.
    com::ComPtr<IUnknown> CreateComponent(REFCLSID clsid, REFIID iid);
    template <class I>
    com::ComPtr<I> CreateLink(REFCLSID clsid) {
        com::ComPtr<IUnknown> unknown = CreateComponent(clsid, I::iid);
        return com::ComPtr<I>::Attach(static_cast<I*>(unknown.Detach()));
    }

private:
    friend class ContextLock;
    struct Pair {
        std::shared_ptr<Instrument> instrument;
        std::shared_ptr<AcquisitionEngine> engine;
        std::uint64_t number = 0;   // in the order the pairs were made
    };
    // Retired pairs a thread took from the list and is closing; `done` is set once they are.
    struct PairsClosing {
        std::uint64_t first = 0;   // the lowest number among them
        std::vector<Pair> pairs;
        sys::Event done{sys::Event::Mode::Manual};
    };
    void CloseDown(Pair pair);
    // From a handler's thread, before a synchronous connection: the lines of every retired pair
    // and of every pair being closed are closed from this thread (no lock held); their threads
    // are joined later by whoever closes the pairs.
    void CloseReplacedLines();
    // Shutdown's halves: the first marks the object as ending and cancels every wait (false
    // when it had begun already), the second joins and closes.
    bool BeginShutdown();
    void CloseEverything();
    void Fire(DISPID id, std::vector<com::Variant> args);
    // Raises the events the thread that has just left the lock kept while it held it.
    void RaiseDeferred(std::vector<std::function<void()>> events) noexcept;
    // The calling thread's raise is over (the owner's reference is still held).
    void EndRaising() noexcept;
    // Releases the reference a raise held; a last release there is known to End as one made by
    // a thread of the object's own.
    static void DropRaisingReference(const ModuleContext* context, ContextOwner* owner) noexcept;

    ContextOwner& m_owner;
    com::ConnectionPoint* m_events;
    std::unique_ptr<ModuleState> m_state;
    std::atomic<LONG> m_initState{0};
    sys::CriticalSection m_lock;
    std::atomic<std::thread::id> m_lockOwner{};
    int m_lockDepth = 0;   // changed only by the thread that holds the lock
    // Events raised under the lock, in order; touched only by the thread that holds the lock.
    std::vector<std::function<void()>> m_deferred;

    std::mutex m_pointers;   // the pairs (current, retired, being closed) and the replaced reports
    Pair m_current;
    std::uint64_t m_pairsMade = 0;
    bool m_ending = false;   // the object's end has begun: no other thread takes pairs to close
    std::vector<Pair> m_retired;                       // in the order of their numbers
    std::vector<std::shared_ptr<PairsClosing>> m_closings;   // taken from m_retired, not yet closed
    std::vector<std::shared_ptr<InitReport>> m_replacedReports;   // not known to be over yet
    std::vector<std::thread::id> m_settlingThreads;                // inside SettleReplaced's wait

    std::mutex m_gate;
    bool m_closing = false;
    std::vector<std::thread::id> m_raisingThreads;   // one entry per raise in progress

    DriverServices m_services;
    Random15 m_random;
    std::unique_ptr<Pauses> m_pauses;   // made at first use, with the services then in place
    // The thread that closes everything when the last release came on a thread of the object's
    // own (End); it destroys the context, and with it this object, which lets the thread go.
    sys::Thread m_finisher;
};

// Holds the context lock of a driver object for a scope (re-entrant on the holding thread).
class ContextLock {
public:
    explicit ContextLock(ModuleContext* context);
    ~ContextLock() { Leave(); }
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;
    void Leave() noexcept;

private:
    ModuleContext* m_context;
};

}  // namespace probedrive
