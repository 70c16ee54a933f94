// The measurement faces: the sources (ISource7740), the visual fault locator (IVfl7740), the
// power meter (IPowerMeter7740), the ORL meter (IOrl7740) and the talk set (ITalkSet7740).
//
// Frames: the object lock for the sources, the locator, the ORL meter and the power meter
// (but its wavelength auto-detection setter and its tone status); no lock for the talk set.
// None of them tests the initialisation mode, but the power meter's reference: outside the
// simulator a reference of 0 W or one that is not finite is refused (E_INVALIDARG, nothing
// changed), so no PowerMeterValue event is ever a division by zero. A list index outside the
// port's list is refused (E_INVALIDARG) before the member's own commands.
#include <cmath>

#include "MemberSupport.h"
#include "Probedrive.h"

namespace probedrive {

namespace {

// Ends the member by throwing, so the lines after the call may index the list without another
// test. A list of 3 entries accepts 0, 1 and 2; -1 and 3 are refused, and an empty list refuses
// every index.
void RefuseIndexBeyond(LONG index, std::size_t size) {
    if (index < 0 || static_cast<std::size_t>(index) >= size)
        throw DescribedError(E_INVALIDARG, u"The index is outside the port's list.");
}

// NaN, both infinities and zero of either sign fail; a negative power passes. Callers apply this
// test outside the simulator and skip it in simulator mode.
bool UsableReference(double watts) { return std::isfinite(watts) && watts != 0.0; }

}  // namespace

// ---------------------------------------------------------------------------------------
// IProbedrive's running mode: the wait of a stop, outside the lock

void Probedrive::WaitForEngineStop() {
    // A thread that holds the context lock or the object lock returns without waiting: a polling
    // thread that needs that lock in order to finish could not end while its holder waits for it.
    if (m_context->LockHeldByThisThread() || m_objectLockOwner.load() == std::this_thread::get_id()) return;
    // The local shared pointer keeps the engine alive through the wait, even if another thread
    // initialises again and retires it. With no engine yet, or one whose stop needs no wait, the
    // call returns at once.
    if (auto engine = m_context->CurrentEngine(); engine && engine->StopWaitsForThread()) engine->WaitForPollingEnd();
}

// ---------------------------------------------------------------------------------------
// ISource7740

HRESULT Probedrive::NumberOfWavelengths(EFiberMode mode, LONG* count) {
    // The pointer is tested before the lock is taken, so a null argument gets E_POINTER without
    // waiting for another member and without a command to the instrument.
    if (!count) return E_POINTER;
    return ObjectLocked([&] {
        std::vector<float> list;
        HeldInstrument(*m_context)->GetWavelengthList(PortOf(mode), list);
        *count = static_cast<LONG>(list.size());
    });
}

HRESULT Probedrive::ListOfWavelengths(EFiberMode mode, SAFEARRAY** list) {
    if (!list) return E_POINTER;
    return ObjectLocked([&] {
        std::vector<float> wavelengths;
        // The result is written after the list has been read and converted, so a failure in either
        // leaves the caller's pointer as it was. DoublesOf detaches the array, which from then on
        // belongs to the caller.
        HeldInstrument(*m_context)->GetWavelengthList(PortOf(mode), wavelengths);
        *list = DoublesOf(wavelengths);
    });
}

HRESULT Probedrive::get_Enable(EFiberMode mode, LONG index, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&] {
        // One held pointer serves the whole member, so the list, the wavelength and the state come
        // from the same instrument even if a new initialisation replaces the current one in
        // between.
        const auto instrument = HeldInstrument(*m_context);
        const std::int16_t port = PortOf(mode);
        std::vector<float> list;
        instrument->GetWavelengthList(port, list);
        // Must come before the list is indexed below. The wavelength comparison that follows is
        // exact, float against float. With a list of 1.31e-6 and 1.55e-6 and the first selected,
        // index 1 gives VARIANT_FALSE, and the enable state is then not even asked for.
        RefuseIndexBeyond(index, list.size());
        // Another wavelength selected: the source is not on at this one, whatever its state.
        const bool selected = instrument->GetSourceWavelength(port) == list[static_cast<std::size_t>(index)];
        *pVal = BoolOf(selected && instrument->GetSourceEnable(port) != 0);
    });
}

// The port has one selected wavelength and one enable state, so the index is turned into a
// selection followed by a switch. The selection is sent for VARIANT_FALSE too: switching index 1
// off while index 0 is lit leaves the port at wavelength 1 with its source off.
HRESULT Probedrive::put_Enable(EFiberMode mode, LONG index, VARIANT_BOOL newVal) {
    return ObjectLocked([&] {
        const auto instrument = HeldInstrument(*m_context);
        const std::int16_t port = PortOf(mode);
        std::vector<float> list;
        instrument->GetWavelengthList(port, list);
        RefuseIndexBeyond(index, list.size());
        // Sent before the enable, so that the source does not come on at the wavelength selected
        // earlier. If this command throws, the enable state stays untouched.
        instrument->SetSourceWavelength(port, list[static_cast<std::size_t>(index)]);
        instrument->SetSourceEnable(port, FlagOf(newVal));
    });
}

HRESULT Probedrive::get_EnableNominalWavelength(EFiberMode mode, double nominal, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&] {
        // Compared in single precision, as the setter sends it.
        *pVal = BoolOf(HeldInstrument(*m_context)->GetSourceWavelength(PortOf(mode)) == static_cast<float>(nominal));
    });
}

// Works by value instead of by index: the port's list is not read, so no index or membership test
// stands between the caller's wavelength and the instrument. The double is narrowed to float, the
// precision the getter compares in.
HRESULT Probedrive::put_EnableNominalWavelength(EFiberMode mode, double nominal, VARIANT_BOOL newVal) {
    return ObjectLocked([&] {
        const auto instrument = HeldInstrument(*m_context);
        instrument->SetSourceWavelength(PortOf(mode), static_cast<float>(nominal));
        instrument->SetSourceEnable(PortOf(mode), FlagOf(newVal));
    });
}

HRESULT Probedrive::get_AutoCorrection(EFiberMode mode, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&] { *pVal = BoolOf(HeldInstrument(*m_context)->GetSourceAutoCorrection(PortOf(mode)) != 0); });
}

HRESULT Probedrive::put_AutoCorrection(EFiberMode mode, VARIANT_BOOL newVal) {
    // FlagOf sends 1 for any nonzero VARIANT_BOOL, so a client passing 1 instead of VARIANT_TRUE
    // (-1) gets the same result.
    return ObjectLocked([&] { HeldInstrument(*m_context)->SetSourceAutoCorrection(PortOf(mode), FlagOf(newVal)); });
}

HRESULT Probedrive::get_DitherState(EFiberMode mode, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&] { *pVal = BoolOf(HeldInstrument(*m_context)->GetDitherState(PortOf(mode)) != 0); });
}

HRESULT Probedrive::put_DitherState(EFiberMode mode, VARIANT_BOOL newVal) {
    return ObjectLocked([&] { HeldInstrument(*m_context)->SetDitherState(PortOf(mode), FlagOf(newVal)); });
}

HRESULT Probedrive::ListOfModulations(EFiberMode mode, SAFEARRAY** list) {
    if (!list) return E_POINTER;
    return ObjectLocked([&] {
        std::vector<float> modulations;
        HeldInstrument(*m_context)->GetSourceModulationList(PortOf(mode), modulations);
        *list = DoublesOf(modulations);
    });
}

// Follows the pattern of the indexed get_Enable, with the modulation list in place of the
// wavelength list: true needs both the modulation at this index selected and modulation switched
// on.
HRESULT Probedrive::get_EnableModulation(EFiberMode mode, LONG index, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&] {
        const auto instrument = HeldInstrument(*m_context);
        const std::int16_t port = PortOf(mode);
        std::vector<float> list;
        instrument->GetSourceModulationList(port, list);
        RefuseIndexBeyond(index, list.size());
        const bool selected = instrument->GetSourceModulation(port) == list[static_cast<std::size_t>(index)];
        // Read into a local before the two are combined, so this command goes out even when
        // another modulation is selected; the indexed get_Enable skips its second read in that
        // case.
        const bool enabled = instrument->GetSourceModulationEnable(port) != 0;
        *pVal = BoolOf(enabled && selected);
    });
}

HRESULT Probedrive::put_EnableModulation(EFiberMode mode, LONG index, VARIANT_BOOL newVal) {
    return ObjectLocked([&] {
        const auto instrument = HeldInstrument(*m_context);
        const std::int16_t port = PortOf(mode);
        std::vector<float> list;
        instrument->GetSourceModulationList(port, list);
        RefuseIndexBeyond(index, list.size());
        // The modulation is chosen before it is switched on, so the source does not start with the
        // previous one. As with put_Enable, the choice is sent when switching off as well.
        instrument->SetSourceModulation(port, list[static_cast<std::size_t>(index)]);
        instrument->SetSourceModulationEnable(port, FlagOf(newVal));
    });
}

HRESULT Probedrive::get_AutoWavelengthState(EFiberMode mode, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&] { *pVal = BoolOf(HeldInstrument(*m_context)->GetAutoWavelengthState(PortOf(mode)) != 0); });
}

HRESULT Probedrive::put_AutoWavelengthState(EFiberMode mode, VARIANT_BOOL newVal) {
    return ObjectLocked([&] { HeldInstrument(*m_context)->SetAutoWavelengthState(PortOf(mode), FlagOf(newVal)); });
}

HRESULT Probedrive::get_AutoWavelengthReference(EFiberMode mode, double* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&] { *pVal = HeldInstrument(*m_context)->GetAutoWavelengthReference(PortOf(mode)); });
}

HRESULT Probedrive::put_AutoWavelengthReference(EFiberMode mode, double newVal) {
    return ObjectLocked([&] { HeldInstrument(*m_context)->SetAutoWavelengthReference(PortOf(mode), newVal); });
}

// ---------------------------------------------------------------------------------------
// IVfl7740

HRESULT Probedrive::get_Enable(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    // The locator goes through the same source commands as ports A and B, on a fixed channel. It
    // therefore takes no fibre mode, and with no list to read it takes no index.
    return ObjectLocked([&] { *pVal = BoolOf(HeldInstrument(*m_context)->GetSourceEnable(kChannelVfl) != 0); });
}

HRESULT Probedrive::put_Enable(VARIANT_BOOL newVal) {
    return ObjectLocked([&] { HeldInstrument(*m_context)->SetSourceEnable(kChannelVfl, FlagOf(newVal)); });
}

HRESULT Probedrive::get_EnableModulation(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked(
        [&] { *pVal = BoolOf(HeldInstrument(*m_context)->GetSourceModulationEnable(kChannelVfl) != 0); });
}

HRESULT Probedrive::put_EnableModulation(VARIANT_BOOL newVal) {
    return ObjectLocked([&] { HeldInstrument(*m_context)->SetSourceModulationEnable(kChannelVfl, FlagOf(newVal)); });
}

// ---------------------------------------------------------------------------------------
// IPowerMeter7740

HRESULT Probedrive::get_ReferenceState(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&] {
        // The reference lives in the shared state, not in the instrument, so this works without
        // one. The object lock orders the members that take it; this mutex also covers code that
        // reaches the values without the object lock.
        std::lock_guard<std::mutex> lock(State().SharedValues);
        *pVal = BoolOf(State().PowerReferenceActive);
    });
}

HRESULT Probedrive::put_ReferenceState(VARIANT_BOOL newVal) {
    return ObjectLocked([&] {
        const bool simulator = State().InitializationMode == Simulator;
        std::lock_guard<std::mutex> lock(State().SharedValues);
        // Switching off passes whatever the reference is; switching on outside the simulator needs
        // a usable one. With a reference of 0, VARIANT_TRUE throws before the flag is written, and
        // the mutex is released as the exception leaves.
        if (newVal != 0 && !simulator && !UsableReference(State().PowerReference))
            throw DescribedError(E_INVALIDARG, u"No power reference is set: a reference of 0 W cannot be made active.");
        State().PowerReferenceActive = newVal != 0;
    });
}

HRESULT Probedrive::PowerMeter_TakeReference(double* reference) {
    if (!reference) return E_POINTER;
    return ObjectLocked([&] {
        const bool simulator = State().InitializationMode == Simulator;
        // Held from the test to the copy, so the power that was checked is the power that is
        // stored; a new reading written under this mutex cannot slip in between.
        std::lock_guard<std::mutex> lock(State().SharedValues);
        // Nothing is measured: the reference is the last power read, which must be one.
        if (!simulator && !UsableReference(State().LastPower))
            throw DescribedError(E_INVALIDARG, u"No power has been read that could be the reference.");
        // Taking a reference also makes it active, with no call to put_ReferenceState. With a last
        // power of 0.001 W, the reference becomes 0.001, the flag true and the caller receives
        // 0.001.
        State().PowerReferenceActive = true;
        State().PowerReference = State().LastPower;
        *reference = State().PowerReference;
    });
}

HRESULT Probedrive::PowerMeter_get_wavelength(double* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&] {
        std::lock_guard<std::mutex> lock(State().SharedValues);
        *pVal = State().MeterWavelength;
    });
}

HRESULT Probedrive::PowerMeter_put_wavelength(double newVal) {
    return ObjectLocked([&] {
        std::lock_guard<std::mutex> lock(State().SharedValues);
        // The value is stored as given, with no range test, and no command is sent to the
        // instrument from here.
        State().MeterWavelength = newVal;
    });
}

HRESULT Probedrive::PowerMeter_get_reference(double* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&] {
        std::lock_guard<std::mutex> lock(State().SharedValues);
        *pVal = State().PowerReference;
    });
}

HRESULT Probedrive::put_reference(double newVal) {
    return ObjectLocked([&] {
        // The reference may already be active when it is replaced, so the test in
        // put_ReferenceState alone would not keep a zero out. Refusing here, before the store,
        // leaves the earlier value in force.
        if (State().InitializationMode != Simulator && !UsableReference(newVal))
            throw DescribedError(E_INVALIDARG, u"A power reference must be a finite power other than 0 W.");
        std::lock_guard<std::mutex> lock(State().SharedValues);
        // The active flag is left alone: a new value takes over at once if the reference is
        // active, and otherwise waits for put_ReferenceState.
        State().PowerReference = newVal;
    });
}

HRESULT Probedrive::get_WavelengthAutoDetection(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked(
        [&] { *pVal = BoolOf(HeldInstrument(*m_context)->GetWavelengthAutoDetection(kChannelPowerMeter) != 0); });
}

HRESULT Probedrive::put_WavelengthAutoDetection(VARIANT_BOOL newVal) {
    // Without the object lock, another thread may initialise during the command; the pointer
    // HeldInstrument returns keeps this instrument alive until the statement ends.
    return Unlocked(
        [&] { HeldInstrument(*m_context)->SetWavelengthAutoDetection(kChannelPowerMeter, FlagOf(newVal)); });
}

HRESULT Probedrive::PowerMeter_GetToneStatus(VARIANT_BOOL* detected, double* tone) {
    // Null pointers are reported ahead of E_NOTIMPL, and neither output is written.
    if (!detected || !tone) return E_POINTER;
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------------------
// IOrl7740

HRESULT Probedrive::Orl_TakeReference(double* reference) {
    if (!reference) return E_POINTER;
    // The object lock is still taken, so the call waits its turn behind a running member before it
    // answers.
    return ObjectLocked([] { return E_NOTIMPL; });
}

// Runs the engine's sequence 0; Calibrate uses 1 and Orl_ReferenceLoopBack uses 2. Selecting and
// running are two calls on one engine, and the object lock keeps those other members from
// selecting a different sequence between them.
HRESULT Probedrive::DoZero() {
    return ObjectLocked([&] {
        const auto engine = HeldEngine(*m_context);
        engine->SelectSequence(0);
        engine->RunSelectedSequence();
    });
}

HRESULT Probedrive::Calibrate() {
    return ObjectLocked([&] {
        // The engine is held for both calls, so the selection and the run reach the same one even
        // if it is retired meanwhile.
        const auto engine = HeldEngine(*m_context);
        engine->SelectSequence(1);
        engine->RunSelectedSequence();
    });
}

HRESULT Probedrive::Orl_ReferenceLoopBack() {
    return ObjectLocked([&]() -> HRESULT {
        // A module measures nothing in a loop-back reference: the references it has stay.
        if (State().InitializationMode != Simulator) return E_NOTIMPL;
        // Reached in simulator mode alone. The mode is tested before the engine is fetched, so
        // outside the simulator the answer is E_NOTIMPL even when there is no engine.
        const auto engine = HeldEngine(*m_context);
        engine->SelectSequence(2);
        engine->RunSelectedSequence();
        return S_OK;
    });
}

HRESULT Probedrive::Orl_get_wavelength(double* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(State().SharedValues);
        const LONG index = State().SelectedOrlWavelength;
        const auto& list = State().SingleModeWavelengths;
        // The index and the list are stored separately, so the index is checked against the list
        // as it is now. An empty list or an index outside it returns E_WAVELENGTH_INVALID and
        // leaves the caller's value unwritten.
        if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return E_WAVELENGTH_INVALID;
        *pVal = list[static_cast<std::size_t>(index)];
        return S_OK;
    });
}

HRESULT Probedrive::Orl_put_wavelength(double newVal) {
    // The match is by window, because a list entry is a float and the argument a double. With
    // entries 1.31e-6 and 1.55e-6, asking for 1.555e-6 covers 1.545e-6 to 1.565e-6 and selects
    // index 1; asking for 1.6e-6 matches nothing and returns E_WAVELENGTH_INVALID.
    // SelectOrlWavelength takes the shared-values mutex itself, so it must not be held here.
    return ObjectLocked([&] { return SelectOrlWavelength(State(), newVal); });
}

HRESULT Probedrive::Orl_get_reference(double* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([] { return E_NOTIMPL; });
}

HRESULT Probedrive::Orl_GetToneStatus(VARIANT_BOOL* detected, double* tone) {
    if (!detected || !tone) return E_POINTER;
    return ObjectLocked([] { return E_NOTIMPL; });
}

HRESULT Probedrive::get_MinimumReflexion(double* pVal) {
    if (!pVal) return E_POINTER;
    return ObjectLocked([] { return E_NOTIMPL; });
}

// ---------------------------------------------------------------------------------------
// ITalkSet7740

HRESULT Probedrive::Seek() {
    // Seek sends 1 and End sends 0 through the same command. Since neither takes the object lock,
    // a talk link can be started or ended while a measurement member is holding it.
    return Unlocked([&] { HeldInstrument(*m_context)->SetCommunication(1); });
}

HRESULT Probedrive::End() {
    return Unlocked([&] { HeldInstrument(*m_context)->SetCommunication(0); });
}

HRESULT Probedrive::get_CommunicationState(LONG* pVal) {
    if (!pVal) return E_POINTER;
    // The state is reduced to -1 or 0, the values of VARIANT_TRUE and VARIANT_FALSE, though the
    // type is LONG.
    return Unlocked([&] { *pVal = HeldInstrument(*m_context)->GetCommunicationState() != 0 ? -1 : 0; });
}

HRESULT Probedrive::get_VoiceVolume(LONG* pVal) {
    if (!pVal) return E_POINTER;
    return Unlocked([&]() -> HRESULT {
        // No command reads the volume: the level is the one last sent, unknown before.
        std::lock_guard<std::mutex> lock(State().SharedValues);
        // Empty until put_VoiceVolume has sent a level, and told apart from a stored level of 0,
        // which is returned as 0.
        if (!State().VoiceVolume) return E_NOTIMPL;
        *pVal = static_cast<LONG>(*State().VoiceVolume * 10.0f);
        return S_OK;
    });
}

HRESULT Probedrive::put_VoiceVolume(LONG newVal) {
    return Unlocked([&] {
        // Clients count in tenths: 5 is sent as 0.5, and get_VoiceVolume turns the stored 0.5 back
        // into 5. No range is tested here.
        const float volume = static_cast<float>(newVal * 0.1);
        // Sent before the level is remembered and before the mutex is taken: a command that throws
        // leaves the earlier level stored, and readers of the shared values do not wait for the
        // instrument.
        HeldInstrument(*m_context)->SetVolume(volume);
        std::lock_guard<std::mutex> lock(State().SharedValues);
        State().VoiceVolume = volume;
    });
}

HRESULT Probedrive::get_RingVolume(double* pVal) {
    if (!pVal) return E_POINTER;
    return E_NOTIMPL;
}

HRESULT Probedrive::put_RingVolume(double) { return E_NOTIMPL; }

HRESULT Probedrive::TalkSet_GetToneStatus(VARIANT_BOOL* detected, double* tone) {
    if (!detected || !tone) return E_POINTER;
    // Answered without asking for an instrument, so the result is the same before the first
    // initialisation.
    return E_NOTIMPL;
}

}  // namespace probedrive
