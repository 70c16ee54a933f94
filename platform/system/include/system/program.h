// Where the running program lies, and the folder of the files installed with it.
#pragma once

#include <string>

namespace sys {

// The absolute path of the running program's file (from /proc/self/exe); empty when unknown.
std::string ProgramPath();
// Its folder, without a trailing "/".
std::string ProgramFolder();
// The program's file name without its folder and without its extension ("lossdesk").
std::string ProgramBaseName();

// The shared files installed with the suite (dictionaries, help, samples): the folder
// "share/olts" beside the program's "bin" folder, "<program folder>/../share/olts",
// normalised (without "..").
std::string InstalledShareFolder();

}  // namespace sys
