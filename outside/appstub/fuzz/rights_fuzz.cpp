// Fuzz target of the rights file: the input is the file's bytes. The text's parse must end in
// settings or a refused line, never in a crash; settings that parse must be within their ranges
// and read back the same when written out again; and the reader, given the same bytes in a file
// that passes its checks, must come to the same answer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "appstub/platform_rights.h"

namespace {

// A folder of the process's own, removed with what it holds when the process ends.
struct Folder {
    Folder() {
        char pattern[] = "/tmp/rights-fuzz-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        path = pattern;
    }
    ~Folder() {
        std::remove((path + "/rights").c_str());
        ::rmdir(path.c_str());
    }
    std::string path;
};

void Check(bool promise) {
    if (!promise) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    appstub::RightsSettings settings;
    const int badLine = appstub::ParseRights(text, settings);
    Check(badLine >= 0);
    if (badLine == 0) {
        Check(settings.accessLevel >= 0 && settings.accessLevel <= 2);
        const std::string again = "AccessLevel=" + std::to_string(settings.accessLevel) +
                                  "\nExitAllowed=" + (settings.exitAllowed ? "true" : "false") +
                                  "\nSetupAllowed=" + (settings.setupAllowed ? "true" : "false") + "\n";
        appstub::RightsSettings reread;
        Check(appstub::ParseRights(again, reread) == 0);
        Check(reread.accessLevel == settings.accessLevel && reread.exitAllowed == settings.exitAllowed &&
              reread.setupAllowed == settings.setupAllowed);
    }

    // The same bytes as a file owned by us and writable by no one else.
    static const Folder folder;
    const std::string path = folder.path + "/rights";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const appstub::PlatformRights rights(appstub::RightsSource{path, ::geteuid()});
    if (size > 4096) {
        Check(!rights.Refusal().empty() && rights.AccessLevel() == 0);
    } else if (badLine != 0) {
        Check(rights.Refusal() == path + ": line " + std::to_string(badLine) + " is not a setting");
        Check(rights.AccessLevel() == 0 && !rights.ExitAllowed() && !rights.SetupAllowed());
    } else {
        Check(rights.Refusal().empty());
        Check(rights.AccessLevel() == settings.accessLevel && rights.ExitAllowed() == settings.exitAllowed &&
              rights.SetupAllowed() == settings.setupAllowed);
    }
    return 0;
}
