// The process in a French locale for the length of a test, as a program is whose toolkit took
// the user's locale (LANG=fr_FR.UTF-8) at its start: the C library's own texts (strerror) are then
// French. The locale is the system's when it is installed, else compiled once per process with
// localedef into a temporary folder, which LOCPATH names while the locale is loaded. A test that
// asked for it and did not get it fails (the C library's French texts come with the locales
// package).
//
//   testsupport::FrenchLocale french;
//   ASSERT_TRUE(french.InForce());
//   ... what the user reads stays in the interface's language ...
#pragma once

#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "system/process.h"

// AddressSanitizer's leak check, whichever compiler built the test (g++ and clang say it apart).
#if defined(__SANITIZE_ADDRESS__)
#define TESTSUPPORT_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTSUPPORT_LEAK_CHECK 1
#endif
#endif
#if defined(TESTSUPPORT_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace testsupport {

class FrenchLocale {
public:
    static constexpr const char* kName = "fr_FR.UTF-8";

    FrenchLocale() {
        const char* before = ::setlocale(LC_ALL, nullptr);
        m_before = before ? before : "C";
        // LOCPATH names the folder only while the locale is loaded: every later newlocale of the
        // program would keep its own copy of the path (the C library never frees it).
        const char* path = std::getenv("LOCPATH");
        const std::optional<std::string> locPath = path ? std::optional<std::string>(path) : std::nullopt;
        const std::string& folder = Folder();
        if (!folder.empty()) ::setenv("LOCPATH", folder.c_str(), 1);
        {
#if defined(TESTSUPPORT_LEAK_CHECK)
            __lsan::ScopedDisabler glibcKeepsTheLocaleData;
#endif
            m_inForce = ::setlocale(LC_ALL, kName) != nullptr;
        }
        if (locPath) ::setenv("LOCPATH", locPath->c_str(), 1);
        else ::unsetenv("LOCPATH");
        if (!m_inForce) {
            ADD_FAILURE() << "no " << kName << " locale: neither installed nor made with localedef";
            return;
        }
        char buffer[256];
        if (std::string(::strerror_r(ENOENT, buffer, sizeof buffer)) == "No such file or directory")
            ADD_FAILURE() << "the C library has no French texts (the locales package brings them)";
    }
    ~FrenchLocale() { ::setlocale(LC_ALL, m_before.c_str()); }
    FrenchLocale(const FrenchLocale&) = delete;
    FrenchLocale& operator=(const FrenchLocale&) = delete;

    bool InForce() const { return m_inForce; }

private:
    // The folder the locale was compiled into, or "" when the system has it.
    static const std::string& Folder() {
        struct Made {
            std::string folder;
            Made() {
                if (locale_t installed = ::newlocale(LC_ALL_MASK, kName, static_cast<locale_t>(nullptr))) {
                    ::freelocale(installed);
                    return;
                }
                char pattern[] = "/tmp/olts-french-XXXXXX";
                if (!::mkdtemp(pattern)) return;
                folder = pattern;
                int error = 0, code = -1;
                const pid_t pid = sys::StartProcess("/usr/bin/localedef",
                                                    {"-i", "fr_FR", "-f", "UTF-8", folder + "/" + kName}, error);
                // A hang guard only: localedef takes seconds.
                if (pid < 0 || !sys::WaitProcess(pid, 120000, code)) ADD_FAILURE() << "localedef did not run";
            }
            ~Made() {
                std::error_code ignored;
                if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
            }
        };
        static const Made made;
        return made.folder;
    }

    std::string m_before;
    bool m_inForce = false;
};

}  // namespace testsupport
