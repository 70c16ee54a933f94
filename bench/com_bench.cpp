// The cost of the component runtime on its hot paths:
// - creating a small object by class identifier, against creating the same class in-process;
// - one event raised on a worker and delivered to a sink on a single-threaded apartment.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <future>
#include <thread>

#include "com/com.h"
#include "system/callqueue.h"
#include "system/process.h"
#include "system/sync.h"
#include "widget.h"

namespace {

// A registry of the benchmark's own, with the test server registered in it.
struct Registry {
    Registry() {
        char tmpl[] = "/tmp/olts-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ::setenv("OLTS_REGISTRY_DIR", dir.c_str(), 1);
        int err = 0, code = -1;
        pid_t pid = sys::StartProcess(REGSVR_PATH, {"/s", COM_TESTSERVER_PATH}, err);
        if (pid < 0 || !sys::WaitProcess(pid, 60000, code) || code != 0) std::abort();
    }
    std::string dir;
};

void EnsureRegistry() { static Registry r; }

void BM_CreateInProcess(benchmark::State& state) {
    for (auto _ : state) {
        IWidget* w = nullptr;
        com::CreateObject<comtest::CWidget>(&w);
        benchmark::DoNotOptimize(w);
        w->Release();
    }
}
BENCHMARK(BM_CreateInProcess);

void BM_CreateByClassId(benchmark::State& state) {
    EnsureRegistry();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IWidget* first = nullptr;
    com::CreateInstance(CLSID_Widget, &first);   // loads the library, caches the class
    first->Release();
    for (auto _ : state) {
        IWidget* w = nullptr;
        com::CreateInstance(CLSID_Widget, &w);
        benchmark::DoNotOptimize(w);
        w->Release();
    }
    CoUninitialize();
}
BENCHMARK(BM_CreateByClassId);

// A single-threaded apartment that runs the calls queued to it until told to stop.
class StaThread {
public:
    explicit StaThread(IConnectionPoint* cp) {
        std::promise<void> ready;
        m_thread = std::thread([&, cp] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            {
                auto sink = com::EventSink::Create(DWidgetEvents::iid);
                sink->On(DISPID_Changed, [this](DISPPARAMS&) {
                    ++m_delivered;
                    return S_OK;
                });
                cp->Advise(sink.Get(), &m_cookie);
                ready.set_value();
                m_stop.Wait();   // services the queue until stopped
                cp->Unadvise(m_cookie);
            }
            CoUninitialize();
        });
        ready.get_future().wait();
    }
    ~StaThread() {
        m_stop.Set();
        m_thread.join();
    }
    long Delivered() const { return m_delivered; }

private:
    std::thread m_thread;
    sys::Event m_stop{sys::Event::Mode::Manual};
    DWORD m_cookie = 0;
    std::atomic<long> m_delivered{0};
};

void BM_EventToStaSink(benchmark::State& state) {
    IWidget* w = nullptr;
    com::CreateObject<comtest::CWidget>(&w);
    IConnectionPointContainer* cpc = nullptr;
    w->QueryInterface(&cpc);
    IConnectionPoint* cp = nullptr;
    cpc->FindConnectionPoint(DWidgetEvents::iid, &cp);
    {
        StaThread sta(cp);
        for (auto _ : state) w->Fire(1);   // this thread raises; the apartment's thread handles
        state.counters["delivered"] = static_cast<double>(sta.Delivered());
    }
    cp->Release();
    cpc->Release();
    w->Release();
}
BENCHMARK(BM_EventToStaSink)->UseRealTime();

void BM_EventToFreeThreadedSink(benchmark::State& state) {
    IWidget* w = nullptr;
    com::CreateObject<comtest::CWidget>(&w);
    auto sink = com::EventSink::Create(DWidgetEvents::iid, true);
    sink->On(DISPID_Changed, [](DISPPARAMS&) { return S_OK; });
    DWORD cookie = 0;
    com::ConnectSink(w, sink.Get(), DWidgetEvents::iid, &cookie);
    for (auto _ : state) w->Fire(1);
    com::DisconnectSink(w, DWidgetEvents::iid, cookie);
    w->Release();
}
BENCHMARK(BM_EventToFreeThreadedSink);

}  // namespace

BENCHMARK_MAIN();
