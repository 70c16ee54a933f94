// What the driver knows about its module and about its client's choices: one record per
// driver object. ModuleIdentity holds what the module reported about itself.
//
// Fields that members read and write without a lock (the mode, the serial settings, the
// notification and reboot flags) are atomics; the values that the acquisition engine's polling
// thread shares with the callers are guarded by SharedValues; everything else is changed under
// the context lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BisweepSettings.h"
#include "probedrive/probedrive.h"

namespace probedrive {

class ModuleIdentity {
public:
    virtual ~ModuleIdentity() = default;

    std::string GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    std::string GetVersion() const { return m_version; }
    void SetVersion(std::string version) { m_version = std::move(version); }
    LONG GetNumber() const { return m_number; }
    void SetNumber(LONG number) { m_number = number; }
    void SetSecondNumber(LONG number) { m_secondNumber = number; }
    void SetIdentityData(std::vector<std::uint8_t> data) { m_identityData = std::move(data); }
    const std::vector<std::uint8_t>& IdentityData() const { return m_identityData; }

    // The four numbers of the initialisation text, in the order of the text.
    std::uint16_t Number0 = 0, Number1 = 0, Number2 = 0, Number3 = 0;

private:
    std::string m_version;
    std::string m_name;
    LONG m_number = 0;
    LONG m_secondNumber = 0;
    std::vector<std::uint8_t> m_identityData;
};

class ModuleState : public ModuleIdentity {
public:
    ModuleState() = default;
    ~ModuleState() override = default;
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;

    std::vector<float> SingleModeWavelengths;
    std::vector<float> MultiModeWavelengths;
    std::vector<float> OrlZeros;
    std::vector<float> OrlReferences;
    std::atomic<LONG> InitializationMode{ModuleOLTS};
    LONG RunningMode = SleepMode;
    LONG SelectedSensorType = SensorPowerMeter;
    LONG SelectedSensorMode = SingleMode;
    std::atomic<LONG> InitSpeed{2};
    // Set by the initialisation text only, so read under the context lock.
    LONG WorkingSpeed = 2;
    std::atomic<LONG> ComPort{1};
    std::atomic<bool> WaitForReboot{false};
    std::atomic<bool> EventsNotification{false};
    std::atomic<bool> WavelengthListsStale{true};
    bool OrlReferenceDone = false;
    bool OrlZeroDone = false;
    LONG SelectedOrlWavelength = 0;
    double MeterWavelength = 1.55e-6;
    bool PowerReferenceActive = false;
    double PowerReference = 0.0;
    double LastPower = 0.0;
    std::atomic<bool> ContinuousPower{false};
    double IlReference = 1.0;

    // Guards what callers on any thread and the engine's polling thread share: the wavelength
    // lists, OrlZeros, OrlReferences, SelectedOrlWavelength, MeterWavelength, the power
    // reference and its state, LastPower, the selected sensor, the Bisweep settings and
    // ActiveMode. Held only to copy values in or out: never across a command, a pause or an
    // event, and no other lock is taken while it is held.
    mutable std::mutex SharedValues;
    BisweepSettings SingleModeBisweep{SingleMode};
    BisweepSettings MultiModeBisweep{MultiMode};
    std::array<float, 6> CustomDispersion{};   // as IEngineering::CustomBisweepParameters orders them
    LONG ActiveMode = SingleMode;               // the fibre mode of a Bisweep reference or start
    bool UseCustomDispersion = false;
    // The voice volume last sent (0.0 to 1.0); the module has no command that reads it.
    std::optional<float> VoiceVolume;

    void SetSelectedSensor(LONG type, LONG mode) {
        std::lock_guard<std::mutex> lock(SharedValues);
        SelectedSensorType = type;
        SelectedSensorMode = mode;
    }
    void SetVersionNumbers(std::vector<std::int32_t> numbers) { m_versionNumbers = std::move(numbers); }
    std::vector<std::int32_t> GetVersionNumbers() const { return m_versionNumbers; }
    void SetFirmwarePath(std::string path) { m_firmwarePath = std::move(path); }
    std::string GetFirmwarePath() const { return m_firmwarePath; }

    // The channel id of the selected sensor: detector 3 (single mode) or 6, monitor 4 or 7,
    // anything else the power meter, 1.
    std::int16_t SelectedSensorChannel() const;
    bool IsOrlCalibrated() const { return OrlReferenceDone && OrlZeroDone; }
    // The settings of a fibre mode (0 single mode, any other value multimode).
    BisweepSettings& GetBisweepSettings(LONG fiberMode) {
        return fiberMode == SingleMode ? SingleModeBisweep : MultiModeBisweep;
    }
    // The wavelength list of a fibre mode (0 single mode, any other value multimode), copied.
    std::vector<float> GetWavelengthList(LONG fiberMode) const {
        std::lock_guard<std::mutex> lock(SharedValues);
        return fiberMode == SingleMode ? SingleModeWavelengths : MultiModeWavelengths;
    }

private:
    std::vector<std::int32_t> m_versionNumbers;
    std::string m_firmwarePath;
};

}  // namespace probedrive
