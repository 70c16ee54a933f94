#include "AcquisitionEngine.h"

#include "ModuleContext.h"

namespace probedrive {

AcquisitionEngine::AcquisitionEngine() = default;
AcquisitionEngine::~AcquisitionEngine() = default;

void AcquisitionEngine::Stop() { m_stopRequested = true; }

void AcquisitionEngine::SelectSequence(LONG number) {
    m_selected = number;
    Stop();
}

void AcquisitionEngine::RunSelectedSequence() {
    m_stopRequested = false;
    m_counter = 0;
    m_firstCall = true;
    switch (m_selected.load()) {
        case 0: StartOrlZero(); break;
        case 1: StartOrlCalibration(); break;
        case 2: StartLoopBackReference(); break;
        case 3: StartOrlAcquisition(); break;
        case 4: StartPowerAcquisition(); break;
        case 5: StartNulling(); break;
        default: break;
    }
}

void AcquisitionEngine::StepSelectedSequence(LONG status) noexcept {
    try {
        switch (m_selected.load()) {
            case 0: StepOrlZero(status); break;
            case 1: StepOrlCalibration(status); break;
            case 2: StepLoopBackReference(status); break;
            case 3: StepOrlAcquisition(status); break;
            case 4: StepPowerAcquisition(status); break;
            case 5: StepNulling(status); break;
            default: break;
        }
    } catch (...) {
    }
}

bool AcquisitionEngine::IsRunning() const {
    switch (m_selected.load()) {
        case 0:
        case 1:
        case 2: {
            const ModuleContext* owner = GetOwner();
            const std::size_t count = owner ? owner->State().SingleModeWavelengths.size() : 0;
            return m_counter.load() < count && !m_stopRequested.load();
        }
        case 3:
        case 4: return !m_stopRequested.load();
        default: return false;
    }
}

std::shared_ptr<AcquisitionEngine> CreateAcquisitionEngine(LONG /*mode*/, ModuleContext* context) {
    auto engine = std::make_shared<AcquisitionEngine>();
    engine->SetOwner(context);
    return engine;
}

}  // namespace probedrive
