// The application shell as the document and views see it, for tests: the real settings object
// (in the test process's own folders) with the real threshold sets, and every message, log
// entry, exporter call and started program recorded instead of shown.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

#include <unistd.h>

#include "AppError.h"
#include "AppResultsShell.h"
#include "CAppConfig.h"
#include "CError.h"
#include "data/CAppThreshold.h"
#include "data/ResultsShell.h"
#include "dialogs/LongWork.h"
#include "unitconverter/metrand.h"

namespace lossdesktest {

// Both kinds of message end up in this one record. ShowErrMessage leaves the title empty and fills
// in the failure's number, while ShowMessage keeps the title and stores 0 as the number.
struct RecordedMessage {
    lossdesk::ResultsShell::Icon icon;
    QString text;
    QString title;
    std::int32_t number = 0;   // of a failure shown
};

// The exporter is handed away as a unique_ptr and may be destroyed before a test looks at what it
// did, so it writes into the shell's exporterCalls through a reference. The shell must therefore
// outlive it.
class RecordingExporter : public lossdesk::ResultsExporter {
public:
    RecordingExporter(std::vector<QString>& calls, bool fail) : m_calls(calls), m_fail(fail) {}
    void ExportToFile(ICable*, const QString& path) override {
        m_calls.push_back(QStringLiteral("ExportToFile ") + path);
        // The call is recorded before the throw, so a failed export still leaves its entry in the
        // list.
        if (m_fail) throw AppError(static_cast<std::int32_t>(E_FAIL), QStringLiteral("export failed"));
    }
    void CopyToClipboard(ICable*) override {
        m_calls.push_back(QStringLiteral("CopyToClipboard"));
        if (m_fail) throw AppError(static_cast<std::int32_t>(E_FAIL), QStringLiteral("copy failed"));
    }

private:
    std::vector<QString>& m_calls;
    bool m_fail;
};

class FakeShell : public lossdesk::ResultsShell {
public:
    FakeShell() {
        // These services keep the settings free of the surroundings: texts come back untranslated
        // and the second callback does nothing. The threshold factory must go on making a
        // lossdesk::CAppThreshold, because Thresholds() casts to that type.
        config = std::make_unique<CAppConfig>(CAppConfig::Services{
            [](const QString& s) { return s; },
            [](const QString&, const QString&) {},
            [] { return std::make_unique<lossdesk::CAppThreshold>(); },
            appstub::RightsSource{"/nonexistent/olts-rights", ::geteuid()},
        });
        // Known starting values, set after construction so that they replace whatever the settings
        // object began with. Tests change them later through config.
        config->SetMeasurmentSystem(Metrand::EUNITS_km);
        config->SetResultPowerUnit(Metrand::EUNITS_dBm);
        config->SetDisplayReference(true);
        config->SetDisplayOrlMax(true);
        config->SetDataPath(QStringLiteral("/data/OLTS"));
    }

    QString WorkFile() const override { return workFile; }
    void SetWorkFile(const QString& path) override { workFile = path; }
    bool WorkFileModified() const override { return modified; }
    void SetWorkFileModified(bool value) override { modified = value; }
    bool WorkFileGeneratedName() const override { return generatedName; }
    void SetWorkFileGeneratedName(bool value) override { generatedName = value; }
    bool ConfirmDeleteFiber() const override { return confirmDelete; }
    void SetConfirmDeleteFiber(bool value) override { confirmDelete = value; }
    bool Offline() const override { return offline; }
    bool ShowButtons() const override { return showButtons; }
    QString AppTitle() const override { return QStringLiteral("Lossdesk"); }

    CAppConfig& Config() override { return *config; }
    // A cast to a reference throws std::bad_cast on a wrong type instead of giving null. It holds
    // because of the factory passed in the constructor.
    lossdesk::CAppThreshold& Thresholds() override { return dynamic_cast<lossdesk::CAppThreshold&>(config->Threshold()); }
    void TranslateControls(QWidget*, const QString& section) override { translatedSections.push_back(section); }

    void ShowErrMessage(const CError& failure) override {
        messages.push_back({Icon::Exclamation, failure.Description, QString(), failure.Number});
        // Called after the message is stored, so the callback can already read messages.back(). An
        // empty callback is skipped.
        if (onMessage) onMessage();
    }
    void LogError2(const QString& routine, const CError& failure) override {
        log.push_back(routine + QStringLiteral(": ") + failure.Description);
    }
    void LogInfo(const QString& text, const QString& routine) override {
        infoLog.push_back(routine + QStringLiteral(": ") + text);
    }
    void ShowMessage(Icon icon, const QString& text, const QString& title) override {
        messages.push_back({icon, text, title, 0});
        if (onMessage) onMessage();
    }

    void ShowNextFiberName() override { ++nextFiberNameShown; }
    void DoSaveFile(bool saveAs) override { saveFileCalls.push_back(saveAs); }
    void ShowTextBoxKeyboard(QLineEdit*, bool, const QString& title, const QString&) override {
        keyboardTitles.push_back(title);
    }
    std::unique_ptr<lossdesk::ResultsExporter> NewConverter() override {
        // A null result stands for a converter that cannot be made. Otherwise failExport is copied
        // into the new exporter, so changing the flag later does not affect one already handed
        // out.
        if (!haveConverter) return nullptr;
        return std::make_unique<RecordingExporter>(exporterCalls, failExport);
    }
    QString ProgramFolder() const override { return programFolder; }
    bool StartDetached(const QString& program, const QStringList& arguments) override {
        // Recorded before the outcome is known. Program "p" with arguments "a" and "b" gives "p |
        // a | b"; with no arguments the entry is "p | ", separator included.
        started.push_back(program + QStringLiteral(" | ") + arguments.join(QStringLiteral(" | ")));
        // realStart takes precedence: startSucceeds has no effect while it is set.
        if (realStart) return StartProgramDetached(program, arguments);
        return startSucceeds;
    }
    void RunLongWork(const QString& label, const std::function<void()>& work) override {
        ++longWorks;
        // The namespace is needed, since the bare name would find this member and not the free
        // function. The work really runs, and it is counted beforehand, even if it throws.
        lossdesk::RunLongWork(label, work, longWorkDialogDelay);
    }

    std::unique_ptr<CAppConfig> config;
    QString workFile;
    bool modified = false;
    bool generatedName = false;
    bool confirmDelete = true;
    bool offline = true;
    bool showButtons = false;
    std::vector<QString> translatedSections;
    std::vector<RecordedMessage> messages;
    std::function<void()> onMessage;
    std::vector<QString> log;       // error entries
    std::vector<QString> infoLog;   // message entries
    int nextFiberNameShown = 0;
    std::vector<bool> saveFileCalls;
    std::vector<QString> keyboardTitles;
    bool haveConverter = true;
    bool failExport = false;
    std::vector<QString> exporterCalls;
    QString programFolder;
    bool startSucceeds = true;
    bool realStart = false;   // start programs for real
    std::vector<QString> started;
    int longWorks = 0;
    // Read at each RunLongWork call, so a test can change it between two pieces of work.
    std::chrono::milliseconds longWorkDialogDelay{500};
};

}  // namespace lossdesktest
