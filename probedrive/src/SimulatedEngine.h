// The acquisition engine of the Simulator mode. Its ORL sequences send nothing: each step reads
// the simulated instrument (a zero, or 14.7 minus a reading as the reference); its ORL and power
// acquisitions only step the polling thread, whose steps read the simulated values; it
// subtracts the power reference instead of dividing by it. Its nulling is stepped by the
// simulated instrument's nulling command, on the caller's thread, never by the polling thread.
// A stop waits for the polling thread (where that cannot deadlock: WaitForPollingEnd).
#pragma once

#include "AcquisitionEngine.h"

namespace probedrive {

class SimulatedEngine final : public AcquisitionEngine {
public:
    void StartOrlZero() override;
    void StepOrlZero(LONG status) override;
    // One start serves the calibration and the loop-back reference, one step both as well.
    void StartOrlCalibration() override;
    void StepOrlCalibration(LONG status) override;
    void StartLoopBackReference() override { StartOrlCalibration(); }
    void StepLoopBackReference(LONG status) override { StepOrlCalibration(status); }
    // One start serves the ORL and the power acquisition.
    void StartOrlAcquisition() override;
    void StartPowerAcquisition() override { StartOrlAcquisition(); }
    bool StopWaitsForThread() const override { return true; }

protected:
    bool PollsNulling() const override { return false; }
    double ApplyReference(float value, double reference) const override;
};

}  // namespace probedrive
