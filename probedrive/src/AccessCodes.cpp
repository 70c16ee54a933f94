/*
 * Moves the four-character access codes between the driver's settings file, the registry and the
 * callers that need them. Reading and installing share one form check, so a code that
 * ReadAccessCode would refuse is not written in the first place. Installing goes through the file
 * line by line, skips what it does not recognise and adds only the values the registry lacks.
 */
#include "AccessCodes.h"

#include <string_view>

#include "DriverError.h"
#include "registry/registry.h"
#include "system/files.h"

namespace probedrive {

namespace {

std::string ValueName(LONG level) { return "AccessCode" + std::to_string(level); }

// Exactly four characters from 0x21 to 0x7E: a space, a control character or a byte from 0x80 up
// (negative where char is signed) makes the code malformed.
bool IsWellFormed(std::string_view code) {
    if (code.size() != 4) return false;
    for (char c : code)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

}  // namespace

AccessCode ReadAccessCode(LONG level) {
    std::string text;
    if (reg::ReadString(reg::Root::LocalMachine, kDriverSettingsKey, ValueName(level), text) != reg::Ok ||
        !IsWellFormed(text))
        ThrowModuleError("The access code of command level " + std::to_string(level) +
                         " is missing or malformed in the driver's settings.");
    AccessCode code{};
    for (int i = 0; i < 4; ++i) code.characters[i] = text[static_cast<std::size_t>(i)];
    return code;
}

bool InstallAccessCodes(const std::string& folder) {
    std::string content;
    // The file is a few dozen bytes; anything large is not ours, nor is anything but a regular file.
    if (sys::ReadFile(folder + "/" + kAccessCodeFileName, content, 4096) != 0) return true;
    reg::Key key;
    bool ok = true;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string_view line(content.data() + pos, end - pos);
        // Steps over the newline; after a last line without one, pos becomes size + 1 and the loop
        // ends.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, eq), code = line.substr(eq + 1);
        if (name != "AccessCode0" && name != "AccessCode1" && name != "AccessCode2") continue;
        if (!IsWellFormed(code)) continue;
        // The key is created at the first acceptable line, so a file without one leaves the
        // registry untouched.
        if (!key.IsOpen() && reg::Key::Create(reg::Root::LocalMachine, kDriverSettingsKey, key) != reg::Ok) return false;
        std::string existing;
        if (key.GetString(name, existing) == reg::Ok) continue;   // a setting already made stays
        if (key.SetString(name, code) != reg::Ok) ok = false;
    }
    return ok;
}

}  // namespace probedrive
