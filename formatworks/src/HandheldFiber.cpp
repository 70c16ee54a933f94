/*
 * Moves one stored fibre from the driver into a FiberRecord, and from the record into a new fibre
 * test appended to a cable. The record is all the two halves share: reading fills it from the
 * driver's current fibre, and building uses the record alone, so the caller can change the record
 * in between. TestType decides in both halves which part of the record counts, so the switch that
 * reads and the branches that build must cover the same types. A type without a branch still gives
 * a fibre test, with properties but no results.
 */
#include "HandheldFiber.h"

#include <cstdint>

#include "DriverCalls.h"
#include "com/bstr.h"
#include "com/runtime.h"
#include "system/codepage.h"

namespace formatworks::handheld {

namespace {

// FillFiberTest asks this, while ReadStoredFiber names the same two types in its switch; the pair
// must stay in step, or the wavelength list would be read and not written, or the reverse.
bool IsBisweep(LONG testType) { return testType == ETYPE_BISWEEP_TEST || testType == ETYPE_Bisweep616_Test; }

// The masked value is turned into a proper VARIANT_BOOL, since VARIANT_TRUE is -1 and not the bit
// itself: value 10 with mask 8 gives VARIANT_TRUE, with mask 4 VARIANT_FALSE.
VARIANT_BOOL BitToBool(LONG value, LONG mask) { return (value & mask) != 0 ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// Fills the caller's record in place, so a throw leaves it partly filled. In a reused record the
// parts of other test types keep their old values; that does no harm as long as readers go by
// TestType.
void ReadStoredFiber(IResults* results, LONG index, FiberRecord& r) {
    r.Index = index;
    // The getters below take no fibre index, so this call has to come first to select the fibre
    // they describe.
    XCHECK_DRIVER(results->ReadFiber(index));
    com::Bstr id;
    XCHECK_DRIVER(results->GetInfoFiber(&r.Empty, &r.Transferred, &r.Deleted, &id, &r.CableKey, &r.Date, &r.FiberType,
                                        &r.RequestedTest, &r.ReferenceType, &r.TemperatureA, &r.TemperatureB,
                                        &r.GroupDelayMean, &r.DeltaTimer, &r.DelayRef, &r.TestType, &r.IsMeasure616,
                                        &r.Version, &r.BurstPerFrame, &r.CyclesPerFrame, &r.WavelengthCount));
    r.FiberId = sys::ToAnsi(id.View());
    switch (r.TestType) {
        case ETYPE_BISWEEP_TEST:
        case ETYPE_Bisweep616_Test: {
            // Checked before the cast, because a negative count would become a huge size. A count
            // of 0 passes and leaves an empty list; for other test types the count is stored
            // unchecked.
            XCHECK_COND(r.WavelengthCount >= 0 && r.WavelengthCount <= kMaxWavelengths, E_UNEXPECTED);
            // Every element is replaced by a zeroed one, so nothing of an earlier fibre survives.
            // The vector has its full size before the loop and does not move while the getter
            // writes into it.
            r.Wavelengths.assign(static_cast<std::size_t>(r.WavelengthCount), WavelengthRecord{});
            for (LONG k = 0; k < r.WavelengthCount; ++k) {
                WavelengthRecord& w = r.Wavelengths[static_cast<std::size_t>(k)];
                // Here k is the position within the current fibre, not an index into the fibre
                // table.
                XCHECK_DRIVER(results->GetFiberWavelengthBisweep(
                    k, &w.SourceWavelength, &w.DisplayWavelength, &w.OrlEmittedPower, &w.OrlReflectPower,
                    &w.OrlParasiticPower, &w.OrlOffset, &w.IlReceivedPower, &w.IlEmitted, &w.IlOffset,
                    &w.DeltaGroupDelay, &w.ValidData, &w.RequestedMeasurment, &w.Direction,
                    &w.PhaseStandardDeviation));
            }
            break;
        }
        case ETYPE_IL_TEST:
            XCHECK_DRIVER(results->GetFiberIl(&r.Il.SourceWavelength, &r.Il.DisplayWavelength, &r.Il.Power,
                                              &r.Il.Reference, &r.Il.MinPower, &r.Il.MaxPower, &r.Il.Resolution));
            break;
        case ETYPE_ORL_TEST:
            XCHECK_DRIVER(results->GetFiberOrl(&r.Orl.SourceWavelength, &r.Orl.DisplayWavelength,
                                               &r.Orl.OrlEmittedPower, &r.Orl.OrlReflectPower,
                                               &r.Orl.OrlParasiticPower, &r.Orl.OrlReference));
            break;
        case ETYPE_POWER_TEST:
            XCHECK_DRIVER(results->GetFiberPower(&r.Power.SourceWavelength, &r.Power.DisplayWavelength,
                                                 &r.Power.Power, &r.Power.MinPower, &r.Power.MaxPower,
                                                 &r.Power.Resolution));
            break;
        // Unknown types end here too: they do not throw, and the header read above is kept.
        default:
            break;   // references: no result
    }
}

// The test is appended only after it is completely filled, so a throw on the way leaves the cable
// as it was, and the smart pointers release the unfinished test.
void AddFiberTest(ICable* cable, const FiberRecord& r) {
    com::ComPtr<IFiberTest> test;
    XCHECK_HR(com::CreateInstance(CLSID_FiberTest, test.ReleaseAndGetAddressOf()));
    com::ComPtr<IResult> results;
    // Asks the same object for its second interface, so results created through it belong to this
    // test.
    XCHECK_HR(test.As(results));
    FillFiberTest(test.Get(), results.Get(), r);
    XCHECK_HR(cable->AddFiberTest(test.Get()));
}

void FillFiberTest(IFiberTest* test, IResult* result, const FiberRecord& r) {
    test->put_Date(r.Date);
    // The record keeps the name as ANSI text, so this reverses the conversion made in
    // ReadStoredFiber, after any change the caller made to the name.
    test->put_FiberId(com::Bstr(std::u16string_view(sys::FromAnsi(r.FiberId))));
    test->put_MeanGroupDelay(r.GroupDelayMean);
    test->put_TemperatureA(r.TemperatureA);
    test->put_TemperatureB(r.TemperatureB);
    test->put_Type(r.TestType);
    test->put_DeltaTimer(r.DeltaTimer);
    test->put_EmbeddedFileVersion(r.Version);
    test->put_BurstPerFrame(r.BurstPerFrame);
    test->put_CyclesPerBurst(r.CyclesPerFrame);
    test->put_DelayRef(r.DelayRef);
    test->put_ReferenceType(r.ReferenceType);
    test->put_RequestedTest(r.RequestedTest);
    test->put_FiberType(r.FiberType);
    // Reduces any nonzero flag to 1: VARIANT_TRUE is -1, which becomes 0xFFFF as an unsigned
    // 16-bit value and is then passed as 1.
    test->put_IsMeasure616(static_cast<std::uint16_t>(r.IsMeasure616) != 0 ? 1 : 0);

    // Receives the number of each result created below; the setters after it use that number to
    // address their result.
    LONG key = 0;
    if (IsBisweep(r.TestType)) {
        // A new fibre test numbers its results 0, 1, 2, ...: result k takes record k.
        for (const WavelengthRecord& w : r.Wavelengths) {
            XCHECK_HR(result->CreateNewResult(&key));
            result->put_DisplayWavelength(key, w.DisplayWavelength);
            result->put_SourceWavelength(key, w.SourceWavelength);
            result->put_Direction(key, w.Direction);
            // Values are passed on even when their bit is clear, and the two flags tell whether
            // they count. With ValidData 10 (2 + 8), ORL and group delay are marked valid and
            // insertion loss is not.
            result->SetOrlBisweepResult(key, w.OrlEmittedPower, w.OrlReflectPower, w.OrlParasiticPower, w.OrlOffset,
                                        BitToBool(w.ValidData, ETYPE_ORL),
                                        BitToBool(w.RequestedMeasurment, ETYPE_ORL));
            // Emitted power comes before received power here, the opposite of the driver's getter.
            // Both are doubles, so a swap would compile unnoticed.
            result->SetInsertionLossBisweepResult(key, w.IlEmitted, w.IlReceivedPower, w.IlOffset,
                                                  BitToBool(w.ValidData, ETYPE_IL),
                                                  BitToBool(w.RequestedMeasurment, ETYPE_IL));
            result->SetGroupDelayResult(key, w.DeltaGroupDelay, BitToBool(w.ValidData, ETYPE_GROUP_DELAY),
                                        BitToBool(w.RequestedMeasurment, ETYPE_GROUP_DELAY));
            result->SetPhaseStandardDeviation(key, w.PhaseStandardDeviation);
        }
    } else if (r.TestType == ETYPE_IL_TEST) {
        XCHECK_HR(result->CreateNewResult(&key));
        result->put_DisplayWavelength(key, r.Il.DisplayWavelength);
        result->put_SourceWavelength(key, r.Il.SourceWavelength);
        // A single-measurement record carries no validity or request bits, so both flags are
        // constant here and in the ORL and power branches.
        result->SetInsertionLossResult(key, r.Il.Power, r.Il.Reference, r.Il.MinPower, r.Il.MaxPower, r.Il.Resolution,
                                       VARIANT_TRUE, VARIANT_TRUE);
    } else if (r.TestType == ETYPE_ORL_TEST) {
        XCHECK_HR(result->CreateNewResult(&key));
        result->put_DisplayWavelength(key, r.Orl.DisplayWavelength);
        result->put_SourceWavelength(key, r.Orl.SourceWavelength);
        result->SetOrlResult(key, r.Orl.OrlEmittedPower, r.Orl.OrlReflectPower, r.Orl.OrlParasiticPower,
                             r.Orl.OrlReference, VARIANT_TRUE, VARIANT_TRUE);
    } else if (r.TestType == ETYPE_POWER_TEST) {
        XCHECK_HR(result->CreateNewResult(&key));
        result->put_DisplayWavelength(key, r.Power.DisplayWavelength);
        result->put_SourceWavelength(key, r.Power.SourceWavelength);
        result->SetPowerResult(key, r.Power.Power, r.Power.MinPower, r.Power.MaxPower, r.Power.Resolution,
                               VARIANT_TRUE, VARIANT_TRUE);
    }
}

}  // namespace formatworks::handheld
