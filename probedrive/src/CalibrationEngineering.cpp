// The IEngineering members of the calibration side that have an algorithm of their own (the
// others are rows of engineering_members.inc): the sensor selection, the calibration-state
// flags, the measurement on one scale, the EEPROM save and lock, the drive format, the display
// digit tables, the module's signal-processor and logic-device ports.
#include "EngineeringShape.h"

namespace probedrive {

namespace {

using engineering::ArrayElements;
using engineering::NewArray;
using engineering::SensorMask;

// The module answers the save of its calibration structure only once the structure and its
// checksum are in the EEPROM.
constexpr std::uint32_t kEepromSaveTimeoutMs = 12000;
constexpr std::uint32_t kDriveFormatPauseMs = 8000;
// The wavelength of the measurement on one scale: 1550 nm.
constexpr double kOneScaleWavelength = 1.55e-6;

// The flags of the selected sensor's state byte: bit 0, offsets and gains calibrated; bit 1,
// temperature offsets calibrated.
constexpr INT kOffsetAndGainBit = 0x01;
constexpr INT kTemperatureOffsetBit = 0x02;

// Outside the simulator a failed read is the member's result, and a setter then writes nothing
// (the byte made from 0 would clear the sensor's other flags). The simulator has no link: its
// read fails, the getter answers FALSE and the setter S_OK, each inner failure having posted
// its own error information.
HRESULT GetCalibrationFlag(Probedrive& driver, bool simulator, INT bit, VARIANT_BOOL& flag) {
    INT state = 0;
    const HRESULT hr = driver.ReadElecCalibState(&state);
    if (FAILED(hr) && !simulator) return hr;
    flag = (state & bit) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT SetCalibrationFlag(Probedrive& driver, bool simulator, INT bit, VARIANT_BOOL value) {
    INT state = 0;
    HRESULT hr = driver.ReadElecCalibState(&state);
    if (FAILED(hr) && !simulator) return hr;
    // Clearing a flag keeps the other flags of bits 0 to 3 only: bits 4 to 7 go with it.
    state = value != 0 ? (state | bit) : (state & (0x0F & ~bit));
    hr = driver.WriteElecCalibState(state);
    return simulator ? S_OK : hr;
}

// The display digits of one unit: `Count` pairs of (digits, start of the range in W).
template <std::size_t Count>
using DigitTable = std::array<std::pair<std::uint8_t, float>, Count>;

}  // namespace

// ---------------------------------------------------------------------------------------
// Sensor selection

HRESULT Probedrive::SelectSensor(ESensorType DetectorType, EFiberMode DetectorMode) {
    return ContextLocked([&] { State().SetSelectedSensor(DetectorType, DetectorMode); });
}

HRESULT Probedrive::SelectedSensor(ESensorType* DetectorType, EFiberMode* DetectorMode) {
    if (!DetectorType || !DetectorMode) return E_POINTER;
    return ContextLocked([&] {
        *DetectorType = static_cast<ESensorType>(State().SelectedSensorType);
        *DetectorMode = static_cast<EFiberMode>(State().SelectedSensorMode);
    });
}

HRESULT Probedrive::get_ReElecScaleNumber(INT* outScaleNumber) {
    if (!outScaleNumber) return E_POINTER;
    return ContextLocked([&] {
        switch (State().SelectedSensorChannel()) {
            case kChannelPowerMeter: *outScaleNumber = 6; break;
            case kChannelSingleModeDetector:
            case kChannelMultiModeDetector: *outScaleNumber = 3; break;
            default: *outScaleNumber = 1; break;   // a monitor
        }
    });
}

// ---------------------------------------------------------------------------------------
// The electrical calibration state

HRESULT Probedrive::put_OffsetAndGainCalibrationState(VARIANT_BOOL newVal) {
    return ContextLocked(
        [&] { return SetCalibrationFlag(*this, State().InitializationMode == Simulator, kOffsetAndGainBit, newVal); });
}

HRESULT Probedrive::get_OffsetAndGainCalibrationState(VARIANT_BOOL* bState) {
    if (!bState) return E_POINTER;
    return ContextLocked(
        [&] { return GetCalibrationFlag(*this, State().InitializationMode == Simulator, kOffsetAndGainBit, *bState); });
}

HRESULT Probedrive::put_TemperatureOffsetCompensationState(VARIANT_BOOL newVal) {
    return ContextLocked([&] {
        return SetCalibrationFlag(*this, State().InitializationMode == Simulator, kTemperatureOffsetBit, newVal);
    });
}

HRESULT Probedrive::get_TemperatureOffsetCompensationState(VARIANT_BOOL* bState) {
    if (!bState) return E_POINTER;
    return ContextLocked([&] {
        return GetCalibrationFlag(*this, State().InitializationMode == Simulator, kTemperatureOffsetBit, *bState);
    });
}

// The switch to the scale, then the power at 1550 nm on the selected sensor. Outside the
// simulator the first failure is the result and nothing follows it; in the simulator the
// switch fails (no link) and the simulated reading is the answer.
HRESULT Probedrive::MeasureOn1Scale(INT inScale, double* outPower) {
    if (!outPower) return E_POINTER;
    return ContextLocked([&]() -> HRESULT {
        const bool simulator = State().InitializationMode == Simulator;
        HRESULT hr = put_WrElecScale(inScale);
        if (FAILED(hr) && !simulator) return hr;
        hr = get_ReadPower(kOneScaleWavelength, outPower);
        return simulator ? S_OK : hr;
    });
}

// ---------------------------------------------------------------------------------------
// EEPROM

HRESULT Probedrive::WrEepromStruct() {
    return ContextLocked([&] {
        Instrument& instrument = m_context->RequireInstrument();
        const std::uint16_t mask = SensorMask(State());
        TimeoutRaised raised(instrument, kEepromSaveTimeoutMs);
        instrument.WriteRegister(kRegisterEepromLock, 1);
        CmdWrEepromStruct(instrument, mask);
    });
}

HRESULT Probedrive::FormatEepromDrive(BSTR EepromDrive, BSTR DriveName) {
    return ContextLocked([&] {
        Instrument& instrument = m_context->RequireInstrument();
        const std::string drive = AnsiOf(EepromDrive), name = AnsiOf(DriveName);
        instrument.WriteRegister(kRegisterEepromLock, 1);
        instrument.DriveCommand(drive, name);
        instrument.GetPauses().Pause(kDriveFormatPauseMs);
    });
}

HRESULT Probedrive::EepromLock(VARIANT_BOOL bLock) {
    return ContextLocked(
        [&] { m_context->RequireInstrument().WriteRegister(kRegisterEepromLock, bLock != 0 ? 1 : 0); });
}

// ---------------------------------------------------------------------------------------
// Optical calibration: the count of exact wavelengths reads 0 whatever happens next.

HRESULT Probedrive::get_ReOpticalCalibWave(INT* outNbExactLambda) {
    if (!outNbExactLambda) return E_POINTER;
    *outNbExactLambda = 0;
    return RunShaped<engineering::rows::get_ReOpticalCalibWave>(outNbExactLambda);
}

// ---------------------------------------------------------------------------------------
// Display digits (IEngineering and IProbedrive)

// Both arrays are one-dimensional, the digits of 4-byte elements and the range starts of
// 8-byte ones, and hold at least the 9 (dBm, unit 0) or 6 (W, any other unit) ranges the module
// keeps; elements beyond are ignored. Anything else is refused before anything is sent.
HRESULT Probedrive::SetAutoDigitTable(INT iUnit, SAFEARRAY** Digit, SAFEARRAY** RangeValue) {
    if (!Digit || !*Digit || !RangeValue || !*RangeValue) return E_POINTER;
    return ContextLocked([&] {
        const std::vector<std::int32_t> digits = ArrayElements<std::int32_t>(*Digit);
        const std::vector<double> starts = ArrayElements<double>(*RangeValue);
        const auto fill = [&](auto& table) {
            if (digits.size() < table.size() || starts.size() < table.size()) throw DriverError(E_INVALIDARG);
            for (std::size_t k = 0; k < table.size(); ++k)
                table[k] = {static_cast<std::uint8_t>(digits[k]), static_cast<float>(starts[k])};
        };
        Instrument& instrument = m_context->RequireInstrument();
        const std::uint16_t mask = SensorMask(State());
        if (iUnit == 0) {
            DigitTable<9> table{};
            fill(table);
            CmdWrAutoDigitTableDbm(instrument, mask, table);
        } else {
            DigitTable<6> table{};
            fill(table);
            CmdWrAutoDigitTableWatt(instrument, mask, table);
        }
    });
}

// The selected sensor is read under the lock, with the rest of the member.
HRESULT Probedrive::GetAutoDigitTable(INT iUnit, SAFEARRAY** Digit, SAFEARRAY** RangeValue) {
    if (!Digit || !RangeValue) return E_POINTER;
    return ContextLocked([&] {
        Instrument& instrument = m_context->RequireInstrument();
        const std::int16_t channel = State().SelectedSensorChannel();
        std::vector<std::int32_t> digits;
        std::vector<double> starts;
        const auto take = [&](const auto& pairs) {
            for (const auto& [digit, start] : pairs) {
                digits.push_back(digit);
                starts.push_back(start);
            }
        };
        std::uint16_t echo = 0;
        if (iUnit == 0) {
            std::array<DigitTable<9>, 16> tables{};
            CmdReAutoDigitTableDbm(instrument, ChannelMask(channel), echo, tables);
            take(tables[static_cast<std::size_t>(channel)]);
        } else {
            std::array<DigitTable<6>, 16> tables{};
            CmdReAutoDigitTableWatt(instrument, ChannelMask(channel), echo, tables);
            take(tables[static_cast<std::size_t>(channel)]);
        }
        com::SafeArray digitArray = NewArray(VT_I4, digits);
        com::SafeArray startArray = NewArray(VT_R8, starts);
        *Digit = digitArray.Detach();
        *RangeValue = startArray.Detach();
    });
}

// ---------------------------------------------------------------------------------------
// The signal processor's and the logic device's ports (the simulated instrument answers them)

HRESULT Probedrive::WriteDspPortIO(INT NumberOfBitOnPort, LONG Adress, LONG Value) {
    return ContextLocked([&] {
        m_context->RequireInstrument().WriteDspPortIO(static_cast<std::uint8_t>(NumberOfBitOnPort),
                                                      static_cast<std::uint32_t>(Adress),
                                                      static_cast<std::uint32_t>(Value));
    });
}

HRESULT Probedrive::get_ReadDspPortIO(INT NumberOfBitOnPort, LONG Adress, LONG* Value) {
    if (!Value) return E_POINTER;
    return ContextLocked([&] {
        *Value = static_cast<LONG>(m_context->RequireInstrument().ReadDspPortIO(
            static_cast<std::uint8_t>(NumberOfBitOnPort), static_cast<std::uint32_t>(Adress)));
    });
}

HRESULT Probedrive::WriteCpldPortIO(LONG Value) {
    return ContextLocked([&] { m_context->RequireInstrument().WriteCpldPortIO(static_cast<std::uint32_t>(Value)); });
}

}  // namespace probedrive
