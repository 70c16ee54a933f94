// Probedrive: the type library of the instrument-driver server (library "Probedrive",
// version 1.0).
//
// One creatable class, Probedrive, drives one module: the test module on USB, the handheld
// test set on a serial port, or the built-in simulator. It is registered in-process and
// free-threaded ("Free") under the ProgID "Quorvel.Probedrive.Probedrive.1" (version
// independent "Quorvel.Probedrive.Probedrive", description "Quorvel Probedrive Class"), and may
// be created plain or inside an aggregate.
//
// Every interface below is a face of that one object. None is dual: each derives from IUnknown
// and its first own member is slot 3. The object answers QueryInterface in this order:
// IProbedrive (its identity), ISupportErrorInfo, IConnectionPointContainer, IModuleIdentity,
// IBisweep7740, ISource7740, IOrl7740, IPowerMeter7740, IVfl7740, ITalkSet7740, IEngineering,
// ILaserEngineering, IBatteryEngineering, IDirectCurrentEngineering, IConfigurationEngineering,
// ITimeEngineering, IIorEngineering, IPortEngineering, IProbeEngineering, IDisplayEngineering,
// IResults, IProbedriveRS. Its one connection point serves the dispatch interface
// _IProbedriveEvents.
//
// Conventions of every member: the result is an HRESULT; a getter answers E_POINTER for a null
// out pointer before anything else; a text or array handed out is a new BSTR or SAFEARRAY owned
// by the caller. Booleans are VARIANT_BOOL (-1 true, 0 false; any non-zero argument counts as
// true). Wavelengths are in metres, powers in W, dates are OLE DATEs. A failure posts error
// information naming IProbedrive (whatever interface the member belongs to); its source is the
// ProgID, or "Probedrive" for the driver's module errors (0xC5103000) with their own
// description. ISupportErrorInfo answers S_OK only for IProbedrive.
#pragma once

#include "com/oleauto.h"
#include "com/types.h"
#include "com/unknown.h"

// ---------------------------------------------------------------------------------------
// Enumerations (32-bit)

// How IProbedrive::Initialize connects; the default of a new object is ModuleOLTS.
enum EInitializationMode : LONG {
    ModuleOLTS = 0,   // the test module on USB
    Simulator = 1,    // the built-in simulator
    RS_232 = 2,       // the handheld test set on a serial port
};

enum EModuleRunningMode : LONG {
    PowerMeter = 0,
    OrlMeter = 1,
    Bisweep = 2,
    SleepMode = 3,
};

enum EFiberMode : LONG {
    SingleMode = 0,
    MultiMode = 1,
};

enum ESensorType : LONG {
    SensorPowerMeter = 0,
    SensorDetector = 1,
    SensorMonitor = 2,
};

enum EPortID : LONG {
    PortA_MonoMode = 2,
    PortB_MultiMode = 5,
    Port_VFL = 8,
    Port_TalkSet = 9,
};

enum ESecutityLevel : LONG {
    ApplicationSecurityLevel = 0,
    DebuggingSecurityLevel = 1,
    CalibrationSecurityLevel = 2,
};

enum EKeyboardKey : LONG {
    kbd_eBUTTON_ON_OFF = 0,
    kbd_eBUTTON_BACKLIGHT = 1,
    kbd_eBUTTON_BISWEEP = 2,
    kbd_eBUTTON_UP = 3,
    kbd_eBUTTON_DOWN = 4,
    kbd_eBUTTON_LEFT = 5,
    kbd_eBUTTON_RIGHT = 6,
    kbd_eBUTTON_MENU = 7,
    kbd_eBUTTON_ESC = 8,
    kbd_eBUTTON_HELP = 9,
    kbd_eBUTTON_ENTER = 10,
    kbd_eBUTTON_F_LEFT = 11,
    kbd_eBUTTON_F1 = 12,
    kbd_eBUTTON_F2 = 13,
    kbd_eBUTTON_F_RIGHT = 14,
    kbd_eBUTTON_PROBE = 15,
};

// ---------------------------------------------------------------------------------------
// Codes of the driver

namespace probedrive {
// A module error: a reply or a state of the module the driver refuses. Its error information
// has the source "Probedrive" and a description of its own.
inline constexpr HRESULT E_MODULE_ERROR = MakeHResult(0xC5103000);
// Data not valid (a fibre record or a port argument out of range).
inline constexpr HRESULT E_DATA_NOT_VALID = MakeHResult(0xC500000A);
// A wavelength the module does not offer.
inline constexpr HRESULT E_WAVELENGTH_INVALID = MakeHResult(0xC5102008);
// A firmware file refused before anything of it was sent (the HRESULT of UploadHexCompleted):
// a malformed record or trailer line, no end-of-file record, no key line or no checksum line;
inline constexpr HRESULT E_FIRMWARE_MALFORMED = MakeHResult(0xC6170006);
// a record checksum, line CRC or running CRC that does not match (or is not hexadecimal);
inline constexpr HRESULT E_FIRMWARE_CHECKSUM = MakeHResult(0xC6170007);
// a trailer key other than B, C, I, M, N, O and V.
inline constexpr HRESULT E_FIRMWARE_UNKNOWN_KEY = MakeHResult(0xC6170008);
// IProbedriveRS::UploadEmbedded while an upload runs: HRESULT_FROM_WIN32(ERROR_BUSY).
inline constexpr HRESULT E_FIRMWARE_UPLOAD_BUSY = HRESULT_FROM_WIN32(170);
// The InitCompleted of an initialisation that a later IProbedrive::Initialize replaced before it
// ended: E_ABORT, "Operation aborted". It comes before the replacing initialisation's event.
inline constexpr HRESULT E_INITIALIZATION_REPLACED = E_ABORT;
}  // namespace probedrive

// ---------------------------------------------------------------------------------------
// Events: the dispatch interface _IProbedriveEvents. A client implements IDispatch for it and
// connects through IConnectionPointContainer. Each event is a DISPATCH_METHOD call with the
// arguments below (in the reverse order in DISPPARAMS, as always); the driver ignores what the
// client returns. The raising thread waits until the handler returns; a sink connected from a
// single-threaded apartment is called on its own thread.

enum : DISPID {
    DISPID_InitCompleted = 1,                      // (I4 hresult): end of every initialisation, once
    DISPID_SourceModulationChanged = 2,            // (I4 index, R8 modulation): never raised
    DISPID_SourceStateChanged = 3,                 // (I4 index, BOOL active): never raised
    DISPID_VflModulationChanged = 4,               // (R8 modulation): never raised
    DISPID_VflStateChanged = 5,                    // (BOOL active): never raised
    DISPID_SeekStarted = 6,                        // ()
    DISPID_CommunicationInitiated = 7,             // (): never raised
    DISPID_CommunicationStopped = 8,               // (I4 status, BSTR statusDescr)
    DISPID_CommunicationDetected = 9,              // (): never raised
    DISPID_MessageSent = 0x0A,                     // (): never raised
    DISPID_MessageError = 0x0B,                    // (I4 status, BSTR statusDescr): never raised
    DISPID_MessageReceived = 0x0C,                 // (BSTR message): never raised
    DISPID_ToneDetectedOnPowerMeter = 0x0D,        // (R8 tone): never raised
    DISPID_ToneDetectedOnBisweepPort = 0x0E,       // (I4 portIndex, R8 tone): never raised
    DISPID_ToneDetectedOnTalkSetPort = 0x0F,       // (R8 tone): never raised
    DISPID_WavelengthDetectedOnPowerMeter = 0x10,  // (R8 wavelength): never raised
    DISPID_BisweepCompleted = 0x11,                // (I4 status, BSTR statusDescr)
    DISPID_BisweepIdentificationCompleted = 0x12,  // (I4 status, BSTR statusDescr): never raised
    DISPID_BisweepReferenceCompleted = 0x13,       // (I4 status, BSTR statusDescr): never raised
    DISPID_NullingCompleted = 0x14,                // (I4 status, BSTR statusDescr): 0, or the failure that ended it
    DISPID_LightDetectedOnNulling = 0x15,          // (I4 port, I4 status, BSTR statusDescr): never raised
    DISPID_ErrorOccured = 0x16,                    // (I4 status, BSTR statusDescr): never raised
    DISPID_PowerMeterValue = 0x17,                 // (R8 Value): W, or W/W with a power reference
    DISPID_OrlValue = 0x18,                        // (R8 Value, R8 Sensitivity): W/W
    DISPID_ModuleError = 0x19,                     // (I4 hresult, I4 severity, BSTR message); severity 2:
                                                   // an acquisition sequence's failing step
    DISPID_UploadHexCompleted = 0x1A,              // (I4 hresult): end of a firmware upload
};

// ---------------------------------------------------------------------------------------
// Interfaces (members in slot order)

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// The driver's main face: initialisation and running mode.
struct IProbedrive : IUnknown {
    static constexpr IID iid = com::MakeGuid("B089F583-85C4-465B-BBE3-4FF9034F44DA");
    virtual HRESULT StartBisweep() = 0;                                   // E_NOTIMPL
    virtual HRESULT DoNulling() = 0;
    // "SIMULATOR"; "QUORVEL:n0,n1,n2,n3" (the USB module's address numbers); "RS232:COMn,rate"
    // with n from 1 to 255 and a rate of 9600, 57600 or 115200, optionally followed by ",Sync".
    // Returns once the connection has started (at once) or, with "Sync", ended; its outcome
    // arrives as InitCompleted. A malformed port or rate gives E_INVALIDARG and changes nothing.
    virtual HRESULT Initialize(BSTR InitializationParameters) = 0;
    virtual HRESULT get_InitializationMode(EInitializationMode* pVal) = 0;
    virtual HRESULT put_InitializationMode(EInitializationMode newVal) = 0;
    virtual HRESULT get_ModuleEventsNotification(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_ModuleEventsNotification(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_ModuleRunningMode(EModuleRunningMode* pVal) = 0;
    virtual HRESULT put_ModuleRunningMode(EModuleRunningMode newVal) = 0;
    // iUnit 0: the dBm table, any other value the W table.
    virtual HRESULT GetAutoDigitTable(INT iUnit, SAFEARRAY** Digit, SAFEARRAY** RangeValue) = 0;
};

// The identity face the module-definition library knows.
struct IModuleIdentity : IUnknown {
    static constexpr IID iid = com::MakeGuid("D7D4554A-2C93-4F55-8D01-5E86329917F0");
    // asynchronous: -1 runs the connection on the instrument's worker thread, 0 on the caller's.
    virtual HRESULT InternalInitialize(USHORT number0, USHORT number1, USHORT number2, USHORT number3,
                                       LONG asynchronous) = 0;
    virtual HRESULT GetNumbers(USHORT* number0, USHORT* number1, USHORT* number2, USHORT* number3) = 0;
    virtual HRESULT ReturnOk() = 0;
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetNumber(LONG* number) = 0;
    // 0 before the first initialisation, 1 initialising, 2 ready, 5 failed.
    virtual HRESULT GetState(LONG* state) = 0;
    virtual HRESULT ReturnOkAgain() = 0;
    virtual HRESULT ValidatePointer(void* pointer) = 0;
    virtual HRESULT AcceptArgument(LONG argument) = 0;
    virtual HRESULT GetVersionText(BSTR* version) = 0;
};

struct IBisweep7740 : IUnknown {
    static constexpr IID iid = com::MakeGuid("E78694C0-9FAD-4A4C-A4EA-279C6B7149B9");
    virtual HRESULT NumberOfWavelength(EFiberMode mode, LONG* count) = 0;
    virtual HRESULT ListOfWavelength(EFiberMode mode, SAFEARRAY** list) = 0;
    virtual HRESULT get_ActiveMode(EFiberMode* pVal) = 0;
    virtual HRESULT put_ActiveMode(EFiberMode newVal) = 0;
    virtual HRESULT get_AutomaticMode(EFiberMode mode, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_AutomaticMode(EFiberMode mode, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_FiberLengthActive(EFiberMode mode, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_FiberLengthActive(EFiberMode mode, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_ChromaticDispertionActive(EFiberMode mode, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_ChromaticDispertionActive(EFiberMode mode, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_LossWavelengthActive(EFiberMode mode, LONG index, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_LossWavelengthActive(EFiberMode mode, LONG index, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_OrlWavelengthActive(LONG index, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_OrlWavelengthActive(LONG index, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_Bisweep640CompatiblityOnly(EFiberMode mode, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_Bisweep640CompatiblityOnly(EFiberMode mode, VARIANT_BOOL newVal) = 0;
    virtual HRESULT GetToneStatus(EFiberMode mode, VARIANT_BOOL* detected, double* tone) = 0;
    virtual HRESULT ReferenceLoopBack() = 0;
    virtual HRESULT ReferenceSideBySide() = 0;
    virtual HRESULT Start(EFiberMode mode) = 0;
    virtual HRESULT Cancel(EFiberMode mode) = 0;
    virtual HRESULT SendMessage(EFiberMode mode, BSTR message) = 0;
};

// The laser sources of the two test ports (mode SingleMode: port A, else port B). An index beyond
// the port's list gives E_INVALIDARG before anything but the list's reading is sent.
struct ISource7740 : IUnknown {
    static constexpr IID iid = com::MakeGuid("AC7BFD9E-1E65-4B82-9F50-DB76437303A5");
    virtual HRESULT NumberOfWavelengths(EFiberMode mode, LONG* count) = 0;
    virtual HRESULT ListOfWavelengths(EFiberMode mode, SAFEARRAY** list) = 0;
    virtual HRESULT get_Enable(EFiberMode mode, LONG index, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_Enable(EFiberMode mode, LONG index, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_EnableNominalWavelength(EFiberMode mode, double nominal, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_EnableNominalWavelength(EFiberMode mode, double nominal, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_AutoCorrection(EFiberMode mode, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_AutoCorrection(EFiberMode mode, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_DitherState(EFiberMode mode, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_DitherState(EFiberMode mode, VARIANT_BOOL newVal) = 0;
    virtual HRESULT ListOfModulations(EFiberMode mode, SAFEARRAY** list) = 0;
    virtual HRESULT get_EnableModulation(EFiberMode mode, LONG index, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_EnableModulation(EFiberMode mode, LONG index, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_AutoWavelengthState(EFiberMode mode, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_AutoWavelengthState(EFiberMode mode, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_AutoWavelengthReference(EFiberMode mode, double* pVal) = 0;
    virtual HRESULT put_AutoWavelengthReference(EFiberMode mode, double newVal) = 0;
};

struct IOrl7740 : IUnknown {
    static constexpr IID iid = com::MakeGuid("6B96C0D7-FB41-4892-B53F-48827AFE28CF");
    virtual HRESULT TakeReference(double* reference) = 0;
    virtual HRESULT DoZero() = 0;
    virtual HRESULT Calibrate() = 0;
    // E_NOTIMPL with a module (it measures nothing in a loop-back: the references stay); the
    // simulator runs its sequence.
    virtual HRESULT ReferenceLoopBack() = 0;
    virtual HRESULT get_wavelength(double* pVal) = 0;
    // 0xC5102008 (without error information) when the module offers no such wavelength.
    virtual HRESULT put_wavelength(double newVal) = 0;
    virtual HRESULT get_reference(double* pVal) = 0;
    virtual HRESULT GetToneStatus(VARIANT_BOOL* detected, double* tone) = 0;
    virtual HRESULT get_MinimumReflexion(double* pVal) = 0;
};

// Outside the simulator a power reference of 0 W or one that is not finite is refused
// (E_INVALIDARG, nothing changed): TakeReference before any reading, put_reference, and
// put_ReferenceState(TRUE) while the reference is such.
struct IPowerMeter7740 : IUnknown {
    static constexpr IID iid = com::MakeGuid("0E93B6E1-70BC-4BAF-8F8B-C0147E597793");
    virtual HRESULT get_ReferenceState(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_ReferenceState(VARIANT_BOOL newVal) = 0;
    virtual HRESULT TakeReference(double* reference) = 0;
    virtual HRESULT get_wavelength(double* pVal) = 0;
    virtual HRESULT put_wavelength(double newVal) = 0;
    virtual HRESULT get_reference(double* pVal) = 0;
    virtual HRESULT put_reference(double newVal) = 0;
    virtual HRESULT get_WavelengthAutoDetection(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_WavelengthAutoDetection(VARIANT_BOOL newVal) = 0;
    virtual HRESULT GetToneStatus(VARIANT_BOOL* detected, double* tone) = 0;
};

// The visual fault locator.
struct IVfl7740 : IUnknown {
    static constexpr IID iid = com::MakeGuid("8A765A8D-A455-48F5-AD90-614CAFD1CC82");
    virtual HRESULT get_Enable(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_Enable(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_EnableModulation(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_EnableModulation(VARIANT_BOOL newVal) = 0;
};

struct ITalkSet7740 : IUnknown {
    static constexpr IID iid = com::MakeGuid("3187AC15-C41A-401F-A610-8158B008E359");
    virtual HRESULT Seek() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT get_CommunicationState(LONG* pVal) = 0;
    virtual HRESULT get_VoiceVolume(LONG* pVal) = 0;
    virtual HRESULT put_VoiceVolume(LONG newVal) = 0;
    virtual HRESULT get_RingVolume(double* pVal) = 0;
    virtual HRESULT put_RingVolume(double newVal) = 0;
    virtual HRESULT GetToneStatus(VARIANT_BOOL* detected, double* tone) = 0;
};

// Calibration and service: module I/O, electrical and optical calibration of the selected
// sensor, EEPROM, ORL procedures and engineering measurements.
struct IEngineering : IUnknown {
    static constexpr IID iid = com::MakeGuid("A11F037B-4B10-4A03-9306-C2936B2A5EDC");
    virtual HRESULT WriteDspPortIO(INT NumberOfBitOnPort, LONG Adress, LONG Value) = 0;                 // 3
    virtual HRESULT get_ReadDspPortIO(INT NumberOfBitOnPort, LONG Adress, LONG* Value) = 0;             // 4
    virtual HRESULT WriteCpldPortIO(LONG Value) = 0;                                                    // 5
    // 0 to 16,777,216 values (else E_INVALIDARG), written whole or not at all to a text file
    // (LF line ends; the layout beside the code, probedrive/src/BisweepDebugFile.h).
    virtual HRESULT SaveBisweepDebugDatas(LONG NumberOf32BitsDatas, INT NumberOfColumns, BSTR FileName) = 0;  // 6
    virtual HRESULT StartBisweepDebug(LONG NumberOf32BitsDatas) = 0;                                    // 7
    virtual HRESULT put_WrUnit(INT newVal) = 0;                                                         // 8
    virtual HRESULT get_ReUnit(INT* outUnit) = 0;
    virtual HRESULT put_WrElecScale(INT newVal) = 0;
    virtual HRESULT get_ReElecScale(INT* outScale) = 0;
    virtual HRESULT WrElecConstant(INT inScale, double inElectricalConstant) = 0;
    virtual HRESULT get_ReElecConstant(INT inScale, double* outElectricalConstant) = 0;
    virtual HRESULT put_OffsetAndGainCalibrationState(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_OffsetAndGainCalibrationState(VARIANT_BOOL* bState) = 0;
    virtual HRESULT put_TemperatureOffsetCompensationState(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_TemperatureOffsetCompensationState(VARIANT_BOOL* bState) = 0;
    virtual HRESULT WrDateElecCalib(DATE inDateOfProduct, DATE inDateOfNextVerification) = 0;
    virtual HRESULT ReDateElecCalib(DATE* outDateOfProduct, DATE* outDateOfNextVerification) = 0;
    virtual HRESULT WrElecOffsetE(INT inScale, LONG inUnsignedElectricalOffset) = 0;
    virtual HRESULT get_ReElecOffsetE(INT inScale, LONG* outUnsignedOffset) = 0;
    virtual HRESULT put_WrNumbAvgFPGA(LONG newVal) = 0;
    virtual HRESULT get_ReNbAvgFPGA(LONG* outUnsignedNbAvg) = 0;
    virtual HRESULT WrBoundScale(INT inScale, INT inBoundMin, INT inBoundMax) = 0;
    virtual HRESULT ReBoundScale(INT inScale, INT* outBoundMin, INT* outBoundMax) = 0;
    virtual HRESULT WrHyste(INT inScale, INT inHyste) = 0;
    virtual HRESULT get_ReHyste(INT inScale, INT* outHyste) = 0;
    virtual HRESULT WrK2K(INT inScale, double inK2K) = 0;
    virtual HRESULT get_ReK2K(INT inScale, double* outK2K) = 0;
    virtual HRESULT DoCalibrationOffsetNulling() = 0;                                                   // 30
    virtual HRESULT WrElecOffsetL(INT inScale, LONG inUnsignedElecOffsetLimit) = 0;
    virtual HRESULT get_ReElecOffsetL(INT inScale, LONG* outUnsignedElecOffsetLimit) = 0;
    virtual HRESULT WrElecCfg2Scales(INT inScale1, INT inScale2) = 0;
    virtual HRESULT Re2Scales(double* outPower1, double* outPower2) = 0;
    virtual HRESULT MeasureOn1Scale(INT inScale, double* outPower) = 0;
    virtual HRESULT SelectSensor(ESensorType DetectorType, EFiberMode DetectorMode) = 0;
    virtual HRESULT SelectedSensor(ESensorType* DetectorType, EFiberMode* DetectorMode) = 0;            // 37
    virtual HRESULT get_ReElecScaleNumber(INT* outScaleNumber) = 0;                                     // 38
    virtual HRESULT WrEepromStruct() = 0;
    virtual HRESULT EepromDefaultStruct() = 0;
    virtual HRESULT ReEepromStruct() = 0;                                                               // 41
    virtual HRESULT put_TemperatureOffsetCompensationEnabled(VARIANT_BOOL newVal) = 0;                  // 42
    virtual HRESULT get_TemperatureOffsetCompensationEnabled(VARIANT_BOOL* bEnable) = 0;
    virtual HRESULT put_ThermalConstant(INT inScale, double newVal) = 0;
    virtual HRESULT get_ThermalConstant(INT inScale, double* Value) = 0;
    virtual HRESULT put_TemperatureOffsetCompensation(double newVal) = 0;
    virtual HRESULT get_TemperatureOffsetCompensation(double* Value) = 0;
    virtual HRESULT put_TemperatureOffsetCompensationDate(DATE newVal) = 0;
    virtual HRESULT get_TemperatureOffsetCompensationDate(DATE* outDateOfProduct) = 0;                  // 49
    virtual HRESULT put_WrOpticalCalibBool(VARIANT_BOOL newVal) = 0;                                    // 50
    virtual HRESULT get_ReOpticalCalibBool(VARIANT_BOOL* outCalibrate) = 0;
    virtual HRESULT WrOpticalCalibDate(DATE inDateOfProduct, DATE inDateOfNextVerification) = 0;
    virtual HRESULT ReOpticalCalibDate(DATE* outDateOfProduct, DATE* outDateOfNextVerification) = 0;
    virtual HRESULT put_WrOpticalCalibDType(INT newVal) = 0;
    virtual HRESULT get_ReOpticalCalibDType(INT* outDetectorType) = 0;
    virtual HRESULT put_WrOpticalCalibMin(double newVal) = 0;
    virtual HRESULT get_ReOpticalCalibMin(double* outPowerWatMin) = 0;
    virtual HRESULT put_WrOpticalCalibMax(double newVal) = 0;
    virtual HRESULT get_ReOpticalCalibMax(double* outPowerWatMax) = 0;
    virtual HRESULT put_WrOpticalCalibAW(double newVal) = 0;
    virtual HRESULT get_ReOpticalCalibAW(double* outCteOptRef) = 0;
    virtual HRESULT put_WrOpticalCalibWave(INT newVal) = 0;
    virtual HRESULT get_ReOpticalCalibWave(INT* outNbExactLambda) = 0;
    virtual HRESULT WrOpticalCalibExact(INT inNoLambdaExacte, double inLambdaExacte, double inCteOptLambdaExacte) = 0;
    virtual HRESULT ReOpticalCalibExact(INT inNoLambdaExacte, double* outLambdaExacte, double* outCteOptLambdaExacte) = 0;
    virtual HRESULT put_WrOpticalCalibFixe(INT newVal) = 0;
    virtual HRESULT get_ReOpticalCalibFixe(INT* outNbIntervalLambda) = 0;
    virtual HRESULT WrOpticalCalibLimit(double inLambdaMin, double inLambdaMax) = 0;
    virtual HRESULT ReOpticalCalibLimit(double* outLambdaMin, double* outLambdaMax) = 0;
    virtual HRESULT put_WrOpticalCalibRange(double newVal) = 0;
    virtual HRESULT get_ReOpticalCalibRange(double* outLambdaDelta) = 0;
    virtual HRESULT WrOpticalCalibConst(INT inLambdaIntervalIndex, double inLambdaIntervalCteOpt) = 0;
    virtual HRESULT get_ReOpticalCalibConst(INT inLambdaIntervalIndex, double* outLambdaIntervalCteOpt) = 0;
    virtual HRESULT SetAutoDigitTable(INT iUnit, SAFEARRAY** Digit, SAFEARRAY** RangeValue) = 0;        // 74
    virtual HRESULT GetAutoDigitTable(INT iUnit, SAFEARRAY** Digit, SAFEARRAY** RangeValue) = 0;
    virtual HRESULT put_WrPowerOption(INT newVal) = 0;
    virtual HRESULT get_RePowerOption(INT* outOption) = 0;                                              // 77
    virtual HRESULT get_ReadPower(double dWavelength, double* dPower) = 0;                              // 78
    virtual HRESULT RestoreOrlSettingsToDefaults() = 0;
    // 0xC5102008 (nothing measured) for a wavelength the module does not offer.
    virtual HRESULT ReadOrl(double dWavelength, double* dOrl, double* dSensitivity) = 0;
    virtual HRESULT ExecuteOrlZero(SAFEARRAY** dZeros) = 0;
    virtual HRESULT ExecuteOrlReference(SAFEARRAY** dReferences) = 0;
    virtual HRESULT ReadOrlZerosAndReferences(SAFEARRAY** dWavelengths, SAFEARRAY** dZeros, SAFEARRAY** dReferences) = 0;
    virtual HRESULT DoNullingOnSelectedSensor() = 0;                                                    // 84
    virtual HRESULT put_NoiseRatio3Sigma(INT inScale, INT newVal) = 0;                                  // 85
    virtual HRESULT get_NoiseRatio3Sigma(INT inScale, INT* Ratio) = 0;
    // Sends the access code of the level (0 to 2; any other level sends nothing).
    virtual HRESULT put_CommandSecurityLevel(ESecutityLevel newVal) = 0;                                // 87
    virtual HRESULT FormatEepromDrive(BSTR EepromDrive, BSTR DriveName) = 0;
    virtual HRESULT EepromLock(VARIANT_BOOL bLock) = 0;
    virtual HRESULT SystemShutDown() = 0;                                                               // 90
    virtual HRESULT ActivateBeeper(INT Type, double fLowerFrequency, double fUpperFrequency, double fRingTime,
                                   double fPauseTime, INT NumberOfCycle) = 0;
    virtual HRESULT IlManualReference(double dWavelength, double* dReference) = 0;
    virtual HRESULT IlManualMeasurement(double dWavelength, double* dIl) = 0;
    virtual HRESULT get_InternalTemperature(double* Temperature) = 0;                                   // 94
    // A fit that cannot be computed gives S_OK with the not-computed marker (the NaN
    // 0x7FF8000040000000) for lambda0, S0 and the dispersion at 1550 nm.
    virtual HRESULT DoSynchroneBisweep(EFiberMode mode, double* dLambdaZero, double* dSlopeZero,
                                       double* dFiberLenght, double* CdAt1550nm) = 0;
    virtual HRESULT CustomBisweepParameters(VARIANT_BOOL bUseCustomParameters, double dRefWavelength, double dRefIOR,
                                            double dLambda0, double dSlope0, double dCDWavelength,
                                            double dRefChromaticDisp) = 0;
    virtual HRESULT AutoPowerMeasurment(double dWavelength, VARIANT_BOOL bState) = 0;                   // 97
    virtual HRESULT get_LastPowerMeasurment(double* dPower) = 0;
    virtual HRESULT put_OpticalCalibExactCorr(INT inNoLambdaExacte, double newVal) = 0;                 // 99
    virtual HRESULT get_OpticalCalibExactCorr(INT inNoLambdaExacte, double* outCteLambdaExacteCorr) = 0;
    virtual HRESULT TestTalkSet(LONG lVoice) = 0;                                                       // 101
    virtual HRESULT CommunicateI2CChanel(BSTR channelName, LONG State) = 0;
    virtual HRESULT CommunicateI2CChannelWrite(BSTR channelName, SAFEARRAY** dataToWrite) = 0;
    virtual HRESULT get_ThresholdDetect(LONG* pVal) = 0;
    virtual HRESULT put_ThresholdDetect(LONG newVal) = 0;                                               // 105
};

struct ILaserEngineering : IUnknown {
    static constexpr IID iid = com::MakeGuid("CC3576FE-8062-4228-8D45-7EDA5B72DB59");
    virtual HRESULT put_LaserCalibrateState(INT inLaserPos, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_LaserCalibrateState(INT inLaserPos, VARIANT_BOOL* outCalibrate) = 0;
    virtual HRESULT SetLaserCalibrationDate(INT inLaserPos, DATE CalibrationDate, DATE NextVerificationDate) = 0;
    virtual HRESULT GetLaserCalibrationDate(INT inLaserPos, DATE* CalibrationDate, DATE* NextVerificationDate) = 0;
    virtual HRESULT put_LaserType(INT LaserPos, INT newVal) = 0;
    virtual HRESULT get_LaserType(INT LaserPos, INT* Type) = 0;
    virtual HRESULT put_LaserWavelengthNominal(INT LaserPos, double newVal) = 0;
    virtual HRESULT get_LaserWavelengthNominal(INT LaserPos, double* wavelength) = 0;
    virtual HRESULT put_LaserPowerNominal(INT LaserPos, double newVal) = 0;
    virtual HRESULT get_LaserPowerNominal(INT LaserPos, double* Power) = 0;
    virtual HRESULT put_LaserSpectrumWidth(INT LaserPos, double newVal) = 0;
    virtual HRESULT get_LaserSpectrumWidth(INT LaserPos, double* Width) = 0;
    virtual HRESULT put_LaserWavelengthReal(INT LaserPos, double newVal) = 0;
    virtual HRESULT get_LaserWavelengthReal(INT LaserPos, double* wavelength) = 0;
    virtual HRESULT SetTemperatureDrift(INT LaserPos, double Coeficient, double ReferenceTemperature) = 0;
    virtual HRESULT GetTemperatureDrift(INT LaserPos, double* Coeficient, double* ReferenceTemperature) = 0;
    virtual HRESULT put_PowerAdjustment(INT LaserPos, INT newVal) = 0;
    virtual HRESULT get_PowerAdjustment(INT LaserPos, INT* Count) = 0;
    virtual HRESULT put_LaserModulationOffset(INT LaserPos, INT newVal) = 0;
    virtual HRESULT get_LaserModulationOffset(INT LaserPos, INT* Offset) = 0;
    virtual HRESULT put_LaserModulationAmplitude(INT LaserPos, INT newVal) = 0;
    virtual HRESULT get_LaserModulationAmplitude(INT LaserPos, INT* Amplitude) = 0;
    virtual HRESULT put_OrlMesurementWithMandrel(INT LaserPos, double newVal) = 0;
    virtual HRESULT get_OrlMesurementWithMandrel(INT LaserPos, double* Power) = 0;
    virtual HRESULT put_OrlMesurementWithPatchCord(INT LaserPos, double newVal) = 0;
    virtual HRESULT get_OrlMesurementWithPatchCord(INT LaserPos, double* Power) = 0;
    virtual HRESULT put_TargetPowerOnMonitor(INT LaserPos, INT newVal) = 0;
    virtual HRESULT get_TargetPowerOnMonitor(INT LaserPos, INT* Count) = 0;
    virtual HRESULT put_LaserMode(INT LaserPos, INT newVal) = 0;
    virtual HRESULT get_LaserMode(INT LaserPos, INT* mode) = 0;
    virtual HRESULT get_CurrentGeneratorList(EPortID Source, SAFEARRAY** GeneratorList) = 0;
    virtual HRESULT SetLinearityZone(INT LaserPos, INT DacMin, INT DacMax) = 0;
    virtual HRESULT SetMonitorZone(INT LaserPos, INT DacMin, INT DacMax) = 0;
    virtual HRESULT SetMonitorMeasures(INT LaserPos, INT MeasureMin, INT MeasureMax) = 0;
    virtual HRESULT SetWavelengthZone(INT LaserPos, INT DacMin, INT DacMax) = 0;
    virtual HRESULT SetWavelengthMeasures(INT LaserPos, double MeasureMin, double MeasureMax, double Temperature) = 0;
    virtual HRESULT GetLinearityZone(INT LaserPos, INT* DacMin, INT* DacMax) = 0;
    virtual HRESULT GetMonitorZone(INT LaserPos, INT* DacMin, INT* DacMax) = 0;
    virtual HRESULT GetMonitorMeasures(INT LaserPos, INT* MeasureMin, INT* MeasureMax) = 0;
    virtual HRESULT GetWavelengthZone(INT LaserPos, INT* DacMin, INT* DacMax) = 0;
    virtual HRESULT GetWavelengthMeasures(INT LaserPos, double* MeasureMin, double* MeasureMax, double* Temperature) = 0;
    virtual HRESULT EnableNominalWavelengthLaser(double NominalWavelength, VARIANT_BOOL bState, INT DacCount) = 0;
    virtual HRESULT EnableLaser(INT LaserPos, VARIANT_BOOL bState, INT DacCount) = 0;
    virtual HRESULT SaveSourceLaserStruct(SAFEARRAY** PostionOfLasersInthatPort, EPortID Source) = 0;
    virtual HRESULT RecallSourceLaserStruct(EPortID Source) = 0;
};

// The handheld's batteries; acts only over RS-232.
struct IBatteryEngineering : IUnknown {
    static constexpr IID iid = com::MakeGuid("74086746-13B1-454A-ABFB-0EC8DC71183A");
    virtual HRESULT SetBatteryInformation(INT inType, double inCapacity, double inImpedance, double kVoltage,
                                          double inSlope, double inOrigine) = 0;
    virtual HRESULT GetBatteryInformation(INT* outType, double* outCapacity, double* outImpedance, double* kVoltage,
                                          double* outSlope, double* outOrigine) = 0;
    virtual HRESULT SetBatteryCaracteristicDischarge(INT TableIndex, double inVoltage, double inCapacityAtMinus10,
                                                     double inCapacityAtZero, double inCapacityAt23,
                                                     double inCapacityAt50) = 0;
    virtual HRESULT GetBatteryCaracteristicDischarge(INT TableIndex, double* outVoltage, double* outCapacityAtMinus10,
                                                     double* outCapacityAtZero, double* outCapacityAt23,
                                                     double* outCapacityAt50) = 0;
    virtual HRESULT SetBatteryCaracteristicCharge(INT TableIndex, double inVoltage, double inCapacityAtMinus10,
                                                  double inCapacityAtZero, double inCapacityAt23,
                                                  double inCapacityAt50) = 0;
    virtual HRESULT GetBatteryCaracteristicCharge(INT TableIndex, double* outVoltage, double* outCapacityAtMinus10,
                                                  double* outCapacityAtZero, double* outCapacityAt23,
                                                  double* outCapacityAt50) = 0;
    virtual HRESULT GetBatteryStatus(INT* Status1, INT* Status2) = 0;
    virtual HRESULT GetBatteryCapacity(double* capacity1, double* capacity2) = 0;
    virtual HRESULT GetBatteryInfo(INT BatteryIndex, double* Voltage, double* TH) = 0;
    virtual HRESULT GetDCStatus(VARIANT_BOOL* Plugged) = 0;
    virtual HRESULT GetDCInfo(double* systemVoltage, double* systemCurrent) = 0;
    virtual HRESULT SaveBatteryStruct() = 0;
};

// The handheld's DC supply; acts only over RS-232.
struct IDirectCurrentEngineering : IUnknown {
    static constexpr IID iid = com::MakeGuid("CFBF1A57-EBC2-489B-B358-515A8C476914");
    virtual HRESULT put_CurrentConversionParameter(double newVal) = 0;
    virtual HRESULT get_CurrentConversionParameter(double* outConstant) = 0;
    virtual HRESULT put_VoltageConversionParameter(double newVal) = 0;
    virtual HRESULT get_VoltageConversionParameter(double* outConstant) = 0;
    virtual HRESULT SaveDirectCurrentStruct() = 0;
};

// The module's configuration record.
struct IConfigurationEngineering : IUnknown {
    static constexpr IID iid = com::MakeGuid("63E3646A-DD06-4B52-A9B1-48FB77B912A2");
    virtual HRESULT put_DeviceSerialNumber(BSTR newVal) = 0;
    // The serial number read from the connected module.
    virtual HRESULT get_DeviceSerialNumber(BSTR* strSerialNumber) = 0;
    virtual HRESULT put_AnalogPcbID(BSTR newVal) = 0;
    virtual HRESULT get_AnalogPcbID(BSTR* strSerialNumber) = 0;
    virtual HRESULT put_FlashSizeTotal(LONG newVal) = 0;
    virtual HRESULT get_FlashSizeTotal(LONG* lSize) = 0;
    virtual HRESULT put_FlashSizeUser(LONG newVal) = 0;
    virtual HRESULT get_FlashSizeUser(LONG* lSize) = 0;
    virtual HRESULT put_RamSizeExternal(LONG newVal) = 0;
    virtual HRESULT get_RamSizeExternal(LONG* lSize) = 0;
    virtual HRESULT put_RamSizeInternal(LONG newVal) = 0;
    virtual HRESULT get_RamSizeInternal(LONG* lSize) = 0;
    virtual HRESULT put_OptionComUSB(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_OptionComUSB(VARIANT_BOOL* bOptionPresence) = 0;
    virtual HRESULT put_OptionOpticalModem(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_OptionOpticalModem(VARIANT_BOOL* bOptionPresence) = 0;
    virtual HRESULT get_OptionVFL(VARIANT_BOOL* bOptionPresence) = 0;
    virtual HRESULT get_OptionPowerMeter(VARIANT_BOOL* bOptionPresence) = 0;
    virtual HRESULT get_OptionTalkSet(VARIANT_BOOL* bOptionPresence) = 0;
    virtual HRESULT put_OptionProbe(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_OptionProbe(VARIANT_BOOL* bOptionPresence) = 0;
    virtual HRESULT get_OptionPort(EPortID PortId, VARIANT_BOOL* bOptionPresence) = 0;
    virtual HRESULT put_RS232CommunicationRate(LONG newVal) = 0;
    virtual HRESULT get_RS232CommunicationRate(LONG* BaudsRate) = 0;
    virtual HRESULT put_OptionCrossBisweep(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_OptionCrossBisweep(VARIANT_BOOL* bOptionPresence) = 0;
    virtual HRESULT put_OptionCd(EPortID PortId, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_OptionCd(EPortID PortId, VARIANT_BOOL* bOptionPresence) = 0;
    virtual HRESULT put_NsID(LONG newVal) = 0;
    virtual HRESULT get_NsID(LONG* lNumber) = 0;
    virtual HRESULT SaveConfigurationStruct() = 0;
    virtual HRESULT put_DeviceSapNumber(BSTR newVal) = 0;
    virtual HRESULT get_DeviceSapNumber(BSTR* strNumber) = 0;
};

// The module's clock.
struct ITimeEngineering : IUnknown {
    static constexpr IID iid = com::MakeGuid("A3764483-3C19-4F77-84CB-A61499C4D65F");
    virtual HRESULT put_SystemTime(DATE newVal) = 0;
    virtual HRESULT get_SystemTime(DATE* SystemTime) = 0;
    virtual HRESULT get_SystemTimeValidity(VARIANT_BOOL* outState) = 0;
    virtual HRESULT get_SystemTimeOn(LONG* outSeconds) = 0;
};

// The module's refractive-index tables (numbered from 1).
struct IIorEngineering : IUnknown {
    static constexpr IID iid = com::MakeGuid("BB3E6626-843D-46EB-B444-B9D6C72320D7");
    virtual HRESULT put_Label(INT index, BSTR label) = 0;
    virtual HRESULT get_Label(INT index, BSTR* label) = 0;
    virtual HRESULT put_EquationType(INT index, INT equationType) = 0;
    virtual HRESULT get_EquationType(INT index, INT* equationType) = 0;
    virtual HRESULT put_Parameter(INT iorIndex, INT parameterNumber, double value) = 0;
    virtual HRESULT get_Parameter(INT iorIndex, INT parameterNumber, double* value) = 0;
    virtual HRESULT SaveIOR(INT index) = 0;
};

// The calibration records of the two optical ports (PortA_MonoMode, PortB_MultiMode; any other
// port gives 0xC500000A).
struct IPortEngineering : IUnknown {
    static constexpr IID iid = com::MakeGuid("20ED9F43-D29F-40FF-A53A-115B373EB840");
    virtual HRESULT put_OptionCd(EPortID PortId, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_OptionCd(EPortID PortId, VARIANT_BOOL* bOptionPresence) = 0;
    virtual HRESULT put_FiberType(EPortID PortId, INT newVal) = 0;
    virtual HRESULT get_FiberType(EPortID PortId, INT* TypeIndex) = 0;
    virtual HRESULT put_OrlCalibrationState(EPortID PortId, VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_OrlCalibrationState(EPortID PortId, VARIANT_BOOL* bCalibrated) = 0;
    virtual HRESULT SetOrlCalibrationDate(EPortID PortId, DATE CalibrationDate, DATE NextVerificationDate) = 0;
    virtual HRESULT GetOrlCalibrationDate(EPortID PortId, DATE* CalibrationDate, DATE* NextVerificationDate) = 0;
    virtual HRESULT put_PortOpticalCalibFixe(EPortID PortId, INT newVal) = 0;
    virtual HRESULT get_PortOpticalCalibFixe(EPortID PortId, INT* outNbIntervalLambda) = 0;
    virtual HRESULT SetPortOpticalCalibLimit(EPortID PortId, double inLambdaMin, double inLambdaMax) = 0;
    virtual HRESULT GetPortOpticalCalibLimit(EPortID PortId, double* outLambdaMin, double* outLambdaMax) = 0;
    virtual HRESULT put_PortOpticalCalibRange(EPortID PortId, double newVal) = 0;
    virtual HRESULT get_PortOpticalCalibRange(EPortID PortId, double* outLambdaDelta) = 0;
    virtual HRESULT put_ORLCoefficient(EPortID PortId, INT Position, double newVal) = 0;
    virtual HRESULT get_ORLCoefficient(EPortID PortId, INT Position, double* Value) = 0;
    virtual HRESULT SavePortEepromStruct(EPortID PortId) = 0;
    virtual HRESULT ReadPortEepromStruct(EPortID PortId) = 0;
    virtual HRESULT ResetPortToDefaultStruct(EPortID PortId) = 0;
};

struct IProbeEngineering : IUnknown {
    static constexpr IID iid = com::MakeGuid("C1AAE8D4-6B9F-4684-B1B1-CFFB6B05DBB8");
    virtual HRESULT put_ActivateProbe(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_ActivateProbe(VARIANT_BOOL* bEnable) = 0;
    virtual HRESULT put_ProbeContrast(double newVal) = 0;
    virtual HRESULT get_ProbeContrast(double* Value) = 0;
    virtual HRESULT put_ProbeBrightness(double newVal) = 0;
    virtual HRESULT get_ProbeBrightness(double* Value) = 0;
    virtual HRESULT SaveProbeInfo() = 0;
};

struct IDisplayEngineering : IUnknown {
    static constexpr IID iid = com::MakeGuid("D6D912E6-E2FE-4941-B362-9A6BA4871A5B");
    virtual HRESULT put_ActivateDisplay(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_ActivateDisplay(VARIANT_BOOL* bEnable) = 0;
    virtual HRESULT put_DisplayContrast(double newVal) = 0;
    virtual HRESULT get_DisplayContrast(double* Value) = 0;
    virtual HRESULT put_DisplayBrightness(double newVal) = 0;
    virtual HRESULT get_DisplayBrightness(double* Value) = 0;
};

// The cables and fibres stored in the handheld. Slot indexes travel as their low 16 bits;
// 16-bit values come out sign-extended (0x8000 gives -32768). ReadFiber reads one fibre into the
// object's current fibre record, which the getters then hand out; the setters change that record
// and WriteFiber sends it. A stored date that forms no date reads as 0.0.
struct IResults : IUnknown {
    static constexpr IID iid = com::MakeGuid("B3317352-4DEA-438D-9CF6-415912663F02");
    virtual HRESULT DeleteAllFibers() = 0;
    virtual HRESULT DeleteAllCables() = 0;
    virtual HRESULT DeleteFiber(LONG indexOfFiber) = 0;
    virtual HRESULT DeleteCable(LONG indexOfCalbe) = 0;
    virtual HRESULT FiberTransfered(LONG indexOfFiber) = 0;
    virtual HRESULT CableTransfered(LONG indexOfCalbe) = 0;
    virtual HRESULT SetCable(LONG inIndex, BSTR inCableId, LONG inCableKey, LONG inIorKey, LONG inThresholdKey,
                             DATE SystemTime, BSTR inUnitB, BSTR inSerialNumberB) = 0;
    virtual HRESULT GetCable(LONG inIndex, LONG* outEmpty, LONG* outTransfered, LONG* outDeleted, BSTR* outCableId,
                             LONG* outCableKey, LONG* outIorKey, LONG* outThresholdKey, DATE* outSystemTime,
                             BSTR* outUnitB, BSTR* outSerialNumberB) = 0;
    virtual HRESULT GetMinInfoCable(LONG inIndex, LONG* outEmpty, LONG* outTransfered, LONG* outDeleted,
                                    BSTR* outCableId, LONG* outCableKey) = 0;
    virtual HRESULT GetMinInfoFiber(LONG inIndex, LONG* outEmpty, LONG* outTransfered, LONG* outDeleted,
                                    BSTR* outFiberId, LONG* outCableKey) = 0;
    virtual HRESULT ReadFiber(LONG indexOfFiber) = 0;
    virtual HRESULT WriteFiber(LONG indexOfFiber) = 0;
    // 256 VT_I4 values, lower bound 0: two 16-bit words per slot of the block (slots 128 x index
    // to 128 x index + 127).
    virtual HRESULT GetStatusOfCables(LONG index, SAFEARRAY** status) = 0;
    virtual HRESULT GetStatusOfFibers(LONG index, SAFEARRAY** status) = 0;
    virtual HRESULT GetNumberOfCables(LONG* numberOf) = 0;
    virtual HRESULT GetNumberOfFibers(LONG* numberOf) = 0;
    virtual HRESULT GetInfoFiber(LONG* outEmpty, LONG* outTransfered, LONG* outDeleted, BSTR* outFiberId,
                                 LONG* outCableKey, DATE* outDate, LONG* outFiberType, LONG* outRequestedtest,
                                 LONG* outReferenceType, double* outTemperatureA, double* outTemperatureB,
                                 double* outGroupDelayMean, double* outDeltaTimer, double* outDelayRef,
                                 LONG* outTestType, VARIANT_BOOL* outIsMeasure616, LONG* outVersion,
                                 LONG* outBurstPerFrame, LONG* outCyclesPerFrame, LONG* outNbWavelengthBisweep) = 0;
    // indexOfWavelength 0 to 9, else E_INVALIDARG.
    virtual HRESULT GetFiberWavelengthBisweep(LONG indexOfWavelength, double* outSourceWavelength,
                                              double* outDisplayWavelength, double* outOrlEmittedPower,
                                              double* outOrlReflectPower, double* outOrlParasiticPower,
                                              double* outOrlOffset, double* outIlReceivedPower, double* outIlEmitted,
                                              double* outIlOffset, double* outDeltaGroupDelay, LONG* outValidData,
                                              LONG* outRequestedMeasurment, LONG* outDirection,
                                              LONG* outPhaseStandardDeviation) = 0;
    virtual HRESULT GetFiberOrl(double* outSourceWavelength, double* outDisplayWavelength, double* outOrlEmittedPower,
                                double* outOrlReflectPower, double* outOrlParasiticPower,
                                double* outOrlReference) = 0;
    virtual HRESULT GetFiberIl(double* outSourceWavelength, double* outDisplayWavelength, double* outPower,
                               double* outReference, double* outMinPower, double* outMaxPower,
                               LONG* outResolution) = 0;
    virtual HRESULT GetFiberPower(double* outSourceWavelength, double* outDisplayWavelength, double* outPower,
                                  double* outMinPower, double* outMaxPower, LONG* outResolution) = 0;
    virtual HRESULT SetInfoFiber(BSTR inFiberId, LONG inCableKey, DATE inDate, LONG inFiberType, LONG inRequestedtest,
                                 LONG inReferenceType, double inTemperatureA, double inTemperatureB,
                                 double inGroupDelayMean, double inDeltaTimer, double inDelayRef, LONG inType,
                                 VARIANT_BOOL inIsMeasure616, LONG inVersion, LONG inBurstPerFrame,
                                 LONG inCyclesPerFrame, LONG inNbSources) = 0;
    virtual HRESULT SetFiberWavelength(LONG indexOfWavelength, double inSourceWavelength, double inDisplayWavelength,
                                       double inOrlEmittedPower, double inOrlReflectPower,
                                       double inOrlParasiticPower, double inOrlOffset, double inIlReceivedPower,
                                       double inIlEmitted, double inIlOffset, double inDeltaGroupDelay,
                                       LONG inValidData, LONG inRequestedMeasurment, LONG inDirection,
                                       LONG inPhaseStandardDeviation) = 0;
    virtual HRESULT SetFiberOrl(double inSourceWavelength, double inDisplayWavelength, double inOrlEmittedPower,
                                double inOrlReflectPower, double inOrlParasiticPower, double inOrlReference) = 0;
    virtual HRESULT SetFiberIl(double inSourceWavelength, double inDisplayWavelength, double inPower,
                               double inReference, double inMinPower, double inMaxPower, LONG inResolution) = 0;
    virtual HRESULT SetFiberPower(double inSourceWavelength, double inDisplayWavelength, double inPower,
                                  double inMinPower, double inMaxPower, LONG inResolution) = 0;
};

// The handheld on a serial port: the settings of the next connection, the wait for a restart,
// keys and shutdown.
struct IProbedriveRS : IUnknown {
    static constexpr IID iid = com::MakeGuid("D92BB52A-79FC-4224-9633-49FB679DA881");
    // Every later connection waits for the handheld to restart (at 9600 bit/s) before it
    // switches to the working speed.
    virtual HRESULT WaitForReboot() = 0;
    // Starts replacing the module's firmware with the firmware file named (docs/firmware-file.md)
    // and returns; the outcome comes as UploadHexCompleted. Nothing is sent unless the whole
    // file passes its check. E_FIRMWARE_UPLOAD_BUSY while an upload runs.
    virtual HRESULT UploadEmbedded(BSTR strFileName) = 0;
    // Speed index: 0 = 9600, 1 = 57600, 2 = 115200, 3 = 9600 bit/s.
    virtual HRESULT InitSpeed(LONG speedIndex) = 0;
    virtual HRESULT WorkingSpeed(LONG speedIndex) = 0;   // E_NOTIMPL
    virtual HRESULT ComPort(LONG comIndex) = 0;          // 1 = COM1
    virtual HRESULT KeyboardKey(EKeyboardKey inKeyCode) = 0;
    virtual HRESULT put_RemoteState(VARIANT_BOOL newVal) = 0;
    virtual HRESULT ModuleShutdown() = 0;
    // FALSE ends a wait for the restart that a connection is running on another thread.
    virtual HRESULT CancelWaitForReboot(VARIANT_BOOL bWait) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------------------------------
// Identifiers

inline constexpr GUID LIBID_Probedrive = com::MakeGuid("1371533C-7816-49AE-BCA2-F76D9AB7A488");
inline constexpr CLSID CLSID_Probedrive = com::MakeGuid("4F5A3EDA-B60C-4EC0-AD8B-D51D243B1730");
inline constexpr IID DIID__IProbedriveEvents = com::MakeGuid("6304E0F0-F766-44E9-9FA8-56D1732349AC");

inline constexpr const IID& IID_IProbedrive = IProbedrive::iid;
inline constexpr const IID& IID_IModuleIdentity = IModuleIdentity::iid;
inline constexpr const IID& IID_IBisweep7740 = IBisweep7740::iid;
inline constexpr const IID& IID_ISource7740 = ISource7740::iid;
inline constexpr const IID& IID_IOrl7740 = IOrl7740::iid;
inline constexpr const IID& IID_IPowerMeter7740 = IPowerMeter7740::iid;
inline constexpr const IID& IID_IVfl7740 = IVfl7740::iid;
inline constexpr const IID& IID_ITalkSet7740 = ITalkSet7740::iid;
inline constexpr const IID& IID_IEngineering = IEngineering::iid;
inline constexpr const IID& IID_ILaserEngineering = ILaserEngineering::iid;
inline constexpr const IID& IID_IBatteryEngineering = IBatteryEngineering::iid;
inline constexpr const IID& IID_IDirectCurrentEngineering = IDirectCurrentEngineering::iid;
inline constexpr const IID& IID_IConfigurationEngineering = IConfigurationEngineering::iid;
inline constexpr const IID& IID_ITimeEngineering = ITimeEngineering::iid;
inline constexpr const IID& IID_IIorEngineering = IIorEngineering::iid;
inline constexpr const IID& IID_IPortEngineering = IPortEngineering::iid;
inline constexpr const IID& IID_IProbeEngineering = IProbeEngineering::iid;
inline constexpr const IID& IID_IDisplayEngineering = IDisplayEngineering::iid;
inline constexpr const IID& IID_IResults = IResults::iid;
inline constexpr const IID& IID_IProbedriveRS = IProbedriveRS::iid;
