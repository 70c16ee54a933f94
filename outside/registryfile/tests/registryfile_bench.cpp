// Writing, saving and loading a results file of 2,000 and 20,000 fibre tests (each a key with
// 15 values and a 1320-byte result array), through the component created by class identifier.
// The two sizes side by side show how each step grows with the document.
// Run from the build tree: OLTS_REGISTRY_DIR=<build>/registry bin/registryfile_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "com/bstr.h"
#include "com/runtime.h"
#include "com/safearray.h"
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

}  // namespace

int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CoUninitialize();
    return 0;
}
