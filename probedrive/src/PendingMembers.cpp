// The members of the measurement, Bisweep and engineering faces whose work is not built yet:
// they answer E_NOTIMPL and do nothing. (The engineering members that answer by the
// initialisation mode, the configuration's serial number and the access level are in
// EngineeringMembers.cpp.)
#include "Probedrive.h"

namespace probedrive {

// IEngineering
HRESULT Probedrive::WriteDspPortIO(INT, LONG, LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReadDspPortIO(INT, LONG, LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::WriteCpldPortIO(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrUnit(INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReUnit(INT*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrElecScale(INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReElecScale(INT*) { return E_NOTIMPL; }
HRESULT Probedrive::WrElecConstant(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReElecConstant(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OffsetAndGainCalibrationState(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OffsetAndGainCalibrationState(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_TemperatureOffsetCompensationState(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_TemperatureOffsetCompensationState(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::WrDateElecCalib(DATE, DATE) { return E_NOTIMPL; }
HRESULT Probedrive::ReDateElecCalib(DATE*, DATE*) { return E_NOTIMPL; }
HRESULT Probedrive::WrElecOffsetE(INT, LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReElecOffsetE(INT, LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrNumbAvgFPGA(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReNbAvgFPGA(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::WrBoundScale(INT, INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::ReBoundScale(INT, INT*, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::WrHyste(INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReHyste(INT, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::WrK2K(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReK2K(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::WrElecOffsetL(INT, LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReElecOffsetL(INT, LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::WrElecCfg2Scales(INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::Re2Scales(double*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::MeasureOn1Scale(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::SelectSensor(ESensorType, EFiberMode) { return E_NOTIMPL; }
HRESULT Probedrive::SelectedSensor(ESensorType*, EFiberMode*) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReElecScaleNumber(INT*) { return E_NOTIMPL; }
HRESULT Probedrive::WrEepromStruct() { return E_NOTIMPL; }
HRESULT Probedrive::EepromDefaultStruct() { return E_NOTIMPL; }
HRESULT Probedrive::ReEepromStruct() { return E_NOTIMPL; }
HRESULT Probedrive::put_TemperatureOffsetCompensationEnabled(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_TemperatureOffsetCompensationEnabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_ThermalConstant(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ThermalConstant(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_TemperatureOffsetCompensation(double) { return E_NOTIMPL; }
HRESULT Probedrive::get_TemperatureOffsetCompensation(double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_TemperatureOffsetCompensationDate(DATE) { return E_NOTIMPL; }
HRESULT Probedrive::get_TemperatureOffsetCompensationDate(DATE*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrOpticalCalibBool(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReOpticalCalibBool(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::WrOpticalCalibDate(DATE, DATE) { return E_NOTIMPL; }
HRESULT Probedrive::ReOpticalCalibDate(DATE*, DATE*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrOpticalCalibDType(INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReOpticalCalibDType(INT*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrOpticalCalibMin(double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReOpticalCalibMin(double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrOpticalCalibMax(double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReOpticalCalibMax(double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrOpticalCalibAW(double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReOpticalCalibAW(double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrOpticalCalibWave(INT) { return E_NOTIMPL; }
HRESULT Probedrive::WrOpticalCalibExact(INT, double, double) { return E_NOTIMPL; }
HRESULT Probedrive::ReOpticalCalibExact(INT, double*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrOpticalCalibFixe(INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReOpticalCalibFixe(INT*) { return E_NOTIMPL; }
HRESULT Probedrive::WrOpticalCalibLimit(double, double) { return E_NOTIMPL; }
HRESULT Probedrive::ReOpticalCalibLimit(double*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrOpticalCalibRange(double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReOpticalCalibRange(double*) { return E_NOTIMPL; }
HRESULT Probedrive::WrOpticalCalibConst(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReOpticalCalibConst(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::SetAutoDigitTable(INT, SAFEARRAY**, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrPowerOption(INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_RePowerOption(INT*) { return E_NOTIMPL; }
HRESULT Probedrive::put_NoiseRatio3Sigma(INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_NoiseRatio3Sigma(INT, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::FormatEepromDrive(BSTR, BSTR) { return E_NOTIMPL; }
HRESULT Probedrive::EepromLock(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::SystemShutDown() { return E_NOTIMPL; }
HRESULT Probedrive::put_OpticalCalibExactCorr(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_OpticalCalibExactCorr(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::CommunicateI2CChanel(BSTR, LONG) { return E_NOTIMPL; }
HRESULT Probedrive::CommunicateI2CChannelWrite(BSTR, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT Probedrive::get_ThresholdDetect(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_ThresholdDetect(LONG) { return E_NOTIMPL; }

// ILaserEngineering
HRESULT Probedrive::put_LaserCalibrateState(INT, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_LaserCalibrateState(INT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::SetLaserCalibrationDate(INT, DATE, DATE) { return E_NOTIMPL; }
HRESULT Probedrive::GetLaserCalibrationDate(INT, DATE*, DATE*) { return E_NOTIMPL; }
HRESULT Probedrive::put_LaserType(INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_LaserType(INT, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::put_LaserWavelengthNominal(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_LaserWavelengthNominal(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_LaserPowerNominal(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_LaserPowerNominal(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_LaserSpectrumWidth(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_LaserSpectrumWidth(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_LaserWavelengthReal(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_LaserWavelengthReal(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::SetTemperatureDrift(INT, double, double) { return E_NOTIMPL; }
HRESULT Probedrive::GetTemperatureDrift(INT, double*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_PowerAdjustment(INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_PowerAdjustment(INT, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::put_LaserModulationOffset(INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_LaserModulationOffset(INT, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::put_LaserModulationAmplitude(INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_LaserModulationAmplitude(INT, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OrlMesurementWithMandrel(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_OrlMesurementWithMandrel(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OrlMesurementWithPatchCord(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_OrlMesurementWithPatchCord(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_TargetPowerOnMonitor(INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_TargetPowerOnMonitor(INT, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::put_LaserMode(INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_LaserMode(INT, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::get_CurrentGeneratorList(EPortID, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT Probedrive::SetLinearityZone(INT, INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::SetMonitorZone(INT, INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::SetMonitorMeasures(INT, INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::SetWavelengthZone(INT, INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::SetWavelengthMeasures(INT, double, double, double) { return E_NOTIMPL; }
HRESULT Probedrive::GetLinearityZone(INT, INT*, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::GetMonitorZone(INT, INT*, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::GetMonitorMeasures(INT, INT*, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::GetWavelengthZone(INT, INT*, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::GetWavelengthMeasures(INT, double*, double*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::EnableNominalWavelengthLaser(double, VARIANT_BOOL, INT) { return E_NOTIMPL; }
HRESULT Probedrive::EnableLaser(INT, VARIANT_BOOL, INT) { return E_NOTIMPL; }
HRESULT Probedrive::SaveSourceLaserStruct(SAFEARRAY**, EPortID) { return E_NOTIMPL; }
HRESULT Probedrive::RecallSourceLaserStruct(EPortID) { return E_NOTIMPL; }

// IConfigurationEngineering
HRESULT Probedrive::put_DeviceSerialNumber(BSTR) { return E_NOTIMPL; }
HRESULT Probedrive::put_AnalogPcbID(BSTR) { return E_NOTIMPL; }
HRESULT Probedrive::get_AnalogPcbID(BSTR*) { return E_NOTIMPL; }
HRESULT Probedrive::put_FlashSizeTotal(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_FlashSizeTotal(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_FlashSizeUser(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_FlashSizeUser(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_RamSizeExternal(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_RamSizeExternal(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_RamSizeInternal(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_RamSizeInternal(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OptionComUSB(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionComUSB(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OptionOpticalModem(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionOpticalModem(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionVFL(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionPowerMeter(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionTalkSet(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OptionProbe(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionProbe(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionPort(EPortID, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_RS232CommunicationRate(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_RS232CommunicationRate(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OptionCrossBisweep(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionCrossBisweep(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_NsID(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_NsID(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::SaveConfigurationStruct() { return E_NOTIMPL; }
HRESULT Probedrive::put_DeviceSapNumber(BSTR) { return E_NOTIMPL; }
HRESULT Probedrive::get_DeviceSapNumber(BSTR*) { return E_NOTIMPL; }

// IPortEngineering
HRESULT Probedrive::put_OptionCd(EPortID, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionCd(EPortID, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::SetOrlCalibrationDate(EPortID, DATE, DATE) { return E_NOTIMPL; }
HRESULT Probedrive::GetOrlCalibrationDate(EPortID, DATE*, DATE*) { return E_NOTIMPL; }
HRESULT Probedrive::put_PortOpticalCalibFixe(EPortID, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_PortOpticalCalibFixe(EPortID, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::SetPortOpticalCalibLimit(EPortID, double, double) { return E_NOTIMPL; }
HRESULT Probedrive::GetPortOpticalCalibLimit(EPortID, double*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_PortOpticalCalibRange(EPortID, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_PortOpticalCalibRange(EPortID, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_ORLCoefficient(EPortID, INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ORLCoefficient(EPortID, INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::SavePortEepromStruct(EPortID) { return E_NOTIMPL; }
HRESULT Probedrive::ReadPortEepromStruct(EPortID) { return E_NOTIMPL; }
HRESULT Probedrive::ResetPortToDefaultStruct(EPortID) { return E_NOTIMPL; }

}  // namespace probedrive
