// CAppContext: Lossdesk's one application context. It owns the program's long-lived parts (log,
// settings, translator, model, open document, help, main window), holds what the command line
// and the platform give, initialises the program in a fixed order, keeps the main window's title,
// receives the main window's, the stub's and the battery's events, and shuts the program down.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "AppSeams.h"

class CAppConfig;
class CAppModel;
class CHelpSupport;
class CLog;
class CTranslator;
class QSessionManager;
namespace appstub {
class PlatformAppStub;
struct EndSessionAnswer;
}  // namespace appstub

// The running mode: a class without members.
class CAppRunningMode {};

class CAppContext : public QObject {
    Q_OBJECT
public:
    // Makes the log ("Starting Application"), the settings (which make the data folders), the
    // translator, the model, the running mode, the open document and the battery, in that order.
    // A failure (a folder that cannot be made, a component that cannot be created) is thrown.
    explicit CAppContext(AppParts parts);
    // Releases what is left, in the shut-down order.
    ~CAppContext() override;

    bool AppExit = false;
    bool UseVirtualKbd = true;
    int VirtKbdLayout = 0;
    std::unique_ptr<CLog> AppLog;
    int AppID = 0;
    int ColorTheme = -1;
    QString WorkFile;
    bool m_bWorkFileModified = false;
    bool m_bWorkFileGeneratedName = false;
    QString ConfigFile;
    QString DataPath;
    QString DictionaryPath;
    bool Offline = false;
    QString AppTitle;
    std::unique_ptr<CTranslator> Translator;
    std::unique_ptr<CAppModel> Instrument;
    QString InstrumentURL;
    bool NoHosted = false;
    std::unique_ptr<CAppConfig> AppConfig;
    std::unique_ptr<CHelpSupport> HelpSupport;
    std::unique_ptr<IAppResults> AppResults;
    std::unique_ptr<CAppRunningMode> AppRunningMode;
    bool ConfirmDeleteFiber = false;
    QString ReportLanguage;
    std::unique_ptr<battery::Battery> Battery;

    // The command line: the program's arguments, one element each.
    QStringList CommandLine;
    // The command line as one text, for messages.
    QString CommandLineText() const { return CommandLine.join(QLatin1Char(' ')); }
    // True when an element is "/" and the key (any case), followed by ":" or by its end.
    bool HasCommandLineSwitch(const QString& key) const;

    IMainForm* MainForm() const { return m_mainForm.get(); }
    appstub::PlatformAppStub* AppStub() const { return m_appStub.get(); }

    bool WorkFileModified() const { return m_bWorkFileModified; }
    void SetWorkFileModified(bool modified);
    bool WorkFileGeneratedName() const { return m_bWorkFileGeneratedName; }
    void SetWorkFileGeneratedName(bool generated);
    void UpdateAppTitle();
    void UpdateContextAfterInitDone();
    void InitializeApplication();
    void InitializeContext();
    void ShowApplicationHelp(const QVariant& topic = QVariant());
    void TerminateApplication();

    // Handlers of the battery, the main window and the stub.
    void Battery_ACLineStatusChange(bool connected);
    void Battery_CurrentCapacityChange(int percent);
    void m_frmMain_Load();
    void m_frmMain_QueryUnload(bool& cancel, int unloadMode);
    void m_frmMain_Resize();
    void m_frmMain_Unload(bool& cancel);
    void AppStub_ChangeUsageMode(int mode);
    void AppStub_QueryEndSession(appstub::EndSessionAnswer& answer);
    // The desktop session ends: the window closes (unload mode 2) without asking anything.
    void SessionEnding();

    // The unload modes.
    static constexpr int kUnloadCloseBox = 0, kUnloadByProgram = 1, kUnloadSessionEnd = 2, kUnloadStub = 5;
    static constexpr int kMinimumWidth = 800, kMinimumHeight = 600;

    const AppParts& Parts() const { return m_parts; }
    QString ProgramName() const;
    QString ProgramFolder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCommitDataRequest(QSessionManager& manager);
    void Hook();
    void Unhook();
    template <class F>
    void Step(const char* routine, F&& step);

    AppParts m_parts;
    std::unique_ptr<IMainForm> m_mainForm;
    std::unique_ptr<appstub::PlatformAppStub> m_appStub;
    bool m_hooked = false;
    bool m_dropsHooked = false;
};
