// The driver's one creatable class: every driver interface is a face of one Probedrive object,
// which owns the ModuleContext (module state, instrument, engine) and the connection point of
// _IProbedriveEvents.
//
// Method frames. Every member runs in one of three frames (ContextLocked, ObjectLocked,
// Unlocked); a getter answers E_POINTER for a null out pointer before anything else. Whatever
// the body throws becomes the member's HRESULT: a COM error (DriverError, com::ComError, a
// command's CommandError) is reported through ReportComError, anything else (NoInstrument
// included) becomes E_UNEXPECTED through ReportError; the error information always names
// IProbedrive. A body that returns a failure itself (E_NOTIMPL, E_POINTER, 0xC500000A of a port
// check) posts no error information.
//
// Mode tests. Two families of members answer by the initialisation mode before their work, in
// one place (ModeTested): the RS-232 family acts only over RS-232 and answers S_OK in the other
// modes; the simulator family answers locally in Simulator mode.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "DriverError.h"
#include "FiberRecord.h"
#include "ModuleContext.h"
#include "com/connection.h"
#include "com/object.h"
#include "probedrive/probedrive.h"
#include "probedrive_commands/CommandError.h"

namespace probedrive {

// Some faces share member names and signatures but not behaviour (IOrl7740 with IPowerMeter7740,
// ITalkSet7740 and IBisweep7740): each such face forwards the shared members to members of its
// own, so that every face keeps its own implementation.
class OrlFace : public IOrl7740 {
public:
    // `final` closes the shared name at this level, so Probedrive can supply the body only through
    // Orl_TakeReference. If Probedrive declared a plain TakeReference(double*), that one function
    // would override the member of IOrl7740 and of IPowerMeter7740 alike, and the two faces could
    // no longer differ.
    HRESULT TakeReference(double* reference) final { return Orl_TakeReference(reference); }
    HRESULT get_wavelength(double* pVal) final { return Orl_get_wavelength(pVal); }
    HRESULT put_wavelength(double newVal) final { return Orl_put_wavelength(newVal); }
    HRESULT get_reference(double* pVal) final { return Orl_get_reference(pVal); }
    // The two-argument GetToneStatus occurs in three interfaces with the same signature: a call
    // through IOrl7740 lands in Orl_GetToneStatus, one through IPowerMeter7740 in
    // PowerMeter_GetToneStatus and one through ITalkSet7740 in TalkSet_GetToneStatus.
    HRESULT GetToneStatus(VARIANT_BOOL* detected, double* tone) final { return Orl_GetToneStatus(detected, tone); }
    // This one collides with IBisweep7740, not with the power meter; BisweepFace holds the other
    // half of the pair. Both halves are needed, since a forwarder on one side only would leave the
    // other to a plain override.
    HRESULT ReferenceLoopBack() final { return Orl_ReferenceLoopBack(); }

protected:
    // The targets are pure virtual, so Probedrive stays abstract and cannot be created until each
    // has a body. They are protected because clients come in through the interface member. A new
    // member whose signature collides needs three edits: a forwarder and a target here, and an
    // override in Probedrive.
    virtual HRESULT Orl_TakeReference(double* reference) = 0;
    virtual HRESULT Orl_get_wavelength(double* pVal) = 0;
    virtual HRESULT Orl_put_wavelength(double newVal) = 0;
    virtual HRESULT Orl_get_reference(double* pVal) = 0;
    virtual HRESULT Orl_GetToneStatus(VARIANT_BOOL* detected, double* tone) = 0;
    virtual HRESULT Orl_ReferenceLoopBack() = 0;
};

// Only the members whose signatures also occur in OrlFace are routed. The rest of IPowerMeter7740,
// such as put_reference and get_ReferenceState, has no counterpart there and is overridden
// directly in Probedrive.
class PowerMeterFace : public IPowerMeter7740 {
public:
    HRESULT TakeReference(double* reference) final { return PowerMeter_TakeReference(reference); }
    HRESULT get_wavelength(double* pVal) final { return PowerMeter_get_wavelength(pVal); }
    HRESULT put_wavelength(double newVal) final { return PowerMeter_put_wavelength(newVal); }
    HRESULT get_reference(double* pVal) final { return PowerMeter_get_reference(pVal); }
    HRESULT GetToneStatus(VARIANT_BOOL* detected, double* tone) final {
        return PowerMeter_GetToneStatus(detected, tone);
    }

protected:
    virtual HRESULT PowerMeter_TakeReference(double* reference) = 0;
    virtual HRESULT PowerMeter_get_wavelength(double* pVal) = 0;
    virtual HRESULT PowerMeter_put_wavelength(double newVal) = 0;
    virtual HRESULT PowerMeter_get_reference(double* pVal) = 0;
    virtual HRESULT PowerMeter_GetToneStatus(VARIANT_BOOL* detected, double* tone) = 0;
};

// Only the tone query needs a route. Seek, End and the volume members are plain overrides in
// Probedrive.
class TalkSetFace : public ITalkSet7740 {
public:
    HRESULT GetToneStatus(VARIANT_BOOL* detected, double* tone) final { return TalkSet_GetToneStatus(detected, tone); }

protected:
    virtual HRESULT TalkSet_GetToneStatus(VARIANT_BOOL* detected, double* tone) = 0;
};

// The GetToneStatus of IBisweep7740 needs no route: its extra EFiberMode parameter makes it a
// different signature, so it overrides only its own interface's member. ReferenceLoopBack takes no
// parameters in either interface and does collide.
class BisweepFace : public IBisweep7740 {
public:
    HRESULT ReferenceLoopBack() final { return Bisweep_ReferenceLoopBack(); }

protected:
    virtual HRESULT Bisweep_ReferenceLoopBack() = 0;
};

// A row of the engineering member table (EngineeringShape.h).
struct EngineeringShape;

// Which members answer by the mode before their work.
enum class ModeTest {
    // The local answer is chosen when the mode is anything but RS_232, so a mode added to the
    // enumeration later falls on the local side without any change.
    Rs232Only,        // acts only over RS-232
    // The opposite default: the local answer is chosen for Simulator alone, and a mode added later
    // would go on to the real work.
    SimulatorLocal,   // answers locally in Simulator mode
};

// Each interface base brings its own function table, so a pointer to one face differs in value
// from a pointer to another and has to be converted by a cast that knows the class.
// ISupportErrorInfo stands first, which makes its table the one that the class's own new virtuals
// extend. ContextOwner is private, so only the class itself can hand the object out in that role.
class Probedrive : public ISupportErrorInfo,
                   public com::ConnectionPointContainerImpl,
                   public BisweepFace,
                   public ISource7740,
                   public OrlFace,
                   public PowerMeterFace,
                   public IVfl7740,
                   public TalkSetFace,
                   public IModuleIdentity,
                   public IProbedrive,
                   public IEngineering,
                   public ILaserEngineering,
                   public IBatteryEngineering,
                   public IDirectCurrentEngineering,
                   public IConfigurationEngineering,
                   public ITimeEngineering,
                   public IIorEngineering,
                   public IPortEngineering,
                   public IProbeEngineering,
                   public IDisplayEngineering,
                   public IResults,
                   public IProbedriveRS,
                   public com::ObjectRoot,
                   private ContextOwner {
public:
    using Interfaces =
        com::InterfaceMap<com::Iface<IProbedrive>, com::Iface<ISupportErrorInfo>,
                          com::Iface<IConnectionPointContainer>, com::Iface<IModuleIdentity>, com::Iface<IBisweep7740>,
                          com::Iface<ISource7740>, com::Iface<IOrl7740>, com::Iface<IPowerMeter7740>,
                          com::Iface<IVfl7740>, com::Iface<ITalkSet7740>, com::Iface<IEngineering>,
                          com::Iface<ILaserEngineering>, com::Iface<IBatteryEngineering>,
                          com::Iface<IDirectCurrentEngineering>, com::Iface<IConfigurationEngineering>,
                          com::Iface<ITimeEngineering>, com::Iface<IIorEngineering>, com::Iface<IPortEngineering>,
                          com::Iface<IProbeEngineering>, com::Iface<IDisplayEngineering>, com::Iface<IResults>,
                          com::Iface<IProbedriveRS>>;

    // A constructor cannot return an HRESULT, so creation steps that report failure belong in
    // FinalConstruct. Both pointers, m_events and m_context, start out null, and State(),
    // Context() and ModeTested dereference m_context without a test; the context must therefore
    // exist before the first interface call.
    Probedrive();
    // After the destructor's body the fields go in reverse order of declaration: m_fiber, then
    // m_context, then m_events. The context is therefore torn down while the connection point
    // still exists.
    ~Probedrive();
    HRESULT FinalConstruct();
    void FinalRelease();

    // The class's own operations after InterfaceSupportsErrorInfo in its first table; no
    // interface declares them (the engineering members use them).
    virtual HRESULT WriteElecCalibState(INT state);
    // These two virtuals take the slots after InterfaceSupportsErrorInfo in declaration order, so
    // swapping them or putting another virtual in front moves their slots. They are not marked
    // `override` because no base declares them, and the compiler will not notice if a signature
    // drifts.
    virtual HRESULT ReadElecCalibState(INT* state);

    // For tests of the driver's internals: its context (services, state).
    ModuleContext& Context() { return *m_context; }

    // ISupportErrorInfo: S_OK for IProbedrive only
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
    // IBisweep7740
    HRESULT NumberOfWavelength(EFiberMode mode, LONG* count) override;
    // Under the COM rules an array handed out through `list` belongs to the caller, who frees it
    // with SafeArrayDestroy. The driver must hand out a fresh array, not one it goes on using.
    HRESULT ListOfWavelength(EFiberMode mode, SAFEARRAY** list) override;
    HRESULT get_ActiveMode(EFiberMode* pVal) override;
    HRESULT put_ActiveMode(EFiberMode newVal) override;
    // A VARIANT_BOOL is a 16-bit integer in which true is VARIANT_TRUE, -1. A C++ `true` stored in
    // it becomes 1, which a client comparing with VARIANT_TRUE reads as not true, so getters have
    // to convert and setters do better to test against VARIANT_FALSE.
    HRESULT get_AutomaticMode(EFiberMode mode, VARIANT_BOOL* pVal) override;
    HRESULT put_AutomaticMode(EFiberMode mode, VARIANT_BOOL newVal) override;
    HRESULT get_FiberLengthActive(EFiberMode mode, VARIANT_BOOL* pVal) override;
    HRESULT put_FiberLengthActive(EFiberMode mode, VARIANT_BOOL newVal) override;
    // The spelling has to match the interface's letter for letter. `override` turns a tidied name
    // into a compile error, and the same holds for the other odd names in this class.
    HRESULT get_ChromaticDispertionActive(EFiberMode mode, VARIANT_BOOL* pVal) override;
    HRESULT put_ChromaticDispertionActive(EFiberMode mode, VARIANT_BOOL newVal) override;
    // LONG is signed, so a client can pass a negative index as well as one past the end, and both
    // bounds matter wherever an index selects a list element.
    HRESULT get_LossWavelengthActive(EFiberMode mode, LONG index, VARIANT_BOOL* pVal) override;
    HRESULT put_LossWavelengthActive(EFiberMode mode, LONG index, VARIANT_BOOL newVal) override;
    HRESULT get_OrlWavelengthActive(LONG index, VARIANT_BOOL* pVal) override;
    HRESULT put_OrlWavelengthActive(LONG index, VARIANT_BOOL newVal) override;
    HRESULT get_Bisweep640CompatiblityOnly(EFiberMode mode, VARIANT_BOOL* pVal) override;
    HRESULT put_Bisweep640CompatiblityOnly(EFiberMode mode, VARIANT_BOOL newVal) override;
    // The ORL, power-meter and talk-set faces keep their own two-argument GetToneStatus, reached
    // through their interfaces; this one hides them on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    HRESULT GetToneStatus(EFiberMode mode, VARIANT_BOOL* detected, double* tone) override;
#pragma GCC diagnostic pop
    // Overridden directly, although ReferenceLoopBack next to it in the interface goes through
    // Bisweep_ReferenceLoopBack: OrlFace has no member of this name to clash with.
    HRESULT ReferenceSideBySide() override;
    HRESULT Start(EFiberMode mode) override;
    HRESULT Cancel(EFiberMode mode) override;
    // In the Windows headers SendMessage is also a macro, which expands to SendMessageA or
    // SendMessageW. The interface, this declaration and the definition must all be compiled with
    // the same view of that macro, or the names stop matching.
    HRESULT SendMessage(EFiberMode mode, BSTR message) override;
    // ISource7740
    HRESULT NumberOfWavelengths(EFiberMode mode, LONG* count) override;
    // One letter and one interface away from ListOfWavelength, with identical parameters. Both
    // names exist in this class, so using the wrong one still compiles; the same goes for
    // NumberOfWavelength and NumberOfWavelengths.
    HRESULT ListOfWavelengths(EFiberMode mode, SAFEARRAY** list) override;
    // IVfl7740 has a get_Enable too, but with the out pointer alone. The parameter lists differ,
    // so the two are ordinary overloads, each overriding its own interface's member, and no face
    // class is needed. put_Enable and the EnableModulation pair work the same way.
    HRESULT get_Enable(EFiberMode mode, LONG index, VARIANT_BOOL* pVal) override;
    HRESULT put_Enable(EFiberMode mode, LONG index, VARIANT_BOOL newVal) override;
    // Selects by a wavelength value where get_Enable selects by list position. The two selectors
    // are a double and a LONG, so a number given to the wrong member converts silently instead of
    // failing to compile.
    HRESULT get_EnableNominalWavelength(EFiberMode mode, double nominal, VARIANT_BOOL* pVal) override;
    HRESULT put_EnableNominalWavelength(EFiberMode mode, double nominal, VARIANT_BOOL newVal) override;
    HRESULT get_AutoCorrection(EFiberMode mode, VARIANT_BOOL* pVal) override;
    HRESULT put_AutoCorrection(EFiberMode mode, VARIANT_BOOL newVal) override;
    HRESULT get_DitherState(EFiberMode mode, VARIANT_BOOL* pVal) override;
    HRESULT put_DitherState(EFiberMode mode, VARIANT_BOOL newVal) override;
    HRESULT ListOfModulations(EFiberMode mode, SAFEARRAY** list) override;
    HRESULT get_EnableModulation(EFiberMode mode, LONG index, VARIANT_BOOL* pVal) override;
    HRESULT put_EnableModulation(EFiberMode mode, LONG index, VARIANT_BOOL newVal) override;
    HRESULT get_AutoWavelengthState(EFiberMode mode, VARIANT_BOOL* pVal) override;
    HRESULT put_AutoWavelengthState(EFiberMode mode, VARIANT_BOOL newVal) override;
    HRESULT get_AutoWavelengthReference(EFiberMode mode, double* pVal) override;
    HRESULT put_AutoWavelengthReference(EFiberMode mode, double newVal) override;
    // IOrl7740
    HRESULT DoZero() override;
    HRESULT Calibrate() override;
    HRESULT get_MinimumReflexion(double* pVal) override;
    // IPowerMeter7740
    HRESULT get_ReferenceState(VARIANT_BOOL* pVal) override;
    HRESULT put_ReferenceState(VARIANT_BOOL newVal) override;
    // The setter of `reference` is declared here while its getter arrives through
    // PowerMeter_get_reference. OrlFace forwards a get_reference but no put_reference, so only the
    // getter had two meanings to keep apart.
    HRESULT put_reference(double newVal) override;
    HRESULT get_WavelengthAutoDetection(VARIANT_BOOL* pVal) override;
    HRESULT put_WavelengthAutoDetection(VARIANT_BOOL newVal) override;
    // IVfl7740
    HRESULT get_Enable(VARIANT_BOOL* pVal) override;
    HRESULT put_Enable(VARIANT_BOOL newVal) override;
    HRESULT get_EnableModulation(VARIANT_BOOL* pVal) override;
    HRESULT put_EnableModulation(VARIANT_BOOL newVal) override;
    // ITalkSet7740
    HRESULT Seek() override;
    HRESULT End() override;
    HRESULT get_CommunicationState(LONG* pVal) override;
    HRESULT get_VoiceVolume(LONG* pVal) override;
    HRESULT put_VoiceVolume(LONG newVal) override;
    HRESULT get_RingVolume(double* pVal) override;
    HRESULT put_RingVolume(double newVal) override;
    // IModuleIdentity
    HRESULT InternalInitialize(USHORT number0, USHORT number1, USHORT number2, USHORT number3, LONG asynchronous) override;
    HRESULT GetNumbers(USHORT* number0, USHORT* number1, USHORT* number2, USHORT* number3) override;
    HRESULT ReturnOk() override;
    // A BSTR handed out must come from the SysAllocString family and then belongs to the caller,
    // who releases it with SysFreeString. A pointer to an ordinary wide string would break that
    // release and the length prefix that BSTR readers rely on. The other BSTR* results of this
    // class come under the same rule.
    HRESULT GetName(BSTR* name) override;
    HRESULT GetNumber(LONG* number) override;
    HRESULT GetState(LONG* state) override;
    HRESULT ReturnOkAgain() override;
    HRESULT ValidatePointer(void* pointer) override;
    HRESULT AcceptArgument(LONG argument) override;
    HRESULT GetVersionText(BSTR* version) override;
    // IProbedrive
    HRESULT StartBisweep() override;
    HRESULT DoNulling() override;
    // An incoming BSTR stays the caller's, so text needed after the return has to be copied. A
    // null BSTR is a valid way to pass an empty string, and code that reads the parameter must
    // allow for it.
    HRESULT Initialize(BSTR InitializationParameters) override;
    HRESULT get_InitializationMode(EInitializationMode* pVal) override;
    HRESULT put_InitializationMode(EInitializationMode newVal) override;
    HRESULT get_ModuleEventsNotification(VARIANT_BOOL* pVal) override;
    HRESULT put_ModuleEventsNotification(VARIANT_BOOL newVal) override;
    HRESULT get_ModuleRunningMode(EModuleRunningMode* pVal) override;
    HRESULT put_ModuleRunningMode(EModuleRunningMode newVal) override;
    // IEngineering declares the same member with the same signature, so this single override fills
    // the slot in both tables. A client gets one behaviour whichever interface it asks; separate
    // behaviour would take a face class like those above.
    HRESULT GetAutoDigitTable(INT iUnit, SAFEARRAY** Digit, SAFEARRAY** RangeValue) override;
    // IEngineering
    HRESULT WriteDspPortIO(INT NumberOfBitOnPort, LONG Adress, LONG Value) override;
    HRESULT get_ReadDspPortIO(INT NumberOfBitOnPort, LONG Adress, LONG* Value) override;
    HRESULT WriteCpldPortIO(LONG Value) override;
    HRESULT SaveBisweepDebugDatas(LONG NumberOf32BitsDatas, INT NumberOfColumns, BSTR FileName) override;
    HRESULT StartBisweepDebug(LONG NumberOf32BitsDatas) override;
    // Writing and reading go under two property names here: WrUnit has a setter only and ReUnit a
    // getter only. The other Wr and Re members of this interface are split in the same way.
    HRESULT put_WrUnit(INT newVal) override;
    HRESULT get_ReUnit(INT* outUnit) override;
    HRESULT put_WrElecScale(INT newVal) override;
    HRESULT get_ReElecScale(INT* outScale) override;
    HRESULT WrElecConstant(INT inScale, double inElectricalConstant) override;
    HRESULT get_ReElecConstant(INT inScale, double* outElectricalConstant) override;
    HRESULT put_OffsetAndGainCalibrationState(VARIANT_BOOL newVal) override;
    HRESULT get_OffsetAndGainCalibrationState(VARIANT_BOOL* bState) override;
    HRESULT put_TemperatureOffsetCompensationState(VARIANT_BOOL newVal) override;
    HRESULT get_TemperatureOffsetCompensationState(VARIANT_BOOL* bState) override;
    // DATE is a typedef of double that counts days, with the time of day in the fraction: 0.25 of
    // a day is six hours. The compiler therefore accepts any double here, and also the two dates
    // in the wrong order.
    HRESULT WrDateElecCalib(DATE inDateOfProduct, DATE inDateOfNextVerification) override;
    HRESULT ReDateElecCalib(DATE* outDateOfProduct, DATE* outDateOfNextVerification) override;
    // The parameter's name says unsigned, but its type is a signed 32-bit LONG. A pattern with the
    // top bit set arrives negative: 0xFFFFFFFF reads as -1. Comparing or widening it as it stands
    // gives a different result from treating the same bits as ULONG.
    HRESULT WrElecOffsetE(INT inScale, LONG inUnsignedElectricalOffset) override;
    HRESULT get_ReElecOffsetE(INT inScale, LONG* outUnsignedOffset) override;
    HRESULT put_WrNumbAvgFPGA(LONG newVal) override;
    HRESULT get_ReNbAvgFPGA(LONG* outUnsignedNbAvg) override;
    // Three INTs in a row: scale, lower bound, upper bound. Nothing in the types tells them apart,
    // so a call with the bounds swapped compiles; ReBoundScale returns them in the same order.
    HRESULT WrBoundScale(INT inScale, INT inBoundMin, INT inBoundMax) override;
    HRESULT ReBoundScale(INT inScale, INT* outBoundMin, INT* outBoundMax) override;
    HRESULT WrHyste(INT inScale, INT inHyste) override;
    HRESULT get_ReHyste(INT inScale, INT* outHyste) override;
    HRESULT WrK2K(INT inScale, double inK2K) override;
    HRESULT get_ReK2K(INT inScale, double* outK2K) override;
    HRESULT DoCalibrationOffsetNulling() override;
    HRESULT WrElecOffsetL(INT inScale, LONG inUnsignedElecOffsetLimit) override;
    HRESULT get_ReElecOffsetL(INT inScale, LONG* outUnsignedElecOffsetLimit) override;
    HRESULT WrElecCfg2Scales(INT inScale1, INT inScale2) override;
    HRESULT Re2Scales(double* outPower1, double* outPower2) override;
    HRESULT MeasureOn1Scale(INT inScale, double* outPower) override;
    HRESULT SelectSensor(ESensorType DetectorType, EFiberMode DetectorMode) override;
    HRESULT SelectedSensor(ESensorType* DetectorType, EFiberMode* DetectorMode) override;
    HRESULT get_ReElecScaleNumber(INT* outScaleNumber) override;
    // This member and the two after it take no arguments, so what they act on can only be state
    // kept by the driver or the instrument, not something the caller supplies with the call.
    HRESULT WrEepromStruct() override;
    HRESULT EepromDefaultStruct() override;
    HRESULT ReEepromStruct() override;
    // Four properties share this stem: State and Enabled are both VARIANT_BOOL, the bare name is a
    // double and the Date variant a DATE. Within each of the two pairs the types are
    // interchangeable to the compiler, so only the name guards against a mix-up.
    HRESULT put_TemperatureOffsetCompensationEnabled(VARIANT_BOOL newVal) override;
    HRESULT get_TemperatureOffsetCompensationEnabled(VARIANT_BOOL* bEnable) override;
    HRESULT put_ThermalConstant(INT inScale, double newVal) override;
    HRESULT get_ThermalConstant(INT inScale, double* Value) override;
    HRESULT put_TemperatureOffsetCompensation(double newVal) override;
    HRESULT get_TemperatureOffsetCompensation(double* Value) override;
    HRESULT put_TemperatureOffsetCompensationDate(DATE newVal) override;
    HRESULT get_TemperatureOffsetCompensationDate(DATE* outDateOfProduct) override;
    HRESULT put_WrOpticalCalibBool(VARIANT_BOOL newVal) override;
    HRESULT get_ReOpticalCalibBool(VARIANT_BOOL* outCalibrate) override;
    HRESULT WrOpticalCalibDate(DATE inDateOfProduct, DATE inDateOfNextVerification) override;
    HRESULT ReOpticalCalibDate(DATE* outDateOfProduct, DATE* outDateOfNextVerification) override;
    HRESULT put_WrOpticalCalibDType(INT newVal) override;
    HRESULT get_ReOpticalCalibDType(INT* outDetectorType) override;
    HRESULT put_WrOpticalCalibMin(double newVal) override;
    HRESULT get_ReOpticalCalibMin(double* outPowerWatMin) override;
    HRESULT put_WrOpticalCalibMax(double newVal) override;
    HRESULT get_ReOpticalCalibMax(double* outPowerWatMax) override;
    HRESULT put_WrOpticalCalibAW(double newVal) override;
    HRESULT get_ReOpticalCalibAW(double* outCteOptRef) override;
    HRESULT put_WrOpticalCalibWave(INT newVal) override;
    HRESULT get_ReOpticalCalibWave(INT* outNbExactLambda) override;
    // The first argument picks the entry and the next two are both doubles, wavelength before
    // constant. ReOpticalCalibExact returns them in the same order, and keeping the pair aligned
    // matters because a swap goes unnoticed by the compiler.
    HRESULT WrOpticalCalibExact(INT inNoLambdaExacte, double inLambdaExacte, double inCteOptLambdaExacte) override;
    HRESULT ReOpticalCalibExact(INT inNoLambdaExacte, double* outLambdaExacte, double* outCteOptLambdaExacte) override;
    HRESULT put_WrOpticalCalibFixe(INT newVal) override;
    HRESULT get_ReOpticalCalibFixe(INT* outNbIntervalLambda) override;
    HRESULT WrOpticalCalibLimit(double inLambdaMin, double inLambdaMax) override;
    HRESULT ReOpticalCalibLimit(double* outLambdaMin, double* outLambdaMax) override;
    HRESULT put_WrOpticalCalibRange(double newVal) override;
    HRESULT get_ReOpticalCalibRange(double* outLambdaDelta) override;
    HRESULT WrOpticalCalibConst(INT inLambdaIntervalIndex, double inLambdaIntervalCteOpt) override;
    HRESULT get_ReOpticalCalibConst(INT inLambdaIntervalIndex, double* outLambdaIntervalCteOpt) override;
    // The arrays come as SAFEARRAY** although this is a setter. Null can thus occur at two levels,
    // the parameter itself and the array pointer behind it, and a check of the first says nothing
    // about the second.
    HRESULT SetAutoDigitTable(INT iUnit, SAFEARRAY** Digit, SAFEARRAY** RangeValue) override;
    // GetAutoDigitTable: shared with an earlier face
    HRESULT put_WrPowerOption(INT newVal) override;
    HRESULT get_RePowerOption(INT* outOption) override;
    HRESULT get_ReadPower(double dWavelength, double* dPower) override;
    HRESULT RestoreOrlSettingsToDefaults() override;
    HRESULT ReadOrl(double dWavelength, double* dOrl, double* dSensitivity) override;
    // The zero and reference procedures differ in the ModuleState list they fill and in what they
    // measure. That is why OrlProcedure takes the list as a pointer to member and the measurement
    // as a callable, and keeps the switching of the source in one place.
    HRESULT ExecuteOrlZero(SAFEARRAY** dZeros) override;
    HRESULT ExecuteOrlReference(SAFEARRAY** dReferences) override;
    // Three arrays leave through separate pointers. Under the COM rules a failing call leaves its
    // out parameters holding nothing to free, so a failure after the first array has been built
    // also has to dispose of that one.
    HRESULT ReadOrlZerosAndReferences(SAFEARRAY** dWavelengths, SAFEARRAY** dZeros, SAFEARRAY** dReferences) override;
    HRESULT DoNullingOnSelectedSensor() override;
    HRESULT put_NoiseRatio3Sigma(INT inScale, INT newVal) override;
    HRESULT get_NoiseRatio3Sigma(INT inScale, INT* Ratio) override;
    // The class has no getter for this level, so a client cannot read back what it has set.
    HRESULT put_CommandSecurityLevel(ESecutityLevel newVal) override;
    HRESULT FormatEepromDrive(BSTR EepromDrive, BSTR DriveName) override;
    HRESULT EepromLock(VARIANT_BOOL bLock) override;
    HRESULT SystemShutDown() override;
    HRESULT ActivateBeeper(INT Type, double fLowerFrequency, double fUpperFrequency, double fRingTime, double fPauseTime, INT NumberOfCycle) override;
    HRESULT IlManualReference(double dWavelength, double* dReference) override;
    HRESULT IlManualMeasurement(double dWavelength, double* dIl) override;
    HRESULT get_InternalTemperature(double* Temperature) override;
    HRESULT DoSynchroneBisweep(EFiberMode mode, double* dLambdaZero, double* dSlopeZero, double* dFiberLenght, double* CdAt1550nm) override;
    HRESULT CustomBisweepParameters(VARIANT_BOOL bUseCustomParameters, double dRefWavelength, double dRefIOR, double dLambda0, double dSlope0, double dCDWavelength, double dRefChromaticDisp) override;
    HRESULT AutoPowerMeasurment(double dWavelength, VARIANT_BOOL bState) override;
    HRESULT get_LastPowerMeasurment(double* dPower) override;
    HRESULT put_OpticalCalibExactCorr(INT inNoLambdaExacte, double newVal) override;
    HRESULT get_OpticalCalibExactCorr(INT inNoLambdaExacte, double* outCteLambdaExacteCorr) override;
    HRESULT TestTalkSet(LONG lVoice) override;
    HRESULT CommunicateI2CChanel(BSTR channelName, LONG State) override;
    // The double pointer does not make this an output: the name of the parameter says that the
    // data goes in. The element type is not part of a SAFEARRAY's static type, so the compiler
    // cannot check what kind of elements a client puts there.
    HRESULT CommunicateI2CChannelWrite(BSTR channelName, SAFEARRAY** dataToWrite) override;
    HRESULT get_ThresholdDetect(LONG* pVal) override;
    HRESULT put_ThresholdDetect(LONG newVal) override;
    // ILaserEngineering
    HRESULT put_LaserCalibrateState(INT inLaserPos, VARIANT_BOOL newVal) override;
    HRESULT get_LaserCalibrateState(INT inLaserPos, VARIANT_BOOL* outCalibrate) override;
    HRESULT SetLaserCalibrationDate(INT inLaserPos, DATE CalibrationDate, DATE NextVerificationDate) override;
    HRESULT GetLaserCalibrationDate(INT inLaserPos, DATE* CalibrationDate, DATE* NextVerificationDate) override;
    HRESULT put_LaserType(INT LaserPos, INT newVal) override;
    HRESULT get_LaserType(INT LaserPos, INT* Type) override;
    HRESULT put_LaserWavelengthNominal(INT LaserPos, double newVal) override;
    HRESULT get_LaserWavelengthNominal(INT LaserPos, double* wavelength) override;
    HRESULT put_LaserPowerNominal(INT LaserPos, double newVal) override;
    HRESULT get_LaserPowerNominal(INT LaserPos, double* Power) override;
    HRESULT put_LaserSpectrumWidth(INT LaserPos, double newVal) override;
    HRESULT get_LaserSpectrumWidth(INT LaserPos, double* Width) override;
    HRESULT put_LaserWavelengthReal(INT LaserPos, double newVal) override;
    HRESULT get_LaserWavelengthReal(INT LaserPos, double* wavelength) override;
    HRESULT SetTemperatureDrift(INT LaserPos, double Coeficient, double ReferenceTemperature) override;
    HRESULT GetTemperatureDrift(INT LaserPos, double* Coeficient, double* ReferenceTemperature) override;
    HRESULT put_PowerAdjustment(INT LaserPos, INT newVal) override;
    HRESULT get_PowerAdjustment(INT LaserPos, INT* Count) override;
    HRESULT put_LaserModulationOffset(INT LaserPos, INT newVal) override;
    HRESULT get_LaserModulationOffset(INT LaserPos, INT* Offset) override;
    HRESULT put_LaserModulationAmplitude(INT LaserPos, INT newVal) override;
    HRESULT get_LaserModulationAmplitude(INT LaserPos, INT* Amplitude) override;
    HRESULT put_OrlMesurementWithMandrel(INT LaserPos, double newVal) override;
    HRESULT get_OrlMesurementWithMandrel(INT LaserPos, double* Power) override;
    HRESULT put_OrlMesurementWithPatchCord(INT LaserPos, double newVal) override;
    HRESULT get_OrlMesurementWithPatchCord(INT LaserPos, double* Power) override;
    HRESULT put_TargetPowerOnMonitor(INT LaserPos, INT newVal) override;
    HRESULT get_TargetPowerOnMonitor(INT LaserPos, INT* Count) override;
    HRESULT put_LaserMode(INT LaserPos, INT newVal) override;
    HRESULT get_LaserMode(INT LaserPos, INT* mode) override;
    HRESULT get_CurrentGeneratorList(EPortID Source, SAFEARRAY** GeneratorList) override;
    // SetLinearityZone, SetMonitorZone, SetMonitorMeasures and SetWavelengthZone all take exactly
    // three INTs. A call to the wrong one of them, or with minimum and maximum exchanged, passes
    // the compiler; SetWavelengthMeasures stands out by its doubles.
    HRESULT SetLinearityZone(INT LaserPos, INT DacMin, INT DacMax) override;
    HRESULT SetMonitorZone(INT LaserPos, INT DacMin, INT DacMax) override;
    HRESULT SetMonitorMeasures(INT LaserPos, INT MeasureMin, INT MeasureMax) override;
    HRESULT SetWavelengthZone(INT LaserPos, INT DacMin, INT DacMax) override;
    HRESULT SetWavelengthMeasures(INT LaserPos, double MeasureMin, double MeasureMax, double Temperature) override;
    HRESULT GetLinearityZone(INT LaserPos, INT* DacMin, INT* DacMax) override;
    HRESULT GetMonitorZone(INT LaserPos, INT* DacMin, INT* DacMax) override;
    HRESULT GetMonitorMeasures(INT LaserPos, INT* MeasureMin, INT* MeasureMax) override;
    HRESULT GetWavelengthZone(INT LaserPos, INT* DacMin, INT* DacMax) override;
    HRESULT GetWavelengthMeasures(INT LaserPos, double* MeasureMin, double* MeasureMax, double* Temperature) override;
    // Addresses a laser by wavelength, whereas EnableLaser takes its position. The remaining two
    // parameters are the same, and an INT position passed here would quietly convert to a double.
    HRESULT EnableNominalWavelengthLaser(double NominalWavelength, VARIANT_BOOL bState, INT DacCount) override;
    HRESULT EnableLaser(INT LaserPos, VARIANT_BOOL bState, INT DacCount) override;
    HRESULT SaveSourceLaserStruct(SAFEARRAY** PostionOfLasersInthatPort, EPortID Source) override;
    HRESULT RecallSourceLaserStruct(EPortID Source) override;
    // IBatteryEngineering
    HRESULT SetBatteryInformation(INT inType, double inCapacity, double inImpedance, double kVoltage, double inSlope, double inOrigine) override;
    HRESULT GetBatteryInformation(INT* outType, double* outCapacity, double* outImpedance, double* kVoltage, double* outSlope, double* outOrigine) override;
    // One call carries one table row: a voltage and the capacities for four temperatures, in
    // rising order. The charge setter below has the same parameter list, so only the method's name
    // decides which table is meant.
    HRESULT SetBatteryCaracteristicDischarge(INT TableIndex, double inVoltage, double inCapacityAtMinus10, double inCapacityAtZero, double inCapacityAt23, double inCapacityAt50) override;
    HRESULT GetBatteryCaracteristicDischarge(INT TableIndex, double* outVoltage, double* outCapacityAtMinus10, double* outCapacityAtZero, double* outCapacityAt23, double* outCapacityAt50) override;
    HRESULT SetBatteryCaracteristicCharge(INT TableIndex, double inVoltage, double inCapacityAtMinus10, double inCapacityAtZero, double inCapacityAt23, double inCapacityAt50) override;
    HRESULT GetBatteryCaracteristicCharge(INT TableIndex, double* outVoltage, double* outCapacityAtMinus10, double* outCapacityAtZero, double* outCapacityAt23, double* outCapacityAt50) override;
    HRESULT GetBatteryStatus(INT* Status1, INT* Status2) override;
    HRESULT GetBatteryCapacity(double* capacity1, double* capacity2) override;
    HRESULT GetBatteryInfo(INT BatteryIndex, double* Voltage, double* TH) override;
    HRESULT GetDCStatus(VARIANT_BOOL* Plugged) override;
    HRESULT GetDCInfo(double* systemVoltage, double* systemCurrent) override;
    HRESULT SaveBatteryStruct() override;
    // IDirectCurrentEngineering
    HRESULT put_CurrentConversionParameter(double newVal) override;
    HRESULT get_CurrentConversionParameter(double* outConstant) override;
    HRESULT put_VoltageConversionParameter(double newVal) override;
    HRESULT get_VoltageConversionParameter(double* outConstant) override;
    HRESULT SaveDirectCurrentStruct() override;
    // IConfigurationEngineering
    HRESULT put_DeviceSerialNumber(BSTR newVal) override;
    HRESULT get_DeviceSerialNumber(BSTR* strSerialNumber) override;
    HRESULT put_AnalogPcbID(BSTR newVal) override;
    HRESULT get_AnalogPcbID(BSTR* strSerialNumber) override;
    HRESULT put_FlashSizeTotal(LONG newVal) override;
    HRESULT get_FlashSizeTotal(LONG* lSize) override;
    HRESULT put_FlashSizeUser(LONG newVal) override;
    HRESULT get_FlashSizeUser(LONG* lSize) override;
    HRESULT put_RamSizeExternal(LONG newVal) override;
    HRESULT get_RamSizeExternal(LONG* lSize) override;
    HRESULT put_RamSizeInternal(LONG newVal) override;
    HRESULT get_RamSizeInternal(LONG* lSize) override;
    HRESULT put_OptionComUSB(VARIANT_BOOL newVal) override;
    HRESULT get_OptionComUSB(VARIANT_BOOL* bOptionPresence) override;
    HRESULT put_OptionOpticalModem(VARIANT_BOOL newVal) override;
    HRESULT get_OptionOpticalModem(VARIANT_BOOL* bOptionPresence) override;
    // The VFL, power meter and talk set options, and OptionPort further down, can be read but have
    // no setter in this class. The other options of this group have both halves.
    HRESULT get_OptionVFL(VARIANT_BOOL* bOptionPresence) override;
    HRESULT get_OptionPowerMeter(VARIANT_BOOL* bOptionPresence) override;
    HRESULT get_OptionTalkSet(VARIANT_BOOL* bOptionPresence) override;
    HRESULT put_OptionProbe(VARIANT_BOOL newVal) override;
    HRESULT get_OptionProbe(VARIANT_BOOL* bOptionPresence) override;
    HRESULT get_OptionPort(EPortID PortId, VARIANT_BOOL* bOptionPresence) override;
    HRESULT put_RS232CommunicationRate(LONG newVal) override;
    HRESULT get_RS232CommunicationRate(LONG* BaudsRate) override;
    HRESULT put_OptionCrossBisweep(VARIANT_BOOL newVal) override;
    HRESULT get_OptionCrossBisweep(VARIANT_BOOL* bOptionPresence) override;
    // IPortEngineering declares the same setter and getter, and this one pair serves both
    // interfaces. A change made for one of them changes the other as well.
    HRESULT put_OptionCd(EPortID PortId, VARIANT_BOOL newVal) override;
    HRESULT get_OptionCd(EPortID PortId, VARIANT_BOOL* bOptionPresence) override;
    HRESULT put_NsID(LONG newVal) override;
    HRESULT get_NsID(LONG* lNumber) override;
    HRESULT SaveConfigurationStruct() override;
    HRESULT put_DeviceSapNumber(BSTR newVal) override;
    HRESULT get_DeviceSapNumber(BSTR* strNumber) override;
    // ITimeEngineering
    HRESULT put_SystemTime(DATE newVal) override;
    HRESULT get_SystemTime(DATE* SystemTime) override;
    HRESULT get_SystemTimeValidity(VARIANT_BOOL* outState) override;
    // A signed 32-bit count of seconds reaches 2147483647, about 68 years, so the range is ample
    // for a running time.
    HRESULT get_SystemTimeOn(LONG* outSeconds) override;
    // IIorEngineering
    HRESULT put_Label(INT index, BSTR label) override;
    HRESULT get_Label(INT index, BSTR* label) override;
    HRESULT put_EquationType(INT index, INT equationType) override;
    HRESULT get_EquationType(INT index, INT* equationType) override;
    // Two INTs precede the value, the IOR index first and the parameter number second. Exchanging
    // them compiles and addresses another entry.
    HRESULT put_Parameter(INT iorIndex, INT parameterNumber, double value) override;
    HRESULT get_Parameter(INT iorIndex, INT parameterNumber, double* value) override;
    HRESULT SaveIOR(INT index) override;
    // IPortEngineering
    // put_OptionCd: shared with an earlier face
    // get_OptionCd: shared with an earlier face
    HRESULT put_FiberType(EPortID PortId, INT newVal) override;
    HRESULT get_FiberType(EPortID PortId, INT* TypeIndex) override;
    HRESULT put_OrlCalibrationState(EPortID PortId, VARIANT_BOOL newVal) override;
    HRESULT get_OrlCalibrationState(EPortID PortId, VARIANT_BOOL* bCalibrated) override;
    HRESULT SetOrlCalibrationDate(EPortID PortId, DATE CalibrationDate, DATE NextVerificationDate) override;
    HRESULT GetOrlCalibrationDate(EPortID PortId, DATE* CalibrationDate, DATE* NextVerificationDate) override;
    HRESULT put_PortOpticalCalibFixe(EPortID PortId, INT newVal) override;
    HRESULT get_PortOpticalCalibFixe(EPortID PortId, INT* outNbIntervalLambda) override;
    HRESULT SetPortOpticalCalibLimit(EPortID PortId, double inLambdaMin, double inLambdaMax) override;
    HRESULT GetPortOpticalCalibLimit(EPortID PortId, double* outLambdaMin, double* outLambdaMax) override;
    HRESULT put_PortOpticalCalibRange(EPortID PortId, double newVal) override;
    HRESULT get_PortOpticalCalibRange(EPortID PortId, double* outLambdaDelta) override;
    HRESULT put_ORLCoefficient(EPortID PortId, INT Position, double newVal) override;
    HRESULT get_ORLCoefficient(EPortID PortId, INT Position, double* Value) override;
    HRESULT SavePortEepromStruct(EPortID PortId) override;
    HRESULT ReadPortEepromStruct(EPortID PortId) override;
    HRESULT ResetPortToDefaultStruct(EPortID PortId) override;
    // IProbeEngineering
    HRESULT put_ActivateProbe(VARIANT_BOOL newVal) override;
    HRESULT get_ActivateProbe(VARIANT_BOOL* bEnable) override;
    HRESULT put_ProbeContrast(double newVal) override;
    HRESULT get_ProbeContrast(double* Value) override;
    HRESULT put_ProbeBrightness(double newVal) override;
    HRESULT get_ProbeBrightness(double* Value) override;
    HRESULT SaveProbeInfo() override;
    // IDisplayEngineering
    HRESULT put_ActivateDisplay(VARIANT_BOOL newVal) override;
    HRESULT get_ActivateDisplay(VARIANT_BOOL* bEnable) override;
    HRESULT put_DisplayContrast(double newVal) override;
    HRESULT get_DisplayContrast(double* Value) override;
    HRESULT put_DisplayBrightness(double newVal) override;
    HRESULT get_DisplayBrightness(double* Value) override;
    // IResults
    HRESULT DeleteAllFibers() override;
    HRESULT DeleteAllCables() override;
    HRESULT DeleteFiber(LONG indexOfFiber) override;
    HRESULT DeleteCable(LONG indexOfCalbe) override;
    HRESULT FiberTransfered(LONG indexOfFiber) override;
    HRESULT CableTransfered(LONG indexOfCalbe) override;
    // A cable travels whole in one call, with its index as the first argument. Fibres work
    // differently: their data is spread over several calls that name no fibre.
    HRESULT SetCable(LONG inIndex, BSTR inCableId, LONG inCableKey, LONG inIorKey, LONG inThresholdKey, DATE SystemTime, BSTR inUnitB, BSTR inSerialNumberB) override;
    HRESULT GetCable(LONG inIndex, LONG* outEmpty, LONG* outTransfered, LONG* outDeleted, BSTR* outCableId, LONG* outCableKey, LONG* outIorKey, LONG* outThresholdKey, DATE* outSystemTime, BSTR* outUnitB, BSTR* outSerialNumberB) override;
    // Returns the leading outputs of GetCable, in the same order, and omits the keys, time and
    // unit fields that follow. The three status values are LONG here, not VARIANT_BOOL.
    HRESULT GetMinInfoCable(LONG inIndex, LONG* outEmpty, LONG* outTransfered, LONG* outDeleted, BSTR* outCableId, LONG* outCableKey) override;
    HRESULT GetMinInfoFiber(LONG inIndex, LONG* outEmpty, LONG* outTransfered, LONG* outDeleted, BSTR* outFiberId, LONG* outCableKey) override;
    // The call takes an index and returns no data. The GetInfoFiber and GetFiber members that
    // deliver the data take no fibre index, so a record has to be held in the object between the
    // calls; m_fiber is that record. A read for fibre 3 followed by one for fibre 4 leaves only
    // the second to be queried.
    HRESULT ReadFiber(LONG indexOfFiber) override;
    // The counterpart of ReadFiber: it receives only the index, and the contents come from
    // SetInfoFiber and the SetFiber members, which name no fibre either. The setters therefore
    // come first and this call last.
    HRESULT WriteFiber(LONG indexOfFiber) override;
    HRESULT GetStatusOfCables(LONG index, SAFEARRAY** status) override;
    HRESULT GetStatusOfFibers(LONG index, SAFEARRAY** status) override;
    HRESULT GetNumberOfCables(LONG* numberOf) override;
    HRESULT GetNumberOfFibers(LONG* numberOf) override;
    // Lists three status values ahead of the fields that SetInfoFiber takes; from the fibre
    // identifier on, the order of the two is the same. A field added to one has to go into the
    // other at the matching place.
    HRESULT GetInfoFiber(LONG* outEmpty, LONG* outTransfered, LONG* outDeleted, BSTR* outFiberId, LONG* outCableKey, DATE* outDate, LONG* outFiberType, LONG* outRequestedtest, LONG* outReferenceType, double* outTemperatureA, double* outTemperatureB, double* outGroupDelayMean, double* outDeltaTimer, double* outDelayRef, LONG* outTestType, VARIANT_BOOL* outIsMeasure616, LONG* outVersion, LONG* outBurstPerFrame, LONG* outCyclesPerFrame, LONG* outNbWavelengthBisweep) override;
    // The index selects a wavelength within the current fibre record, not a fibre.
    HRESULT GetFiberWavelengthBisweep(LONG indexOfWavelength, double* outSourceWavelength, double* outDisplayWavelength, double* outOrlEmittedPower, double* outOrlReflectPower, double* outOrlParasiticPower, double* outOrlOffset, double* outIlReceivedPower, double* outIlEmitted, double* outIlOffset, double* outDeltaGroupDelay, LONG* outValidData, LONG* outRequestedMeasurment, LONG* outDirection, LONG* outPhaseStandardDeviation) override;
    HRESULT GetFiberOrl(double* outSourceWavelength, double* outDisplayWavelength, double* outOrlEmittedPower, double* outOrlReflectPower, double* outOrlParasiticPower, double* outOrlReference) override;
    HRESULT GetFiberIl(double* outSourceWavelength, double* outDisplayWavelength, double* outPower, double* outReference, double* outMinPower, double* outMaxPower, LONG* outResolution) override;
    HRESULT GetFiberPower(double* outSourceWavelength, double* outDisplayWavelength, double* outPower, double* outMinPower, double* outMaxPower, LONG* outResolution) override;
    // Has no parameters for the empty, transferred and deleted values that GetInfoFiber reports,
    // so a client cannot set them here.
    HRESULT SetInfoFiber(BSTR inFiberId, LONG inCableKey, DATE inDate, LONG inFiberType, LONG inRequestedtest, LONG inReferenceType, double inTemperatureA, double inTemperatureB, double inGroupDelayMean, double inDeltaTimer, double inDelayRef, LONG inType, VARIANT_BOOL inIsMeasure616, LONG inVersion, LONG inBurstPerFrame, LONG inCyclesPerFrame, LONG inNbSources) override;
    // Ten doubles follow the index without a break, in the same order as the outputs of
    // GetFiberWavelengthBisweep. The compiler cannot detect two of them exchanged, so the order is
    // best checked against the getter.
    HRESULT SetFiberWavelength(LONG indexOfWavelength, double inSourceWavelength, double inDisplayWavelength, double inOrlEmittedPower, double inOrlReflectPower, double inOrlParasiticPower, double inOrlOffset, double inIlReceivedPower, double inIlEmitted, double inIlOffset, double inDeltaGroupDelay, LONG inValidData, LONG inRequestedMeasurment, LONG inDirection, LONG inPhaseStandardDeviation) override;
    HRESULT SetFiberOrl(double inSourceWavelength, double inDisplayWavelength, double inOrlEmittedPower, double inOrlReflectPower, double inOrlParasiticPower, double inOrlReference) override;
    // Takes six doubles, SetFiberPower only five: the power variant has no reference between the
    // power and the minimum. Code copied from one to the other must drop or add the fourth value,
    // or the fields after it shift.
    HRESULT SetFiberIl(double inSourceWavelength, double inDisplayWavelength, double inPower, double inReference, double inMinPower, double inMaxPower, LONG inResolution) override;
    HRESULT SetFiberPower(double inSourceWavelength, double inDisplayWavelength, double inPower, double inMinPower, double inMaxPower, LONG inResolution) override;
    // IProbedriveRS
    HRESULT WaitForReboot() override;
    HRESULT UploadEmbedded(BSTR strFileName) override;
    HRESULT InitSpeed(LONG speedIndex) override;
    HRESULT WorkingSpeed(LONG speedIndex) override;
    HRESULT ComPort(LONG comIndex) override;
    HRESULT KeyboardKey(EKeyboardKey inKeyCode) override;
    HRESULT put_RemoteState(VARIANT_BOOL newVal) override;
    HRESULT ModuleShutdown() override;
    HRESULT CancelWaitForReboot(VARIANT_BOOL bWait) override;
protected:
    // These are the bodies behind the face forwarders. Being separate functions, they let the ORL
    // and power meter versions run different frames and keep different values for what clients see
    // as the same member name.
    HRESULT Orl_TakeReference(double* reference) override;
    HRESULT Orl_get_wavelength(double* pVal) override;
    HRESULT Orl_put_wavelength(double newVal) override;
    HRESULT Orl_get_reference(double* pVal) override;
    HRESULT Orl_GetToneStatus(VARIANT_BOOL* detected, double* tone) override;
    HRESULT Orl_ReferenceLoopBack() override;
    HRESULT PowerMeter_TakeReference(double* reference) override;
    HRESULT PowerMeter_get_wavelength(double* pVal) override;
    HRESULT PowerMeter_put_wavelength(double newVal) override;
    HRESULT PowerMeter_get_reference(double* pVal) override;
    HRESULT PowerMeter_GetToneStatus(VARIANT_BOOL* detected, double* tone) override;
    HRESULT TalkSet_GetToneStatus(VARIANT_BOOL* detected, double* tone) override;
    HRESULT Bisweep_ReferenceLoopBack() override;

private:
    // ContextOwner
    bool TryAddRefOwner() override;
    // Gives back one reference taken by a TryAddRefOwner that returned true; after false there is
    // nothing to give back. If this was the last reference the object may go, and m_context with
    // it, so the context must not be used after the call.
    void ReleaseOwnerRef() override;

    // --- Method frames ---------------------------------------------------------------------
    template <class Body>
    static HRESULT Run(Body&& body) noexcept {
        // Run is noexcept, so an exception that escaped it would end the process. The handlers
        // therefore have to cover everything, and no C++ exception crosses the COM boundary.
        try {
            // The branch is chosen at compile time: a body that returns nothing counts as success
            // when it reaches its end. The test uses Body& because the body is called as an
            // lvalue.
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
                body();
                return S_OK;
            } else {
                // The body's value is passed on unchanged, S_FALSE and failures alike. HRESULT is
                // a LONG, so a body that returns a count by mistake compiles too, and the caller
                // would take the count for a status.
                return body();
            }
        } catch (const DriverError& e) {
            // Handlers are tried from top to bottom, so the specific types stand before the
            // general ones; a base class placed higher would catch what is meant for a derived
            // one. The catch-all has to be last.
            return ReportComError(CLSID_Probedrive, IID_IProbedrive, e);
        } catch (const CommandError& e) {
            // Goes through its own helper because a CommandError is not a DriverError and must be
            // translated before it can be reported.
            return ReportCommandError(e);
        } catch (const com::ComError& e) {
            // Guards against an exception that carries a success code. An error of 0x80004005 is
            // kept, but S_FALSE, value 1, would tell the client that the call had worked, so it is
            // replaced by E_UNEXPECTED.
            return ReportComError(CLSID_Probedrive, IID_IProbedrive,
                                  DriverError(FAILED(e.Error()) ? e.Error() : E_UNEXPECTED));
        } catch (...) {
            // Reached by anything not named above, standard library exceptions included: a
            // std::bad_alloc leaves as E_UNEXPECTED, not as E_OUTOFMEMORY.
            return ReportError(IID_IProbedrive, E_UNEXPECTED);
        }
    }
    // Static and noexcept because it is called from inside a handler of Run: it has no object to
    // consult, and a throw at that point would end the process.
    static HRESULT ReportCommandError(const CommandError& e) noexcept;

    // The usual frame for a body that touches the module state. It wraps Run instead of being
    // wrapped by it, so the order is lock, body, error report, unlock.
    template <class Body>
    HRESULT ContextLocked(Body&& body) noexcept {
        // Taken outside the try block, so the lock is still held while a handler reports the error
        // and is released only after the result is known. A throw from the lock's own constructor
        // would not be translated but would end the process, as the frame is noexcept.
        ContextLock lock(m_context.get());
        return Run(body);
    }
    // Serialises on the object's own lock, not on the context's, so a body run here is not kept
    // apart from one run under ContextLocked. It also records which thread holds the lock, which
    // the lock itself does not tell.
    template <class Body>
    HRESULT ObjectLocked(Body&& body) noexcept {
        // Lock and Unlock are paired by hand. That works because Run cannot throw and there is no
        // return between them; an early return added here would leave the object locked.
        com::ObjectRoot::Lock();
        // Read after the lock is taken, so the stored id is either this thread's or none. On the
        // first entry it is none and `outermost` is true; if the body calls back into an
        // ObjectLocked member, the id matches and `outermost` is false. The inner exit then leaves
        // the mark alone, since the outer frame still holds the lock.
        const bool outermost = m_objectLockOwner.load() != std::this_thread::get_id();
        if (outermost) m_objectLockOwner = std::this_thread::get_id();
        const HRESULT hr = Run(body);
        // Cleared before Unlock. After it, another thread could already have entered and stored
        // its own id, and this line would wipe that out.
        if (outermost) m_objectLockOwner = std::thread::id();
        com::ObjectRoot::Unlock();
        return hr;
    }
    // After a stop that starts nothing else: waits for the polling thread where the engine's
    // stop waits (the simulator's), unless this thread holds the context or the object lock.
    void WaitForEngineStop();
    // The ORL zero or reference procedure over the single-mode wavelengths into `list`, with port
    // A's source set up and switched on for `measure`, and off again on every exit.
    template <class Measure>
    HRESULT OrlProcedure(std::vector<float> ModuleState::*list, SAFEARRAY** values, Measure&& measure);
    // Gives a body the same error translation without any lock, for work during which other calls
    // must be able to proceed. A body that needs the module state has to take the context lock
    // itself. It is static, so the frame touches no field.
    template <class Body>
    static HRESULT Unlocked(Body&& body) noexcept {
        return Run(body);
    }
    // A context-locked member of a mode-test family: `local` answers when the mode says so,
    // `work` otherwise.
    template <class Local, class Work>
    HRESULT ModeTested(ModeTest test, Local&& local, Work&& work) noexcept {
        // The return type is written out so that `local` and `work` may return different types, as
        // long as both convert to HRESULT. Both run inside the frame, so a throw from either is
        // reported in the same way.
        return ContextLocked([&]() -> HRESULT {
            // Read under the context lock and afresh on each call. The lock stays held through the
            // work, so a change of mode made under it cannot fall between the test and the action.
            const LONG mode = m_context->State().InitializationMode;
            // With Rs232Only, RS_232 leads to `work` and Simulator to `local`. With
            // SimulatorLocal, Simulator leads to `local` and RS_232 to `work`. The two families
            // thus agree on these two modes and part only on the remaining ones.
            const bool answerLocally = test == ModeTest::Rs232Only ? mode != RS_232 : mode == Simulator;
            if (answerLocally) return local();
            return work();
        });
    }

    // An engineering member of the shared shape; `Shape` is its row of the member table
    // (engineering_members.inc, run by EngineeringShape.h).
    template <const EngineeringShape& Shape, class... Params>
    HRESULT RunShaped(Params... params) noexcept;

    // Returns a reference and takes no lock, so it is meant for code that already holds the
    // context lock, and the reference should not be kept beyond it.
    ModuleState& State() { return m_context->State(); }
    // Retires the current initialisation and, where the calling thread may wait, waits until the
    // InitCompleted of every replaced one is over (ModuleContext::SettleReplaced); returns
    // holding the context lock in `lock`, with no instrument current. `synchronous`: the new
    // initialisation connects on this thread.
    void ReplaceInitialization(std::optional<ContextLock>& lock, bool synchronous);
    // The simulator's random values, scaled by a single-precision factor.
    double SimulatedValue(float factor) { return static_cast<double>(static_cast<float>(m_context->Random().Next()) * factor); }

    // The thread that holds the object lock through ObjectLocked (none: no thread).
    std::atomic<std::thread::id> m_objectLockOwner{};
    // Declared before m_context on purpose of order: fields are destroyed from the bottom up, so
    // the connection point outlives the context.
    std::unique_ptr<com::ConnectionPoint> m_events;
    // Solely owned: copying is ruled out, and every frame borrows the raw pointer or a reference.
    // Those borrowed pointers are valid only as long as the object is, which is what the owner
    // references of ContextOwner are for.
    std::unique_ptr<ModuleContext> m_context;
    // The one fibre record of the object, held by value. It belongs to the object and not to a
    // caller, so two clients that share the object also share the current fibre, and one that
    // interleaves its calls with another's sees the other's data.
    FiberRecord m_fiber;
};

}  // namespace probedrive
