// Engineering members outside the member table and the measurement files: the access level and
// the device serial number. The calibration and configuration members are in
// EngineeringTable.cpp, CalibrationEngineering.cpp, LaserEngineering.cpp and
// DeviceEngineering.cpp; the measurements in EngineeringMeasurements.cpp.
#include "Instrument.h"
#include "Probedrive.h"

namespace probedrive {

// ---------------------------------------------------------------------------------------
// IEngineering

HRESULT Probedrive::put_CommandSecurityLevel(ESecutityLevel newVal) {
    return ContextLocked([&] { m_context->RequireInstrument().UnlockCommandLevel(newVal); });
}

// ---------------------------------------------------------------------------------------
// IConfigurationEngineering

HRESULT Probedrive::get_DeviceSerialNumber(BSTR* strSerialNumber) {
    if (!strSerialNumber) return E_POINTER;
    return ContextLocked([&] { *strSerialNumber = m_context->RequireInstrument().GetDeviceSerialNumber(); });
}

}  // namespace probedrive
