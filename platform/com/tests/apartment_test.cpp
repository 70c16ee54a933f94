// Events raised on worker threads and delivered to a single-threaded apartment: the cases
// where a careless runtime deadlocks or crashes. Each case runs under a time limit.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "time_limit.h"

#include "com/com.h"
#include "system/callqueue.h"
#include "system/thread.h"
#include "testserver.h"

using com::ComPtr;
using com::EventSink;
using com::Variant;

namespace {

// An event source with a worker thread that its teardown joins.
class Source : public com::ObjectRoot, public com::ConnectionPointContainerImpl {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IConnectionPointContainer>>;
    Source() : events(static_cast<IConnectionPointContainer*>(this), this, DWidgetEvents::iid) {
        AddConnectionPoint(&events);
    }
    void FinalRelease() {
        worker.Join();
        events.DisconnectAll();
        if (onRelease) onRelease();
    }
    com::ConnectionPoint events;
    sys::Thread worker;
    std::function<void()> onRelease;
};

com::ComObject<Source>* NewSource() {
    com::ComObject<Source>* p = nullptr;
    EXPECT_EQ(com::ComObject<Source>::CreateInstance(&p), S_OK);
    p->AddRef();
    return p;
}

// An apartment-bound sink counting deliveries and noting the thread they arrive on.
struct Counter {
    std::atomic<int> calls{0};
    std::atomic<bool> onStaThread{true};
    std::thread::id sta;
    ComPtr<EventSink> sink;
    explicit Counter(std::function<void()> extra = {}) : sta(std::this_thread::get_id()) {
        sink = EventSink::Create(DWidgetEvents::iid, /*freeThreaded=*/false);
        sink->On(DISPID_Changed, [this, extra](DISPPARAMS&) {
            if (std::this_thread::get_id() != sta) onStaThread = false;
            if (extra) extra();
            ++calls;
            return S_OK;
        });
    }
};

// Waits (without servicing) until a call has been queued to this apartment.
void WaitForQueuedCall() {
    while (!sys::CallQueue::Current()->HasWork()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct Sta {
    Sta() { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
    ~Sta() { CoUninitialize(); }
};

}  // namespace

TEST(Apartments, WorkerEventReachesTheStaThreadAndTheRaiserWaits) {
    WithinTimeLimit([] {
        Sta sta;
        auto* src = NewSource();
        Counter counter([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        DWORD cookie = 0;
        ASSERT_EQ(src->events.Advise(counter.sink.Get(), &cookie), S_OK);
        std::atomic<int> seenByRaiser{-1};
        src->worker.Start([&] {
            src->events.Fire(DISPID_Changed, {Variant(LONG(1))});
            seenByRaiser = counter.calls.load();   // the handler has returned by now
        });
        src->worker.Join();   // a wait on the apartment thread runs the queued call
        EXPECT_EQ(counter.calls, 1);
        EXPECT_EQ(seenByRaiser, 1);
        EXPECT_TRUE(counter.onStaThread);
        src->Release();
    });
}

TEST(Apartments, ReleaseJoiningAWorkerThatDeliversToTheSta) {
    WithinTimeLimit([] {
        Sta sta;
        auto* src = NewSource();
        Counter counter;
        DWORD cookie = 0;
        ASSERT_EQ(src->events.Advise(counter.sink.Get(), &cookie), S_OK);
        src->worker.Start([src] { src->events.Fire(DISPID_Changed, {Variant(LONG(1))}); });
        WaitForQueuedCall();   // the worker is now blocked delivering to us
        src->Release();        // teardown joins that worker
        EXPECT_EQ(counter.calls, 1);
    });
}

TEST(Apartments, ContendedLockHeldByAWorkerThatDeliversToTheSta) {
    WithinTimeLimit([] {
        Sta sta;
        auto* src = NewSource();
        Counter counter;
        DWORD cookie = 0;
        ASSERT_EQ(src->events.Advise(counter.sink.Get(), &cookie), S_OK);
        sys::CriticalSection lock;
        src->worker.Start([&] {
            sys::CriticalSectionGuard g(lock);
            src->events.Fire(DISPID_Changed, {Variant(LONG(1))});
        });
        WaitForQueuedCall();
        {
            sys::CriticalSectionGuard g(lock);   // waits for the worker, running its delivery meanwhile
            EXPECT_EQ(counter.calls, 1);
        }
        src->Release();
    });
}

TEST(Apartments, UnadviseDropsAQueuedDelivery) {
    WithinTimeLimit([] {
        Sta sta;
        auto* src = NewSource();
        Counter counter;
        DWORD cookie = 0;
        ASSERT_EQ(src->events.Advise(counter.sink.Get(), &cookie), S_OK);
        // The worker's result is its own: a failed check below ends this case before the join.
        const auto raised = std::make_shared<std::atomic<HRESULT>>(S_OK);
        src->worker.Start([src, raised] { *raised = src->events.Fire(DISPID_Changed, {Variant(LONG(1))}); });
        WaitForQueuedCall();
        ASSERT_EQ(src->events.Unadvise(cookie), S_OK);
        src->worker.Join();
        EXPECT_EQ(raised->load(), RPC_E_DISCONNECTED);
        com::ServiceApartment();   // what is left is the sink's release, not the event
        EXPECT_EQ(counter.calls, 0);
        src->Release();
    });
}

TEST(Apartments, EndOfTheApartmentDropsQueuedDeliveries) {
    WithinTimeLimit([] {
        auto* src = NewSource();
        std::atomic<HRESULT> raised{S_OK};
        std::atomic<bool> advised{false};
        std::thread staThread([&] {
            Sta sta;
            Counter counter;
            DWORD cookie = 0;
            ASSERT_EQ(src->events.Advise(counter.sink.Get(), &cookie), S_OK);
            advised = true;
            WaitForQueuedCall();
            // The apartment ends here with the call still queued.
        });
        while (!advised) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        raised = src->events.Fire(DISPID_Changed, {Variant(LONG(1))});
        staThread.join();
        EXPECT_EQ(raised, RPC_E_DISCONNECTED);
        // A later firing at the dead apartment fails at once instead of waiting for ever.
        EXPECT_EQ(src->events.Fire(DISPID_Changed, {Variant(LONG(2))}), RPC_E_DISCONNECTED);
        src->Release();
    });
}

TEST(Apartments, AnStaThreadThatEndsWithoutUninitializingEndsItsApartment) {
    WithinTimeLimit([] {
        auto* src = NewSource();
        std::atomic<bool> advised{false};
        std::thread staThread([&] {
            ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
            Counter counter;
            DWORD cookie = 0;
            ASSERT_EQ(src->events.Advise(counter.sink.Get(), &cookie), S_OK);
            advised = true;
            WaitForQueuedCall();
            // The thread ends with its apartment open and a delivery queued.
        });
        while (!advised) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(src->events.Fire(DISPID_Changed, {Variant(LONG(1))}), RPC_E_DISCONNECTED);
        staThread.join();
        EXPECT_EQ(src->events.Fire(DISPID_Changed, {Variant(LONG(2))}), RPC_E_DISCONNECTED);
        src->Release();
    });
}

namespace {

// A sink of a single-threaded apartment whose handler throws (a C++ sink written carelessly).
class ThrowingSink final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DWidgetEvents::iid) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    using IUnknown::QueryInterface;
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        throw std::runtime_error("handler failed");
    }

private:
    std::atomic<ULONG> m_refs{0};
};

}  // namespace

TEST(Apartments, AThrowingStaSinkFailsItsDeliveryOnly) {
    WithinTimeLimit([] {
        Sta sta;
        auto* src = NewSource();
        ComPtr<IDispatch> thrower(new ThrowingSink);
        Counter counter;
        DWORD first = 0, second = 0;
        ASSERT_EQ(src->events.Advise(thrower.Get(), &first), S_OK);
        ASSERT_EQ(src->events.Advise(counter.sink.Get(), &second), S_OK);
        std::atomic<HRESULT> throwerResult{S_OK}, fired{E_FAIL};
        std::atomic<bool> thrownAtTheRaiser{false};
        src->worker.Start([&] {
            try {
                // What the handler throws comes back to the raiser as an error code.
                DISPPARAMS none{nullptr, nullptr, 0, 0};
                throwerResult = src->events.SinkAt(first - 1)->Invoke(DISPID_Changed, IID_NULL, 0, DISPATCH_METHOD,
                                                                      &none, nullptr, nullptr, nullptr);
                // A firing goes on to the next sink.
                fired = src->events.Fire(DISPID_Changed, {Variant(LONG(1))});
            } catch (...) {
                thrownAtTheRaiser = true;
            }
        });
        EXPECT_NO_THROW(src->worker.Join());   // this wait runs the deliveries
        EXPECT_FALSE(thrownAtTheRaiser);
        EXPECT_EQ(throwerResult, RPC_E_SERVERFAULT);
        EXPECT_EQ(fired, S_OK);
        EXPECT_EQ(counter.calls, 1);
        src->Release();
    });
}

TEST(Apartments, LastReleaseOnTheWorkerDoesNotJoinItself) {
    WithinTimeLimit([] {
        // The worker, which nothing joins, may still be in the hook when this case ends: the
        // promise is the hook's own.
        const auto releasedOn = std::make_shared<std::promise<std::thread::id>>();
        auto releasedId = releasedOn->get_future();
        auto* src = NewSource();
        src->onRelease = [releasedOn] { releasedOn->set_value(std::this_thread::get_id()); };
        src->worker.Start([src] { src->Release(); });   // the worker holds the last reference
        auto id = releasedId.get();
        EXPECT_NE(id, std::this_thread::get_id());
    });
}

TEST(Apartments, WaitsEndAtTheirTimeOutWhileTwoWorkersStreamEvents) {
    // Two raisers, so that while the apartment runs one's event the other's is queued: the
    // queue is never empty. Each streams for a few seconds at most, so a wait that overruns
    // its time-out shows as a long wait rather than a hang.
    WithinTimeLimit([] {
        using namespace std::chrono_literals;
        Sta sta;
        auto* src = NewSource();
        Counter counter([] { std::this_thread::sleep_for(1ms); });
        DWORD cookie = 0;
        ASSERT_EQ(src->events.Advise(counter.sink.Get(), &cookie), S_OK);
        std::atomic<bool> stop{false};
        auto stream = [&] {
            const auto end = std::chrono::steady_clock::now() + 4s;
            while (!stop && std::chrono::steady_clock::now() < end) src->events.Fire(DISPID_Changed, {Variant(LONG(1))});
        };
        sys::Thread first(stream), second(stream);
        WaitForQueuedCall();
        sys::Event never;
        struct Case {
            const char* name;
            std::function<void()> wait;
            bool runsCalls;
        };
        const Case cases[] = {
            {"Sleep(50)", [] { sys::Sleep(50); }, true},
            {"Event::Wait(50)", [&] { EXPECT_EQ(never.Wait(50), sys::WaitResult::Timeout); }, true},
            {"ServiceApartment", [] { com::ServiceApartment(); }, false},
        };
        for (const auto& c : cases) {
            const int before = counter.calls;
            const auto start = std::chrono::steady_clock::now();
            c.wait();
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(took, 1s) << c.name;
            if (c.runsCalls) {
                EXPECT_GT(counter.calls, before) << c.name << " ran no event";
            }
        }
        stop = true;
        first.Join();
        second.Join();
        EXPECT_TRUE(counter.onStaThread);
        src->events.Unadvise(cookie);
        src->Release();
    });
}

TEST(Apartments, AHandlerThatUnadvisesItselfAndEndsItsApartmentDuringAJoin) {
    // The apartment thread joins the worker that raises; the handler, run by that join,
    // disconnects itself and ends the apartment. The join and the firing end normally.
    WithinTimeLimit([] {
        for (int round = 0; round < 50; ++round) {   // the fault was a race: give it rounds
            auto* src = NewSource();
            std::atomic<HRESULT> raised{E_FAIL};
            std::thread staThread([&] {
                ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
                DWORD cookie = 0;
                auto sink = EventSink::Create(DWidgetEvents::iid);
                sink->On(DISPID_Changed, [&](DISPPARAMS&) {
                    EXPECT_EQ(src->events.Unadvise(cookie), S_OK);
                    CoUninitialize();
                    return S_OK;
                });
                ASSERT_EQ(src->events.Advise(sink.Get(), &cookie), S_OK);
                src->worker.Start([&] { raised = src->events.Fire(DISPID_Changed, {Variant(LONG(1))}); });
                src->worker.Join();
                EXPECT_EQ(com::CurrentApartment(), com::ApartmentKind::None);
            });
            staThread.join();
            EXPECT_EQ(raised, S_OK);
            EXPECT_EQ(src->events.Fire(DISPID_Changed, {Variant(LONG(2))}), S_OK) << "no sink is left";
            src->Release();
        }
    });
}

TEST(Apartments, TheWakeHookBelongsToTheThreadAcrossItsApartments) {
    WithinTimeLimit([] {
        auto* src = NewSource();
        std::atomic<int> wakes{0};
        auto deliverOne = [&](Counter& counter) {
            DWORD cookie = 0;
            ASSERT_EQ(src->events.Advise(counter.sink.Get(), &cookie), S_OK);
            src->worker.Start([&] { src->events.Fire(DISPID_Changed, {Variant(LONG(1))}); });
            src->worker.Join();
            src->events.Unadvise(cookie);
            com::ServiceApartment();   // the sink's release
        };
        // Installing a hook needs this thread to be a single-threaded apartment.
        EXPECT_EQ(com::SetApartmentWakeHook([&] { ++wakes; }), CO_E_NOTINITIALIZED);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(com::SetApartmentWakeHook([&] { ++wakes; }), RPC_E_CHANGED_MODE);
        CoUninitialize();
        {
            Sta sta;
            EXPECT_EQ(com::SetApartmentWakeHook([&] { ++wakes; }), S_OK);
        }
        {
            Sta again;   // the same thread, a new apartment: the hook is still installed
            Counter counter;
            deliverOne(counter);
            EXPECT_EQ(counter.calls, 1);
            EXPECT_GE(wakes, 1) << "the hook was lost when the apartment was initialised again";
        }
        // Removed between two apartments, it does not come back with the next one.
        EXPECT_EQ(com::SetApartmentWakeHook(nullptr), S_OK);
        {
            Sta third;
            const int before = wakes;
            Counter counter;
            deliverOne(counter);
            EXPECT_EQ(counter.calls, 1);
            EXPECT_EQ(wakes, before);
        }
        src->Release();
    });
}
