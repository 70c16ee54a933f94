// One fibre stored in the handheld, as the driver gives it, and the fibre test made of it.
//
// The driver holds one current fibre: IResults::ReadFiber reads a stored fibre into it and the
// getters hand out its parts, so a fibre is read whole (ReadFiber, then its getters) before the
// next one, and no other reading of the same driver may come between.
#pragma once

#include <string>
#include <vector>

#include "com/types.h"
#include "probedrive/probedrive.h"
#include "tallyworks/tallyworks.h"

namespace formatworks::handheld {

// The driver's record holds room for 10 wavelength records.
inline constexpr LONG kMaxWavelengths = 10;

// One wavelength and direction of an automatic bidirectional test. ValidData and
// RequestedMeasurment hold ETypeResult bits: 2 ORL, 4 insertion loss, 8 group delay.
struct WavelengthRecord {
    double SourceWavelength = 0, DisplayWavelength = 0;
    double OrlEmittedPower = 0, OrlReflectPower = 0, OrlParasiticPower = 0, OrlOffset = 0;
    double IlReceivedPower = 0, IlEmitted = 0, IlOffset = 0, DeltaGroupDelay = 0;
    LONG ValidData = 0, RequestedMeasurment = 0, Direction = 0, PhaseStandardDeviation = 0;
};

struct FiberRecord {
    LONG Index = 0;   // in the handheld's fibre table
    LONG Empty = 0, Transferred = 0, Deleted = 0;
    std::string FiberId;   // ANSI text, made unique within its cable
    LONG CableKey = 0;
    DATE Date = 0;
    LONG FiberType = 0, RequestedTest = 0, ReferenceType = 0;
    double TemperatureA = 0, TemperatureB = 0, GroupDelayMean = 0, DeltaTimer = 0, DelayRef = 0;
    LONG TestType = 0;
    VARIANT_BOOL IsMeasure616 = VARIANT_FALSE;
    LONG Version = 0, BurstPerFrame = 0, CyclesPerFrame = 0;
    LONG WavelengthCount = 0;
    std::vector<WavelengthRecord> Wavelengths;   // test types 1 and 7
    struct {
        double SourceWavelength = 0, DisplayWavelength = 0, Power = 0, Reference = 0, MinPower = 0, MaxPower = 0;
        LONG Resolution = 0;
    } Il;   // test type 3
    struct {
        double SourceWavelength = 0, DisplayWavelength = 0, OrlEmittedPower = 0, OrlReflectPower = 0,
               OrlParasiticPower = 0, OrlReference = 0;
    } Orl;   // test type 2
    struct {
        double SourceWavelength = 0, DisplayWavelength = 0, Power = 0, MinPower = 0, MaxPower = 0;
        LONG Resolution = 0;
    } Power;   // test type 4
};

// Reads the stored fibre at `index` through the driver: its header, then the results of its
// test type. The name is taken as read (the caller makes it unique). A failed driver call, or
// a count of wavelength records outside 0 to 10, throws E_UNEXPECTED; no record past the count
// is asked for.
void ReadStoredFiber(IResults* results, LONG index, FiberRecord& record);

// Makes the fibre test of a record (a Tallyworks FiberTest with its properties and its results
// by test type) and appends it to the cable. A fibre test or a result that cannot be made, or a
// cable that refuses the fibre test, throws that HRESULT; the value setters cannot fail on a
// record just made and are not checked.
void AddFiberTest(ICable* cable, const FiberRecord& record);
// The properties and results of a record, set on a new fibre test (through its two faces).
void FillFiberTest(IFiberTest* test, IResult* results, const FiberRecord& record);

}  // namespace formatworks::handheld
