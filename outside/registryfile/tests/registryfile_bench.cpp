// Writing, saving and loading a results file of 2,000 and 20,000 fibre tests (each a key with
// 15 values and a 1320-byte result array), through the component created by class identifier.
// The two sizes side by side show how each step grows with the document.
//
// BM_LoadCraftedFile: files made from the documented layout whose tag tables once made a small
// file slow or large to load (file_layout.h): the time to load or refuse each, and the peak of
// the process's resident memory during the load (peak_rss_mb, from VmHWM, reset before each load
// through /proc/self/clear_refs) and its growth over what was resident before (rss_growth_mb).
// Run from the build tree: OLTS_REGISTRY_DIR=<build>/registry bin/registryfile_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "com/bstr.h"
#include "com/runtime.h"
#include "com/safearray.h"
#include "file_layout.h"
#include "registryfile/registryfile.h"

namespace {

using com::Bstr;
using com::ComPtr;

ComPtr<IRegistryFile> Create() {
    ComPtr<IRegistryFile> rf;
    if (FAILED(com::CreateInstance(CLSID_QuorvelRegistryFileFormat, rf.ReleaseAndGetAddressOf()))) std::abort();
    return rf;
}

void Fill(IRegistryFile* rf, int fibreTests) {
    // Measured doubles: the arrays hold varied values as real results do.
    com::SafeArray results = com::SafeArray::Vector(VT_UI1, 1320);
    {
        com::SafeArrayAccess access(results.Get());
        double* d = access.Data<double>();
        for (int i = 0; i < 165; ++i) d[i] = -20.0 + i * 0.137;
    }
    rf->WriteLong(Bstr(u"OLTS7740"), Bstr(u"FiberTestQuantity"), fibreTests);
    for (int i = 0; i < fibreTests; ++i) {
        const Bstr path = Bstr::FromUtf8("OLTS7740\\FiberTests\\" + std::to_string(i));
        for (const char16_t* tag : {u"ObjVersion", u"ResultQuantity", u"BranchCfg", u"Type", u"ReferenceState",
                                    u"RequestedTest", u"ReferenceType", u"Version", u"BurstPerFrame",
                                    u"CyclesPerBurst"})
            rf->WriteLong(path, Bstr(tag), i);
        for (const char16_t* tag : {u"TemperatureA", u"TemperatureB", u"DeltaTimer", u"Date"})
            rf->WriteDouble(path, Bstr(tag), 45000.25 + i);
        rf->WriteBSTR(path, Bstr(u"FiberId"), Bstr::FromUtf8("Fibre " + std::to_string(i)));
        rf->WriteBytes(path, Bstr(u"Results"), results.Get());
    }
}

std::string FilePath() { return "/tmp/registryfile-bench-" + std::to_string(::getpid()) + ".olts"; }

void BM_WriteTree(benchmark::State& state) {
    for (auto _ : state) {
        auto rf = Create();
        Fill(rf.Get(), static_cast<int>(state.range(0)));
    }
}
BENCHMARK(BM_WriteTree)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_SaveFile(benchmark::State& state) {
    auto rf = Create();
    Fill(rf.Get(), static_cast<int>(state.range(0)));
    const Bstr path = Bstr::FromUtf8(FilePath());
    for (auto _ : state)
        if (FAILED(rf->SaveFile(path, 0))) state.SkipWithError("save failed");
    ::unlink(FilePath().c_str());
}
BENCHMARK(BM_SaveFile)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LoadFile(benchmark::State& state) {
    auto rf = Create();
    Fill(rf.Get(), static_cast<int>(state.range(0)));
    const Bstr path = Bstr::FromUtf8(FilePath());
    rf->SaveFile(path, 0);
    for (auto _ : state) {
        auto reader = Create();
        if (FAILED(reader->LoadFile(path, -1))) state.SkipWithError("load failed");
        LONG n = 0;
        reader->ReadLong(Bstr(u"OLTS7740"), Bstr(u"FiberTestQuantity"), 0, &n);
        benchmark::DoNotOptimize(n);
    }
    ::unlink(FilePath().c_str());
}
BENCHMARK(BM_LoadFile)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Reading every value back, as the results objects do after a load.
void BM_ReadTree(benchmark::State& state) {
    auto rf = Create();
    Fill(rf.Get(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            const Bstr path = Bstr::FromUtf8("OLTS7740\\FiberTests\\" + std::to_string(i));
            LONG l = 0;
            for (const char16_t* tag : {u"ObjVersion", u"BranchCfg", u"Type", u"ReferenceState", u"RequestedTest",
                                        u"ReferenceType", u"Version", u"BurstPerFrame", u"CyclesPerBurst",
                                        u"ResultQuantity"})
                rf->ReadLong(path, Bstr(tag), 0, &l);
            double d = 0;
            for (const char16_t* tag : {u"TemperatureA", u"TemperatureB", u"DeltaTimer", u"Date"})
                rf->ReadDouble(path, Bstr(tag), 0, &d);
            com::SafeArray a;
            rf->ReadBytes(path, Bstr(u"Results"), &a);
            benchmark::DoNotOptimize(a.Get());
        }
    }
}
BENCHMARK(BM_ReadTree)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The crafted files, by the benchmark's argument.
struct Crafted {
    const char* name;
    std::string (*make)();
};
const Crafted kCrafted[] = {
    // A table of every letter case of a tag of 17 letters (131,072 spellings); the root holds one
    // value, under the first.
    {"131,072 spellings in the table, one value",
     [] {
         filelayout::FileV2Maker file(65536, true, 1);
         filelayout::BodyBuilder b;
         b.U32(1u << 17);
         for (std::uint32_t i = 0; i < 1u << 17; ++i) b.Name(filelayout::CaseSpelling(u"FiberTestQuantity", i));
         b.Name(u"").U32(1).Long(0, 1).U32(0);
         file.Append(b.s);
         return file.Finish(1, 1);
     }},
    // The most keys a tree holds, each with one value under another spelling of that tag: the
    // writer's own file of such a tree, stored, and the same tree as a version-1 file.
    {"131,071 keys, a spelling each",
     [] { return filelayout::MakeFileV2(filelayout::CaseSpellingsBody(u"FiberTestQuantity", 131071, false), 131072, 131071); }},
    {"131,071 keys, a spelling each, version 1",
     [] { return filelayout::MakeFile(filelayout::CaseSpellingsBody(u"FiberTestQuantity", 131071, true)); }},
    // 1,000,000 distinct tags of 255 units in a deflated body of 512 MB: no value at all, and as
    // many values as tags (3,907 keys of 256 values, which use 256 of the tags).
    {"1,000,000 unused tags of 255 units", [] { return filelayout::UnusedTagsFile(1000000, 255, 0); }},
    {"1,000,000 tags of 255 units, 1,000,000 values", [] { return filelayout::UnusedTagsFile(1000000, 255, 1000000); }},
};

// A figure of /proc/self/status, in kB.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

void BM_LoadCraftedFile(benchmark::State& state) {
    const Crafted& crafted = kCrafted[state.range(0)];
    state.SetLabel(crafted.name);
    const std::string path = FilePath();
    {
        const std::string file = crafted.make();
        std::ofstream(path, std::ios::binary) << file;
        state.counters["file_kb"] = static_cast<double>(file.size()) / 1024.0;
    }
    const Bstr name = Bstr::FromUtf8(path);
    HRESULT hr = S_OK;
    double peak = 0, growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto reader = Create();
        std::ofstream("/proc/self/clear_refs") << "5";   // the peak starts again from here
        const long before = StatusKb("VmRSS");
        state.ResumeTiming();
        hr = reader->LoadFile(name, -1);
        state.PauseTiming();
        const long hwm = StatusKb("VmHWM");
        peak = std::max(peak, hwm / 1024.0);
        growth = std::max(growth, (hwm - before) / 1024.0);
        reader = nullptr;
        state.ResumeTiming();
    }
    state.counters["loaded"] = SUCCEEDED(hr) ? 1 : 0;
    state.counters["peak_rss_mb"] = peak;
    state.counters["rss_growth_mb"] = growth;
    ::unlink(path.c_str());
}
BENCHMARK(BM_LoadCraftedFile)->DenseRange(0, std::size(kCrafted) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CoUninitialize();
    return 0;
}
