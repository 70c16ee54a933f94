// Start-up, the command line and the shared helpers of the start-up module.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QProgressBar>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "cart_support.h"
#include "app/DebugTrace.h"
#include "com/runtime.h"
#include "common/CHelpSupport.h"
#include "registry/registry.h"
#include "uitest/modal.h"
#include "widgets/PathBox.h"
#include "windows/frmSetup.h"
#include "system/files.h"
#include "system/program.h"
#include "testsupport/planted.h"
#include "testsupport/scoped_env.h"
#include "widgets/CartStatusBar.h"
#include "windows/frmMain.h"

using carttest::Program;

namespace {

struct Switches {
    int appMode = 1;
    int languageId = 1033;
    bool keyboard = false;
    int color = 0;
    int appId = 0;
};

// Start-up options over a folder of the test's own, with scripted answers and no port.
modMain::StartOptions Options(const carttest::TempFolder& root, std::shared_ptr<carttest::ScriptedInteraction> ask) {
    modMain::StartOptions options;
    options.interaction = std::move(ask);
    options.platform = carttest::TestPlatform(root);
    options.ports = CComPorts();
    options.programPath = root.Q() + "/bin/cablecart";
    return options;
}

Switches Parsed(const QStringList& arguments) {
    Program program({.arguments = arguments});
    const CSettings& s = *modMain::g_oSettings;
    return {s.AppMode, s.LanguageID, s.UseVirtualKbd, s.ColorTheme, s.AppID};
}

}  // namespace

TEST(CommandLine, EachArgumentIsTokenisedOnItsOwn) {
    struct Case {
        const char* name;
        QStringList arguments;
        Switches expected;
    };
    const Case cases[] = {
        {"LanguageNumber", {"/LanguageID:3"}, {.languageId = 3}},
        {"LanguageNotANumberLeavesThePlatforms", {"/LanguageID:abc"}, {}},
        {"HalvesGoToTheEvenNumber", {"/LANGUAGEID:2.5"}, {.languageId = 2}},
        {"HalvesGoToTheEvenNumberUp", {"/languageid:3.5"}, {.languageId = 4}},
        {"SimpleModeInAnyCase", {"/appmode:SIMPLE"}, {.appMode = 2}},
        {"OtherModeIsNormal", {"/APPMODE:expert"}, {}},
        {"EmptyModeIsNormal", {"/APPMODE:"}, {}},
        {"QuotedValueLosesItsQuotes", {"/APPMODE:\"simple\""}, {.appMode = 2}},
        {"KeyboardTrue", {"/VKEY:true"}, {.keyboard = true}},
        {"KeyboardOneIsOff", {"/VKEY:1"}, {}},
        {"ColourNotANumberIsZero", {"/COLOR:abc"}, {}},
        {"ColourNumber", {"/COLOR:7"}, {.color = 7}},
        {"ApplicationId", {"/RUNAPPID:12"}, {.appId = 12}},
        {"BlankAfterTheColonSplitsTheSwitch", {"/APPMODE: simple"}, {}},
        {"TextBeforeTheFirstSeparatorIsIgnored", {"file.txt /APPMODE:simple"}, {.appMode = 2}},
        {"SingleCharacterKeyMatchesNothing", {"/A:simple"}, {}},
        {"TwoSwitchesInOneArgument", {"/APPMODE:simple /VKEY:TRUE"}, {.appMode = 2, .keyboard = true}},
        {"AQuotedBlankStaysInTheValue", {"/APPMODE:\"sim ple\""}, {}},
        // Arguments are never joined: a path is an argument of its own and sets nothing.
        {"APathBeforeASwitch", {"/home/u/a b.olts", "/LanguageID:3"}, {.languageId = 3}},
        {"APathAfterASwitch", {"/LanguageID:3", "/home/u/file.olts"}, {.languageId = 3}},
        {"AValueAcrossTwoArgumentsIsNotJoined", {"/APPMODE:", "simple"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Switches got = Parsed(c.arguments);
        EXPECT_EQ(got.appMode, c.expected.appMode);
        EXPECT_EQ(got.languageId, c.expected.languageId);
        EXPECT_EQ(got.keyboard, c.expected.keyboard);
        EXPECT_EQ(got.color, c.expected.color);
        EXPECT_EQ(got.appId, c.expected.appId);
    }
}

TEST(FormatMessageText, FillsPlaceholdersInOrderOverTheWholeText) {
    Program program;   // no language files: the translator gives the texts back
    struct Case {
        const char* name;
        QString text;
        QVariantList args;
        QString expected;
    };
    const Case cases[] = {
        {"LineBreaksAndArguments", "a%nl%b %1% %2%", {3, 5}, "a\nb 3 5"},
        {"NoArgumentsLeaveThePlaceholders", "x %1% %2%", {}, "x %1% %2%"},
        {"PlaceholdersWithoutArgumentStay", "%1% %3%", {"a"}, "a %3%"},
        {"ALaterPlaceholderInsideAnArgumentIsFilled", "%1% %2%", {"x%2%", "y"}, "xy y"},
        {"ALineBreakInsideAnArgumentStays", "%1%", {"a%nl%b"}, "a%nl%b"},
        {"AnyCase", "a%NL%b%Nl%", {}, "a\nb\n"},
        {"EveryOccurrence", "%1%-%1%", {7}, "7-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modMain::FormatMessageText(c.text, c.args), c.expected);
    }
}

TEST(Progress, ShowsStepsAndHidesAtTheMaximum) {
    Program program;
    frmMain window;
    QProgressBar* bar = window.pbarProgress;
    StatusPanel* panel = window.sbarStatus->Panel("progress");
    window.show();
    modMain::ShowProgress(0, 3);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(panel->Visible());
    EXPECT_TRUE(bar->isHidden()) << "the bar shows with its first value";
    modMain::SetProgress(-1);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_FALSE(bar->isHidden());
    modMain::SetProgress(-1);
    EXPECT_EQ(bar->value(), 2);
    modMain::SetProgress(-1);   // reaches the maximum: hidden, the value not set
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(panel->Visible());
    EXPECT_EQ(bar->value(), 2);
    modMain::SetProgress(1);   // shown again by a value
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(panel->Visible());
    modMain::SetProgress(7);
    EXPECT_TRUE(bar->isHidden());
}

TEST(StartUp, FoldersComeFromThePlatformAndTheStoredSettings) {
    carttest::TempFolder root;
    {
        // The platform's data folder gets the sub-folder OLTS, made; the source follows.
        Program program({.platform = carttest::TestPlatform(root)});
        const QString dest = root.Q() + "/data/OLTS";
        EXPECT_EQ(modMain::g_oSettings->DestPath(), dest);
        EXPECT_TRUE(QFileInfo(dest).isDir());
        EXPECT_EQ(modMain::g_oSettings->SourcePath(), dest);
    }
    {
        // Without a data folder both start empty.
        modMain::PlatformValues none = carttest::TestPlatform(root);
        none.dataFolder = root.Q() + "/missing";
        Program program({.platform = none});
        EXPECT_EQ(modMain::g_oSettings->DestPath(), QString());
        EXPECT_EQ(modMain::g_oSettings->SourcePath(), QString());
    }
}

// The default folder under a data folder that names a shared place is used only when it is the
// user's own: another user's OLTS folder there (or a group member's in a group's sticky folder),
// or one that others may write, is not the destination, nor is a name where no folder can be
// made (a file, a link loop); nothing is made in another user's folder; and the program says why
// in words.
TEST(StartUp, ADefaultFolderThatIsNotTheUsersOwnIsNotUsed) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    carttest::TempFolder root;
    testsupport::PlantedFolder planted(root.Path().string(), ".olts", "root's private bytes");
    const uid_t them = testsupport::PlanterUid();
    const QString shared = QString::fromStdString(planted.SharedFolder());
    const QString group = root.Q() + "/group";
    for (const QString& base : {shared, group}) {
        ASSERT_TRUE(QDir().mkpath(base + "/OLTS"));
        ASSERT_EQ(::chown(QFile::encodeName(base + "/OLTS").constData(), them, testsupport::PlanterGroup()), 0);
    }
    ASSERT_TRUE(QDir().mkpath(root.Q() + "/open/OLTS"));
    ASSERT_EQ(::chmod(QFile::encodeName(root.Q() + "/open/OLTS").constData(), 0777), 0);
    ::chmod(QFile::encodeName(root.Q() + "/open").constData(), 0755);
    // Names the folder cannot be made at: a file there, a link that leads to itself.
    ASSERT_TRUE(QDir().mkpath(root.Q() + "/file") && QDir().mkpath(root.Q() + "/loop"));
    std::ofstream(QFile::encodeName(root.Q() + "/file/OLTS").toStdString()) << "a file";
    ASSERT_EQ(::symlink("OLTS", QFile::encodeName(root.Q() + "/loop/OLTS").constData()), 0);
    const std::string before = planted.Fingerprint();
    const struct {
        QString data;
        QString why;
    } cases[] = {
        {shared, QStringLiteral("it belongs to another user (uid %1)").arg(them)},
        {group, QStringLiteral("it belongs to another user (uid %1)").arg(them)},
        {root.Q() + "/open", QStringLiteral("its group or others may write it")},
        {shared + "/theirs", QStringLiteral("the folder %1 above it belongs to another user").arg(shared + "/theirs")},
        {root.Q() + "/file", QString::fromStdString(sys::FileErrorText(ENOTDIR))},
        {root.Q() + "/loop", QString::fromStdString(sys::FileErrorText(ELOOP))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        modMain::PlatformValues platform = carttest::TestPlatform(root);
        platform.dataFolder = c.data;
        Program program({.platform = platform});
        EXPECT_EQ(modMain::g_oSettings->DestPath(), QString());
        EXPECT_EQ(modMain::g_oSettings->SourcePath(), QString());
        EXPECT_TRUE(modMain::App.FolderRefusal.startsWith(
            QStringLiteral("The folder %1 is not used: %2").arg(c.data + "/OLTS", c.why)))
            << modMain::App.FolderRefusal.toStdString();
    }
    EXPECT_EQ(planted.Fingerprint(), before);
    EXPECT_FALSE(QFileInfo::exists(shared + "/theirs/OLTS"));
    // The user's own default folder: used, and nothing said.
    Program program({.platform = carttest::TestPlatform(root)});
    EXPECT_EQ(modMain::g_oSettings->DestPath(), root.Q() + "/data/OLTS");
    EXPECT_EQ(modMain::App.FolderRefusal, QString());
}

// Stored folders that do not exist now (a drive not plugged in) are kept: the main window and the
// settings dialog show them with a word that they are not there, and OK without a change stores
// them as they were. An empty stored destination takes the default, made at start.
TEST(StartUp, AStoredFolderThatIsMissingIsKeptAndAnEmptyOneTakesTheDefault) {
    carttest::TempFolder root;
    carttest::ClearStoredSettings();
    const std::string missingDest = root.Path().string() + "/unplugged/OLTS";
    const std::string missingSource = root.Path().string() + "/unplugged/results";
    carttest::StoreText("DestPath", missingDest);
    carttest::StoreText("SourcePath", missingSource);
    auto ask = std::make_shared<carttest::ScriptedInteraction>();
    modMain::StartOptions options = Options(root, ask);
    modMain::InitializeApplication(options);
    EXPECT_EQ(modMain::g_oSettings->DestPath().toStdString(), missingDest);
    EXPECT_EQ(modMain::g_oSettings->SourcePath().toStdString(), missingSource);
    {
        frmMain window;
        window.show();
        for (PathBox* box : {window.txtDestFolder, window.txtSourceFolder}) {
            EXPECT_TRUE(box->ShowsMissingNote());
            EXPECT_TRUE(box->DisplayedText().endsWith(" (not found)")) << box->DisplayedText().toStdString();
        }
        EXPECT_EQ(window.txtDestFolder->Text().toStdString(), missingDest);
        carttest::SaveScreenPicture("missing-folders-main");
        bool shown = false;
        uitest::WhenModal<frmSetup>([&](frmSetup* setup) {
            shown = true;
            EXPECT_EQ(setup->txtDestPath->Text().toStdString(), missingDest);
            EXPECT_EQ(setup->txtSourcePath->Text().toStdString(), missingSource);
            EXPECT_TRUE(setup->txtDestPath->ShowsMissingNote());
            carttest::SaveScreenPicture("missing-folders-setup");
            setup->cmdOK->click();
        });
        window.cmdSetup->click();
        EXPECT_TRUE(shown);
        EXPECT_EQ(window.txtDestFolder->Text().toStdString(), missingDest);
    }
    reg::Key key;
    ASSERT_EQ(reg::Key::Open(reg::Root::CurrentUser, CSettings::kRegistryKey, key), reg::Ok);
    std::string stored;
    ASSERT_EQ(key.GetString("DestPath", stored), reg::Ok);
    EXPECT_EQ(stored, missingDest) << "OK stores the folder as it was";
    ASSERT_EQ(key.GetString("SourcePath", stored), reg::Ok);
    EXPECT_EQ(stored, missingSource);
    modMain::TerminateApplication();

    // The drive is back: the folder is used, without the word.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(missingDest)));
    modMain::InitializeApplication(options);
    {
        frmMain window;
        EXPECT_EQ(window.txtDestFolder->Text().toStdString(), missingDest);
        EXPECT_FALSE(window.txtDestFolder->ShowsMissingNote());
    }
    modMain::TerminateApplication();

    // Empty stored folders take the defaults: the platform's data folder with OLTS, made.
    carttest::StoreText("DestPath", "");
    carttest::StoreText("SourcePath", "");
    modMain::InitializeApplication(options);
    const QString dest = root.Q() + "/data/OLTS";
    EXPECT_EQ(modMain::g_oSettings->DestPath(), dest);
    EXPECT_TRUE(QFileInfo(dest).isDir());
    EXPECT_EQ(modMain::g_oSettings->SourcePath(), dest);
    modMain::TerminateApplication();
    carttest::ClearStoredSettings();
}

// A start without any serial port (the adapter unplugged) uses no port for its session and says
// so in words; the user's port stays stored through the start and the settings dialog's OK, and
// the next start with the adapter back uses it.
TEST(StartUp, ASessionWithoutAPortKeepsTheStoredOne) {
    carttest::TempFolder root;
    carttest::ClearStoredSettings();
    carttest::StoreNumber("ComPort", 5);
    const auto stored = [] {
        std::uint32_t port = 0;
        reg::Key key;
        EXPECT_EQ(reg::Key::Open(reg::Root::CurrentUser, CSettings::kRegistryKey, key), reg::Ok);
        EXPECT_EQ(key.GetDword("ComPort", port), reg::Ok);
        return port;
    };
    auto ask = std::make_shared<carttest::ScriptedInteraction>();
    modMain::StartOptions options = Options(root, ask);   // no port at all
    modMain::App = modMain::Application();
    ASSERT_TRUE(modMain::Main(options));
    frmMain& window = *modMain::g_frmMain;
    EXPECT_EQ(modMain::g_oSettings->ComPort(), 0);
    EXPECT_EQ(stored(), 5u) << "the start wrote its settings without the port";
    const StatusPanel* panel = window.sbarStatus->Panel("connection");
    EXPECT_EQ(panel->Text().toStdString(), "No serial port");
    EXPECT_EQ(panel->PictureKey(), "connectionerror");
    EXPECT_EQ(panel->toolTip().toStdString(), "No serial port was found when the program started.");
    window.cmdConnect->click();
    ASSERT_EQ(ask->messages.size(), 1u);
    EXPECT_EQ(ask->messages[0].text.toStdString(),
              "No serial port was found when the program started.\n\nConnect the serial adapter of the HLT-640 "
              "module and start the program again.");
    EXPECT_EQ(ask->messages[0].style, msgbox::kInformation);
    EXPECT_FALSE(window.IsConnecting());
    bool shown = false;
    uitest::WhenModal<frmSetup>([&](frmSetup* setup) {
        shown = true;
        EXPECT_EQ(setup->cboComPort->count(), 0);
        setup->cmdOK->click();
    });
    window.cmdSetup->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(stored(), 5u) << "OK without a port to choose keeps the stored one";
    modMain::TerminateApplication();

    options.ports = carttest::Ports({"COM3", "COM5"});
    modMain::App = modMain::Application();
    ASSERT_TRUE(modMain::Main(options));
    EXPECT_EQ(modMain::g_oSettings->ComPort(), 5);
    EXPECT_EQ(modMain::g_frmMain->sbarStatus->Panel("connection")->Text().toStdString(), "COM5,115200");
    modMain::TerminateApplication();
    carttest::ClearStoredSettings();
}

// The platform's folders in a shared folder (open to all, sticky, as /tmp) where another user put
// links to root's private folder: the program, run as root, never follows them to judge a folder
// or a language file, and never makes its data folder through them.
TEST(StartUp, AnotherUsersLinksToTheFoldersAreNotFollowed) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    carttest::TempFolder root;
    testsupport::PlantedFolder planted(root.Path().string(), ".txt", "root's private bytes");
    const std::string shared = planted.SharedFolder();
    // Root's private folder holds language files of its own, which a link of theirs names.
    const std::string secret = planted.PrivateFolder();
    for (const char* name : {"/cablecart.language", "/cablecart.dictionary"})
        std::filesystem::copy_file(planted.SecretFile(), secret + name);
    const QString dataLink = QString::fromStdString(planted.TheirLink("data", secret));
    planted.TheirLink("OLTS", secret);
    planted.TheirLink("cablecart.language", secret + "/cablecart.language");
    planted.TheirLink("cablecart.dictionary", secret + "/cablecart.dictionary");
    const auto privateNames = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(secret)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = privateNames();

    // The data folder their link: no destination, nothing made in root's folder.
    modMain::PlatformValues platform = carttest::TestPlatform(root);
    platform.dataFolder = dataLink;
    platform.languageFolder = QString::fromStdString(shared);
    {
        Program program({.platform = platform});
        EXPECT_EQ(modMain::g_oSettings->DestPath().toStdString(), "");
        EXPECT_FALSE(modMain::g_sLanguageFile.startsWith(QString::fromStdString(shared)))
            << modMain::g_sLanguageFile.toStdString();
        EXPECT_FALSE(modMain::g_sDictionaryFile.startsWith(QString::fromStdString(shared)));
    }
    // The shared folder itself as the data folder: its "OLTS" is their link, not a folder of ours,
    // so there is no destination and the start says why.
    platform.dataFolder = QString::fromStdString(shared);
    {
        Program program({.platform = platform});
        EXPECT_EQ(modMain::g_oSettings->DestPath().toStdString(), "") << "their link taken for the folder";
        EXPECT_TRUE(modMain::App.FolderRefusal.startsWith(QStringLiteral("The folder %1/OLTS is not used: ").arg(QString::fromStdString(shared))))
            << modMain::App.FolderRefusal.toStdString();
    }
    EXPECT_EQ(privateNames(), before) << "a folder made in root's private folder";
}

TEST(StartUp, TheTitleAndTheHelpFile) {
    carttest::TempFolder root;
    auto ask = std::make_shared<carttest::ScriptedInteraction>();
    modMain::StartOptions options = Options(root, ask);
    for (const auto& [arguments, title] : {std::pair{QStringList{}, QString("HLT-640 Data Converter")},
                                           std::pair{QStringList{"/APPMODE:simple"}, QString("HLT-640 Data Transfer")}}) {
        modMain::App = modMain::Application();
        options.arguments = arguments;
        ASSERT_TRUE(modMain::Main(options));
        EXPECT_EQ(modMain::App.Title, title);
        EXPECT_EQ(modMain::g_frmMain->windowTitle(), title);
        const CHelpSupport& help = *modMain::g_oSettings->HelpSupport;
        EXPECT_EQ(help.HelpFileExtension, "html");
        EXPECT_EQ(help.HelpBaseFileName(), "Help HLT-640 Data Converter");
        EXPECT_TRUE(modMain::App.HelpFile.endsWith("Help HLT-640 Data Converter.html")) << modMain::App.HelpFile.toStdString();
        modMain::TerminateApplication();
    }
    EXPECT_TRUE(ask->messages.empty());
}

// A translator that cannot be created, its server not registered in this registry: the start
// ends with a box that says which registry was read, that nothing is registered there and how to
// register the servers (never a bare code), and the same on the standard error.
TEST(StartUp, AFailureIsShownAndEndsTheStart) {
    carttest::TempFolder root;
    auto ask = std::make_shared<carttest::ScriptedInteraction>();
    modMain::StartOptions options = Options(root, ask);
    const QByteArray saved = qgetenv("OLTS_REGISTRY_DIR");
    carttest::TempFolder empty;
    qputenv("OLTS_REGISTRY_DIR", empty.Q().toUtf8());
    com::ResetClassCache();
    modMain::App = modMain::Application();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(modMain::Main(options));
    const std::string err = testing::internal::GetCapturedStderr();
    qputenv("OLTS_REGISTRY_DIR", saved);
    com::ResetClassCache();
    ASSERT_EQ(ask->messages.size(), 1u);
    const QString text = ask->messages[0].text;
    EXPECT_TRUE(text.startsWith("The program cannot start: no component server is registered in the registry " +
                                empty.Q() + ".\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Register the servers there with:\n  " + root.Q() + "/bin/regsvr /s ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("scripts/launch cablecart, which uses the build's own registry.")) << text.toStdString();
    EXPECT_FALSE(text.contains("-2147221164")) << "a bare code";
    EXPECT_EQ(err, ("cablecart: " + text.mid(QStringLiteral("The program ").size()) + "\n").toStdString());
    EXPECT_EQ(ask->messages[0].style, msgbox::kCritical);
    EXPECT_EQ(ask->messages[0].title, "Error - HLT-640 Data Transfer");
    modMain::TerminateApplication();
}

TEST(Helpers, ButtonWidths) {
    Program program;
    QWidget container;
    const double empty = modMain::GetTextWidth(&container, nullptr, QString(), 0);
    EXPECT_DOUBLE_EQ(empty, 18.0);
    EXPECT_DOUBLE_EQ(modMain::GetTextWidth(&container, nullptr, QString(), 40), 40.0);
    // From the rightmost button leftwards: each keeps its right edge, the gaps stay.
    QWidget a(&container), b(&container);
    a.setGeometry(300, 0, 60, 20);   // rightmost
    b.setGeometry(230, 0, 60, 20);
    modMain::WidenControls(100, true, {&a, &b});
    EXPECT_EQ(a.geometry(), QRect(260, 0, 100, 20));
    EXPECT_EQ(b.geometry(), QRect(150, 0, 100, 20));
    EXPECT_EQ(a.x() - b.geometry().right(), 300 - 289) << "the gap between them stays";
    QWidget wide(&container);
    wide.setGeometry(0, 0, 120, 20);
    modMain::WidenControls(100, false, {&wide});
    EXPECT_EQ(wide.geometry(), QRect(0, 0, 120, 20)) << "a wider control is left alone";
}

TEST(Helpers, TheTraceGoesToStandardErrorWhenSwitchedOn) {
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        bool written;
    };
    const Case cases[] = {
        {"Unset", std::nullopt, false}, {"Empty", "", false}, {"Zero", "0", false},
        {"One", "1", true},             {"AnyOtherText", "yes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedEnv env;
        env.Set("OLTS_ERROR_TRACE", c.variable);
        testing::internal::CaptureStderr();
        modMain::DebugTrace(QStringLiteral("ExportCableToFile: Convert Begin \u00e9"));
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, c.written ? sys::ProgramBaseName() + "\nExportCableToFile: Convert Begin \u00e9\n" : "");
    }
}

TEST(Helpers, TheUserGuideOrItsMissingFile) {
    Program program;
    // Help set up as at start-up, over folders without a user guide (the build's share folder,
    // which help also searches, has the shipped one).
    std::unique_ptr<CHelpSupport>& help = modMain::g_oSettings->HelpSupport;
    help = std::make_unique<CHelpSupport>(
        CHelpSupport::Folders{program.Root().Sub("shared"), program.Root().Sub("program")});
    help->SetHelpPath(program.Root().Sub("help"));
    help->HelpFileExtension = "html";
    help->SetHelpBaseFileName("Help HLT-640 Data Converter");
    modMain::ShowUserGuide(1000);
    ASSERT_EQ(program.Ask().messages.size(), 1u);
    const carttest::Shown& shown = program.Ask().messages[0];
    EXPECT_TRUE(shown.text.startsWith("The User Guide file cannot be found.\n\nFilename: \"")) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.endsWith("Help HLT-640 Data Converter.html\""));
    EXPECT_EQ(shown.style, msgbox::kInformation);
    EXPECT_EQ(shown.title, modMain::g_sErrorCaption + modMain::App.Title);
}
