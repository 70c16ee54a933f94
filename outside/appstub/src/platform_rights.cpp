#include "appstub/platform_rights.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "system/files.h"

namespace appstub {
namespace {

constexpr std::size_t kMaxBytes = 4096;

std::string_view Trim(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool ParseBool(std::string_view v, bool& out) {
    if (v == "true" || v == "1") return out = true, true;
    if (v == "false" || v == "0") return out = false, true;
    return false;
}

}  // namespace

void PlatformRights::Refuse(std::string reason) {
    m_accessLevel = 0;
    m_exitAllowed = m_setupAllowed = false;
    m_refusal = std::move(reason);
}

PlatformRights::PlatformRights(const RightsSource& source) {
    // Found as every file a user names is found: another user's link in a shared folder is not
    // followed, and only a regular file within the bound is opened (judged before it is opened,
    // so that a FIFO or a device neither holds the program nor acts).
    int fd = -1;
    struct stat st {};
    const int err = sys::OpenFileForReading(source.path, kMaxBytes, fd, &st);
    if (err == ENOENT) return;   // no rights set for this machine: everything allowed
    if (err != 0) {
        Refuse(source.path + ": " + (err == EFBIG                                ? "larger than 4096 bytes"
                                     : err == EISDIR || err == sys::kNotRegularFile ? "not a regular file"
                                                                                 : sys::FileErrorText(err)));
        return;
    }
    // What is judged is the file that was opened, whatever its name leads to meanwhile.
    std::string bytes;
    std::string reason;
    if (st.st_uid != source.owner) reason = "not owned by user " + std::to_string(source.owner);
    else if (st.st_mode & (S_IWGRP | S_IWOTH)) reason = "writable by others";
    else {
        bytes.resize(kMaxBytes + 1);
        std::size_t got = 0;
        for (ssize_t n; got < bytes.size() && (n = ::read(fd, bytes.data() + got, bytes.size() - got)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                reason = std::strerror(errno);
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (got > kMaxBytes) reason = "larger than 4096 bytes";
        bytes.resize(got);
    }
    ::close(fd);
    if (!reason.empty()) {
        Refuse(source.path + ": " + reason);
        return;
    }

    RightsSettings settings;
    if (const int line = ParseRights(bytes, settings)) {
        Refuse(source.path + ": line " + std::to_string(line) + " is not a setting");
        return;
    }
    m_accessLevel = settings.accessLevel;
    m_exitAllowed = settings.exitAllowed;
    m_setupAllowed = settings.setupAllowed;
}

int ParseRights(std::string_view text, RightsSettings& out) {
    out = RightsSettings();
    std::string_view rest(text);
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(line.substr(eq + 1));
        bool ok = eq != std::string_view::npos;
        if (ok && key == "AccessLevel" && value.size() == 1 && value[0] >= '0' && value[0] <= '2')
            out.accessLevel = value[0] - '0';
        else if (ok && key == "ExitAllowed") ok = ParseBool(value, out.exitAllowed);
        else if (ok && key == "SetupAllowed") ok = ParseBool(value, out.setupAllowed);
        else ok = false;
        if (!ok) return number;
    }
    return 0;
}

}  // namespace appstub
