// IResults: the cables and fibres stored in the handheld (commands FB A0 to FB AF), and the
// object's current fibre record.
//
// A fibre is read into a copy of the record, which replaces the record only once the whole
// reply has been read and checked: a damaged or short reply leaves the record as it was.
#include "Instrument.h"
#include "Probedrive.h"
#include "Text.h"
#include "com/safearray.h"
#include "probedrive_commands/Commands.h"
#include "probedrive_commands/FieldCodec.h"
#include "system/codepage.h"

namespace probedrive {

namespace {

// Words of the handheld come out sign-extended.
LONG Signed(std::uint16_t word) { return static_cast<std::int16_t>(word); }

// The BSTR comes back raw, without an owner. Either wrap it at once with com::Bstr::Attach, as
// GetCable does for its three texts, or store it straight into an output, which makes the COM
// caller responsible for freeing it.
BSTR NewText(const std::string& ansi) { return NewBstrOfAnsi(ansi); }

// Turns a date that WordsOfDate cannot express into a DriverError carrying E_INVALIDARG. Both
// callers run it before they send a command or change the record, so a bad date has no effect
// beyond the error.
std::array<std::uint16_t, 7> WordsOrInvalid(DATE date) {
    const auto words = WordsOfDate(date);
    if (!words) throw DriverError(E_INVALIDARG);
    return *words;
}

// The status list of a block: 128 slots of two words each.
SAFEARRAY* StatusArray(const GrowableCommandFrame& list, const char* command) {
    // 128 slots of two words make 256 words, which is 512 bytes of reply. A shorter block is
    // refused before the array is created; bytes past 512 are ignored.
    constexpr std::uint32_t kWords = 256;
    const ByteSpan bytes = list.Bytes();
    if (bytes.size() < kWords * 2)
        ThrowModuleError(std::string("The status block read by ") + command + " holds fewer than 128 slots.");
    // The result is one flat vector and not a two-dimensional array: slot s has its two words at
    // elements 2s and 2s + 1, so slot 3 is found at elements 6 and 7. Callers have to do this
    // pairing themselves.
    com::SafeArray array = com::SafeArray::Vector(VT_I4, kWords);
    com::SafeArrayAccess access(array.Get());
    // The loop never moves the cursor itself: ReadWord takes it by reference and advances it past
    // each word, so the words must be read strictly in order.
    std::uint32_t cursor = 0;
    for (std::uint32_t i = 0; i < kWords; ++i) {
        std::uint16_t word = 0;
        ReadWord(bytes, cursor, word);
        // Each word is widened with its sign, so 0xFFFF is stored as -1 and 0x0001 as 1.
        access.Data<LONG>()[i] = Signed(word);
    }
    // Ownership leaves the wrapper only here, after the last element is filled. If a read throws
    // earlier, the wrapper still owns the array and no half-filled one reaches the caller.
    return array.Detach();
}

}  // namespace

// Acts on the handheld only. The fibre record held in m_fiber is left alone, so the GetFiber
// methods go on returning the last record read or set.
HRESULT Probedrive::DeleteAllFibers() {
    return ContextLocked([&] { CmdDeleteAllFibers(m_context->RequireInstrument()); });
}

HRESULT Probedrive::DeleteAllCables() {
    return ContextLocked([&] { CmdDeleteAllCables(m_context->RequireInstrument()); });
}

// The index goes out as a 16-bit word and is not range-checked here. Values from 0 to 65535 pass
// unchanged; for anything else only the low 16 bits are sent, so -1 goes out as 65535. The other
// methods that send an index to the handheld convert it the same way.
HRESULT Probedrive::DeleteFiber(LONG indexOfFiber) {
    return ContextLocked(
        [&] { CmdDeleteFiber(m_context->RequireInstrument(), static_cast<std::uint16_t>(indexOfFiber)); });
}

HRESULT Probedrive::DeleteCable(LONG indexOfCalbe) {
    return ContextLocked(
        [&] { CmdDeleteCable(m_context->RequireInstrument(), static_cast<std::uint16_t>(indexOfCalbe)); });
}

// Sends the command for one stored fibre by its index. The Transfered field of m_fiber is not
// updated, so GetInfoFiber shows a new state only after another ReadFiber.
HRESULT Probedrive::FiberTransfered(LONG indexOfFiber) {
    return ContextLocked(
        [&] { CmdFiberTransfered(m_context->RequireInstrument(), static_cast<std::uint16_t>(indexOfFiber)); });
}

HRESULT Probedrive::CableTransfered(LONG indexOfCalbe) {
    return ContextLocked(
        [&] { CmdCableTransfered(m_context->RequireInstrument(), static_cast<std::uint16_t>(indexOfCalbe)); });
}

// Sends a cable straight to the handheld; unlike a fibre, a cable has no copy kept in this object.
// That is why all its values arrive in one call, with no separate write step.
HRESULT Probedrive::SetCable(LONG inIndex, BSTR inCableId, LONG inCableKey, LONG inIorKey, LONG inThresholdKey,
                             DATE SystemTime, BSTR inUnitB, BSTR inSerialNumberB) {
    return Run([&] {
        // The texts and the date are converted before the context lock is taken, which is why this
        // method uses Run with its own ContextLock where the others use ContextLocked. An invalid
        // date therefore ends the call without taking the lock or asking for the instrument.
        const std::string cableId = AnsiOf(inCableId), unitB = AnsiOf(inUnitB), serialB = AnsiOf(inSerialNumberB);
        const auto date = WordsOrInvalid(SystemTime);
        // The lock must be in place before RequireInstrument is called and lasts to the end of the
        // lambda, so it covers the whole command.
        ContextLock lock(m_context.get());
        CmdSetCable(m_context->RequireInstrument(), static_cast<std::uint16_t>(inIndex),
                    static_cast<std::uint16_t>(inCableKey), cableId, static_cast<std::uint16_t>(inIorKey),
                    static_cast<std::uint16_t>(inThresholdKey), date, unitB, serialB);
    });
}

// Reads one cable into locals first and fills the outputs only after the command has succeeded and
// all three texts exist. A failed command therefore leaves the caller's variables as they were.
HRESULT Probedrive::GetCable(LONG inIndex, LONG* outEmpty, LONG* outTransfered, LONG* outDeleted, BSTR* outCableId,
                             LONG* outCableKey, LONG* outIorKey, LONG* outThresholdKey, DATE* outSystemTime,
                             BSTR* outUnitB, BSTR* outSerialNumberB) {
    if (!outEmpty || !outTransfered || !outDeleted || !outCableId || !outCableKey || !outIorKey || !outThresholdKey ||
        !outSystemTime || !outUnitB || !outSerialNumberB)
        return E_POINTER;
    return ContextLocked([&] {
        std::uint16_t empty = 0, transfered = 0, deleted = 0, key = 0, ior = 0, threshold = 0;
        std::string cableId, unitB, serialB;
        std::array<std::uint16_t, 7> date{};
        CmdGetCable(m_context->RequireInstrument(), static_cast<std::uint16_t>(inIndex), empty, transfered, deleted,
                    key, cableId, ior, threshold, date, unitB, serialB);
        // Three allocations follow one another, so each text gets an owner at once. If a later one
        // throws, the earlier ones are freed; Detach then hands each text to the caller when its
        // output is written.
        com::Bstr id = com::Bstr::Attach(NewText(cableId)), unit = com::Bstr::Attach(NewText(unitB)),
                  serial = com::Bstr::Attach(NewText(serialB));
        *outEmpty = Signed(empty);
        *outTransfered = Signed(transfered);
        *outDeleted = Signed(deleted);
        *outCableId = id.Detach();
        *outCableKey = Signed(key);
        *outIorKey = Signed(ior);
        *outThresholdKey = Signed(threshold);
        *outSystemTime = DateOfWords(date);
        *outUnitB = unit.Detach();
        *outSerialNumberB = serial.Detach();
    });
}

// A shorter form of GetCable, without the date, the two further keys, the unit and the serial
// number. The single text is created before the numbers are stored, so an exception there leaves
// every output untouched and no extra owner is needed.
HRESULT Probedrive::GetMinInfoCable(LONG inIndex, LONG* outEmpty, LONG* outTransfered, LONG* outDeleted,
                                    BSTR* outCableId, LONG* outCableKey) {
    if (!outEmpty || !outTransfered || !outDeleted || !outCableId || !outCableKey) return E_POINTER;
    return ContextLocked([&] {
        std::uint16_t empty = 0, transfered = 0, deleted = 0, key = 0;
        std::string cableId;
        CmdGetMinInfoCable(m_context->RequireInstrument(), static_cast<std::uint16_t>(inIndex), empty, transfered,
                           deleted, key, cableId);
        *outCableId = NewText(cableId);
        *outEmpty = Signed(empty);
        *outTransfered = Signed(transfered);
        *outDeleted = Signed(deleted);
        *outCableKey = Signed(key);
    });
}

// The fibre counterpart of GetMinInfoCable. It asks the handheld directly and does not load the
// fibre into m_fiber; the detailed getters below need a ReadFiber for that.
HRESULT Probedrive::GetMinInfoFiber(LONG inIndex, LONG* outEmpty, LONG* outTransfered, LONG* outDeleted,
                                    BSTR* outFiberId, LONG* outCableKey) {
    if (!outEmpty || !outTransfered || !outDeleted || !outFiberId || !outCableKey) return E_POINTER;
    return ContextLocked([&] {
        std::uint16_t empty = 0, transfered = 0, deleted = 0, key = 0;
        std::string fiberId;
        CmdGetMinInfoFiber(m_context->RequireInstrument(), static_cast<std::uint16_t>(inIndex), empty, transfered,
                           deleted, key, fiberId);
        *outFiberId = NewText(fiberId);
        *outEmpty = Signed(empty);
        *outTransfered = Signed(transfered);
        *outDeleted = Signed(deleted);
        *outCableKey = Signed(key);
    });
}

// Loads a stored fibre into m_fiber, from where GetInfoFiber and the other GetFiber methods serve
// it without further traffic. The command fills the header fields and returns the measured part as
// raw bytes in body, which ParseFiberRecord then decodes into the same copy.
HRESULT Probedrive::ReadFiber(LONG indexOfFiber) {
    return ContextLocked([&] {
        // The copy starts from the current record and not from an empty one, so a field that
        // neither the command nor the parser sets keeps its earlier value.
        FiberRecord r = m_fiber;
        GrowableCommandFrame body;
        CmdReadFiber(m_context->RequireInstrument(), static_cast<std::uint16_t>(indexOfFiber), r.Empty, r.Transfered,
                     r.Deleted, r.CableKey, r.FiberId, r.Date, r.FiberType, r.RequestedTest, r.ReferenceType,
                     r.TestType, r.TemperatureA, r.TemperatureB, r.GroupDelayMean, r.DeltaTimer, r.DelayRef,
                     r.Version, r.BurstPerFrame, r.CyclesPerFrame, body);
        // The flag has to be cleared here because the copy still carries the one from the previous
        // record. Without this, a fibre of type 1 read after one of type 7 would keep the flag
        // set.
        r.IsMeasure616 = false;
        // The handheld's type 7 is held as type 1 plus the IsMeasure616 flag: a reply with 7 gives
        // TestType 1 and true, a reply with 1 gives TestType 1 and false. This is done before
        // parsing, so ParseFiberRecord sees 1 in both cases. Code that needs to tell them apart
        // must look at the flag.
        if (r.TestType == 7) {
            r.TestType = 1;
            r.IsMeasure616 = true;
        }
        ParseFiberRecord(body.Bytes(), r);
        // The only line that changes the object's record. Anything that can fail has to stay above
        // it.
        m_fiber = std::move(r);
    });
}

// Sends the current record to the given index, which need not be the one it was read from:
// ReadFiber(3) followed by WriteFiber(5) sends the data of fibre 3 to index 5. The record itself
// is not changed.
HRESULT Probedrive::WriteFiber(LONG indexOfFiber) {
    return ContextLocked([&] {
        const FiberRecord& r = m_fiber;
        GrowableCommandFrame body;
        // The body is built completely before the instrument is used, so an exception while
        // encoding means that no command is sent.
        WriteFiberBody(r, body);
        // The type goes through StoredTestType because the record splits it into TestType and
        // IsMeasure616; passing r.TestType alone would lose the flag. Empty, Transfered, Deleted
        // and Version are not among the arguments, although ReadFiber receives them.
        CmdWriteFiber(m_context->RequireInstrument(), static_cast<std::uint16_t>(indexOfFiber), r.CableKey, r.FiberId,
                      r.Date, r.FiberType, r.RequestedTest, r.ReferenceType, StoredTestType(r), r.TemperatureA,
                      r.TemperatureB, r.GroupDelayMean, r.DeltaTimer, r.DelayRef, r.BurstPerFrame, r.CyclesPerFrame,
                      body.Bytes());
    });
}

// Returns the 256-element vector described at StatusArray. The output is written only once the
// array is complete, and the caller then owns it and must destroy it. The command text passed
// along serves only the error message.
HRESULT Probedrive::GetStatusOfCables(LONG index, SAFEARRAY** status) {
    if (!status) return E_POINTER;
    return ContextLocked([&] {
        GrowableCommandFrame list;
        CmdGetStatusOfCables(m_context->RequireInstrument(), static_cast<std::uint16_t>(index), list);
        *status = StatusArray(list, "FB AC");
    });
}

HRESULT Probedrive::GetStatusOfFibers(LONG index, SAFEARRAY** status) {
    if (!status) return E_POINTER;
    return ContextLocked([&] {
        GrowableCommandFrame list;
        CmdGetStatusOfFibers(m_context->RequireInstrument(), static_cast<std::uint16_t>(index), list);
        *status = StatusArray(list, "FB AD");
    });
}

// The count is a 16-bit word and is widened with its sign like the other words, so 32767 is the
// largest positive result.
HRESULT Probedrive::GetNumberOfCables(LONG* numberOf) {
    if (!numberOf) return E_POINTER;
    return ContextLocked([&] {
        std::uint16_t count = 0;
        CmdGetNumberOfCables(m_context->RequireInstrument(), count);
        *numberOf = Signed(count);
    });
}

HRESULT Probedrive::GetNumberOfFibers(LONG* numberOf) {
    if (!numberOf) return E_POINTER;
    return ContextLocked([&] {
        std::uint16_t count = 0;
        CmdGetNumberOfFibers(m_context->RequireInstrument(), count);
        *numberOf = Signed(count);
    });
}

// Answers from m_fiber alone and does not use the instrument, so the record must first have been
// filled by ReadFiber or by the setters. A fibre that the handheld stores as type 7 is reported
// here as type 1 with outIsMeasure616 set to VARIANT_TRUE.
HRESULT Probedrive::GetInfoFiber(LONG* outEmpty, LONG* outTransfered, LONG* outDeleted, BSTR* outFiberId,
                                 LONG* outCableKey, DATE* outDate, LONG* outFiberType, LONG* outRequestedtest,
                                 LONG* outReferenceType, double* outTemperatureA, double* outTemperatureB,
                                 double* outGroupDelayMean, double* outDeltaTimer, double* outDelayRef,
                                 LONG* outTestType, VARIANT_BOOL* outIsMeasure616, LONG* outVersion,
                                 LONG* outBurstPerFrame, LONG* outCyclesPerFrame, LONG* outNbWavelengthBisweep) {
    if (!outEmpty || !outTransfered || !outDeleted || !outFiberId || !outCableKey || !outDate || !outFiberType ||
        !outRequestedtest || !outReferenceType || !outTemperatureA || !outTemperatureB || !outGroupDelayMean ||
        !outDeltaTimer || !outDelayRef || !outTestType || !outIsMeasure616 || !outVersion || !outBurstPerFrame ||
        !outCyclesPerFrame || !outNbWavelengthBisweep)
        return E_POINTER;
    return ContextLocked([&] {
        const FiberRecord& r = m_fiber;
        *outFiberId = NewText(r.FiberId);
        *outEmpty = Signed(r.Empty);
        *outTransfered = Signed(r.Transfered);
        *outDeleted = Signed(r.Deleted);
        *outCableKey = Signed(r.CableKey);
        *outDate = DateOfWords(r.Date);
        *outFiberType = Signed(r.FiberType);
        *outRequestedtest = Signed(r.RequestedTest);
        *outReferenceType = Signed(r.ReferenceType);
        *outTemperatureA = r.TemperatureA;
        *outTemperatureB = r.TemperatureB;
        *outGroupDelayMean = r.GroupDelayMean;
        *outDeltaTimer = r.DeltaTimer;
        *outDelayRef = r.DelayRef;
        *outTestType = Signed(r.TestType);
        *outIsMeasure616 = r.IsMeasure616 ? VARIANT_TRUE : VARIANT_FALSE;
        *outVersion = Signed(r.Version);
        *outBurstPerFrame = Signed(r.BurstPerFrame);
        *outCyclesPerFrame = Signed(r.CyclesPerFrame);
        *outNbWavelengthBisweep = r.WavelengthCount;
    });
}

// Returns one entry of the record's wavelength table. The ten doubles and four words are moved by
// position, so both pointer lists must stay in the order of BisweepEntry::values and
// BisweepEntry::words, and must match the lists in SetFiberWavelength.
HRESULT Probedrive::GetFiberWavelengthBisweep(LONG indexOfWavelength, double* outSourceWavelength,
                                              double* outDisplayWavelength, double* outOrlEmittedPower,
                                              double* outOrlReflectPower, double* outOrlParasiticPower,
                                              double* outOrlOffset, double* outIlReceivedPower, double* outIlEmitted,
                                              double* outIlOffset, double* outDeltaGroupDelay, LONG* outValidData,
                                              LONG* outRequestedMeasurment, LONG* outDirection,
                                              LONG* outPhaseStandardDeviation) {
    double* values[10] = {outSourceWavelength, outDisplayWavelength, outOrlEmittedPower, outOrlReflectPower,
                          outOrlParasiticPower, outOrlOffset,         outIlReceivedPower, outIlEmitted,
                          outIlOffset,          outDeltaGroupDelay};
    LONG* words[4] = {outValidData, outRequestedMeasurment, outDirection, outPhaseStandardDeviation};
    // Every pointer is checked before the index, so a call with both a null pointer and a bad
    // index returns E_POINTER. No output has been written at that point.
    for (double* p : values)
        if (!p) return E_POINTER;
    for (LONG* p : words)
        if (!p) return E_POINTER;
    return ContextLocked([&] {
        // The limit is cast to LONG so that the comparison is signed, and the negative test
        // protects the later cast to size_t, where -1 would become a huge index. The bound is the
        // size of the table and not WavelengthCount, so entries beyond the count can be read too.
        if (indexOfWavelength < 0 || indexOfWavelength >= static_cast<LONG>(kMaxBisweepEntries))
            throw DriverError(E_INVALIDARG);
        const BisweepEntry& e = m_fiber.BisweepEntries[static_cast<std::size_t>(indexOfWavelength)];
        for (std::size_t i = 0; i < 10; ++i) *values[i] = e.values[i];
        for (std::size_t i = 0; i < 4; ++i) *words[i] = Signed(e.words[i]);
    });
}

// Reads the record only.
HRESULT Probedrive::GetFiberOrl(double* outSourceWavelength, double* outDisplayWavelength, double* outOrlEmittedPower,
                                double* outOrlReflectPower, double* outOrlParasiticPower, double* outOrlReference) {
    if (!outSourceWavelength || !outDisplayWavelength || !outOrlEmittedPower || !outOrlReflectPower ||
        !outOrlParasiticPower || !outOrlReference)
        return E_POINTER;
    return ContextLocked([&] {
        // The storage order differs from the parameter order: element 0 is the display wavelength
        // and element 1 the source wavelength. The IL and power values start the same way, while
        // the bisweep entries put the source first.
        const auto& v = m_fiber.OrlValues;
        *outDisplayWavelength = v[0];
        *outSourceWavelength = v[1];
        *outOrlEmittedPower = v[2];
        *outOrlReflectPower = v[3];
        *outOrlParasiticPower = v[4];
        *outOrlReference = v[5];
    });
}

// Four values come from IlValues, but MinPower, MaxPower and Resolution are single fields of the
// record that GetFiberPower returns as well.
HRESULT Probedrive::GetFiberIl(double* outSourceWavelength, double* outDisplayWavelength, double* outPower,
                               double* outReference, double* outMinPower, double* outMaxPower, LONG* outResolution) {
    if (!outSourceWavelength || !outDisplayWavelength || !outPower || !outReference || !outMinPower || !outMaxPower ||
        !outResolution)
        return E_POINTER;
    return ContextLocked([&] {
        const auto& v = m_fiber.IlValues;
        *outDisplayWavelength = v[0];
        *outSourceWavelength = v[1];
        *outPower = v[2];
        *outReference = v[3];
        *outMinPower = m_fiber.MinPower;
        *outMaxPower = m_fiber.MaxPower;
        *outResolution = Signed(m_fiber.Resolution);
    });
}

// Only the two wavelengths and the power are separate from the IL data; the limits and the
// resolution are the same fields that GetFiberIl reads.
HRESULT Probedrive::GetFiberPower(double* outSourceWavelength, double* outDisplayWavelength, double* outPower,
                                  double* outMinPower, double* outMaxPower, LONG* outResolution) {
    if (!outSourceWavelength || !outDisplayWavelength || !outPower || !outMinPower || !outMaxPower || !outResolution)
        return E_POINTER;
    return ContextLocked([&] {
        const auto& v = m_fiber.PowerValues;
        *outDisplayWavelength = v[0];
        *outSourceWavelength = v[1];
        *outPower = v[2];
        *outMinPower = m_fiber.MinPower;
        *outMaxPower = m_fiber.MaxPower;
        *outResolution = Signed(m_fiber.Resolution);
    });
}

// Fills the header part of the record in memory; nothing reaches the handheld until WriteFiber.
// Empty, Transfered and Deleted have no parameter here and keep their present values.
HRESULT Probedrive::SetInfoFiber(BSTR inFiberId, LONG inCableKey, DATE inDate, LONG inFiberType, LONG inRequestedtest,
                                 LONG inReferenceType, double inTemperatureA, double inTemperatureB,
                                 double inGroupDelayMean, double inDeltaTimer, double inDelayRef, LONG inType,
                                 VARIANT_BOOL inIsMeasure616, LONG inVersion, LONG inBurstPerFrame,
                                 LONG inCyclesPerFrame, LONG inNbSources) {
    return ContextLocked([&] {
        // The text and the date are converted before the first field is assigned, so a date that
        // is refused leaves the old record whole.
        const std::string fiberId = AnsiOf(inFiberId);
        const auto date = WordsOrInvalid(inDate);
        FiberRecord& r = m_fiber;
        r.FiberId = fiberId;
        r.CableKey = static_cast<std::uint16_t>(inCableKey);
        r.Date = date;
        r.FiberType = static_cast<std::uint16_t>(inFiberType);
        r.RequestedTest = static_cast<std::uint16_t>(inRequestedtest);
        r.ReferenceType = static_cast<std::uint16_t>(inReferenceType);
        // The doubles are narrowed to float, so a value read back can differ slightly from the one
        // given: 0.1 comes back from GetInfoFiber as about 0.1000000015.
        r.TemperatureA = static_cast<float>(inTemperatureA);
        r.TemperatureB = static_cast<float>(inTemperatureB);
        r.GroupDelayMean = static_cast<float>(inGroupDelayMean);
        r.DeltaTimer = static_cast<float>(inDeltaTimer);
        r.DelayRef = static_cast<float>(inDelayRef);
        // The type and the flag are stored exactly as given; the change from 7 to 1 made in
        // ReadFiber is not applied here. A caller copying a fibre should pass on both outputs of
        // GetInfoFiber together.
        r.TestType = static_cast<std::uint16_t>(inType);
        // VARIANT_TRUE is -1, so the test is for anything other than zero and not for 1.
        r.IsMeasure616 = inIsMeasure616 != 0;
        r.Version = static_cast<std::uint16_t>(inVersion);
        r.BurstPerFrame = static_cast<std::uint16_t>(inBurstPerFrame);
        r.CyclesPerFrame = static_cast<std::uint16_t>(inCyclesPerFrame);
        // The count is narrowed with its sign here, which is why GetInfoFiber hands it out without
        // passing it through Signed. It is independent of the entries: SetFiberWavelength does not
        // raise it, so the caller must set it to suit.
        r.WavelengthCount = static_cast<std::int16_t>(inNbSources);
    });
}

// Replaces one whole entry of the wavelength table in memory, with the same index rule as
// GetFiberWavelengthBisweep. There is no partial update: to change one value, read the entry first
// and pass the others back.
HRESULT Probedrive::SetFiberWavelength(LONG indexOfWavelength, double inSourceWavelength, double inDisplayWavelength,
                                       double inOrlEmittedPower, double inOrlReflectPower, double inOrlParasiticPower,
                                       double inOrlOffset, double inIlReceivedPower, double inIlEmitted,
                                       double inIlOffset, double inDeltaGroupDelay, LONG inValidData,
                                       LONG inRequestedMeasurment, LONG inDirection, LONG inPhaseStandardDeviation) {
    return ContextLocked([&] {
        // The check comes before the reference to the entry is formed, so a bad index neither
        // touches the table nor reaches past its end.
        if (indexOfWavelength < 0 || indexOfWavelength >= static_cast<LONG>(kMaxBisweepEntries))
            throw DriverError(E_INVALIDARG);
        BisweepEntry& e = m_fiber.BisweepEntries[static_cast<std::size_t>(indexOfWavelength)];
        const double values[10] = {inSourceWavelength, inDisplayWavelength, inOrlEmittedPower, inOrlReflectPower,
                                   inOrlParasiticPower, inOrlOffset,        inIlReceivedPower, inIlEmitted,
                                   inIlOffset,          inDeltaGroupDelay};
        const LONG words[4] = {inValidData, inRequestedMeasurment, inDirection, inPhaseStandardDeviation};
        // The position in the list decides which stored value is set: inOrlOffset is values[5]
        // here and is read back as values[5] by the getter. Moving an argument in only one of the
        // two lists would swap data silently.
        for (std::size_t i = 0; i < 10; ++i) e.values[i] = static_cast<float>(values[i]);
        for (std::size_t i = 0; i < 4; ++i) e.words[i] = static_cast<std::uint16_t>(words[i]);
    });
}

HRESULT Probedrive::SetFiberOrl(double inSourceWavelength, double inDisplayWavelength, double inOrlEmittedPower,
                                double inOrlReflectPower, double inOrlParasiticPower, double inOrlReference) {
    return ContextLocked([&] {
        // The display wavelength is deliberately placed first, against the parameter order, to
        // match GetFiberOrl. With source 1550 and display 1551 the array starts 1551, 1550, and
        // the getter returns 1550 as the source again.
        m_fiber.OrlValues = {static_cast<float>(inDisplayWavelength), static_cast<float>(inSourceWavelength),
                             static_cast<float>(inOrlEmittedPower),   static_cast<float>(inOrlReflectPower),
                             static_cast<float>(inOrlParasiticPower), static_cast<float>(inOrlReference)};
    });
}

HRESULT Probedrive::SetFiberIl(double inSourceWavelength, double inDisplayWavelength, double inPower,
                               double inReference, double inMinPower, double inMaxPower, LONG inResolution) {
    return ContextLocked([&] {
        m_fiber.IlValues = {static_cast<float>(inDisplayWavelength), static_cast<float>(inSourceWavelength),
                            static_cast<float>(inPower), static_cast<float>(inReference)};
        // These three fields are shared with SetFiberPower, so whichever of the two setters runs
        // last decides the limits and the resolution for both getters.
        m_fiber.MinPower = static_cast<float>(inMinPower);
        m_fiber.MaxPower = static_cast<float>(inMaxPower);
        m_fiber.Resolution = static_cast<std::uint16_t>(inResolution);
    });
}

HRESULT Probedrive::SetFiberPower(double inSourceWavelength, double inDisplayWavelength, double inPower,
                                  double inMinPower, double inMaxPower, LONG inResolution) {
    return ContextLocked([&] {
        // Same display-first order as in SetFiberOrl and SetFiberIl, with the power third and no
        // reference value.
        m_fiber.PowerValues = {static_cast<float>(inDisplayWavelength), static_cast<float>(inSourceWavelength),
                               static_cast<float>(inPower)};
        // Overwrites the limits and the resolution that an earlier SetFiberIl stored, while
        // IlValues itself stays as it was.
        m_fiber.MinPower = static_cast<float>(inMinPower);
        m_fiber.MaxPower = static_cast<float>(inMaxPower);
        m_fiber.Resolution = static_cast<std::uint16_t>(inResolution);
    });
}

}  // namespace probedrive
