#include "ModuleContext.h"

#include <algorithm>

#include "AcquisitionEngine.h"
#include "DriverError.h"
#include "Instrument.h"
#include "com/runtime.h"
#include "system/callqueue.h"
#include "system/codepage.h"

namespace probedrive {

namespace {

// The context whose raise the calling thread is ending by releasing the reference it held.
thread_local const ModuleContext* t_endingRaiseOf = nullptr;

}  // namespace

bool InitReport::Claim() {
    if (m_claimed.exchange(true)) return false;
    m_claimer = std::this_thread::get_id();
    return true;
}

ModuleContext::ModuleContext(ContextOwner& owner, com::ConnectionPoint* events)
    : m_owner(owner), m_events(events), m_state(std::make_unique<ModuleState>()) {}

ModuleContext::~ModuleContext() { Shutdown(); }

bool ModuleContext::LockHeldByThisThread() const { return m_lockOwner.load() == std::this_thread::get_id(); }

std::shared_ptr<Instrument> ModuleContext::CurrentInstrument() {
    std::lock_guard<std::mutex> lock(m_pointers);
    return m_current.instrument;
}

std::shared_ptr<AcquisitionEngine> ModuleContext::CurrentEngine() {
    std::lock_guard<std::mutex> lock(m_pointers);
    return m_current.engine;
}

Instrument& ModuleContext::RequireInstrument() {
    std::lock_guard<std::mutex> lock(m_pointers);
    if (!m_current.instrument) throw NoInstrument();
    // The caller holds the context lock, under which the current instrument is only replaced,
    // never destroyed: retired instruments are destroyed by ReapRetired and Shutdown.
    return *m_current.instrument;
}

AcquisitionEngine& ModuleContext::RequireEngine() {
    std::lock_guard<std::mutex> lock(m_pointers);
    if (!m_current.engine) throw NoInstrument();
    return *m_current.engine;
}

bool ModuleContext::IsSuperseded(const Instrument* instrument) {
    std::lock_guard<std::mutex> lock(m_pointers);
    return m_current.instrument.get() != instrument || instrument->Retired();
}

bool ModuleContext::Closing() {
    std::lock_guard<std::mutex> gate(m_gate);
    return m_closing;
}

void ModuleContext::RetireCurrent() {
    std::lock_guard<std::mutex> lock(m_pointers);
    if (!m_current.instrument && !m_current.engine) return;
    if (m_current.engine) m_current.engine->Retire();
    if (m_current.instrument) {
        m_current.instrument->Retire();
        std::shared_ptr<InitReport> report = m_current.instrument->Report();
        if (report && !report->Finished()) m_replacedReports.push_back(std::move(report));
    }
    m_retired.push_back(std::move(m_current));
    m_current = Pair{};
}

void ModuleContext::CreateForMode(LONG mode) {
    std::shared_ptr<Instrument> instrument = CreateInstrument(mode, this);
    std::shared_ptr<AcquisitionEngine> engine = CreateAcquisitionEngine(mode, this);
    engine->SetInstrument(instrument.get());
    RetireCurrent();
    std::lock_guard<std::mutex> lock(m_pointers);
    const std::uint64_t number = ++m_pairsMade;
    instrument->SetPairNumber(number);
    m_current = Pair{std::move(instrument), std::move(engine), number};
}

void ModuleContext::CloseDown(Pair pair) {
    // The polling thread uses the instrument: it ends (its pauses cancelled) and is joined
    // before the instrument closes. On the polling thread itself (a last release in one of its
    // events) it is not joined: it touches nothing more once it sees the stop.
    if (pair.engine) pair.engine->Retire();
    if (pair.instrument) pair.instrument->Retire();
    if (pair.engine) pair.engine->Join();
    pair.engine.reset();
    if (!pair.instrument) return;
    pair.instrument->StopWorkers();
    pair.instrument->CloseLine();
}

void ModuleContext::ReapRetired(std::uint64_t below) {
    std::shared_ptr<PairsClosing> closing;
    {
        std::lock_guard<std::mutex> lock(m_pointers);
        // Once the object ends, its end closes every pair left (so that it knows who joins whom).
        if (m_ending) return;
        // The list is in the order of the numbers (a pair is retired only while it is current,
        // and the current pair is the newest). A pair another thread has taken is no longer in
        // it, and neither is any pair older than it: that thread closes them.
        const auto end =
            std::find_if(m_retired.begin(), m_retired.end(), [below](const Pair& p) { return p.number >= below; });
        if (end == m_retired.begin()) return;
        closing = std::make_shared<PairsClosing>();
        closing->first = m_retired.front().number;
        closing->pairs.assign(std::make_move_iterator(m_retired.begin()), std::make_move_iterator(end));
        m_retired.erase(m_retired.begin(), end);
        m_closings.push_back(closing);
    }
    // The pairs stay in m_closings while they close, so that another initialisation can wait
    // for them (WaitForClosings) and a synchronous one inside a handler can close their lines.
    for (const Pair& pair : closing->pairs) {
        if (m_services.closingReplaced) m_services.closingReplaced();
        CloseDown(pair);
    }
    std::vector<Pair> closed;
    {
        std::lock_guard<std::mutex> lock(m_pointers);
        closed.swap(closing->pairs);
        m_closings.erase(std::find(m_closings.begin(), m_closings.end(), closing));
    }
    closed.clear();   // the instruments go now
    closing->done.Set();
}

void ModuleContext::WaitForClosings(std::uint64_t below, sys::Event* cancel) {
    std::vector<std::shared_ptr<PairsClosing>> pending;
    {
        std::lock_guard<std::mutex> lock(m_pointers);
        for (const auto& closing : m_closings)
            if (closing->first < below) pending.push_back(closing);
    }
    // A closing that begins later holds only pairs retired later, which are newer.
    for (const auto& closing : pending) {
        if (!cancel)
            sys::Wait(closing->done);
        else if (sys::WaitAny({&closing->done, cancel}) != 0)
            return;
    }
}

void ModuleContext::CloseReplacedLines() {
    std::vector<std::shared_ptr<Instrument>> instruments;
    {
        std::lock_guard<std::mutex> lock(m_pointers);
        for (const Pair& pair : m_retired)
            if (pair.instrument) instruments.push_back(pair.instrument);
        for (const auto& closing : m_closings)
            for (const Pair& pair : closing->pairs)
                if (pair.instrument) instruments.push_back(pair.instrument);
    }
    const bool queuedCall = sys::CallQueue::RunningQueuedCall();
    for (const auto& instrument : instruments) {
        // The link lets its line go only once its callback thread is back, and from a call
        // queued to this thread that thread, raising an event, may be waiting for this call.
        if (queuedCall && instrument->ReportRaisingOnAnotherThread()) continue;
        instrument->CloseLine();
    }
}

bool ModuleContext::RaisingOnAnotherThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> gate(m_gate);
    return std::any_of(m_raisingThreads.begin(), m_raisingThreads.end(),
                       [self](std::thread::id id) { return id != self; });
}

bool ModuleContext::RaisingOnThisThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> gate(m_gate);
    return std::find(m_raisingThreads.begin(), m_raisingThreads.end(), self) != m_raisingThreads.end();
}

void ModuleContext::EndRaising() noexcept {
    std::lock_guard<std::mutex> gate(m_gate);
    auto it = std::find(m_raisingThreads.begin(), m_raisingThreads.end(), std::this_thread::get_id());
    if (it != m_raisingThreads.end()) m_raisingThreads.erase(it);
}

void ModuleContext::SettleReplaced(bool synchronous) {
    const std::thread::id self = std::this_thread::get_id();
    std::vector<std::shared_ptr<InitReport>> reports;
    bool canWait = false;
    // A call made from a call queued to this apartment's thread while an event is being raised
    // on another thread may be that event's handler, whose return the raiser waits for; a
    // thread raising an event of this object itself (a free-threaded handler runs there) is one
    // of the object's threads, which a thread closing its pair may be joining: neither joins
    // nor waits.
    const bool handlerMayWait =
        (sys::CallQueue::RunningQueuedCall() && RaisingOnAnotherThread()) || RaisingOnThisThread();
    bool insideLockOrWait = false;
    {
        std::lock_guard<std::mutex> lock(m_pointers);
        insideLockOrWait = LockHeldByThisThread() ||
                           std::find(m_settlingThreads.begin(), m_settlingThreads.end(), self) != m_settlingThreads.end();
        canWait = !insideLockOrWait && !handlerMayWait;
        if (canWait) m_settlingThreads.push_back(self);
        else reports = m_replacedReports;
    }
    if (!canWait) {
        if (!insideLockOrWait) {
            // An asynchronous initialisation's worker closes the retired pairs and waits for the
            // replaced events before its own.
            if (!synchronous) return;
            // A synchronous one connects on this thread, and an earlier connection of the object
            // may hold the line: the lines close from here, their threads are joined later (the
            // threads waiting for this handler are not using them).
            CloseReplacedLines();
        }
        // A worker of a replaced initialisation may be waiting for the lock this thread holds, or
        // for a call this thread's wait is running: the events go out from here, in order (after
        // the lock is left, when it is held).
        for (const auto& report : reports) RaiseInitCompleted(report, E_INITIALIZATION_REPLACED);
        return;
    }
    struct Settled {
        ModuleContext& context;
        std::thread::id self;
        ~Settled() {
            std::lock_guard<std::mutex> lock(context.m_pointers);
            auto& threads = context.m_settlingThreads;
            threads.erase(std::find(threads.begin(), threads.end(), self));
        }
    } settled{*this, self};
    ReapRetired();
    // Pairs another thread took to close are closed before this initialisation connects.
    WaitForClosings();
    {
        std::lock_guard<std::mutex> lock(m_pointers);
        reports = m_replacedReports;
    }
    // A report this thread claimed is being raised by it (the new initialisation is made from a
    // handler of that very event): the rest of that raise waits for this call.
    for (const auto& report : reports)
        if (!report->ClaimedByThisThread()) sys::Wait(report->FinishedEvent());
    std::lock_guard<std::mutex> lock(m_pointers);
    m_replacedReports.erase(std::remove_if(m_replacedReports.begin(), m_replacedReports.end(),
                                           [](const std::shared_ptr<InitReport>& r) { return r->Finished(); }),
                            m_replacedReports.end());
}

std::vector<std::shared_ptr<InitReport>> ModuleContext::UnfinishedReplacedReports() {
    std::lock_guard<std::mutex> lock(m_pointers);
    std::vector<std::shared_ptr<InitReport>> reports;
    for (const auto& report : m_replacedReports)
        if (!report->Finished()) reports.push_back(report);
    return reports;
}

bool ModuleContext::BeginShutdown() {
    {
        std::lock_guard<std::mutex> gate(m_gate);
        if (m_closing) return false;
        m_closing = true;
        if (m_pauses) m_pauses->Cancel();
    }
    m_state->ContinuousPower = false;
    Pair current;
    {
        std::lock_guard<std::mutex> lock(m_pointers);
        m_ending = true;
        current = m_current;
    }
    // Waits and pauses end first, so that a worker holding the context lock lets it go and one
    // waiting for a closing or for an earlier event stops waiting (the retired pairs' were
    // cancelled when they were retired).
    if (current.engine) current.engine->Retire();
    if (current.instrument) current.instrument->Retire();
    return true;
}

void ModuleContext::CloseEverything() {
    Pair current;
    std::vector<Pair> retired;
    {
        std::lock_guard<std::mutex> lock(m_pointers);
        current = m_current;
        retired.swap(m_retired);
    }
    // The workers are joined, and the links closed, with no lock held.
    for (Pair& pair : retired) CloseDown(pair);
    CloseDown(current);
    // The pairs other threads took are closed by them: by workers joined just now, or by the
    // workers those joined, so the wait is over at once.
    WaitForClosings();
    std::lock_guard<std::mutex> lock(m_pointers);
    m_retired.clear();
    m_current = Pair{};
    m_replacedReports.clear();
}

void ModuleContext::Shutdown() {
    if (BeginShutdown()) CloseEverything();
}

void ModuleContext::End(std::unique_ptr<ModuleContext> context) {
    if (!context || !context->BeginShutdown()) return;
    // A client's thread: nothing of the object may be waiting for it. One of the object's own
    // threads, ending the event it raised, is safe too while no thread closes replaced pairs:
    // none begins once the object ends.
    bool closingsUnderWay = false;
    if (t_endingRaiseOf == context.get()) {
        std::lock_guard<std::mutex> lock(context->m_pointers);
        closingsUnderWay = !context->m_closings.empty();
    }
    if (!closingsUnderWay) {
        context->CloseEverything();
        return;
    }
    // A thread closing a replaced pair may be joining this one, which therefore joins nothing:
    // the context outlives the object, closed by a thread of its own, which may only begin
    // once it is stored.
    ModuleContext* self = context.get();
    auto stored = std::make_shared<sys::Event>(sys::Event::Mode::Manual);
    const bool started = self->m_finisher.Start([self, stored] {
        sys::Wait(*stored);
        self->CloseEverything();
        delete self;   // its thread is let go with it
    });
    if (started) {
        context.release();
        stored->Set();
        return;
    }
    // No thread can be made: the closing runs here, as it would on a client's thread.
    context->CloseEverything();
}

void ModuleContext::DropRaisingReference(const ModuleContext* context, ContextOwner* owner) noexcept {
    const ModuleContext* const outer = std::exchange(t_endingRaiseOf, context);
    owner->ReleaseOwnerRef();
    t_endingRaiseOf = outer;
}

bool ModuleContext::Pause(std::uint32_t ms) {
    {
        std::lock_guard<std::mutex> gate(m_gate);
        if (m_closing) return false;
        if (!m_pauses) m_pauses = std::make_unique<Pauses>(m_services.pause);
    }
    return m_pauses->Pause(ms);
}

com::ComPtr<IUnknown> ModuleContext::CreateComponent(REFCLSID clsid, REFIID iid) {
    com::ComPtr<IUnknown> unknown;
    HRESULT hr;
    if (m_services.createComponent)
        hr = m_services.createComponent(clsid, &unknown);
    else
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::iid, unknown.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !unknown) return {};
    if (FAILED(OleRun(unknown.Get()))) return {};
    com::ComPtr<IUnknown> wanted;
    if (FAILED(unknown->QueryInterface(iid, wanted.ReleaseAndGetVoidAddress()))) return {};
    return wanted;
}

// ---------------------------------------------------------------------------------------
// Events

void ModuleContext::Fire(DISPID id, std::vector<com::Variant> args) {
    if (m_events) m_events->Fire(id, args);
}

void ModuleContext::RaiseDeferred(std::vector<std::function<void()>> events) noexcept {
    ContextOwner* owner = &m_owner;
    {
        std::lock_guard<std::mutex> gate(m_gate);
        if (m_closing || !owner->TryAddRefOwner()) return;
        m_raisingThreads.push_back(std::this_thread::get_id());
    }
    // The thread is returning from a member: its error information outlives the handlers' calls.
    com::ComPtr<IErrorInfo> info;
    GetErrorInfo(0, &info);
    for (auto& fire : events) {
        try {
            fire();
        } catch (...) {
        }
    }
    SetErrorInfo(0, info.Get());
    EndRaising();
    DropRaisingReference(this, owner);
}

void ModuleContext::RaiseInitCompleted(const std::shared_ptr<InitReport>& report, HRESULT hr) {
    if (!report || !report->Claim()) return;
    // The report is over when the last copy of the raise goes: after the clients were called, or
    // when the raise is refused (the object on its way out).
    std::shared_ptr<void> over(nullptr, [report](void*) { report->Finish(); });
    RaiseHoldingOwner([this, hr, over = std::move(over)] { OnInitCompleted(hr); });
}

void ModuleContext::OnInitCompleted(HRESULT hr) { Fire(DISPID_InitCompleted, {com::Variant(LONG(hr))}); }

void ModuleContext::OnBisweepCompleted(LONG status, std::u16string_view description) {
    std::vector<com::Variant> args;
    args.emplace_back(status);
    args.emplace_back(description);
    Fire(DISPID_BisweepCompleted, std::move(args));
}

void ModuleContext::OnSeekStarted() { Fire(DISPID_SeekStarted, {}); }
void ModuleContext::OnCommunicationInitiated() { Fire(DISPID_CommunicationInitiated, {}); }

void ModuleContext::OnCommunicationStopped(LONG status, std::u16string_view description) {
    std::vector<com::Variant> args;
    args.emplace_back(status);
    args.emplace_back(description);
    Fire(DISPID_CommunicationStopped, std::move(args));
}

void ModuleContext::OnCommunicationDetected() { Fire(DISPID_CommunicationDetected, {}); }
void ModuleContext::OnPowerMeterValue(double value) { Fire(DISPID_PowerMeterValue, {com::Variant(value)}); }

void ModuleContext::OnOrlValue(double value, double sensitivity) {
    std::vector<com::Variant> args;
    args.emplace_back(value);
    args.emplace_back(sensitivity);
    Fire(DISPID_OrlValue, std::move(args));
}

void ModuleContext::OnNullingCompleted(LONG status, std::string_view ansiDescription) {
    std::vector<com::Variant> args;
    args.emplace_back(status);
    args.emplace_back(std::u16string_view(sys::FromAnsi(ansiDescription)));
    Fire(DISPID_NullingCompleted, std::move(args));
}

void ModuleContext::OnModuleError(HRESULT hr, LONG severity, std::u16string_view message) {
    std::vector<com::Variant> args;
    args.emplace_back(LONG(hr));
    args.emplace_back(severity);
    args.emplace_back(message);
    Fire(DISPID_ModuleError, std::move(args));
}

void ModuleContext::OnUploadHexCompleted(HRESULT hr) { Fire(DISPID_UploadHexCompleted, {com::Variant(LONG(hr))}); }

// ---------------------------------------------------------------------------------------
// ContextLock

ContextLock::ContextLock(ModuleContext* context) : m_context(context) {
    if (!m_context) return;
    m_context->m_lock.Enter();
    m_context->m_lockOwner = std::this_thread::get_id();
    ++m_context->m_lockDepth;
}

void ContextLock::Leave() noexcept {
    ModuleContext* context = std::exchange(m_context, nullptr);
    if (!context) return;
    std::vector<std::function<void()>> deferred;
    if (--context->m_lockDepth == 0) {
        context->m_lockOwner = std::thread::id();
        deferred.swap(context->m_deferred);
    }
    context->m_lock.Leave();
    if (!deferred.empty()) context->RaiseDeferred(std::move(deferred));
}

}  // namespace probedrive
