// Reading a results file through the conversion server against reading it through Tallyworks
// directly, side by side in one run: Reader7740::Read (one reader, as Cablecart keeps one for a
// folder of files; each Read makes a new cable and a new TesselBypass) against what it does
// inside, a new Cable filled by a new TesselBypass's ReadData with the file lock. The file holds
// a cable of N fibre tests of 8 records each.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench_cable.h"
#include "formatworks/formatworks.h"

using com::Bstr;
using com::ComPtr;

namespace {

benchcable::Environment& Env() {
    static benchcable::Environment e("reader-bench");
    return e;
}

// The results file of N fibre tests, written once per size.
Bstr FileOf(int fibres) {
    const std::string path = Env().folder + "/cable-" + std::to_string(fibres) + ".olts";
    if (!std::filesystem::exists(path)) benchcable::Save(benchcable::BuildCable(fibres).Get(), path);
    return Bstr::FromUtf8(path);
}

void Check(ICable* cable, int fibres) {
    LONG count = 0;
    if (FAILED(cable->get_Count(&count)) || count != fibres) std::abort();
}

void BM_TesselBypassReadData(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    const Bstr path = FileOf(fibres);
    const Bstr root(u"OLTS7740");
    for (auto _ : state) {
        ComPtr<ICable> cable;
        if (FAILED(com::CreateInstance(CLSID_Cable, &cable))) std::abort();
        ComPtr<ITesselBypass> bypass;
        if (FAILED(com::CreateInstance(CLSID_TesselBypass, &bypass))) std::abort();
        if (FAILED(bypass->ReadData(path, root, cable.Get(), VARIANT_TRUE))) std::abort();
        bypass.Reset();
        Check(cable.Get(), fibres);
    }
}
BENCHMARK(BM_TesselBypassReadData)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Reader7740Read(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    const Bstr path = FileOf(fibres);
    ComPtr<IReader> reader;
    if (FAILED(com::CreateInstance(CLSID_Reader7740, &reader))) std::abort();
    if (FAILED(reader->put_FileName(path))) std::abort();
    for (auto _ : state) {
        ComPtr<ICable> cable;
        if (FAILED(reader->Read(&cable))) std::abort();
        Check(cable.Get(), fibres);
    }
}
BENCHMARK(BM_Reader7740Read)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
