#include "Probedrive.h"

#include <optional>

#include "AcquisitionEngine.h"
#include "Instrument.h"
#include "Text.h"
#include "com/bstr.h"
#include "system/codepage.h"

namespace probedrive {

namespace {

// A new BSTR of an ANSI text for an out parameter.
void HandOut(const std::string& ansi, BSTR* out) { *out = NewBstrOfAnsi(ansi); }

}  // namespace

Probedrive::Probedrive() = default;
Probedrive::~Probedrive() = default;

HRESULT Probedrive::FinalConstruct() {
    IUnknown* identity = static_cast<IProbedrive*>(this);
    m_events = std::make_unique<com::ConnectionPoint>(identity, static_cast<IConnectionPointContainer*>(this),
                                                      DIID__IProbedriveEvents);
    AddConnectionPoint(m_events.get());
    m_context = std::make_unique<ModuleContext>(static_cast<ContextOwner&>(*this), m_events.get());
    return S_OK;
}

void Probedrive::FinalRelease() {
    // Raises nothing from here on. A last release on one of the driver's own threads (at the
    // end of an event it raised) leaves the context to a thread of its own, which closes it.
    ModuleContext::End(std::move(m_context));
    if (m_events) m_events->DisconnectAll();
}

bool Probedrive::TryAddRefOwner() {
    if (IUnknown* outer = OuterUnknown()) {
        outer->AddRef();
        return true;
    }
    // A count that comes back as 1 was 0: the object is already being destroyed by the thread
    // that released it last, and must not be brought back.
    if (InternalAddRef() == 1) {
        InternalRelease();
        return false;
    }
    return true;
}

void Probedrive::ReleaseOwnerRef() { static_cast<IProbedrive*>(this)->Release(); }

HRESULT Probedrive::ReportCommandError(const CommandError& e) noexcept {
    try {
        const std::u16string description = com::Utf8ToUtf16(e.Description());
        if (e.Error() == kModuleErrorHResult) {
            try {
                ThrowModuleError(std::u16string_view(description));
            } catch (const DriverError& module) {
                return ReportComError(CLSID_Probedrive, IID_IProbedrive, module);
            }
        }
        return ReportComError(CLSID_Probedrive, IID_IProbedrive, DescribedError(e.Error(), description));
    } catch (...) {
        return ReportComError(CLSID_Probedrive, IID_IProbedrive, DriverError(e.Error()));
    }
}

HRESULT Probedrive::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_IProbedrive ? S_OK : S_FALSE; }

// ---------------------------------------------------------------------------------------
// IProbedrive

HRESULT Probedrive::StartBisweep() { return ContextLocked([] { return E_NOTIMPL; }); }

HRESULT Probedrive::DoNulling() {
    return ContextLocked([&] {
        AcquisitionEngine& engine = m_context->RequireEngine();
        engine.SelectSequence(5);
        engine.RunSelectedSequence();
    });
}

HRESULT Probedrive::Initialize(BSTR InitializationParameters) {
    return Run([&] {
        const std::optional<InitializationRequest> request =
            ParseInitializationText(AnsiOf(InitializationParameters));
        if (!request) throw DriverError(E_INVALIDARG);
        std::optional<ContextLock> lock;
        ReplaceInitialization(lock, !request->asynchronous);
        ModuleState& state = State();
        if (request->mode) state.InitializationMode = *request->mode;
        if (request->comPort) state.ComPort = *request->comPort;
        if (request->workingSpeed) state.WorkingSpeed = *request->workingSpeed;
        const auto& n = request->numbers;
        return InternalInitialize(n[0], n[1], n[2], n[3], request->asynchronous ? -1 : 0);
    });
}

void Probedrive::ReplaceInitialization(std::optional<ContextLock>& lock, bool synchronous) {
    for (;;) {
        // A worker of the earlier initialisation that holds the lock (a reset, a wait for the
        // handheld) lets it go once its pauses and waits are cancelled.
        if (auto earlier = m_context->CurrentInstrument()) earlier->Retire();
        {
            ContextLock retiring(m_context.get());
            m_context->RetireCurrent();
        }
        // No join and no wait under the lock, nor inside a handler: a caller that holds it
        // already (an initialisation from inside a synchronous one) or that calls while an
        // event is being raised leaves the earlier pair to the next chance (a synchronous one
        // closes its line first).
        m_context->SettleReplaced(synchronous);
        lock.emplace(m_context.get());
        // An initialisation another thread began meanwhile is replaced the same way.
        if (!m_context->CurrentInstrument()) return;
        lock.reset();
    }
}

HRESULT Probedrive::get_InitializationMode(EInitializationMode* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<EInitializationMode>(State().InitializationMode.load());
    return S_OK;
}

HRESULT Probedrive::put_InitializationMode(EInitializationMode newVal) {
    State().InitializationMode = newVal;
    return S_OK;
}

HRESULT Probedrive::get_ModuleEventsNotification(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = State().EventsNotification ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT Probedrive::put_ModuleEventsNotification(VARIANT_BOOL newVal) {
    State().EventsNotification = newVal != 0;
    return S_OK;
}

HRESULT Probedrive::get_ModuleRunningMode(EModuleRunningMode* pVal) {
    if (!pVal) return E_POINTER;
    return ContextLocked([&] { *pVal = static_cast<EModuleRunningMode>(State().RunningMode); });
}

HRESULT Probedrive::put_ModuleRunningMode(EModuleRunningMode newVal) {
    const HRESULT hr = ContextLocked([&] {
        AcquisitionEngine& engine = m_context->RequireEngine();
        engine.Stop();
        State().RunningMode = newVal;
        switch (newVal) {
            case PowerMeter:
                engine.SelectSequence(4);
                engine.RunSelectedSequence();
                break;
            case OrlMeter:
                engine.SelectSequence(3);
                engine.RunSelectedSequence();
                break;
            case SleepMode: engine.Stop(); break;
            default: break;
        }
    });
    if (SUCCEEDED(hr) && newVal != PowerMeter && newVal != OrlMeter) WaitForEngineStop();
    return hr;
}

// ---------------------------------------------------------------------------------------
// IModuleIdentity

HRESULT Probedrive::InternalInitialize(USHORT number0, USHORT number1, USHORT number2, USHORT number3,
                                       LONG asynchronous) {
    return Run([&] {
        // From Initialize, nothing is current: the earlier initialisation was replaced there.
        std::optional<ContextLock> lock(std::in_place, m_context.get());
        if (m_context->CurrentInstrument()) {
            lock.reset();
            ReplaceInitialization(lock, asynchronous == 0);
        }
        const LONG mode = State().InitializationMode;
        m_context->CreateForMode(mode);
        m_context->RequireInstrument().Initialize({number0, number1, number2, number3}, asynchronous != 0,
                                                  mode == Simulator);
    });
}

HRESULT Probedrive::GetNumbers(USHORT* number0, USHORT* number1, USHORT* number2, USHORT* number3) {
    if (!number0 || !number1 || !number2 || !number3) return E_POINTER;
    return ContextLocked([&] {
        *number0 = State().Number0;
        *number1 = State().Number1;
        *number2 = State().Number2;
        *number3 = State().Number3;
    });
}

HRESULT Probedrive::ReturnOk() { return S_OK; }
HRESULT Probedrive::ReturnOkAgain() { return S_OK; }

HRESULT Probedrive::GetName(BSTR* name) {
    if (!name) return E_POINTER;
    return ContextLocked([&] { HandOut(State().GetName(), name); });
}

HRESULT Probedrive::GetNumber(LONG* number) {
    if (!number) return E_POINTER;
    return ContextLocked([&] { *number = State().GetNumber(); });
}

HRESULT Probedrive::GetState(LONG* state) {
    if (!state) return E_POINTER;
    *state = m_context->GetState();
    return S_OK;
}

HRESULT Probedrive::ValidatePointer(void* pointer) { return pointer ? S_OK : E_POINTER; }
HRESULT Probedrive::AcceptArgument(LONG) { return S_OK; }

HRESULT Probedrive::GetVersionText(BSTR* version) {
    if (!version) return E_POINTER;
    return ContextLocked([&] { HandOut(State().GetVersion(), version); });
}

}  // namespace probedrive
