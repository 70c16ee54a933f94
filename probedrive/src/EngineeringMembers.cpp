// The engineering members built so far: those that answer by the initialisation mode (the
// RS-232 family of the battery and DC faces, the simulator family of the IOR, port, probe,
// display, time and engineering faces), the access level and the device serial number. Outside
// their local answers the work of these members is not built yet (E_NOTIMPL).
#include "Instrument.h"
#include "Probedrive.h"
#include "Text.h"
#include "com/safearray.h"

namespace probedrive {

namespace {

constexpr float kPowerFactor = 4.5777764e-8f;          // 0 to 0.0015 W
constexpr float kTemperatureFactor = 0.00030518509f;   // 0 to 10
constexpr float kSupplyFactor = 0.00045777764f;        // 0 to 15
constexpr float kCapacityFactor = 0.000030518509f;     // 0 to 1
constexpr float kStatusFactor = 0.00027466659f;        // 0 to 9

SAFEARRAY* DoublesOf(const std::vector<float>& values) {
    com::SafeArray array = com::SafeArray::Vector(VT_R8, static_cast<ULONG>(values.size()));
    {
        com::SafeArrayAccess access(array.Get());
        for (std::size_t i = 0; i < values.size(); ++i) access.Data<double>()[i] = values[i];
    }
    return array.Detach();
}

bool IsPortOfFiberMode(EPortID port) { return port == PortA_MonoMode || port == PortB_MultiMode; }

HRESULT NotBuilt() { return E_NOTIMPL; }

}  // namespace

// ---------------------------------------------------------------------------------------
// IEngineering

HRESULT Probedrive::put_CommandSecurityLevel(ESecutityLevel newVal) {
    return ContextLocked([&] { m_context->RequireInstrument().UnlockCommandLevel(newVal); });
}

HRESULT Probedrive::DoCalibrationOffsetNulling() {
    return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_ReOpticalCalibWave(INT* outNbExactLambda) {
    if (!outNbExactLambda) return E_POINTER;
    *outNbExactLambda = 0;
    return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_ReadPower(double, double* dPower) {
    if (!dPower) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal, [&] { *dPower = SimulatedValue(kPowerFactor); return S_OK; }, NotBuilt);
}

HRESULT Probedrive::ReadOrl(double, double* dOrl, double* dSensitivity) {
    if (!dOrl || !dSensitivity) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal, [&] { *dOrl = SimulatedValue(kPowerFactor); return S_OK; }, NotBuilt);
}

HRESULT Probedrive::ExecuteOrlZero(SAFEARRAY** dZeros) {
    if (!dZeros) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal,
        [&] {
            m_context->Pause(1000);
            *dZeros = DoublesOf(State().OrlZeros);
            return S_OK;
        },
        NotBuilt);
}

HRESULT Probedrive::ExecuteOrlReference(SAFEARRAY** dReferences) {
    if (!dReferences) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal,
        [&] {
            m_context->Pause(1000);
            *dReferences = DoublesOf(State().OrlReferences);
            return S_OK;
        },
        NotBuilt);
}

HRESULT Probedrive::get_InternalTemperature(double* Temperature) {
    if (!Temperature) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal, [&] { *Temperature = SimulatedValue(kTemperatureFactor); return S_OK; }, NotBuilt);
}

// ---------------------------------------------------------------------------------------
// IConfigurationEngineering

HRESULT Probedrive::get_DeviceSerialNumber(BSTR* strSerialNumber) {
    if (!strSerialNumber) return E_POINTER;
    return ContextLocked([&] { *strSerialNumber = m_context->RequireInstrument().GetDeviceSerialNumber(); });
}

// ---------------------------------------------------------------------------------------
// IIorEngineering

HRESULT Probedrive::put_Label(INT, BSTR) { return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt); }

HRESULT Probedrive::get_Label(INT, BSTR* label) {
    if (!label) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal, [&] { *label = AnsiToBstr("Simulator"); return S_OK; }, NotBuilt);
}

HRESULT Probedrive::put_EquationType(INT, INT) {
    return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_EquationType(INT, INT* equationType) {
    if (!equationType) return E_POINTER;
    return ModeTested(ModeTest::SimulatorLocal, [&] { *equationType = 0; return S_OK; }, NotBuilt);
}

HRESULT Probedrive::put_Parameter(INT, INT, double) {
    return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_Parameter(INT, INT, double* value) {
    if (!value) return E_POINTER;
    return ModeTested(ModeTest::SimulatorLocal, [&] { *value = 0.0; return S_OK; }, NotBuilt);
}

HRESULT Probedrive::SaveIOR(INT) { return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt); }

// ---------------------------------------------------------------------------------------
// IPortEngineering: the port is checked in every mode (0xC500000A without error information).

HRESULT Probedrive::put_FiberType(EPortID PortId, INT) {
    const auto check = [&] { return IsPortOfFiberMode(PortId) ? S_OK : E_DATA_NOT_VALID; };
    return ModeTested(ModeTest::SimulatorLocal, check, [&] { return FAILED(check()) ? check() : NotBuilt(); });
}

HRESULT Probedrive::get_FiberType(EPortID PortId, INT* TypeIndex) {
    if (!TypeIndex) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal,
        [&] {
            if (!IsPortOfFiberMode(PortId)) return E_DATA_NOT_VALID;
            *TypeIndex = 0;
            return S_OK;
        },
        [&] { return IsPortOfFiberMode(PortId) ? NotBuilt() : E_DATA_NOT_VALID; });
}

HRESULT Probedrive::put_OrlCalibrationState(EPortID PortId, VARIANT_BOOL) {
    const auto check = [&] { return IsPortOfFiberMode(PortId) ? S_OK : E_DATA_NOT_VALID; };
    return ModeTested(ModeTest::SimulatorLocal, check, [&] { return FAILED(check()) ? check() : NotBuilt(); });
}

HRESULT Probedrive::get_OrlCalibrationState(EPortID PortId, VARIANT_BOOL* bCalibrated) {
    if (!bCalibrated) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal,
        [&] {
            if (!IsPortOfFiberMode(PortId)) return E_DATA_NOT_VALID;
            *bCalibrated = VARIANT_FALSE;
            return S_OK;
        },
        [&] { return IsPortOfFiberMode(PortId) ? NotBuilt() : E_DATA_NOT_VALID; });
}

// ---------------------------------------------------------------------------------------
// IProbeEngineering

HRESULT Probedrive::put_ActivateProbe(VARIANT_BOOL) {
    return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_ActivateProbe(VARIANT_BOOL* bEnable) {
    if (!bEnable) return E_POINTER;
    return ModeTested(ModeTest::SimulatorLocal, [&] { *bEnable = VARIANT_FALSE; return S_OK; }, NotBuilt);
}

HRESULT Probedrive::put_ProbeContrast(double) {
    return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_ProbeContrast(double* Value) {
    if (!Value) return E_POINTER;
    return ModeTested(ModeTest::SimulatorLocal, [&] { *Value = 0.0; return S_OK; }, NotBuilt);
}

HRESULT Probedrive::put_ProbeBrightness(double) {
    return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_ProbeBrightness(double* Value) {
    if (!Value) return E_POINTER;
    return ModeTested(ModeTest::SimulatorLocal, [&] { *Value = 0.0; return S_OK; }, NotBuilt);
}

HRESULT Probedrive::SaveProbeInfo() {
    return ModeTested(
        ModeTest::SimulatorLocal, [&] { m_context->Pause(500); return S_OK; }, NotBuilt);
}

// ---------------------------------------------------------------------------------------
// IDisplayEngineering

HRESULT Probedrive::put_ActivateDisplay(VARIANT_BOOL) {
    return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_ActivateDisplay(VARIANT_BOOL* bEnable) {
    if (!bEnable) return E_POINTER;
    return ModeTested(ModeTest::SimulatorLocal, [&] { *bEnable = VARIANT_FALSE; return S_OK; }, NotBuilt);
}

HRESULT Probedrive::put_DisplayContrast(double) {
    return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_DisplayContrast(double* Value) {
    if (!Value) return E_POINTER;
    return ModeTested(ModeTest::SimulatorLocal, [&] { *Value = 0.0; return S_OK; }, NotBuilt);
}

HRESULT Probedrive::put_DisplayBrightness(double) {
    return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_DisplayBrightness(double* Value) {
    if (!Value) return E_POINTER;
    return ModeTested(ModeTest::SimulatorLocal, [&] { *Value = -1.0; return S_OK; }, NotBuilt);
}

// ---------------------------------------------------------------------------------------
// ITimeEngineering

HRESULT Probedrive::put_SystemTime(DATE) { return ModeTested(ModeTest::SimulatorLocal, [] { return S_OK; }, NotBuilt); }

HRESULT Probedrive::get_SystemTime(DATE* SystemTime) {
    if (!SystemTime) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal,
        [&] {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            SystemTimeToVariantTime(&now, SystemTime);
            return S_OK;
        },
        NotBuilt);
}

HRESULT Probedrive::get_SystemTimeValidity(VARIANT_BOOL* outState) {
    if (!outState) return E_POINTER;
    return ModeTested(ModeTest::SimulatorLocal, [&] { *outState = VARIANT_FALSE; return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_SystemTimeOn(LONG* outSeconds) {
    if (!outSeconds) return E_POINTER;
    return ModeTested(ModeTest::SimulatorLocal, [&] { *outSeconds = 99; return S_OK; }, NotBuilt);
}

// ---------------------------------------------------------------------------------------
// IBatteryEngineering and IDirectCurrentEngineering: over RS-232 only. In the other modes they
// send nothing and leave their out arguments as given, but for the DC status (plugged) and the
// simulator's readings.

HRESULT Probedrive::SetBatteryInformation(INT, double, double, double, double, double) {
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::GetBatteryInformation(INT* outType, double* outCapacity, double* outImpedance, double* kVoltage,
                                          double* outSlope, double* outOrigine) {
    if (!outType || !outCapacity || !outImpedance || !kVoltage || !outSlope || !outOrigine) return E_POINTER;
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::SetBatteryCaracteristicDischarge(INT, double, double, double, double, double) {
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::GetBatteryCaracteristicDischarge(INT, double* outVoltage, double* a, double* b, double* c,
                                                     double* d) {
    if (!outVoltage || !a || !b || !c || !d) return E_POINTER;
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::SetBatteryCaracteristicCharge(INT, double, double, double, double, double) {
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::GetBatteryCaracteristicCharge(INT, double* outVoltage, double* a, double* b, double* c,
                                                  double* d) {
    if (!outVoltage || !a || !b || !c || !d) return E_POINTER;
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::GetBatteryStatus(INT* Status1, INT* Status2) {
    if (!Status1 || !Status2) return E_POINTER;
    return ModeTested(
        ModeTest::Rs232Only,
        [&] {
            if (State().InitializationMode == Simulator) {
                *Status1 = static_cast<INT>(static_cast<float>(m_context->Random().Next()) * kStatusFactor);
                *Status2 = static_cast<INT>(static_cast<float>(m_context->Random().Next()) * kStatusFactor);
            }
            return S_OK;
        },
        NotBuilt);
}

HRESULT Probedrive::GetBatteryCapacity(double* capacity1, double* capacity2) {
    if (!capacity1 || !capacity2) return E_POINTER;
    return ModeTested(
        ModeTest::Rs232Only,
        [&] {
            if (State().InitializationMode == Simulator) {
                *capacity1 = SimulatedValue(kCapacityFactor);
                *capacity2 = SimulatedValue(kCapacityFactor);
            }
            return S_OK;
        },
        NotBuilt);
}

HRESULT Probedrive::GetBatteryInfo(INT, double* Voltage, double* TH) {
    if (!Voltage || !TH) return E_POINTER;
    return ModeTested(
        ModeTest::Rs232Only,
        [&] {
            if (State().InitializationMode == Simulator) {
                *Voltage = SimulatedValue(kSupplyFactor);
                *TH = SimulatedValue(kSupplyFactor);
            }
            return S_OK;
        },
        NotBuilt);
}

HRESULT Probedrive::GetDCStatus(VARIANT_BOOL* Plugged) {
    if (!Plugged) return E_POINTER;
    return ModeTested(ModeTest::Rs232Only, [&] { *Plugged = VARIANT_TRUE; return S_OK; }, NotBuilt);
}

HRESULT Probedrive::GetDCInfo(double* systemVoltage, double* systemCurrent) {
    if (!systemVoltage || !systemCurrent) return E_POINTER;
    return ModeTested(
        ModeTest::Rs232Only,
        [&] {
            if (State().InitializationMode == Simulator) {
                *systemVoltage = SimulatedValue(kSupplyFactor);
                *systemCurrent = SimulatedValue(kSupplyFactor);
            }
            return S_OK;
        },
        NotBuilt);
}

HRESULT Probedrive::SaveBatteryStruct() { return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt); }

HRESULT Probedrive::put_CurrentConversionParameter(double) {
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_CurrentConversionParameter(double* outConstant) {
    if (!outConstant) return E_POINTER;
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::put_VoltageConversionParameter(double) {
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::get_VoltageConversionParameter(double* outConstant) {
    if (!outConstant) return E_POINTER;
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

HRESULT Probedrive::SaveDirectCurrentStruct() {
    return ModeTested(ModeTest::Rs232Only, [] { return S_OK; }, NotBuilt);
}

}  // namespace probedrive
