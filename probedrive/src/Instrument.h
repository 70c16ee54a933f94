// The driver's model of the connected hardware: it holds the link components, connects to the
// module, writes its control registers, switches its notifications, runs an asynchronous
// initialisation on its worker thread, and offers one operation per module command the
// interfaces use.
//
//   Instrument                 the link face (LinkTransact), registers, notifications, the
//                              initialisation worker, the command operations (as the test
//                              module answers them)
//     UsbInstrument            the test module on USB: connection with a reset of the module
//       Rs232Instrument        the handheld on a serial port: connection, wait for a restart
//       SimulatedInstrument    no link; fixed and random answers (SimulatedInstrument.h)
//
// Every operation runs on its caller's thread under its caller's lock; whole transactions are
// serialised by the link's transport. Link failures are thrown as DriverError (the HRESULT and
// the error information of the failing interface); an absent link component as com::ComError
// (E_POINTER).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DriverError.h"
#include "OwnerLink.h"
#include "Timing.h"
#include "WorkerThread.h"
#include "com/ptr.h"
#include "links/links.h"
#include "probedrive_commands/CommandFrame.h"
#include "probedrive_commands/ModuleLink.h"

namespace probedrive {

class InitReport;
class ModuleEventSink;
class ModuleErrorList;
struct BisweepResultHeader;
struct FiberRecord;
class ModuleState;
class UploadTask;
class UsbDevice;

// The register numbers of the module's control registers.
inline constexpr std::uint8_t kRegisterEepromLock = 0x20;
inline constexpr std::uint8_t kRegisterControl = 0x30;
inline constexpr std::uint8_t kRegisterReset = 0x40;

class Instrument : public OwnerLink, public ModuleLink {
public:
    Instrument();
    ~Instrument() override;
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    void SetOwner(ModuleContext* owner) override;

    // --- Connection and initialisation ---------------------------------------------------
    // Stores the four numbers of the initialisation text, sets the state to "initialising",
    // then connects on the caller's thread (synchronous) or starts the worker. A worker that
    // cannot start leaves the state "failed" and throws its failure (no InitCompleted comes).
    // An instrument is initialised once.
    void Initialize(const std::array<std::uint16_t, 4>& numbers, bool asynchronous, bool simulator);
    // The connection under the context lock, its outcome in the state and in InitCompleted. An
    // instrument that was replaced (or shut down) before it began does not connect; one replaced
    // before or while it connected reports E_INITIALIZATION_REPLACED.
    void InitializeNow();
    // The InitCompleted of this instrument's initialisation; empty before Initialize (read under
    // the context lock, or by the initialisation itself).
    std::shared_ptr<InitReport> Report() const { return m_report; }
    // What the initialisation does under the lock: the connection (the simulator fills its
    // identity instead).
    virtual void RunConnection() { Connect(UpdateFirmwareOnConnect()); }
    virtual void Connect(bool updateFirmware) = 0;
    virtual void ResetModule(LONG resetMode);
    virtual void FinishConnect();
    virtual void ConfigureLink();
    virtual void UnconfigureLink();
    virtual void Close() = 0;
    virtual bool IsSimulator() const = 0;
    bool UpdateFirmwareOnConnect() const { return false; }
    std::string GetFirmwarePath() const { return "C:\\File.hex"; }
    // The least time-out of every transaction on the link: 0 (the default) leaves each its own.
    // A member whose command keeps the module busy longer raises it for its call.
    void SetTimeout(std::uint32_t ms) { m_timeout = ms; }
    std::uint32_t GetTimeout() const { return m_timeout; }
    void SignalCompletion() { m_completion.Set(); }

    // Cancels the pauses and the wait for a restart, for good: the instrument is being shut
    // down or replaced (any thread, no lock).
    virtual void Retire();
    bool Retired() const { return m_retired.load(); }
    // Waits for the initialisation worker to end (no lock may be held).
    virtual void StopWorkers();
    Pauses& GetPauses() { return m_pauses; }
    // After Retire, once no connection or member can use the link any more (the context lock
    // was taken after the retirement, or the workers were joined): notifications off, 500 ms,
    // the link closed, and every reference the instrument holds on it let go, so that the line
    // is free once the threads still inside a transaction are out. Once only; any thread, no
    // lock held; a second caller waits until the first is done.
    void CloseLine();
    // The number of the context's pair this instrument belongs to (set before Initialize).
    void SetPairNumber(std::uint64_t number) { m_pairNumber = number; }
    // The link's callback thread raises the module's errors (ModuleEventSink); while it does,
    // it may wait for a handler on another thread and the link cannot close.
    void SetReportRaiser(std::thread::id raiser) { m_reportRaiser = raiser; }
    bool ReportRaisingOnAnotherThread() const {
        const std::thread::id raiser = m_reportRaiser.load();
        return raiser != std::thread::id() && raiser != std::this_thread::get_id();
    }

    // --- Registers and notifications -----------------------------------------------------
    void WriteRegister(std::uint8_t reg, std::uint32_t value);
    void ClearControlRegister();
    void EnableNotifications(std::uint32_t mask);
    void DisableNotifications();
    std::uint32_t DefaultNotificationMask() const { return 0x8E; }
    void SetNotificationMask(std::uint32_t mask);
    void ArmNotifications();
    virtual void SetUpFirstInterruptGroup();
    virtual void SetUpSecondInterruptGroup();
    void ReadFirmwareVersion();
    virtual void ReadIdentification();
    void ReadModuleErrors(ModuleErrorList& list);

    // --- Identity, access levels, tables --------------------------------------------------
    void ParseModuleVersion(const std::string& versionText);
    std::string GetDeviceSerialNumberText();
    BSTR GetDeviceSerialNumber();   // a new BSTR for the caller
    virtual void UnlockCommandLevel(LONG level);
    virtual void CancelWaitForReboot(bool wait);
    virtual void GetWavelengthList(std::int16_t id, std::vector<float>& list);
    void RefreshWavelengthLists();
    void LoadOrlTables(bool onlyMissing);
    void RefreshModuleTables(bool onlyMissing);
    void GetCurrentGeneratorList(std::int16_t id, std::vector<std::int32_t>& list);
    bool HasCurrentGenerators(std::int16_t id);
    void LoadOrlZeros();
    void LoadOrlReferences();

    // --- One command each ----------------------------------------------------------------
    virtual float GetSourceWavelength(std::int16_t id);
    virtual void SetSourceWavelength(std::int16_t id, float wavelength);
    virtual std::uint8_t GetSourceModulationEnable(std::int16_t id);
    virtual void SetSourceModulationEnable(std::int16_t id, std::uint8_t enable);
    virtual void GetSourceModulationList(std::int16_t id, std::vector<float>& list);
    virtual float GetSourceModulation(std::int16_t id);
    virtual void SetSourceModulation(std::int16_t id, float modulation);
    virtual std::uint8_t GetSourceEnable(std::int16_t id);
    virtual void SetSourceEnable(std::int16_t id, std::uint8_t enable);
    virtual std::uint8_t GetSourceAutoCorrection(std::int16_t id);
    virtual void SetSourceAutoCorrection(std::int16_t id, std::uint8_t state);
    virtual std::uint8_t GetDitherState(std::int16_t id);
    virtual void SetDitherState(std::int16_t id, std::uint8_t state);
    virtual std::uint8_t GetAutoWavelengthState(std::int16_t id);
    virtual void SetAutoWavelengthState(std::int16_t id, std::uint8_t state);
    virtual double GetAutoWavelengthReference(std::int16_t id);
    virtual void SetAutoWavelengthReference(std::int16_t id, double reference);
    virtual void SetMeterWavelength(std::int16_t id, float wavelength);
    virtual float GetMeterWavelength(std::int16_t id);
    virtual std::uint8_t GetWavelengthAutoDetection(std::int16_t id);
    virtual void SetWavelengthAutoDetection(std::int16_t id, std::uint8_t state);
    virtual void DoNulling(std::int16_t id);
    virtual void StartPowerMeasurement(std::int16_t id);
    virtual float ReadPower(std::int16_t id);
    // The selected sensor's power at a wavelength: 90, 95, a 350 ms pause, 96; kept as LastPower.
    virtual double ReadPowerAt(double wavelength);
    virtual std::uint8_t GetCommunicationState();
    virtual void SetCommunication(std::uint8_t state);
    virtual std::uint8_t TalkSetA2();
    virtual void TalkSetA3(std::uint8_t value);
    virtual void SetVolume(float volume);
    virtual void ActivateBeeper(std::uint8_t type, float lower, float upper, float ring, float pause,
                                std::uint16_t cycles);
    // A reference of exactly 0.0 sends nothing and raises a module error.
    virtual void SetOrlParameters(float wavelength, float zero, float reference);
    virtual void GetOrlParameters(float& wavelength, float& zero, float& reference);
    virtual std::uint32_t OrlB5();
    virtual void OrlB4(std::uint16_t value);
    virtual void StartOrlMeasurement();
    virtual void ReadOrl(float& orl, float& sensitivity);
    virtual void StartOrlZero();
    virtual float ReadOrlZero();
    virtual void CancelBisweep(LONG fiberMode);
    virtual void RaiseSeekStarted() {}
    virtual void RaiseCommunicationStopped() {}
    virtual void DriveCommand(std::string_view drive, std::string_view name);
    virtual void WriteDspPortIO(std::uint8_t bits, std::uint32_t address, std::uint32_t value);
    virtual std::uint32_t ReadDspPortIO(std::uint8_t bits, std::uint32_t address);
    virtual void WriteCpldPortIO(std::uint32_t value);
    virtual void ReadBisweepDebugData(std::uint32_t first, std::uint32_t count, std::vector<std::uint8_t>& data);
    virtual void StartBisweepDebug(std::uint32_t count);
    virtual void SetDebugMode(std::uint8_t mode);
    void SetFlag(std::uint8_t flag) { m_flag = flag; }

    // --- Bisweep sequences (BisweepSequences.cpp); under the calling member's lock ------
    // FC 90 with the active fibre mode's settings, the reference type (1 loop-back, 2 side by
    // side) and its side-by-side flag, then FC 88 for the loop-back or FC 92.
    void BisweepReference(LONG referenceType);
    // FC 90, one FC 81 for each ORL-active wavelength with its ORL zero, then FC 92 (FC 97 with
    // the start-mode flag). An ORL-active wavelength without a zero fails before anything is
    // sent.
    void RunBisweep(bool startMode);
    BisweepResultHeader ReadBisweepResultHeader();
    // FC 93 parsed as a Bisweep record; the record changes only when the whole reply is good.
    void ReadBisweepResult(FiberRecord& record);
    static void CopyBisweepResultInfo(const BisweepResultHeader& header, FiberRecord& record);

    // --- Firmware ------------------------------------------------------------------------
    // Starts the upload of the firmware file at `path` (UTF-8) on the upload thread and returns
    // (context lock held); throws E_FIRMWARE_UPLOAD_BUSY while an upload runs.
    virtual void StartFirmwareUpload(const std::string& path) = 0;

    // --- The link face -------------------------------------------------------------------
    void LinkTransact(const CommandFrame& command, CommandFrame& reply, bool replyExpected) override;
    void Trace(std::string_view) override {}
    void TraceBanner(std::string& text) override;

protected:
    // Time-outs of LinkTransact: the send of a command alone, and the reply of a query.
    virtual std::uint32_t SendTimeout() const { return 1000; }
    ModuleContext& Owner() const;
    ModuleState& State() const;
    // Queries the link interfaces from the transport (E_NOINTERFACE leaves one empty; any other
    // failure is thrown).
    void QueryTransportInterfaces();
    template <class I>
    void QueryFromTransport(com::ComPtr<I>& target);
    std::uint32_t ModuleAddress() const;
    // Hands the opened transport to the instrument (the connection, context lock held).
    void SetTransport(com::ComPtr<ILinkTransport> transport);
    // Lets go of every reference on the link (CloseLine, after Close).
    virtual void ReleaseLink();

    com::ComPtr<IUsbLink> m_usbLink;
    // Written only by the connection (SetTransport); the connecting thread reads it directly.
    // LinkTransact, which members outside the context lock and the link's callback thread call
    // while a connection may still run, reads a copy under m_transportMutex.
    com::ComPtr<ILinkTransport> m_transport;
    mutable std::mutex m_transportMutex;
    com::ComPtr<ILinkIdentity> m_identity;
    com::ComPtr<ILinkAuxiliary> m_auxiliary;
    com::ComPtr<ILinkRegisters> m_registers;
    com::ComPtr<ILinkRegisters2> m_registers2;
    com::ComPtr<ILinkUpload> m_upload;
    com::ComPtr<ILinkNotification> m_notification;
    com::ComPtr<ModuleEventSink> m_eventSink;
    com::ComPtr<ILinkConfigurator> m_configurator;
    bool m_notificationsRegistered = false;
    bool m_linkConfigured = false;
    std::atomic<bool> m_retired{false};
    Pauses m_pauses;

private:
    std::shared_ptr<InitReport> m_report;   // set by Initialize, under the context lock
    // The replaced initialisations whose events were still to come when this one began.
    std::vector<std::shared_ptr<InitReport>> m_earlierReports;
    WorkerThread m_initializeWorker;
    std::atomic<std::uint32_t> m_timeout{0};   // read by the engine's polling thread too
    sys::Event m_completion{sys::Event::Mode::Auto};
    std::uint8_t m_flag = 0;
    std::uint64_t m_pairNumber = 0;
    std::atomic<std::thread::id> m_reportRaiser{};
    // Taken by CloseLine; a contended entry on an apartment thread runs its incoming calls.
    sys::CriticalSection m_lineLock;
    bool m_lineClosed = false;   // under m_lineLock
};

class UsbInstrument;
// The upload worker of an instrument (UploadTask.h); it stops (joins) its thread when destroyed.
std::shared_ptr<UploadTask> CreateUploadTask(UsbInstrument& instrument);

// The test module on USB.
class UsbInstrument : public Instrument {
public:
    UsbInstrument();
    ~UsbInstrument() override;
    void Connect(bool updateFirmware) override;
    void Close() override { UnconfigureLink(); }
    bool IsSimulator() const override { return false; }
    // The vendor requests that make the module's USB device ready (results ignored).
    void PrepareUsbDevice();

    // Firmware upload (UploadTask.cpp): the upload thread runs RunFirmwareUpload, which checks
    // the whole file, sends it and reads the module's new version; its result (or E_FAIL for
    // what it throws) is raised as UploadHexCompleted. Retire ends a running transfer and
    // StopWorkers joins the upload thread, before the link is closed.
    void StartFirmwareUpload(const std::string& path) override;
    HRESULT RunFirmwareUpload(const std::string& path, const com::ComPtr<ILinkUpload>& link);
    void Retire() override;
    void StopWorkers() override;

protected:
    void ReleaseLink() override;

private:
    std::unique_ptr<UsbDevice> m_device;   // opened at its first request
    std::shared_ptr<UploadTask> m_uploadTask = CreateUploadTask(*this);
};

// The handheld test set on a serial port.
class Rs232Instrument : public UsbInstrument {
public:
    ~Rs232Instrument() override;
    void Connect(bool updateFirmware) override;
    void CancelWaitForReboot(bool wait) override;
    void Retire() override;

protected:
    // A command alone may wait for the line longer than a query's reply.
    std::uint32_t SendTimeout() const override { return 10000; }
    void ReleaseLink() override;

private:
    // Read by CancelWaitForReboot on any thread while the connection sets it.
    std::mutex m_serialMutex;
    com::ComPtr<ISerialLink> m_serialLink;
    com::ComPtr<ISerialConnect> m_serialConnect;
};

template <class I>
inline void Instrument::QueryFromTransport(com::ComPtr<I>& target) {
    if (!m_transport) throw com::ComError(E_POINTER);
    com::ComPtr<I> found;
    const HRESULT hr = m_transport->QueryInterface(I::iid, found.ReleaseAndGetVoidAddress());
    if (hr == E_NOINTERFACE) {
        target = nullptr;
        return;
    }
    CheckCall(hr, m_transport.Get(), IUnknown::iid);
    target = std::move(found);
}

// The instrument for an initialisation mode: 1 the simulator, 2 the serial port, any other
// value the USB module.
std::shared_ptr<Instrument> CreateInstrument(LONG mode, ModuleContext* context);

// Raises an instrument's time-out for the length of a member whose command keeps the module
// busy longer, and gives the earlier time-out back on every way out. Made under the context
// lock only: raisers on two threads would otherwise each give back what the other had set.
class TimeoutRaised {
public:
    TimeoutRaised(Instrument& instrument, std::uint32_t ms) : m_instrument(instrument), m_saved(instrument.GetTimeout()) {
        m_instrument.SetTimeout(ms);
    }
    ~TimeoutRaised() { m_instrument.SetTimeout(m_saved); }
    TimeoutRaised(const TimeoutRaised&) = delete;
    TimeoutRaised& operator=(const TimeoutRaised&) = delete;

private:
    Instrument& m_instrument;
    std::uint32_t m_saved;
};

}  // namespace probedrive
