// A read-only file system for a test: an empty tmpfs mounted read-only on a folder of the test's
// own, and taken off again at the end of the scope. Mounting needs root's CAP_SYS_ADMIN (CI runs
// as root); where the system refuses it, Mounted() is false and Error() says why.
//
//   testsupport::ReadOnlyMount readOnly(folder);
//   if (!readOnly.Mounted()) GTEST_SKIP() << "no read-only file system: " << readOnly.Error();
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testsupport {

class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const std::string& folder) {
        if (::mount("olts-test-readonly", folder.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    "size=64k") == 0)
            m_folder = folder;
        else
            m_error = std::strerror(errno);
    }
    ~ReadOnlyMount() {
        if (!m_folder.empty()) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool Mounted() const { return !m_folder.empty(); }
    const std::string& Error() const { return m_error; }

private:
    std::string m_folder;
    std::string m_error;
};

}  // namespace testsupport
