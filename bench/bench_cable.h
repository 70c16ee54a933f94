// The cable the benchmarks of results files share, made through the registered servers as a
// client makes it: N fibre tests of 8 records each (1310, 1490, 1550 and 1625 nm, both
// directions, every result kind) and a threshold set of four wavelengths. The caller has set
// the registry folder and joined an apartment (Environment).
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "com/com.h"
#include "tallyworks/tallyworks.h"

namespace benchcable {

using com::Bstr;
using com::ComPtr;

// The build tree's registry, the multithreaded apartment and a temporary folder named after
// the benchmark, removed at the end.
struct Environment {
    explicit Environment(const std::string& name) {
        ::setenv("OLTS_REGISTRY_DIR", OLTS_BUILD_REGISTRY, 0);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::string pattern = "/tmp/olts-" + name + "-XXXXXX";
        if (const char* made = ::mkdtemp(pattern.data())) folder = made;
    }
    ~Environment() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
};

inline constexpr int kRecords = 8;
inline constexpr double kWavelengths[] = {1.31e-6, 1.49e-6, 1.55e-6, 1.625e-6};

// `varied`: every measured value differs from fibre to fibre, as measurements of real fibres do
// (otherwise the fibres repeat the same few values, which deflate far better than real files).
inline ComPtr<ICable> BuildCable(int fibres, bool varied = false) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    auto measured = [&](double v) { return varied ? v * spread(random) : v; };
    ComPtr<ICable> cable;
    if (FAILED(com::CreateInstance(CLSID_Cable, &cable))) std::abort();
    ComPtr<IThreshold> threshold;
    cable->get_Threshold(&threshold);
    threshold->put_Title(Bstr(u"Acceptance").Get());
    for (double w : kWavelengths) {
        ComPtr<IThresholdValues> v;
        threshold->NewWavelengthThreshold(&v);
        v->put_Wavelength(w);
        v->put_InsertionLoss(0.5);
        v->put_Orl(1e-3);
        v->put_Power(1e-5);
    }
    for (int n = 0; n < fibres; ++n) {
        ComPtr<IFiberTest> test;
        cable->NewFiberTest(&test);
        ComPtr<IResult2> result;
        test.As(result);
        test->put_FiberId(Bstr::FromUtf8("Fibre " + std::to_string(n + 1)).Get());
        test->put_Type(ETYPE_BISWEEP_TEST);
        test->put_MeanGroupDelay(4.9e-5);
        for (LONG dir : {EDIR_A_TO_B, EDIR_B_TO_A}) {
            for (int i = 0; i < 4; ++i) {
                LONG k = 0;
                result->CreateNewResult(&k);
                result->put_SourceWavelength(k, kWavelengths[i]);
                result->put_DisplayWavelength(k, kWavelengths[i]);
                result->put_Direction(k, dir);
                result->SetPowerResult(k, measured(3e-4), measured(2e-4), measured(4e-4), 0x304, VARIANT_TRUE,
                                       VARIANT_TRUE);
                result->SetInsertionLossBisweepResult(k, measured(1e-3), measured(4e-4 + 1e-9 * n), measured(0.9),
                                                      VARIANT_TRUE, VARIANT_TRUE);
                result->SetOrlBisweepResult(k, measured(0.5), measured(1e-4 * (i + 1)), measured(1e-6), measured(1.1),
                                            VARIANT_TRUE, VARIANT_TRUE);
                result->SetGroupDelayResult(k, measured(1e-9 * (i - 2) + dir * 1e-10), VARIANT_TRUE, VARIANT_TRUE);
            }
        }
    }
    return cable;
}

inline void Save(ICable* cable, const std::string& path) {
    ComPtr<ITesselBypass> bypass;
    if (FAILED(com::CreateInstance(CLSID_TesselBypass, &bypass))) std::abort();
    if (HRESULT hr = bypass->WriteData(Bstr::FromUtf8(path).Get(), Bstr(u"OLTS7740").Get(), cable, VARIANT_FALSE); FAILED(hr)) {
        std::fprintf(stderr, "WriteData failed: 0x%08X\n", static_cast<unsigned>(hr));
        std::abort();
    }
}

}  // namespace benchcable
