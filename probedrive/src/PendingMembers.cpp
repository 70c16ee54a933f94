// The members of the measurement, Bisweep and engineering faces whose work is not built yet:
// they answer E_NOTIMPL and do nothing. (The engineering members built are in
// EngineeringMembers.cpp and beside the member table, EngineeringTable.cpp.)
#include "Probedrive.h"

namespace probedrive {

HRESULT Probedrive::Orl_TakeReference(double*) { return E_NOTIMPL; }
HRESULT Probedrive::Orl_get_wavelength(double*) { return E_NOTIMPL; }
HRESULT Probedrive::Orl_put_wavelength(double) { return E_NOTIMPL; }
HRESULT Probedrive::Orl_get_reference(double*) { return E_NOTIMPL; }
HRESULT Probedrive::Orl_GetToneStatus(VARIANT_BOOL*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::Orl_ReferenceLoopBack() { return E_NOTIMPL; }
HRESULT Probedrive::TalkSet_GetToneStatus(VARIANT_BOOL*, double*) { return E_NOTIMPL; }

// IBisweep7740
HRESULT Probedrive::NumberOfWavelength(EFiberMode, LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::ListOfWavelength(EFiberMode, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT Probedrive::get_ActiveMode(EFiberMode*) { return E_NOTIMPL; }
HRESULT Probedrive::put_ActiveMode(EFiberMode) { return E_NOTIMPL; }
HRESULT Probedrive::get_AutomaticMode(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_AutomaticMode(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_FiberLengthActive(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_FiberLengthActive(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_ChromaticDispertionActive(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_ChromaticDispertionActive(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_LossWavelengthActive(EFiberMode, LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_LossWavelengthActive(EFiberMode, LONG, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_OrlWavelengthActive(LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_OrlWavelengthActive(LONG, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_Bisweep640CompatiblityOnly(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_Bisweep640CompatiblityOnly(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::GetToneStatus(EFiberMode, VARIANT_BOOL*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::Bisweep_ReferenceLoopBack() { return E_NOTIMPL; }
HRESULT Probedrive::ReferenceSideBySide() { return E_NOTIMPL; }
HRESULT Probedrive::Start(EFiberMode) { return E_NOTIMPL; }
HRESULT Probedrive::Cancel(EFiberMode) { return E_NOTIMPL; }
HRESULT Probedrive::SendMessage(EFiberMode, BSTR) { return E_NOTIMPL; }

// ISource7740
HRESULT Probedrive::NumberOfWavelengths(EFiberMode, LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::ListOfWavelengths(EFiberMode, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT Probedrive::get_Enable(EFiberMode, LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_Enable(EFiberMode, LONG, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_EnableNominalWavelength(EFiberMode, double, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_EnableNominalWavelength(EFiberMode, double, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_AutoCorrection(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_AutoCorrection(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_DitherState(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_DitherState(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::ListOfModulations(EFiberMode, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT Probedrive::get_EnableModulation(EFiberMode, LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_EnableModulation(EFiberMode, LONG, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_AutoWavelengthState(EFiberMode, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_AutoWavelengthState(EFiberMode, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_AutoWavelengthReference(EFiberMode, double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_AutoWavelengthReference(EFiberMode, double) { return E_NOTIMPL; }

// IOrl7740
HRESULT Probedrive::DoZero() { return E_NOTIMPL; }
HRESULT Probedrive::Calibrate() { return E_NOTIMPL; }
HRESULT Probedrive::get_MinimumReflexion(double*) { return E_NOTIMPL; }

// IPowerMeter7740
HRESULT Probedrive::get_ReferenceState(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_ReferenceState(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::PowerMeter_TakeReference(double*) { return E_NOTIMPL; }
HRESULT Probedrive::PowerMeter_get_wavelength(double*) { return E_NOTIMPL; }
HRESULT Probedrive::PowerMeter_put_wavelength(double) { return E_NOTIMPL; }
HRESULT Probedrive::PowerMeter_get_reference(double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_reference(double) { return E_NOTIMPL; }
HRESULT Probedrive::get_WavelengthAutoDetection(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_WavelengthAutoDetection(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::PowerMeter_GetToneStatus(VARIANT_BOOL*, double*) { return E_NOTIMPL; }

// IVfl7740
HRESULT Probedrive::get_Enable(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_Enable(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_EnableModulation(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT Probedrive::put_EnableModulation(VARIANT_BOOL) { return E_NOTIMPL; }

// ITalkSet7740
HRESULT Probedrive::Seek() { return E_NOTIMPL; }
HRESULT Probedrive::End() { return E_NOTIMPL; }
HRESULT Probedrive::get_CommunicationState(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::get_VoiceVolume(LONG*) { return E_NOTIMPL; }
HRESULT Probedrive::put_VoiceVolume(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::get_RingVolume(double*) { return E_NOTIMPL; }
HRESULT Probedrive::put_RingVolume(double) { return E_NOTIMPL; }

// IEngineering
HRESULT Probedrive::SaveBisweepDebugDatas(LONG, INT, BSTR) { return E_NOTIMPL; }
HRESULT Probedrive::StartBisweepDebug(LONG) { return E_NOTIMPL; }
HRESULT Probedrive::RestoreOrlSettingsToDefaults() { return E_NOTIMPL; }
HRESULT Probedrive::ReadOrlZerosAndReferences(SAFEARRAY**, SAFEARRAY**, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT Probedrive::DoNullingOnSelectedSensor() { return E_NOTIMPL; }
HRESULT Probedrive::ActivateBeeper(INT, double, double, double, double, INT) { return E_NOTIMPL; }
HRESULT Probedrive::IlManualReference(double, double*) { return E_NOTIMPL; }
HRESULT Probedrive::IlManualMeasurement(double, double*) { return E_NOTIMPL; }
HRESULT Probedrive::DoSynchroneBisweep(EFiberMode, double*, double*, double*, double*) { return E_NOTIMPL; }
HRESULT Probedrive::CustomBisweepParameters(VARIANT_BOOL, double, double, double, double, double, double) { return E_NOTIMPL; }
HRESULT Probedrive::AutoPowerMeasurment(double, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Probedrive::get_LastPowerMeasurment(double*) { return E_NOTIMPL; }
HRESULT Probedrive::TestTalkSet(LONG) { return E_NOTIMPL; }

}  // namespace probedrive
