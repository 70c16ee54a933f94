// The engineering faces by initialisation mode, their saves and pauses, the arguments they refuse
// before sending anything, the simulator's answers, and the slots of the member table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Instrument.h"
#include "default_arguments.h"
#include "engineering_support.h"

using namespace pdtest;

namespace {

using Call = std::function<HRESULT(Faces&)>;

// A member called with plain arguments.
template <class I, class... A>
Call Plain(HRESULT (I::*member)(A...)) {
    // The interface and the parameter types are deduced from the member pointer, so a row needs
    // only the member's name. CallWithDefaults supplies the arguments when the call is made; a
    // member that needs particular ones gets a lambda of its own instead.
    return [member](Faces& faces) { return CallWithDefaults(faces.Get<I>(), member); };
}

// What a member does in one mode: its result, and whether anything reached the module.
struct Outcome {
    // Compared exactly, so a row that expects S_OK does not accept another success code.
    HRESULT hr;
    // True if the call put at least one message or register write on the module. Which bytes they
    // were is not looked at here; the save tests below compare those.
    bool sends;
};

// The outcomes in the order of Mode: RS_232, USB, Simulator, not initialised.
using ByMode = std::array<Outcome, 4>;

// No mode test: the simulator has no link and the member fails with E_POINTER; before the
// first initialisation there is no instrument.
constexpr ByMode kActs{{{S_OK, true}, {S_OK, true}, {E_POINTER, false}, {E_UNEXPECTED, false}}};
// The simulator family (and the operations the simulated instrument answers itself).
constexpr ByMode kSimulatorAnswers{{{S_OK, true}, {S_OK, true}, {S_OK, false}, {E_UNEXPECTED, false}}};
// The RS-232 family.
constexpr ByMode kRs232Only{{{S_OK, true}, {S_OK, false}, {S_OK, false}, {S_OK, false}}};
// These members work on the driver's own state or answer from their arguments alone, so they
// succeed even before the first initialisation, where the other families give E_UNEXPECTED or, for
// the RS-232 family, S_OK without acting.
constexpr ByMode kNeedsNoModule{{{S_OK, false}, {S_OK, false}, {S_OK, false}, {S_OK, false}}};
// The result does not depend on the mode: not even the missing instrument before initialisation is
// reported ahead of E_NOTIMPL.
constexpr ByMode kNotImplemented{{{E_NOTIMPL, false}, {E_NOTIMPL, false}, {E_NOTIMPL, false}, {E_NOTIMPL, false}}};

// One call and what it must give in the four modes. The same member can have several rows when its
// arguments change the outcome, as put_OptionProbe does with FALSE.
struct MemberRow {
    const char* name;
    Call call;
    ByMode expected;
};

// The name is built from the tokens themselves, so the trace of a failing row reads as the member
// is written, for example IEngineering::WrK2K.
#define PD_PLAIN(iface, member, expected) {#iface "::" #member, Plain(&iface::member), expected}

// The table needs real arrays whose lengths and element types pass the member's checks, so the
// plain defaults are not used. Nine entries are accepted for dBm (unit 0) and for watts (unit 1).
// The arguments test below shows eight refused for dBm and five refused for watts.
Call AutoDigitTable(INT unit) {
    return [unit](Faces& f) {
        // The arrays are made anew in each call and stay owned by these two locals. The member is
        // given the address of a plain pointer to each, so digits and starts must outlive the
        // call.
        auto digits = ArrayOf<LONG>(VT_I4, std::vector<LONG>(9, 2));
        auto starts = ArrayOf<double>(VT_R8, std::vector<double>(9, 1e-3));
        SAFEARRAY* d = digits.Get();
        SAFEARRAY* s = starts.Get();
        return f.engineering->SetAutoDigitTable(unit, &d, &s);
    };
}

// The rows are built on the first call and kept for the rest of the run, so the four passes of the
// mode test share one table. To cover a new member, add a row with the family it belongs to; the
// family decides all four expected outcomes at once.
const std::vector<MemberRow>& Members() {
    static const std::vector<MemberRow> rows = {
        // IEngineering, calibration side
        PD_PLAIN(IEngineering, WriteDspPortIO, kSimulatorAnswers),
        PD_PLAIN(IEngineering, get_ReadDspPortIO, kSimulatorAnswers),
        PD_PLAIN(IEngineering, WriteCpldPortIO, kSimulatorAnswers),
        PD_PLAIN(IEngineering, put_WrUnit, kActs),
        PD_PLAIN(IEngineering, get_ReUnit, kActs),
        PD_PLAIN(IEngineering, put_WrElecScale, kActs),
        PD_PLAIN(IEngineering, get_ReElecScale, kActs),
        PD_PLAIN(IEngineering, WrElecConstant, kActs),
        PD_PLAIN(IEngineering, get_ReElecConstant, kActs),
        PD_PLAIN(IEngineering, put_OffsetAndGainCalibrationState, kSimulatorAnswers),
        PD_PLAIN(IEngineering, get_OffsetAndGainCalibrationState, kSimulatorAnswers),
        PD_PLAIN(IEngineering, put_TemperatureOffsetCompensationState, kSimulatorAnswers),
        PD_PLAIN(IEngineering, get_TemperatureOffsetCompensationState, kSimulatorAnswers),
        PD_PLAIN(IEngineering, WrDateElecCalib, kActs),
        PD_PLAIN(IEngineering, ReDateElecCalib, kActs),
        PD_PLAIN(IEngineering, WrElecOffsetE, kActs),
        PD_PLAIN(IEngineering, get_ReElecOffsetE, kActs),
        PD_PLAIN(IEngineering, put_WrNumbAvgFPGA, kActs),
        PD_PLAIN(IEngineering, get_ReNbAvgFPGA, kActs),
        PD_PLAIN(IEngineering, WrBoundScale, kActs),
        PD_PLAIN(IEngineering, ReBoundScale, kActs),
        PD_PLAIN(IEngineering, WrHyste, kActs),
        PD_PLAIN(IEngineering, get_ReHyste, kActs),
        PD_PLAIN(IEngineering, WrK2K, kActs),
        PD_PLAIN(IEngineering, get_ReK2K, kActs),
        PD_PLAIN(IEngineering, DoCalibrationOffsetNulling, kSimulatorAnswers),
        PD_PLAIN(IEngineering, WrElecOffsetL, kActs),
        PD_PLAIN(IEngineering, get_ReElecOffsetL, kActs),
        PD_PLAIN(IEngineering, WrElecCfg2Scales, kActs),
        PD_PLAIN(IEngineering, Re2Scales, kActs),
        PD_PLAIN(IEngineering, SelectSensor, kNeedsNoModule),
        PD_PLAIN(IEngineering, SelectedSensor, kNeedsNoModule),
        PD_PLAIN(IEngineering, get_ReElecScaleNumber, kNeedsNoModule),
        PD_PLAIN(IEngineering, WrEepromStruct, kActs),
        PD_PLAIN(IEngineering, EepromDefaultStruct, kActs),
        PD_PLAIN(IEngineering, ReEepromStruct, kActs),
        PD_PLAIN(IEngineering, put_TemperatureOffsetCompensationEnabled, kActs),
        PD_PLAIN(IEngineering, get_TemperatureOffsetCompensationEnabled, kActs),
        PD_PLAIN(IEngineering, put_ThermalConstant, kActs),
        PD_PLAIN(IEngineering, get_ThermalConstant, kActs),
        PD_PLAIN(IEngineering, put_TemperatureOffsetCompensation, kActs),
        PD_PLAIN(IEngineering, get_TemperatureOffsetCompensation, kActs),
        PD_PLAIN(IEngineering, put_TemperatureOffsetCompensationDate, kActs),
        PD_PLAIN(IEngineering, get_TemperatureOffsetCompensationDate, kActs),
        PD_PLAIN(IEngineering, put_WrOpticalCalibBool, kActs),
        PD_PLAIN(IEngineering, get_ReOpticalCalibBool, kActs),
        PD_PLAIN(IEngineering, WrOpticalCalibDate, kActs),
        PD_PLAIN(IEngineering, ReOpticalCalibDate, kActs),
        PD_PLAIN(IEngineering, put_WrOpticalCalibDType, kActs),
        PD_PLAIN(IEngineering, get_ReOpticalCalibDType, kActs),
        PD_PLAIN(IEngineering, put_WrOpticalCalibMin, kActs),
        PD_PLAIN(IEngineering, get_ReOpticalCalibMin, kActs),
        PD_PLAIN(IEngineering, put_WrOpticalCalibMax, kActs),
        PD_PLAIN(IEngineering, get_ReOpticalCalibMax, kActs),
        PD_PLAIN(IEngineering, put_WrOpticalCalibAW, kActs),
        PD_PLAIN(IEngineering, get_ReOpticalCalibAW, kActs),
        PD_PLAIN(IEngineering, put_WrOpticalCalibWave, kActs),
        PD_PLAIN(IEngineering, get_ReOpticalCalibWave, kSimulatorAnswers),
        PD_PLAIN(IEngineering, WrOpticalCalibExact, kActs),
        PD_PLAIN(IEngineering, ReOpticalCalibExact, kActs),
        PD_PLAIN(IEngineering, put_WrOpticalCalibFixe, kActs),
        PD_PLAIN(IEngineering, get_ReOpticalCalibFixe, kActs),
        PD_PLAIN(IEngineering, WrOpticalCalibLimit, kActs),
        PD_PLAIN(IEngineering, ReOpticalCalibLimit, kActs),
        PD_PLAIN(IEngineering, put_WrOpticalCalibRange, kActs),
        PD_PLAIN(IEngineering, get_ReOpticalCalibRange, kActs),
        PD_PLAIN(IEngineering, WrOpticalCalibConst, kActs),
        PD_PLAIN(IEngineering, get_ReOpticalCalibConst, kActs),
        {"IEngineering::SetAutoDigitTable(dBm)", AutoDigitTable(0), kActs},
        {"IEngineering::SetAutoDigitTable(W)", AutoDigitTable(1), kActs},
        PD_PLAIN(IEngineering, GetAutoDigitTable, kActs),
        PD_PLAIN(IProbedrive, GetAutoDigitTable, kActs),
        PD_PLAIN(IEngineering, put_WrPowerOption, kActs),
        PD_PLAIN(IEngineering, get_RePowerOption, kActs),
        PD_PLAIN(IEngineering, put_NoiseRatio3Sigma, kActs),
        PD_PLAIN(IEngineering, get_NoiseRatio3Sigma, kActs),
        PD_PLAIN(IEngineering, FormatEepromDrive, kActs),
        PD_PLAIN(IEngineering, EepromLock, kActs),
        PD_PLAIN(IEngineering, SystemShutDown, kActs),
        PD_PLAIN(IEngineering, get_InternalTemperature, kSimulatorAnswers),
        PD_PLAIN(IEngineering, put_OpticalCalibExactCorr, kActs),
        PD_PLAIN(IEngineering, get_OpticalCalibExactCorr, kActs),
        PD_PLAIN(IEngineering, CommunicateI2CChanel, kActs),
        {"IEngineering::CommunicateI2CChannelWrite",
         [](Faces& f) {
             // One-byte elements are what the member accepts; an array of two-byte elements is
             // refused in the arguments test below. The row needs a real array because a null
             // pointer fails with E_POINTER before anything is sent.
             auto bytes = ArrayOf<std::uint8_t>(VT_UI1, {1, 2, 3});
             SAFEARRAY* b = bytes.Get();
             return f.engineering->CommunicateI2CChannelWrite(com::Bstr(u"I2C").Get(), &b);
         },
         kActs},
        PD_PLAIN(IEngineering, get_ThresholdDetect, kActs),
        PD_PLAIN(IEngineering, put_ThresholdDetect, kActs),
        // ILaserEngineering
        PD_PLAIN(ILaserEngineering, put_LaserCalibrateState, kActs),
        PD_PLAIN(ILaserEngineering, get_LaserCalibrateState, kActs),
        PD_PLAIN(ILaserEngineering, SetLaserCalibrationDate, kActs),
        PD_PLAIN(ILaserEngineering, GetLaserCalibrationDate, kActs),
        PD_PLAIN(ILaserEngineering, put_LaserType, kActs),
        PD_PLAIN(ILaserEngineering, get_LaserType, kActs),
        PD_PLAIN(ILaserEngineering, put_LaserWavelengthNominal, kActs),
        PD_PLAIN(ILaserEngineering, get_LaserWavelengthNominal, kActs),
        PD_PLAIN(ILaserEngineering, put_LaserPowerNominal, kActs),
        PD_PLAIN(ILaserEngineering, get_LaserPowerNominal, kActs),
        PD_PLAIN(ILaserEngineering, put_LaserSpectrumWidth, kActs),
        PD_PLAIN(ILaserEngineering, get_LaserSpectrumWidth, kActs),
        PD_PLAIN(ILaserEngineering, put_LaserWavelengthReal, kActs),
        PD_PLAIN(ILaserEngineering, get_LaserWavelengthReal, kActs),
        PD_PLAIN(ILaserEngineering, SetTemperatureDrift, kActs),
        PD_PLAIN(ILaserEngineering, GetTemperatureDrift, kActs),
        PD_PLAIN(ILaserEngineering, put_PowerAdjustment, kActs),
        PD_PLAIN(ILaserEngineering, get_PowerAdjustment, kActs),
        PD_PLAIN(ILaserEngineering, put_LaserModulationOffset, kActs),
        PD_PLAIN(ILaserEngineering, get_LaserModulationOffset, kActs),
        PD_PLAIN(ILaserEngineering, put_LaserModulationAmplitude, kActs),
        PD_PLAIN(ILaserEngineering, get_LaserModulationAmplitude, kActs),
        PD_PLAIN(ILaserEngineering, put_OrlMesurementWithMandrel, kActs),
        PD_PLAIN(ILaserEngineering, get_OrlMesurementWithMandrel, kActs),
        PD_PLAIN(ILaserEngineering, put_OrlMesurementWithPatchCord, kActs),
        PD_PLAIN(ILaserEngineering, get_OrlMesurementWithPatchCord, kActs),
        PD_PLAIN(ILaserEngineering, put_TargetPowerOnMonitor, kActs),
        PD_PLAIN(ILaserEngineering, get_TargetPowerOnMonitor, kActs),
        PD_PLAIN(ILaserEngineering, put_LaserMode, kActs),
        PD_PLAIN(ILaserEngineering, get_LaserMode, kActs),
        PD_PLAIN(ILaserEngineering, get_CurrentGeneratorList, kSimulatorAnswers),
        PD_PLAIN(ILaserEngineering, SetLinearityZone, kActs),
        PD_PLAIN(ILaserEngineering, SetMonitorZone, kActs),
        PD_PLAIN(ILaserEngineering, SetMonitorMeasures, kActs),
        PD_PLAIN(ILaserEngineering, SetWavelengthZone, kActs),
        PD_PLAIN(ILaserEngineering, SetWavelengthMeasures, kActs),
        PD_PLAIN(ILaserEngineering, GetLinearityZone, kActs),
        PD_PLAIN(ILaserEngineering, GetMonitorZone, kActs),
        PD_PLAIN(ILaserEngineering, GetMonitorMeasures, kActs),
        PD_PLAIN(ILaserEngineering, GetWavelengthZone, kActs),
        PD_PLAIN(ILaserEngineering, GetWavelengthMeasures, kActs),
        PD_PLAIN(ILaserEngineering, EnableNominalWavelengthLaser, kNotImplemented),
        PD_PLAIN(ILaserEngineering, EnableLaser, kActs),
        {"ILaserEngineering::SaveSourceLaserStruct",
         [](Faces& f) {
             // Two positions of the size the member takes. What they become in the command is
             // checked in the save test; here only the result and the fact of sending count.
             auto positions = ArrayOf<LONG>(VT_I4, {1, 2});
             SAFEARRAY* p = positions.Get();
             return f.laser->SaveSourceLaserStruct(&p, PortB_MultiMode);
         },
         kActs},
        PD_PLAIN(ILaserEngineering, RecallSourceLaserStruct, kActs),
        // IBatteryEngineering, IDirectCurrentEngineering
        PD_PLAIN(IBatteryEngineering, SetBatteryInformation, kRs232Only),
        PD_PLAIN(IBatteryEngineering, GetBatteryInformation, kRs232Only),
        PD_PLAIN(IBatteryEngineering, SetBatteryCaracteristicDischarge, kRs232Only),
        PD_PLAIN(IBatteryEngineering, GetBatteryCaracteristicDischarge, kRs232Only),
        PD_PLAIN(IBatteryEngineering, SetBatteryCaracteristicCharge, kRs232Only),
        PD_PLAIN(IBatteryEngineering, GetBatteryCaracteristicCharge, kRs232Only),
        PD_PLAIN(IBatteryEngineering, GetBatteryStatus, kRs232Only),
        PD_PLAIN(IBatteryEngineering, GetBatteryCapacity, kRs232Only),
        PD_PLAIN(IBatteryEngineering, GetBatteryInfo, kRs232Only),
        PD_PLAIN(IBatteryEngineering, GetDCStatus, kRs232Only),
        PD_PLAIN(IBatteryEngineering, GetDCInfo, kRs232Only),
        PD_PLAIN(IBatteryEngineering, SaveBatteryStruct, kRs232Only),
        PD_PLAIN(IDirectCurrentEngineering, put_CurrentConversionParameter, kRs232Only),
        PD_PLAIN(IDirectCurrentEngineering, get_CurrentConversionParameter, kRs232Only),
        PD_PLAIN(IDirectCurrentEngineering, put_VoltageConversionParameter, kRs232Only),
        PD_PLAIN(IDirectCurrentEngineering, get_VoltageConversionParameter, kRs232Only),
        PD_PLAIN(IDirectCurrentEngineering, SaveDirectCurrentStruct, kRs232Only),
        // IConfigurationEngineering
        PD_PLAIN(IConfigurationEngineering, put_DeviceSerialNumber, kActs),
        PD_PLAIN(IConfigurationEngineering, get_DeviceSerialNumber, kActs),
        PD_PLAIN(IConfigurationEngineering, put_AnalogPcbID, kActs),
        PD_PLAIN(IConfigurationEngineering, get_AnalogPcbID, kActs),
        PD_PLAIN(IConfigurationEngineering, put_FlashSizeTotal, kActs),
        PD_PLAIN(IConfigurationEngineering, get_FlashSizeTotal, kActs),
        PD_PLAIN(IConfigurationEngineering, put_FlashSizeUser, kActs),
        PD_PLAIN(IConfigurationEngineering, get_FlashSizeUser, kActs),
        PD_PLAIN(IConfigurationEngineering, put_RamSizeExternal, kActs),
        PD_PLAIN(IConfigurationEngineering, get_RamSizeExternal, kActs),
        PD_PLAIN(IConfigurationEngineering, put_RamSizeInternal, kActs),
        PD_PLAIN(IConfigurationEngineering, get_RamSizeInternal, kActs),
        PD_PLAIN(IConfigurationEngineering, put_OptionComUSB, kActs),
        PD_PLAIN(IConfigurationEngineering, get_OptionComUSB, kActs),
        PD_PLAIN(IConfigurationEngineering, put_OptionOpticalModem, kActs),
        PD_PLAIN(IConfigurationEngineering, get_OptionOpticalModem, kActs),
        PD_PLAIN(IConfigurationEngineering, get_OptionVFL, kActs),
        PD_PLAIN(IConfigurationEngineering, get_OptionPowerMeter, kActs),
        PD_PLAIN(IConfigurationEngineering, get_OptionTalkSet, kActs),
        PD_PLAIN(IConfigurationEngineering, put_OptionProbe, kActs),
        {"IConfigurationEngineering::put_OptionProbe(FALSE)",
         [](Faces& f) { return f.configuration->put_OptionProbe(VARIANT_FALSE); }, kNeedsNoModule},
        PD_PLAIN(IConfigurationEngineering, get_OptionProbe, kActs),
        PD_PLAIN(IConfigurationEngineering, get_OptionPort, kActs),
        {"IConfigurationEngineering::get_OptionPort(another port)",
         [](Faces& f) {
             // Port 0 is answered without asking the module, so the row expects S_OK in all four
             // modes, while the row above with the default port needs the link. The value written
             // to present is not checked.
             VARIANT_BOOL present = VARIANT_TRUE;
             return f.configuration->get_OptionPort(static_cast<EPortID>(0), &present);
         },
         kNeedsNoModule},
        PD_PLAIN(IConfigurationEngineering, put_RS232CommunicationRate, kActs),
        PD_PLAIN(IConfigurationEngineering, get_RS232CommunicationRate, kActs),
        PD_PLAIN(IConfigurationEngineering, put_OptionCrossBisweep, kActs),
        PD_PLAIN(IConfigurationEngineering, get_OptionCrossBisweep, kActs),
        PD_PLAIN(IConfigurationEngineering, put_OptionCd, kActs),
        PD_PLAIN(IConfigurationEngineering, get_OptionCd, kActs),
        PD_PLAIN(IConfigurationEngineering, put_NsID, kActs),
        PD_PLAIN(IConfigurationEngineering, get_NsID, kActs),
        PD_PLAIN(IConfigurationEngineering, SaveConfigurationStruct, kActs),
        PD_PLAIN(IConfigurationEngineering, put_DeviceSapNumber, kActs),
        PD_PLAIN(IConfigurationEngineering, get_DeviceSapNumber, kActs),
        // IPortEngineering, IEngineering::SystemShutDown above
        PD_PLAIN(IPortEngineering, put_OptionCd, kActs),
        PD_PLAIN(IPortEngineering, get_OptionCd, kActs),
        PD_PLAIN(IPortEngineering, put_FiberType, kSimulatorAnswers),
        PD_PLAIN(IPortEngineering, get_FiberType, kSimulatorAnswers),
        PD_PLAIN(IPortEngineering, put_OrlCalibrationState, kSimulatorAnswers),
        PD_PLAIN(IPortEngineering, get_OrlCalibrationState, kSimulatorAnswers),
        PD_PLAIN(IPortEngineering, SetOrlCalibrationDate, kActs),
        PD_PLAIN(IPortEngineering, GetOrlCalibrationDate, kActs),
        PD_PLAIN(IPortEngineering, put_PortOpticalCalibFixe, kActs),
        PD_PLAIN(IPortEngineering, get_PortOpticalCalibFixe, kActs),
        PD_PLAIN(IPortEngineering, SetPortOpticalCalibLimit, kActs),
        PD_PLAIN(IPortEngineering, GetPortOpticalCalibLimit, kActs),
        PD_PLAIN(IPortEngineering, put_PortOpticalCalibRange, kActs),
        PD_PLAIN(IPortEngineering, get_PortOpticalCalibRange, kActs),
        PD_PLAIN(IPortEngineering, put_ORLCoefficient, kActs),
        PD_PLAIN(IPortEngineering, get_ORLCoefficient, kActs),
        PD_PLAIN(IPortEngineering, SavePortEepromStruct, kActs),
        PD_PLAIN(IPortEngineering, ReadPortEepromStruct, kActs),
        PD_PLAIN(IPortEngineering, ResetPortToDefaultStruct, kActs),
        // ITimeEngineering, IDisplayEngineering, IProbeEngineering
        PD_PLAIN(ITimeEngineering, put_SystemTime, kSimulatorAnswers),
        PD_PLAIN(ITimeEngineering, get_SystemTime, kSimulatorAnswers),
        PD_PLAIN(ITimeEngineering, get_SystemTimeValidity, kSimulatorAnswers),
        PD_PLAIN(ITimeEngineering, get_SystemTimeOn, kSimulatorAnswers),
        PD_PLAIN(IDisplayEngineering, put_ActivateDisplay, kSimulatorAnswers),
        PD_PLAIN(IDisplayEngineering, get_ActivateDisplay, kSimulatorAnswers),
        PD_PLAIN(IDisplayEngineering, put_DisplayContrast, kSimulatorAnswers),
        PD_PLAIN(IDisplayEngineering, get_DisplayContrast, kSimulatorAnswers),
        PD_PLAIN(IDisplayEngineering, put_DisplayBrightness, kSimulatorAnswers),
        PD_PLAIN(IDisplayEngineering, get_DisplayBrightness, kSimulatorAnswers),
        PD_PLAIN(IProbeEngineering, put_ActivateProbe, kSimulatorAnswers),
        {"IProbeEngineering::put_ActivateProbe(FALSE)", [](Faces& f) { return f.probe->put_ActivateProbe(VARIANT_FALSE); },
         kSimulatorAnswers},
        PD_PLAIN(IProbeEngineering, get_ActivateProbe, kSimulatorAnswers),
        PD_PLAIN(IProbeEngineering, put_ProbeContrast, kSimulatorAnswers),
        PD_PLAIN(IProbeEngineering, get_ProbeContrast, kSimulatorAnswers),
        PD_PLAIN(IProbeEngineering, put_ProbeBrightness, kSimulatorAnswers),
        PD_PLAIN(IProbeEngineering, get_ProbeBrightness, kSimulatorAnswers),
        PD_PLAIN(IProbeEngineering, SaveProbeInfo, kSimulatorAnswers),
        // IIorEngineering
        PD_PLAIN(IIorEngineering, put_Label, kSimulatorAnswers),
        PD_PLAIN(IIorEngineering, get_Label, kSimulatorAnswers),
        PD_PLAIN(IIorEngineering, put_EquationType, kSimulatorAnswers),
        PD_PLAIN(IIorEngineering, get_EquationType, kSimulatorAnswers),
        PD_PLAIN(IIorEngineering, put_Parameter, kSimulatorAnswers),
        PD_PLAIN(IIorEngineering, get_Parameter, kSimulatorAnswers),
        PD_PLAIN(IIorEngineering, SaveIOR, kSimulatorAnswers),
    };
    return rows;
}

// Every member in the four modes: the result, and whether anything reached the module (its
// messages and register writes). Over RS-232 and USB the module answers every command.
TEST(EngineeringModes, EveryMemberInEveryMode) {
    // The rows run in table order on one connection per mode, so a value that one member sets can
    // still be there for the rows after it. Keep this in mind when rows are moved or added: a
    // row's outcome must not depend on what an earlier row left behind.
    Mta mta;
    // The order of the passes is free, because the expected outcome is found by the value of the
    // mode and not by the position in this list.
    for (Mode mode : {Mode::Simulator, Mode::Rs232, Mode::Usb, Mode::NotInitialised}) {
        SCOPED_TRACE(NameOf(mode));
        Connected connected(mode);
        // Without replies the getters would fail on an empty answer, and the test would show that
        // failure instead of the effect of the mode.
        AnswerEveryCommand(*connected.module);
        for (const MemberRow& row : Members()) {
            SCOPED_TRACE(row.name);
            // Cleared before each call, so that what is found afterwards belongs to this row
            // alone.
            connected.module->ClearLog();
            const HRESULT hr = row.call(connected.faces);
            // The numeric value of Mode is the index, so the enumerators must keep the order that
            // ByMode lists: RS-232 first, then USB, the simulator and not initialised. Reordering
            // either one would check the rows against the wrong column.
            const Outcome& expected = row.expected[static_cast<std::size_t>(mode)];
            EXPECT_EQ(hr, expected.hr);
            // Pauses do not count as sending. SaveProbeInfo shows this: in the simulator it logs a
            // pause of 500, yet its row expects that nothing was sent.
            EXPECT_EQ(!connected.Sent().empty(), expected.sends);
        }
    }
}

// What the members answer without a module: the simulator's fixed and random values, and the
// RS-232 family on a USB module.
TEST(EngineeringModes, TheSimulatorsAnswersAndTheRs232FamilyOnAUsbModule) {
    Mta mta;
    {
        Connected simulator(Mode::Simulator);
        Faces& f = simulator.faces;
        // The outputs start from 7, a value the simulator does not answer with here, so a member
        // that returned S_OK without writing would be noticed. The variable is set back to 7
        // before it is used again for the same reason.
        double value = 7;
        EXPECT_EQ(f.display->get_DisplayBrightness(&value), S_OK);
        EXPECT_EQ(value, -1.0);
        // Only the results are checked in this loop. The values of two of these members follow one
        // by one below.
        for (auto get : {Plain(&IDisplayEngineering::get_DisplayContrast), Plain(&IProbeEngineering::get_ProbeContrast),
                         Plain(&IProbeEngineering::get_ProbeBrightness)})
            EXPECT_EQ(get(f), S_OK);
        value = 7;
        EXPECT_EQ(f.display->get_DisplayContrast(&value), S_OK);
        EXPECT_EQ(value, 0.0);
        value = 7;
        EXPECT_EQ(f.probe->get_ProbeBrightness(&value), S_OK);
        EXPECT_EQ(value, 0.0);
        VARIANT_BOOL flag = 7;
        EXPECT_EQ(f.time->get_SystemTimeValidity(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        flag = 7;
        EXPECT_EQ(f.display->get_ActivateDisplay(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        flag = 7;
        EXPECT_EQ(f.probe->get_ActivateProbe(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        LONG seconds = 0;
        EXPECT_EQ(f.time->get_SystemTimeOn(&seconds), S_OK);
        EXPECT_EQ(seconds, 99);
        // The reference time is taken before the call, so the answer can only be slightly later.
        DATE now = 0, before = com::LocalNowAsDate();
        EXPECT_EQ(f.time->get_SystemTime(&now), S_OK);
        // A DATE counts days, so two seconds are 2 / 86400, about 0.000023. The margin covers the
        // time between the two clock readings and any rounding to whole seconds.
        EXPECT_LE(std::fabs(now - before), 2.0 / 86400) << "the computer's local time";

        com::Bstr label;
        EXPECT_EQ(f.ior->get_Label(3, &label), S_OK);
        EXPECT_EQ(label.ToUtf8(), "Simulator");
        INT n = 7;
        EXPECT_EQ(f.ior->get_EquationType(3, &n), S_OK);
        EXPECT_EQ(n, 0);
        value = 7;
        EXPECT_EQ(f.ior->get_Parameter(3, 1, &value), S_OK);
        EXPECT_EQ(value, 0.0);
        n = 7;
        EXPECT_EQ(f.port->get_FiberType(PortA_MonoMode, &n), S_OK);
        EXPECT_EQ(n, 0);
        flag = 7;
        EXPECT_EQ(f.port->get_OrlCalibrationState(PortB_MultiMode, &flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        // A port outside the member's range is refused in the simulator as well, so the simulated
        // answer comes after the check of the port.
        EXPECT_EQ(f.port->get_OrlCalibrationState(Port_VFL, &flag), probedrive::E_DATA_NOT_VALID);
        // This member has no simulated answer, unlike the two port members above, so it goes to
        // the missing link and fails with E_POINTER. The pair of optical calibration members below
        // shows the same contrast.
        EXPECT_EQ(f.port->get_PortOpticalCalibFixe(PortA_MonoMode, &n), E_POINTER);
        n = 7;
        EXPECT_EQ(f.engineering->get_ReOpticalCalibWave(&n), S_OK);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(f.engineering->get_ReOpticalCalibFixe(&n), E_POINTER);

        // Address 4 has an answer of its own, 0xABC. The addresses on either side of the rule, 5
        // and the negative -1, both give 0x123, which shows that the address is not range-checked
        // here.
        const std::pair<LONG, LONG> ports[] = {{5, 0x123}, {4, 0xABC}, {-1, 0x123}};
        for (const auto& [address, answer] : ports) {
            LONG read = 0;
            EXPECT_EQ(f.engineering->get_ReadDspPortIO(16, address, &read), S_OK);
            EXPECT_EQ(read, answer) << address;
        }
        com::SafeArray generators;
        EXPECT_EQ(f.laser->get_CurrentGeneratorList(PortA_MonoMode, &generators), S_OK);
        // An empty list is a success with an array of no elements, not a failure.
        EXPECT_EQ(ElementsOf<LONG>(generators.Get()).second.size(), 0u);

        // The calibration flags keep their answers: FALSE and S_OK, the inner failure's error
        // information posted.
        flag = 7;
        EXPECT_EQ(f.engineering->get_OffsetAndGainCalibrationState(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        // The setter reports success although the simulator has nothing to switch, in line with
        // the getter above.
        EXPECT_EQ(f.engineering->put_TemperatureOffsetCompensationState(VARIANT_TRUE), S_OK);
        // The scale cannot be switched; the simulated reading is the answer.
        double power = -1;
        // The simulated power is random, so only its range can be checked. Starting from -1,
        // outside that range, also shows that the value was written.
        EXPECT_EQ(f.engineering->MeasureOn1Scale(3, &power), S_OK);
        EXPECT_TRUE(power >= 0.0 && power <= 0.0015) << power;

        // The values are drawn at random, and a single draw could miss a wrong limit; fifty draws
        // make that less likely. The outputs are declared inside the loop, so each draw starts
        // again from -1, which lies outside the accepted ranges and gives away an output left
        // unwritten.
        for (int draw = 0; draw < 50; ++draw) {
            double temperature = -1, a = -1, b = -1;
            INT s1 = -1, s2 = -1;
            EXPECT_EQ(f.engineering->get_InternalTemperature(&temperature), S_OK);
            EXPECT_TRUE(temperature >= 0.0 && temperature <= 10.0) << temperature;
            EXPECT_EQ(f.battery->GetBatteryStatus(&s1, &s2), S_OK);
            // Both status values are whole numbers from 0 to 8 with the two ends included.
            EXPECT_TRUE(s1 >= 0 && s1 <= 8 && s2 >= 0 && s2 <= 8) << s1 << " " << s2;
            EXPECT_EQ(f.battery->GetBatteryCapacity(&a, &b), S_OK);
            // rand()'s largest draw times the factor rounds to the range's end in single
            // precision: 1 and 15 are reachable.
            EXPECT_TRUE(a >= 0.0 && a <= 1.0 && b >= 0.0 && b <= 1.0) << a << " " << b;
            EXPECT_EQ(f.battery->GetBatteryInfo(1, &a, &b), S_OK);
            EXPECT_TRUE(a >= 0.0 && a <= 15.0 && b >= 0.0 && b <= 15.0) << a << " " << b;
            EXPECT_EQ(f.battery->GetDCInfo(&a, &b), S_OK);
            EXPECT_TRUE(a >= 0.0 && a <= 15.0 && b >= 0.0 && b <= 15.0) << a << " " << b;
        }
        // Checked once at the end, it covers all the calls made in this block: neither the answers
        // nor the failures touched the module.
        EXPECT_EQ(simulator.Sent(), std::vector<std::string>{});
    }
    {
        Connected usb(Mode::Usb);
        Faces& f = usb.faces;
        // On a USB module the RS-232 family returns S_OK and leaves its outputs alone, so the
        // starting value of 7 must still be there after the calls.
        double a = 7, b = 7, c = 7, d = 7, e = 7;
        INT type = 7, s1 = 7, s2 = 7;
        EXPECT_EQ(f.battery->GetBatteryInformation(&type, &a, &b, &c, &d, &e), S_OK);
        EXPECT_EQ(f.battery->GetBatteryStatus(&s1, &s2), S_OK);
        EXPECT_EQ(f.battery->GetDCInfo(&a, &b), S_OK);
        EXPECT_EQ(f.current->get_CurrentConversionParameter(&c), S_OK);
        // Three integers still at 7 add up to 21, and the five doubles below to 35. One sum
        // replaces several checks; if it fails, print the values one by one to find the member
        // that wrote.
        EXPECT_EQ(type + s1 + s2, 21);
        EXPECT_EQ(a + b + c + d + e, 35.0) << "outputs untouched";
        // GetDCStatus is the exception among the members called here: it does write on a USB
        // module, and the answer is TRUE. The variable starts as FALSE so that the change can be
        // seen.
        VARIANT_BOOL plugged = VARIANT_FALSE;
        EXPECT_EQ(f.battery->GetDCStatus(&plugged), S_OK);
        EXPECT_EQ(plugged, VARIANT_TRUE);
        EXPECT_EQ(usb.Sent(), std::vector<std::string>{});
    }
}

TEST(EngineeringModes, TheSensorSelectionAndItsScaleCount) {
    Mta mta;
    // The driver is never initialised in this test, which shows that the selection and the scale
    // count are kept without an instrument.
    Driver driver;
    auto engineering = driver.As<IEngineering>();
    // Started from values that differ from the expected defaults, so the check below fails if the
    // member does not write them.
    ESensorType type = SensorMonitor;
    EFiberMode mode = MultiMode;
    ASSERT_EQ(engineering->SelectedSensor(&type, &mode), S_OK);
    EXPECT_EQ(type, SensorPowerMeter);
    EXPECT_EQ(mode, SingleMode) << "before any selection";
    // The count depends on the sensor type and not on the fibre mode: 3 for the detector and 1 for
    // the monitor in both modes. A type outside the enumeration, here 7, is stored as given and
    // has the 6 scales of the power meter.
    const struct {
        ESensorType type;
        EFiberMode mode;
        INT scales;
    } cases[] = {
        {SensorPowerMeter, MultiMode, 6}, {SensorDetector, SingleMode, 3}, {SensorDetector, MultiMode, 3},
        {SensorMonitor, SingleMode, 1},   {SensorMonitor, MultiMode, 1},   {static_cast<ESensorType>(7), MultiMode, 6},
    };
    // One driver serves all cases, so each selection must fully replace the one before it, in type
    // as well as in mode.
    for (const auto& c : cases) {
        ASSERT_EQ(engineering->SelectSensor(c.type, c.mode), S_OK);
        INT scales = 0;
        EXPECT_EQ(engineering->get_ReElecScaleNumber(&scales), S_OK);
        EXPECT_EQ(scales, c.scales) << c.type << " " << c.mode;
        EXPECT_EQ(engineering->SelectedSensor(&type, &mode), S_OK);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(mode, c.mode);
    }
}

// A save writes the EEPROM lock, sends its command, then pauses, still holding the lock; in the
// simulator what the member's family says.
TEST(EngineeringSaves, LockThenCommandThenPause) {
    Mta mta;
    // Each case gives the full log expected over RS-232 and then the result and log in the
    // simulator. A log that ends with the command means that the save has no pause, as with
    // WrEepromStruct, EepromDefaultStruct, SavePortEepromStruct and ResetPortToDefaultStruct.
    const struct {
        const char* name;
        Call call;
        // Register writes, commands and pauses stand in one list, so comparing it checks their
        // order as well as their content. The lock must come first and the pause last.
        std::vector<std::string> log;
        // E_POINTER for the members that go straight to the missing link, S_OK for the families
        // that answer in the simulator.
        HRESULT simulator;
        // Empty for all cases but SaveProbeInfo, which still pauses in the simulator, for 500 and
        // not 1000.
        std::vector<std::string> simulatorLog;
    } cases[] = {
        {"SaveIOR", [](Faces& f) { return f.ior->SaveIOR(1); }, {"register 20=01", "FF FB A6 01", "pause 1000"}, S_OK, {}},
        {"SaveConfigurationStruct", [](Faces& f) { return f.configuration->SaveConfigurationStruct(); },
         {"register 20=01", "FF E4", "pause 5000"}, E_POINTER, {}},
        {"SaveSourceLaserStruct", [](Faces& f) {
             // Position n is bit n - 1 of a word sent low byte first: positions 1 and 3 give 1 + 4
             // = 5, the bytes 05 00 at the end of the command. The word before it, 04 00, changes
             // with the port.
             auto positions = ArrayOf<LONG>(VT_I4, {1, 3});
             SAFEARRAY* p = positions.Get();
             return f.laser->SaveSourceLaserStruct(&p, PortA_MonoMode);
         },
         {"register 20=01", "FF FB 7A 04 00 05 00", "pause 5000"}, E_POINTER, {}},
        {"SaveSourceLaserStructSetsEachPositionOnceAndOnly1To16", [](Faces& f) {
             // The expected mask is 05 80, the word 0x8005. Position 3 sets bit 2 once although it
             // is listed twice, and 16 sets bit 15. Bit 0 agrees with 65537, whose low 16 bits are
             // 1. The entries 0 and 17 leave no bit of their own.
             auto positions = ArrayOf<LONG>(VT_I4, {0, 17, 3, 3, 16, 65537}, 4);
             SAFEARRAY* p = positions.Get();
             return f.laser->SaveSourceLaserStruct(&p, PortB_MultiMode);
         },
         {"register 20=01", "FF FB 7A 20 00 05 80", "pause 5000"}, E_POINTER, {}},
        {"SaveSourceLaserStructOfNoPositions", [](Faces& f) {
             // An empty array is valid, unlike a null one. The mask is then 0, and the lock, the
             // command and the pause all still happen.
             auto positions = ArrayOf<LONG>(VT_I4, {});
             SAFEARRAY* p = positions.Get();
             return f.laser->SaveSourceLaserStruct(&p, Port_VFL);
         },
         {"register 20=01", "FF FB 7A 00 01 00 00", "pause 5000"}, E_POINTER, {}},
        {"FormatEepromDrive", [](Faces& f) {
             // The texts go out as single-byte characters, each ended by a zero: 41 00 for A and
             // 44 41 54 41 00 for DATA, followed by a closing 01.
             return f.engineering->FormatEepromDrive(com::Bstr(u"A").Get(), com::Bstr(u"DATA").Get());
         },
         {"register 20=01", "FF 31 41 00 44 41 54 41 00 01", "pause 8000"}, E_POINTER, {}},
        {"WrEepromStruct", [](Faces& f) { return f.engineering->WrEepromStruct(); }, {"register 20=01", "FF A3 02 00"},
         E_POINTER, {}},
        {"EepromDefaultStruct", [](Faces& f) { return f.engineering->EepromDefaultStruct(); },
         {"register 20=01", "FF A5 02 00"}, E_POINTER, {}},
        {"SavePortEepromStruct", [](Faces& f) { return f.port->SavePortEepromStruct(PortA_MonoMode); },
         {"register 20=01", "FF 64 01 00"}, E_POINTER, {}},
        {"ResetPortToDefaultStruct", [](Faces& f) { return f.port->ResetPortToDefaultStruct(PortB_MultiMode); },
         {"register 20=01", "FF 66 02 00"}, E_POINTER, {}},
        {"SaveBatteryStruct", [](Faces& f) { return f.battery->SaveBatteryStruct(); },
         {"register 20=01", "FF FB 9A", "pause 1000"}, S_OK, {}},
        {"SaveDirectCurrentStruct", [](Faces& f) { return f.current->SaveDirectCurrentStruct(); },
         {"register 20=01", "FF FB 9B", "pause 1000"}, S_OK, {}},
        {"SaveProbeInfo", [](Faces& f) { return f.probe->SaveProbeInfo(); }, {"register 20=01", "FF FB B0", "pause 1000"},
         S_OK, {"pause 500"}},
        {"put_OptionProbeSavesTheProbeAndSendsNoValue", [](Faces& f) { return f.configuration->put_OptionProbe(1); },
         {"register 20=01", "FF FB B0", "pause 1000"}, E_POINTER, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh connections, so the log holds this call alone and no earlier save
        // can have left the lock written.
        Connected module(Mode::Rs232);
        EXPECT_EQ(c.call(module.faces), S_OK);
        EXPECT_EQ(module.module->Log(), c.log);
        Connected simulator(Mode::Simulator);
        EXPECT_EQ(c.call(simulator.faces), c.simulator);
        // Comparing the simulator's log in full also shows that the lock register is not written
        // there, even for the saves that return S_OK.
        EXPECT_EQ(simulator.module->Log(), c.simulatorLog);
    }
}

TEST(EngineeringSaves, AFailedSaveCommandIsTheResultAndSkipsThePause) {
    Mta mta;
    Connected connected(Mode::Rs232);
    // Only the save command is made to fail; the lock written before it goes through as usual.
    connected.module->On({0xFF, 0xE4}, [](const Bytes&) { return Reply{{}, LINK_E_CRC}; });
    EXPECT_EQ(connected.faces.configuration->SaveConfigurationStruct(), LINK_E_CRC);
    // The missing third entry is the point: after a success the log would end with a pause of
    // 5000, but a failed command has nothing to wait for.
    EXPECT_EQ(connected.module->Log(), (std::vector<std::string>{"register 20=01", "FF E4"}));
}

// The calibration structure's save gets 12 s on the line, and the link's time-out is as it was
// afterwards, also after a failed save.
TEST(EngineeringSaves, TheEepromSaveHasTwelveSecondsAndGivesThemBack) {
    Mta mta;
    Connected connected(Mode::Usb);
    auto& engineering = connected.faces.engineering;
    EXPECT_EQ(engineering->WrEepromStruct(), S_OK);
    // An ordinary command sent after the save shows which time-out is in force by then. Without it
    // the list would hold only the 12000 of the save.
    EXPECT_EQ(engineering->put_WrUnit(1), S_OK);
    // One entry for each command in the order sent: the save with 12000 ms, then the ordinary
    // command back at 1000 ms.
    EXPECT_EQ(connected.module->Timeouts(), (std::vector<ULONG>{12000, 1000}));
    connected.module->ClearLog();
    // The second half repeats the sequence with a save that times out, because restoring only
    // after a success would leave the link at 12 s for the commands that follow.
    connected.module->On({0xFF, 0xA3}, [](const Bytes&) { return Reply{{}, LINK_E_TIMEOUT}; });
    EXPECT_EQ(engineering->WrEepromStruct(), LINK_E_TIMEOUT);
    EXPECT_EQ(engineering->put_WrUnit(1), S_OK);
    EXPECT_EQ(connected.module->Timeouts(), (std::vector<ULONG>{12000, 1000}));
    // The instrument's own setting is still 0, so the 12 s were not left behind in it.
    EXPECT_EQ(connected.driver.Context().CurrentInstrument()->GetTimeout(), 0u);
}

// Outside the simulator the measurement on one scale is the switch to the scale, then the
// selected sensor's power reading at 1550 nm, and the first failure is its result.
TEST(EngineeringSaves, MeasureOnOneScaleSwitchesThenReadsAsReadPowerDoes) {
    Mta mta;
    // Two connections with the same replies: one measures on a scale, the other makes only the
    // plain power reading. What the first does beyond the second must be the scale switch alone.
    Connected measured(Mode::Rs232), reference(Mode::Rs232);
    AnswerEveryCommand(*measured.module);
    AnswerEveryCommand(*reference.module);
    // The two start from different values, so if neither member wrote its output, the comparison
    // below would fail rather than pass by chance.
    double power = -1, expected = -2;
    const HRESULT hr = measured.faces.engineering->MeasureOn1Scale(3, &power);
    const HRESULT readHr = reference.faces.engineering->get_ReadPower(1.55e-6, &expected);
    // The results are compared with each other and not with S_OK, so the test ties the two members
    // together whatever the scripted replies lead to.
    EXPECT_EQ(hr, readHr);
    // On failure the outputs hold only their starting values, which differ on purpose, so they are
    // compared after a success alone.
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(power, expected);
    }
    std::vector<std::string> log = measured.module->Log();
    // Must stop the test here, because front() and erase() on an empty vector are undefined.
    ASSERT_FALSE(log.empty());
    // The last byte, 03, is the scale that was asked for.
    EXPECT_EQ(log.front(), "FF 82 02 00 03");
    // With the switch taken off, the rest must equal the log of the plain reading, command for
    // command.
    log.erase(log.begin());
    EXPECT_EQ(log, reference.module->Log());

    Connected failing(Mode::Rs232);
    failing.module->On({0xFF, 0x82}, [](const Bytes&) { return Reply{{}, LINK_E_CRC}; });
    EXPECT_EQ(failing.faces.engineering->MeasureOn1Scale(3, &power), LINK_E_CRC);
    // The log ends with the failed switch: no power reading follows on a scale that was not set.
    EXPECT_EQ(failing.module->Log(), (std::vector<std::string>{"FF 82 02 00 03"}));
}

// Arguments that cannot be sent as they are: nothing reaches the module.
TEST(EngineeringArguments, RefusedBeforeAnythingIsSent) {
    Mta mta;
    // Nine elements by one: the total is that of a valid table, so the second dimension is the
    // reason for the refusal and not the length.
    const auto twoDimensions = [] {
        SAFEARRAYBOUND bounds[2] = {{9, 0}, {1, 0}};
        return com::SafeArray::Attach(SafeArrayCreate(VT_I4, 2, bounds));
    };
    // Builds a call from two arrays, so that a case can spoil one of them and leave the other
    // valid. The arrays are held by shared pointers because a std::function must be copyable,
    // while the arrays are moved in; the copies then share the same two arrays.
    const auto digitTable = [](com::SafeArray digits, com::SafeArray starts, INT unit = 0) {
        return [d = std::make_shared<com::SafeArray>(std::move(digits)), s = std::make_shared<com::SafeArray>(std::move(starts)),
                unit](Faces& f) {
            SAFEARRAY* dp = d->Get();
            SAFEARRAY* sp = s->Get();
            return f.engineering->SetAutoDigitTable(unit, &dp, &sp);
        };
    };
    // A valid digits array for the cases in which the range starts are at fault.
    const auto nines = [] { return ArrayOf<LONG>(VT_I4, std::vector<LONG>(9, 1)); };
    // With n = 9 a valid partner for wrong digits; other lengths match a short digits array or are
    // themselves the error.
    const auto starts = [](std::size_t n) { return ArrayOf<double>(VT_R8, std::vector<double>(n, 0.5)); };
    // The dates lean on the range of an automation DATE, which counts days from 30 December 1899
    // and runs from the year 100 (-657434) to the end of 9999 (2958465). So 3e6 lies above it and
    // -1e6 below it, while 40000 is a valid day. Pairs of dates have one bad and one good date,
    // which shows that each is checked.
    const struct {
        const char* name;
        Call call;
        HRESULT hr;
    } cases[] = {
        {"ADigitTableWithoutItsArray", [](Faces& f) {
             // A valid pointer to a null array; the next case passes null pointers instead. Both
             // give E_POINTER, while an array of the wrong shape or type gives E_INVALIDARG.
             SAFEARRAY* none = nullptr;
             return f.engineering->SetAutoDigitTable(0, &none, &none);
         }, E_POINTER},
        {"ADigitTableWithANullPointer", [](Faces& f) { return f.engineering->SetAutoDigitTable(0, nullptr, nullptr); }, E_POINTER},
        {"DigitsOfTwoDimensions", digitTable(twoDimensions(), starts(9)), E_INVALIDARG},
        {"DigitsOfEightBytes", digitTable(ArrayOf<double>(VT_R8, std::vector<double>(9, 1)), starts(9)), E_INVALIDARG},
        {"RangeStartsOfFourBytes", digitTable(nines(), ArrayOf<float>(VT_R4, std::vector<float>(9, 0.5f))), E_INVALIDARG},
        {"EightDbmRanges", digitTable(ArrayOf<LONG>(VT_I4, std::vector<LONG>(8, 1)), starts(8)), E_INVALIDARG},
        {"EightDbmRangeStarts", digitTable(nines(), starts(8)), E_INVALIDARG},
        {"FiveWattRanges", digitTable(ArrayOf<LONG>(VT_I4, std::vector<LONG>(5, 1)), starts(5), 1), E_INVALIDARG},
        {"I2CBytesWithoutTheirArray", [](Faces& f) {
             return f.engineering->CommunicateI2CChannelWrite(com::Bstr(u"A").Get(), nullptr);
         }, E_POINTER},
        {"I2CBytesOfTwoBytes", [](Faces& f) {
             // Two-byte elements are refused and not narrowed to bytes, although the values 1 and
             // 2 would fit.
             auto words = ArrayOf<std::int16_t>(VT_I2, {1, 2});
             SAFEARRAY* w = words.Get();
             return f.engineering->CommunicateI2CChannelWrite(com::Bstr(u"A").Get(), &w);
         }, E_INVALIDARG},
        {"LaserPositionsOfEightBytesWriteNoLock", [](Faces& f) {
             // The values are whole numbers that would be valid positions, so only the element
             // type is wrong. The check has to come before the EEPROM lock, or the log would hold
             // the register write.
             auto positions = ArrayOf<double>(VT_R8, {1, 3});
             SAFEARRAY* p = positions.Get();
             return f.laser->SaveSourceLaserStruct(&p, PortA_MonoMode);
         }, E_INVALIDARG},
        {"LaserPositionsWithoutTheirArray", [](Faces& f) {
             SAFEARRAY* none = nullptr;
             return f.laser->SaveSourceLaserStruct(&none, PortA_MonoMode);
         }, E_POINTER},
        {"ADateThatIsNotANumber", [](Faces& f) { return f.engineering->WrDateElecCalib(std::nan(""), 40000); }, E_INVALIDARG},
        {"ANextDateBeyondTheYear9999", [](Faces& f) { return f.engineering->WrOpticalCalibDate(40000, 3e6); }, E_INVALIDARG},
        {"AClockBeforeTheYear100", [](Faces& f) { return f.time->put_SystemTime(-1e6); }, E_INVALIDARG},
        {"ALaserDateThatIsInfinite", [](Faces& f) {
             // The first date is valid and the second infinite. An infinity passes a test for NaN
             // alone, so it needs the range check.
             return f.laser->SetLaserCalibrationDate(1, 40000, std::numeric_limits<double>::infinity());
         }, E_INVALIDARG},
        {"APortDate", [](Faces& f) { return f.port->SetOrlCalibrationDate(PortA_MonoMode, 1e300, 40000); }, E_INVALIDARG},
        {"ATextLongerThanTheFrame", [](Faces& f) {
             // The text is refused as a whole; it is not cut to the length that would fit.
             return f.configuration->put_DeviceSerialNumber(com::Bstr(std::u16string(998, u'S')).Get());
         }, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connected connected(Mode::Rs232);
        EXPECT_EQ(c.call(connected.faces), c.hr);
        // The full log is compared, so a lock write or a pause before the refusal would fail the
        // test just as a command would.
        EXPECT_EQ(connected.module->Log(), std::vector<std::string>{});
    }
}

// The slots of the member table's rows are those of the type library (under the Itanium C++
// ABI a pointer to a virtual member holds 1 + its offset in the table).
template <class M>
std::size_t SlotOf(M member) {
    // A pointer to a member function is two words in this ABI: the function pointer or coded table
    // offset, then the adjustment of the object pointer. Only the first is needed. The member must
    // be virtual, since for another one that word is a code address and the result has no meaning.
    struct {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    // Stops the build where member pointers have another size, instead of copying the wrong bytes.
    static_assert(sizeof(M) == sizeof(representation));
    // Copied byte by byte because the language has no cast from a member pointer to an integer.
    std::memcpy(&representation, &member, sizeof representation);
    // The offset is in bytes and a slot is one pointer wide: with 8-byte pointers a stored 25
    // means the offset 24 and so slot 3. Slots count from 0 and include those of the base
    // interfaces.
    return (representation.pointer - 1) / sizeof(void*);
}

TEST(EngineeringTable, EachRowsSlotIsItsMembersSlot) {
    // The slot as the table states it beside the slot the compiler gave the member.
    struct Row {
        const char* name;
        std::size_t slot;
        std::size_t actual;
    };
    using probedrive::Probedrive;
// Turns each line of the table into a Row; the comma at the end belongs to the macro, and further
// columns are swallowed by the dots. Lines that name the class Probedrive itself use the stated
// slot on both sides, so they are counted but not checked. Their SlotOf call must still compile,
// because both branches of the conditional are built.
#define PD_MEMBER(iface, slot, member, ...) \
    {#iface "::" #member, slot, std::is_same_v<iface, Probedrive> ? std::size_t{slot} : SlotOf(&iface::member)},
// The table also holds PD_SHAPE lines, which carry nothing for this test and must expand to
// nothing inside the list.
#define PD_SHAPE(...)
    const Row rows[] = {
#include "engineering_members.inc"
    };
#undef PD_MEMBER
#undef PD_SHAPE
    // Guards against a table that shrinks or expands to few rows, with which the loop below would
    // pass while checking little. Lower the number only when members are really taken out.
    EXPECT_GT(std::size(rows), 180u);
    // EXPECT and not ASSERT, so one run names all the rows that are out of place; a member
    // inserted in an interface shifts the ones after it too.
    for (const Row& row : rows) EXPECT_EQ(row.actual, row.slot) << row.name;
}

}  // namespace
