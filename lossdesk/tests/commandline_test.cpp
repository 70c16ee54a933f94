// The command line: argument elements, switches only for known keys, rounding as Python rounds.

#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>
#include <optional>
#include <string>

#include "AppError.h"
#include "CAppConfig.h"
#include "com/runtime.h"
#include "shell_fixtures.h"
#include "uitest/modal.h"

namespace {

using shelltest::ContextTest;

// TEST_F takes the fixture's class name as the suite name, so this empty class is what groups the
// tests under CommandLine.
class CommandLine : public ContextTest {};

// Each row makes a new context from its elements and compares every setting in Expect, so it also
// shows that a switch leaves the other settings alone. Rows name just the fields that differ from
// the defaults. An unreadable language gives 0, whereas a missing switch leaves the platform's
// 1033.
TEST_F(CommandLine, TableOfElements) {
    struct Expect {
        QString workFile = {};
        int language = 1033;   // the platform's, from LANG
        int appId = 0;
        int color = -1;
        bool vkey = true;      // the context's value at creation
        QString url = {};
        bool noHosted = false;
        QString config = {};
    };
    // The work file is taken from the last element and only if that is not a switch: "file.olts"
    // before "/LanguageID:3" is dropped, after it is kept. An element is not split at blanks, so
    // "/LanguageID:3 file.olts" has the value "3 file.olts", which is no number and gives 0.
    const struct {
        const char* name;
        QStringList elements;
        Expect expect;
        bool changedFromTheCutAtSlash;   // a row whose outcome differs from cutting the line at "/"
    } cases[] = {
        {"empty", {}, {}, false},
        {"one path", {"/home/u/a b.olts"}, {.workFile = "/home/u/a b.olts"}, true},
        {"one quoted path", {"\"/home/u/a b.olts\""}, {.workFile = "/home/u/a b.olts"}, true},
        {"a relative file", {"cable.olts"}, {.workFile = "cable.olts"}, false},
        {"language", {"/LanguageID:3"}, {.language = 3}, false},
        {"language in lower case", {"/languageid:3"}, {.language = 3}, false},
        {"language not a number", {"/LANGUAGEID:abc"}, {.language = 0}, false},
        {"half to even down", {"/RUNAPPID:2.5"}, {.appId = 2}, false},
        {"half to even up", {"/RUNAPPID:3.5"}, {.appId = 4}, false},
        {"colour trimmed and rounded", {"  /COLOR: 4.5 "}, {.color = 4}, false},
        {"url upper-cased", {"/URL:local1"}, {.url = "LOCAL1"}, false},
        {"keyboard on", {"/VKEY:TrUe"}, {.vkey = true}, false},
        {"keyboard off", {"/VKEY:no"}, {.vkey = false}, false},
        {"keyboard without a value", {"/VKEY"}, {.vkey = false}, false},
        {"not hosted", {"/NOHOSTED:whatever"}, {.noHosted = true}, false},
        {"not hosted without a value", {"/nohosted"}, {.noHosted = true}, false},
        {"quoted config keeps its slash", {"/CONFIG:\"a/b\""}, {.config = "a/b"}, false},
        {"a slash in a value never cuts it", {"/Config:/etc/olts/x.cfg"}, {.config = "/etc/olts/x.cfg"}, true},
        {"showbuttons last: an empty work file", {"/showbuttons"}, {}, false},
        {"a file before a switch is not the last element", {"file.olts", "/LanguageID:3"}, {.language = 3}, false},
        {"a value running on past a blank", {"/LanguageID:3 file.olts"}, {.language = 0}, false},
        {"a switch, then a file", {"/LanguageID:3", "file.olts"}, {.workFile = "file.olts", .language = 3}, true},
        {"a path that contains a key is a path", {"/home/u/showbuttons/x.olts"},
         {.workFile = "/home/u/showbuttons/x.olts"}, true},
        {"a path beginning with a key is a path", {"/vkeys/x.olts"}, {.workFile = "/vkeys/x.olts"}, true},
    };
    for (const auto& c : cases) {
        Make(c.elements);
        const Expect& e = c.expect;
        EXPECT_EQ(context->WorkFile, e.workFile) << c.name;
        EXPECT_EQ(context->AppConfig->Language(), e.language) << c.name;
        EXPECT_EQ(context->AppID, e.appId) << c.name;
        EXPECT_EQ(context->ColorTheme, e.color) << c.name;
        EXPECT_EQ(context->UseVirtualKbd, e.vkey) << c.name;
        EXPECT_EQ(context->InstrumentURL, e.url) << c.name;
        // Offline is not a switch of its own: it holds exactly when no instrument URL was given.
        EXPECT_EQ(context->Offline, e.url.isEmpty()) << c.name;
        EXPECT_EQ(context->NoHosted, e.noHosted) << c.name;
        EXPECT_EQ(context->ConfigFile, e.config) << c.name;
        EXPECT_EQ(context->AppTitle, "HLT-640 Result Viewer") << c.name;
        (void)c.changedFromTheCutAtSlash;
    }
}

// 12345678901 is above the 32-bit limit of 2147483647, so the identifier keeps its 0. The failure
// is confined to its element: "/COLOR:7" after it still applies. The log entry quotes the whole
// command line, with the elements joined by blanks.
TEST_F(CommandLine, ANumberBeyond32BitsIsLoggedAndTheRestApplies) {
    Make({"/RUNAPPID:12345678901", "/COLOR:7"});
    EXPECT_EQ(context->AppID, 0);
    EXPECT_EQ(context->ColorTheme, 7);
    EXPECT_TRUE(events.Contains("{lossdesk_tests:modMain::UnscrambleCommandLine[Err Source:Lossdesk]}"));
    EXPECT_TRUE(events.Contains("{Bad command line parameter: /RUNAPPID:12345678901 /COLOR:7}"));
}

// A key counts when it begins an element and is complete: "vkey:on" inside a path is not a switch,
// and "VKE" does not match "VKEY". Upper and lower case are treated alike.
TEST_F(CommandLine, SwitchesAreFoundOnlyAsSwitches) {
    Make({"/tmp/vkey:on/x.olts", "/SHOWBUTTONS"});
    EXPECT_TRUE(context->HasCommandLineSwitch("ShowButtons"));
    EXPECT_FALSE(context->HasCommandLineSwitch("VKEY"));
    Make({"/home/u/showbuttons/x.olts", "/vkey:true"});
    EXPECT_FALSE(context->HasCommandLineSwitch("SHOWBUTTONS"));
    EXPECT_TRUE(context->HasCommandLineSwitch("VKEY"));
    EXPECT_FALSE(context->HasCommandLineSwitch("VKE"));
}

TEST(CommandLineNumbers, RoundAsPythonRounds) {
    const std::vector<std::string> values = {"0.5", "1.5", "2.5", "-0.5", "-1.5", "-2.5", "3.5", "2.4999999",
                                             "1000000000.5", "2147483647.4", "-2147483648.5", "+7", ".5", "1e3",
                                             "2147483647.5", "-2147483649", "12345678901"};
    std::string input;
    for (const auto& v : values) input += v + "\n";
    // All values go through a single Python process, one per line, and the answers are read back
    // in the same order.
    const std::string python = shelltest::Python(
        "import sys\n"
        "for line in sys.stdin:\n"
        "    r = round(float(line))\n"
        "    print(r if -2**31 <= r < 2**31 else 'overflow')\n",
        input);
    std::istringstream expected(python);
    for (const auto& v : values) {
        std::string want;
        ASSERT_TRUE(std::getline(expected, want)) << "Python gave too few lines";
        std::string got;
        try {
            // Three outcomes are kept apart: a number, an AppError for one that does not fit, and
            // an empty optional for text that is no number.
            got = std::to_string(*modMain::CommandLineNumber(QString::fromStdString(v)));
        } catch (const AppError&) {
            got = "overflow";
        }
        EXPECT_EQ(got, want) << v;
    }
    // "inf" and "nan" cannot be in the compared list, because Python's float accepts them and
    // round then raises an error.
    for (const char* no : {"abc", "", "1,5", "0x10", "1.2.3", "- 1", "inf", "nan"})
        EXPECT_FALSE(modMain::CommandLineNumber(no).has_value()) << no;
}

}  // namespace

namespace {

class Start : public shelltest::ContextTest {};

// The box a start that cannot go on shows (nobody sees the standard error of a program started
// from a desktop launcher): its title and text, once it was closed with OK; and what the start
// wrote on the standard error (less what the offscreen platform says of any window it shows).
struct StartBox {
    QString title, text;
};
// Runs Main and closes the box it shows. The answer has to be arranged before Main is called,
// since a modal box holds Main until it is closed. An empty result means that the program is
// running; a number is its exit status.
std::optional<int> MainAnsweringItsBox(const QStringList& arguments, AppParts parts, StartBox& box, std::string& said) {
    uitest::WhenModal<QMessageBox>([&](QMessageBox* shown) {
        box = {shown->windowTitle(), shown->text()};
        shown->button(QMessageBox::Ok)->click();
    });
    testing::internal::CaptureStderr();
    const std::optional<int> end = modMain::Main(arguments, std::move(parts));
    said = testing::internal::GetCapturedStderr();
    const std::string platform = "This plugin does not support propagateSizeHints()\n";
    // Each pass removes one copy of the platform's line, so the loop ends when none is left and
    // the remainder can be compared exactly.
    for (std::size_t at; (at = said.find(platform)) != std::string::npos;) said.erase(at, platform.size());
    return end;
}

// A regular file stands where a parent folder is needed, so creating the data folder fails
// whatever rights the user has.
TEST_F(Start, AContextThatCannotBeMadeEndsWithStatus1) {
    shelltest::WriteFile(m_home.path() + "/file", "x");
    m_env.Set("XDG_DATA_HOME", (m_home.path() + "/file/data").toStdString());   // no folder can be made there
    StartBox box;
    std::string err;
    EXPECT_EQ(MainAnsweringItsBox({}, Parts(), box, err), std::optional<int>(1));
    // rfind with position 0 tests whether the text begins with the prefix.
    EXPECT_EQ(err.rfind("lossdesk: cannot start: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // The prefix "lossdesk: cannot start: " has 24 characters and the line ends with one newline,
    // so size - 25 leaves the bare reason, which the box must repeat.
    EXPECT_EQ(box.text.toStdString(), "The program cannot start: " + err.substr(24, err.size() - 25));
    EXPECT_EQ(GlobalContext(), nullptr);
}

// Started where its servers are not registered, the program says which registry it read, that
// nothing is registered there, and how to register them: in a box as well as on the standard
// error, in words and never as a bare code.
TEST_F(Start, WithoutItsServersTheBoxSaysWhichRegistryWasReadAndHowToRegisterThem) {
    const QString registry = m_home.path() + "/empty-registry";
    // The folder exists but is empty, so the start fails for want of registered servers and not
    // for want of a registry folder.
    ASSERT_TRUE(QDir().mkpath(registry));
    m_env.Set("OLTS_REGISTRY_DIR", registry.toStdString());
    // Cleared after the variable is set, so that Main looks for its servers in the empty registry
    // and not among classes found earlier.
    com::ResetClassCache();
    StartBox box;
    std::string err;
    const std::optional<int> end = MainAnsweringItsBox({}, Parts(), box, err);
    EXPECT_EQ(end, std::optional<int>(1));
    const QString why = QStringLiteral("no component server is registered in the registry ") + registry + ".\n";
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("The program cannot start: ") + why)) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("Register the servers there with:\n  ") + ProgramFolder() +
                                  QStringLiteral("/regsvr /s ")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("scripts/launch lossdesk, which uses the build's own registry.")))
        << box.text.toStdString();
    EXPECT_FALSE(box.text.contains(QStringLiteral("-2147221164"))) << "a bare code";
    EXPECT_TRUE(box.title.startsWith(QStringLiteral("Error - "))) << box.title.toStdString();
    // Both messages share one text: the box's opening "The program " is cut off, and the error
    // line puts "lossdesk: " before the rest and a newline after it.
    EXPECT_EQ(err, ("lossdesk: " + box.text.mid(QStringLiteral("The program ").size()) + "\n").toStdString());
    EXPECT_EQ(GlobalContext(), nullptr);
}

// No answer to a box is arranged here, so this failure has to end without one: a line on the
// standard error, the entries in the log and status 1.
TEST_F(Start, AMainWindowThatCannotBeShownEndsNonZero) {
    AppParts parts = Parts();
    parts.mainForm = nullptr;   // this build's state: no main window yet
    testing::internal::CaptureStderr();
    EXPECT_EQ(modMain::Main({"/LanguageID:1036", "x.olts"}, std::move(parts)), std::optional<int>(1));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Abnormality application termination."), std::string::npos);
    EXPECT_TRUE(events.Contains("{lossdesk_tests:modMain::Main[Err Source:Lossdesk]}"));
    EXPECT_TRUE(events.Contains("{Abnormality application termination.}"));
    EXPECT_TRUE(events.Contains("{Probably bad command line parameter: /LanguageID:1036 x.olts}"));
    EXPECT_EQ(GlobalContext(), nullptr);
}

// Three calls cover the three cases: no source, a source without a target, and both present. In
// the last the newer source is not copied, so a style sheet already in the report folder is left
// as it is.
TEST_F(Start, TheStyleSheetIsCopiedOnceIntoTheReportFolder) {
    Make();
    const QString target = context->AppConfig->ReportPath() + "/OLTS Report.xsl";
    modMain::EnsureReportStyleSheet(*context);   // none beside the program: nothing happens
    EXPECT_FALSE(QFileInfo::exists(target));
    shelltest::WriteFile(ProgramFolder() + "/OLTS Report.xsl", "<xsl/>");
    modMain::EnsureReportStyleSheet(*context);
    EXPECT_EQ(shelltest::ReadFile(target), "<xsl/>");
    shelltest::WriteFile(ProgramFolder() + "/OLTS Report.xsl", "<newer/>");
    modMain::EnsureReportStyleSheet(*context);   // there already: kept
    EXPECT_EQ(shelltest::ReadFile(target), "<xsl/>");
}

// Main returns as soon as the window is up. The context then stays reachable through
// modMain::Context until Release, which also clears the global pointer.
TEST_F(Start, TheProgramRunsWhileItsWindowIsOpen) {
    EXPECT_EQ(modMain::Main({"/URL:m1"}, Parts()), std::nullopt);
    ASSERT_NE(modMain::Context(), nullptr);
    EXPECT_EQ(GlobalContext(), modMain::Context());
    EXPECT_FALSE(modMain::Context()->Offline);
    EXPECT_TRUE(mainForm->Window()->isVisible());
    modMain::Release();
    EXPECT_EQ(GlobalContext(), nullptr);
}

}  // namespace
