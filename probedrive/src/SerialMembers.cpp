// IProbedriveRS: the settings of the next serial connection, the wait for the handheld's
// restart, keys and shutdown.
#include "Instrument.h"
#include "Probedrive.h"
#include "probedrive_commands/Commands.h"

namespace probedrive {

HRESULT Probedrive::WaitForReboot() {
    State().WaitForReboot = true;
    return S_OK;
}

HRESULT Probedrive::InitSpeed(LONG speedIndex) {
    State().InitSpeed = speedIndex;
    return S_OK;
}

HRESULT Probedrive::WorkingSpeed(LONG) { return E_NOTIMPL; }

HRESULT Probedrive::ComPort(LONG comIndex) {
    State().ComPort = comIndex;
    return S_OK;
}

HRESULT Probedrive::KeyboardKey(EKeyboardKey inKeyCode) {
    return ContextLocked(
        [&] { CmdKeyboardKey(m_context->RequireInstrument(), static_cast<std::uint16_t>(inKeyCode)); });
}

HRESULT Probedrive::put_RemoteState(VARIANT_BOOL) { return ContextLocked([] {}); }

HRESULT Probedrive::ModuleShutdown() {
    return ContextLocked([&] { CmdSystemShutDown(m_context->RequireInstrument()); });
}

HRESULT Probedrive::CancelWaitForReboot(VARIANT_BOOL bWait) {
    // No lock: the connection that waits holds the context lock.
    return Unlocked([&] {
        std::shared_ptr<Instrument> instrument = m_context->CurrentInstrument();
        if (!instrument) throw NoInstrument();
        instrument->CancelWaitForReboot(bWait != 0);
    });
}

}  // namespace probedrive
