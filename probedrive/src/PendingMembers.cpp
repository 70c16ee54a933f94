// The members of the measurement, Bisweep and engineering faces whose work is not built yet:
// they answer E_NOTIMPL and do nothing. (The engineering members that answer by the
// initialisation mode, the configuration's serial number and the access level are in
// EngineeringMembers.cpp.)
#include "Probedrive.h"

namespace probedrive {

// E_NOTIMPL is a failure code, so SUCCEEDED(hr) is false and the caller's double keeps the value
// it had before the call. A null pointer gets the same answer, whereas GetNumber and the other
// getters in Probedrive.cpp test for null first and answer E_POINTER.
HRESULT Probedrive::Orl_TakeReference(double*) { return E_NOTIMPL; }
// The prefix is needed because PowerMeter_get_wavelength takes the same double*, and one class
// cannot hold two members with the same name and parameter list.
HRESULT Probedrive::Orl_get_wavelength(double*) { return E_NOTIMPL; }
HRESULT Probedrive::Orl_put_wavelength(double) { return E_NOTIMPL; }
HRESULT Probedrive::Orl_get_reference(double*) { return E_NOTIMPL; }
// Neither out parameter is written, so a caller that ignores the result reads its own earlier
// values as a tone state and a frequency or level that no module reported.
HRESULT Probedrive::Orl_GetToneStatus(VARIANT_BOOL*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::Orl_ReferenceLoopBack() { return E_NOTIMPL; }
HRESULT Probedrive::TalkSet_GetToneStatus(VARIANT_BOOL*, double*) { return E_NOTIMPL; }

// IBisweep7740
HRESULT Probedrive::NumberOfWavelength(EFiberMode, LONG*) { return E_NOTIMPL; }
// No array is created and the caller's SAFEARRAY pointer is not changed, so there is nothing new
// to destroy. GetWavelengthList, which copies a list under SharedValues, is not consulted.
HRESULT Probedrive::ListOfWavelength(EFiberMode, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT Probedrive::get_ActiveMode(EFiberMode*) { return E_NOTIMPL; }
// ModuleState::ActiveMode is not changed by this call. Anything that works from it still sees the
// earlier fibre mode, which is SingleMode after construction.
HRESULT Probedrive::put_ActiveMode(EFiberMode) { return E_NOTIMPL; }
HRESULT Probedrive::get_AutomaticMode(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
// VARIANT_TRUE is -1, not 1, so code that stores such an argument has to compare it with zero, as
// put_ModuleEventsNotification does with newVal != 0.
HRESULT Probedrive::put_AutomaticMode(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_FiberLengthActive(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
// GetBisweepSettings returns a reference without locking, so code that changes these settings
// through it must hold SharedValues itself. It also maps any mode other than SingleMode to
// multimode, so an out-of-range mode is not rejected there.
HRESULT Probedrive::put_FiberLengthActive(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
// The name has to match the class declaration letter for letter. A spelling changed here alone no
// longer defines the declared member, and the build fails.
HRESULT Probedrive::get_ChromaticDispertionActive(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_ChromaticDispertionActive(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
// The LONG is not looked at, so a negative or too large value gets the same answer as a valid one.
HRESULT Probedrive::get_LossWavelengthActive(EFiberMode, LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_LossWavelengthActive(EFiberMode, LONG, VARIANT_BOOL) { return E_NOTIMPL; }
// Unlike get_LossWavelengthActive, this takes no fibre mode, so the LONG alone has to identify the
// wavelength.
HRESULT Probedrive::get_OrlWavelengthActive(LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OrlWavelengthActive(LONG, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_Bisweep640CompatiblityOnly(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_Bisweep640CompatiblityOnly(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
// The extra EFiberMode makes this signature differ from the Orl_, TalkSet_ and PowerMeter_ tone
// members, so it needs no prefix.
HRESULT Probedrive::GetToneStatus(EFiberMode, VARIANT_BOOL*, double*) { return E_NOTIMPL; }
// Orl_ReferenceLoopBack has the same empty parameter list, hence the prefix on both.
HRESULT Probedrive::Bisweep_ReferenceLoopBack() { return E_NOTIMPL; }
HRESULT Probedrive::ReferenceSideBySide() { return E_NOTIMPL; }
// Returns without taking the context lock, unlike StartBisweep, which gives the same code from
// inside ContextLocked and so may first wait for another thread. ActiveMode is not set to the mode
// passed in.
HRESULT Probedrive::Start(EFiberMode) { return E_NOTIMPL; }
// Answers with a failure even when nothing is running, so a caller's cleanup path must not treat
// success here as a condition for going on.
HRESULT Probedrive::Cancel(EFiberMode) { return E_NOTIMPL; }
HRESULT Probedrive::SendMessage(EFiberMode, BSTR) { return E_NOTIMPL; }

// ISource7740
HRESULT Probedrive::NumberOfWavelengths(EFiberMode, LONG*) { return E_NOTIMPL; }
// Differs from ListOfWavelength by the final letter alone, and the parameter lists are identical.
// Dropping that letter would define the earlier member a second time.
HRESULT Probedrive::ListOfWavelengths(EFiberMode, SAFEARRAY**) { return E_NOTIMPL; }
// Shares its name with the get_Enable that takes just a VARIANT_BOOL*. The compiler picks between
// them by the number of arguments, so a change to either parameter list must keep them distinct.
HRESULT Probedrive::get_Enable(EFiberMode, LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_Enable(EFiberMode, LONG, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_EnableNominalWavelength(EFiberMode, double, VARIANT_BOOL*) { return E_NOTIMPL; }
// The second argument is a double wavelength where put_Enable has a LONG. The separate name
// matters, because with a shared one an integer literal or a double would silently choose the
// overload.
HRESULT Probedrive::put_EnableNominalWavelength(EFiberMode, double, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_AutoCorrection(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_AutoCorrection(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_DitherState(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_DitherState(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::ListOfModulations(EFiberMode, SAFEARRAY**) { return E_NOTIMPL; }
// Takes a mode and a LONG before the out parameter, which keeps it apart from the one-argument
// get_EnableModulation further down.
HRESULT Probedrive::get_EnableModulation(EFiberMode, LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_EnableModulation(EFiberMode, LONG, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_AutoWavelengthState(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_AutoWavelengthState(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_AutoWavelengthReference(EFiberMode, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_AutoWavelengthReference(EFiberMode, double) { return E_NOTIMPL; }

// IOrl7740
HRESULT Probedrive::DoZero() { return E_NOTIMPL; }
// Leaves OrlReferenceDone and OrlZeroDone alone. IsOrlCalibrated needs both, so starting from
// their initial false values it is still false after this call.
HRESULT Probedrive::Calibrate() { return E_NOTIMPL; }
HRESULT Probedrive::get_MinimumReflexion(double*) { return E_NOTIMPL; }

// IPowerMeter7740
HRESULT Probedrive::get_ReferenceState(VARIANT_BOOL*) { return E_NOTIMPL; }
// PowerReferenceActive and PowerReference keep their values, so a client must not assume that
// later readings are relative to a reference.
HRESULT Probedrive::put_ReferenceState(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::PowerMeter_TakeReference(double*) { return E_NOTIMPL; }
HRESULT Probedrive::PowerMeter_get_wavelength(double*) { return E_NOTIMPL; }
// MeterWavelength is not replaced; after construction it stays at 1.55e-6 whatever is passed here.
HRESULT Probedrive::PowerMeter_put_wavelength(double) { return E_NOTIMPL; }
HRESULT Probedrive::PowerMeter_get_reference(double*) { return E_NOTIMPL; }
// Needs no PowerMeter_ prefix, because the Orl_ members include a getter for the reference but no
// setter that would clash.
HRESULT Probedrive::put_reference(double) { return E_NOTIMPL; }
HRESULT Probedrive::get_WavelengthAutoDetection(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WavelengthAutoDetection(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::PowerMeter_GetToneStatus(VARIANT_BOOL*, double*) { return E_NOTIMPL; }

// IVfl7740
HRESULT Probedrive::get_Enable(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_Enable(VARIANT_BOOL) { return E_NOTIMPL; }
// A caller must check the result before using its variable: one initialised to VARIANT_FALSE still
// holds that value, which is indistinguishable from modulation being off.
HRESULT Probedrive::get_EnableModulation(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_EnableModulation(VARIANT_BOOL) { return E_NOTIMPL; }

// ITalkSet7740
HRESULT Probedrive::Seek() { return E_NOTIMPL; }
// Separate from ModuleContext::End, which FinalRelease calls to give up the context. This member
// closes nothing, and the driver object stays usable.
HRESULT Probedrive::End() { return E_NOTIMPL; }
HRESULT Probedrive::get_CommunicationState(LONG*) { return E_NOTIMPL; }
// The volume is a LONG here but an optional float from 0.0 to 1.0 in ModuleState::VoiceVolume, so
// using that field requires a conversion and a decision for the empty case, when no volume has
// been sent.
HRESULT Probedrive::get_VoiceVolume(LONG*) { return E_NOTIMPL; }
// VoiceVolume is not updated, which keeps it true to its meaning: it records a volume that was
// sent, and this call sends none.
HRESULT Probedrive::put_VoiceVolume(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_RingVolume(double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_RingVolume(double) { return E_NOTIMPL; }

// IEngineering
HRESULT Probedrive::WriteDspPortIO(INT, LONG, LONG) { return E_NOTIMPL; }
// The caller's LONG is not a port reading after this call. No command goes to the module, so
// polling it can never see a change.
HRESULT Probedrive::get_ReadDspPortIO(INT, LONG, LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::WriteCpldPortIO(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::SaveBisweepDebugDatas(LONG, INT, BSTR) { return E_NOTIMPL; }
HRESULT Probedrive::StartBisweepDebug(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrUnit(INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReUnit(INT*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrElecScale(INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReElecScale(INT*) { return E_NOTIMPL; }
// An INT converts to double without complaint, so swapped arguments such as (2.0, 3) also compile,
// with the 2.0 narrowed to 2. The order is for the caller to get right.
HRESULT Probedrive::WrElecConstant(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReElecConstant(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OffsetAndGainCalibrationState(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OffsetAndGainCalibrationState(VARIANT_BOOL*) { return E_NOTIMPL; }
// A different property from TemperatureOffsetCompensationEnabled below, though both pairs use the
// same types. The compiler cannot tell when one is called in place of the other.
HRESULT Probedrive::put_TemperatureOffsetCompensationState(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_TemperatureOffsetCompensationState(VARIANT_BOOL*) { return E_NOTIMPL; }
// DATE is a typedef of double, so the compiler accepts a plain number or two dates in the wrong
// order, and an overload that differed just by DATE against double would be a redefinition.
HRESULT Probedrive::WrDateElecCalib(DATE, DATE) { return E_NOTIMPL; }
HRESULT Probedrive::ReDateElecCalib(DATE*, DATE*) { return E_NOTIMPL; }
HRESULT Probedrive::WrElecOffsetE(INT, LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReElecOffsetE(INT, LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrNumbAvgFPGA(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReNbAvgFPGA(LONG*) { return E_NOTIMPL; }
// Three INTs in a row give no type protection: a call with the values in another order compiles
// and gets the same answer.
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
// SetSelectedSensor is not called, so the channel does not move. For example,
// SelectSensor(SensorDetector, MultiMode) on a new object leaves the type at SensorPowerMeter, and
// SelectedSensorChannel still returns 1 rather than 6.
HRESULT Probedrive::SelectSensor(ESensorType, EFiberMode) { return E_NOTIMPL; }
// The two out parameters are not filled, although ModuleState holds a type and a mode. Code that
// reads that pair should do so under SharedValues, so that it cannot mix an old type with a new
// mode.
HRESULT Probedrive::SelectedSensor(ESensorType*, EFiberMode*) { return E_NOTIMPL; }
HRESULT Probedrive::get_ReElecScaleNumber(INT*) { return E_NOTIMPL; }
HRESULT Probedrive::WrEepromStruct() { return E_NOTIMPL; }
// No defaults are written anywhere, so a client that resets first and then programs its own values
// must stop on this failure.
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
// Both arrays are passed by address. Neither pointer is followed or replaced, so whatever arrays
// the caller had remain its own to destroy.
HRESULT Probedrive::SetAutoDigitTable(INT, SAFEARRAY**, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT Probedrive::put_WrPowerOption(INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_RePowerOption(INT*) { return E_NOTIMPL; }
// OrlZeros, OrlReferences and the two done flags in ModuleState survive this call.
HRESULT Probedrive::RestoreOrlSettingsToDefaults() { return E_NOTIMPL; }
HRESULT Probedrive::ReadOrlZerosAndReferences(SAFEARRAY**, SAFEARRAY**, SAFEARRAY**) { return E_NOTIMPL; }
// Unlike DoNulling, which asks for the engine and runs sequence 5, this selects no sequence. It
// therefore gives the same answer before and after initialisation.
HRESULT Probedrive::DoNullingOnSelectedSensor() { return E_NOTIMPL; }
HRESULT Probedrive::put_NoiseRatio3Sigma(INT, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_NoiseRatio3Sigma(INT, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::FormatEepromDrive(BSTR, BSTR) { return E_NOTIMPL; }
HRESULT Probedrive::EepromLock(VARIANT_BOOL) { return E_NOTIMPL; }
// Does not stop the engine or retire the current instrument. Releasing the driver object is still
// what ends its context, through FinalRelease.
HRESULT Probedrive::SystemShutDown() { return E_NOTIMPL; }
HRESULT Probedrive::ActivateBeeper(INT, double, double, double, double, INT) { return E_NOTIMPL; }
// IlReference keeps its value, 1.0 on a new object, and the double behind the pointer is not a
// measured reference.
HRESULT Probedrive::IlManualReference(double, double*) { return E_NOTIMPL; }
HRESULT Probedrive::IlManualMeasurement(double, double*) { return E_NOTIMPL; }
// Returns at once and fills none of the four results, so they must not be read as losses or
// lengths.
HRESULT Probedrive::DoSynchroneBisweep(EFiberMode, double*, double*, double*, double*) { return E_NOTIMPL; }
// The six doubles correspond to the six floats of CustomDispersion, which keeps them in this
// parameter order, so reordering them here would change what each array element means. Storing
// them narrows double to float. This call leaves that array and UseCustomDispersion as they were.
HRESULT Probedrive::CustomBisweepParameters(VARIANT_BOOL, double, double, double, double, double, double) { return E_NOTIMPL; }
HRESULT Probedrive::AutoPowerMeasurment(double, VARIANT_BOOL) { return E_NOTIMPL; }
// LastPower starts at 0.0, which could pass for a reading. The failure code lets the caller tell
// that no value was delivered.
HRESULT Probedrive::get_LastPowerMeasurment(double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OpticalCalibExactCorr(INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_OpticalCalibExactCorr(INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::TestTalkSet(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::CommunicateI2CChanel(BSTR, LONG) { return E_NOTIMPL; }
HRESULT Probedrive::CommunicateI2CChannelWrite(BSTR, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT Probedrive::get_ThresholdDetect(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_ThresholdDetect(LONG) { return E_NOTIMPL; }

// ILaserEngineering
HRESULT Probedrive::put_LaserCalibrateState(INT, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_LaserCalibrateState(INT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::SetLaserCalibrationDate(INT, DATE, DATE) { return E_NOTIMPL; }
HRESULT Probedrive::GetLaserCalibrationDate(INT, DATE*, DATE*) { return E_NOTIMPL; }
// Both arguments are INT, so swapping the laser and its type compiles without a warning.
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
// Takes an INT and a double exactly like put_OrlMesurementWithPatchCord, so just the name
// separates the two values.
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
// Passing VARIANT_FALSE does not switch a laser off, just as VARIANT_TRUE does not switch one on.
// A caller must not take the call as proof that a laser is dark.
HRESULT Probedrive::EnableLaser(INT, VARIANT_BOOL, INT) { return E_NOTIMPL; }
// The array comes first and the port second, the reverse of get_CurrentGeneratorList.
HRESULT Probedrive::SaveSourceLaserStruct(SAFEARRAY**, EPortID) { return E_NOTIMPL; }
HRESULT Probedrive::RecallSourceLaserStruct(EPortID) { return E_NOTIMPL; }

// IConfigurationEngineering
HRESULT Probedrive::put_DeviceSerialNumber(BSTR) { return E_NOTIMPL; }
HRESULT Probedrive::put_AnalogPcbID(BSTR) { return E_NOTIMPL; }
// No BSTR is allocated, so the caller has nothing new to free. GetName differs: on success it
// hands out a new string through HandOut.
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
// A failure here does not mean that the option is absent. A client that maps errors to
// VARIANT_FALSE would hide a fitted option.
HRESULT Probedrive::get_OptionVFL(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionPowerMeter(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionTalkSet(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OptionProbe(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionProbe(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionPort(EPortID, VARIANT_BOOL*) { return E_NOTIMPL; }
// InitSpeed and WorkingSpeed in ModuleState are not touched, so the rate passed here has no effect
// on the serial settings kept there.
HRESULT Probedrive::put_RS232CommunicationRate(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_RS232CommunicationRate(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OptionCrossBisweep(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionCrossBisweep(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_NsID(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_NsID(LONG*) { return E_NOTIMPL; }
// The put members above keep no values, so there is no collected configuration for this call to
// write.
HRESULT Probedrive::SaveConfigurationStruct() { return E_NOTIMPL; }
HRESULT Probedrive::put_DeviceSapNumber(BSTR) { return E_NOTIMPL; }
HRESULT Probedrive::get_DeviceSapNumber(BSTR*) { return E_NOTIMPL; }

// IPortEngineering
HRESULT Probedrive::put_OptionCd(EPortID, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OptionCd(EPortID, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::SetOrlCalibrationDate(EPortID, DATE, DATE) { return E_NOTIMPL; }
HRESULT Probedrive::GetOrlCalibrationDate(EPortID, DATE*, DATE*) { return E_NOTIMPL; }
// The port comes as an EPortID, where put_WrOpticalCalibFixe has no port at all. An unscoped enum
// also converts to INT, so swapped arguments are caught on the INT to EPortID side.
HRESULT Probedrive::put_PortOpticalCalibFixe(EPortID, INT) { return E_NOTIMPL; }
HRESULT Probedrive::get_PortOpticalCalibFixe(EPortID, INT*) { return E_NOTIMPL; }
HRESULT Probedrive::SetPortOpticalCalibLimit(EPortID, double, double) { return E_NOTIMPL; }
HRESULT Probedrive::GetPortOpticalCalibLimit(EPortID, double*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_PortOpticalCalibRange(EPortID, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_PortOpticalCalibRange(EPortID, double*) { return E_NOTIMPL; }
// A coefficient is addressed by port and INT together, and neither is range-checked.
HRESULT Probedrive::put_ORLCoefficient(EPortID, INT, double) { return E_NOTIMPL; }
HRESULT Probedrive::get_ORLCoefficient(EPortID, INT, double*) { return E_NOTIMPL; }
HRESULT Probedrive::SavePortEepromStruct(EPortID) { return E_NOTIMPL; }
HRESULT Probedrive::ReadPortEepromStruct(EPortID) { return E_NOTIMPL; }
// Acts on no port, whichever EPortID is passed, and its result says nothing about whether that
// port exists.
HRESULT Probedrive::ResetPortToDefaultStruct(EPortID) { return E_NOTIMPL; }

}  // namespace probedrive
