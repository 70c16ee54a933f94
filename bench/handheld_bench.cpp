// The handheld reader against the tests' stand-in for the driver, in the same process, side by
// side in one run:
// - ReadCableInfo over a fibre table of 65,535 entries for 512 and for 4,096 cables: the cable
//   list costs the same per cable (the fibres are counted per key in one pass over the table,
//   not in one pass per cable);
// - Read of a cable of 2,000 fibres of 8 Bisweep records each, all named "F1" (each made
//   unique: F1, F1 (1), ... F1 (1999)) against the same cable with 2,000 distinct names.
// The stand-in answers from memory and writes no log, so the time is the reader's own, with the
// Tallyworks objects it makes. A fresh reader per benchmark, as Cablecart has one per session.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench_registry.h"
#include "com/com.h"
#include "com/safearray.h"
#include "fake_probedrive.h"
#include "formatworks/formatworks.h"

using com::ComPtr;

namespace {

void EnsureRegistry() {
    benchregistry::Ensure({EVENTLOG_SERVER_PATH, REGISTRYFILE_SERVER_PATH, TALLYWORKS_SERVER_PATH, FORMATWORKS_SERVER_PATH,
                            FAKE_DRIVER_PATH});
}

void Check(HRESULT hr) {
    if (FAILED(hr)) std::abort();
}

ComPtr<IVuraza640> Connected(const fakedriver::Script& script) {
    fakedriver::SetScript(script);
    ComPtr<IVuraza640> reader;
    Check(com::CreateInstance(CLSID_Vuraza640, &reader));
    Check(reader->Connect(com::Bstr(u"Sync")));
    LONG cables = 0;
    Check(reader->ReadInfo(&cables));
    return reader;
}

constexpr LONG kFibreEntries = 65535;

// N cables, and 65,535 fibre entries spread over them (the last table slot is the 65,535th).
fakedriver::Script CableListScript(LONG cables) {
    fakedriver::Script s;
    s.logCalls = false;
    for (LONG c = 0; c < cables; ++c) {
        s.cableTable.push_back({0x06, c});
        fakedriver::Cable cable;
        cable.key = c;
        cable.id = u"CABLE-" + com::Utf8ToUtf16(std::to_string(c));
        s.cables[c] = cable;
    }
    for (LONG f = 0; f < kFibreEntries; ++f) s.fiberTable.push_back({0x06, f % cables});
    s.numberOfFibers = static_cast<LONG>(static_cast<std::int16_t>(0xFFFF));   // as the driver widens it
    return s;
}

void BM_ReadCableInfo(benchmark::State& state) {
    EnsureRegistry();
    const LONG cables = static_cast<LONG>(state.range(0));
    ComPtr<IVuraza640> reader = Connected(CableListScript(cables));
    for (auto _ : state) {
        com::SafeArray keys, ids, counts;
        Check(reader->ReadCableInfo(&keys, &ids, &counts));
        benchmark::DoNotOptimize(counts.Get());
    }
    // Seconds per cable.
    state.counters["per_cable"] = benchmark::Counter(
        static_cast<double>(cables), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadCableInfo)->ArgName("cables")->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr LONG kFibres = 2000;
constexpr int kRecords = 8;

fakedriver::Script BisweepCable(bool sameName) {
    fakedriver::Script s;
    s.logCalls = false;
    s.cableTable.push_back({0x06, 12});
    fakedriver::Cable cable;
    cable.key = 12;
    cable.id = u"CABLE-12";
    s.cables[0] = cable;
    for (LONG f = 0; f < kFibres; ++f) {
        fakedriver::Fiber fibre;
        fibre.id = sameName ? u"F1" : u"F" + com::Utf8ToUtf16(std::to_string(f + 1));
        fibre.cableKey = 12;
        fibre.testType = 1;
        for (int k = 0; k < kRecords; ++k) {
            fakedriver::Wavelength w;
            for (int i = 0; i < 10; ++i) w.r8[i] = 1e-6 * (k * 10 + i + 1);
            w.i4[0] = w.i4[1] = 2 | 4 | 8;
            w.i4[2] = k % 2;
            fibre.wavelengths.push_back(w);
        }
        s.fiberTable.push_back({0x06, 12});
        s.fibers[f] = fibre;
    }
    return s;
}

void BM_ReadBisweepCable(benchmark::State& state) {
    EnsureRegistry();
    const bool sameName = state.range(0) != 0;
    ComPtr<IVuraza640> reader = Connected(BisweepCable(sameName));
    com::SafeArray keys, ids, counts;
    Check(reader->ReadCableInfo(&keys, &ids, &counts));
    ComPtr<IReader> asReader;
    Check(reader.As(asReader));
    Check(asReader->put_FileName(com::Bstr(u"12")));
    for (auto _ : state) {
        ComPtr<ICable> cable;
        Check(asReader->Read(&cable));
        state.PauseTiming();
        LONG count = 0;
        Check(cable->get_Count(&count));
        if (count != kFibres) std::abort();
        cable.Reset();   // its release is not the reader's work
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadBisweepCable)->ArgName("all_named_F1")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
