// A fixture for tests that need the unit converter to fail: a fake Metrand (tests/fake_metrand.cpp)
// registered, with the servers, in a registry of the test's own, and the class cache dropped so
// that the fake is the one created. m_failAt(n, hr) makes the n-th converter call from now fail
// with hr (0: none fails); m_calls() counts the calls since.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "com/runtime.h"
#include "fw_support.h"
#include "system/process.h"
#include "unitconverter/metrand.h"

namespace fwtest {

inline constexpr HRESULT kConverterFailure = MakeHResult(0x80040201);

class FakeConverterTest : public testing::Test {
protected:
    void SetUp() override {
        m_previousRegistry = std::getenv("OLTS_REGISTRY_DIR") ? std::getenv("OLTS_REGISTRY_DIR") : "";
        for (const char* library : {TALLYWORKS_LIBRARY, FORMATWORKS_LIBRARY, FAKE_METRAND_LIBRARY}) {
            int error = 0, code = -1;
            sys::ProcessOptions options;
            options.extraEnv.push_back("OLTS_REGISTRY_DIR=" + m_registry.Path());
            const pid_t pid = sys::StartProcess(REGSVR_PATH, {"/s", library}, error, options);
            ASSERT_TRUE(pid > 0 && sys::WaitProcess(pid, 60000, code)) << library;
            ASSERT_EQ(code, 0) << library;
        }
        ::setenv("OLTS_REGISTRY_DIR", m_registry.Path().c_str(), 1);
        com::ResetClassCache();
        // The fake is loaded once created; its controls are then reached by name.
        com::ComPtr<IUnknown> converter;
        ASSERT_EQ(CoCreateInstance(CLSID_Metrand, nullptr, CLSCTX_ALL, IID_IUnknown, converter.ReleaseAndGetVoidAddress()),
                  S_OK);
        void* fake = ::dlopen(FAKE_METRAND_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(fake, nullptr) << "the fake converter is not the one created";
        m_failAt = reinterpret_cast<void (*)(long, HRESULT)>(::dlsym(fake, "FakeMetrandFailAt"));
        m_calls = reinterpret_cast<long (*)()>(::dlsym(fake, "FakeMetrandCalls"));
        ::dlclose(fake);
        ASSERT_TRUE(m_failAt && m_calls);
    }
    void TearDown() override {
        if (m_failAt) m_failAt(0, S_OK);
        EXPECT_TRUE(fwtest::ServerIdle());
        ::setenv("OLTS_REGISTRY_DIR", m_previousRegistry.c_str(), 1);
        com::ResetClassCache();
    }

    fwtest::Com m_com;
    fwtest::TempFolder m_registry;
    fwtest::TempFolder m_folder;
    std::string m_previousRegistry;
    void (*m_failAt)(long, HRESULT) = nullptr;
    long (*m_calls)() = nullptr;
};

}  // namespace fwtest
