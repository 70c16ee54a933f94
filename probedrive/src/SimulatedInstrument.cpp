/*
 * Answers instrument operations without a link, by pausing and then writing module state, raising
 * an owner event or returning a made-up value. Pauses go through SimulatedPause, so a cancelled
 * instrument leaves an operation by exception before its event or result. Nulling and power
 * measurement both go through StepEngine, which steps the owner's current engine on the calling
 * thread. Random readings draw on the owner's generator, which SetOwner seeds.
 */
#include "SimulatedInstrument.h"

#include <chrono>

#include "AcquisitionEngine.h"
#include "DriverError.h"
#include "ModuleContext.h"
#include "probedrive_commands/FieldCodec.h"

namespace probedrive {

// The engine that served this instrument was stopped before it (ModuleContext::CloseDown);
// the context's current engine may already be a newer one, which is left alone.
SimulatedInstrument::~SimulatedInstrument() = default;

void SimulatedInstrument::SetOwner(ModuleContext* owner) {
    UsbInstrument::SetOwner(owner);
    // A null owner is passed to the base class but has no generator to seed. The seed is the clock
    // in whole seconds, so two seedings within the same second restart the same sequence.
    if (owner) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        owner->Random().Seed(static_cast<std::uint32_t>(seconds.count()));
    }
}

void SimulatedInstrument::SimulatedPause(std::uint32_t ms) {
    // Pause returns false before or during a cancelled wait; E_ABORT then keeps the caller from
    // raising its event or storing its value.
    if (!m_pauses.Pause(ms)) throw DriverError(E_ABORT);
}

void SimulatedInstrument::RunConnection() {
    SimulatedPause(200);
    State().SetVersion("0.0.0.0");
    State().SetNumber(0);
    State().SetName("Simulator");
}

void SimulatedInstrument::RaiseSeekStarted() {
    SimulatedPause(1000);
    Owner().OnSeekStarted();
}

void SimulatedInstrument::RaiseCommunicationStopped() {
    SimulatedPause(1000);
    Owner().OnCommunicationStopped(0, u"Communication Stopped");
}

void SimulatedInstrument::CancelBisweep(LONG fiberMode) {
    Owner().OnBisweepCompleted(0, u"Bisweep canceled by the user on port " + com::Utf8ToUtf16(std::to_string(fiberMode)));
}

void SimulatedInstrument::RaiseBisweepCompleted(LONG mode) {
    SimulatedPause(5000);
    // Every mode up to 1, negative ones included, reports success; 2 and above give the other
    // text. The first argument is 0 in both cases.
    Owner().OnBisweepCompleted(0, mode <= 1 ? u"Bisweep Completed with success" : u"Invalid Mode");
}

void SimulatedInstrument::GetWavelengthList(std::int16_t id, std::vector<float>& list) {
    ModuleState& state = State();
    if (state.WavelengthListsStale) {
        // The plain numbers, not metres: what the simulated module has always reported.
        std::lock_guard<std::mutex> lock(state.SharedValues);
        state.SingleModeWavelengths = {1310.0f, 1550.0f};
        state.SelectedOrlWavelength = 0;
        state.MultiModeWavelengths = {1310.0f, 1550.0f, 1625.0f};
        // Clearing the flag keeps later calls from refilling the lists and resetting the selected
        // wavelength, until something marks them stale again.
        state.WavelengthListsStale = false;
    }
    // Only id 2 picks the single-mode list; any other id gets the multimode one, without an error.
    list = state.GetWavelengthList(id == 2 ? SingleMode : MultiMode);
}

void SimulatedInstrument::StepEngine() {
    SimulatedPause(500);
    // With no current engine the command amounts to its 500 ms pause.
    if (auto engine = Owner().CurrentEngine()) engine->StepSelectedSequence(0);
}

void SimulatedInstrument::DoNulling(std::int16_t) { StepEngine(); }
void SimulatedInstrument::StartPowerMeasurement(std::int16_t) { StepEngine(); }

float SimulatedInstrument::ReadPower(std::int16_t) {
    return static_cast<float>(Owner().Random().Next() * 4.5777764e-8f);
}

double SimulatedInstrument::ReadPowerAt(double) {
    // The pause keeps a continuous reading from spinning, as the module's reading takes it.
    SimulatedPause(350);
    const double power = ReadPower(kChannelPowerMeter);
    // Taken after the pause, so other users of the shared values are not held up for 350 ms.
    std::lock_guard<std::mutex> lock(State().SharedValues);
    State().LastPower = power;
    return power;
}

void SimulatedInstrument::ReadOrl(float& orl, float& sensitivity) {
    orl = static_cast<float>(Owner().Random().Next() * 4.5777764e-8f);
    sensitivity = 3.1f;
}

float SimulatedInstrument::ReadOrlZero() {
    // Next gives 0 to 32767, so the result runs from -60 to about +40; a draw of 16384 gives about
    // -10.
    return static_cast<float>(Owner().Random().Next()) * 0.0030518509f - 60.0f;
}

std::uint32_t SimulatedInstrument::ReadDspPortIO(std::uint8_t, std::uint32_t address) {
    return (address & 1) ? 0x123 : 0xABC;
}

void SimulatedInstrument::ReadBisweepDebugData(std::uint32_t, std::uint32_t, std::vector<std::uint8_t>& data) {
    const std::uint8_t bytes[] = {1, 2, 3, 4, 4, 3, 2, 1, 3, 4, 1, 2, 2, 1, 4, 3};
    // Appends the 16 bytes; whatever the caller's vector already holds stays in front of them.
    data.insert(data.end(), std::begin(bytes), std::end(bytes));
}

}  // namespace probedrive
