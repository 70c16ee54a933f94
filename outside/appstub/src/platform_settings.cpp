/*
 * Fills the settings in the constructor's initialiser list, once per object; a later change of the
 * environment is not seen.
 */
#include "appstub/platform_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "system/locale.h"
#include "system/program.h"

namespace appstub {
namespace {

// An unset or relative HOME gives way to the password entry of the effective user, then to the
// root folder.
std::string Home() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// An XDG folder variable counts only when it holds an absolute path.
std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    std::string home = Home();
    // With HOME=/ the slash is already there, so the result is /.config and not //.config.
    if (!home.ends_with('/')) home += '/';
    return home + fallbackBelowHome;
}

}  // namespace

PlatformSettings::PlatformSettings()
    : m_configFolder(XdgFolder("XDG_CONFIG_HOME", ".config")),
      m_dataFolder(XdgFolder("XDG_DATA_HOME", ".local/share")),
      m_helpFolder(sys::InstalledShareFolder()),
      m_dictionaryFolder(sys::InstalledShareFolder()),
      m_languageId(static_cast<int>(sys::UserDefaultLcid())) {}

}  // namespace appstub
