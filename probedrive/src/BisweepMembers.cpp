// The Bisweep face (IBisweep7740: the settings of each fibre mode, the references) and the
// engineering members that serve the Bisweep: the synchronous Bisweep with its dispersion fit,
// the custom dispersion parameters and the debug buffer.
//
// IBisweep7740 takes no lock of the object: its settings are copied in and out under the module
// state's lock of shared values, which the instrument's Bisweep sequences take to copy them.
#include <cstring>

#include "BisweepDebugFile.h"
#include "BisweepFit.h"
#include "FiberRecord.h"
#include "MemberSupport.h"
#include "Probedrive.h"
#include "com/bstr.h"
#include "dispersion/dispersion_fitter.h"
#include "system/utf8.h"

namespace probedrive {

namespace {

// Serves twice in DoSynchroneBisweep: as the time-out raised on the instrument and as the pause
// between the start and the reading of the result.
constexpr std::uint32_t kSynchronousBisweepMs = 15000;
// The debug buffer is read in slices of at most this many 32-bit values.
constexpr std::uint32_t kDebugSlice = 150;
// 16777216 values, which is 64 MiB of raw bytes. At up to 11 characters a value the text can reach
// 176 MiB, and it is all held in memory before it is written.
constexpr LONG kMaxDebugValues = 16 * 1024 * 1024;

// Reads or changes one setting of a fibre mode's settings under the shared values' lock.
template <class F>
auto WithSettings(ModuleState& state, LONG mode, F&& f) {
    // The lock lasts until f has returned, and auto returns by value, so no reference to the
    // settings outlives it. The mutex is not recursive: f must not lock SharedValues again or call
    // anything that does, such as another accessor of this interface.
    std::lock_guard<std::mutex> lock(state.SharedValues);
    return f(state.GetBisweepSettings(mode));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// IBisweep7740

HRESULT Probedrive::NumberOfWavelength(EFiberMode, LONG* count) {
    // A null pointer is reported before the missing implementation, so callers get E_POINTER
    // first; the count is not written.
    if (!count) return E_POINTER;
    return E_NOTIMPL;
}

HRESULT Probedrive::ListOfWavelength(EFiberMode, SAFEARRAY** list) {
    if (!list) return E_POINTER;
    return E_NOTIMPL;
}

HRESULT Probedrive::get_ActiveMode(EFiberMode* pVal) {
    if (!pVal) return E_POINTER;
    std::lock_guard<std::mutex> lock(State().SharedValues);
    *pVal = static_cast<EFiberMode>(State().ActiveMode);
    return S_OK;
}

HRESULT Probedrive::put_ActiveMode(EFiberMode newVal) {
    std::lock_guard<std::mutex> lock(State().SharedValues);
    // This choice decides which mode's settings and wavelength list the next reference or Bisweep
    // copies. DoSynchroneBisweep overwrites it with its own mode argument.
    State().ActiveMode = newVal;
    return S_OK;
}

HRESULT Probedrive::get_AutomaticMode(EFiberMode mode, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = WithSettings(State(), mode, [](BisweepSettings& s) { return BoolOf(s.AutomaticMode); });
    return S_OK;
}

HRESULT Probedrive::put_AutomaticMode(EFiberMode mode, VARIANT_BOOL newVal) {
    // VARIANT_TRUE is -1, not 1, so the test is against 0 and any other value counts as true.
    WithSettings(State(), mode, [&](BisweepSettings& s) { s.AutomaticMode = newVal != 0; });
    return S_OK;
}

HRESULT Probedrive::get_FiberLengthActive(EFiberMode mode, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = WithSettings(State(), mode, [](BisweepSettings& s) { return BoolOf(s.FiberLengthActive); });
    return S_OK;
}

HRESULT Probedrive::put_FiberLengthActive(EFiberMode mode, VARIANT_BOOL newVal) {
    WithSettings(State(), mode, [&](BisweepSettings& s) { s.FiberLengthActive = newVal != 0; });
    return S_OK;
}

HRESULT Probedrive::get_ChromaticDispertionActive(EFiberMode mode, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = WithSettings(State(), mode, [](BisweepSettings& s) { return BoolOf(s.ChromaticDispersionActive); });
    return S_OK;
}

HRESULT Probedrive::put_ChromaticDispertionActive(EFiberMode mode, VARIANT_BOOL newVal) {
    WithSettings(State(), mode, [&](BisweepSettings& s) { s.ChromaticDispersionActive = newVal != 0; });
    return S_OK;
}

HRESULT Probedrive::get_LossWavelengthActive(EFiberMode mode, LONG index, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = WithSettings(State(), mode, [&](BisweepSettings& s) { return BoolOf(s.LossFlag(index)); });
    return S_OK;
}

HRESULT Probedrive::put_LossWavelengthActive(EFiberMode mode, LONG index, VARIANT_BOOL newVal) {
    try {
        // Unlike the plain bool settings, this one guards against a failed allocation:
        // std::bad_alloc becomes E_OUTOFMEMORY instead of leaving the COM method as a C++
        // exception. The lock guard in WithSettings releases the mutex while the exception
        // unwinds.
        WithSettings(State(), mode, [&](BisweepSettings& s) { s.SetLossFlag(index, newVal != 0); });
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Takes no fibre mode: the ORL flags read and set through this interface are those of the
// single-mode settings, whatever the active mode is.
HRESULT Probedrive::get_OrlWavelengthActive(LONG index, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = WithSettings(State(), SingleMode, [&](BisweepSettings& s) { return BoolOf(s.OrlFlag(index)); });
    return S_OK;
}

HRESULT Probedrive::put_OrlWavelengthActive(LONG index, VARIANT_BOOL newVal) {
    try {
        WithSettings(State(), SingleMode, [&](BisweepSettings& s) { s.SetOrlFlag(index, newVal != 0); });
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT Probedrive::get_Bisweep640CompatiblityOnly(EFiberMode mode, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = WithSettings(State(), mode, [](BisweepSettings& s) { return BoolOf(s.Only640Compatible); });
    return S_OK;
}

HRESULT Probedrive::put_Bisweep640CompatiblityOnly(EFiberMode mode, VARIANT_BOOL newVal) {
    WithSettings(State(), mode, [&](BisweepSettings& s) { s.Only640Compatible = newVal != 0; });
    return S_OK;
}

HRESULT Probedrive::GetToneStatus(EFiberMode, VARIANT_BOOL* detected, double* tone) {
    if (!detected || !tone) return E_POINTER;
    return E_NOTIMPL;
}

// The references are sent, then answered E_NOTIMPL: the module reports no outcome of them.
HRESULT Probedrive::Bisweep_ReferenceLoopBack() {
    return Unlocked([&] {
        HeldInstrument(*m_context)->BisweepReference(1);
        return E_NOTIMPL;
    });
}

HRESULT Probedrive::ReferenceSideBySide() {
    return Unlocked([&] {
        HeldInstrument(*m_context)->BisweepReference(2);
        return E_NOTIMPL;
    });
}

HRESULT Probedrive::Start(EFiberMode) { return E_NOTIMPL; }

HRESULT Probedrive::Cancel(EFiberMode mode) {
    return Unlocked([&] {
        HeldInstrument(*m_context)->CancelBisweep(mode);
        return E_NOTIMPL;
    });
}

HRESULT Probedrive::SendMessage(EFiberMode, BSTR) { return E_NOTIMPL; }

// ---------------------------------------------------------------------------------------
// IEngineering: the synchronous Bisweep

HRESULT Probedrive::DoSynchroneBisweep(EFiberMode mode, double* dLambdaZero, double* dSlopeZero,
                                       double* dFiberLenght, double* CdAt1550nm) {
    // All four pointers are checked before the instrument is used. The outputs are first written,
    // as zeros, once the result has been read, so an earlier failure leaves the caller's values as
    // they were.
    if (!dLambdaZero || !dSlopeZero || !dFiberLenght || !CdAt1550nm) return E_POINTER;
    return Run([&] {
        const auto instrument = HeldInstrument(*m_context);
        // Held until the fit is done, the pause included, so a member that needs this lock waits
        // for the whole Bisweep.
        ContextLock lock(m_context.get());
        // Raised under the lock, as every member that raises it does, so that each gives back
        // the time-out it found; put back on every exit, before the lock is left.
        TimeoutRaised timeout(*instrument, kSynchronousBisweepMs);
        ModuleState& state = State();
        bool useCustom = false;
        std::array<float, 6> custom{};
        {
            // This block must close before RunBisweep, which locks the same non-recursive mutex to
            // copy the settings; keeping it open would deadlock. The custom parameters are copied
            // out here so that the fit later works on one consistent set without the lock.
            std::lock_guard<std::mutex> shared(state.SharedValues);
            state.ActiveMode = mode;
            BisweepSettings& settings = state.GetBisweepSettings(mode);
            // Both measurements are switched on in the stored settings, because RunBisweep reads
            // them from there. They stay on after the call, as the active mode stays set to mode.
            settings.ChromaticDispersionActive = true;
            settings.FiberLengthActive = true;
            useCustom = state.UseCustomDispersion;
            custom = state.CustomDispersion;
        }
        instrument->RunBisweep(false);
        // The result is read only after the full pause; a pause that returns false ends the call
        // with E_ABORT.
        if (!instrument->GetPauses().Pause(kSynchronousBisweepMs)) throw DriverError(E_ABORT);
        const BisweepResultHeader header = instrument->ReadBisweepResultHeader();
        FiberRecord record;
        instrument->ReadBisweepResult(record);
        // Has to follow ReadBisweepResult, which sets the record's TestType to 1 before parsing;
        // in the other order that would replace the header's TestType. It also brings in the
        // GroupDelayMean that the fit passes to the model.
        Instrument::CopyBisweepResultInfo(header, record);

        *dLambdaZero = *dSlopeZero = *dFiberLenght = *CdAt1550nm = 0.0;
        dispersion::DispersionFitter fitter;
        // The preset is selected first because FitBisweepRecord lays custom parameters over it;
        // with nullopt the preset's own stay in force.
        fitter.SelectFiberPreset(dispersion::kPresetSingleMode);
        const BisweepFitOutcome fit = FitBisweepRecord(
            *fitter.GetModel(), record, useCustom ? std::optional<std::array<float, 6>>(custom) : std::nullopt);
        *dLambdaZero = fit.lambdaZero;
        *dSlopeZero = fit.slopeZero;
        *dFiberLenght = fit.fiberLength;
        *CdAt1550nm = fit.cdAt1550nm;
    });
}

HRESULT Probedrive::CustomBisweepParameters(VARIANT_BOOL bUseCustomParameters, double dRefWavelength, double dRefIOR,
                                            double dLambda0, double dSlope0, double dCDWavelength,
                                            double dRefChromaticDisp) {
    // Only stores the values: they take effect at the next DoSynchroneBisweep, and are kept even
    // when the flag turns them off. The order of the six must match the indexes FitBisweepRecord
    // reads, 0 for the reference wavelength up to 5 for the reference dispersion. SharedValues is
    // taken inside the context lock, the same order as in DoSynchroneBisweep; keep it so, or the
    // two could deadlock.
    return ContextLocked([&] {
        std::lock_guard<std::mutex> shared(State().SharedValues);
        State().UseCustomDispersion = bUseCustomParameters != 0;
        State().CustomDispersion = {static_cast<float>(dRefWavelength), static_cast<float>(dRefIOR),
                                    static_cast<float>(dLambda0),       static_cast<float>(dSlope0),
                                    static_cast<float>(dCDWavelength),  static_cast<float>(dRefChromaticDisp)};
    });
}

// ---------------------------------------------------------------------------------------
// IEngineering: the Bisweep debug buffer

HRESULT Probedrive::StartBisweepDebug(LONG NumberOf32BitsDatas) {
    return ContextLocked([&] {
        Instrument& instrument = m_context->RequireInstrument();
        instrument.StartBisweepDebug(static_cast<std::uint32_t>(NumberOf32BitsDatas));
        instrument.SetDebugMode(0x11);
    });
}

HRESULT Probedrive::SaveBisweepDebugDatas(LONG NumberOf32BitsDatas, INT NumberOfColumns, BSTR FileName) {
    // Refusing negative counts here is what makes the later cast to an unsigned count valid.
    if (NumberOf32BitsDatas < 0 || NumberOf32BitsDatas > kMaxDebugValues) return E_INVALIDARG;
    return Run([&] {
        // A null BSTR is a legal empty string, so it becomes an empty path and is refused below,
        // before the instrument is read.
        const std::string path = FileName ? sys::Utf16ToUtf8(std::u16string_view(FileName, SysStringLen(FileName)))
                                          : std::string();
        if (path.empty()) throw DescribedError(E_INVALIDARG, u"The Bisweep debug file has no name.");
        BisweepDebugText text(NumberOfColumns);
        {
            // One lock spans all slices, so no other holder of the context lock can come between
            // two reads of the same buffer.
            ContextLock lock(m_context.get());
            Instrument& instrument = m_context->RequireInstrument();
            const auto count = static_cast<std::uint32_t>(NumberOf32BitsDatas);
            std::vector<std::uint8_t> slice;
            // Offsets count 32-bit values, not bytes. For 400 values the reads are 150 at 0, 150
            // at 150 and 100 at 300. A count of 0 reads nothing and an empty file is written.
            for (std::uint32_t offset = 0; offset < count;) {
                const std::uint32_t n = std::min(kDebugSlice, count - offset);
                slice.clear();
                instrument.ReadBisweepDebugData(offset, n, slice);
                text.Append(slice);
                offset += n;
            }
        }
        // The file is written with no lock held.
        text.WriteTo(path);
    });
}

}  // namespace probedrive
