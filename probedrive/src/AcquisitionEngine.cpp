/*
 * Runs one measuring sequence at a time: a start routine sends the first command on the caller's
 * thread, then a polling thread waits, reads the result and starts the next measurement.
 * RunSelectedSequence resets the run and calls the start, whose BeginPolling provides a thread
 * unless one serves; PollingTask::Run asks NextWork what is due and has StepSelectedSequence do
 * it. The counter, the selection and the run's generation are shared under m_mutex, while stop and
 * retirement are atomic flags. Owner and instrument must be set before a start, and Retire must
 * come before Join.
 */
#include "AcquisitionEngine.h"

#include "DriverError.h"
#include "Instrument.h"
#include "ModuleState.h"
#include "SimulatedEngine.h"
#include "com/bstr.h"
#include "probedrive_commands/CommandError.h"
#include "system/codepage.h"

namespace probedrive {

namespace {

// The engine whose polling thread is the calling thread, if any: such a thread never waits for
// itself.
thread_local const AcquisitionEngine* t_pollingEngine = nullptr;

}  // namespace

// ---------------------------------------------------------------------------------------
// The polling thread

PollingTask::PollingTask(std::shared_ptr<AcquisitionEngine> engine)
    : m_engine(std::move(engine)), m_context(m_engine->GetOwner()) {}

// Alternates between NextWork, which decides under the mutex, and the work itself, done with no
// engine lock held. Leaving the loop goes with clearing m_polling: NextWork does it before it
// returns End, the two other exits through EndPollingUnlocked. A later start would otherwise take
// the finished loop for a serving one and launch no thread.
void PollingTask::Run() {
    using Work = AcquisitionEngine::Work;
    AcquisitionEngine& engine = *m_engine;
    t_pollingEngine = &engine;
    Work work = Work::None;
    double wavelength = 0.0;
    std::uint32_t tick = AcquisitionEngine::kTickMs;
    std::uint64_t generation = 0;
    for (;;) {
        work = engine.NextWork(work, wavelength, tick, generation);
        if (work == Work::End) break;
        Instrument* device = engine.m_instrument.load();
        if (!device || !m_context) {
            engine.EndPollingUnlocked();
            break;
        }
        if (work == Work::Continuous) {
            // One reading's failure must not end the thread (nor the process); a line that
            // fails at once is not read in a tight loop.
            try {
                device->ReadPowerAt(wavelength);
            } catch (...) {
                device->GetPauses().Pause(AcquisitionEngine::kTickMs);
            }
            // A successful reading is followed at once by the next, so the pace is that of the
            // instrument; only a failed one waits 500 ms.
            continue;
        }
        // A cancelled pause means the instrument is being retired, and the engine with it.
        if (!device->GetPauses().Pause(tick)) {
            engine.EndPollingUnlocked();
            break;
        }
        // The sequence may have been stopped or started anew during the pause. A step of the old
        // run would then read a measurement that the new run has only just begun.
        if (engine.StepDue(generation)) engine.StepSelectedSequence(0);
    }
    t_pollingEngine = nullptr;
}

// Whatever the thread is doing has priority over a change. A running sequence being stepped keeps
// the thread even if ContinuousPower is switched on meanwhile; continuous reading keeps it until
// the flag is cleared, and only then is a running sequence stepped. A fresh thread (None) prefers
// continuous reading.
AcquisitionEngine::Work AcquisitionEngine::NextWork(Work current, double& wavelength, std::uint32_t& tick,
                                                    std::uint64_t& generation) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once a stop is requested the owner may be gone: nothing of it is touched.
    if (m_stopRequested.load() || m_retired.load()) {
        EndPolling();
        return Work::End;
    }
    const bool running = IsRunningLocked();
    Work next;
    if (current == Work::Step && running) {
        next = Work::Step;
    } else if (State().ContinuousPower.load()) {
        // The wavelength is fetched on entering continuous reading and then kept in the caller's
        // variable, so a later change of MeterWavelength counts only when that mode is entered
        // again.
        if (current != Work::Continuous) {
            std::lock_guard<std::mutex> shared(State().SharedValues);
            wavelength = State().MeterWavelength;
        }
        next = Work::Continuous;
    } else if (running) {
        next = Work::Step;
    } else {
        EndPolling();
        return Work::End;
    }
    tick = m_selected == 5 ? kNullingTickMs : kTickMs;
    // Taken under the same lock as the decision, so that StepDue can tell whether the decision
    // still holds after the pause.
    generation = m_generation;
    return next;
}

// If generation 3 was noted before the pause and a new run has raised m_generation to 4, the step
// is dropped and the loop asks NextWork again, which gives the new run a full tick of its own.
bool AcquisitionEngine::StepDue(std::uint64_t generation) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_stopRequested.load() && generation == m_generation;
}

// The flag is cleared before the event is set, and both under the mutex, so a woken waiter finds
// the new state.
void AcquisitionEngine::EndPolling() {
    m_polling = false;
    m_pollingChanged.Set();
}

void AcquisitionEngine::EndPollingUnlocked() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EndPolling();
}

// ---------------------------------------------------------------------------------------
// Life

AcquisitionEngine::AcquisitionEngine() = default;

AcquisitionEngine::~AcquisitionEngine() {
    Retire();
    Join();
}

// Only raises the flag. The polling thread looks at it in NextWork and StepDue, so it may serve on
// until its current pause or command is over.
void AcquisitionEngine::Stop() { m_stopRequested = true; }

// RunSelectedSequence clears m_stopRequested but nothing clears m_retired, which is what makes
// retirement final: a later run throws and StartPolling returns without a thread. Both flags are
// atomic, so no mutex is needed here.
void AcquisitionEngine::Retire() {
    m_retired = true;
    m_stopRequested = true;
}

// The threads are moved out under the mutex and joined after it is released: a thread on its way
// out still needs the mutex in NextWork or EndPollingUnlocked, and joining while holding it would
// deadlock.
void AcquisitionEngine::Join() {
    if (t_pollingEngine == this) return;
    std::vector<sys::Thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_ended);
        if (m_thread.Joinable()) threads.push_back(std::move(m_thread));
    }
    for (sys::Thread& thread : threads) thread.Join();
}

void AcquisitionEngine::WaitForPollingEnd() {
    if (t_pollingEngine == this) return;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_polling || !m_stopRequested.load() || m_raising.load() > 0) return;
            // The event stays set until it is reset, so it is reset under the mutex once polling
            // is known to go on. EndPolling and RunSelectedSequence set it under the same mutex,
            // so a change after this point still wakes the wait below, and the loop then checks
            // the state again.
            m_pollingChanged.ResetEvent();
        }
        // An apartment thread runs the calls queued to it meanwhile (the events the polling
        // thread raises to it before it sees the stop).
        sys::Wait(m_pollingChanged);
    }
}

bool AcquisitionEngine::IsPolling() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_polling;
}

// A false m_polling means that a thread has left its loop, not that it has returned. Such a thread
// is parked in m_ended, which frees m_thread for the new one without making the start wait for the
// old.
void AcquisitionEngine::StartPolling() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_retired.load() || m_polling) return;
    // Threads that have left their loop: those that have returned are joined at once (their end
    // is only their return), the others later.
    for (auto it = m_ended.begin(); it != m_ended.end();) {
        if (it->Running()) {
            ++it;
        } else {
            it->Join();
            it = m_ended.erase(it);
        }
    }
    if (m_thread.Joinable()) {
        if (m_thread.Running())
            m_ended.push_back(std::move(m_thread));
        else
            m_thread.Join();
    }
    m_polling = true;
    m_pollingChanged.ResetEvent();
    // The captured copy keeps the engine alive as long as its thread needs it. shared_from_this
    // works only on an engine owned by a shared pointer, as CreateAcquisitionEngine makes it. The
    // new thread blocks in its first NextWork until this function releases the mutex.
    std::shared_ptr<AcquisitionEngine> self = shared_from_this();
    if (!m_thread.Start([self] { PollingTask(self).Run(); })) {
        // Takes m_polling back; otherwise later starts would believe a thread serves and return
        // early.
        EndPolling();
        throw DriverError(E_FAIL);
    }
}

// ---------------------------------------------------------------------------------------
// Selection and steps

void AcquisitionEngine::SelectSequence(LONG number) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_selected = number;
    }
    Stop();
}

LONG AcquisitionEngine::SelectedSequence() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_selected;
}

// The whole run state is reset in one locked section, then the start is called without the lock,
// because the start routines take the mutex themselves. A polling thread still serving the
// previous run is not replaced: the new generation voids its pending step and it goes on with this
// run.
void AcquisitionEngine::RunSelectedSequence() {
    LONG sequence;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_retired.load()) throw NoInstrument();
        m_stopRequested = false;
        m_counter = 0;
        m_firstCall = true;
        // Stays false until the first start has succeeded, so a thread still serving does not step
        // a sequence whose first command failed.
        m_started = false;
        m_pendingRestart = false;
        m_failuresInRow = 0;
        m_wavelengths.clear();
        ++m_generation;
        sequence = m_selected;
        m_pollingChanged.Set();   // a waiter for the end of the stopped sequence returns
    }
    switch (sequence) {
        case 0: StartOrlZero(); break;
        case 1: StartOrlCalibration(); break;
        case 2: StartLoopBackReference(); break;
        case 3: StartOrlAcquisition(); break;
        case 4: StartPowerAcquisition(); break;
        case 5: StartNulling(); break;
        default: break;
    }
}

void AcquisitionEngine::StepSelectedSequence(LONG status) noexcept {
    const LONG sequence = SelectedSequence();
    try {
        switch (sequence) {
            case 0: StepOrlZero(status); break;
            case 1: StepOrlCalibration(status); break;
            case 2: StepLoopBackReference(status); break;
            case 3: StepOrlAcquisition(status); break;
            case 4: StepPowerAcquisition(status); break;
            case 5: StepNulling(status); break;
            default: break;
        }
    } catch (...) {
        CountFailure(sequence, CurrentFailure());
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only failures in a row count: four failures, a success and four more failures do not reach
    // the limit of five.
    m_failuresInRow = 0;
}

bool AcquisitionEngine::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return IsRunningLocked();
}

// The caller holds m_mutex, which is not recursive; this is why IsRunning and NextWork share this
// form. With three wavelengths, sequences 0 to 2 run while the counter is 0 to 2 and are over at
// 3, whereas 3 and 4 have no end of their own.
bool AcquisitionEngine::IsRunningLocked() const {
    if (m_stopRequested.load() || !m_started) return false;
    switch (m_selected) {
        case 0:
        case 1:
        case 2: return m_counter < m_wavelengths.size();
        case 3:
        case 4: return true;
        case 5: return PollsNulling() && m_counter < NullingChannels.size();
        default: return false;
    }
}

// Call it only inside a catch block: the bare throw raises the exception being handled again to
// sort it by type, and without one the program would terminate.
AcquisitionEngine::Failure AcquisitionEngine::CurrentFailure() noexcept {
    Failure failure;
    try {
        try {
            throw;
        } catch (const DriverError& e) {
            // The code is stored before the text is built, so running out of memory for the text
            // loses only the text.
            failure.hr = e.Code();
            com::Bstr description;
            if (e.Info() && SUCCEEDED(e.Info()->GetDescription(&description)) && description.Length() != 0)
                failure.text = description.ToU16();
            else
                failure.text = DescriptionOf(failure.hr);
        } catch (const CommandError& e) {
            failure.hr = e.Error();
            failure.text = com::Utf8ToUtf16(e.Description());
        } catch (const com::ComError& e) {
            // A COM error that carries a success code is reported as E_UNEXPECTED, so that a
            // failure never reaches the client looking like success.
            failure.hr = FAILED(e.Error()) ? e.Error() : E_UNEXPECTED;
            failure.text = DescriptionOf(failure.hr);
        } catch (...) {
            failure.hr = E_UNEXPECTED;
            failure.text = DescriptionOf(E_UNEXPECTED);
        }
    } catch (...) {
        // No room for the text: the code alone.
    }
    return failure;
}

// Sequences 3 and 4 report the first failure of a row and go on, so failures two, three and later
// stay silent until a success resets the count. The others stay silent for four failures, then
// report the fifth and stop. The decision is made under the mutex and the events are raised after
// it, since a handler may call back into the engine.
void AcquisitionEngine::CountFailure(LONG sequence, const Failure& failure) noexcept {
    bool raise = false;
    bool giveUp = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A failure that a stop caused (a cancelled pause, a closed line) is nobody's news.
        if (m_stopRequested.load()) return;
        ++m_failuresInRow;
        if (sequence == 3 || sequence == 4) {
            raise = m_failuresInRow == 1;
        } else if (m_failuresInRow >= kFailuresBeforeGivingUp) {
            raise = giveUp = true;
            m_failuresInRow = 0;
            m_stopRequested = true;
        }
    }
    if (!raise) return;
    try {
        Raise([hr = failure.hr, text = failure.text](ModuleContext& owner) {
            owner.OnModuleError(hr, kSequenceErrorSeverity, text);
        });
        // The handler of the first event may have retired the engine. m_retired is tested because
        // m_stopRequested cannot tell: giving up has just set it.
        if (giveUp && sequence == 5 && !m_retired.load()) {
            Raise([hr = failure.hr, text = sys::ToAnsi(failure.text)](ModuleContext& owner) {
                owner.OnNullingCompleted(hr, text);
            });
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------
// Helpers of the sequences

ModuleContext& AcquisitionEngine::Owner() const {
    ModuleContext* owner = GetOwner();
    if (!owner) throw com::ComError(E_POINTER);
    return *owner;
}

ModuleState& AcquisitionEngine::State() const { return Owner().State(); }

Instrument& AcquisitionEngine::Device() const {
    Instrument* instrument = m_instrument.load();
    if (!instrument) throw com::ComError(E_POINTER);
    return *instrument;
}

bool AcquisitionEngine::TakeFirstCall() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_firstCall, false);
}

// The copy keeps the run's indexes valid if the module's list changes meanwhile. The two mutexes
// are taken one after the other, not nested.
void AcquisitionEngine::CaptureWavelengths(bool required) {
    std::vector<float> wavelengths;
    {
        std::lock_guard<std::mutex> shared(State().SharedValues);
        wavelengths = State().SingleModeWavelengths;
    }
    if (required && wavelengths.empty())
        ThrowModuleError("The module offers no single-mode wavelength: the ORL sequence has nothing to measure.");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wavelengths = std::move(wavelengths);
}

std::uint32_t AcquisitionEngine::Counter() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counter;
}

std::size_t AcquisitionEngine::WavelengthCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_wavelengths.size();
}

float AcquisitionEngine::WavelengthAt(std::uint32_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counter and list are read under separate locks, and a new run may clear the list in between;
    // an index that no longer fits becomes an error instead of a read beyond the end.
    if (index >= m_wavelengths.size()) throw com::ComError(E_UNEXPECTED);
    return m_wavelengths[index];
}

// With two wavelengths the counter goes from 0 to 1 and the result is true; the next call makes it
// 2 and returns false, the same condition by which IsRunningLocked considers the sequence
// finished.
bool AcquisitionEngine::Advance() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_counter;
    return m_counter < m_wavelengths.size();
}

bool AcquisitionEngine::RestartPending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingRestart;
}

void AcquisitionEngine::SetPendingRestart(bool pending) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingRestart = pending;
}

void AcquisitionEngine::BeginPolling() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Must precede StartPolling: the thread's first NextWork would otherwise see nothing
        // running and end at once. The lock is released in between because StartPolling takes it
        // again.
        m_started = true;
    }
    StartPolling();
}

void AcquisitionEngine::StoreAt(std::vector<float> ModuleState::*list, std::uint32_t index, float value) {
    ModuleState& state = State();
    std::lock_guard<std::mutex> shared(state.SharedValues);
    std::vector<float>& values = state.*list;
    if (index < values.size()) values[index] = value;
}

// A reading of 0.002 against a reference of 0.004 gives 0.5. The division is done in double and
// its result then narrowed to float precision.
double AcquisitionEngine::ApplyReference(float value, double reference) const {
    return static_cast<float>(value / reference);
}

// ---------------------------------------------------------------------------------------
// Sequence 0: ORL zero

void AcquisitionEngine::StartOrlZero() {
    // A restart from StepOrlZero gets false here, so it keeps the captured wavelengths and the
    // zeros stored so far and does not begin polling again.
    const bool first = TakeFirstCall();
    if (first) {
        CaptureWavelengths(true);
        const std::size_t count = WavelengthCount();
        ModuleState& state = State();
        std::lock_guard<std::mutex> shared(state.SharedValues);
        // The list gets its full length now because StoreAt ignores an index beyond the end.
        // Earlier zeros are lost, and a run stopped early leaves 0.0 for the wavelengths it did
        // not reach.
        state.OrlZeros.assign(count, 0.0f);
    }
    Device().SetOrlParameters(WavelengthAt(Counter()), 0.0f, 1.0f);
    Device().StartOrlZero();
    // Comes last, so a command that fails above reaches the caller as an exception and no polling
    // is begun.
    if (first) BeginPolling();
}

void AcquisitionEngine::StepOrlZero(LONG) {
    // A pending restart means that the counter has already moved on and only the start for the new
    // wavelength failed. Reading now would store a value for a measurement that was not started,
    // so the step goes straight to the start again.
    if (!RestartPending()) {
        const float zero = Device().ReadOrlZero();
        StoreAt(&ModuleState::OrlZeros, Counter(), zero);
        if (!Advance()) return;
    }
    if (!StopRequested()) Restart([this] { StartOrlZero(); });
}

// ---------------------------------------------------------------------------------------
// Sequence 1: ORL calibration with a reference patch cord of 14.7

void AcquisitionEngine::StartOrlCalibration() {
    const bool first = TakeFirstCall();
    if (first) CaptureWavelengths(true);
    const std::uint32_t index = Counter();
    const std::size_t count = WavelengthCount();
    float zero = 0.0f;
    {
        ModuleState& state = State();
        std::lock_guard<std::mutex> shared(state.SharedValues);
        // The calibration measures against the zeros: without one per wavelength it cannot run.
        if (state.OrlZeros.size() < count || index >= count)
            ThrowModuleError("The ORL zeros are missing: run the ORL zero before the ORL calibration.");
        // Done only after the check of the zeros, so a calibration refused for missing zeros
        // leaves the previous references as they were.
        if (first) state.OrlReferences.assign(count, 0.0f);
        zero = state.OrlZeros[index];
    }
    // The reference passed is 1.0 and not a stored one, since it is what this sequence is about to
    // determine.
    Device().SetOrlParameters(WavelengthAt(index), zero, 1.0f);
    Device().StartOrlMeasurement();
    if (first) BeginPolling();
}

void AcquisitionEngine::StepOrlCalibration(LONG) {
    if (!RestartPending()) {
        float orl = 0.0f, sensitivity = 0.0f;
        Device().ReadOrl(orl, sensitivity);
        // A reading of 14.0 gives a reference of 1.05, which StartOrlAcquisition later hands to
        // the instrument together with the zero.
        StoreAt(&ModuleState::OrlReferences, Counter(), 14.7f / orl);
        if (!Advance()) return;
    }
    if (!StopRequested()) Restart([this] { StartOrlCalibration(); });
}

// ---------------------------------------------------------------------------------------
// Sequence 2: loop-back reference. A module measures nothing in it (IOrl7740::ReferenceLoopBack
// answers E_NOTIMPL there and starts nothing); only the simulator has one.

void AcquisitionEngine::StartLoopBackReference() { throw DriverError(E_NOTIMPL); }
// Stays empty: the start throws before BeginPolling, so this engine's polling has no such sequence
// to step.
void AcquisitionEngine::StepLoopBackReference(LONG) {}

// ---------------------------------------------------------------------------------------
// Sequence 3: ORL acquisition

void AcquisitionEngine::StartOrlAcquisition() {
    const bool first = TakeFirstCall();
    if (first) {
        float wavelength = 0.0f, zero = 0.0f, reference = 0.0f;
        {
            ModuleState& state = State();
            std::lock_guard<std::mutex> shared(state.SharedValues);
            const LONG index = state.SelectedOrlWavelength;
            // The three lists can differ in length, as zeros and references are filled by
            // sequences 0 and 1. Index 2 with three wavelengths but no calibration yet is
            // therefore refused, as is a negative index.
            const auto within = [index](const std::vector<float>& list) {
                return index >= 0 && static_cast<std::size_t>(index) < list.size();
            };
            if (!within(state.SingleModeWavelengths) || !within(state.OrlZeros) || !within(state.OrlReferences))
                ThrowModuleError("No ORL zero and reference are known for the selected ORL wavelength.");
            wavelength = state.SingleModeWavelengths[static_cast<std::size_t>(index)];
            zero = state.OrlZeros[static_cast<std::size_t>(index)];
            reference = state.OrlReferences[static_cast<std::size_t>(index)];
        }
        // Sent once per run, after SharedValues is released; a restart repeats only the
        // measurement. Another wavelength selected meanwhile takes effect with the next run.
        Device().SetOrlParameters(wavelength, zero, reference);
    }
    Device().StartOrlMeasurement();
    if (first) BeginPolling();
}

void AcquisitionEngine::StepOrlAcquisition(LONG) {
    if (!RestartPending()) {
        float orl = 0.0f, sensitivity = 0.0f;
        Device().ReadOrl(orl, sensitivity);
        Raise([orl, sensitivity](ModuleContext& owner) { owner.OnOrlValue(orl, sensitivity); });
    }
    // Checked after the event because its handler may have stopped the sequence or released the
    // owner; the restart would touch the instrument again.
    if (!StopRequested()) Restart([this] { StartOrlAcquisition(); });
}

// ---------------------------------------------------------------------------------------
// Sequence 4: power acquisition

void AcquisitionEngine::StartPowerAcquisition() {
    const bool first = TakeFirstCall();
    ModuleState& state = State();
    const std::int16_t channel = state.SelectedSensorChannel();
    if (first) {
        double wavelength = 0.0;
        {
            std::lock_guard<std::mutex> shared(state.SharedValues);
            wavelength = state.MeterWavelength;
        }
        // The wavelength is sent once per run, while the channel is looked up again at each start
        // and each read.
        Device().SetMeterWavelength(channel, static_cast<float>(wavelength));
    }
    Device().StartPowerMeasurement(channel);
    if (first) BeginPolling();
}

void AcquisitionEngine::StepPowerAcquisition(LONG) {
    if (!RestartPending()) {
        ModuleState& state = State();
        const float power = Device().ReadPower(state.SelectedSensorChannel());
        double value = power;
        {
            std::lock_guard<std::mutex> shared(state.SharedValues);
            // LastPower keeps the reading as measured; the reference changes only the value that
            // goes out with the event.
            state.LastPower = power;
            if (state.PowerReferenceActive) value = ApplyReference(power, state.PowerReference);
        }
        Raise([value](ModuleContext& owner) { owner.OnPowerMeterValue(value); });
    }
    if (!StopRequested()) Restart([this] { StartPowerAcquisition(); });
}

// ---------------------------------------------------------------------------------------
// Sequence 5: nulling of every physical channel. On a module the polling thread takes the next
// channel 2500 ms after each command (the wait IEngineering::DoNullingOnSelectedSensor makes);
// the simulator's nulling command steps the sequence itself, on the caller's thread.

void AcquisitionEngine::StartNulling() {
    const bool first = TakeFirstCall();
    const std::uint32_t index = Counter();
    if (index >= NullingChannels.size()) return;
    Device().DoNulling(NullingChannels[index]);
    if (first && PollsNulling()) BeginPolling();
}

// Each step sends the command for the next channel. From counter 0 it moves to 1 and nulls channel
// 3; at counter 4, the last of the five, next is 5 and the sequence completes instead.
void AcquisitionEngine::StepNulling(LONG status) {
    const std::uint32_t next = Counter() + 1;
    if (!StopRequested() && next < NullingChannels.size()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set before the call, because StartNulling takes its channel from the counter.
            m_counter = next;
        }
        try {
            StartNulling();
        } catch (...) {
            // The channel's command is sent again at the next step.
            std::lock_guard<std::mutex> lock(m_mutex);
            // Going back by one makes the next step compute the same next value; left as it was,
            // the counter would skip the channel whose command failed.
            m_counter = next - 1;
            throw;
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moved to the end before the event goes out, so a handler that asks IsRunning learns that
        // the nulling is over.
        m_counter = static_cast<std::uint32_t>(NullingChannels.size());
    }
    Raise([status](ModuleContext& owner) { owner.OnNullingCompleted(status, "Nulling Completed with success."); });
}

// ---------------------------------------------------------------------------------------

std::shared_ptr<AcquisitionEngine> CreateAcquisitionEngine(LONG mode, ModuleContext* context) {
    std::shared_ptr<AcquisitionEngine> engine;
    if (mode == Simulator)
        engine = std::make_shared<SimulatedEngine>();
    else
        engine = std::make_shared<AcquisitionEngine>();
    // The owner must be known before the first start, as PollingTask copies it when its thread
    // begins. The instrument is not set here: until SetInstrument is called, Device throws
    // E_POINTER.
    engine->SetOwner(context);
    return engine;
}

}  // namespace probedrive
