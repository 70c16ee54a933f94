// Engineering members outside the member table: the measurements (their simulator answers;
// outside the simulator their work is not built yet, E_NOTIMPL), the access level and the
// device serial number. The calibration and configuration members are in EngineeringTable.cpp,
// CalibrationEngineering.cpp, LaserEngineering.cpp and DeviceEngineering.cpp.
#include "Instrument.h"
#include "Probedrive.h"
#include "Text.h"
#include "com/safearray.h"

namespace probedrive {

namespace {

constexpr float kPowerFactor = 4.5777764e-8f;          // 0 to 0.0015 W

SAFEARRAY* DoublesOf(const std::vector<float>& values) {
    com::SafeArray array = com::SafeArray::Vector(VT_R8, static_cast<ULONG>(values.size()));
    {
        com::SafeArrayAccess access(array.Get());
        for (std::size_t i = 0; i < values.size(); ++i) access.Data<double>()[i] = values[i];
    }
    return array.Detach();
}

HRESULT NotBuilt() { return E_NOTIMPL; }

}  // namespace

// ---------------------------------------------------------------------------------------
// IEngineering

HRESULT Probedrive::put_CommandSecurityLevel(ESecutityLevel newVal) {
    return ContextLocked([&] { m_context->RequireInstrument().UnlockCommandLevel(newVal); });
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

// ---------------------------------------------------------------------------------------
// IConfigurationEngineering

HRESULT Probedrive::get_DeviceSerialNumber(BSTR* strSerialNumber) {
    if (!strSerialNumber) return E_POINTER;
    return ContextLocked([&] { *strSerialNumber = m_context->RequireInstrument().GetDeviceSerialNumber(); });
}

}  // namespace probedrive
