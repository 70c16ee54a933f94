// The test platform's settings, as the programs read them at start-up: their folders, the
// user's language and the on-screen keyboard.
//
// On this platform: the configuration and data folders are the user's XDG folders
// ($XDG_CONFIG_HOME, else ~/.config; $XDG_DATA_HOME, else ~/.local/share); the dictionary and
// help folders are the shared files installed with the suite (share/olts beside the program's
// bin folder); the language is the user's locale (LC_ALL, LC_MESSAGES, LANG) through the locale
// table of platform/system; a desktop has a keyboard, so the on-screen keyboard is off (layout 0)
// and no colour theme is set (0). Values are taken when the object is made.
#pragma once

#include <string>

namespace appstub {

class PlatformSettings {
public:
    PlatformSettings();

    bool KeyboardEnabled() const { return m_keyboardEnabled; }
    int KeyboardLayout() const { return m_keyboardLayout; }
    int ColorTheme() const { return m_colorTheme; }
    const std::string& ConfigFolder() const { return m_configFolder; }
    const std::string& DataFolder() const { return m_dataFolder; }
    const std::string& HelpFolder() const { return m_helpFolder; }
    const std::string& DictionaryFolder() const { return m_dictionaryFolder; }
    int LanguageId() const { return m_languageId; }

private:
    bool m_keyboardEnabled = false;
    int m_keyboardLayout = 0;
    int m_colorTheme = 0;
    std::string m_configFolder, m_dataFolder, m_helpFolder, m_dictionaryFolder;
    int m_languageId = 0;
};

}  // namespace appstub
