/*
 * Builds the instrument a connection mode asks for, and opens, cancels and releases its link. Both
 * Connect methods follow one path: create the link object, open a transport and hand it to the
 * base, read the version and, unless a module reboot is awaited, the name and tables, then call
 * FinishConnect. The serial variant guards its COM pointers with m_serialMutex, because another
 * thread may cancel the wait while Connect is blocked in it. SetOwner must come before Connect,
 * which takes its context from Owner().
 */
#include "DriverError.h"
#include "Instrument.h"
#include "ModuleContext.h"
#include "SimulatedInstrument.h"
#include "UploadTask.h"
#include "UsbDevice.h"
#include "probedrive_commands/Commands.h"

namespace probedrive {

// Modes other than Simulator and RS_232 fall through to USB, so an unknown value is not refused.
std::shared_ptr<Instrument> CreateInstrument(LONG mode, ModuleContext* context) {
    std::shared_ptr<Instrument> instrument;
    if (mode == Simulator)
        instrument = std::make_shared<SimulatedInstrument>();
    else if (mode == RS_232)
        instrument = std::make_shared<Rs232Instrument>();
    else
        instrument = std::make_shared<UsbInstrument>();
    instrument->SetOwner(context);
    return instrument;
}

// ---------------------------------------------------------------------------------------
// UsbInstrument

UsbInstrument::UsbInstrument() = default;
UsbInstrument::~UsbInstrument() = default;

// The device object is made on the first call and reused until ReleaseLink resets it. A failed
// check is reported to the device and not to the caller, so Connect goes on.
void UsbInstrument::PrepareUsbDevice() {
    if (!m_device) m_device = std::make_unique<UsbDevice>();
    std::uint8_t buffer[128] = {};
    std::uint32_t length = sizeof buffer;
    const std::uint32_t read = m_device->VendorRead(0, 0x0F, buffer, sizeof buffer, length);
    m_device->VendorWrite(0, 0x0F, 0x0F, 0x98);
    // The device's magic word, low byte first, only from a read that returned it.
    const bool magic = read == 0 && length >= 2 && buffer[0] == 0x35 && buffer[1] == 0x13;
    // Bytes 35 13 form 0x1335 and send 0x01; a failed read, fewer than two bytes or other bytes
    // send 0xFF.
    m_device->VendorWrite(0, 0x0F, 0x0E, magic ? 0x01 : 0xFF);
    m_pauses.Pause(5);
}

void UsbInstrument::Connect(bool) {
    ModuleContext& context = Owner();
    ModuleState& state = State();
    m_usbLink = context.CreateLink<IUsbLink>(CLSID_UsbLink);
    const std::uint32_t address = ModuleAddress();
    PrepareUsbDevice();
    if (!m_usbLink) throw com::ComError(E_POINTER);
    com::ComPtr<ILinkTransport> transport;
    CheckCall(m_usbLink->Open(address, &transport), m_usbLink.Get(), IUsbLink::iid);
    SetTransport(std::move(transport));
    QueryTransportInterfaces();
    m_configurator = context.CreateLink<ILinkConfigurator>(CLSID_LinkConfigurator);
    if (state.EventsNotification) EnableNotifications(0x8E);
    ResetModule(3);
    std::string version;
    CmdGetModuleVersion(*this, version);
    // While a reboot is awaited the state gets a placeholder name and number -1; the command level
    // is not unlocked and the tables are not read.
    if (state.WaitForReboot) {
        state.SetName("---");
        state.SetNumber(-1);
    } else {
        UnlockCommandLevel(CalibrationSecurityLevel);
        ParseModuleVersion(version);
        state.SetName(GetDeviceSerialNumberText());
        RefreshModuleTables(true);
    }
    state.SetVersion(version);
    FinishConnect();
}

void UsbInstrument::ReleaseLink() {
    m_uploadTask->Abort();   // lets go of the link an upload was given
    m_device.reset();
    Instrument::ReleaseLink();
}

// ---------------------------------------------------------------------------------------
// Rs232Instrument

Rs232Instrument::~Rs232Instrument() {
    std::lock_guard<std::mutex> lock(m_serialMutex);
    m_serialConnect = nullptr;
    m_serialLink = nullptr;
}

void Rs232Instrument::ReleaseLink() {
    com::ComPtr<ISerialConnect> connect;
    com::ComPtr<ISerialLink> link;
    {
        // The members are emptied under the lock but released outside it, so no COM release runs
        // while the mutex is held. The local link lives until this method returns, after the base
        // has released its own part.
        std::lock_guard<std::mutex> lock(m_serialMutex);
        connect.Swap(m_serialConnect);
        link.Swap(m_serialLink);
    }
    connect = nullptr;
    UsbInstrument::ReleaseLink();
}

void Rs232Instrument::Retire() {
    // The base call comes first: Connect publishes m_serialConnect before it tests Retired(), so a
    // shutdown either finds the object below or is noticed by that test.
    UsbInstrument::Retire();
    com::ComPtr<ISerialConnect> connect;
    {
        std::lock_guard<std::mutex> lock(m_serialMutex);
        connect = m_serialConnect;
    }
    if (connect) connect->CancelWait(0);
}

void Rs232Instrument::CancelWaitForReboot(bool wait) {
    com::ComPtr<ISerialConnect> connect;
    {
        std::lock_guard<std::mutex> lock(m_serialMutex);
        connect = m_serialConnect;
    }
    // The local reference keeps the object alive without the mutex, which Connect and ReleaseLink
    // also need.
    if (connect) connect->CancelWait(wait ? 1 : 0);
}

void Rs232Instrument::Connect(bool) {
    ModuleContext& context = Owner();
    ModuleState& state = State();
    com::ComPtr<ISerialLink> serialLink = context.CreateLink<ISerialLink>(CLSID_SerialLink);
    {
        std::lock_guard<std::mutex> lock(m_serialMutex);
        m_serialLink = serialLink;
    }
    const bool waitForReboot = state.WaitForReboot;
    // Speed 0 is used only for a reboot wait; the working speed is then set once the module has
    // answered.
    const LONG speed = waitForReboot ? 0 : state.WorkingSpeed;
    state.InitSpeed = speed;
    if (!serialLink) throw com::ComError(E_POINTER);
    com::ComPtr<ILinkTransport> transport;
    CheckCall(serialLink->Open(state.ComPort, speed, &transport), serialLink.Get(), ISerialLink::iid);
    SetTransport(std::move(transport));
    QueryTransportInterfaces();
    com::ComPtr<ISerialConnect> connect;
    QueryFromTransport(connect);
    {
        std::lock_guard<std::mutex> lock(m_serialMutex);
        m_serialConnect = connect;
    }
    // A shutdown that came before the wait could be cancelled through the link ends it here.
    if (Retired()) throw DriverError(E_ABORT);
    if (state.EventsNotification) EnableNotifications(0xFF);
    std::string version;
    if (waitForReboot) {
        if (!connect) throw com::ComError(E_POINTER);
        const HRESULT hr = connect->WaitForModule();
        CheckCall(hr, connect.Get(), ISerialConnect::iid);
        // CheckCall deals with failure codes; a success code other than S_OK means that the wait
        // was cancelled.
        if (hr != S_OK) ThrowModuleError("The connection has been canceled.");
        CmdGetModuleVersion(*this, version);
        CheckCall(connect->SetSpeed(state.WorkingSpeed), connect.Get(), ISerialConnect::iid);
        // Read again at the working speed; this second answer is the one stored.
        CmdGetModuleVersion(*this, version);
        state.SetName("---");
        state.SetNumber(-1);
    } else {
        std::uint32_t rate = 0;
        CmdGetRS232CommunicationRate(*this, rate);
        UnlockCommandLevel(CalibrationSecurityLevel);
        CmdGetModuleVersion(*this, version);
        ParseModuleVersion(version);
        state.SetName(GetDeviceSerialNumberText());
        RefreshModuleTables(true);
    }
    state.SetVersion(version);
    FinishConnect();
}

}  // namespace probedrive
