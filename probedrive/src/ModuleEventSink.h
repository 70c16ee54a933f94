// The module's status reports: the callback object the instrument registers with the link,
// and the module's error list.
//
// The link calls OnStatus on its callback thread with one status byte. Bits are handled from
// 7 down to 0: bit 7 and bit 3 read the module's status words (their values are not used), bit 2
// reads the pending error list under the context lock and raises one ModuleError per entry after
// leaving it; the other bits do nothing. A handler that fails ends the report (E_UNEXPECTED) and
// raises nothing for entries not yet raised.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "OwnerLink.h"
#include "com/object.h"
#include "links/links.h"
#include "probedrive_commands/CommandFrame.h"

namespace probedrive {

class Instrument;

struct ModuleErrorEntry {
    std::uint8_t severity = 0;
    std::uint16_t instrumentList = 0;
    std::uint16_t standardCode = 0;
    std::uint16_t ddeCode = 0;
    std::string message;    // ANSI code page
    std::string fileName;   // ANSI code page
    std::uint16_t lineNumber = 0;
};

// The payload of an error entry (command 0x36): severity u8, instrument list u16, standard code
// u16, DDE code u16, message str, file name str, line number u16. A payload that ends before its
// fields raises a module error.
ModuleErrorEntry DecodeErrorEntry(ByteSpan payload);

// "errorMessage <message>  Severity <x> Instrument List <x> code standard <x> code dde <x>
// fileName <file> lineNumber <d> " (the standard code sign-extended).
std::string FormatErrorEntry(const ModuleErrorEntry& entry);

class ModuleErrorList {
public:
    // One report reads at most this many entries: a module that keeps announcing errors cannot
    // hold the context lock for ever.
    static constexpr std::size_t kMaxEntries = 256;
    virtual ~ModuleErrorList() = default;
    void Add(ModuleErrorEntry entry) { m_entries.push_back(std::move(entry)); }
    const std::vector<ModuleErrorEntry>& Entries() const { return m_entries; }

private:
    std::vector<ModuleErrorEntry> m_entries;
};

class ModuleEventSink : public com::ObjectRoot, public ILinkEventSink, public OwnerLink {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ILinkEventSink>>;

    // A new sink serving `context` for the instrument that registers it.
    static com::ComPtr<ModuleEventSink> Create(ModuleContext* context, Instrument* instrument);

    HRESULT OnStatus(const BYTE* data, ULONG count) override;
    HRESULT OnEvent(ULONG) override { return S_OK; }

    void SetMaskByte(std::uint8_t mask) { m_mask = mask; }
    std::uint8_t MaskByte() const { return m_mask; }

    // The handlers of the status bits.
    void HandleStatusBit7();
    void HandleStatusBit3();
    void HandleErrors();

protected:
    ModuleEventSink() = default;

private:
    Instrument* m_instrument = nullptr;   // unregisters this sink before it goes
    std::atomic<std::uint8_t> m_mask{0};
};

}  // namespace probedrive
