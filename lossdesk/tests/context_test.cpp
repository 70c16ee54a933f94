// The application context: its initialisation from the platform and the language files, the
// title, the main window's hooks and events, the stub and the battery, and the shut-down.

#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QSessionManager>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <unistd.h>

#include "CAppConfig.h"
#include "CLog.h"
#include "ModGlobal.h"
#include "appstub/app_stub.h"
#include "battery/battery.h"
#include "common/CHelpSupport.h"
#include "common/CTranslator.h"
#include "ui/help_viewer.h"
#include "shell_fixtures.h"
#include "uitest/modal.h"

namespace {

using shelltest::ContextTest;
using shelltest::WriteFile;

// A context goes through three stages in a fixed order: Make creates it, InitializeContext reads
// the platform and the language files, and InitializeApplication makes and shows the main window.
// The helpers stop after the second or third stage, so a test can look at either state.
class Context : public ContextTest {
protected:
    // Dictionary rows with two empty leading fields translate a text wherever it is used; the
    // frmMain row belongs to one control. The "%1%" row is a pattern around the offline title.
    // Language 1031 is absent, which a later test depends on. The flags leave out one file at a
    // time.
    void WriteLanguageFiles(const QString& folder, bool language = true, bool dictionary = true) {
        if (language) WriteFile(folder + "/lossdesk_test_program.language", "OLTS-LANGUAGE 1\n1033\tEnglish\n1036\tFrancais\n");
        if (dictionary)
            WriteFile(folder + "/lossdesk_test_program.dictionary",
                      "OLTS-DICTIONARY 1\n"
                      "\t\tError - \t1036=Erreur - \n"
                      "\t\tHLT-640 Result Viewer\t1036=Visionneuse HLT-640\n"
                      "\t\t%1%\t1036=%1% (hors ligne)\n"
                      "\t\tInitializing...\t1036=Initialisation...\n"
                      "\t\tRemote (Lock)\t1036=Distant (verrou)\n"
                      "\t\t (Untitled)*\t1036= (Sans titre)*\n"
                      "frmMain\tlblQUORVEL\t\t1036=QUORVEL (fr)\n");
    }
    void Initialize(const QStringList& commandLine = {}) {
        Make(commandLine);
        context->InitializeContext();
    }
    void Start(const QStringList& commandLine = {}) {
        Initialize(commandLine);
        context->InitializeApplication();
    }
    // Usable after Start only, since the first two stages make no window.
    QWidget* Window() const { return mainForm->Window(); }
    // The global pointer is cleared first, so nothing can reach the context through it while it is
    // being destroyed.
    void Release() {
        SetGlobalContext(nullptr);
        context.reset();
    }
};

// Creation alone already provides the log, the configuration, the translator, the instrument and
// the results, but no battery. The count is asserted first because the third entry is read by
// index.
TEST_F(Context, CreationLogsFirstAndMakesItsParts) {
    Make();
    const auto texts = events.Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[2], "  Starting Application");
    EXPECT_NE(context->AppConfig, nullptr);
    EXPECT_NE(context->Translator, nullptr);
    EXPECT_NE(context->Instrument, nullptr);
    EXPECT_NE(context->AppResults, nullptr);
    EXPECT_EQ(context->Battery, nullptr);
    EXPECT_EQ(context->ColorTheme, -1);
    EXPECT_TRUE(context->UseVirtualKbd);
    EXPECT_TRUE(QFileInfo(ConfigFolder()).isDir());
}

// Missing language files do not stop the start: the log names both files, and the texts stay in
// English. The keyboard flag shows the stages at work: it is true at creation, then
// InitializeContext replaces it with the platform's value, as no switch was given.
TEST_F(Context, WithoutLanguageFilesTextsStayAsTheyAre) {
    Initialize();
    EXPECT_TRUE(events.Contains("Application language file not found <" + (ProgramFolder() + "/lossdesk_test_program.language>.").toStdString()));
    EXPECT_TRUE(events.Contains("Application dictionary file not found <"));
    EXPECT_TRUE(events.Contains("Translation not initialized."));
    EXPECT_EQ(ModGlobal::TranslateText("Error - "), "Error - ");
    EXPECT_EQ(context->AppTitle, "HLT-640 Result Viewer");
    EXPECT_FALSE(context->UseVirtualKbd);   // the platform's flag, the creation default gone
    EXPECT_EQ(context->VirtKbdLayout, 0);
    EXPECT_TRUE(context->ConfirmDeleteFiber);
    EXPECT_EQ(context->ReportLanguage, "en");
    EXPECT_EQ(context->DataPath, context->AppConfig->DataPath());
    EXPECT_EQ(context->HelpSupport->HelpFileExtension, "html");
    EXPECT_EQ(context->HelpSupport->HelpBaseFileName(), "Help HLT-640 Result Viewer");
}

// The title is translated in two steps: the name becomes "Visionneuse HLT-640", and offline the
// translated pattern "%1% (hors ligne)" is put around it. A text without a dictionary row, such as
// "Invld", keeps its program value.
TEST_F(Context, LanguageFilesBesideTheProgramAreUsed) {
    WriteLanguageFiles(ProgramFolder());
    Initialize({"/LanguageID:1036", "/VKEY:true", "/COLOR:4"});
    EXPECT_EQ(ModGlobal::Texts().ErrorTitlePrefix, "Erreur - ");
    EXPECT_EQ(ModGlobal::Texts().InvalidValueText, "Invld");
    EXPECT_EQ(context->AppTitle, "Visionneuse HLT-640 (hors ligne)");   // offline: "%1%" translated
    EXPECT_EQ(context->Translator->InitializationLamnguageId(), 1036);
    EXPECT_TRUE(context->UseVirtualKbd);   // the switch wins over the platform
    EXPECT_EQ(context->ColorTheme, 4);     // the platform's theme 0 keeps the command line's
    EXPECT_EQ(context->ReportLanguage, "fr");
    EXPECT_FALSE(events.Contains("Translation not initialized."));
    ModGlobal::Texts() = ModGlobal::ProgramTexts();
}

// The language files beside the program are another user's links in a shared folder (open to all,
// sticky, as /tmp) to root's own: not followed to judge them, so they are missing.
TEST_F(Context, AnotherUsersLinksAreNoLanguageFiles) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    const testsupport::PlantedFolder planted = Planted(".txt");
    const QString root = QString::fromStdString(planted.PrivateFolder());
    const QString shared = QString::fromStdString(planted.SharedFolder());
    // The linked files are complete and would load if they lay beside the program, so it is the
    // links alone that make them count as missing.
    WriteLanguageFiles(root);
    for (const char* name : {"lossdesk_test_program.language", "lossdesk_test_program.dictionary"})
        planted.TheirLink(name, planted.PrivateFolder() + "/" + name);
    AppParts parts = Parts();
    parts.programFolder = shared;
    Make({"/LanguageID:1036"}, std::move(parts));
    context->InitializeContext();
    EXPECT_TRUE(events.Contains("Application language file not found <" + (shared + "/lossdesk_test_program.language>.").toStdString()));
    EXPECT_TRUE(events.Contains("Translation not initialized."));
    EXPECT_EQ(ModGlobal::Texts().ErrorTitlePrefix, "Error - ");
}

// The translator needs both files. With one missing it is not initialised at all, which is why its
// language is 0 and not the 1036 that was asked for.
TEST_F(Context, ADictionaryMissingAloneLeavesTheTranslatorAlone) {
    WriteLanguageFiles(ProgramFolder(), true, false);
    Initialize({"/LanguageID:1036"});
    EXPECT_FALSE(events.Contains("Application language file not found"));
    EXPECT_TRUE(events.Contains("Application dictionary file not found <" + (ProgramFolder() + "/lossdesk_test_program.dictionary>.").toStdString()));
    EXPECT_TRUE(events.Contains("Translation not initialized."));
    EXPECT_EQ(context->Translator->InitializationLamnguageId(), 0);   // never initialised
}

// Here both files are present, but 1031 is not among their languages. That is a fallback to the
// original texts, logged differently from missing files.
TEST_F(Context, ALanguageTheFilesLackGivesTheDefaultTranslation) {
    WriteLanguageFiles(ProgramFolder());
    Initialize({"/LanguageID:1031"});
    EXPECT_TRUE(events.Contains("Using default translation."));
    EXPECT_EQ(context->AppTitle, "HLT-640 Result Viewer");
    ModGlobal::Texts() = ModGlobal::ProgramTexts();
}

// The language switch wins over LANG: 2052 gives "zh-cn" under en_US. An unknown number such as
// 9999 gives an empty report language and does not fall back to the locale. Chinese keeps its
// region, while pt_BR is shortened to "pt".
TEST_F(Context, ReportLanguageFromTheLocale) {
    const struct {
        QStringList commandLine;
        const char* lang;
        const char* report;
    } cases[] = {{{}, "zh_TW.UTF-8", "zh-tw"}, {{"/LanguageID:2052"}, "en_US", "zh-cn"}, {{}, "pt_BR", "pt"},
                 {{"/LanguageID:9999"}, "en_US", ""}};
    for (const auto& c : cases) {
        // Set before the context is made, because creation already takes the language from LANG.
        m_env.Set("LANG", c.lang);
        Initialize(c.commandLine);
        EXPECT_EQ(context->ReportLanguage, c.report) << c.lang;
        Release();
    }
}

TEST_F(Context, TheStatusBarTheBatteryAndTheWindow) {
    // A small copy of the layout in which Linux reports power supplies: a folder per battery with
    // a type and a capacity file. The test can then change the charge by writing a file.
    QTemporaryDir power;
    QDir().mkpath(power.filePath("BAT0"));
    WriteFile(power.filePath("BAT0/type"), "Battery\n");
    WriteFile(power.filePath("BAT0/capacity"), "64\n");
    AppParts parts = Parts();
    parts.battery = [&] { return battery::Battery::Create(power.path(), 0); };
    for (const bool offline : {true, false}) {
        Make(offline ? QStringList() : QStringList{"/URL:module1"}, Parts());
        Release();
        AppParts p = Parts();
        // Copied and not moved, because the factory is needed again in the second round.
        p.battery = parts.battery;
        Make(offline ? QStringList() : QStringList{"/URL:module1"}, std::move(p));
        context->InitializeContext();
        context->InitializeApplication();
        ui::StatusBar* bar = mainForm->StatusBar();
        EXPECT_EQ(bar->StateText(), "Initializing...");
        EXPECT_EQ(bar->ModeText(), offline ? "" : "Local");
        EXPECT_EQ(bar->BatteryVisible(), !offline);
        if (!offline) {
            EXPECT_EQ(bar->BatteryCapacity(), 64);
        }
        EXPECT_TRUE(mainForm->CommandBar()->ShowHelp());
        EXPECT_EQ(mainForm->loads, 1);
        EXPECT_EQ(mainForm->initializeMains, 1);
        EXPECT_FALSE(mainForm->controlStateEnabled);
        EXPECT_TRUE(Window()->isVisible());
        EXPECT_EQ(context->AppStub(), nullptr);   // no application identifier, no stub
        // The battery's events reach the status bar, shown or not.
        WriteFile(power.filePath("BAT0/capacity"), "63\n");
        // Polling by hand makes the change arrive at once. The capacity is checked in both rounds,
        // so the bar has to take the value even while its battery display is hidden offline.
        context->Battery->Poll();
        EXPECT_EQ(bar->BatteryCapacity(), 63);
        // The charge goes back to 64, the value the online round expects at its start.
        WriteFile(power.filePath("BAT0/capacity"), "64\n");
        Release();
    }
}

// The title is built from the translated program name, the file name without its folder, or the
// untitled text when there is no file, and "*" while there are changes. Every setter call
// refreshes the window, even with an unchanged value: four calls, hence updates + 4.
TEST_F(Context, TheWindowTitleFollowsTheDocument) {
    WriteLanguageFiles(ProgramFolder());
    Start({"/URL:m1", "/LanguageID:1036"});   // online: the title is the translated title itself
    EXPECT_EQ(Window()->windowTitle(), "Visionneuse HLT-640");
    const int updates = mainForm->controlUpdates;
    context->SetWorkFileModified(true);
    EXPECT_EQ(Window()->windowTitle(), "Visionneuse HLT-640 (Sans titre)*");
    // Assigned directly; the SetWorkFileModified call that follows brings the title up to date.
    context->WorkFile = "/data/cables/North Link.olts";
    context->SetWorkFileModified(true);   // the same value still refreshes
    EXPECT_EQ(Window()->windowTitle(), "Visionneuse HLT-640 (North Link.olts)*");
    context->SetWorkFileModified(false);
    EXPECT_EQ(Window()->windowTitle(), "Visionneuse HLT-640 (North Link.olts)");
    context->SetWorkFileGeneratedName(true);
    EXPECT_EQ(mainForm->controlUpdates, updates + 4);
    ModGlobal::Texts() = ModGlobal::ProgramTexts();
}

// On an 800 x 600 screen the window fills the screen, and that size is also its minimum, so
// resizing to 500 x 400 has no effect. At 1024 x 768 it keeps its own 900 x 700. The screen size
// is set before Start, which places the window.
TEST_F(Context, PlaceAndMinimumSizeByTheScreen) {
    screen = QSize(800, 600);
    Start();
    EXPECT_EQ(Window()->pos(), QPoint(0, 0));
    EXPECT_EQ(Window()->size(), QSize(800, 600));
    EXPECT_EQ(Window()->minimumSize(), QSize(800, 600));
    Window()->resize(500, 400);
    EXPECT_EQ(Window()->size(), QSize(800, 600));   // not below the minimum
    Release();
    screen = QSize(1024, 768);
    Start();
    EXPECT_EQ(Window()->size(), QSize(900, 700));   // its own size
}

TEST_F(Context, DroppedFilesOpenTheFirstOnly) {
    Start();
    // The drag and drop events hold just a pointer to this data, so it has to outlive them.
    QMimeData three;
    three.setUrls({QUrl::fromLocalFile("/data/a.olts"), QUrl::fromLocalFile("/data/b.olts"), QUrl::fromLocalFile("/data/c.olts")});
    // A drag enters the window, then drops on it.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &drop);
    EXPECT_EQ(mainForm->opened, QStringList({"/data/a.olts"}));
    // An empty list of files must open nothing, so the count stays at the 1 from the first drop.
    QMimeData none;
    none.setUrls({});
    QDragEnterEvent enterEmpty(QPoint(10, 10), Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &enterEmpty);
    QDropEvent empty(QPointF(10, 10), Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &empty);
    EXPECT_EQ(mainForm->opened.size(), 1);
    EXPECT_TRUE(Window()->acceptDrops());
}

// Closing first asks the main form, passing the reason as a number: 0 for the close box, or the
// value of the window's UnloadMode property. A refusal ends the matter there, before any part of
// the context is taken down. The modes add up over both attempts.
TEST_F(Context, AWindowThatMayNotCloseStays) {
    Start();
    mainForm->mayClose = false;
    EXPECT_FALSE(Window()->close());
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(mainForm->modes, std::vector<int>({0}));   // the close box
    EXPECT_EQ(mainForm->terminateMains, 0);            // no unload after a refusal
    Window()->setProperty("UnloadMode", 1);            // the Exit command
    EXPECT_FALSE(Window()->close());
    EXPECT_EQ(mainForm->modes, std::vector<int>({0, 1}));
    EXPECT_NE(context->AppLog, nullptr);
}

// The second place where closing can be stopped: the form has agreed to close, but its termination
// step sets AppExit back to false. The window, the form and the configuration must then all still
// be there.
TEST_F(Context, ATerminationTheWindowRefusesKeepsEverything) {
    Start();
    mainForm->onTerminate = [this] { context->AppExit = false; };
    EXPECT_FALSE(Window()->close());
    EXPECT_EQ(mainForm->terminateMains, 1);
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_NE(context->MainForm(), nullptr);
    EXPECT_NE(context->AppConfig, nullptr);
    EXPECT_EQ(resets, 0);
}

TEST_F(Context, ShutDownWritesTheProfileOnceAndIsIdempotent) {
    Start();
    context->AppConfig->LoadConfig();
    const QString profile = ConfigFolder() + "/Lossdesk.XML";
    int saves = 0;
    // This hook runs while the configuration still exists, which is the last chance to save it:
    // after the close, AppConfig is null.
    mainForm->onTerminate = [&] {
        ++saves;
        EXPECT_EQ(context->AppConfig->SaveConfig(false), 0);
    };
    // Taken before closing, because the context lets go of its main form on the way, while the
    // widget is still examined afterwards.
    QWidget* window = Window();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(QString::fromUtf8(shelltest::ReadFile(profile)).contains("<SNNoSerialNumber>"));
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(context->AppExit);
    EXPECT_EQ(context->MainForm(), nullptr);
    EXPECT_EQ(context->AppConfig, nullptr);
    EXPECT_EQ(context->AppLog, nullptr);
    EXPECT_FALSE(window->acceptDrops());
    EXPECT_TRUE(events.Contains("Exiting Application"));
    const auto lines = events.Lines().size();
    // Neither the log nor the reset count may grow on the second call.
    context->TerminateApplication();   // again: nothing left to do, nothing written
    EXPECT_EQ(events.Lines().size(), lines);
    EXPECT_EQ(resets, 1);
}

// An application identifier on the command line brings the stub into being. EndSession only asks
// the form, with mode 5, and leaves the window open; SessionEnding uses mode 2 and does shut the
// application down.
TEST_F(Context, TheStubAndTheSessionsEnd) {
    WriteLanguageFiles(ProgramFolder());
    Start({"/RUNAPPID:7", "/LanguageID:1036"});
    ASSERT_NE(context->AppStub(), nullptr);
    EXPECT_EQ(context->AppStub()->AppId(), 7);
    EXPECT_EQ(context->AppStub()->MainWindow(), Window());
    emit context->AppStub()->ChangeUsageMode(2);
    EXPECT_EQ(mainForm->StatusBar()->ModeText(), "Distant (verrou)");
    // A mode without a text leaves the last one standing and does not blank the field.
    emit context->AppStub()->ChangeUsageMode(4);   // no text: unchanged
    EXPECT_EQ(mainForm->StatusBar()->ModeText(), "Distant (verrou)");
    mainForm->mayClose = true;
    EXPECT_TRUE(context->AppStub()->EndSession());
    EXPECT_EQ(mainForm->modes, std::vector<int>({5}));
    EXPECT_TRUE(Window()->isVisible());   // the handler does not close the window
    EXPECT_TRUE(events.Contains("The stub wants to close the application."));
    EXPECT_TRUE(events.Contains("{lossdesk_tests:CAppContext::AppStub_QueryEndSession}"));
    std::vector<int> modes;
    // The test's own vector takes the modes, since shutting down drops the main form and its list
    // with it.
    mainForm->modeLog = &modes;
    context->SessionEnding();
    EXPECT_EQ(modes, std::vector<int>({2}));
    EXPECT_TRUE(context->AppExit);
    ModGlobal::Texts() = ModGlobal::ProgramTexts();
}

// The bar leaves 60 pixels of the strip free: at 700 wide it is 640.
TEST_F(Context, TheStatusBarSpansItsStrip) {
    Start();
    mainForm->StatusStrip()->resize(700, 24);
    EXPECT_EQ(mainForm->StatusBar()->width(), 700 - 60);
}

// The row is matched by class and control name; its source text is empty, so the label's original
// wording plays no part.
TEST_F(Context, TheMainWindowsControlsAreTranslated) {
    WriteLanguageFiles(ProgramFolder());
    Start({"/LanguageID:1036"});
    EXPECT_EQ(Window()->findChild<QLabel*>("lblQUORVEL")->text(), "QUORVEL (fr)");
    ModGlobal::Texts() = ModGlobal::ProgramTexts();
}

// The second stage succeeds and the factory fails in the third. The exception is logged together
// with the command line, as a possible cause, and then passed on to the caller.
TEST_F(Context, AMainWindowThatCannotBeMadeIsLoggedAndRaised) {
    AppParts parts = Parts();
    parts.mainForm = [](CAppContext&) -> std::unique_ptr<IMainForm> { throw std::runtime_error("no window"); };
    Make({"/CONFIG:x"}, std::move(parts));
    context->InitializeContext();
    EXPECT_THROW(context->InitializeApplication(), std::runtime_error);
    EXPECT_TRUE(events.Contains("{Probably bad command line parameter: /CONFIG:x}"));
    EXPECT_TRUE(events.Contains("  no window"));
}

TEST_F(Context, HelpOrItsMessage) {
    Start();
    std::string message;
    // Arranged beforehand, because ShowApplicationHelp does not return until the message box is
    // closed.
    uitest::WhenModal<QMessageBox>([&](QMessageBox* box) {
        message = box->text().toStdString();
        EXPECT_EQ(box->windowTitle(), "Error - HLT-640 Result Viewer");
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        box->button(QMessageBox::Ok)->click();
    });
    context->HelpSupport->SetHelpBaseFileName("No Such Guide");
    context->ShowApplicationHelp(1000);
    EXPECT_EQ(message, "The User Guide file cannot be found.\r\n\r\nFilename: \"" +
                           context->HelpSupport->HelpFileNameWithPath().toStdString() + "\"");
    // The guide shipped with the program, at the topic of the About command.
    context->HelpSupport->SetHelpBaseFileName("Help HLT-640 Result Viewer");
    ASSERT_TRUE(context->HelpSupport->HelpFileExists()) << context->HelpSupport->HelpFileNameWithPath().toStdString();
    context->ShowApplicationHelp(4100);
    ASSERT_EQ(ui::HelpViewer::OpenViewers().size(), 1);
    // The topic number becomes the fragment of the page's address, so the guide needs an anchor of
    // that name.
    EXPECT_EQ(ui::HelpViewer::OpenViewers()[0]->Browser()->source().fragment(), "4100");
    EXPECT_TRUE(ui::HelpViewer::OpenViewers()[0]->windowTitle().contains("User Guide"));
    // The list of open viewers is shared by the whole process, so it is emptied for the tests that
    // follow.
    ui::HelpViewer::CloseAll();
}

}  // namespace
