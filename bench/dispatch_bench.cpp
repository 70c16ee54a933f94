// Late binding against early binding, in one run: the same members of Tallyworks objects
// called by name, as the transfer program calls them (com::InvokeByName: GetIDsOfNames, then
// Invoke, arguments in a fresh vector, the result in a fresh Variant), and directly through
// their interface.
//
// - property gets of a fibre test at the first, a middle and the last position of its member
//   table (51 members), and the last one named in lower case;
// - two-argument methods: a fibre test's SetPhaseStandardDeviation (its record interface, whose
//   own IDispatch face is what a client holding that interface calls by name), and a threshold
//   set's ValidateOrl (four wavelengths, as in a cable);
// - the runtime's bare cost: a two-argument method that only adds (the runtime test server's
//   widget, made by that server's own class factory, so that the direct call is a real call
//   into another library, as every call of a client into a server is).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>
#include <vector>

#include "com/com.h"
#include "tallyworks/tallyworks.h"
#include "testserver.h"

using com::Bstr;
using com::ComPtr;
using com::Variant;

namespace {

constexpr double kWavelengths[] = {1.31e-6, 1.49e-6, 1.55e-6, 1.625e-6};

struct Objects {
    Objects() {
        ::setenv("OLTS_REGISTRY_DIR", OLTS_BUILD_REGISTRY, 0);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ComPtr<ICable> cable;
        if (FAILED(com::CreateInstance(CLSID_Cable, &cable))) std::abort();
        ComPtr<IFiberTest> made;
        cable->NewFiberTest(&made);
        if (FAILED(made.As(test)) || FAILED(made.As(testByName))) std::abort();
        if (FAILED(made.As(records))) std::abort();
        recordsByName = records.Get();
        for (int i = 0; i < 8; ++i) {
            LONG k = 0;
            records->CreateNewResult(&k);
            records->put_SourceWavelength(k, kWavelengths[i % 4]);
        }
        cable->get_Threshold(&threshold);
        for (double w : kWavelengths) {
            ComPtr<IThresholdValues> v;
            threshold->NewWavelengthThreshold(&v);
            v->put_Wavelength(w);
            v->put_Orl(1e-3);
        }
        if (FAILED(threshold.As(thresholdByName))) std::abort();
        void* server = ::dlopen(COM_TESTSERVER_PATH, RTLD_NOW | RTLD_LOCAL);
        auto getClassObject = server ? reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(
                                           ::dlsym(server, "DllGetClassObject"))
                                     : nullptr;
        ComPtr<IClassFactory> factory;
        if (!getClassObject || FAILED(getClassObject(CLSID_Widget, IID_IClassFactory, factory.ReleaseAndGetVoidAddress())) ||
            FAILED(factory->CreateInstance(nullptr, IWidget::iid, widget.ReleaseAndGetVoidAddress())) ||
            FAILED(widget.As(widgetByName)))
            std::abort();
    }
    ComPtr<IFiberTest2> test;
    ComPtr<IDispatch> testByName;
    ComPtr<IResult2> records;
    IDispatch* recordsByName = nullptr;   // the record interface's own IDispatch face
    ComPtr<IThreshold> threshold;
    ComPtr<IDispatch> thresholdByName;
    ComPtr<IWidget> widget;
    ComPtr<IDispatch> widgetByName;
};

Objects& Objs() {
    static Objects o;
    return o;
}

// A property get by name: no arguments, the result in a fresh Variant.
void BM_GetByName(benchmark::State& state, const char16_t* name) {
    IDispatch* d = Objs().testByName.Get();
    for (auto _ : state) {
        std::vector<Variant> none;
        Variant result;
        if (FAILED(com::InvokeByName(d, name, DISPATCH_PROPERTYGET, none, &result))) std::abort();
        benchmark::DoNotOptimize(result.lVal);
    }
}
BENCHMARK_CAPTURE(BM_GetByName, first_Date, u"Date");
BENCHMARK_CAPTURE(BM_GetByName, middle_ResultCount, u"ResultCount");
BENCHMARK_CAPTURE(BM_GetByName, last_MasterIsLocal, u"MasterIsLocal");
BENCHMARK_CAPTURE(BM_GetByName, last_lower_case, u"masterislocal");

void BM_GetDirect_first_Date(benchmark::State& state) {
    IFiberTest2* t = Objs().test.Get();
    for (auto _ : state) {
        DATE d = 0;
        if (FAILED(t->get_Date(&d))) std::abort();
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_GetDirect_first_Date);

void BM_GetDirect_middle_ResultCount(benchmark::State& state) {
    IFiberTest2* t = Objs().test.Get();
    for (auto _ : state) {
        LONG n = 0;
        if (FAILED(t->get_ResultCount(&n))) std::abort();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_GetDirect_middle_ResultCount);

void BM_GetDirect_last_MasterIsLocal(benchmark::State& state) {
    IFiberTest2* t = Objs().test.Get();
    for (auto _ : state) {
        VARIANT_BOOL b = 0;
        if (FAILED(t->get_MasterIsLocal(&b))) std::abort();
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_GetDirect_last_MasterIsLocal);

// Two-argument methods by name: the arguments in a fresh vector, as a client writes them.
void BM_MethodByName_SetPhaseStandardDeviation(benchmark::State& state) {
    IDispatch* d = Objs().recordsByName;
    for (auto _ : state) {
        std::vector<Variant> args{Variant(LONG(3)), Variant(LONG(5))};
        if (FAILED(com::InvokeByName(d, u"SetPhaseStandardDeviation", DISPATCH_METHOD, args))) std::abort();
    }
}
BENCHMARK(BM_MethodByName_SetPhaseStandardDeviation);

void BM_MethodDirect_SetPhaseStandardDeviation(benchmark::State& state) {
    IResult2* r = Objs().records.Get();
    for (auto _ : state)
        if (FAILED(r->SetPhaseStandardDeviation(3, 5))) std::abort();
}
BENCHMARK(BM_MethodDirect_SetPhaseStandardDeviation);

void BM_MethodByName_ValidateOrl(benchmark::State& state) {
    IDispatch* d = Objs().thresholdByName.Get();
    for (auto _ : state) {
        std::vector<Variant> args{Variant(1.55e-6), Variant(2e-3)};
        Variant pass;
        if (FAILED(com::InvokeByName(d, u"ValidateOrl", DISPATCH_METHOD, args, &pass))) std::abort();
        benchmark::DoNotOptimize(pass.boolVal);
    }
}
BENCHMARK(BM_MethodByName_ValidateOrl);

void BM_MethodDirect_ValidateOrl(benchmark::State& state) {
    IThreshold* t = Objs().threshold.Get();
    for (auto _ : state) {
        VARIANT_BOOL pass = 0;
        if (FAILED(t->ValidateOrl(1.55e-6, 2e-3, &pass))) std::abort();
        benchmark::DoNotOptimize(pass);
    }
}
BENCHMARK(BM_MethodDirect_ValidateOrl);

void BM_MethodByName_WidgetAdd(benchmark::State& state) {
    IDispatch* d = Objs().widgetByName.Get();
    for (auto _ : state) {
        std::vector<Variant> args{Variant(LONG(2)), Variant(0.5)};
        Variant sum;
        if (FAILED(com::InvokeByName(d, u"Add", DISPATCH_METHOD, args, &sum))) std::abort();
        benchmark::DoNotOptimize(sum.dblVal);
    }
}
BENCHMARK(BM_MethodByName_WidgetAdd);

void BM_MethodDirect_WidgetAdd(benchmark::State& state) {
    IWidget* w = Objs().widget.Get();
    for (auto _ : state) {
        DOUBLE sum = 0;
        if (FAILED(w->Add(2, 0.5, &sum))) std::abort();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MethodDirect_WidgetAdd);

}  // namespace

BENCHMARK_MAIN();
