// The running program's own path and the folder of the files installed with it.

#include "system/program.h"

#include <filesystem>
#include <system_error>

namespace sys {

std::string ProgramPath() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ProgramFolder() { return std::filesystem::path(ProgramPath()).parent_path().string(); }

std::string ProgramBaseName() { return std::filesystem::path(ProgramPath()).stem().string(); }

std::string InstalledShareFolder() {
    const std::string folder = ProgramFolder();
    if (folder.empty()) return {};
    return (std::filesystem::path(folder).parent_path() / "share" / "olts").lexically_normal().string();
}

}  // namespace sys
