/*
 * Answers the results document and its views from an application context, either the one given at
 * construction or the global one found at each call. State such as the work file and its flags
 * stays in that context, so the shell keeps no copy that could go stale. Requests that need the
 * main window or the exporter go through function hooks, and an unset hook makes the request do
 * nothing or give null. Two factories at the end make the results document and the threshold sets,
 * wired to this shell and to the global context.
 */
#include "AppResultsShell.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>

#include <string>
#include <vector>

#include "AppError.h"
#include "CAppConfig.h"
#include "CAppContext.h"
#include "CAppModel.h"
#include "CError.h"
#include "CLog.h"
#include "ModGlobal.h"
#include "ModMain.h"
#include "common/CTranslator.h"
#include "data/CAppResults.h"
#include "data/CAppThreshold.h"
#include "dialogs/LongWork.h"
#include "system/process.h"
#include "ui/fit_text.h"

// Because the lookup happens at use, a shell may be built before the context exists; using it too
// early throws error 91 instead of following a null pointer.
CAppContext& AppResultsShell::Context() const {
    CAppContext* context = m_context ? m_context : GlobalContext();
    if (!context) throw AppError(91, QStringLiteral("The application context does not exist."), QStringLiteral("Lossdesk"));
    return *context;
}

QString AppResultsShell::WorkFile() const { return Context().WorkFile; }

// The path is a plain field of the context, so the title must be refreshed here after it changes.
void AppResultsShell::SetWorkFile(const QString& path) {
    Context().WorkFile = path;
    Context().UpdateAppTitle();
}

bool AppResultsShell::WorkFileModified() const { return Context().WorkFileModified(); }
void AppResultsShell::SetWorkFileModified(bool modified) { Context().SetWorkFileModified(modified); }
bool AppResultsShell::WorkFileGeneratedName() const { return Context().WorkFileGeneratedName(); }
void AppResultsShell::SetWorkFileGeneratedName(bool generated) { Context().SetWorkFileGeneratedName(generated); }
bool AppResultsShell::ConfirmDeleteFiber() const { return Context().ConfirmDeleteFiber; }
void AppResultsShell::SetConfirmDeleteFiber(bool confirm) { Context().ConfirmDeleteFiber = confirm; }
bool AppResultsShell::Offline() const { return Context().Offline; }
bool AppResultsShell::ShowButtons() const { return Context().HasCommandLineSwitch(QStringLiteral("showbuttons")); }
QString AppResultsShell::AppTitle() const { return Context().AppTitle; }
CAppConfig& AppResultsShell::Config() { return *Context().AppConfig; }

// The settings hand out the general IThresholdSets interface, while the views need the concrete
// collection. ThresholdSetsFactory makes the right type; sets from another factory, such as a
// fake, end in error 13.
lossdesk::CAppThreshold& AppResultsShell::Thresholds() {
    auto* sets = dynamic_cast<lossdesk::CAppThreshold*>(&Context().AppConfig->Threshold());
    if (!sets) throw AppError(13, QStringLiteral("The settings hold no threshold collection of the program."), QStringLiteral("Lossdesk"));
    return *sets;
}

// Searches the whole tree below root, but not root itself. Children without an object name have
// nothing to be looked up by, and names starting with "qt_" belong to Qt's own inner widgets, so
// both are left out.
void AppResultsShell::TranslateControls(QWidget* root, const QString& section) {
    if (!Context().Translator) return;
    QList<QObject*> controls;
    for (QObject* child : root->findChildren<QObject*>())
        if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_"))) controls.append(child);
    Context().Translator->TranslateControls(controls, section, QString());
}

void AppResultsShell::ShowErrMessage(const CError&) {
    // Called inside the catch block of the failure: the shell's box shows the failure in flight.
    ModGlobal::ShowErrMessage();
}

// Only the routine name is handed to the log; the failure argument is not used.
void AppResultsShell::LogError2(const QString& routine, const CError&) {
    if (Context().AppLog) Context().AppLog->LogError2(routine);
}

void AppResultsShell::LogInfo(const QString& text, const QString& routine) {
    if (Context().AppLog) Context().AppLog->LogInfo(text, routine);
}

void AppResultsShell::ShowMessage(Icon icon, const QString& text, const QString& title) {
    // An icon other than Stop or Exclamation falls through to Information.
    const QMessageBox::Icon kind = icon == Icon::Stop          ? QMessageBox::Critical
                                 : icon == Icon::Exclamation ? QMessageBox::Warning
                                                             : QMessageBox::Information;
    QMessageBox box(kind, title, text, QMessageBox::Ok, QApplication::activeWindow());
    ui::FitToScreen(box);   // a long file name in the text is wrapped, never wider than the screen
    box.exec();
}

void AppResultsShell::ShowNextFiberName() {
    if (showNextFiberName) showNextFiberName();
}

void AppResultsShell::DoSaveFile(bool saveAs) {
    if (doSaveFile) doSaveFile(saveAs);
}

void AppResultsShell::ShowTextBoxKeyboard(QLineEdit* box, bool fromText, const QString& title, const QString& extra) {
    ModGlobal::ShowTextBoxKeyboard(box, fromText, title, extra);
}

// Gives null while no factory is set, so callers must test the result before using it.
std::unique_ptr<lossdesk::ResultsExporter> AppResultsShell::NewConverter() {
    return converterFactory ? converterFactory() : nullptr;
}

QString AppResultsShell::ProgramFolder() const { return Context().ProgramFolder(); }

bool AppResultsShell::StartDetached(const QString& program, const QStringList& arguments) {
    return StartProgramDetached(program, arguments);
}

// Without a main window the work still runs, with a null parent window.
void AppResultsShell::RunLongWork(const QString& label, const std::function<void()>& work) {
    IMainForm* main = Context().MainForm();
    lossdesk::RunLongWork(label, work, std::chrono::milliseconds(500), main ? main->Window() : nullptr);
}

// Null when the context has no instrument; callers must check.
IAutoDigit* AppResultsShell::DisplayDigits() const {
    return Context().Instrument ? Context().Instrument->GetIAutoDigit() : nullptr;
}

// Built at the first call and kept until the program ends, so documents may hold a reference to
// it.
AppResultsShell& ProgramResultsShell() {
    static AppResultsShell shell;
    return shell;
}

std::function<std::unique_ptr<IAppResults>()> ResultsDocumentFactory() {
    return [] { return std::make_unique<lossdesk::CAppResults>(ProgramResultsShell()); };
}

// Both hooks look up the global context when they run instead of capturing it. They therefore
// follow whichever document is open at that moment, and give a null cable or skip the log entry
// when there is no context, document or log.
std::function<std::unique_ptr<IThresholdSets>()> ThresholdSetsFactory() {
    return [] {
        auto sets = std::make_unique<lossdesk::CAppThreshold>();
        sets->SetDocumentCable([]() -> com::ComPtr<ICable> {
            CAppContext* context = GlobalContext();
            auto* document = context ? dynamic_cast<lossdesk::CAppResults*>(context->AppResults.get()) : nullptr;
            return document ? document->GetCable() : nullptr;
        });
        sets->SetLogger([](const QString& routine) {
            CAppContext* context = GlobalContext();
            if (context && context->AppLog) context->AppLog->LogError2(routine);
        });
        return sets;
    };
}

// The program path is encoded as a file name, the arguments as UTF-8. A result above zero from
// StartProcess counts as started; the error number it fills in is not passed on to the caller.
bool StartProgramDetached(const QString& program, const QStringList& arguments) {
    std::vector<std::string> args;
    for (const QString& argument : arguments) args.push_back(argument.toStdString());
    sys::ProcessOptions options;
    options.detached = true;
    int error = 0;
    return sys::StartProcess(QFile::encodeName(program).toStdString(), args, error, options) > 0;
}
