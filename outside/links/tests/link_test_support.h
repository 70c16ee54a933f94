// Shared by the link tests: a registry of their own with the link server registered in it,
// COM ports mapped to the handheld peer's pseudo-terminal, and a sink that records reports.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "com/object.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "links/links.h"
#include "own_registry.h"
#include "registry/serialports.h"
#include "system/sync.h"
#include "testsupport/test_child.h"

namespace linktest {

inline const std::string& TempRegistry() {
    static const std::string dir = peer::MakeTempFolder("olts-linktest");
    return dir;
}

class RegistryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!testsupport::ChildRole().empty()) return;   // a test's child plays its part only
        ASSERT_EQ(peer::RegisterServersIn(TempRegistry(), REGSVR_PATH, {LINKS_SERVER_PATH}), "");
    }
    void TearDown() override {
        if (testsupport::ChildRole().empty()) std::filesystem::remove_all(TempRegistry());
    }
};

// Makes "COM<n>" lead to `device`.
inline void MapPort(unsigned n, const std::string& device) {
    ASSERT_EQ(reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(n), device),
              reg::Ok);
}

// Creates a link component as the driver does: by class identifier as IUnknown, run, query.
template <class I>
com::ComPtr<I> CreateLink(const CLSID& clsid) {
    com::ComPtr<IUnknown> unk;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(unk.GetAddressOf()))))
        return {};
    if (FAILED(OleRun(unk.Get()))) return {};
    com::ComPtr<I> p;
    unk->QueryInterface(I::iid, reinterpret_cast<void**>(p.GetAddressOf()));
    return p;
}

template <class I>
com::ComPtr<I> Query(IUnknown* from) {
    com::ComPtr<I> p;
    if (from) from->QueryInterface(I::iid, reinterpret_cast<void**>(p.GetAddressOf()));
    return p;
}

// Records the reports a link delivers, with the thread each came on; an optional handler runs
// inside OnStatus.
class RecordingSink : public com::ObjectRoot, public ILinkEventSink {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ILinkEventSink>>;

    HRESULT OnStatus(const BYTE* data, ULONG count) override {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            statuses.push_back(count == 1 ? data[0] : -1);
            threads.push_back(std::this_thread::get_id());
        }
        if (onStatus) onStatus(data[0]);
        arrived.Set();
        return S_OK;
    }
    HRESULT OnEvent(ULONG value) override {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            events.push_back(value);
        }
        arrived.Set();
        return S_OK;
    }

    std::vector<int> Statuses() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return statuses;
    }
    std::vector<ULONG> Events() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return events;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return threads;
    }
    // Waits until `pred` holds (checked after each report).
    bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            arrived.Wait(50);
        }
        return true;
    }

    std::function<void(BYTE)> onStatus;
    sys::Event arrived{sys::Event::Mode::Auto};

private:
    std::mutex m_mutex;
    std::vector<int> statuses;
    std::vector<ULONG> events;
    std::vector<std::thread::id> threads;
};

inline com::ComPtr<RecordingSink> MakeSink() {
    com::ComObject<RecordingSink>* p = nullptr;
    if (FAILED(com::ComObject<RecordingSink>::CreateInstance(&p))) return {};
    com::ComPtr<RecordingSink> sink;
    sink = p;   // adds the first reference
    return sink;
}

}  // namespace linktest
