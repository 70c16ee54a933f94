// The record of one stored fibre of the handheld, and the body of its test results as the
// stored-results commands carry it (the last field of FB A6 and FB A7, a list):
//
//   test type 1 or 7 (Bisweep)   BisweepEntry records, 48 bytes each (ten f32, four u16), 0 to 10
//   test type 2 (ORL)            six f32: display wl, source wl, emitted, reflected, parasitic, reference
//   test type 3 (IL)             four f32: display wl, source wl, power, reference;
//                                optionally f32 minimum power, f32 maximum power, u16 resolution
//   test type 4 (power)          three f32: display wl, source wl, power;
//                                optionally f32 minimum and maximum power, then optionally u16 resolution
//   any other                    nothing
//
// Wavelengths are in metres and powers in watts, as the handheld stores them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "com/oleauto.h"
#include "probedrive_commands/CommandFrame.h"

namespace probedrive {

struct BisweepEntry {
    // Source wavelength, display wavelength, ORL emitted, reflected and parasitic power, ORL
    // offset, IL received power, IL emitted power, IL offset, delta group delay.
    std::array<float, 10> values{};
    // Valid data, requested measurement, direction, phase standard deviation.
    std::array<std::uint16_t, 4> words{};
};

inline constexpr std::size_t kBisweepEntryBytes = 48;
inline constexpr std::size_t kMaxBisweepEntries = 10;

struct FiberRecord {
    std::uint16_t Empty = 0, Transfered = 0, Deleted = 0;
    std::string FiberId;   // ANSI code page
    std::uint16_t CableKey = 0;
    std::array<std::uint16_t, 7> Date{};   // year, month, day of week, day, hour, minute, second
    std::uint16_t FiberType = 0, RequestedTest = 0, ReferenceType = 0;
    float TemperatureA = 0, TemperatureB = 0, GroupDelayMean = 0, DeltaTimer = 0, DelayRef = 0;
    std::uint16_t Version = 0, BurstPerFrame = 0, CyclesPerFrame = 0;
    std::uint16_t TestType = 0;
    bool IsMeasure616 = false;
    std::int32_t WavelengthCount = 0;
    std::array<BisweepEntry, kMaxBisweepEntries> BisweepEntries{};
    std::array<float, 6> OrlValues{};
    std::array<float, 4> IlValues{};
    std::array<float, 3> PowerValues{};
    float MinPower = 0, MaxPower = 0;
    std::uint16_t Resolution = 0;
};

// Reads a body into the record by the record's TestType. Each kind of result replaces only its
// own fields. A body with a partial entry or field, or with more than 10 Bisweep entries, raises
// a module error naming `command`; the record may then be partly written, so callers parse
// into a copy.
void ParseFiberRecord(ByteSpan body, FiberRecord& record, const char* command = "FB A7");

void AppendBisweepEntry(GrowableCommandFrame& body, const BisweepEntry& entry);
// The body of the record by its test type, the mirror of ParseFiberRecord (the optional parts
// always written). 0xC500000A when the Bisweep count is outside 0 to 10.
void WriteFiberBody(const FiberRecord& record, GrowableCommandFrame& body);
// The test type a record is stored with: 7 for a Bisweep of the 616 handheld.
std::uint16_t StoredTestType(const FiberRecord& record);

// A date of the handheld (seven words, milliseconds 0) as an OLE date; words that form no date,
// and dates before 30 December 1899, give 0.0.
DATE DateOfWords(const std::array<std::uint16_t, 7>& words);
// The seven words of an OLE date; nullopt when it converts to no date.
std::optional<std::array<std::uint16_t, 7>> WordsOfDate(DATE date);

}  // namespace probedrive
