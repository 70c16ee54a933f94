// The main window: its controls and layout, its load and initialisation, the command bar's
// commands and keys, the close query and the termination. The document commands and their
// dialogs are in frmMainFiles.cpp, the measurement tabs in frmMainTabs.cpp.
#include "frmMain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QWidget>

#include <cerrno>

#include "AppError.h"
#include "AppResultsShell.h"
#include "AppSetupShell.h"
#include "CAppConfig.h"
#include "CAppContext.h"
#include "CLog.h"
#include "ModControlState.h"
#include "ModGlobal.h"
#include "PropertyBag.h"
#include "XQmbButtons.h"
#include "data/CAppResults.h"
#include "data/ReservedFile.h"
#include "frmAbout.h"
#include "frmMainTabs.h"
#include "report/frmPrint.h"
#include "setup/frmSetup.h"
#include "system/filequery.h"
#include "ui/enter_on_buttons.h"
#include "ui/open_save_dialog.h"
#include "ui/status_bar.h"
#include "ui/standard_icon.h"
#include "views/ucBisweepInfo.h"
#include "views/ucNextFiber.h"
#include "views/ucORLInfo.h"
#include "views/ucOLTSResults.h"
#include "views/ucPowermeterInfo.h"
#include "views/ucTestedFiber.h"

namespace {

lossdesk::CAppResults& DocumentOf(CAppContext& context) {
    auto* document = dynamic_cast<lossdesk::CAppResults*>(context.AppResults.get());
    if (!document) throw AppError(kErrorNotSupported, QStringLiteral("The main window needs the program's results document."));
    return *document;
}

// The command bar's values stored with the main window: Start hidden, Tahoma 9 pt, one icon for
// each button shown; every other value the bar's default.
PropertyBag CommandBarValues(const QStyle& style) {
    PropertyBag bag;
    bag.Write(QStringLiteral("Font"), QVariant::fromValue(QFont(QStringLiteral("Tahoma"), 9)));
    bag.Write(QStringLiteral("ShowStart"), false);
    const struct {
        const char* key;
        QStyle::StandardPixmap icon;
    } icons[] = {
        {"IconOpen", QStyle::SP_DialogOpenButton},   {"IconSave", QStyle::SP_DialogSaveButton},
        {"IconClose", QStyle::SP_DialogCloseButton}, {"IconSetup", QStyle::SP_FileDialogDetailedView},
        {"IconPrint", QStyle::SP_FileDialogContentsView}, {"IconHelp", QStyle::SP_DialogHelpButton},
        {"IconAbout", QStyle::SP_MessageBoxInformation}, {"IconExit", QStyle::SP_DialogCancelButton},
    };
    for (const auto& i : icons) bag.Write(QString::fromLatin1(i.key), QVariant::fromValue(ui::StandardIcon(&style, i.icon)));
    return bag;
}

// The user controls whose inner controls translate under their own names.
bool IsUserControl(const QObject* object) {
    return qobject_cast<const ucOLTSResults*>(object) || qobject_cast<const ucNextFiber*>(object) ||
           qobject_cast<const ucTestedFiber*>(object) || qobject_cast<const ucBisweepInfo*>(object) ||
           qobject_cast<const ucORLInfo*>(object) || qobject_cast<const ucPowermeterInfo*>(object) ||
           qobject_cast<const XQmbButtons*>(object);
}

void CollectControls(QObject* parent, QList<QObject*>& controls) {
    for (QObject* child : parent->children()) {
        if (!child->isWidgetType()) continue;
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) controls << child;
        if (!IsUserControl(child)) CollectControls(child, controls);
    }
}

}  // namespace

frmMain::frmMain(CAppContext& context) : m_context(context), m_document(DocumentOf(context)) {
    AppResultsShell& shell = ProgramResultsShell();
    m_setupShell = std::make_unique<lossdesk::AppSetupShell>(shell, &context);

    m_window = new QWidget;
    m_window->setObjectName(QStringLiteral("frmMain"));
    m_window->setProperty("ControlType", QStringLiteral("frmMain"));
    m_window->setWindowTitle(ModGlobal::kProgramTitle);
    m_window->resize(1000, 720);

    m_tabs = std::make_unique<frmMainTabs>(m_window, [] { return ProgramResultsShell().DisplayDigits(); });

    m_results = new ucOLTSResults(shell, m_document, m_window);
    m_results->setObjectName(QStringLiteral("ucOLTSResultsPanel"));

    m_commandBar = new XQmbButtons(m_window);
    m_commandBar->setObjectName(QStringLiteral("fbQmbButtons"));
    m_commandBar->ReadProperties(CommandBarValues(*m_window->style()));

    m_picStatus = new QWidget(m_window);
    m_picStatus->setObjectName(QStringLiteral("picStatus"));
    m_lblQuorvel = new QLabel(QStringLiteral("QUORVEL"), m_picStatus);
    m_lblQuorvel->setObjectName(QStringLiteral("lblQUORVEL"));
    QFont brand = m_lblQuorvel->font();
    brand.setBold(true);
    m_lblQuorvel->setFont(brand);
    m_statusBar = new ui::StatusBar(m_picStatus);
    m_statusBar->setObjectName(QStringLiteral("fsbAppStatusBar"));
    const int strip = m_statusBar->sizeHint().height();
    m_lblQuorvel->setGeometry(kMargin, 0, m_lblQuorvel->sizeHint().width() + kMargin, strip);
    m_statusBar->setGeometry(m_lblQuorvel->geometry().right() + 1 + kMargin, 0, m_statusBar->sizeHint().width(), strip);
    Form_Resize();

    using Bar = XQmbButtons;
    connect(m_commandBar, &Bar::OnStart, this, &frmMain::fbQmbButtons_OnStart);
    connect(m_commandBar, &Bar::OnOpen, this, &frmMain::fbQmbButtons_OnOpen);
    connect(m_commandBar, &Bar::OnSave, this, &frmMain::fbQmbButtons_OnSave);
    connect(m_commandBar, &Bar::OnClose, this, &frmMain::fbQmbButtons_OnClose);
    connect(m_commandBar, &Bar::OnSetup, this, &frmMain::fbQmbButtons_OnSetup);
    connect(m_commandBar, &Bar::OnPrint, this, &frmMain::fbQmbButtons_OnPrint);
    connect(m_commandBar, &Bar::OnHelp, this, &frmMain::fbQmbButtons_OnHelp);
    connect(m_commandBar, &Bar::OnAbout, this, &frmMain::fbQmbButtons_OnAbout);
    connect(m_commandBar, &Bar::OnExit, this, &frmMain::fbQmbButtons_OnExit);
    m_window->installEventFilter(this);
    // Key preview: the window sees a key release before the control that has the focus.
    qApp->installEventFilter(this);
    ui::InstallEnterOnButtons();

    // What only the main window can do for the document, its views and the set-up windows.
    shell.showNextFiberName = [this] { ShowNextFiberName(); };
    shell.doSaveFile = [this](bool saveAs) { DoSaveFile(saveAs); };
    shell.converterFactory = lossdesk::ConverterFactory(*m_setupShell);
    m_setupShell->fillThreshold = [this](bool refreshListOnly) { m_results->FillThreshold(refreshListOnly); };
    m_setupShell->updateCustomFields = [this] { m_results->UpdateCustomFields(); };
    m_setupShell->switchResultWindowColors = [this] {
        m_tabs->ucPowermeterInfo1->SwitchResultWindowColor();
        m_tabs->ucORLInfo1->SwitchResultWindowColor();
        m_tabs->ucBisweepInfo1->SwitchResultWindowColor();
        SwitchSourceResultWindowColor();
        SwitchTalksetWindowColor();
    };
    lossdesk::ResultsPanels panels = m_tabs->Panels();
    panels.view = m_results;
    m_document.Attach(panels);
}

frmMain::~frmMain() {
    qApp->removeEventFilter(this);
    // The document outlives the window: it drives no view of it any more, and a box of the view
    // that loses the focus now (the window hides) still writes into a living document.
    m_window->hide();
    for (QLineEdit* box : m_results->findChildren<QLineEdit*>()) box->removeEventFilter(m_results);
    m_document.Attach({});
    AppResultsShell& shell = ProgramResultsShell();
    shell.showNextFiberName = nullptr;
    shell.doSaveFile = nullptr;
    shell.converterFactory = nullptr;
    m_oOpenSaveDlg.reset();
    // The context may release the window inside its close event.
    m_window->deleteLater();
}

QList<QObject*> frmMain::Controls() {
    QList<QObject*> controls;
    CollectControls(m_window, controls);
    return controls;
}

QList<QObject*> frmMain::ResultsViewControls() { return m_results->XControls(); }

void frmMain::Load() {
    try {
        m_tabs->SetUp();
        ShowNextFiberName();
    } catch (...) {
        if (m_context.AppLog) m_context.AppLog->LogError2(QStringLiteral("frmMain.Form_Load"));
    }
}

void frmMain::ShowNextFiberName() {
    const CAppConfig& config = *m_context.AppConfig;
    for (ucNextFiber* panel : {m_tabs->ucNextFiberBisweep, m_tabs->ucNextFiberPower, m_tabs->ucNextFiberORL}) {
        panel->SetFiberPrefix(config.FiberNameStaticPart());
        panel->SetFiberNumber(QString::number(config.FiberNameCounterPart()));
    }
}

void frmMain::SwitchSourceResultWindowColor() { m_tabs->SwitchSourceResultWindowColor(); }

void frmMain::InitializeMain(CAppContext& context) {
    try {
        CAppConfig& config = *context.AppConfig;
        config.SetDefaultValues();
        if (context.Offline) {
            config.LoadConfig();
            context.SetWorkFileModified(false);
            // A file that cannot be opened is said as the Open command says it; a new document
            // is left instead.
            if (!context.WorkFile.isEmpty())
                ProcessOpenFile(context.WorkFile);
            else
                m_document.ResetFile();
            modControlState::SetControlStateEnabled(*this, true);
            modControlState::UpdateControlState(*this);
        } else {
            // An instrument's panel opens no file and reads no settings: the title names no
            // file, and the settings profile of the user is left as it is at the end.
            config.SetProfileUnread();
            context.WorkFile.clear();
            context.UpdateAppTitle();
        }
        m_statusBar->SetStateText(QString());
        m_results->UpdateCustomFields();
    } catch (...) {
        if (context.AppLog) context.AppLog->LogError2(QStringLiteral("frmMain.InitializeMain"));
    }
}

void frmMain::SetControlStateEnabled(bool enabled) { modControlState::SetControlStateEnabled(*this, enabled); }

void frmMain::UpdateControlState() { modControlState::UpdateControlState(*this); }

bool frmMain::ExitAllowed() const { return m_context.AppConfig && m_context.AppConfig->AllowExitApp(); }

bool frmMain::SetupAllowed() const { return m_context.AppConfig && m_context.AppConfig->AllowSetupApp(); }

bool frmMain::QueryTerminate(int unloadMode) {
    // The end of the session, the platform's stub and any other closer are never asked anything.
    if (unloadMode != CAppContext::kUnloadCloseBox && unloadMode != CAppContext::kUnloadByProgram) return true;
    if (!ExitAllowed()) return false;
    try {
        if (!m_results->CommitEdits() || !LeaveDocument()) return false;
    } catch (...) {
        // A save that failed: the user sees why, the window and the document stay.
        ModGlobal::ShowErrMessage();
        if (m_context.AppLog) m_context.AppLog->LogError2(QStringLiteral("frmMain.Form_QueryUnload"));
        return false;
    }
    // Saved or given up: a failure from here on is logged by the query-unload handler, and the
    // window closes all the same.
    ResetDocument();
    return true;
}

bool frmMain::TerminateMain() {
    try {
        const int status = m_context.AppConfig ? m_context.AppConfig->SaveConfig(false) : 0;
        if (status != 0)
            throw AppError(status, ModGlobal::TranslateText(QStringLiteral("The settings could not be saved: %1%"),
                                                            lossdesk::FileFailureCause(status)),
                           QStringLiteral("frmMain.TerminateMain"));
    } catch (...) {
        // The old profile stays; the shut-down goes on.
        if (m_context.AppLog) m_context.AppLog->LogError2(QStringLiteral("frmMain.TerminateMain"));
    }
    return m_context.AppExit;
}

template <class F>
void frmMain::Command(const char* source, bool showMessage, F&& command) {
    try {
        command();
    } catch (...) {
        if (showMessage) ModGlobal::ShowErrMessage();
        if (m_context.AppLog) m_context.AppLog->LogError2(QString::fromLatin1(source));
    }
}

template <class F>
void frmMain::DocumentCommand(const char* source, F&& command) {
    Command(source, true, [&] {
        if (m_results->CommitEdits()) command();
    });
}

void frmMain::ProcessOpenFile(const QString& path) {
    DocumentCommand("frmMain.fbQmbButtons_OnOpen", [&] { DoOpenFile(path); });
}

void frmMain::fbQmbButtons_OnOpen() {
    DocumentCommand("frmMain.fbQmbButtons_OnOpen", [&] { DoOpenFile(); });
}

void frmMain::fbQmbButtons_OnSave() {
    DocumentCommand("frmMain.fbQmbButtons_OnSave", [&] { DoSaveFile(false); });
}

void frmMain::fbQmbButtons_OnClose() {
    DocumentCommand("frmMain.fbQmbButtons_OnClose", [&] { DoCloseFile(); });
}

void frmMain::fbQmbButtons_OnSetup() {
    // Without the platform's set-up right the command is refused (its button is disabled too).
    if (!SetupAllowed()) return;
    DocumentCommand("frmMain.fbQmbButtons_OnSetup", [&] {
        lossdesk::frmSetup dialog(*m_setupShell, m_window);
        dialog.BeforeLoadConfig();
        dialog.LoadConfig();
        dialog.exec();
    });
}

void frmMain::fbQmbButtons_OnPrint() {
    DocumentCommand("frmMain.fbQmbButtons_OnPrint", [&] {
        lossdesk::frmPrint dialog(*m_setupShell, lossdesk::ProgramFormatworks(), m_window);
        dialog.exec();
    });
}

void frmMain::fbQmbButtons_OnHelp() {
    Command("frmMain.fbQmbButtons_OnHelp", false, [&] { m_context.ShowApplicationHelp(1000); });
}

void frmMain::fbQmbButtons_OnAbout() {
    Command("frmMain.fbQmbButtons_OnAbout", false, [&] {
        frmAbout about(m_window);
        about.exec();
    });
}

void frmMain::fbQmbButtons_OnExit() {
    try {
        if (!ExitAllowed()) return;
        // The close query runs with unload mode 1; the window (and this object) may be gone after.
        QWidget* window = m_window;
        window->setProperty("UnloadMode", CAppContext::kUnloadByProgram);
        window->close();
    } catch (...) {
    }
}

void frmMain::Form_Resize() {
    if (m_window->isMinimized()) return;
    const QRect client = m_window->rect();
    const int strip = m_statusBar->height();
    // The status strip along the bottom edge, the command bar along the right edge above it.
    m_picStatus->setGeometry(0, client.height() - strip, client.width(), strip);
    m_commandBar->setGeometry(client.width() - kCommandBarWidth, 0, kCommandBarWidth, client.height() - strip);
    const int width = client.width() - m_commandBar->width() - 2 * kMargin;
    const int height = client.height() - m_picStatus->height() - 2 * kMargin;
    m_results->setGeometry(client.left() + kMargin, client.top() + kMargin, std::max(0, width), std::max(0, height));
}

void frmMain::Form_KeyUp(int key, Qt::KeyboardModifiers modifiers) {
    try {
        if (modifiers != Qt::ControlModifier) return;
        switch (key) {
        case Qt::Key_O: fbQmbButtons_OnOpen(); break;
        case Qt::Key_P: fbQmbButtons_OnPrint(); break;
        case Qt::Key_S: fbQmbButtons_OnSave(); break;
        default: break;
        }
    } catch (...) {
        if (m_context.AppLog) m_context.AppLog->LogError2(QStringLiteral("frmMain.Form_KeyUp"));
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        Form_Resize();
        return false;
    }
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == m_window) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat()) return false;
        const bool command = key->modifiers() == Qt::ControlModifier &&
                             (key->key() == Qt::Key_O || key->key() == Qt::Key_P || key->key() == Qt::Key_S);
        Form_KeyUp(key->key(), key->modifiers());
        // Handled once: the release does not travel on to the parents of its control.
        return command;
    }
    return false;
}

std::function<std::unique_ptr<IMainForm>(CAppContext&)> MainFormFactory() {
    return [](CAppContext& context) { return std::make_unique<frmMain>(context); };
}
