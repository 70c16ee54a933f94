// The measurements of the engineering face (IEngineering): single power, ORL and insertion-loss
// readings, the continuous power reading, the ORL zero and reference procedures with their
// fixed waits, the nulling of the selected sensor, the beeper and the talk-set test mode.
//
// Every member holds the context lock for its whole call, waits included. The ORL procedures
// switch port A's source off (8A 0) on every exit once they have switched it on, failures
// included: a procedure never leaves a laser on.
#include <bit>

#include "MemberSupport.h"
#include "Probedrive.h"
#include "probedrive_commands/Commands.h"

namespace probedrive {

namespace {

constexpr float kPowerFactor = 4.5777764e-8f;   // the simulator's powers: 0 to 0.0015 W
// The standard ORL reference of a 14.7 dB patch cord, 0.0338753 as a single.
constexpr float kStandardOrlReference = std::bit_cast<float>(0x3D0AC0DEu);

constexpr std::uint32_t kSourceSettleMs = 500;
constexpr std::uint32_t kProcedureOrlMs = 750;
constexpr std::uint32_t kReadOrlMs = 1000;
constexpr std::uint32_t kSimulatedProcedureMs = 1000;
constexpr std::uint32_t kNullingMs = 2500;
constexpr std::uint16_t kOrlB4Value = 0x8000;

void PauseOf(Instrument& instrument, std::uint32_t ms) {
    if (!instrument.GetPauses().Pause(ms)) throw DriverError(E_ABORT);
}

// Port A's source switched off when the scope is left once it was armed (by a failure too);
// a failure of the switch-off itself does not replace the failure that is on its way.
class SourceOffOnExit {
public:
    explicit SourceOffOnExit(Instrument& instrument) : m_instrument(instrument) {}
    ~SourceOffOnExit() {
        if (!m_armed) return;
        try {
            m_instrument.SetSourceEnable(kChannelPortA, 0);
        } catch (...) {
        }
    }
    SourceOffOnExit(const SourceOffOnExit&) = delete;
    SourceOffOnExit& operator=(const SourceOffOnExit&) = delete;
    void Arm() { m_armed = true; }
    // The switch-off of a procedure that went well, whose failure is the member's.
    void SwitchOff() {
        m_armed = false;
        m_instrument.SetSourceEnable(kChannelPortA, 0);
    }

private:
    Instrument& m_instrument;
    bool m_armed = false;
};

// Steps 1 to 8 of both procedures: the source of port A set up at a wavelength and switched on,
// then 500 ms for it to settle.
void SourceOnAt(Instrument& instrument, float wavelength, SourceOffOnExit& off) {
    const std::int16_t port = kChannelPortA;
    instrument.SetSourceEnable(port, 0);
    instrument.SetSourceModulationEnable(port, 1);
    instrument.SetDitherState(port, 1);
    instrument.SetSourceAutoCorrection(port, 0);
    instrument.SetAutoWavelengthState(port, 0);
    instrument.SetSourceWavelength(port, wavelength);
    off.Arm();
    instrument.SetSourceEnable(port, 1);
    PauseOf(instrument, kSourceSettleMs);
}

std::vector<float> SingleModeWavelengths(ModuleState& state) { return state.GetWavelengthList(SingleMode); }

}  // namespace

HRESULT Probedrive::get_ReadPower(double dWavelength, double* dPower) {
    if (!dPower) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal, [&] { *dPower = SimulatedValue(kPowerFactor); return S_OK; },
        [&] {
            *dPower = m_context->RequireInstrument().ReadPowerAt(dWavelength);
            return S_OK;
        });
}

HRESULT Probedrive::AutoPowerMeasurment(double dWavelength, VARIANT_BOOL bState) {
    return ContextLocked([&] {
        AcquisitionEngine& engine = m_context->RequireEngine();
        if (bState == 0) {
            State().ContinuousPower = false;   // the thread ends after its current reading
            return;
        }
        {
            std::lock_guard<std::mutex> lock(State().SharedValues);
            State().MeterWavelength = dWavelength;
        }
        State().ContinuousPower = true;
        engine.StartPolling();
    });
}

HRESULT Probedrive::get_LastPowerMeasurment(double* dPower) {
    if (!dPower) return E_POINTER;
    return ContextLocked([&] {
        std::lock_guard<std::mutex> lock(State().SharedValues);
        *dPower = State().LastPower;
    });
}

HRESULT Probedrive::RestoreOrlSettingsToDefaults() {
    return ContextLocked([&] { m_context->RequireInstrument().LoadOrlTables(false); });
}

HRESULT Probedrive::ReadOrl(double dWavelength, double* dOrl, double* dSensitivity) {
    if (!dOrl || !dSensitivity) return E_POINTER;
    return ModeTested(
        ModeTest::SimulatorLocal, [&] { *dOrl = SimulatedValue(kPowerFactor); return S_OK; },
        [&]() -> HRESULT {
            Instrument& instrument = m_context->RequireInstrument();
            instrument.RefreshWavelengthLists();
            // A wavelength the module does not offer is not measured at another one.
            const HRESULT selected = SelectOrlWavelength(State(), dWavelength);
            if (FAILED(selected)) return selected;
            instrument.LoadOrlTables(true);
            float wavelength = 0.0f, zero = 0.0f, reference = 0.0f;
            {
                ModuleState& state = State();
                std::lock_guard<std::mutex> lock(state.SharedValues);
                const auto index = static_cast<std::size_t>(state.SelectedOrlWavelength);
                if (index >= state.OrlZeros.size() || index >= state.OrlReferences.size())
                    ThrowModuleError("No ORL zero and reference are known for the selected ORL wavelength.");
                wavelength = state.SingleModeWavelengths[index];
                zero = state.OrlZeros[index];
                reference = state.OrlReferences[index];
            }
            instrument.SetOrlParameters(wavelength, zero, reference);
            instrument.OrlB4(kOrlB4Value);
            instrument.StartOrlMeasurement();
            PauseOf(instrument, kReadOrlMs);
            float orl = 0.0f, sensitivity = 0.0f;
            instrument.ReadOrl(orl, sensitivity);
            *dOrl = orl;
            *dSensitivity = sensitivity;
            return S_OK;
        });
}

HRESULT Probedrive::ExecuteOrlZero(SAFEARRAY** dZeros) {
    if (!dZeros) return E_POINTER;
    return OrlProcedure(&ModuleState::OrlZeros, dZeros, [](Instrument& instrument, float wavelength, float) {
        instrument.SetOrlParameters(wavelength, 0.0f, 1.0f);
        instrument.OrlB4(kOrlB4Value);
        instrument.StartOrlZero();
        PauseOf(instrument, kProcedureOrlMs);
        return instrument.ReadOrlZero();
    });
}

HRESULT Probedrive::ExecuteOrlReference(SAFEARRAY** dReferences) {
    if (!dReferences) return E_POINTER;
    return OrlProcedure(&ModuleState::OrlReferences, dReferences, [](Instrument& instrument, float wavelength, float zero) {
        instrument.SetOrlParameters(wavelength, zero, 1.0f);
        instrument.OrlB4(kOrlB4Value);
        instrument.StartOrlMeasurement();
        PauseOf(instrument, kProcedureOrlMs);
        float orl = 0.0f, sensitivity = 0.0f;
        instrument.ReadOrl(orl, sensitivity);
        return orl == 0.0f ? kStandardOrlReference : kStandardOrlReference / orl;
    });
}

template <class Measure>
HRESULT Probedrive::OrlProcedure(std::vector<float> ModuleState::*list, SAFEARRAY** values, Measure&& measure) {
    const bool references = list == &ModuleState::OrlReferences;
    return ModeTested(
        ModeTest::SimulatorLocal,
        [&] {
            // The simulator's procedure: its wait, then the list as it stands.
            m_context->Pause(kSimulatedProcedureMs);
            std::lock_guard<std::mutex> lock(State().SharedValues);
            *values = DoublesOf(State().*list);
            return S_OK;
        },
        [&] {
            Instrument& instrument = m_context->RequireInstrument();
            ModuleState& state = State();
            instrument.RefreshModuleTables(true);
            const std::vector<float> wavelengths = SingleModeWavelengths(state);
            std::vector<float> zeros;
            {
                std::lock_guard<std::mutex> lock(state.SharedValues);
                (state.*list).assign(wavelengths.size(), 0.0f);
                zeros = state.OrlZeros;
            }
            if (references && zeros.size() != wavelengths.size())
                ThrowModuleError("OrlZeros must be performed before OrlReferences.");
            for (std::size_t i = 0; i < wavelengths.size(); ++i) {
                SourceOffOnExit off(instrument);
                SourceOnAt(instrument, wavelengths[i], off);
                const float value = measure(instrument, wavelengths[i], i < zeros.size() ? zeros[i] : 0.0f);
                {
                    std::lock_guard<std::mutex> lock(state.SharedValues);
                    if (i < (state.*list).size()) (state.*list)[i] = value;
                }
                off.SwitchOff();
            }
            (references ? state.OrlReferenceDone : state.OrlZeroDone) = true;
            std::lock_guard<std::mutex> lock(state.SharedValues);
            *values = DoublesOf(state.*list);
            return S_OK;
        });
}

HRESULT Probedrive::ReadOrlZerosAndReferences(SAFEARRAY** dWavelengths, SAFEARRAY** dZeros, SAFEARRAY** dReferences) {
    if (!dWavelengths || !dZeros || !dReferences) return E_POINTER;
    return ContextLocked([&] {
        std::lock_guard<std::mutex> lock(State().SharedValues);
        com::SafeArray wavelengths = com::SafeArray::Attach(DoublesOf(State().SingleModeWavelengths));
        com::SafeArray zeros = com::SafeArray::Attach(DoublesOf(State().OrlZeros));
        *dReferences = DoublesOf(State().OrlReferences);
        *dWavelengths = wavelengths.Detach();
        *dZeros = zeros.Detach();
    });
}

HRESULT Probedrive::DoNullingOnSelectedSensor() {
    return ContextLocked([&] {
        Instrument& instrument = m_context->RequireInstrument();
        instrument.DoNulling(State().SelectedSensorChannel());
        PauseOf(instrument, kNullingMs);
    });
}

HRESULT Probedrive::IlManualReference(double dWavelength, double* dReference) {
    if (!dReference) return E_POINTER;
    return ContextLocked([&]() -> HRESULT {
        double power = 0.0;
        const HRESULT hr = get_ReadPower(dWavelength, &power);
        if (FAILED(hr)) return hr;   // its error information is already posted
        State().IlReference = power;
        *dReference = power;
        return S_OK;
    });
}

HRESULT Probedrive::IlManualMeasurement(double dWavelength, double* dIl) {
    if (!dIl) return E_POINTER;
    return ContextLocked([&]() -> HRESULT {
        double power = 0.0;
        const HRESULT hr = get_ReadPower(dWavelength, &power);
        if (FAILED(hr)) return hr;
        const double reference = State().IlReference;
        *dIl = reference == 0.0 ? 0.0 : power / reference;
        return S_OK;
    });
}

HRESULT Probedrive::ActivateBeeper(INT Type, double fLowerFrequency, double fUpperFrequency, double fRingTime,
                                   double fPauseTime, INT NumberOfCycle) {
    return ContextLocked([&] {
        m_context->RequireInstrument().ActivateBeeper(
            static_cast<std::uint8_t>(Type), static_cast<float>(fLowerFrequency), static_cast<float>(fUpperFrequency),
            static_cast<float>(fRingTime), static_cast<float>(fPauseTime), static_cast<std::uint16_t>(NumberOfCycle));
    });
}

HRESULT Probedrive::TestTalkSet(LONG lVoice) {
    return ContextLocked([&] { CmdTestTalkSet(m_context->RequireInstrument(), static_cast<std::uint16_t>(lVoice)); });
}

}  // namespace probedrive
