// What the results document, its grid fillers and its views need of the application shell
// (its context, settings, translator, number texts, messages, log and main window), in as few
// members as they use. The shell implements these; tests hand in fakes.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "com/types.h"

struct ICable;
struct IAutoDigit;
struct IMetrand;
class QLineEdit;
class QWidget;

namespace lossdesk {

class CAppThreshold;
class Failure;

// The settings the document and views read, and the one counter they write.
class ResultsSettings {
public:
    virtual ~ResultsSettings() = default;
    virtual LONG MeasurmentSystem() const = 0;       // length unit code: 1003 km, 90000 mi, 81003 kft
    virtual LONG ResultPowerUnit() const = 0;        // 140000 dBm, 120000 W
    virtual bool DisplayReference() const = 0;
    virtual bool DisplayOrlMax() const = 0;
    virtual QString CableCustom1() const = 0;
    virtual QString CableCustom2() const = 0;
    virtual QString JobCustom1() const = 0;
    virtual QString JobCustom2() const = 0;
    virtual LONG CableNameCounterPart() const = 0;
    virtual void SetCableNameCounterPart(LONG value) = 0;
    virtual QString CableName() const = 0;           // the next automatic cable name
    virtual QString DataPath() const = 0;
    virtual LONG Language() const = 0;
    virtual CAppThreshold& Threshold() = 0;
};

// The display number texts of the program (markers, special values, units, digit counts).
class NumberTexts {
public:
    virtual ~NumberTexts() = default;
    virtual bool IsValidNumber(double value) const = 0;
    virtual QString FormatSpecialValue(double value, const QString& format) const = 0;
    virtual QString FormatMeasureValue(double value, LONG unit, double factor,
                                       std::optional<int> digits = std::nullopt) const = 0;
    virtual QString FormatToDigits(double value, int digits, int* integerDigits = nullptr) const = 0;
    virtual void FormatPowerValue(IAutoDigit* table, double value, LONG unit, QString& valueText, QString& unitText,
                                  int& integerDigits) const = 0;
    virtual QString InvalidValueText() const = 0;    // "Invld", translated
    virtual QString NotAvailableText() const = 0;    // "N/A", translated
    // The program's one unit converter (made on first use).
    virtual IMetrand* SharedMetrand() const = 0;
};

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
    virtual bool Offline() const = 0;                 // no "URL" switch on the command line
    virtual bool ShowButtons() const = 0;             // the "/showbuttons" switch
    virtual QString AppTitle() const = 0;
    virtual QString ProgramTitle() const = 0;         // the title the program is built with
    virtual QString ErrorTitlePrefix() const = 0;     // "Error - ", translated
    virtual QString WarningTitlePrefix() const = 0;   // "Warning! - ", translated

    virtual ResultsSettings& Config() = 0;
    virtual const NumberTexts& Numbers() const = 0;
    // Translates, then puts line breaks for "%nl%" and the arguments for "%1%", "%2%"...
    virtual QString TranslateText(const QString& text, const QStringList& args = {}) const = 0;
    // Translates the captions of a window's controls, the window's type name as the section.
    virtual void TranslateControls(QWidget* root, const QString& section) const = 0;

    virtual void ShowErrMessage(const Failure& failure) = 0;
    virtual void ShowMessage(Icon icon, const QString& text, const QString& title) = 0;
    virtual void LogError2(const QString& routine, const Failure& failure) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    virtual void ShowNextFiberName() = 0;             // frmMain.ShowNextFiberName
    virtual void DoSaveFile(bool saveAs) = 0;         // frmMain.DoSaveFile
    virtual void ShowTextBoxKeyboard(QLineEdit* box, bool fromText, const QString& title, const QString& extra) = 0;
    // A new exporter for one use; null while the program has none.
    virtual std::unique_ptr<ResultsExporter> NewConverter() = 0;
    // The folder of the running program (where Cablecart lies beside it).
    virtual QString ProgramFolder() const = 0;
    // Starts a program without waiting for it, without a shell; false when it could not start.
    virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
    // Runs `work` off the user-interface thread, which keeps serving its event loop and
    // apartment (user input held back) until the work is done; rethrows the work's failure.
    virtual void RunLongWork(const QString& label, const std::function<void()>& work) = 0;
};

// The wait cursor for the length of a scope.
class WaitCursor {
public:
    explicit WaitCursor(ResultsShell& shell) : m_shell(shell) { m_shell.BeginWaitCursor(); }
    ~WaitCursor() { m_shell.EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    ResultsShell& m_shell;
};

}  // namespace lossdesk
