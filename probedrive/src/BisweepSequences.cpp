// The instrument's Bisweep sequences: the settings of the active fibre mode sent with a
// reference or a start, and the reading of a result.
#include "BisweepSettings.h"
#include "DriverError.h"
#include "FiberRecord.h"
#include "Instrument.h"
#include "ModuleContext.h"
#include "probedrive_commands/Commands.h"

namespace probedrive {

namespace {

// The first five wavelengths of a group, filled up with zeros (all bits 0).
std::array<float, 5> FiveOf(const std::vector<float>& wavelengths) {
    // With seven wavelengths the last two are left out; with two, the last three places stay 0.
    std::array<float, 5> five{};
    for (std::size_t i = 0; i < five.size() && i < wavelengths.size(); ++i) five[i] = wavelengths[i];
    return five;
}

struct BisweepPlan {
    LONG mode = SingleMode;
    BisweepSettings settings{SingleMode};
    std::vector<float> wavelengths;   // the mode's list
    std::vector<float> orlZeros;
};

// The active mode, a copy of its settings and what the sequences read with them, taken at once.
BisweepPlan PlanOf(ModuleState& state) {
    // Mode, settings, list and zeros are copied under one lock, so they belong together even if a
    // client changes them meanwhile. The lock ends on return, so commands are sent without it;
    // later changes count for the next plan. Callers must not already hold SharedValues.
    std::lock_guard<std::mutex> lock(state.SharedValues);
    BisweepPlan plan;
    plan.mode = state.ActiveMode;
    plan.settings = state.GetBisweepSettings(plan.mode);
    plan.wavelengths = plan.mode == SingleMode ? state.SingleModeWavelengths : state.MultiModeWavelengths;
    plan.orlZeros = state.OrlZeros;
    return plan;
}

void SendBisweepParameters(Instrument& instrument, const BisweepPlan& plan, std::uint16_t word0, std::uint16_t word1) {
    const BisweepSettings& s = plan.settings;
    const std::uint16_t code = s.AutomaticModeCode();
    // The automatic-mode code travels twice, as the module expects it.
    CmdBisweepSetParameters(instrument, static_cast<std::uint16_t>(plan.mode), code, code, s.FiberLengthCode(),
                            s.DispersionCode(), word0, word1, FiveOf(s.LossWavelengths(plan.wavelengths)),
                            FiveOf(s.OrlWavelengths(plan.wavelengths)));
}

}  // namespace

// Type 1 sends the words 1 and 0 and then the loop-back command. Type 2 sends 2 and 1 and then the
// ordinary start, so there the words sent beforehand mark it as a reference.
void Instrument::BisweepReference(LONG referenceType) {
    const BisweepPlan plan = PlanOf(State());
    SendBisweepParameters(*this, plan, static_cast<std::uint16_t>(referenceType), referenceType != 1 ? 1 : 0);
    if (referenceType == 1)
        CmdBisweepReferenceLoopBack(*this);
    else
        CmdBisweepStart(*this);
}

void Instrument::RunBisweep(bool startMode) {
    const BisweepPlan plan = PlanOf(State());
    std::vector<std::size_t> orlIndexes;
    // The indexes are positions in the mode's wavelength list and serve for orlZeros too, so both
    // lists must keep the same order.
    for (std::size_t i = 0; i < plan.wavelengths.size(); ++i)
        if (plan.settings.OrlFlag(static_cast<LONG>(i))) orlIndexes.push_back(i);
    // Checked before the first command, so a missing zero leaves the module untouched. With flags
    // on 0 and 2 and only two zeros stored, index 2 fails.
    for (std::size_t i : orlIndexes)
        if (i >= plan.orlZeros.size())
            ThrowModuleError("The ORL zeros of the Bisweep's ORL wavelengths are missing: run the ORL zero first.");
    SendBisweepParameters(*this, plan, static_cast<std::uint16_t>(plan.settings.Word0),
                          static_cast<std::uint16_t>(plan.settings.Word1));
    // The zeros go out after the parameters and before the start, one command for each flagged
    // wavelength.
    for (std::size_t i : orlIndexes)
        CmdBisweepSetOrlZero(*this, static_cast<std::uint16_t>(plan.mode), plan.wavelengths[i], plan.orlZeros[i]);
    if (startMode)
        CmdBisweepStartMode(*this, static_cast<std::uint16_t>(plan.mode));
    else
        CmdBisweepStart(*this);
}

BisweepResultHeader Instrument::ReadBisweepResultHeader() {
    std::array<std::uint16_t, 7> date{};
    BisweepResultHeader h;
    CmdBisweepReadResultHeader(*this, date, h.FiberType, h.RequestedTest, h.ReferenceType, h.TestType, h.TemperatureA,
                               h.TemperatureB, h.GroupDelayMean, h.DeltaTimer, h.DelayRef, h.Further0, h.Further1);
    h.Date = DateOfWords(date);
    return h;
}

void Instrument::ReadBisweepResult(FiberRecord& record) {
    GrowableCommandFrame list;
    CmdBisweepReadResult(*this, list);
    // Parsing works on a copy, so if it throws, the caller's record is unchanged.
    FiberRecord read = record;
    read.TestType = 1;
    ParseFiberRecord(list.Bytes(), read, "FC 93");
    record = read;
}

// Date, DeltaTimer and the two Further values stay in the header only; a caller that needs them
// must read them there.
void Instrument::CopyBisweepResultInfo(const BisweepResultHeader& header, FiberRecord& record) {
    record.FiberType = header.FiberType;
    record.RequestedTest = header.RequestedTest;
    record.ReferenceType = header.ReferenceType;
    record.TestType = header.TestType;
    record.TemperatureA = header.TemperatureA;
    record.TemperatureB = header.TemperatureB;
    record.GroupDelayMean = header.GroupDelayMean;
    record.DelayRef = header.DelayRef;
}

}  // namespace probedrive
