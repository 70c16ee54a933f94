// Pieces shared by the driver's tests: the runtime for the test's thread, a driver object made in
// this process (so that a test replaces its pauses and link components), recorded pauses, the
// error information of a failed call, and an event sink that records what it receives.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Probedrive.h"
#include "com/com.h"
#include "fake_link.h"
#include "probedrive/probedrive.h"

namespace pdtest {

struct Mta {
    Mta() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~Mta() { CoUninitialize(); }
};

// Pauses that pass at once and are written down; with a module, also into its action log as
// "pause <ms>" (so that the order of pauses and link actions can be checked).
class PauseLog {
public:
    explicit PauseLog(std::shared_ptr<FakeModule> module = {}) : m_module(std::move(module)) {}
    std::vector<std::uint32_t> Pauses() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pauses;
    }
    std::uint64_t Total() {
        std::uint64_t total = 0;
        for (auto ms : Pauses()) total += ms;
        return total;
    }
    static probedrive::PauseFunction Function(const std::shared_ptr<PauseLog>& log) {
        return [log](std::uint32_t ms, sys::Event& cancel) {
            {
                std::lock_guard<std::mutex> lock(log->m_mutex);
                log->m_pauses.push_back(ms);
            }
            if (log->m_module) log->m_module->Act("pause " + std::to_string(ms));
            return !cancel.IsSet();
        };
    }

private:
    std::mutex m_mutex;
    std::vector<std::uint32_t> m_pauses;
    std::shared_ptr<FakeModule> m_module;
};

// A driver object of this process. Its pauses are recorded; with a module, the serial and USB
// links lead to it.
struct Driver {
    explicit Driver(std::shared_ptr<FakeModule> fake = {}) : module(std::move(fake)), pauses(std::make_shared<PauseLog>(module)) {
        com::ComObject<probedrive::Probedrive>* p = nullptr;
        EXPECT_EQ(com::ComObject<probedrive::Probedrive>::CreateInstance(&p), S_OK);
        object = p;
        probedrive = com::ComPtr<IProbedrive>(static_cast<IProbedrive*>(p));
        auto& services = object->Context().Services();
        services.pause = PauseLog::Function(pauses);
        services.createComponent = module ? module->Factory()
                                          : [](REFCLSID, IUnknown**) -> HRESULT { return REGDB_E_CLASSNOTREG; };
    }
    template <class I>
    com::ComPtr<I> As() {
        com::ComPtr<I> face;
        EXPECT_EQ(probedrive.As(face), S_OK);
        return face;
    }
    probedrive::ModuleContext& Context() { return object->Context(); }
    probedrive::ModuleState& State() { return object->Context().State(); }
    // Initialises and, when the initialisation runs on the worker, waits for its end; the state
    // reached (2 ready, 5 failed).
    LONG InitializeAndWait(const std::u16string& text, HRESULT* hr = nullptr) {
        com::Bstr b(text);
        const HRESULT result = probedrive->Initialize(b);
        if (hr) *hr = result;
        return WaitForState();
    }
    // Waits until the state is no longer 1 (initialising). The worker may still be raising
    // InitCompleted then: tests that need the event wait for the event.
    LONG WaitForState(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        auto identity = As<IModuleIdentity>();
        LONG state = 0;
        do {
            identity->GetState(&state);
            if (state != 1) return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
        return state;
    }

    std::shared_ptr<FakeModule> module;
    std::shared_ptr<PauseLog> pauses;
    com::ComPtr<IProbedrive> probedrive;
    probedrive::Probedrive* object = nullptr;
};

// Waits (without servicing a call queue) until `done` holds; false when it did not in time.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 60000) {
    for (int i = 0; i < ms && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// The error information the calling thread holds (taken from it).
struct ErrorSeen {
    bool present = false;
    GUID guid{};
    std::u16string source, description;
};

inline ErrorSeen TakeErrorInfo() {
    ErrorSeen seen;
    com::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return seen;
    seen.present = true;
    info->GetGUID(&seen.guid);
    com::Bstr source, description;
    info->GetSource(&source);
    info->GetDescription(&description);
    seen.source = source.ToU16();
    seen.description = description.ToU16();
    return seen;
}

// An event sink that records every event: its dispid, its arguments (in their natural order,
// first argument first) and the thread it arrived on. What it records lives as long as the sink,
// which the driver may still call after the recorder is gone.
class EventRecorder {
public:
    struct Event {
        DISPID id;
        std::vector<com::Variant> args;
        std::thread::id thread;
    };

    explicit EventRecorder(bool freeThreaded = true) : m_state(std::make_shared<State>()) {
        sink = com::EventSink::Create(DIID__IProbedriveEvents, freeThreaded);
        for (DISPID id = DISPID_InitCompleted; id <= DISPID_UploadHexCompleted; ++id)
            sink->On(id, [state = m_state, id](DISPPARAMS& p) {
                Event e{id, {}, std::this_thread::get_id()};
                for (UINT i = p.cArgs; i-- > 0;) e.args.emplace_back(p.rgvarg[i]);
                HRESULT answer = S_OK;
                std::function<void()> extra;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    state->events.push_back(std::move(e));
                    answer = state->answer;
                    extra = state->extra;
                    state->changed.notify_all();
                }
                if (extra) extra();
                return answer;
            });
    }

    DWORD Advise(IUnknown* source) {
        DWORD cookie = 0;
        EXPECT_EQ(com::ConnectSink(source, sink.Get(), DIID__IProbedriveEvents, &cookie), S_OK);
        return cookie;
    }
    void AnswerWith(HRESULT hr) {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->answer = hr;
    }
    // Runs in the handler after the event is recorded.
    void AlsoDo(std::function<void()> extra) {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->extra = std::move(extra);
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->events;
    }
    std::vector<Event> EventsOf(DISPID id) {
        std::vector<Event> out;
        for (auto& e : Events())
            if (e.id == id) out.push_back(e);
        return out;
    }
    // Waits (without servicing a call queue) until `count` events of `id` arrived.
    bool WaitFor(DISPID id, std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        return m_state->changed.wait_for(lock, limit, [&] {
            std::size_t n = 0;
            for (auto& e : m_state->events) n += e.id == id;
            return n >= count;
        });
    }

    com::ComPtr<com::EventSink> sink;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Event> events;
        HRESULT answer = S_OK;
        std::function<void()> extra;
    };
    std::shared_ptr<State> m_state;
};

}  // namespace pdtest
