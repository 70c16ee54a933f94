/*
 * Drives one instrument module over its link, from connection to shutdown. Initialize stores the
 * module's numbers and runs InitializeNow on the calling thread or a worker; that connects under
 * the context's lock and reports the outcome through the context. The command members pass this
 * object to the Cmd functions as their link, and LinkTransact carries frames over the transport.
 * Values worth keeping go into the ModuleState reached through the owner, so an owner must be set
 * first; lists and readings there are replaced under its SharedValues mutex. Retire cancels the
 * pauses, while CloseLine unregisters the notifications, closes the line and lets every link
 * pointer go.
 */
#include "Instrument.h"

#include <algorithm>
#include <cstdio>

#include "AccessCodes.h"
#include "DriverError.h"
#include "ModuleContext.h"
#include "ModuleEventSink.h"
#include "Text.h"
#include "com/bstr.h"
#include "probedrive_commands/Commands.h"
#include "probedrive_commands/FieldCodec.h"
#include "system/codepage.h"

namespace probedrive {

namespace {

// The entry of one channel in the 16 entries of a mask getter's reply; a channel outside 0 to 15
// was asked for with the mask 0, so nothing came for it.
template <class T>
T EntryOf(const std::array<T, 16>& entries, std::int16_t id) {
    return id >= 0 && id <= 15 ? entries[static_cast<std::size_t>(id)] : T{};
}

// Appends to what the list already holds. The loop ends only because ReadFloat moves the cursor on
// by the value it read. One to three bytes left at the end are ignored: 10 bytes give two floats.
void AppendFloats(ByteSpan bytes, std::vector<float>& list) {
    std::uint32_t cursor = 0;
    while (cursor + 4 <= bytes.size()) {
        float value = 0;
        ReadFloat(bytes, cursor, value);
        list.push_back(value);
    }
}

}  // namespace

// The worker is only bound to InitializeNow here; Initialize starts it, after SetOwner has given
// it its start function.
Instrument::Instrument() : m_initializeWorker([this] { InitializeNow(); }) {}

// The pauses are cancelled first, so that a worker sitting in a pause or waiting on the cancel
// event is released before Stop is called on it.
Instrument::~Instrument() {
    m_pauses.Cancel();
    m_initializeWorker.Stop();
}

// A null owner only clears the link; the pause and worker functions taken from the previous owner
// stay in place.
void Instrument::SetOwner(ModuleContext* owner) {
    OwnerLink::SetOwner(owner);
    if (!owner) return;
    m_pauses.SetFunction(owner->Services().pause);
    m_initializeWorker.SetStarter(owner->Services().startWorker);
}

// Turns a missing owner into E_POINTER, so State and the members built on it raise an error
// instead of following a null pointer.
ModuleContext& Instrument::Owner() const {
    ModuleContext* owner = GetOwner();
    if (!owner) throw com::ComError(E_POINTER);
    return *owner;
}

ModuleState& Instrument::State() const { return Owner().State(); }

// ---------------------------------------------------------------------------------------
// Connection and initialisation

void Instrument::Initialize(const std::array<std::uint16_t, 4>& numbers, bool asynchronous, bool /*simulator*/) {
    // The numbers, the initializing state, the new report and the list of earlier reports must all
    // be in place before the worker starts, because InitializeNow reads them from its own thread.
    ModuleState& state = State();
    state.Number0 = numbers[0];
    state.Number1 = numbers[1];
    state.Number2 = numbers[2];
    state.Number3 = numbers[3];
    Owner().SetStateInitializing();
    m_report = std::make_shared<InitReport>();
    m_earlierReports = Owner().UnfinishedReplacedReports();
    if (!asynchronous) {
        // Runs the whole connection on the calling thread, so the completion has been raised by
        // the time Initialize returns.
        InitializeNow();
        return;
    }
    // A worker that cannot start will never reach InitializeNow, so the failed state is set here
    // and the code goes to the caller as an exception.
    const HRESULT hr = m_initializeWorker.Start();
    if (FAILED(hr)) {
        Owner().SetStateFailed();
        // Initialize answers the failure: no event is to come.
        if (m_report->Claim()) m_report->Finish();
        throw DriverError(hr);
    }
}

// Runs in three steps: wait for replaced connections to close (worker only), connect under the
// context's lock, then raise the completion. Errors of the connection become a failed state and a
// result code, so they do not leave as exceptions. The result starts as E_INITIALIZATION_REPLACED,
// which is what gets reported when this instrument was superseded before it obtained the lock and
// no connection was tried.
void Instrument::InitializeNow() {
    ModuleContext& context = Owner();
    // A local reference keeps the report alive for the final event, during which this instrument
    // may be destroyed.
    const std::shared_ptr<InitReport> report = m_report;
    HRESULT hr = E_INITIALIZATION_REPLACED;
    if (!context.LockHeldByThisThread()) {
        // The worker closes the connections this one replaced (their threads may still be
        // raising their last events, to the very handler that made this initialisation), and
        // connects once every earlier line of the object is free. A member that used an earlier
        // instrument under the lock (a synchronous initialisation that made this one from inside
        // its connection) has let it go once the lock is free.
        { ContextLock barrier(&context); }
        context.ReapRetired(m_pairNumber);
        // The cancel event is handed over so that Retire can cut this wait short when the
        // initialisation is itself replaced.
        context.WaitForClosings(m_pairNumber, &m_pauses.CancelEvent());
    }
    {
        ContextLock lock(&context);
        // Asked again under the lock, because a replacement may have come during the waits above;
        // in that case neither the line nor the module's state is touched.
        if (!context.IsSuperseded(this)) {
            try {
                RunConnection();
                context.SetStateReady();
                hr = S_OK;
            } catch (const DriverError& e) {
                context.SetStateFailed();
                hr = e.Code();
            } catch (const com::ComError& e) {
                context.SetStateFailed();
                // A ComError can carry a success code; it is replaced by E_UNEXPECTED so that a
                // failed connection is not reported as a success.
                hr = FAILED(e.Error()) ? e.Error() : E_UNEXPECTED;
            } catch (...) {
                context.SetStateFailed();
                hr = E_UNEXPECTED;
            }
            // Whatever the connection came to, a replacement that came meanwhile is the outcome.
            if (context.IsSuperseded(this)) hr = E_INITIALIZATION_REPLACED;
        }
    }
    // The worker raises after the replaced initialisations whose events are still to come (a
    // replacement made inside the lock raises them from its thread once it leaves the lock, or
    // a handler of one of them made this one); being replaced in turn ends the wait. A
    // synchronous initialisation, whose thread holds the lock, raises after those it claimed.
    if (!context.LockHeldByThisThread()) {
        // A report claimed by this very thread is skipped, since waiting for it here would block
        // the thread that has to finish it.
        for (const auto& earlier : m_earlierReports)
            if (!earlier->ClaimedByThisThread()) sys::WaitAny({&earlier->FinishedEvent(), &m_pauses.CancelEvent()});
    }
    // The client may release the driver object from its handler: nothing of this instrument is
    // touched after the event.
    context.RaiseInitCompleted(report, hr);
}

// Switches the link off and on, writes the low byte of resetMode to the reset register, then steps
// the control register and lets the module settle. The pauses add up to about 16.5 seconds. A
// cancelled pause raises E_ABORT and leaves the sequence where it stood.
void Instrument::ResetModule(LONG resetMode) {
    if (!m_transport) throw com::ComError(E_POINTER);
    auto pause = [this](std::uint32_t ms) {
        if (!m_pauses.Pause(ms)) throw DriverError(E_ABORT);
    };
    m_transport->SetEnabled(0);
    pause(1000);
    m_transport->SetEnabled(1);
    pause(5000);
    WriteRegister(kRegisterReset, static_cast<std::uint32_t>(resetMode) & 0xFF);
    std::uint8_t value = 0x80;
    for (int i = 0; i < 5; ++i) {
        WriteRegister(kRegisterControl, value);
        pause(100);
        // Keeps the top bit and shifts one more 1 in from below. The five values written are 0x80,
        // 0x81, 0x83, 0x87 and 0x8F; the one computed after the last write is not sent.
        value = static_cast<std::uint8_t>(0x80 | ((value << 1) & 0x7F) | 1);
    }
    pause(10000);
}

// Without EventsNotification neither the mask nor the interrupts are set up here.
void Instrument::FinishConnect() {
    if (State().EventsNotification) ArmNotifications();
}

// Best effort: an exception while configuring is swallowed, so it does not fail the connection,
// and m_linkConfigured then keeps its earlier value.
void Instrument::ConfigureLink() {
    try {
        if (m_configurator) m_configurator->Configure(State().Number3, 1, 1, 1, 1);
        m_linkConfigured = true;
    } catch (...) {
    }
}

// The flag is cleared only when the call succeeds, so after a failure a later call tries again. A
// link that was not configured is left alone.
void Instrument::UnconfigureLink() {
    if (!m_linkConfigured || !m_configurator) return;
    try {
        if (SUCCEEDED(m_configurator->Unconfigure(State().Number3, 1, 1, 1, 1))) m_linkConfigured = false;
    } catch (...) {
    }
}

// Only marks the instrument and cancels its pauses; the line stays open until CloseLine. The
// cancelling makes ResetModule and ReadPowerAt give up with E_ABORT and ends the waits in
// InitializeNow.
void Instrument::Retire() {
    m_retired = true;
    m_pauses.Cancel();
}

void Instrument::StopWorkers() { m_initializeWorker.Stop(); }

// Closes the line once. Notifications are unregistered first, half a second is left before Close,
// and the link pointers are let go last, since the earlier steps still use them. An exception in
// one step does not keep the following ones from running.
void Instrument::CloseLine() {
    sys::CriticalSectionGuard guard(m_lineLock);
    // The flag is set before the work begins, so a second caller waits for the lock and then
    // returns, with the first closing already finished.
    if (std::exchange(m_lineClosed, true)) return;
    try {
        DisableNotifications();
    } catch (...) {
    }
    m_pauses.Hold(500);
    try {
        Close();
    } catch (...) {
    }
    ReleaseLink();
}

void Instrument::ReleaseLink() {
    com::ComPtr<ILinkTransport> transport;
    {
        // The transport is taken out of the member under the mutex that LinkTransact copies it
        // under. A command then finds either the live transport, of which it holds its own
        // reference until its call returns, or null, which raises E_POINTER.
        std::lock_guard<std::mutex> lock(m_transportMutex);
        transport.Swap(m_transport);
    }
    // The last reference closes the link, which waits for its own threads: none is let go
    // under a lock.
    m_eventSink = nullptr;
    m_configurator = nullptr;
    m_upload = nullptr;
    m_notification = nullptr;
    m_auxiliary = nullptr;
    m_registers2 = nullptr;
    m_registers = nullptr;
    m_identity = nullptr;
    m_usbLink = nullptr;
    // Dropped after the interface pointers above, so this function's own hold on the transport
    // outlasts them.
    transport = nullptr;
}

std::uint32_t Instrument::ModuleAddress() const {
    const ModuleState& s = State();
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no arguments and hides the namespace function.
    return probedrive::ModuleAddress(s.Number0, s.Number1, s.Number2, s.Number3);
}

void Instrument::SetTransport(com::ComPtr<ILinkTransport> transport) {
    // The same mutex as in LinkTransact and ReleaseLink, so that none of them sees the pointer
    // while it is being replaced.
    std::lock_guard<std::mutex> lock(m_transportMutex);
    m_transport = std::move(transport);
}

// Fetches the interface pointers that the members below rely on. Those that need one test it for
// null and raise E_POINTER, so a missing interface shows up when it is first needed.
void Instrument::QueryTransportInterfaces() {
    QueryFromTransport(m_identity);
    QueryFromTransport(m_registers);
    QueryFromTransport(m_registers2);
    QueryFromTransport(m_auxiliary);
    QueryFromTransport(m_notification);
    QueryFromTransport(m_upload);
}

// ---------------------------------------------------------------------------------------
// Registers and notifications

void Instrument::WriteRegister(std::uint8_t reg, std::uint32_t value) {
    // Register 0x31 goes through the second register interface, which is given the value uncut.
    // Other registers take one byte, so only the low eight bits are sent: 0x1FF is written as
    // 0xFF.
    if (reg == 0x31) {
        if (!m_registers2) throw com::ComError(E_POINTER);
        CheckCall(m_registers2->Write(&reg, 1, value, 1), m_registers2.Get(), ILinkRegisters2::iid);
        return;
    }
    if (!m_registers) throw com::ComError(E_POINTER);
    const std::uint8_t data = static_cast<std::uint8_t>(value);
    CheckCall(m_registers->Write(&reg, 1, &data, 1), m_registers.Get(), ILinkRegisters::iid);
}

// The result of the pause is ignored: a cancelled one only shortens the wait, since the register
// has already been written.
void Instrument::ClearControlRegister() {
    WriteRegister(kRegisterControl, 0);
    m_pauses.Pause(10);
}

// Registers a new sink and then sets the mask. The sink must be in m_eventSink before
// SetNotificationMask runs, because that function passes the mask on to it.
void Instrument::EnableNotifications(std::uint32_t mask) {
    com::ComPtr<ModuleEventSink> sink = ModuleEventSink::Create(GetOwner(), this);
    // A replaced sink is released here (the link holds its own reference while registered).
    m_eventSink = sink;
    if (!m_notification) throw com::ComError(E_POINTER);
    CheckCall(m_notification->Register(sink.Get()), m_notification.Get(), ILinkNotification::iid);
    SetNotificationMask(mask);
    m_notificationsRegistered = true;
}

// Does nothing when no registration was completed, so CloseLine can call it for a line that never
// had notifications. The sink is let go only after the link has been told to unregister.
void Instrument::DisableNotifications() {
    if (!m_notificationsRegistered) return;
    if (m_notification) m_notification->Unregister();
    m_notificationsRegistered = false;
    m_eventSink = nullptr;
}

// The sink learns the mask only once the link call has been checked, and only its low eight bits:
// a mask of 0x1FF reaches it as 0xFF. Without a sink just the link is set.
void Instrument::SetNotificationMask(std::uint32_t mask) {
    if (!m_notification) throw com::ComError(E_POINTER);
    CheckCall(m_notification->SetMask(mask), m_notification.Get(), ILinkNotification::iid);
    if (m_eventSink) m_eventSink->SetMaskByte(static_cast<std::uint8_t>(mask));
}

// Changes the mask and the interrupts but registers no sink; that is done by EnableNotifications.
void Instrument::ArmNotifications() {
    SetNotificationMask(DefaultNotificationMask());
    SetUpFirstInterruptGroup();
    SetUpSecondInterruptGroup();
}

// First sends 0xFFFF with a last argument of 0 to all three interrupt commands, then the wanted
// setting. The order matters, as the opening calls would otherwise overwrite what the later ones
// set. In the second round 0x00DA covers bits 1, 3, 4, 6 and 7, and 4C is again sent with 0,
// unlike 44 and 49.
void Instrument::SetUpFirstInterruptGroup() {
    CmdSetInterrupt44(*this, 0xFFFF, 0xFFFF, 0);
    CmdSetInterrupt49(*this, 0xFFFF, 0xFFFF, 0);
    CmdSetInterrupt4C(*this, 0xFFFF, 0xFFFF, 0);
    CmdSetInterrupt44(*this, 0x00DA, 0xFFFF, 1);
    CmdSetInterrupt49(*this, 0x00DA, 0xFFFF, 1);
    CmdSetInterrupt4C(*this, 0x00DA, 0xFFFF, 0);
    // Called directly, without a notification having arrived, and only when a sink exists.
    if (m_eventSink) m_eventSink->HandleStatusBit7();
}

void Instrument::SetUpSecondInterruptGroup() {
    CmdSetInterrupt53(*this, 0xFFFF, 0xFFFF, 0);
    CmdSetInterrupt58(*this, 0xFFFF, 0xFFFF, 0);
    CmdSetInterrupt5B(*this, 0xFFFF, 0xFFFF, 0);
    CmdSetInterrupt53(*this, 0xFFFF, 0xFFFF, 1);
    CmdSetInterrupt58(*this, 0xFFFF, 0xFFFF, 1);
    CmdSetInterrupt53(*this, 0xFFFF, 0xFFFF, 1);
    // As in the first group, the handler is run once from here instead of waiting for a
    // notification.
    if (m_eventSink) m_eventSink->HandleStatusBit3();
}

// Stores the version as ANSI text only; the numbers that GetDeviceSerialNumberText compares are
// set separately by ParseModuleVersion.
void Instrument::ReadFirmwareVersion() {
    if (!m_upload) throw com::ComError(E_POINTER);
    com::Bstr version;
    CheckCall(m_upload->GetVersion(0, 1, &version), m_upload.Get(), ILinkUpload::iid);
    State().SetVersion(sys::ToAnsi(version.View()));
}

// Queries the identity interface itself, so it does not depend on QueryTransportInterfaces having
// run before.
void Instrument::ReadIdentification() {
    QueryFromTransport(m_identity);
    if (!m_identity) throw com::ComError(E_POINTER);
    LinkIdentityRecord record{};
    CheckCall(m_identity->Read(&record), m_identity.Get(), ILinkIdentity::iid);
    State().SetNumber(record.number);
    State().SetSecondNumber(record.secondNumber);
    State().SetIdentityData(std::vector<std::uint8_t>(std::begin(record.data), std::end(record.data)));
}

// Reads one entry at a time and asks for the count again after each, until the module answers 0.
// Entries are added to those already in the list.
void Instrument::ReadModuleErrors(ModuleErrorList& list) {
    std::uint8_t pending = 0;
    ReadErrorCount(*this, pending);
    while (pending != 0) {
        // Bounds the loop for a module whose count never falls to 0. The test counts entries the
        // caller's list held before, so a full list reads none.
        if (list.Entries().size() >= ModuleErrorList::kMaxEntries) break;
        GrowableCommandFrame payload;
        ReadErrorEntry(*this, payload);
        list.Add(DecodeErrorEntry(payload.Bytes()));
        Trace(FormatErrorEntry(list.Entries().back()));
        Trace("\n");
        ReadErrorCount(*this, pending);
    }
}

// ---------------------------------------------------------------------------------------
// Identity, access levels, tables

void Instrument::ParseModuleVersion(const std::string& versionText) {
    State().SetVersionNumbers(ParseVersionNumbers(versionText));
}

// The parsed version numbers decide which command is sent, so ParseModuleVersion has to run before
// this for the choice to follow the module's version.
std::string Instrument::GetDeviceSerialNumberText() {
    std::string serial;
    if (VersionPartExceeds(State().GetVersionNumbers(), {0, 2, 18, 0}))
        CmdGetDeviceIdentity(*this, serial);
    else
        CmdGetDeviceSerialNumber(*this, serial);
    return serial;
}

BSTR Instrument::GetDeviceSerialNumber() {
    const std::string serial = GetDeviceSerialNumberText();
    // Detach hands the string to the caller, who must free it as a BSTR.
    return com::Bstr(std::u16string_view(sys::FromAnsi(serial))).Detach();
}

// A level outside 0 to 2 is ignored without an error, and nothing is sent.
void Instrument::UnlockCommandLevel(LONG level) {
    if (level < 0 || level > 2) return;
    // A missing or malformed code fails here, before anything is sent; the code itself never
    // appears in an error text.
    const AccessCode code = ReadAccessCode(level);
    CmdUnlockCommandLevel(*this, static_cast<std::uint8_t>(level), std::string_view(code.characters, 4));
}

void Instrument::CancelWaitForReboot(bool) {}

// Serves the lists from the state and asks the module only while they are stale. It then reads
// both ports, whichever was asked for, because one flag covers both. The caller's list is
// replaced; every id other than port A gets the multimode list.
void Instrument::GetWavelengthList(std::int16_t id, std::vector<float>& list) {
    ModuleState& state = State();
    if (state.WavelengthListsStale) {
        for (std::int16_t port : {kChannelPortA, kChannelPortB}) {
            std::array<GrowableCommandFrame, 16> lists;
            // A port without generators is not asked for its wavelengths; its list is stored
            // empty.
            if (HasCurrentGenerators(port)) {
                std::uint16_t echo = 0;
                CmdGetSourceWavelengthList(*this, ChannelMask(port), echo, lists);
            }
            std::vector<float> read;
            AppendFloats(lists[static_cast<std::size_t>(port)].Bytes(), read);
            // The lock covers only the replacement of the list, so no command waits on the module
            // while holding it.
            std::lock_guard<std::mutex> lock(state.SharedValues);
            (port == kChannelPortA ? state.SingleModeWavelengths : state.MultiModeWavelengths) = std::move(read);
        }
        // Cleared only after both ports are read: an exception before this leaves the lists stale,
        // and the next call reads them again.
        state.WavelengthListsStale = false;
    }
    list = state.GetWavelengthList(id == kChannelPortA ? SingleMode : MultiMode);
}

// The first call reads both ports and clears the flag, so the second merely copies a stored list.
void Instrument::RefreshWavelengthLists() {
    if (!State().WavelengthListsStale) return;
    std::vector<float> ignored;
    GetWavelengthList(kChannelPortA, ignored);
    GetWavelengthList(kChannelPortB, ignored);
}

// With onlyMissing, both tables are loaded again as soon as either is missing: zeros done but
// references not done reloads both.
void Instrument::LoadOrlTables(bool onlyMissing) {
    if (!onlyMissing || !State().OrlZeroDone || !State().OrlReferenceDone) {
        LoadOrlReferences();
        LoadOrlZeros();
    }
}

void Instrument::RefreshModuleTables(bool onlyMissing) {
    RefreshWavelengthLists();
    LoadOrlTables(onlyMissing);
}

// Appends one number per byte of the channel's entry. In simulator mode nothing is sent and the
// list stays as it was; with an id outside 0 to 15 the command is still sent, but nothing is
// added.
void Instrument::GetCurrentGeneratorList(std::int16_t id, std::vector<std::int32_t>& list) {
    if (State().InitializationMode == Simulator) return;
    std::uint16_t echo = 0;
    std::array<GrowableCommandFrame, 16> lists;
    CmdGetCurrentGeneratorList(*this, ChannelMask(id), echo, lists);
    if (id < 0 || id > 15) return;
    for (std::uint8_t b : lists[static_cast<std::size_t>(id)].Bytes()) list.push_back(b);
}

bool Instrument::HasCurrentGenerators(std::int16_t id) {
    // Answered before the list is read, because GetCurrentGeneratorList adds nothing in simulator
    // mode and the answer would be false.
    if (State().InitializationMode == Simulator) return true;
    std::vector<std::int32_t> list;
    GetCurrentGeneratorList(id, list);
    return !list.empty();
}

// Reads one zero for each generator of port A, in the order of the generator list, so position i
// in the table belongs to the i-th generator. The table is built aside and stored whole; an
// exception from a command leaves the old table and its done flag unchanged.
void Instrument::LoadOrlZeros() {
    if (State().InitializationMode == Simulator) return;
    RefreshWavelengthLists();
    std::vector<std::int32_t> generators;
    GetCurrentGeneratorList(kChannelPortA, generators);
    std::vector<float> zeros;
    for (std::int32_t g : generators) {
        float value = 0;
        CmdGetOrlMesurementWithMandrel(*this, static_cast<std::uint8_t>(g), value);
        zeros.push_back(value);
    }
    {
        std::lock_guard<std::mutex> lock(State().SharedValues);
        State().OrlZeros = std::move(zeros);
    }
    State().OrlZeroDone = true;
}

// The counterpart of LoadOrlZeros, read with the patch cord command. Both follow the same
// generator list, so equal positions in the two tables belong together as long as that list has
// not changed between the loads.
void Instrument::LoadOrlReferences() {
    if (State().InitializationMode == Simulator) return;
    RefreshWavelengthLists();
    std::vector<std::int32_t> generators;
    GetCurrentGeneratorList(kChannelPortA, generators);
    std::vector<float> references;
    for (std::int32_t g : generators) {
        float value = 0;
        CmdGetOrlMesurementWithPatchCord(*this, static_cast<std::uint8_t>(g), value);
        references.push_back(value);
    }
    {
        std::lock_guard<std::mutex> lock(State().SharedValues);
        State().OrlReferences = std::move(references);
    }
    State().OrlReferenceDone = true;
}

// ---------------------------------------------------------------------------------------
// One command each

float Instrument::GetSourceWavelength(std::int16_t id) {
    // The pattern of the one-channel getters: the command fills 16 entries, the echoed mask is not
    // used, and the entry at the channel's own number is returned. For channel 3 that is
    // values[3]; for a channel outside 0 to 15 the result is 0.
    std::uint16_t echo = 0;
    std::array<float, 16> values{};
    CmdGetSourceWavelength(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

void Instrument::SetSourceWavelength(std::int16_t id, float wavelength) {
    CmdSetSourceWavelength(*this, ChannelMask(id), wavelength);
}

std::uint8_t Instrument::GetSourceModulationEnable(std::int16_t id) {
    std::uint16_t echo = 0;
    std::array<std::uint8_t, 16> values{};
    CmdGetSourceModulationEnable(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

void Instrument::SetSourceModulationEnable(std::int16_t id, std::uint8_t enable) {
    CmdSetSourceModulationEnable(*this, ChannelMask(id), enable);
}

// Appends to the caller's list without clearing it; an id outside 0 to 15 adds nothing.
void Instrument::GetSourceModulationList(std::int16_t id, std::vector<float>& list) {
    std::uint16_t echo = 0;
    std::array<GrowableCommandFrame, 16> lists;
    CmdGetSourceModulationList(*this, ChannelMask(id), echo, lists);
    if (id >= 0 && id <= 15) AppendFloats(lists[static_cast<std::size_t>(id)].Bytes(), list);
}

float Instrument::GetSourceModulation(std::int16_t id) {
    std::uint16_t echo = 0;
    std::array<float, 16> values{};
    CmdGetSourceModulation(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

void Instrument::SetSourceModulation(std::int16_t id, float modulation) {
    CmdSetSourceModulation(*this, ChannelMask(id), modulation);
}

std::uint8_t Instrument::GetSourceEnable(std::int16_t id) {
    std::uint16_t echo = 0;
    std::array<std::uint8_t, 16> values{};
    CmdGetSourceEnable(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

void Instrument::SetSourceEnable(std::int16_t id, std::uint8_t enable) {
    CmdSetSourceEnable(*this, ChannelMask(id), enable);
}

std::uint8_t Instrument::GetSourceAutoCorrection(std::int16_t id) {
    std::uint16_t echo = 0;
    std::array<std::uint8_t, 16> values{};
    CmdGetSourceAutoCorrection(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

void Instrument::SetSourceAutoCorrection(std::int16_t id, std::uint8_t state) {
    CmdSetSourceAutoCorrection(*this, ChannelMask(id), state);
}

std::uint8_t Instrument::GetDitherState(std::int16_t id) {
    std::uint16_t echo = 0;
    std::array<std::uint8_t, 16> values{};
    CmdGetDitherState(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

void Instrument::SetDitherState(std::int16_t id, std::uint8_t state) { CmdSetDitherState(*this, ChannelMask(id), state); }

std::uint8_t Instrument::GetAutoWavelengthState(std::int16_t id) {
    std::uint16_t echo = 0;
    std::array<std::uint8_t, 16> values{};
    CmdGetAutoWavelengthState(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

void Instrument::SetAutoWavelengthState(std::int16_t id, std::uint8_t state) {
    CmdSetAutoWavelengthState(*this, ChannelMask(id), state);
}

double Instrument::GetAutoWavelengthReference(std::int16_t id) {
    std::uint16_t echo = 0;
    std::array<float, 16> values{};
    CmdGetAutoWavelengthReference(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

void Instrument::SetAutoWavelengthReference(std::int16_t id, double reference) {
    // The module takes a 32-bit float, so a reference read back with GetAutoWavelengthReference
    // can differ slightly from the double set here.
    CmdSetAutoWavelengthReference(*this, ChannelMask(id), static_cast<float>(reference));
}

void Instrument::SetMeterWavelength(std::int16_t id, float wavelength) {
    CmdSetMeterWavelength(*this, ChannelMask(id), wavelength);
}

float Instrument::GetMeterWavelength(std::int16_t id) {
    std::uint16_t echo = 0;
    std::array<float, 16> values{};
    CmdGetMeterWavelength(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

std::uint8_t Instrument::GetWavelengthAutoDetection(std::int16_t id) {
    std::uint16_t echo = 0;
    std::array<std::uint8_t, 16> values{};
    CmdGetWavelengthAutoDetection(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

void Instrument::SetWavelengthAutoDetection(std::int16_t id, std::uint8_t state) {
    CmdSetWavelengthAutoDetection(*this, ChannelMask(id), state);
}

void Instrument::DoNulling(std::int16_t id) { CmdDoNulling(*this, ChannelMask(id)); }

void Instrument::StartPowerMeasurement(std::int16_t id) { CmdStartPowerMeasurement(*this, ChannelMask(id)); }

float Instrument::ReadPower(std::int16_t id) {
    std::uint16_t echo = 0;
    std::array<float, 16> values{};
    CmdReadPower(*this, ChannelMask(id), echo, values);
    return EntryOf(values, id);
}

// Sets the selected sensor to the wavelength, starts a measurement, gives it 350 ms and reads the
// result. The sensor keeps the new wavelength afterwards. A cancelled pause raises E_ABORT before
// the reading, so LastPower keeps its earlier value.
double Instrument::ReadPowerAt(double wavelength) {
    const std::int16_t channel = State().SelectedSensorChannel();
    SetMeterWavelength(channel, static_cast<float>(wavelength));
    StartPowerMeasurement(channel);
    if (!m_pauses.Pause(350)) throw DriverError(E_ABORT);
    const double power = ReadPower(channel);
    std::lock_guard<std::mutex> lock(State().SharedValues);
    State().LastPower = power;
    return power;
}

std::uint8_t Instrument::GetCommunicationState() {
    std::uint8_t state = 0;
    CmdGetCommunicationState(*this, state);
    return state;
}

void Instrument::SetCommunication(std::uint8_t state) { CmdSetCommunication(*this, state); }

std::uint8_t Instrument::TalkSetA2() {
    std::uint8_t value = 0;
    CmdTalkSetA2(*this, value);
    return value;
}

void Instrument::TalkSetA3(std::uint8_t value) { CmdTalkSetA3(*this, value); }

void Instrument::SetVolume(float volume) { CmdSetVolume(*this, volume); }

void Instrument::ActivateBeeper(std::uint8_t type, float lower, float upper, float ring, float pause,
                                std::uint16_t cycles) {
    CmdActivateBeeper(*this, type, lower, upper, ring, pause, cycles);
}

void Instrument::SetOrlParameters(float wavelength, float zero, float reference) {
    // Refused before anything is sent. Negative zero compares equal to 0.0f and is refused too.
    if (reference == 0.0f) ThrowModuleError("The default Orl Reference is set to 0.0 watt, wich is invalid.");
    CmdSetOrlParameters(*this, 0x0018, wavelength, zero, reference);
}

void Instrument::GetOrlParameters(float& wavelength, float& zero, float& reference) {
    // The command also yields a 16-bit word, which is not passed on to the caller.
    std::uint16_t dropped = 0;
    CmdGetOrlParameters(*this, dropped, wavelength, zero, reference);
}

std::uint32_t Instrument::OrlB5() {
    std::uint16_t value = 0;
    CmdOrlB5(*this, value);
    return value;
}

void Instrument::OrlB4(std::uint16_t value) { CmdOrlB4(*this, value); }
void Instrument::StartOrlMeasurement() { CmdStartOrlMeasurement(*this); }
void Instrument::ReadOrl(float& orl, float& sensitivity) { CmdReadOrl(*this, orl, sensitivity); }
void Instrument::StartOrlZero() { CmdStartOrlZero(*this); }

float Instrument::ReadOrlZero() {
    float zero = 0;
    CmdReadOrlZero(*this, zero);
    return zero;
}

void Instrument::CancelBisweep(LONG) {}

void Instrument::DriveCommand(std::string_view drive, std::string_view name) { CmdDriveCommand(*this, drive, name, 1); }

void Instrument::WriteDspPortIO(std::uint8_t bits, std::uint32_t address, std::uint32_t value) {
    CmdWriteDspPortIO(*this, bits, address, value);
}

std::uint32_t Instrument::ReadDspPortIO(std::uint8_t bits, std::uint32_t address) {
    std::uint32_t value = 0;
    CmdReadDspPortIO(*this, bits, address, value);
    return value;
}

void Instrument::WriteCpldPortIO(std::uint32_t value) { CmdWriteCpldPortIO(*this, value); }

// Appends the raw bytes of one slice, so successive slices can be gathered in one vector. The size
// must match exactly, 12 bytes for a count of 3; otherwise an error is raised before data is
// touched.
void Instrument::ReadBisweepDebugData(std::uint32_t first, std::uint32_t count, std::vector<std::uint8_t>& data) {
    GrowableCommandFrame list;
    CmdReadBisweepDebugData(*this, first, count, list);
    const ByteSpan bytes = list.Bytes();
    // A slice that does not hold its four bytes a value would shift every value after it.
    if (bytes.size() != static_cast<std::size_t>(count) * 4)
        ThrowModuleError("The reply to FF FF 85 does not hold four bytes for each value of the Bisweep debug "
                         "buffer it was asked for.");
    data.insert(data.end(), bytes.begin(), bytes.end());
}

void Instrument::StartBisweepDebug(std::uint32_t count) { CmdStartBisweepDebug(*this, count); }
void Instrument::SetDebugMode(std::uint8_t mode) { CmdSetDebugMode(*this, mode); }

// ---------------------------------------------------------------------------------------
// The link face

void Instrument::LinkTransact(const CommandFrame& command, CommandFrame& reply, bool replyExpected) {
    // Takes its own reference and leaves the mutex before the call, so the transport stays alive
    // if ReleaseLink runs meanwhile, and ReleaseLink does not have to wait for a slow reply.
    com::ComPtr<ILinkTransport> transport;
    {
        std::lock_guard<std::mutex> lock(m_transportMutex);
        transport = m_transport;
    }
    if (!transport) throw com::ComError(E_POINTER);
    // m_timeout is a lower bound, not the timeout itself. A query waits at least 1000 ms: 0 gives
    // 1000 and 3000 gives 3000. A command without a reply uses the larger of SendTimeout() and
    // this value.
    const std::uint32_t least = m_timeout;
    if (!replyExpected) {
        CheckCall(transport->Send(command.Data(), command.Size(), std::max(SendTimeout(), least)), transport.Get(),
                  ILinkTransport::iid);
        return;
    }
    const std::uint32_t timeout = std::max<std::uint32_t>(1000, least);
    // Goes in as the room in the reply buffer and comes back as the length received, which SetSize
    // records once the call has been checked.
    ULONG size = CommandFrame::Capacity();
    CheckCall(transport->Query(command.Data(), command.Size(), timeout, reply.Data(), &size, timeout), transport.Get(),
              ILinkTransport::iid);
    reply.SetSize(size);
}

// Replaces the text with the local time to the millisecond. The fields are padded with zeros, so
// 45 ms prints as 045 and a year of four digits gives 23 characters, well within the buffer.
void Instrument::TraceBanner(std::string& text) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    text = buffer;
}

}  // namespace probedrive
