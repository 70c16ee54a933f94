// A locale with a decimal comma for tests that show a text stays in the C conventions whatever
// the host program's locale: an installed one, else one compiled into a temporary folder
// (madeFolder, which the caller removes). Null when none can be had.
#pragma once

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "system/process.h"

// AddressSanitizer's leak check, whichever compiler built the test (g++ and clang say it apart).
#if defined(__SANITIZE_ADDRESS__)
#define EHTEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EHTEST_LEAK_CHECK 1
#endif
#endif
#if defined(EHTEST_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace ehtest {

inline locale_t CommaLocale(std::string& madeFolder) {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"}) {
        if (locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr))) return l;
    }
    const std::string localedef = "/usr/bin/localedef";
    if (::access(localedef.c_str(), X_OK) != 0) return static_cast<locale_t>(nullptr);
    char pattern[] = "/tmp/olts-locale-XXXXXX";
    if (!::mkdtemp(pattern)) return static_cast<locale_t>(nullptr);
    madeFolder = pattern;
    int error = 0, exitCode = -1;
    const pid_t pid =
        sys::StartProcess(localedef, {"-i", "de_DE", "-f", "UTF-8", madeFolder + "/de_DE.UTF-8"}, error);
    if (pid < 0 || !sys::WaitProcess(pid, 120000, exitCode)) return static_cast<locale_t>(nullptr);
    ::setenv("LOCPATH", madeFolder.c_str(), 1);
#if defined(EHTEST_LEAK_CHECK)
    __lsan::ScopedDisabler glibcKeepsTheLocalePath;   // the C library never frees it
#endif
    locale_t l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    ::unsetenv("LOCPATH");
    return l;
}

}  // namespace ehtest
