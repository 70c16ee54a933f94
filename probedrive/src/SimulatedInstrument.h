// The instrument of the Simulator mode: no link at all. Its initialisation fills the module
// identity after a 200 ms pause; the operations it answers give fixed or random values or raise
// the driver's events after fixed pauses. Every other operation needs the link it does not have
// and fails with E_POINTER.
#pragma once

#include "Instrument.h"

namespace probedrive {

class SimulatedInstrument : public UsbInstrument {
public:
    SimulatedInstrument() = default;
    ~SimulatedInstrument() override;
    void SetOwner(ModuleContext* owner) override;

    // A pause of 200 ms, then the simulator's identity; no link, no command, no reset.
    void RunConnection() override;
    void ConfigureLink() override {}
    void UnconfigureLink() override {}
    void Close() override {}
    bool IsSimulator() const override { return true; }
    void RaiseSeekStarted() override;
    void RaiseCommunicationStopped() override;
    void CancelBisweep(LONG fiberMode) override;
    void RaiseBisweepCompleted(LONG mode);
    void GetWavelengthList(std::int16_t id, std::vector<float>& list) override;
    float GetSourceWavelength(std::int16_t) override { return 1550.0f; }
    void SetSourceWavelength(std::int16_t, float) override {}
    std::uint8_t GetSourceEnable(std::int16_t) override { return 1; }
    void SetSourceEnable(std::int16_t, std::uint8_t) override {}
    void DoNulling(std::int16_t id) override;
    void StartPowerMeasurement(std::int16_t id) override;
    float ReadPower(std::int16_t id) override;
    // The simulated reading of IEngineering::get_ReadPower after the reading's 350 ms, kept as
    // LastPower; unlike the simulated 95 it steps no sequence.
    double ReadPowerAt(double wavelength) override;
    void ReadOrl(float& orl, float& sensitivity) override;
    float ReadOrlZero() override;
    void UnlockCommandLevel(LONG) override {}
    void WriteDspPortIO(std::uint8_t, std::uint32_t, std::uint32_t) override {}
    std::uint32_t ReadDspPortIO(std::uint8_t, std::uint32_t address) override;
    void WriteCpldPortIO(std::uint32_t) override {}
    void ReadBisweepDebugData(std::uint32_t, std::uint32_t, std::vector<std::uint8_t>& data) override;
    void StartBisweepDebug(std::uint32_t) override {}
    void SetDebugMode(std::uint8_t) override {}

private:
    // A pause of the simulated module, cut short when the object shuts down.
    void SimulatedPause(std::uint32_t ms);
    void StepEngine();
};

}  // namespace probedrive
