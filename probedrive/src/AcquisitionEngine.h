// The acquisition engine: the driver's six acquisition sequences, started on the caller's
// thread and stepped on a polling thread.
//
//   0 ORL zero              B0 B8, then each tick B9 and the next wavelength's B0 B8
//   1 ORL calibration       B0 B6, then each tick B7 (reference 14.7 / reading) and the next
//   2 loop-back reference   nothing on a module (the member answers E_NOTIMPL); the simulator's
//   3 ORL acquisition       B0 B6, then each tick B7, OrlValue, B6 (until stopped)
//   4 power acquisition     90 95, then each tick 96, PowerMeterValue, 95 (until stopped)
//   5 nulling               94 for channels 1, 3, 4, 6, 7, the next one 2500 ms after each, then
//                           NullingCompleted
//
// A start runs on the caller's thread under the calling member's lock; its failure is the
// member's HRESULT. A step runs on the polling thread, 500 ms after the previous one (2500 ms for
// the nulling), and takes no lock of the driver object. The same thread serves the continuous
// power reading of IEngineering::AutoPowerMeasurment (ReadPowerAt one after the other, values
// only kept as LastPower).
//
// Threads and state. The counter, the first-call flag, the selected sequence and the polling
// state are guarded by the engine's mutex; the module state's shared values by its
// SharedValues mutex (taken after the engine's, never the other way round). Neither is held
// across a command, a pause or an event. The stop request is atomic. A polling thread decides
// to end under the engine's mutex, so a start either finds it still serving (and it carries on
// with the new sequence) or starts a new one: a stop quickly followed by a start never leaves
// nothing polling.
//
// Failures on the polling thread. A step that fails is repeated at the next tick (a failed read
// does not advance; a failed restart is retried without reading). Sequences 0 to 2 and 5 give
// up after five failures in a row and raise ModuleError with the failure's HRESULT and text
// (the nulling also NullingCompleted with that HRESULT); sequences 3 and 4 go on until stopped
// and raise one ModuleError for each run of failures.
//
// Life. The polling thread holds the engine (a shared pointer) and touches nothing of its owner
// once a stop is requested, so the owner may end while it is inside an event (a client's last
// release in its handler). The owner stops and joins the engine (Retire, Join) before it closes
// the instrument and frees the module state; nothing joins under the context or object lock,
// and the polling thread never joins itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ModuleContext.h"
#include "OwnerLink.h"
#include "com/types.h"
#include "system/sync.h"
#include "system/thread.h"

namespace probedrive {

class Instrument;
class ModuleState;
class AcquisitionEngine;

// The body of a polling thread: the engine it serves (held for the thread's life) and the
// context of that engine.
class PollingTask {
public:
    explicit PollingTask(std::shared_ptr<AcquisitionEngine> engine);
    void Run();

private:
    std::shared_ptr<AcquisitionEngine> m_engine;
    ModuleContext* m_context;
};

class AcquisitionEngine : public OwnerLink, public std::enable_shared_from_this<AcquisitionEngine> {
public:
    static constexpr std::uint32_t kTickMs = 500;
    static constexpr std::uint32_t kNullingTickMs = 2500;
    static constexpr int kFailuresBeforeGivingUp = 5;
    // The severity of the ModuleError a failing sequence raises.
    static constexpr LONG kSequenceErrorSeverity = 2;

    AcquisitionEngine();
    ~AcquisitionEngine() override;
    AcquisitionEngine(const AcquisitionEngine&) = delete;
    AcquisitionEngine& operator=(const AcquisitionEngine&) = delete;

    // Requests the stop of the running sequence; never waits (see WaitForPollingEnd).
    virtual void Stop();
    void SetOwner(ModuleContext* owner) override { OwnerLink::SetOwner(owner); }
    // The instrument the sequences drive: the one made with the engine, which the owner keeps
    // until it has joined the engine.
    void SetInstrument(Instrument* instrument) { m_instrument.store(instrument); }

    virtual void StartOrlZero();
    virtual void StepOrlZero(LONG status);
    virtual void StartOrlCalibration();
    virtual void StepOrlCalibration(LONG status);
    virtual void StartLoopBackReference();
    virtual void StepLoopBackReference(LONG status);
    virtual void StartOrlAcquisition();
    virtual void StepOrlAcquisition(LONG status);
    virtual void StartPowerAcquisition();
    virtual void StepPowerAcquisition(LONG status);
    virtual void StartNulling();
    virtual void StepNulling(LONG status);

    // Stores the sequence number (0 to 5) and requests the stop of the running sequence.
    void SelectSequence(LONG number);
    // Clears the stop request, the counter and the failures, sets the first-call flag and starts
    // the selected sequence on the caller's thread; any number outside 0 to 5 starts nothing.
    void RunSelectedSequence();
    // One step of the selected sequence; a failure is counted (see above), never thrown.
    void StepSelectedSequence(LONG status) noexcept;
    // Sequences 0 to 2: wavelengths remain and no stop is requested; 3 and 4: no stop is
    // requested; 5: channels remain, no stop is requested and the engine polls its nulling.
    bool IsRunning() const;
    // Starts a polling thread unless one serves already.
    void StartPolling();
    LONG SelectedSequence() const;

    // Whether a stop waits for the polling thread (the simulator's engine).
    virtual bool StopWaitsForThread() const { return false; }
    // Waits until no polling thread serves any more after a stop, or a new sequence has been
    // started. Returns at once on a polling thread of this engine and while one of them raises
    // an event (the caller may be that event's handler, whose return the thread waits for).
    // The caller holds no lock of the driver object.
    void WaitForPollingEnd();
    // No start is accepted any more and the running sequence is stopped (any thread, any lock).
    void Retire();
    // Waits for the polling threads to end; on a polling thread it returns at once. Call with no
    // lock of the driver object held, after Retire.
    void Join();
    // True while a polling thread serves (tests).
    bool IsPolling() const;

protected:
    friend class PollingTask;

    // What the engine drives; E_POINTER (as a COM error) without them.
    ModuleContext& Owner() const;
    ModuleState& State() const;
    Instrument& Device() const;
    bool StopRequested() const { return m_stopRequested.load(); }
    // Whether nulling steps come from the polling thread (the module) or from the instrument's
    // own nulling command (the simulator).
    virtual bool PollsNulling() const { return true; }

    // Raises an event through the owner, holding a reference on the driver object; `fire` is
    // kept by value (under the context lock the event goes out when the lock is left).
    // Afterwards the owner may be gone: the caller checks StopRequested before it touches it
    // again.
    template <class Fire>
    void Raise(Fire&& fire);

    // The first-call work of a sequence, under the engine's mutex: true once per run.
    bool TakeFirstCall();
    // The single-mode wavelengths a sequence of 0 to 2 runs over, copied at its first call.
    // The module's engine refuses an empty list (its starts read the first entry); the
    // simulator's starts read none.
    void CaptureWavelengths(bool required);
    std::uint32_t Counter() const;
    std::size_t WavelengthCount() const;
    float WavelengthAt(std::uint32_t index) const;
    // Advances the counter; true when wavelengths remain.
    bool Advance();
    // Restarts a measurement after a step; a restart that fails is retried at the next tick
    // instead of the step's read.
    template <class Start>
    void Restart(Start&& start);
    bool RestartPending() const;
    void SetPendingRestart(bool pending);
    // A sequence's first start has succeeded: it counts as running, and polling begins.
    void BeginPolling();
    // Stores a value at an index of OrlZeros or OrlReferences (nothing beyond their end).
    void StoreAt(std::vector<float> ModuleState::*list, std::uint32_t index, float value);
    // How a power reading becomes the event's value with the power reference active: the
    // ratio W/W, kept as a float (the simulator subtracts instead).
    virtual double ApplyReference(float value, double reference) const;

    mutable std::mutex m_mutex;
    LONG m_selected = 4;
    std::atomic<bool> m_stopRequested{false};
    bool m_firstCall = false;
    std::uint32_t m_counter = 0;
    std::vector<float> m_wavelengths;
    // The channels the nulling runs over: power meter, single-mode detector and monitor,
    // multimode detector and monitor.
    const std::vector<std::uint8_t> NullingChannels{1, 3, 4, 6, 7};

private:
    struct Failure {
        HRESULT hr = E_UNEXPECTED;
        std::u16string text;
    };
    static Failure CurrentFailure() noexcept;
    void CountFailure(LONG sequence, const Failure& failure) noexcept;
    bool IsRunningLocked() const;
    // The polling thread's decision, under the mutex: what to do next, or end.
    enum class Work { None, Continuous, Step, End };
    Work NextWork(Work current, double& wavelength, std::uint32_t& tick, std::uint64_t& generation);
    // True when the step the thread waited for is still due: no stop and no new run since.
    bool StepDue(std::uint64_t generation) const;
    void EndPolling();            // mutex held
    void EndPollingUnlocked();

    std::atomic<Instrument*> m_instrument{nullptr};
    bool m_started = false;   // the first start of the current run succeeded
    bool m_pendingRestart = false;
    int m_failuresInRow = 0;
    std::uint64_t m_generation = 0;   // one more for each run of a sequence
    std::atomic<bool> m_retired{false};
    bool m_polling = false;
    std::atomic<int> m_raising{0};
    sys::Thread m_thread;
    std::vector<sys::Thread> m_ended;   // threads that have left their loop, joined later
    sys::Event m_pollingChanged{sys::Event::Mode::Manual};
};

// The engine for an initialisation mode: the simulator's for Simulator (1), else the module's.
std::shared_ptr<AcquisitionEngine> CreateAcquisitionEngine(LONG mode, ModuleContext* context);

// ---------------------------------------------------------------------------------------

template <class Fire>
void AcquisitionEngine::Raise(Fire&& fire) {
    ModuleContext* owner = GetOwner();
    if (!owner) return;
    ++m_raising;
    owner->RaiseHoldingOwner([owner, fire = std::forward<Fire>(fire)] { fire(*owner); });
    --m_raising;
}

template <class Start>
void AcquisitionEngine::Restart(Start&& start) {
    SetPendingRestart(true);
    start();
    SetPendingRestart(false);
}

}  // namespace probedrive
