// Reading legacy 7716 files, side by side with baselines in one run:
//   - Reader7716::Read of a Bisweep file (201, four records per line) and of a power file in
//     linear units (203, one record per line), of 6,554 and 65,535 lines, against building the
//     same cable through Tallyworks' interfaces from values already in memory (the same calls
//     in the same order, without the file, its parsing and the unit conversions);
//   - Ledgerio's file_Load of the 65,535-line Bisweep file against reading the same bytes with
//     read() and computing their CRC-32 with zlib.
// Files are written once by the fixture writer into a temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LegacyFileWriter.h"
#include "bench_cable.h"
#include "formatworks/formatworks.h"
#include "ledgerio/ledgerio.h"

using com::Bstr;
using com::ComPtr;

namespace {

// Built on the first call and kept until the program exits, so the benchmarks share one temporary
// folder. BM_BuildFromMemory calls it only for that construction; the others reach it through
// FileOf.
benchcable::Environment& Env() {
    static benchcable::Environment e("legacy-bench");
    return e;
}

// The precision is passed as the `*` of the format, so Decimal(-0.3, 2) gives "-0.30". The buffer
// holds 31 characters and a zero, ample for the short readings of Content.
std::string Decimal(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The line records of a file: losses, ORL and powers that vary from line to line, the losses and
// ORL in negative dB as real readings are.
ledgerio_fixture::LegacyFileContent Content(int fileType, int lines) {
    // Depends on nothing but its two arguments, so the file that FileOf writes and the values that
    // ValuesOf computes start from the same text fields.
    ledgerio_fixture::LegacyFileContent s;
    s.fileType = fileType;
    s.wavelengths[0] = 1310;
    s.wavelengths[1] = 1550;
    s.refAB[0] = "-10.00";
    s.refAB[1] = "-9.50";
    s.refBA[0] = "-10.10";
    s.refBA[1] = "-9.75";
    for (int i = 0; i < ledgerio_fixture::HeaderTextCount; ++i) s.texts[i] = "header text " + std::to_string(i);
    static const char* const kUnits[] = {"mW", "uW", "nW"};
    for (int i = 0; i < lines; ++i) {
        // Runs through 0, 1/97 ... 96/97 and starts again. The first loss thus goes from "-0.30"
        // down to "-1.29", and the first ORL from "-40.0" to "-49.9".
        const double x = (i % 97) / 97.0;
        const std::string id = "F" + std::to_string(i + 1);
        const std::string comment = "line " + std::to_string(i);
        // Both kinds of line have eleven fields, with the id at 0 and the comment at 10. A Bisweep
        // line has losses at 1 to 4 and ORL at 5 and 6; a power line has the wavelength at 1 and
        // the power with its unit at 2. ValuesOf reads the fields by these positions, so the two
        // must change together.
        if (fileType == 201)
            s.lines.push_back({id, Decimal(-0.30 - x, 2), Decimal(-0.31 - x, 2), Decimal(-0.20 - x, 2),
                               Decimal(-0.21 - x, 2), Decimal(-40.0 - 10 * x, 1), Decimal(-42.0 - 10 * x, 1), "", "", "",
                               comment});
        else
            s.lines.push_back({id, "1550", Decimal(1.0 + 100 * x, 2) + " " + kUnits[i % 3], "", "", "", "", "", "", "",
                               comment});
    }
    return s;
}

std::string FileOf(int fileType, int lines) {
    // The library may call a benchmark function several times while it looks for an iteration
    // count; the map lets later calls reuse the file.
    static std::map<std::pair<int, int>, std::string> written;
    // Indexing inserts an empty path for a new pair, and an empty path means "not written yet".
    // The reference stays valid because a std::map does not move its elements.
    std::string& path = written[{fileType, lines}];
    if (path.empty()) {
        path = Env().folder + "/legacy-" + std::to_string(fileType) + "-" + std::to_string(lines) + ".dat";
        ledgerio_fixture::WriteFile(Content(fileType, lines), path);
    }
    return path;
}

// Stops the whole run on a wrong fibre count, so no time is reported for an incomplete cable.
void Check(ICable* cable, int lines) {
    LONG count = 0;
    if (FAILED(cable->get_Count(&count)) || count != lines) std::abort();
}

// ---------------------------------------------------------------------------------------
// The baseline: the reader's values, computed beforehand, put through the same interfaces.

struct RecordValues {
    // In metres: 1310 nm is held as 1310e-9.
    double wavelength;
    LONG direction;
    double emitted, received, offset;   // Bisweep insertion loss
    bool orl;
    double reflected;
    double power;   // power file
    LONG resolution;
};

// Holds four records for a line of a 201 file and one for a 203 file.
struct LineValues {
    Bstr fiberId, comment;
    std::vector<RecordValues> records;
};

struct FileValues {
    int fileType;
    // BuildCable takes these by position, 14 for the job and then 10 for the cable, without
    // checking the size, so at least 24 must be present.
    std::vector<Bstr> texts;   // job rows, then cable rows
    // Days, with the time of day as the fraction: .58552083333 of 24 hours is 14:03:09.
    DATE date;
    std::vector<LineValues> lines;
};

// Decibels to a plain ratio: -10 dB gives 0.1.
double Ratio(double db) { return std::pow(10.0, db / 10.0); }
// dBm to watts, 0 dBm being 1 mW: -10 dBm gives 1e-4 W.
double Watts(double dbm) { return 1e-3 * std::pow(10.0, dbm / 10.0); }

// Does all text parsing and dB arithmetic ahead of the timed loop, leaving BuildCable with
// interface calls alone.
FileValues ValuesOf(int fileType, int lines) {
    const ledgerio_fixture::LegacyFileContent s = Content(fileType, lines);
    FileValues v;
    v.fileType = fileType;
    for (const std::string& t : s.texts) v.texts.push_back(Bstr::FromUtf8(t));
    v.date = 38112.58552083333;
    const double nm[2] = {1310e-9, 1550e-9};
    const std::string refs[2][2] = {{s.refAB[0], s.refAB[1]}, {s.refBA[0], s.refBA[1]}};
    for (const auto& fields : s.lines) {
        LineValues line{Bstr::FromUtf8(fields[0]), Bstr::FromUtf8(fields[10]), {}};
        if (fileType == 201) {
            // The text fields go by wavelength first, the records by direction first. Records 0 to
            // 3 are therefore 1310 nm and 1550 nm in direction 0 (fields 1 and 3), then the same
            // in direction 1 (fields 2 and 4).
            const int lossField[4] = {1, 3, 2, 4};
            for (int b = 0; b < 4; ++b) {
                const int w = b % 2, dir = b / 2;
                const double ref = Watts(std::atof(refs[dir][w].c_str()));
                // The received power is the loss ratio times the reference, so received over
                // offset gives the loss back: -0.30 dB at a reference of -10.00 dBm is 0.933 *
                // 1e-4 = 9.33e-5 W. ORL exists for direction 0 only, from field 5 or 6 by
                // wavelength; -40.0 dB becomes 1e-4.
                RecordValues r{nm[w], dir, 1.0, Ratio(std::atof(fields[lossField[b]].c_str())) * ref, ref, dir == 0,
                               dir == 0 ? Ratio(std::atof(fields[5 + w].c_str())) : 0.0, 0.0, 0};
                line.records.push_back(r);
            }
        } else {
            RecordValues r{1550e-9, 0, 0, 0, 0, false, 0, std::atof(fields[2].c_str()) * 1e-3, 0x303};
            line.records.push_back(r);
        }
        v.lines.push_back(std::move(line));
    }
    return v;
}

// Individual put results are not looked at here; a line that does not reach the cable shows up as
// a wrong count in Check.
void BuildCable(const FileValues& v, ICable* cable) {
    cable->Clear();
    ComPtr<IJobInformation> job;
    cable->get_JobInformation(&job);
    // The order of this table decides which text goes to which property, so a changed entry shifts
    // the meaning of texts, not just the order of calls.
    HRESULT (IJobInformation::*const jobPuts[])(BSTR) = {
        &IJobInformation::put_JobId, &IJobInformation::put_Contractor, &IJobInformation::put_Customer,
        &IJobInformation::put_Reason, &IJobInformation::put_SerialNumberA, &IJobInformation::put_SerialNumberB,
        &IJobInformation::put_UnitA, &IJobInformation::put_UnitB, &IJobInformation::put_OperatorA,
        &IJobInformation::put_OperatorB, &IJobInformation::put_CustomTitle3, &IJobInformation::put_CustomTitle4,
        &IJobInformation::put_CustomField3, &IJobInformation::put_CustomField4};
    // Runs on through both loops: texts 0 to 13 go to the job, 14 to 23 to the cable.
    std::size_t t = 0;
    for (auto put : jobPuts) (job.Get()->*put)(v.texts[t++]);
    job->put_TestDate(v.date);
    ComPtr<ICableInformation> info;
    cable->get_CableInformation(&info);
    HRESULT (ICableInformation::*const cablePuts[])(BSTR) = {
        &ICableInformation::put_CustomTitle1, &ICableInformation::put_CustomTitle2,
        &ICableInformation::put_CustomField1, &ICableInformation::put_CustomField2, &ICableInformation::put_CableMfg,
        &ICableInformation::put_CableType, &ICableInformation::put_CableId, &ICableInformation::put_Comment,
        &ICableInformation::put_LocationA, &ICableInformation::put_LocationB};
    for (auto put : cablePuts) (info.Get()->*put)(v.texts[t++]);
    ComPtr<IFiberInformation> fibre;
    cable->get_FiberInformation(&fibre);
    fibre->put_Type(EFIBERTYPE_7716);
    const double notMeasured = tallyworks::NotMeasuredValue();
    for (const LineValues& line : v.lines) {
        ComPtr<IFiberTest> test;
        if (FAILED(com::CreateInstance(CLSID_FiberTest, &test))) std::abort();
        // A second interface of the same test object, so the results created through it belong to
        // `test`.
        ComPtr<IResult> result;
        test.As(result);
        test->put_IsMeasure616(1);
        test->put_Comment(line.comment);
        test->put_FiberId(line.fiberId);
        test->put_Date(v.date);
        test->put_FiberType(-1);
        test->put_TemperatureA(notMeasured);
        test->put_TemperatureB(notMeasured);
        test->put_ReferenceType(-1);
        test->put_Type(v.fileType == 201 ? ETYPE_BISWEEP_TEST : ETYPE_POWER_TEST);
        for (const RecordValues& r : line.records) {
            // CreateNewResult fills in the key that addresses the record in the calls after it, so
            // it has to come first.
            LONG key = 0;
            result->CreateNewResult(&key);
            result->put_DisplayWavelength(key, r.wavelength);
            result->put_SourceWavelength(key, r.wavelength);
            if (v.fileType == 201) {
                result->put_Direction(key, r.direction);
                result->SetInsertionLossBisweepResult(key, r.emitted, r.received, r.offset, VARIANT_TRUE, VARIANT_TRUE);
                // True for two of a line's four records, those of direction 0.
                if (r.orl)
                    result->SetOrlBisweepResult(key, 1.0, r.reflected, notMeasured, 1.9952624276835202, VARIANT_TRUE,
                                                VARIANT_TRUE);
            } else {
                result->SetPowerResult(key, r.power, 0.0, 0.0, r.resolution, VARIANT_TRUE, VARIANT_TRUE);
            }
        }
        // Added once its properties and results are complete.
        cable->AddFiberTest(test.Get());
    }
}

void BM_BuildFromMemory(benchmark::State& state) {
    const int fileType = static_cast<int>(state.range(0)), lines = static_cast<int>(state.range(1));
    Env();
    // Computed once outside the loop and only read inside it. Creating and releasing the cable do
    // fall within the timed part.
    const FileValues values = ValuesOf(fileType, lines);
    for (auto _ : state) {
        ComPtr<ICable> cable;
        if (FAILED(com::CreateInstance(CLSID_Cable, &cable))) std::abort();
        BuildCable(values, cable.Get());
        Check(cable.Get(), lines);
    }
    // The rate is lines times iterations over time, and kInvert turns it into seconds per line:
    // 65,535 lines in 65.535 ms give 1 microsecond.
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(lines),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// Cablecart's way: a reader for the file, Read into a new cable.
void BM_Reader7716Read(benchmark::State& state) {
    const int fileType = static_cast<int>(state.range(0)), lines = static_cast<int>(state.range(1));
    // Writes the file, if needed, before timing starts.
    const Bstr path = Bstr::FromUtf8(FileOf(fileType, lines));
    for (auto _ : state) {
        // Each iteration makes a new reader, so its creation and release are timed with the read.
        ComPtr<IReader> reader;
        if (FAILED(com::CreateInstance(CLSID_Reader7716, &reader))) std::abort();
        reader->put_FileName(path);
        ComPtr<ICable> cable;
        if (FAILED(reader->Read(&cable))) std::abort();
        Check(cable.Get(), lines);
    }
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(lines),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// Pairs of file type and line count, read back as range(0) and range(1). One macro keeps both
// benchmarks on the same sizes, so their rows can be compared pair by pair.
#define LEGACY_SIZES ->Args({201, 6554})->Args({201, 65535})->Args({203, 6554})->Args({203, 65535})
BENCHMARK(BM_BuildFromMemory) LEGACY_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader7716Read) LEGACY_SIZES->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// Ledgerio's load against the least any load does: the bytes read and their CRC.

void BM_ReadAndCrc(benchmark::State& state) {
    // The same file as the largest Bisweep case above and as BM_LedgerioLoad.
    const std::string path = FileOf(201, 65535);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st{};
        if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
        const auto size = static_cast<std::size_t>(st.st_size);
        // Plain `new` leaves the bytes uninitialised, so no time goes into zeroing a buffer that
        // is about to be overwritten.
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
        std::size_t got = 0;
        // read() may return less than was asked for, so it continues from `got`. A return of 0
        // before the full size aborts, as the loop would otherwise never end.
        while (got < size) {
            const ssize_t n = ::read(fd, bytes.get() + got, size - got);
            if (n <= 0) std::abort();
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // The inner call with Z_NULL gives zlib's starting value. The length is narrowed to uInt,
        // so the file has to stay below 4 GiB.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.get(), static_cast<uInt>(size));
        // Keeps the compiler from dropping a checksum that nothing else uses.
        benchmark::DoNotOptimize(crc);
    }
}
BENCHMARK(BM_ReadAndCrc)->Unit(benchmark::kMillisecond);

void BM_LedgerioLoad(benchmark::State& state) {
    const std::string path = FileOf(201, 65535);
    for (auto _ : state) {
        if (file_Load(path.c_str()) != LEDGERIO_OK) std::abort();
        // Runs inside the timed loop, so the clearing counts towards the load's time.
        file_ClearMemoryOfIndex(0);
    }
}
BENCHMARK(BM_LedgerioLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
