// What the results document and its views need of the application context and main window, in
// as few members as they use: the document flags, the settings, messages, the log, the exporter
// and the start of other programs. The context implements it (AppResultsShell); tests hand in a
// fake. Texts, number texts and the wait cursor are the shell's own helpers (ModGlobal,
// ModuleAutoDigit, CMousePointer), used directly.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "com/types.h"

struct ICable;
class CAppConfig;
class CError;
class QLineEdit;
class QWidget;

namespace lossdesk {

class CAppThreshold;

// The exporter of the open cable (text, CSV, XML, HTML by extension; the clipboard).
class ResultsExporter {
public:
    virtual ~ResultsExporter() = default;
    virtual void ExportToFile(ICable* cable, const QString& path) = 0;
    virtual void CopyToClipboard(ICable* cable) = 0;
};

class ResultsShell {
public:
    enum class Icon { Stop, Exclamation, Information };

    virtual ~ResultsShell() = default;

    // The document flags of the context; writing them refreshes the window title.
    virtual QString WorkFile() const = 0;
    virtual void SetWorkFile(const QString& path) = 0;
    virtual bool WorkFileModified() const = 0;
    virtual void SetWorkFileModified(bool modified) = 0;
    virtual bool WorkFileGeneratedName() const = 0;
    virtual void SetWorkFileGeneratedName(bool generated) = 0;
    virtual bool ConfirmDeleteFiber() const = 0;
    virtual void SetConfirmDeleteFiber(bool confirm) = 0;
    virtual bool Offline() const = 0;          // no "URL" switch on the command line
    virtual bool ShowButtons() const = 0;      // the "/showbuttons" switch
    virtual QString AppTitle() const = 0;

    virtual CAppConfig& Config() = 0;
    // The settings' threshold sets.
    virtual CAppThreshold& Thresholds() = 0;
    // Translates a window's controls, its type name as the section.
    virtual void TranslateControls(QWidget* root, const QString& section) = 0;

    // Inside a catch block: the failure being handled, in the error box / in the log.
    virtual void ShowErrMessage(const CError& failure) = 0;
    virtual void LogError2(const QString& routine, const CError& failure) = 0;
    // A message entry in the log, `routine` as its source.
    virtual void LogInfo(const QString& text, const QString& routine) = 0;
    virtual void ShowMessage(Icon icon, const QString& text, const QString& title) = 0;

    virtual void ShowNextFiberName() = 0;                  // frmMain.ShowNextFiberName
    virtual void DoSaveFile(bool saveAs) = 0;              // frmMain.DoSaveFile
    virtual void ShowTextBoxKeyboard(QLineEdit* box, bool fromText, const QString& title, const QString& extra) = 0;
    // A new exporter for one use; null while the program has none.
    virtual std::unique_ptr<ResultsExporter> NewConverter() = 0;
    // The folder of the running program (Cablecart lies beside it).
    virtual QString ProgramFolder() const = 0;
    // Starts a program without waiting for it and without a shell; false when it did not start.
    virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
    // Runs `work` off the user-interface thread, which keeps serving its event loop and
    // apartment (user input held back) until the work is done; rethrows the work's failure.
    virtual void RunLongWork(const QString& label, const std::function<void()>& work) = 0;
};

}  // namespace lossdesk
