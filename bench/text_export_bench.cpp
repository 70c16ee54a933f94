// The CSV export of a cable through Formatworks' EditorAscii (separator ",", power in dBm,
// lengths in km), against writing the same cells in the same formats with plain stdio
// (snprintf and fwrite of values held in memory), side by side in one run. The cable is the one
// the results-file benchmarks share: N Bisweep fibre tests of 8 records (1310, 1490, 1550 and
// 1625 nm, both directions), so the table has 4 N rows of 24 fields.
//
// The export is measured as a client gets it: a new editor for each export, the unit converter
// created for each conversion, the file written whole to a temporary file, flushed and renamed.
// The baseline writes its file with fopen, fwrite and fclose, nothing flushed to the disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_cable.h"
#include "formatworks/formatworks.h"
#include "peak_heap.h"
#include "system/files.h"

using com::Bstr;
using com::ComPtr;

namespace {

benchcable::Environment& Env() {
    static benchcable::Environment e("text-export-bench");
    return e;
}

ICable* CableOf(int fibres) {
    static std::map<int, ComPtr<ICable>> cables;
    ComPtr<ICable>& cable = cables[fibres];
    if (!cable) cable = benchcable::BuildCable(fibres);
    return cable.Get();
}

void ExportCsv(ICable* cable, const std::string& name) {
    ComPtr<IEditor> editor;
    if (FAILED(com::CreateInstance(CLSID_EditorAscii, &editor))) std::abort();
    ComPtr<IEditorAscii> ascii;
    ComPtr<IUnitUse> units;
    if (FAILED(editor.As(ascii)) || FAILED(editor.As(units))) std::abort();
    ascii->put_Separator(Bstr(u",").Get());
    units->put_PowerUnit(140000);
    units->put_LengthUnit(1003);
    editor->put_Directory(Bstr::FromUtf8(Env().folder + "/").Get());
    editor->put_FileName(Bstr::FromUtf8(name).Get());
    if (const HRESULT hr = editor->Edit(cable); FAILED(hr)) {
        std::fprintf(stderr, "Edit failed: 0x%08X\n", static_cast<unsigned>(hr));
        std::abort();
    }
}

// One cell of the baseline: a text written as it is, or a number and its printf format.
struct Cell {
    std::string text;
    const char* format = nullptr;   // null: the text
    double number = 0.0;
    int integer = 0;
};
using Line = std::vector<Cell>;

// The cells of the export's own file, with the number of each numeric cell held as a double
// (or an int) and formatted again by the baseline: "%d" for whole nanometres, "%.4f" for km,
// "%2.10f" for dB, "%.10e" for metres and degrees.
std::vector<Line> CellsOf(const std::string& csv) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < csv.size()) {
        const std::size_t end = csv.find("\r\n", at);
        const std::string line = csv.substr(at, end - at);
        at = end + 2;
        Line cells;
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = line.find(',', from);
            Cell c;
            c.text = line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            char* stop = nullptr;
            const double v = c.text.empty() ? 0.0 : std::strtod(c.text.c_str(), &stop);
            if (!c.text.empty() && stop && *stop == '\0') {
                c.number = v;
                if (c.text.find('e') != std::string::npos) {
                    c.format = "%.10e";
                } else if (c.text.find('.') == std::string::npos) {
                    c.format = "%d";
                    c.integer = static_cast<int>(v);
                } else {
                    c.format = c.text.size() - c.text.find('.') == 5 ? "%.4f" : "%2.10f";
                }
            }
            cells.push_back(std::move(c));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        lines.push_back(std::move(cells));
    }
    return lines;
}

void WriteWithStdio(const std::vector<Line>& lines, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) std::abort();
    char buffer[64];
    std::string line;
    for (const Line& cells : lines) {
        line.clear();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) line += ',';
            const Cell& c = cells[i];
            if (!c.format) {
                line += c.text;
            } else if (c.format[1] == 'd') {
                line.append(buffer, static_cast<std::size_t>(std::snprintf(buffer, sizeof buffer, "%d", c.integer)));
            } else {
                line.append(buffer, static_cast<std::size_t>(std::snprintf(buffer, sizeof buffer, c.format, c.number)));
            }
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    if (std::fclose(f) != 0) std::abort();
}

void BM_CsvExportEditorAscii(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    ICable* cable = CableOf(fibres);
    ExportCsv(cable, "warm.csv");
    const long long start = peakheap::Start();
    for (auto _ : state) ExportCsv(cable, "export.csv");
    state.counters["peak_heap_mb"] = peakheap::Mb(start);
    state.counters["rows"] = fibres * 4;
}
BENCHMARK(BM_CsvExportEditorAscii)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CsvExportStdioBaseline(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    ExportCsv(CableOf(fibres), "cells.csv");
    std::string csv;
    if (sys::ReadFile(Env().folder + "/cells.csv", csv) != 0) std::abort();
    const std::vector<Line> lines = CellsOf(csv);
    const long long start = peakheap::Start();
    for (auto _ : state) WriteWithStdio(lines, Env().folder + "/baseline.csv");
    state.counters["peak_heap_mb"] = peakheap::Mb(start);
    state.counters["rows"] = fibres * 4;
}
BENCHMARK(BM_CsvExportStdioBaseline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
