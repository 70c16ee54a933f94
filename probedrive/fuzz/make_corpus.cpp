// Writes the seed corpus of stored_results_fuzz into the folder given: well-formed inputs made by
// our own writers, one file each.
#include <cstdio>
#include <string>
#include <vector>

#include "FiberRecord.h"
#include "probedrive_commands/FieldCodec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The folder must already exist, as fopen creates the file but not its directory. Binary mode
// keeps 0x0A bytes unchanged on platforms that translate line ends.
void Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
    if (FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Puts the two selector bytes of the fuzz target before the payload: the reader's number, then the
// test type, which only the body reader looks at.
Bytes Input(std::uint8_t reader, std::uint8_t type, const probedrive::GrowableCommandFrame& payload) {
    const auto bytes = payload.Bytes();
    Bytes input;
    input.reserve(2 + bytes.size());
    input.push_back(reader);
    input.push_back(type);
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace probedrive;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_stored_results_corpus FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    FiberRecord record;
    // Each value is different, so every position can be told apart: entry 3, value 4 holds 34 *
    // 1e-7 = 3.4e-6.
    for (std::size_t i = 0; i < record.BisweepEntries.size(); ++i)
        for (std::size_t k = 0; k < 10; ++k) record.BisweepEntries[i].values[k] = static_cast<float>(i * 10 + k) * 1e-7f;
    record.OrlValues = {1.55e-6f, 1.5503e-6f, 1e-3f, 1e-6f, 1e-9f, 5e-4f};
    record.IlValues = {1.31e-6f, 1.3102e-6f, 2e-4f, 1e-4f};
    record.PowerValues = {1.625e-6f, 1.6251e-6f, 7e-4f};
    record.MinPower = 1e-6f;
    record.MaxPower = 1e-2f;
    record.Resolution = 3;
    for (std::uint16_t type : {1, 2, 3, 4, 7}) {
        record.TestType = type;
        // Ten is the largest count the fuzz target allows in a parsed body, so type 7 seeds that
        // limit.
        record.WavelengthCount = type == 7 ? 10 : 2;
        GrowableCommandFrame body;
        WriteFiberBody(record, body);
        // The type is repeated in the selector byte because the target sets TestType from it
        // before parsing the body.
        Write(folder, "body-type" + std::to_string(type), Input(0, static_cast<std::uint8_t>(type), body));
    }
    GrowableCommandFrame entry;
    AppendByte(entry, 2);
    AppendWord(entry, 0x0102);
    AppendWord(entry, 0x8001);
    AppendWord(entry, 0x0304);
    AppendString(entry, "Overload on port A");
    AppendString(entry, "acq.c");
    AppendWord(entry, 211);
    Write(folder, "error-entry", Input(1, 0, entry));
    GrowableCommandFrame version;
    // Appended byte by byte because the version reader takes the whole payload as text, so
    // anything AppendString added would become part of it.
    for (char c : std::string("HLTv0.3.0.0 2010-03-15")) AppendByte(version, static_cast<std::uint8_t>(c));
    Write(folder, "version", Input(2, 0, version));
    // A Bisweep result of three wavelengths in each direction, as a synchronous Bisweep reads it.
    FiberRecord result;
    result.TestType = 1;
    result.WavelengthCount = 6;
    const float wavelengths[3] = {1.31e-6f, 1.55e-6f, 1.625e-6f};
    const float delays[3] = {-1.2e-9f, 0.4e-9f, 0.8e-9f};
    for (std::size_t i = 0; i < 6; ++i) {
        BisweepEntry& e = result.BisweepEntries[i];
        // The remainder picks the wavelength and its delay, the quotient the direction: i = 4
        // gives 1.55e-6, 0.4e-9 and direction 1.
        e.values = {wavelengths[i % 3], wavelengths[i % 3], 0, 0, 0, 0, 1e-3f, 0, 0, delays[i % 3]};
        e.words = {1, 1, static_cast<std::uint16_t>(i / 3), 0};
    }
    GrowableCommandFrame results;
    WriteFiberBody(result, results);
    Write(folder, "bisweep-result", Input(3, 1, results));
    return 0;
}
