// A stand-in for the central event log, for the tests of the servers' event-log hook: it
// counts its instances, and its creator (EventLogHook::SetCreatorForTesting) can be made to
// fail, or to make a log without the centralised-log interface.
#pragma once

#include <atomic>

#include "com/object.h"
#include "eventlog/eventlog.h"

namespace fakelog {

// What the stand-in logs went through, and how the next ones behave.
struct FakeLogStats {
    std::atomic<int> attempts{0};   // creations asked of CreateFake
    std::atomic<int> created{0};
    std::atomic<int> live{0};
    std::atomic<int> maxLive{0};
    std::atomic<int> puts{0};
    HRESULT putResult = S_OK;
    bool centralized = true;
};
inline FakeLogStats g_stats;

class FakeEventLog : public com::ObjectRoot, public IEventLog, public ICentralizedEventLog {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEventLog>, com::Iface<IDispatch, IEventLog>,
                                         com::Iface<ICentralizedEventLog>>;
    FakeEventLog() {
        ++g_stats.created;
        const int now = ++g_stats.live;
        int seen = g_stats.maxLive.load();
        while (now > seen && !g_stats.maxLive.compare_exchange_weak(seen, now)) {
        }
    }
    ~FakeEventLog() { --g_stats.live; }

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT LogError(LONG, BSTR) override { return S_OK; }
    HRESULT LogWarning(LONG, BSTR) override { return S_OK; }
    HRESULT LogMessage(LONG, BSTR) override { return S_OK; }
    HRESULT LogEvent(LONG, LONG, BSTR) override { return S_OK; }
    HRESULT get_UseCentralizedLog(VARIANT_BOOL* p) override {
        *p = m_on;
        return S_OK;
    }
    HRESULT put_UseCentralizedLog(VARIANT_BOOL v) override {
        ++g_stats.puts;
        if (FAILED(g_stats.putResult)) return g_stats.putResult;
        m_on = v;
        return S_OK;
    }

private:
    VARIANT_BOOL m_on = VARIANT_FALSE;
};

// Like FakeEventLog, without the centralised-log interface.
class BareEventLog : public FakeEventLog {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEventLog>, com::Iface<IDispatch, IEventLog>>;
};

inline std::atomic<HRESULT> g_createResult{S_OK};

inline HRESULT CreateFake(IEventLog** out) {
    ++g_stats.attempts;
    if (FAILED(g_createResult.load())) return g_createResult.load();
    if (!g_stats.centralized) return com::CreateObject<BareEventLog>(out);
    return com::CreateObject<FakeEventLog>(out);
}

}  // namespace fakelog
