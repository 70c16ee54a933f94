// The locale table against Python's own table of Windows locale identifiers, and the mapping of
// POSIX locale names.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "system/locale.h"
#include "system/program.h"

namespace {

// Python's locale.windows_locale, for the identifiers of our table: "lcid name" lines.
std::map<std::uint32_t, std::string> PythonNames() {
    std::string ids;
    for (const sys::LocaleEntry& e : sys::KnownLocales()) ids += std::to_string(e.lcid) + ",";
    // The import ends with a newline because Python takes no for statement after a semicolon on
    // the same line. The comma after the last identifier is valid in a list.
    const std::string command = "python3 -c 'import locale\nfor i in [" + ids +
                                "]: print(i, locale.windows_locale.get(i))'";
    std::map<std::uint32_t, std::string> names;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return names;
    char line[128];
    while (std::fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        std::uint32_t id = 0;
        std::string name;
        in >> id >> name;
        // An identifier Python lacks is printed as None, so it still gets an entry here and fails
        // later in the comparison of names.
        names[id] = name;
    }
    ::pclose(p);
    return names;
}

TEST(Locale, TableAgreesWithPythonsWindowsLocales) {
    const auto python = PythonNames();
    // Stops the test when python3 could not be run, which leaves the map empty, and when two table
    // entries share an identifier, which the map folds into one. It also keeps at() below from
    // throwing.
    ASSERT_EQ(python.size(), sys::KnownLocales().size());
    for (const sys::LocaleEntry& e : sys::KnownLocales())
        EXPECT_EQ(python.at(e.lcid), std::string(e.iso639) + "_" + e.iso3166) << e.lcid;
}

TEST(Locale, PosixNamesGiveIdentifiers) {
    const struct {
        const char* name;
        std::uint32_t lcid;
    } cases[] = {
        {"fr_FR.UTF-8", 1036},  {"fr_CA.utf8", 3084},     {"de_CH@euro", 2055},   {"pt", 1046},
        {"pt_PT", 2070},        {"zh_TW.UTF-8", 1028},    {"zh", 2052},           {"en_US.UTF-8", 1033},
        {"fr_XX", 1036},        // a country the table lacks: the language's default locale
        {"C", 1033},            {"POSIX", 1033},          {"", 1033},             {"xx_YY", 1033},
        {"C.UTF-8", 1033},      {"ru-RU", 1049},
    };
    // A bare language gives its default country, which need not be the one of the same name: "pt"
    // gives 1046, "pt_PT" 2070. An unknown language falls back to 1033.
    for (const auto& c : cases) EXPECT_EQ(sys::LcidFromLocaleName(c.name), c.lcid) << c.name;
}

TEST(Locale, InformationTexts) {
    EXPECT_EQ(sys::LocaleInfo(2052, sys::kLocaleIso639Name), "zh");
    EXPECT_EQ(sys::LocaleInfo(2052, sys::kLocaleIso3166Name), "CN");
    EXPECT_EQ(sys::LocaleInfo(1036, 0x0E), "");   // a kind the table does not hold
    EXPECT_EQ(sys::LocaleInfo(9999, sys::kLocaleIso639Name), "");
}

TEST(Locale, UserLocaleFollowsTheEnvironmentsOrder) {
    const char* saved[3];
    const char* vars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string keep[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = std::getenv(vars[i]);
        // The text is copied because setenv and unsetenv may invalidate the pointer from getenv.
        // Afterwards the pointer only tells whether the variable was set.
        if (saved[i]) keep[i] = saved[i];
    }
    ::unsetenv("LC_ALL");
    ::setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(sys::UserDefaultLcid(), 1031u);
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    // LC_ALL now wins over the LC_MESSAGES that gave 1031 above. The checks are EXPECT, so a
    // failure still reaches the restoring loop.
    EXPECT_EQ(sys::UserDefaultLcid(), 1041u);
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) ::setenv(vars[i], keep[i].c_str(), 1);
        else ::unsetenv(vars[i]);
    }
}

TEST(Program, SharedFilesLieBesideTheBinFolder) {
    EXPECT_EQ(sys::ProgramBaseName(), "system_tests");
    const std::string folder = sys::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    // Drops the last path component: for /x/bin the parent is /x and the expected folder
    // /x/share/olts.
    const std::string parent = folder.substr(0, folder.rfind('/'));
    EXPECT_EQ(sys::InstalledShareFolder(), parent + "/share/olts");
}

}  // namespace
