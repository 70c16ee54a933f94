// The access codes of the module's command security levels: settings, not part of the code.
//
// They are the string values "AccessCode0" to "AccessCode2" under
// HKEY_LOCAL_MACHINE\Software\Quorvel\Probedrive, four printable ASCII characters each.
// Registration fills the values that are absent from the data file installed beside the
// server (kAccessCodeFileName; its lines are "AccessCodeN=XXXX", "#" starts a comment). A code
// never appears in a trace, a log or an error text.
#pragma once

#include <string>

#include "com/types.h"

namespace probedrive {

inline constexpr const char* kDriverSettingsKey = "Software\\Quorvel\\Probedrive";
inline constexpr const char* kAccessCodeFileName = "probedrive-access-codes";

struct AccessCode {
    char characters[4];
};

// The code of a level (0 to 2). A missing or malformed code raises a module error that names the
// level, not the code.
AccessCode ReadAccessCode(LONG level);

// Writes the codes that the registry lacks from the data file in `folder`. A missing or
// malformed file writes nothing and is not an error (the unlock then fails at run time), nor does
// one the reading door refuses (larger than 4096 bytes, no regular file, another user's link in
// a shared folder); returns false only when the registry cannot be written.
bool InstallAccessCodes(const std::string& folder);

}  // namespace probedrive
