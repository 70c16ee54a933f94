// Small pieces shared by the Formatworks tests: the apartment of a test thread, objects of the
// servers made through the runtime as clients make them, a temporary folder, test objects that
// stand in for an editor or an event sink, and the wait for the server to have no live object.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "com/bstr.h"
#include "com/connection.h"
#include "com/com.h"
#include "formatworks/formatworks.h"
#include "registry/registry.h"
#include "tallyworks/tallyworks.h"
#include "test_support.h"   // tallyworks' TestObject and AnsiCodePage

namespace fwtest {

using tallytest::TestObject;

struct Com {
    explicit Com(DWORD model = COINIT_MULTITHREADED) { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, model))); }
    ~Com() { CoUninitialize(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
};

template <class I>
com::ComPtr<I> Create(const CLSID& clsid) {
    com::ComPtr<I> object;
    EXPECT_EQ(com::CreateInstance(clsid, object.ReleaseAndGetAddressOf()), S_OK)
        << "are the servers registered (OLTS_REGISTRY_DIR)?";
    return object;
}

template <class I, class From>
com::ComPtr<I> As(const com::ComPtr<From>& from) {
    com::ComPtr<I> to;
    EXPECT_EQ(from.As(to), S_OK);
    return to;
}

// A folder of its own for one test, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/olts-formatworks-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    ~TempFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    // A path inside the folder, as a BSTR.
    com::Bstr File(const std::string& name) const { return com::Bstr::FromUtf8(m_path + "/" + name); }
    // The names in the folder, sorted (a failed write leaves only what was there before).
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_path)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

// The server library's own DllCanUnloadNow: S_OK once no object of the server lives.
inline HRESULT FormatworksCanUnloadNow() {
    void* lib = ::dlopen(FORMATWORKS_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return E_FAIL;
    auto canUnload = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllCanUnloadNow"));
    const HRESULT hr = canUnload ? canUnload() : E_FAIL;
    ::dlclose(lib);
    return hr;
}

// What the sinks of one reader received.
struct Delivery {
    int sink;
    DISPID event;
    LONG value;
    std::thread::id thread;
};

// Sinks of _IReaderEvents connected to one reader, and what they received, in order. A reader's
// worker may raise an event after the test has ended: what the sinks record lives as long as
// the sinks themselves, not in this object.
class Sinks {
public:
    Sinks() : m_state(std::make_shared<State>()) {}
    // Connects a new sink (free-threaded unless said); returns its cookie. `also` runs after the
    // event is recorded, on the thread that delivered it: it must not touch the test's locals.
    DWORD Connect(IUnknown* reader, bool freeThreaded = true, std::function<void()> also = {}) {
        const int index = static_cast<int>(m_sinks.size());
        com::ComPtr<com::EventSink> sink = com::EventSink::Create(DIID__IReaderEvents, freeThreaded);
        for (DISPID id : {DISPID_ConvertionCompleted, DISPID_ConnectionCompleted}) {
            sink->On(id, [state = m_state, index, id, also](DISPPARAMS& params) {
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    const LONG value = params.cArgs == 1 && params.rgvarg[0].vt == VT_I4 ? params.rgvarg[0].lVal : -1;
                    state->deliveries.push_back({index, id, value, std::this_thread::get_id()});
                }
                if (also) also();
                return S_OK;
            });
        }
        DWORD cookie = 0;
        EXPECT_EQ(com::ConnectSink(reader, sink.Get(), DIID__IReaderEvents, &cookie), S_OK);
        m_sinks.push_back(sink);
        return cookie;
    }
    std::vector<Delivery> Deliveries() {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->deliveries;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<Delivery> deliveries;
    };
    std::vector<com::ComPtr<com::EventSink>> m_sinks;
    std::shared_ptr<State> m_state;
};

// Polls a condition for up to `limit` (the tests' deadlock limit).
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Every object of the conversion server is gone (workers included).
inline bool ServerIdle() {
    return WaitFor([] { return FormatworksCanUnloadNow() == S_OK; });
}

}  // namespace fwtest
