// The test platform's rights: the access level of the person at the machine and whether the
// programs may offer their exit and set-up commands.
//
// They come from one system-wide file, by default /etc/olts/rights (docs/platform.md):
//   - no such file: access level 2, which allows everything;
//   - a file owned by root (the source's owner) and writable by no one else, holding only the
//     three settings: what it says;
//   - any other file (another owner, writable by its group or by others, not a regular file,
//     unreadable, larger than 4 KiB, or with a line that is not one of the settings): refused;
//     access level 0, nothing allowed, and Refusal() says why. The name is walked as every
//     user's file is (sys::OpenFileForReading): another user's link in a shared folder is not
//     followed, and nothing but a regular file is opened.
// Tests hand the object another source (a path and the owner it must have); the program never
// reads the path from its environment.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace appstub {

struct RightsSource {
    std::string path = "/etc/olts/rights";
    uid_t owner = 0;
};

// The settings a rights file holds; a setting the file leaves out is the refusing value.
struct RightsSettings {
    int accessLevel = 0;
    bool exitAllowed = false;
    bool setupAllowed = false;
};

// Parses the text of a rights file (its size already bounded by the reader): lines of
// "Key=value", blank lines and "#" comments. Gives 0 when every line is one of those, else the
// number (from 1) of the first line that is not, and `out` then holds nothing to go by.
int ParseRights(std::string_view text, RightsSettings& out);

class PlatformRights {
public:
    explicit PlatformRights(const RightsSource& source = RightsSource());

    int AccessLevel() const { return m_accessLevel; }
    bool ExitAllowed() const { return m_exitAllowed; }
    bool SetupAllowed() const { return m_setupAllowed; }
    // Empty unless the file was refused.
    const std::string& Refusal() const { return m_refusal; }

private:
    void Refuse(std::string reason);

    int m_accessLevel = 2;
    bool m_exitAllowed = true;
    bool m_setupAllowed = true;
    std::string m_refusal;
};

}  // namespace appstub
