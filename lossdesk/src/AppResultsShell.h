// AppResultsShell: the results document's and views' shell over the program's application
// context (the global one): its document flags, settings, translator, log and program folder,
// with message boxes, the on-screen keyboard and detached program starts. What only the main
// window can do (show the next fibre name, save with its dialogs) and the exporter are hooks the
// main window and the exporter fill in.
#pragma once

#include <functional>
#include <memory>

#include "AppSeams.h"
#include "data/ResultsShell.h"

class CAppContext;
struct IAutoDigit;

class AppResultsShell : public lossdesk::ResultsShell {
public:
    // `context`: the context to serve; null: the global one, looked up at each call.
    explicit AppResultsShell(CAppContext* context = nullptr) : m_context(context) {}

    std::function<void()> showNextFiberName;
    std::function<void(bool saveAs)> doSaveFile;
    std::function<std::unique_ptr<lossdesk::ResultsExporter>()> converterFactory;

    QString WorkFile() const override;
    void SetWorkFile(const QString& path) override;
    bool WorkFileModified() const override;
    void SetWorkFileModified(bool modified) override;
    bool WorkFileGeneratedName() const override;
    void SetWorkFileGeneratedName(bool generated) override;
    bool ConfirmDeleteFiber() const override;
    void SetConfirmDeleteFiber(bool confirm) override;
    bool Offline() const override;
    bool ShowButtons() const override;
    QString AppTitle() const override;
    CAppConfig& Config() override;
    lossdesk::CAppThreshold& Thresholds() override;
    void TranslateControls(QWidget* root, const QString& section) override;
    void ShowErrMessage(const CError& failure) override;
    void LogError2(const QString& routine, const CError& failure) override;
    void LogInfo(const QString& text, const QString& routine) override;
    void ShowMessage(Icon icon, const QString& text, const QString& title) override;
    void ShowNextFiberName() override;
    void DoSaveFile(bool saveAs) override;
    void ShowTextBoxKeyboard(QLineEdit* box, bool fromText, const QString& title, const QString& extra) override;
    std::unique_ptr<lossdesk::ResultsExporter> NewConverter() override;
    QString ProgramFolder() const override;
    bool StartDetached(const QString& program, const QStringList& arguments) override;
    void RunLongWork(const QString& label, const std::function<void()>& work) override;

    // The model's display-digit object, for the reading panels.
    IAutoDigit* DisplayDigits() const;

private:
    CAppContext& Context() const;
    CAppContext* m_context;
};

// The one shell of the program's results document and views (over the global context).
AppResultsShell& ProgramResultsShell();
// The parts of the application context this side of Lossdesk makes (AppParts::results and
// AppParts::thresholdSets): the results document on the program's shell, and the threshold sets
// applying to that document and logging to the context's log.
std::function<std::unique_ptr<IAppResults>()> ResultsDocumentFactory();
std::function<std::unique_ptr<IThresholdSets>()> ThresholdSetsFactory();

// Starts `program` with `arguments` as its argument vector (no shell, no quoting) without
// waiting for it; false when it could not be started.
bool StartProgramDetached(const QString& program, const QStringList& arguments);
