// Fibre tests of a cable-sized document: N fibre tests of 8 records each (1310, 1490, 1550 and
// 1625 nm, both directions, every result kind valid and requested, group delays of a 10 km
// fibre). "Whole" builds them, reads every derived value and the dispersion of each, and clones
// each; the other benchmarks time one of those steps on fibre tests built beforehand. Run at
// 200 and 2,000 fibre tests: the time per fibre test must not grow with N.
//
// Counters: fibre_test and record are the time per fibre test and per record (inverted rates).
#include <benchmark/benchmark.h>

#include <vector>

#include "FiberTest.h"
#include "com/object.h"
#include "com/ptr.h"
#include "tallyworks/tallyworks.h"

namespace {

// Build makes this many records, two directions times four wavelengths; DerivedValues reads keys 0
// up to it and Counters divides time by it, so a change to Build's loops must be matched here.
constexpr int kRecordsPerTest = 8;
constexpr VARIANT_BOOL T = VARIANT_TRUE;

// Both pointers lead to one fibre test object, reached through two of its interfaces; the object
// lives until both are released.
struct Fibre {
    com::ComPtr<IFiberTest> test;
    com::ComPtr<IResult2> result;
};

// The index changes only the insertion loss, so the fibre tests are otherwise alike.
Fibre Build(int index) {
    Fibre f;
    // Made straight from the class, not by class identifier, so no registry is needed and the
    // lookup stays out of the timings.
    com::CreateObject<tallyworks::CFiberTest>(nullptr, IFiberTest::iid, f.test.ReleaseAndGetVoidAddress());
    f.test.As(f.result);
    f.test->put_Type(ETYPE_BISWEEP_TEST);
    f.test->put_MeanGroupDelay(4.9e-5);
    f.test->put_CyclesPerBurst(5);
    f.test->put_BurstPerFrame(2);
    f.test->put_RequestedTest(0x03);
    const double wavelengths[] = {1.31e-6, 1.49e-6, 1.55e-6, 1.625e-6};
    // Paired by position with the wavelengths above and relative to 1550 nm, whose entry is zero.
    const double delays[] = {-2.06e-8, -5.2e-9, 0.0, 1.36e-8};
    for (LONG dir : {EDIR_A_TO_B, EDIR_B_TO_A}) {
        for (int i = 0; i < 4; ++i) {
            // Receives the new record's key, which addresses every setter below.
            LONG k = 0;
            f.result->CreateNewResult(&k);
            f.result->put_SourceWavelength(k, wavelengths[i]);
            f.result->put_DisplayWavelength(k, wavelengths[i]);
            f.result->put_Direction(k, dir);
            f.result->SetPowerResult(k, 3e-4, 2e-4, 4e-4, 0x304, T, T);
            // The loss repeats every 17 fibre tests: index 0 gives 4e-4, index 16 gives 4.16e-4
            // and index 17 gives 4e-4 again.
            f.result->SetInsertionLossBisweepResult(k, 1e-3, 4e-4 + 1e-6 * (index % 17), 0.9, T, T);
            f.result->SetOrlBisweepResult(k, 0.5, 1e-4 * (i + 1), 1e-6, 1.1, T, T);
            // The direction's own value shifts the delay in steps of 0.1 ns, so the two directions
            // of a wavelength differ slightly.
            f.result->SetGroupDelayResult(k, delays[i] + dir * 1e-10, T, T);
            f.result->SetPhaseStandardDeviation(k, 10 + i);
        }
    }
    return f;
}

// The sum has no physical meaning; it gathers the values read so that the caller can hand them to
// DoNotOptimize.
double DerivedValues(const Fibre& f) {
    double sum = 0.0, d = 0.0;
    VARIANT_BOOL b = 0;
    for (LONG k = 0; k < kRecordsPerTest; ++k) {
        f.result->get_InsertionLoss(k, &d);
        sum += d;
        f.result->get_Orl(k, &d);
        sum += d;
        f.result->get_OrlSensitivity(k, &d);
        sum += d;
        f.result->get_OrlMaxReached(k, &b);
        f.result->get_IlRef(k, &d);
        sum += d;
        f.result->get_OrlRef(k, &d);
        sum += d;
    }
    // The same literals as in Build, so each average has records of both directions to work on.
    for (double w : {1.31e-6, 1.49e-6, 1.55e-6, 1.625e-6}) {
        f.test->get_LossAvegrage(w, &d);
        sum += d;
    }
    f.test->GetMeanIlResults(&d);
    sum += d;
    // The caller owns the returned array and must destroy it, or each pass would leak one.
    SAFEARRAY* list = nullptr;
    f.test->ListOfWavelengths(&list);
    SafeArrayDestroy(list);
    return sum + b;
}

// Destroying the two returned arrays is part of the time measured.
double Dispersion(const Fibre& f) {
    double l0 = 0, s0 = 0, length = 0;
    SAFEARRAY* wavelengths = nullptr;
    SAFEARRAY* dispersions = nullptr;
    f.test->GetChromaticalDispertion(&l0, &s0, &length, &wavelengths, &dispersions);
    SafeArrayDestroy(wavelengths);
    SafeArrayDestroy(dispersions);
    return l0 + s0 + length;
}

// Call it after the timing loop, when the iteration count is final. For example, 10 iterations at
// 200 fibre tests give 2,000 tests; if they took 4 s, the inverted rates show 2 ms per fibre test
// and 0.25 ms per record.
void Counters(benchmark::State& state) {
    const double tests = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
    state.counters["fibre_test"] = benchmark::Counter(tests, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["record"] =
        benchmark::Counter(tests * kRecordsPerTest, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<Fibre> BuildAll(int n) {
    std::vector<Fibre> all;
    // Reserving up front keeps regrowth of the vector out of the timed build.
    all.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) all.push_back(Build(i));
    return all;
}

void BM_Whole(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Declared inside the loop, so releasing all the fibre tests is timed as well.
        std::vector<Fibre> all = BuildAll(n);
        double sum = 0.0;
        for (const Fibre& f : all) {
            sum += DerivedValues(f);
            sum += Dispersion(f);
            com::ComPtr<IFiberTest> clone;
            f.test->Clone(&clone);
            benchmark::DoNotOptimize(clone.Get());
        }
        benchmark::DoNotOptimize(sum);
    }
    Counters(state);
}

void BM_Build(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The vector dies at the end of each pass, so the figure covers building and releasing.
        std::vector<Fibre> all = BuildAll(n);
        benchmark::DoNotOptimize(all.data());
    }
    Counters(state);
}

void BM_DerivedValues(benchmark::State& state) {
    // Built before the loop and released after it, so neither is timed.
    const std::vector<Fibre> all = BuildAll(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0.0;
        for (const Fibre& f : all) sum += DerivedValues(f);
        benchmark::DoNotOptimize(sum);
    }
    Counters(state);
}

void BM_Dispersion(benchmark::State& state) {
    const std::vector<Fibre> all = BuildAll(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0.0;
        for (const Fibre& f : all) sum += Dispersion(f);
        benchmark::DoNotOptimize(sum);
    }
    Counters(state);
}

void BM_Clone(benchmark::State& state) {
    const std::vector<Fibre> all = BuildAll(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const Fibre& f : all) {
            // Each clone is released before the next is made, so one at most is alive and its
            // release is timed too.
            com::ComPtr<IFiberTest> clone;
            f.test->Clone(&clone);
            benchmark::DoNotOptimize(clone.Get());
        }
    }
    Counters(state);
}

// The milliseconds shown are for a whole pass and should grow about tenfold between the two sizes;
// compare the fibre_test counter to see whether the cost per test stays level.
BENCHMARK(BM_Whole)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DerivedValues)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dispersion)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clone)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
