// The members of the configuration, probe and battery faces with an algorithm of their own (the
// others are rows of engineering_members.inc): the port options, the probe option and the
// probe switch, the DC supply's state.
#include "EngineeringShape.h"

namespace probedrive {

// Ports A and B are two bits of one word (only its low byte is looked at); the visual fault
// locator and the talk set have options of their own, read through this face's own members;
// any other port is absent.
HRESULT Probedrive::get_OptionPort(EPortID PortId, VARIANT_BOOL* bOptionPresence) {
    if (!bOptionPresence) return E_POINTER;
    return ContextLocked([&]() -> HRESULT {
        switch (PortId) {
            case PortA_MonoMode:
            case PortB_MultiMode: {
                std::uint16_t ports = 0;
                CmdGetOptionPort(m_context->RequireInstrument(), ports);
                const std::uint16_t bit = PortId == PortA_MonoMode ? 0x01 : 0x02;
                *bOptionPresence = (ports & bit) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            }
            case Port_VFL: return get_OptionVFL(bOptionPresence);
            case Port_TalkSet: return get_OptionTalkSet(bOptionPresence);
            default: *bOptionPresence = VARIANT_FALSE; return S_OK;
        }
    });
}

// A value that is not zero saves the probe settings (the value itself is never sent); zero
// does nothing.
HRESULT Probedrive::put_OptionProbe(VARIANT_BOOL newVal) {
    if (newVal == 0) return ContextLocked([] {});
    return RunShaped<engineering::rows::put_OptionProbe>();
}

HRESULT Probedrive::put_ActivateProbe(VARIANT_BOOL newVal) {
    return newVal != 0 ? RunShaped<engineering::rows::ActivateProbe>()
                       : RunShaped<engineering::rows::DeactivateProbe>();
}

// TRUE first: outside RS-232 the supply counts as plugged in, and over RS-232 the module's
// flag replaces it.
HRESULT Probedrive::GetDCStatus(VARIANT_BOOL* Plugged) {
    if (!Plugged) return E_POINTER;
    *Plugged = VARIANT_TRUE;
    return RunShaped<engineering::rows::GetDCStatus>(Plugged);
}

}  // namespace probedrive
