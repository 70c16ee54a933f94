// The unit converter as the servers use it: a new Metrand created by class identifier for each
// conversion (created as IUnknown, put into the running state, asked for IMetrand, one Convert,
// released), against one converter held for all conversions. The ratio of the two is the cost
// of creating a converter per conversion.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>

#include "com/com.h"
#include "unitconverter/metrand.h"

using com::ComPtr;

namespace {

struct Environment {
    Environment() {
        ::setenv("OLTS_REGISTRY_DIR", OLTS_BUILD_REGISTRY, 0);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
};

void Setup() { static Environment e; }

ComPtr<IMetrand> NewConverter() {
    ComPtr<IUnknown> unknown;
    if (FAILED(CoCreateInstance(CLSID_Metrand, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(unknown.ReleaseAndGetAddressOf()))) ||
        FAILED(OleRun(unknown.Get())))
        std::abort();
    ComPtr<IMetrand> m;
    if (FAILED(unknown->QueryInterface(IID_IMetrand, reinterpret_cast<void**>(m.ReleaseAndGetAddressOf()))))
        std::abort();
    return m;
}

// Powers in W to dBm: the conversion of the power texts of an export.
void BM_HeldConverter(benchmark::State& state) {
    Setup();
    ComPtr<IMetrand> m = NewConverter();
    double p = 1.234e-5;
    for (auto _ : state) {
        double dbm;
        m->Convert(p, Metrand::EUNITS_W, Metrand::EUNITS_dBm, &dbm);
        benchmark::DoNotOptimize(dbm);
        p += 1e-12;
    }
}
BENCHMARK(BM_HeldConverter);

void BM_ConverterPerConversion(benchmark::State& state) {
    Setup();
    NewConverter();   // the class's first creation (library load, registry lookup) is not timed
    double p = 1.234e-5;
    for (auto _ : state) {
        double dbm;
        NewConverter()->Convert(p, Metrand::EUNITS_W, Metrand::EUNITS_dBm, &dbm);
        benchmark::DoNotOptimize(dbm);
        p += 1e-12;
    }
}
BENCHMARK(BM_ConverterPerConversion);

}  // namespace

BENCHMARK_MAIN();
