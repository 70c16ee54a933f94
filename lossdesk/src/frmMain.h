// frmMain: Lossdesk's main window. It hosts the results view, the command bar along its right
// edge and the status strip along its bottom edge, carries out the document commands (open,
// save, save as, close) with their file dialogs and the unsaved-changes question, opens the
// settings, report and about windows and the help, and decides whether it may close. Its hidden
// measurement tabs (frmMainTabs.h) keep the next fibre name and the tested-fibre lists.
//
// The window keeps no document state of its own: the work file, the modified and generated-name
// flags and the data folder are the application context's, the document is the context's
// CAppResults. It reaches the document's shell (the program's AppResultsShell) and fills in
// what only it can do there: show the next fibre name, save with its dialogs, export.
//
// Rights: without the platform's set-up right the Setup command is disabled and refused;
// without its exit right Exit is disabled and the close box and Exit (unload modes 0 and 1) are
// refused. The end of the desktop session and the platform's stub still close the window.
//
// A failure inside DoOpenFile, DoSaveFile or DoCloseFile reaches the command that called it,
// which shows and logs it; a failed save during a close leaves the window open with the
// document as it was. Once the document is saved or given up, a failure of the close query
// reaches the context's query-unload handler, which logs it and lets the window close.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "AppSeams.h"

class CAppContext;
class QLabel;
class ucOLTSResults;
class frmMainTabs;
namespace lossdesk {
class AppSetupShell;
class CAppResults;
}  // namespace lossdesk
namespace ui {
class OpenSaveDlg;
}

class frmMain : public QObject, public IMainForm {
    Q_OBJECT
public:
    // The command bar's width and the margin around the results view, in pixels.
    static constexpr int kCommandBarWidth = 120;
    static constexpr int kMargin = 4;
    // The file dialog's two numeric settings: its size.
    static constexpr int kDialogWidth = 400, kDialogHeight = 500;

    // Builds the window on the context's results document (a lossdesk::CAppResults): the
    // results view, the command bar with the window's stored values, the status strip and the
    // hidden tabs, and attaches the document to the view and the tabs' panels.
    explicit frmMain(CAppContext& context);
    ~frmMain() override;

    // IMainForm.
    QWidget* Window() override { return m_window; }
    void Load() override;   // Form_Load
    ui::StatusBar* StatusBar() override { return m_statusBar; }
    QWidget* StatusStrip() override { return m_picStatus; }
    XQmbButtons* CommandBar() override { return m_commandBar; }
    QList<QObject*> Controls() override;
    QList<QObject*> ResultsViewControls() override;
    void InitializeMain(CAppContext& context) override;
    bool QueryTerminate(int unloadMode) override;
    bool TerminateMain() override;
    void ProcessOpenFile(const QString& path) override;
    void SetControlStateEnabled(bool enabled) override;
    void UpdateControlState() override;

    // The document commands. DoOpenFile without a path asks for one; DoSaveFile gives false
    // only when a save dialog was cancelled or the user kept a file that changed on disk since
    // it was read or written here; DoCloseFile gives true when the document closed. Their
    // callers have the document take what the results view shows first (DocumentCommand).
    void DoOpenFile(const std::optional<QString>& path = std::nullopt);
    bool DoSaveFile(bool saveAs);
    bool DoCloseFile();
    void ShowNextFiberName();
    void SwitchSourceResultWindowColor();
    void SwitchTalksetWindowColor() {}

    // The command bar's events and the keys (Ctrl+O, Ctrl+S, Ctrl+P).
    void fbQmbButtons_OnStart() {}
    void fbQmbButtons_OnOpen();
    void fbQmbButtons_OnSave();
    void fbQmbButtons_OnClose();
    void fbQmbButtons_OnSetup();
    void fbQmbButtons_OnPrint();
    void fbQmbButtons_OnHelp();
    void fbQmbButtons_OnAbout();
    void fbQmbButtons_OnExit();

    CAppContext& Context() const { return m_context; }
    lossdesk::CAppResults& Document() const { return m_document; }
    ucOLTSResults* ResultsPanel() const { return m_results; }
    frmMainTabs& MeasurementTabs() const { return *m_tabs; }
    QLabel* QuorvelLabel() const { return m_lblQuorvel; }
    // The file dialog while one is shown (null otherwise).
    ui::OpenSaveDlg* OpenSaveDialog() const { return m_oOpenSaveDlg.get(); }
    lossdesk::AppSetupShell& SetupShell() const { return *m_setupShell; }

    // The control state's two flags (modControlState): updates apply only once enabled; the
    // measurement tabs are set up at the first update that applies.
    bool controlStateEnabled = false;
    bool panesSetUp = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Resize();
    void Form_KeyUp(int key, Qt::KeyboardModifiers modifiers);
    // A command: runs it, and on a failure logs it under `source` (and shows it when asked).
    template <class F>
    void Command(const char* source, bool showMessage, F&& command);
    // A command on the document (Open, Save, Close, Setup, Print, and their keys): the document
    // first takes what the results view's boxes show (ucOLTSResults::CommitEdits); a typed fibre
    // identifier that is refused stops it, with its message. Exit and the close box do the same
    // in QueryTerminate, the results view's toolbar in its own handler.
    template <class F>
    void DocumentCommand(const char* source, F&& command);
    // ConfirmNotSaved: 1 cancel, 2 save, 3 do not save.
    int AskNotSaved();
    // Whether an existing file not confirmed in a dialog may be replaced; a folder, a device or a
    // FIFO at the name is refused at once (the failure is thrown).
    bool AskReplace(const QString& path);
    // Writes the document to `path`, after asking when that file changed on disk since the
    // document read or last wrote it (another window saved it); false when the user kept it.
    bool WriteDocument(const QString& path);
    bool SaveThroughDialog(bool saveAs);
    // DoCloseFile's two steps: ask about unsaved changes and save when asked (false: the
    // document stays); then the new empty document.
    bool LeaveDocument();
    void ResetDocument();
    void m_oOpenSaveDlg_FileNameTextClick();
    void m_oOpenSaveDlg_FilterChanged(int index);
    void NewOpenSaveDlg();
    void TranslateDialog(QObject* dialog, const QString& section);
    bool ExitAllowed() const;
    bool SetupAllowed() const;

    CAppContext& m_context;
    lossdesk::CAppResults& m_document;
    std::unique_ptr<lossdesk::AppSetupShell> m_setupShell;
    QWidget* m_window;
    ucOLTSResults* m_results;
    XQmbButtons* m_commandBar;
    QWidget* m_picStatus;
    QLabel* m_lblQuorvel;
    ui::StatusBar* m_statusBar;
    std::unique_ptr<frmMainTabs> m_tabs;
    std::unique_ptr<ui::OpenSaveDlg> m_oOpenSaveDlg;
};

// The main window the program's context makes (AppParts::mainForm).
std::function<std::unique_ptr<IMainForm>(CAppContext&)> MainFormFactory();
