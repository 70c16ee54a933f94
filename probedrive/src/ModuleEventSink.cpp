#include "ModuleEventSink.h"

#include <thread>

#include "DriverError.h"
#include "Instrument.h"
#include "ModuleContext.h"
#include "probedrive_commands/Commands.h"
#include "system/codepage.h"

namespace probedrive {

com::ComPtr<ModuleEventSink> ModuleEventSink::Create(ModuleContext* context, Instrument* instrument) {
    com::ComObject<ModuleEventSink>* object = nullptr;
    com::ThrowIfFailed(com::ComObject<ModuleEventSink>::CreateInstance(&object));
    com::ComPtr<ModuleEventSink> sink(object);
    sink->SetOwner(context);
    sink->m_instrument = instrument;
    return sink;
}

HRESULT ModuleEventSink::OnStatus(const BYTE* data, ULONG count) {
    if (!data || count != 1) return E_INVALIDARG;
    // The handler of bit 2 may release the driver object, which unregisters (and releases) this
    // sink: it keeps itself alive until the report is done.
    com::ComPtr<ILinkEventSink> self(this);
    const std::uint8_t status = data[0];
    try {
        for (int bit = 7; bit >= 0; --bit) {
            if (!(status & (1u << bit))) continue;
            switch (bit) {
                case 7: HandleStatusBit7(); break;
                case 3: HandleStatusBit3(); break;
                case 2: HandleErrors(); break;
                default: break;
            }
        }
    } catch (...) {
        return E_UNEXPECTED;
    }
    return S_OK;
}

void ModuleEventSink::HandleStatusBit7() {
    std::uint16_t status = 0, echo = 0;
    std::array<std::uint16_t, 16> words{};
    CmdGetStatus40(*m_instrument, status);
    CmdGetChannelWords47(*m_instrument, 0xFFFF, echo, words);
}

void ModuleEventSink::HandleStatusBit3() {
    std::uint16_t status = 0, echo = 0;
    std::array<std::uint16_t, 16> words{};
    CmdGetStatus4F(*m_instrument, status);
    CmdGetChannelWords57(*m_instrument, 0xFFFF, echo, words);
    CmdGetChannelWords52(*m_instrument, 0xFFFF, echo, words);
}

void ModuleEventSink::HandleErrors() {
    ModuleContext* context = GetOwner();
    if (!context) throw com::ComError(E_POINTER);
    ModuleErrorList list;
    {
        ContextLock lock(context);
        m_instrument->ReadModuleErrors(list);
    }
    // The events go out with no lock held; the last of them may end the driver object. While
    // they do, the instrument knows that its link cannot close (the link waits for this thread,
    // which is in this report until the handlers have returned).
    Instrument* instrument = m_instrument;
    context->RaiseHoldingOwner([context, instrument, entries = list.Entries()] {
        struct Raising {
            Instrument* instrument;
            explicit Raising(Instrument* i) : instrument(i) { instrument->SetReportRaiser(std::this_thread::get_id()); }
            ~Raising() { instrument->SetReportRaiser(std::thread::id()); }
        } raising(instrument);
        for (const ModuleErrorEntry& e : entries) {
            const HRESULT hr = static_cast<HRESULT>(static_cast<std::int16_t>(e.standardCode));
            context->OnModuleError(hr, e.severity, sys::FromAnsi(e.message));
        }
    });
}

}  // namespace probedrive
