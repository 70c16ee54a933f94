// The acquisition engine: the driver's acquisition sequences (ORL zero, ORL calibration,
// loop-back reference, ORL acquisition, power acquisition, nulling), started on the caller's
// thread and stepped on a polling thread.
//
// This is the engine's shape and its selection of sequences. The sequences themselves are not
// built yet: every start and step operation does nothing, so the running-mode members and the
// simulator step an engine that starts no measurement and raises no event.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "OwnerLink.h"
#include "com/types.h"

namespace probedrive {

class AcquisitionEngine : public OwnerLink {
public:
    AcquisitionEngine();
    ~AcquisitionEngine() override;

    virtual void Stop();
    void SetOwner(ModuleContext* owner) override { OwnerLink::SetOwner(owner); }
    virtual void StartOrlZero() {}
    virtual void StepOrlZero(LONG /*status*/) {}
    virtual void StartOrlCalibration() {}
    virtual void StepOrlCalibration(LONG /*status*/) {}
    virtual void StartLoopBackReference() {}
    virtual void StepLoopBackReference(LONG /*status*/) {}
    virtual void StartOrlAcquisition() {}
    virtual void StepOrlAcquisition(LONG /*status*/) {}
    virtual void StartPowerAcquisition() {}
    virtual void StepPowerAcquisition(LONG /*status*/) {}
    virtual void StartNulling() {}
    virtual void StepNulling(LONG /*status*/) {}

    // Stores the sequence number (0 to 5) and stops the running sequence.
    void SelectSequence(LONG number);
    // Starts the selected sequence; any number outside 0 to 5 starts nothing.
    void RunSelectedSequence();
    // One step of the selected sequence; whatever the step throws is dropped.
    void StepSelectedSequence(LONG status) noexcept;
    bool IsRunning() const;
    virtual void StartPolling() {}
    LONG SelectedSequence() const { return m_selected.load(); }

protected:
    std::atomic<LONG> m_selected{4};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_firstCall{false};
    std::atomic<std::uint32_t> m_counter{0};
    // The channels the nulling sequence runs over: power meter, single-mode detector and
    // monitor, multimode detector and monitor.
    const std::vector<std::uint8_t> NullingChannels{1, 3, 4, 6, 7};
};

// The engine for an initialisation mode.
std::shared_ptr<AcquisitionEngine> CreateAcquisitionEngine(LONG mode, ModuleContext* context);

}  // namespace probedrive
