// Saving and loading a results file of a cable-sized document, through the registered servers
// as a client does it: a Cable with N fibre tests of 8 records each (1310, 1490, 1550 and
// 1625 nm, both directions, every result kind) and a threshold set of four wavelengths, written
// and read by TesselBypass. For comparison, the same values written and read as one flat binary
// buffer (the same atomic write, no compression, no tree): our format's overhead as a ratio.
//
// Memory: the counter peak_heap_mb is the most memory allocated through operator new at any
// moment of the timed loop, beyond what was allocated before it (texts and the compressor's
// own buffers come from malloc and are not counted). Large blocks are kept by the allocator
// between iterations (mallopt), as in a long-running program, so that page faults of fresh
// mappings do not swamp the figures of either format.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench_cable.h"
#include "peak_heap.h"
#include "com/com.h"
#include "system/files.h"
#include "tallyworks/tallyworks.h"

using com::Bstr;
using com::ComPtr;

namespace {

using benchcable::kRecords;

benchcable::Environment& Env() {
    static benchcable::Environment e("results-bench");
    return e;
}

void Load(ICable* cable, const std::string& path) {
    ComPtr<ITesselBypass> bypass;
    if (FAILED(com::CreateInstance(CLSID_TesselBypass, &bypass))) std::abort();
    if (FAILED(bypass->ReadData(Bstr::FromUtf8(path).Get(), Bstr(u"OLTS7740").Get(), cable, VARIANT_FALSE))) std::abort();
}

void BM_SaveResultsFile(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    Env();
    auto cable = benchcable::BuildCable(fibres);
    const std::string path = Env().folder + "/save.olts";
    const long long start = peakheap::Start();
    for (auto _ : state) benchcable::Save(cable.Get(), path);
    state.counters["peak_heap_mb"] = peakheap::Mb(start);
    state.counters["file_kb"] = std::filesystem::file_size(path) / 1024.0;
    state.counters["per_fibre"] = benchmark::Counter(fibres, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaveResultsFile)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_LoadResultsFile(benchmark::State& state) {
    const int fibres = static_cast<int>(state.range(0));
    const std::string path = Env().folder + "/load.olts";
    {
        auto cable = benchcable::BuildCable(fibres);
        benchcable::Save(cable.Get(), path);
    }
    ComPtr<ICable> target;
    if (FAILED(com::CreateInstance(CLSID_Cable, &target))) std::abort();
    const long long start = peakheap::Start();
    for (auto _ : state) Load(target.Get(), path);
    LONG count = 0;
    target->get_Count(&count);
    if (count != fibres) std::abort();
    state.counters["peak_heap_mb"] = peakheap::Mb(start);
    state.counters["per_fibre"] = benchmark::Counter(fibres, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadResultsFile)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same values as a flat buffer: per fibre test its identifier and its 8 records of 20
// doubles, plus the threshold values; written with the same atomic write and read back.
struct Flat {
    std::vector<std::string> ids;
    std::vector<double> values;
};

Flat Gather(ICable* cable) {
    Flat f;
    LONG count = 0;
    cable->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IFiberTest> test;
        cable->get_Item(i, &test);
        Bstr id;
        test->get_FiberId(&id);
        f.ids.push_back(id.ToUtf8());
        f.values.resize(f.values.size() + kRecords * 20, 1.0e-3 * i);
    }
    f.values.resize(f.values.size() + 4 * 5, 0.5);
    return f;
}

std::string Serialize(const Flat& f) {
    std::string out;
    auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    const std::uint32_t n = static_cast<std::uint32_t>(f.ids.size());
    put(&n, sizeof n);
    for (const auto& id : f.ids) {
        const std::uint32_t len = static_cast<std::uint32_t>(id.size());
        put(&len, sizeof len);
        put(id.data(), len);
    }
    const std::uint64_t v = f.values.size();
    put(&v, sizeof v);
    put(f.values.data(), f.values.size() * sizeof(double));
    return out;
}

Flat Deserialize(const std::string& in) {
    Flat f;
    std::size_t pos = 0;
    auto take = [&](void* p, std::size_t n) {
        std::memcpy(p, in.data() + pos, n);
        pos += n;
    };
    std::uint32_t n = 0;
    take(&n, sizeof n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t len = 0;
        take(&len, sizeof len);
        f.ids.emplace_back(in.data() + pos, len);
        pos += len;
    }
    std::uint64_t v = 0;
    take(&v, sizeof v);
    f.values.resize(v);
    take(f.values.data(), v * sizeof(double));
    return f;
}

void BM_SaveFlatBuffer(benchmark::State& state) {
    Env();
    auto cable = benchcable::BuildCable(static_cast<int>(state.range(0)));
    const Flat flat = Gather(cable.Get());
    const std::string path = Env().folder + "/flat.bin";
    const long long start = peakheap::Start();
    for (auto _ : state) {
        if (sys::WriteFileAtomic(path, Serialize(flat)) != 0) std::abort();
    }
    state.counters["peak_heap_mb"] = peakheap::Mb(start);
    state.counters["file_kb"] = std::filesystem::file_size(path) / 1024.0;
}
BENCHMARK(BM_SaveFlatBuffer)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_LoadFlatBuffer(benchmark::State& state) {
    Env();
    auto cable = benchcable::BuildCable(static_cast<int>(state.range(0)));
    const std::string path = Env().folder + "/flat-load.bin";
    if (sys::WriteFileAtomic(path, Serialize(Gather(cable.Get()))) != 0) std::abort();
    const long long start = peakheap::Start();
    for (auto _ : state) {
        std::string bytes;
        if (sys::ReadFile(path, bytes) != 0) std::abort();
        benchmark::DoNotOptimize(Deserialize(bytes));
    }
    state.counters["peak_heap_mb"] = peakheap::Mb(start);
}
BENCHMARK(BM_LoadFlatBuffer)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
