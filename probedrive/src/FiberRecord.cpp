/*
 * Converts a fibre test record to and from the byte body that carries its results, and a DATE to
 * and from seven date words. TestType selects the body layout in both directions, so the reading
 * and writing switches must keep the same field order. Reading moves one cursor through the body,
 * and the bytes left decide whether optional trailing fields are present. Writing puts those
 * fields in every time.
 */
#include "FiberRecord.h"

#include "Dates.h"
#include "DriverError.h"
#include "probedrive/probedrive.h"
#include "probedrive_commands/CommandError.h"
#include "probedrive_commands/FieldCodec.h"

namespace probedrive {

namespace {

void ReadEntry(ByteSpan body, std::uint32_t& cursor, BisweepEntry& entry) {
    for (float& v : entry.values) ReadFloat(body, cursor, v);
    for (std::uint16_t& w : entry.words) ReadWord(body, cursor, w);
}

void ParseBody(ByteSpan body, FiberRecord& r) {
    std::uint32_t cursor = 0;
    const auto more = [&] { return cursor < body.size(); };
    switch (r.TestType) {
        case 1:
        case 7:
            // Checked before the loop because WavelengthCount indexes BisweepEntries there: the
            // body must be whole entries, at most kMaxBisweepEntries. An empty body passes and
            // gives a count of 0.
            if (body.size() % kBisweepEntryBytes != 0 || body.size() / kBisweepEntryBytes > kMaxBisweepEntries)
                throw CommandError(E_MODULE_ERROR, "");
            r.WavelengthCount = 0;
            while (more()) ReadEntry(body, cursor, r.BisweepEntries[static_cast<std::size_t>(r.WavelengthCount++)]);
            break;
        case 2:
            for (float& v : r.OrlValues) ReadFloat(body, cursor, v);
            break;
        case 3:
            for (float& v : r.IlValues) ReadFloat(body, cursor, v);
            // The limits and resolution come as one block; without it the record keeps the values
            // it came in with, and the clamp below uses that MinPower.
            if (more()) {
                ReadFloat(body, cursor, r.MinPower);
                ReadFloat(body, cursor, r.MaxPower);
                ReadWord(body, cursor, r.Resolution);
            }
            // Raises the fourth value to the lower limit: -80 with a MinPower of -70 becomes -70.
            if (r.IlValues[3] < r.MinPower) r.IlValues[3] = r.MinPower;
            break;
        case 4:
            for (float& v : r.PowerValues) ReadFloat(body, cursor, v);
            // Defaults for a shorter body, which may end after the power values or after the two
            // limits.
            r.MinPower = 0.0f;
            r.MaxPower = 0.0f;
            r.Resolution = 4;
            if (more()) {
                ReadFloat(body, cursor, r.MinPower);
                ReadFloat(body, cursor, r.MaxPower);
            }
            if (more()) ReadWord(body, cursor, r.Resolution);
            break;
        default: break;
    }
}

}  // namespace

// On failure the record may already be partly filled, since fields are stored as they are read.
void ParseFiberRecord(ByteSpan body, FiberRecord& record, const char* command) {
    try {
        ParseBody(body, record);
    } catch (const CommandError&) {
        ThrowModuleError(std::string("The fibre results of the reply to ") + command +
                         " are damaged: a partial entry, a partial field or more than 10 Bisweep entries.");
    }
}

void AppendBisweepEntry(GrowableCommandFrame& body, const BisweepEntry& entry) {
    for (float v : entry.values) AppendFloat(body, v);
    for (std::uint16_t w : entry.words) AppendWord(body, w);
}

void WriteFiberBody(const FiberRecord& r, GrowableCommandFrame& body) {
    // Applies to every test type, and comes before anything is appended, so a refused record
    // leaves the body untouched.
    if (r.WavelengthCount < 0 || r.WavelengthCount > static_cast<std::int32_t>(kMaxBisweepEntries))
        throw DriverError(E_DATA_NOT_VALID);
    switch (r.TestType) {
        case 1:
        case 7:
            for (std::int32_t i = 0; i < r.WavelengthCount; ++i)
                AppendBisweepEntry(body, r.BisweepEntries[static_cast<std::size_t>(i)]);
            break;
        case 2:
            for (float v : r.OrlValues) AppendFloat(body, v);
            break;
        case 3:
            for (float v : r.IlValues) AppendFloat(body, v);
            AppendFloat(body, r.MinPower);
            AppendFloat(body, r.MaxPower);
            AppendWord(body, r.Resolution);
            break;
        case 4:
            for (float v : r.PowerValues) AppendFloat(body, v);
            AppendFloat(body, r.MinPower);
            AppendFloat(body, r.MaxPower);
            AppendWord(body, r.Resolution);
            break;
        default: break;
    }
}

// Type 1 with IsMeasure616 set is stored as 7, which shares its body layout; other types ignore
// the flag.
std::uint16_t StoredTestType(const FiberRecord& r) {
    return r.TestType == 1 && r.IsMeasure616 ? 7 : r.TestType;
}

// Day of week is the third word, before the day: 2024, 3, 5, 15, 10, 30, 0 is Friday 15 March
// 2024, 10:30:00.
DATE DateOfWords(const std::array<std::uint16_t, 7>& w) {
    return DateOfSystemTime(SYSTEMTIME{w[0], w[1], w[2], w[3], w[4], w[5], w[6], 0});
}

// The same word order in reverse; milliseconds are dropped, and a DATE that names no date gives
// nullopt.
std::optional<std::array<std::uint16_t, 7>> WordsOfDate(DATE date) {
    const auto st = SystemTimeOfDate(date);
    if (!st) return std::nullopt;
    return std::array<std::uint16_t, 7>{st->wYear, st->wMonth,  st->wDayOfWeek, st->wDay,
                                        st->wHour, st->wMinute, st->wSecond};
}

}  // namespace probedrive
