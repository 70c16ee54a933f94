// The event log missing: this process looks at an empty registry of its own, so the event log
// cannot be created. Every object is still made and works.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "com/object.h"
#include "com/runtime.h"
#include "errorhandling/EventLogHook.h"

namespace {

// Set before main, so before the first call into the runtime.
const std::string g_registry = [] {
    char pattern[] = "/tmp/olts-empty-registry-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    std::string dir = made ? made : "";
    ::setenv("OLTS_REGISTRY_DIR", dir.c_str(), 1);
    return dir;
}();

struct RemoveRegistry {
    ~RemoveRegistry() {
        std::error_code ec;
        std::filesystem::remove_all(g_registry, ec);
    }
} g_remove;

class CPart : public com::ObjectRoot, public IUnknown {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IUnknown>>;
    HRESULT FinalConstruct() {
        XCREATE_LOG(m_eventLog);
        return S_OK;
    }
    void FinalRelease() { XRELEASE_LOG(m_eventLog); }
    QuorvelError::EventLogUse m_eventLog;
};

TEST(EventLogMissing, ObjectsAreCreatedAll) {
    ASSERT_FALSE(g_registry.empty());
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    IEventLog* direct = nullptr;
    EXPECT_TRUE(FAILED(com::CreateInstance(CLSID_EventLog, &direct)));
    {
        com::ComPtr<IUnknown> a, b;
        ASSERT_EQ(com::CreateObject<CPart>(nullptr, IID_IUnknown, a.ReleaseAndGetVoidAddress()), S_OK);
        ASSERT_EQ(com::CreateObject<CPart>(nullptr, IID_IUnknown, b.ReleaseAndGetVoidAddress()), S_OK);
        EXPECT_EQ(QuorvelError::EventLogHook::Instance().Count(), 0);
        EXPECT_EQ(QuorvelError::EventLogHook::Instance().Current(), nullptr);
    }
    EXPECT_EQ(QuorvelError::EventLogHook::Instance().Count(), 0);
    CoUninitialize();
}

}  // namespace
