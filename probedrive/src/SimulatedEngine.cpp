/*
 * Fills the shared ORL tables with simulated values, one slot per wavelength. A start method goes
 * on only when TakeFirstCall allows it; the zero and calibration starts size their table under the
 * SharedValues lock before polling begins, because the steps store by Counter. Each step stores
 * one value, then advances.
 */
#include "SimulatedEngine.h"

#include "Instrument.h"
#include "ModuleState.h"

namespace probedrive {

void SimulatedEngine::StartOrlZero() {
    if (!TakeFirstCall()) return;
    CaptureWavelengths(false);
    const std::size_t count = WavelengthCount();
    {
        std::lock_guard<std::mutex> shared(State().SharedValues);
        State().OrlZeros.assign(count, 0.0f);
    }
    BeginPolling();
}

void SimulatedEngine::StepOrlZero(LONG) {
    const float zero = Device().ReadOrlZero();
    StoreAt(&ModuleState::OrlZeros, Counter(), zero);
    Advance();
}

void SimulatedEngine::StartOrlCalibration() {
    if (!TakeFirstCall()) return;
    CaptureWavelengths(false);
    const std::size_t count = WavelengthCount();
    {
        std::lock_guard<std::mutex> shared(State().SharedValues);
        State().OrlReferences.assign(count, 0.0f);
    }
    BeginPolling();
}

void SimulatedEngine::StepOrlCalibration(LONG) {
    float orl = 0.0f, sensitivity = 0.0f;
    Device().ReadOrl(orl, sensitivity);
    // The simulated reading stays below about 0.0015, so every reference lands between roughly
    // 14.6985 and 14.7.
    StoreAt(&ModuleState::OrlReferences, Counter(), 14.7f - orl);
    Advance();
}

void SimulatedEngine::StartOrlAcquisition() {
    if (TakeFirstCall()) BeginPolling();
}

double SimulatedEngine::ApplyReference(float value, double reference) const {
    return static_cast<float>(value - reference);
}

}  // namespace probedrive
