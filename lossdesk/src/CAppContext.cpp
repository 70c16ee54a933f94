/*
 * Builds the program's shared objects (log, settings, translator, instrument model, battery,
 * results), sets up and shows the main window, and takes it all apart again at exit. The
 * constructor makes the objects, InitializeContext fills them from the platform settings and the
 * command line, and InitializeApplication then creates the window, so the three run in that order.
 * From then on an event filter on the window handles resizes, file drops and closing, while
 * signals from the battery and the platform stub update the status bar or ask whether the program
 * may end. Closing asks the main form first and then runs TerminateApplication, whose result in
 * AppExit decides whether the window really closes.
 */
#include "CAppContext.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSessionManager>
#include <QWidget>

#include "AppError.h"
#include "CAppConfig.h"
#include "CAppModel.h"
#include "CError.h"
#include "CLog.h"
#include "ModGlobal.h"
#include "XQmbButtons.h"
#include "appstub/app_stub.h"
#include "appstub/platform_settings.h"
#include "battery/battery.h"
#include "registry/registry.h"
#include "common/CHelpSupport.h"
#include "common/CMousePointer.h"
#include "common/CTranslator.h"
#include "common/FileQuery.h"
#include "system/locale.h"
#include "system/program.h"
#include "ui/fit_text.h"
#include "ui/ole_color.h"
#include "ui/status_bar.h"

#include <cstdio>

namespace {

const QString kProgramHelpBase = QStringLiteral("Help HLT-640 Result Viewer");
// Logged as the description of a failure while the program shuts down, by both m_frmMain_Unload
// and the steps of TerminateApplication.
const QString kTerminateDescription = QStringLiteral("It isn't suppose that an error occures in this routine!!!");

// The platform stub's usage modes and their texts (translated before display).
QString UsageModeText(int mode) {
    switch (mode) {
        case 0: return QStringLiteral("Local");
        case 1: return QStringLiteral("Remote");
        case 2: return QStringLiteral("Remote (Lock)");
        case 3: return QStringLiteral("Local (Lock)");
        default: return QString();
    }
}

}  // namespace

// The log comes first because the settings' warning callback and the folder refusals below write
// to it. No window exists yet, so what is made here can only log, not show anything.
CAppContext::CAppContext(AppParts parts) : m_parts(std::move(parts)) {
    AppLog = std::make_unique<CLog>();
    AppLog->LogInfo(QStringLiteral("Starting Application"));
    AppExit = false;
    VirtKbdLayout = 0;
    UseVirtualKbd = true;
    // -1 stands until InitializeContext finds a colour theme other than 0 in the platform
    // settings.
    ColorTheme = -1;
    // The warning callback keeps this bare pointer, so the log has to outlive AppConfig. Both the
    // destructor and TerminateApplication therefore release AppConfig before AppLog.
    CLog* log = AppLog.get();
    AppConfig = std::make_unique<CAppConfig>(CAppConfig::Services{
        [](const QString& english) { return ModGlobal::TranslateText(english); },
        [log](const QString& text, const QString& source) { log->LogWarning(text, source); },
        m_parts.thresholdSets,
        m_parts.rights,
    });
    // A folder of the program's own that is not the user's own is not used: said once, in the
    // log and on standard error.
    QStringList refusals = AppConfig->FolderRefusals();
    // The registry's folder is judged apart from the settings' folders. Its refusal joins the same
    // list, so it is reported in the same two places and also under the source CAppConfig.
    if (const std::string registry = reg::RegistryFolderRefusal(); !registry.empty())
        refusals << QString::fromLocal8Bit(registry.c_str());
    for (const QString& refusal : refusals) {
        AppLog->LogWarning(refusal, QStringLiteral("CAppConfig"));
        std::fprintf(stderr, "lossdesk: %s\n", refusal.toLocal8Bit().constData());
    }
    Translator = std::make_unique<CTranslator>();
    Instrument = std::make_unique<CAppModel>();
    AppRunningMode = std::make_unique<CAppRunningMode>();
    // Without a factory AppResults stays null, which is why TerminateApplication tests it before
    // calling ResetFile.
    if (m_parts.results) AppResults = m_parts.results();
    // A machine without a battery, or whose battery cannot be read, has no battery object.
    try {
        // A battery factory in the parts takes precedence over the machine's own battery.
        Battery = m_parts.battery ? m_parts.battery() : battery::Battery::Create();
    } catch (...) {
        Battery.reset();
    }
    if (Battery) {
        connect(Battery.get(), &battery::Battery::ACLineStatusChange, this, &CAppContext::Battery_ACLineStatusChange);
        connect(Battery.get(), &battery::Battery::CurrentCapacityChange, this,
                &CAppContext::Battery_CurrentCapacityChange);
    }
}

// Clears up whatever TerminateApplication has not released, for instance when startup failed;
// resetting a pointer that is already empty does nothing. Each release swallows exceptions, since
// one that leaves a destructor ends the program.
CAppContext::~CAppContext() {
    const auto release = [](auto& member) {
        try {
            member.reset();
        } catch (...) {
        }
    };
    // The battery goes first so that its signals cannot arrive while the rest is being taken
    // apart.
    release(Battery);
    // Needs the window, so it comes before the main form is released. It returns at once when
    // there is no form or no hook left.
    Unhook();
    release(m_mainForm);
    release(Instrument);
    release(Translator);
    release(HelpSupport);
    release(AppConfig);
    release(AppRunningMode);
    release(AppResults);
    release(m_appStub);
    release(AppLog);
}

QString CAppContext::ProgramName() const {
    return m_parts.programName.isEmpty() ? QString::fromStdString(sys::ProgramBaseName()) : m_parts.programName;
}

QString CAppContext::ProgramFolder() const {
    return m_parts.programFolder.isEmpty() ? QString::fromStdString(sys::ProgramFolder()) : m_parts.programFolder;
}

// Accepts "/key" alone or "/key:value", in any case and with blanks around it. For the key VKEY,
// "/vkey" matches because its size is 4 + 1, and "/VKEY:1" because character 5 is a colon;
// "/VKEYBOARD" fails with a B there. That character can be read without a further check: the text
// starts with the slash and the key, so a size other than key + 1 is a longer one.
bool CAppContext::HasCommandLineSwitch(const QString& key) const {
    for (const QString& raw : CommandLine) {
        const QString e = raw.trimmed();
        if (!e.startsWith(QLatin1Char('/')) || !e.mid(1).startsWith(key, Qt::CaseInsensitive)) continue;
        if (e.size() == key.size() + 1 || e[key.size() + 1] == QLatin1Char(':')) return true;
    }
    return false;
}

// Before the main form exists the flag is only stored; InitializeApplication calls UpdateAppTitle
// once there is a window to show it.
void CAppContext::SetWorkFileModified(bool modified) {
    m_bWorkFileModified = modified;
    if (m_mainForm) {
        m_mainForm->UpdateControlState();
        UpdateAppTitle();
    }
}

void CAppContext::SetWorkFileGeneratedName(bool generated) {
    m_bWorkFileGeneratedName = generated;
    if (m_mainForm) {
        m_mainForm->UpdateControlState();
        UpdateAppTitle();
    }
}

// Gives "Title (a.olts)*" for the modified work file "C:\jobs\a.olts", the translated "
// (Untitled)*" after the title when there are changes but no file name, and the bare title
// otherwise. Backslashes are turned into slashes first because QFileInfo splits a path at slashes,
// and on Linux a Windows path would otherwise appear whole.
void CAppContext::UpdateAppTitle() {
    if (!m_mainForm) return;
    QString title;
    if (!WorkFile.isEmpty())
        title = AppTitle + QStringLiteral(" (") + QFileInfo(QString(WorkFile).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName() +
                QStringLiteral(")") + (m_bWorkFileModified ? QStringLiteral("*") : QString());
    else if (m_bWorkFileModified)
        title = AppTitle + Translator->Translate(QStringLiteral(" (Untitled)*"));
    else
        title = AppTitle;
    m_mainForm->Window()->setWindowTitle(title);
}

void CAppContext::UpdateContextAfterInitDone() {
    try {
        UpdateAppTitle();
    } catch (...) {
        AppLog->LogError2(QStringLiteral("CAppContext::UpdateContextAfterInitDone"));
    }
}

// Runs one piece of the initialization. What it throws is logged under the routine's name and goes
// no further, so the pieces after it still run.
template <class F>
void CAppContext::Step(const char* routine, F&& step) {
    try {
        step();
    } catch (...) {
        if (AppLog) AppLog->LogError2(QString::fromLatin1(routine), QString());
    }
}

// The order of the steps matters: the platform settings are read first, the dictionary folder must
// be known before the translation files are looked for, and the translator must be ready before
// the program's texts and title are translated.
void CAppContext::InitializeContext() {
    constexpr const char* routine = "CAppContext::InitializeContext";
    Step(routine, [&] { AppLog->Trace(QStringLiteral("Begin initializing 'Application Context Values&Objects'")); });
    // The program's call time-outs (200000 ms pending, 300000 ms busy) are the platform's
    // business; this platform's runtime has none to set.
    std::unique_ptr<appstub::PlatformSettings> settings;
    Step(routine, [&] {
        settings = std::make_unique<appstub::PlatformSettings>();
        // A theme of 0 from the platform does not replace the value set by the constructor.
        if (settings->ColorTheme() != 0) ColorTheme = settings->ColorTheme();
    });
    Step(routine, [&] {
        // With /VKEY on the command line the platform is not asked, and UseVirtualKbd keeps the
        // value it has, which the constructor set to true.
        if (!HasCommandLineSwitch(QStringLiteral("VKEY"))) UseVirtualKbd = settings->KeyboardEnabled();
    });
    Step(routine, [&] { VirtKbdLayout = settings->KeyboardLayout(); });
    Step(routine, [&] { DataPath = AppConfig->DataPath(); });
    Step(routine, [&] {
        DictionaryPath = QString::fromStdString(settings->DictionaryFolder());
        if (DictionaryPath.isEmpty()) DictionaryPath = ProgramFolder();
    });
    // An instrument's panel reads no profile and so writes none: not even the empty one that
    // opening a missing profile makes. (The command line is read by now.)
    Step(routine, [&] {
        if (Offline) AppConfig->InitXML();
        else AppConfig->SetProfileUnread();
    });
    Step(routine, [&] {
        HelpSupport = std::make_unique<CHelpSupport>(
            CHelpSupport::Folders{QString::fromStdString(sys::InstalledShareFolder()), ProgramFolder()});
        HelpSupport->LanguageID = AppConfig->Language();
        HelpSupport->SetHelpPath(QString::fromStdString(settings->HelpFolder()));
        HelpSupport->HelpFileExtension = QStringLiteral("html");
        HelpSupport->SetHelpBaseFileName(kProgramHelpBase);
        // The help folder is the last thing taken from the platform settings; the steps below must
        // not use them.
        settings.reset();
    });
    // Looks for the pair of translation files, first in the dictionary folder under the program's
    // name without ".exe", then in the program's folder under the name without its last suffix.
    // "Lossdesk.exe" gives "Lossdesk" both times, while "olts.v2" gives "olts.v2" and then "olts".
    // The translator is initialized only when both files exist.
    Step(routine, [&] {
        QString name = ProgramName();
        const qsizetype exe = name.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive);
        if (exe >= 0) name.remove(exe, 4);
        QString base = ModGlobal::JoinPath(DictionaryPath, name);
        bool missing = false;
        if (!qtfiles::Exists(base + QStringLiteral(".language"))) {
            base = ModGlobal::JoinPath(ProgramFolder(), QFileInfo(ProgramName()).completeBaseName());
            if (!qtfiles::Exists(base + QStringLiteral(".language"))) {
                AppLog->LogInfo(QStringLiteral("Application language file not found <") + base +
                                QStringLiteral(".language>."));
                missing = true;
            }
        }
        // The dictionary is looked for only beside the base name settled above, so a language file
        // found in the dictionary folder needs its dictionary there too. The test also runs when
        // the language file is missing, so that the log names both absent files.
        if (!qtfiles::Exists(base + QStringLiteral(".dictionary"))) {
            missing = true;
            AppLog->LogInfo(QStringLiteral("Application dictionary file not found <") + base +
                            QStringLiteral(".dictionary>."));
        }
        if (missing) {
            AppLog->LogWarning(QStringLiteral("Translation not initialized."));
        } else {
            // Status 3 is the only result reported here; the others leave no message.
            const int status = Translator->Initialize(base + QStringLiteral(".dictionary"), base + QStringLiteral(".language"),
                                                      AppConfig->Language(), QStringLiteral("SimSun"), 12);
            if (status == 3) AppLog->LogWarning(QStringLiteral("Using default translation."));
        }
    });
    // These texts are translated once and then kept, so a translator initialized later would not
    // change them.
    Step(routine, [&] {
        ModGlobal::ProgramTexts& t = ModGlobal::Texts();
        t.ErrorTitlePrefix = ModGlobal::TranslateText(QStringLiteral("Error - "));
        t.WarningTitlePrefix = ModGlobal::TranslateText(QStringLiteral("Warning! - "));
        t.InvalidValueText = ModGlobal::TranslateText(QStringLiteral("Invld"));
        t.NotAvailableText = ModGlobal::TranslateText(QStringLiteral("N/A"));
        t.NewThresholdText = ModGlobal::TranslateText(QStringLiteral("New Threshold "));
    });
    Step(routine, [&] {
        ModGlobal::Texts().ProgramTitle = ModGlobal::TranslateText(ModGlobal::kProgramTitle);
        AppTitle = ModGlobal::Texts().ProgramTitle;
    });
    Step(routine, [&] { ModGlobal::Texts().HelpFile = HelpSupport->HelpFileNameWithPath(); });
    Step(routine, [&] {
        // Changes AppTitle alone. ProgramTitle, which the message box of ShowApplicationHelp uses,
        // keeps the text set above.
        if (Offline) AppTitle = ModGlobal::TranslateText(QStringLiteral("%1%"), AppTitle);
    });
    ConfirmDeleteFiber = true;
    // The report language is the two-letter language code in lower case; Chinese alone also gets
    // its country. Language 1033 gives "en", and 2052 gives "zh-cn".
    Step(routine, [&] {
        const int language = AppConfig->Language();
        ReportLanguage = ModGlobal::GetLocaleString(language, sys::kLocaleIso639Name).toLower();
        if (ReportLanguage == QLatin1String("zh"))
            ReportLanguage += QLatin1Char('-') + ModGlobal::GetLocaleString(language, sys::kLocaleIso3166Name).toLower();
    });
    Step(routine, [&] { AppLog->Trace(QStringLiteral("End initializing 'Application Context Values&Objects'")); });
}

// Any failure up to showing the window is logged together with the command line and thrown on to
// the caller. Once the window is visible, a failure in InitializeMain is dropped instead.
void CAppContext::InitializeApplication() {
    try {
        AppLog->LogInfo(QStringLiteral("Initializing Application"), QStringLiteral("CAppContext::InitializeApplication"));
        if (!m_parts.mainForm) throw AppError(kErrorNotSupported, QStringLiteral("This build has no main window."));
        m_mainForm = m_parts.mainForm(*this);
        m_mainForm->Load();
        // Follows Load so that the form has made its controls before they are translated.
        m_frmMain_Load();
        m_mainForm->SetControlStateEnabled(false);
        // An AppID of 0 means the program is not registered with the platform stub, so no usage
        // mode changes or end-of-session questions come from it.
        if (AppID != 0) {
            m_appStub = std::make_unique<appstub::PlatformAppStub>();
            // Both signals are connected before Register, so one sent during the registration
            // would already be received.
            connect(m_appStub.get(), &appstub::PlatformAppStub::ChangeUsageMode, this, &CAppContext::AppStub_ChangeUsageMode);
            connect(m_appStub.get(), &appstub::PlatformAppStub::QueryEndSession, this,
                    [this](appstub::EndSessionAnswer& answer) { AppStub_QueryEndSession(answer); });
            m_appStub->Register(AppID, m_mainForm->Window());
        }
        // The cast gives null when the application object is not a graphical one, and the request
        // is then not connected. The unique connection keeps a second call of this method from
        // handling each request twice.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(app, &QGuiApplication::commitDataRequest, this, &CAppContext::OnCommitDataRequest,
                    Qt::UniqueConnection);
        UpdateAppTitle();
        ui::StatusBar* bar = m_mainForm->StatusBar();
        bar->SetStateText(ModGlobal::TranslateText(QStringLiteral("Initializing...")));
        bar->SetModeText(Offline ? QString() : ModGlobal::TranslateText(QStringLiteral("Local")));
        // The first battery values are read here because the battery's signals are dropped while
        // there is no main form. The indicator is hidden when there is no battery object, when it
        // counts no batteries, and always in offline use.
        if (!Battery || Offline) {
            bar->SetBatteryVisible(false);
        } else if (Battery->Batteries() > 0) {
            bar->SetBatteryVisible(true);
            bar->SetBatteryCapacity(Battery->CurrentCapacity());
            bar->SetACLineIn(Battery->ACLineStatus());
        } else {
            bar->SetBatteryVisible(false);
        }
        // Depends on a help file name being known, not on the file being there;
        // ShowApplicationHelp tells the user when it is missing.
        m_mainForm->CommandBar()->SetShowHelp(!ModGlobal::Texts().HelpFile.isEmpty());
        m_mainForm->Window()->show();
    } catch (...) {
        CError record;
        record.Routine = QStringLiteral("CAppContext::InitializeApplication");
        record.RoutineDesc = QStringLiteral("Probably bad command line parameter: ") + CommandLineText();
        if (AppLog) AppLog->LogError(record);
        throw;
    }
    try {
        m_mainForm->InitializeMain(*this);
    } catch (...) {
        // The window stays open.
    }
}

// Works without a main form too; the message box then simply has no owner. Exceptions end here, so
// a failing help request does not disturb the caller.
void CAppContext::ShowApplicationHelp(const QVariant& topic) {
    try {
        QWidget* owner = m_mainForm ? m_mainForm->Window() : nullptr;
        if (HelpSupport && HelpSupport->HelpFileExists()) {
            CMousePointer busy;
            HelpSupport->ShowHelp(owner, topic);
        } else {
            const QString file = HelpSupport ? HelpSupport->HelpFileNameWithPath() : QString();
            QMessageBox box(QMessageBox::Information, ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle,
                            ModGlobal::TranslateText(QStringLiteral("The User Guide file cannot be found.%nl%%nl%Filename: \"%1%\""),
                                                     file),
                            QMessageBox::Ok, owner);
            ui::FitToScreen(box);
            box.exec();
        }
    } catch (...) {
    }
}

// Needs the main form. The status strip is filtered as well as the window because it can change
// its size on its own.
void CAppContext::Hook() {
    QWidget* w = m_mainForm->Window();
    w->installEventFilter(this);
    if (QWidget* strip = m_mainForm->StatusStrip()) strip->installEventFilter(this);
    m_hooked = true;
}

// Undoes Hook and the drop and minimum-size settings of m_frmMain_Load. It must run while the
// window still exists; m_hooked makes a second call, as from the destructor after
// TerminateApplication, do nothing.
void CAppContext::Unhook() {
    if (!m_mainForm || !m_hooked) return;
    QWidget* w = m_mainForm->Window();
    w->setAcceptDrops(false);
    m_dropsHooked = false;
    if (QWidget* strip = m_mainForm->StatusStrip()) strip->removeEventFilter(this);
    w->removeEventFilter(this);
    w->setMinimumSize(0, 0);
    m_hooked = false;
}

// Prepares the loaded window. A failure is logged and startup goes on, with the remaining
// preparation left out.
void CAppContext::m_frmMain_Load() {
    try {
        QWidget* w = m_mainForm->Window();
        Hook();
        w->setMinimumSize(kMinimumWidth, kMinimumHeight);
        // The size comes from the parts, else from the window's screen. With neither, the minimum
        // size stands in for it, which also meets the test below and puts the window at the top
        // left.
        const QSize screen = m_parts.screenSize ? m_parts.screenSize()
                                                : (w->screen() ? w->screen()->size() : QSize(kMinimumWidth, kMinimumHeight));
        // One dimension at or below the minimum is enough: the window then takes the top left
        // corner at its minimum size.
        if (screen.width() <= kMinimumWidth || screen.height() <= kMinimumHeight) {
            w->move(0, 0);
            w->resize(kMinimumWidth, kMinimumHeight);
        }
        w->setAcceptDrops(true);
        m_dropsHooked = true;
        QPalette p = w->palette();
        p.setColor(QPalette::Window, ui::ToQColor(ui::kButtonFace));
        w->setPalette(p);
        w->setAutoFillBackground(true);
        Translator->TranslateControls(m_mainForm->Controls(), QStringLiteral("frmMain"), QString());
        Translator->TranslateControls(m_mainForm->ResultsViewControls(), QStringLiteral("ucOLTSResults"), QString());
    } catch (...) {
        AppLog->LogError2(QStringLiteral("CAppContext::m_frmMain_Load"));
    }
}

// Returning true ends the event here, and false lets the window handle it as usual. The first test
// matters because events can still arrive after the main form has been released.
bool CAppContext::eventFilter(QObject* watched, QEvent* event) {
    if (!m_mainForm) return false;
    QWidget* w = m_mainForm->Window();
    if (watched == m_mainForm->StatusStrip() && event->type() == QEvent::Resize) {
        m_frmMain_Resize();
        return false;
    }
    if (watched != w) return false;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (m_dropsHooked) {
                // Enter and move events both derive from QDropEvent, so one cast serves for both.
                // A drag without URLs is consumed without being accepted.
                auto* drag = static_cast<QDropEvent*>(event);
                if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
                return true;
            }
            return false;
        case QEvent::Drop: {
            if (!m_dropsHooked) return false;
            auto* drop = static_cast<QDropEvent*>(event);
            try {
                // Only the first of the files dropped is opened.
                const QList<QUrl> urls = drop->mimeData()->urls();
                if (!urls.isEmpty()) {
                    drop->acceptProposedAction();
                    // What ProcessOpenFile throws is dropped without a log entry; the outer
                    // handler logs other failures of the drop.
                    try {
                        m_mainForm->ProcessOpenFile(urls.first().toLocalFile());
                    } catch (...) {
                    }
                }
            } catch (...) {
                AppLog->LogError2(QStringLiteral("CAppContext::ISubclass_WindowProc"));
            }
            return true;
        }
        case QEvent::Resize:
            m_frmMain_Resize();
            return false;
        case QEvent::Close: {
            // SessionEnding leaves the reason for closing in this property. It is read once and
            // cleared, so that if this close is cancelled, a later click on the close box is not
            // taken for the end of the session. With no value set, the close box is assumed.
            const QVariant mode = w->property("UnloadMode");
            w->setProperty("UnloadMode", QVariant());
            bool cancel = false;
            m_frmMain_QueryUnload(cancel, mode.isValid() ? mode.toInt() : kUnloadCloseBox);
            // Shutdown starts only after the query has agreed, and it can still refuse by setting
            // cancel itself. In either case the ignored event keeps the window open.
            if (!cancel) m_frmMain_Unload(cancel);
            if (cancel) {
                event->ignore();
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

// Stretches the bar from its own left edge to the right edge of the strip's contents. With a strip
// 800 wide and the bar at 4 the width is 796; with a strip 3 wide it is 0 instead of -1.
void CAppContext::m_frmMain_Resize() {
    try {
        ui::StatusBar* bar = m_mainForm->StatusBar();
        QWidget* strip = m_mainForm->StatusStrip();
        if (!bar || !strip) return;
        bar->setGeometry(bar->x(), bar->y(), std::max(0, strip->contentsRect().width() - bar->x()), bar->height());
    } catch (...) {
        AppLog->LogError2(QStringLiteral("CAppContext::m_frmMain_Resize"));
    }
}

// Only ever sets cancel. If the question itself throws, cancel stays as it was, so the error does
// not keep the window from closing.
void CAppContext::m_frmMain_QueryUnload(bool& cancel, int unloadMode) {
    try {
        if (!m_mainForm->QueryTerminate(unloadMode)) cancel = true;
    } catch (...) {
        AppLog->LogError2(QStringLiteral("CAppContext::m_frmMain_QueryUnload"));
    }
}

void CAppContext::m_frmMain_Unload(bool& cancel) {
    try {
        TerminateApplication();
    } catch (...) {
        // The log is tested because TerminateApplication releases it as its last step.
        if (AppLog) AppLog->LogError2(QStringLiteral("CAppContext::m_frmMain_Unload"), kTerminateDescription);
    }
    // AppExit is false here when TerminateMain refused, and the window then stays open.
    if (!AppExit) cancel = true;
}

// Each step is guarded on its own, so a failure in one does not keep the later objects from being
// released.
void CAppContext::TerminateApplication() {
    const auto step = [this](auto&& f) {
        try {
            f();
        } catch (...) {
            if (AppLog) AppLog->LogError2(QStringLiteral("CAppContext::TerminateApplication"), kTerminateDescription);
        }
    };
    step([&] {
        if (AppLog) AppLog->LogInfo(QStringLiteral("Exiting Application"));
    });
    // Set before the main form is asked: it stays true when there is no form, and also when
    // TerminateMain throws, because the assignment below is then not reached. Only a false
    // returned by TerminateMain stops the exit.
    AppExit = true;
    if (m_mainForm) {
        step([&] { AppExit = m_mainForm->TerminateMain(); });
        if (AppExit) step([&] { Unhook(); });
    }
    // On a refusal nothing has been released or unhooked, so the program can go on running.
    if (!AppExit) return;
    // A help window left open would keep the program running after its main window.
    step([&] {
        if (HelpSupport) HelpSupport->CloseAll();
    });
    step([&] { Battery.reset(); });
    // The form was given this context when it was made, so it goes before the results, instrument,
    // settings and translator that it can reach through it.
    step([&] { m_mainForm.reset(); });
    step([&] { AppRunningMode.reset(); });
    step([&] {
        if (AppResults) AppResults->ResetFile();
    });
    step([&] { AppResults.reset(); });
    step([&] { Instrument.reset(); });
    step([&] { AppConfig.reset(); });
    step([&] { Translator.reset(); });
    step([&] { m_appStub.reset(); });
    // Last, because the steps above log their failures here and the settings' warning callback
    // points to it.
    step([&] { AppLog.reset(); });
}

// Modes 0 to 3 have a text. For another number UsageModeText gives an empty one, and a text still
// empty after translation leaves the status bar as it is.
void CAppContext::AppStub_ChangeUsageMode(int mode) {
    try {
        const QString text = ModGlobal::TranslateText(UsageModeText(mode));
        if (!text.isEmpty() && m_mainForm) m_mainForm->StatusBar()->SetModeText(text);
    } catch (...) {
        AppLog->LogError2(QStringLiteral("CAppContext::AppStub_ChangeUsageMode"));
    }
}

// Only answers the question; it does not close the window. With no main form the answer is yes,
// and if the query throws, the answer keeps the value the stub passed in. The request is logged
// whatever the answer.
void CAppContext::AppStub_QueryEndSession(appstub::EndSessionAnswer& answer) {
    try {
        answer.Answer = m_mainForm ? m_mainForm->QueryTerminate(kUnloadStub) : true;
    } catch (...) {
    }
    if (AppLog)
        AppLog->LogWarning(QStringLiteral("The stub wants to close the application."),
                           QStringLiteral("CAppContext::AppStub_QueryEndSession"));
}

void CAppContext::OnCommitDataRequest(QSessionManager&) { SessionEnding(); }

// The property has to be set before close(), which sends the close event to eventFilter at once.
// The usual questions and shutdown steps then run with kUnloadSessionEnd as the reason.
void CAppContext::SessionEnding() {
    if (!m_mainForm) return;
    QWidget* w = m_mainForm->Window();
    w->setProperty("UnloadMode", kUnloadSessionEnd);
    w->close();
}

// A change that comes before the main form exists is dropped; InitializeApplication reads the
// current state when it sets up the status bar.
void CAppContext::Battery_ACLineStatusChange(bool connected) {
    try {
        if (m_mainForm) m_mainForm->StatusBar()->SetACLineIn(connected);
    } catch (...) {
        AppLog->LogError2(QStringLiteral("CAppContext::Battery_ACLineStatusChange"));
    }
}

// Updates the figure only; whether the battery indicator is visible was settled in
// InitializeApplication.
void CAppContext::Battery_CurrentCapacityChange(int percent) {
    try {
        if (m_mainForm) m_mainForm->StatusBar()->SetBatteryCapacity(percent);
    } catch (...) {
        AppLog->LogError2(QStringLiteral("CAppContext::Battery_CurrentCapacityChange"));
    }
}
