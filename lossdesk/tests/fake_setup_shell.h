// The shell as the threshold editor, the settings and report dialogs and the exporter see it,
// for tests: the document and view services of FakeShell, settings held in fields, folders in a
// temporary folder, and every keyboard, help, view and panel call recorded.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <vector>

#include "fake_shell.h"
#include "setup/SetupShell.h"

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace lossdesktest {

class FakeSetupSettings : public lossdesk::SetupSettings {
public:
    explicit FakeSetupSettings(FakeSettings& read) : m_read(read) {}

    void SetMeasurmentSystem(LONG unit) override { m_read.measurmentSystem = unit; }
    void SetResultPowerUnit(LONG unit) override { m_read.resultPowerUnit = unit; }
    void SetDisplayReference(bool on) override { m_read.displayReference = on; }
    void SetDisplayOrlMax(bool on) override { m_read.displayOrlMax = on; }
    void SetCableCustom1(const QString& text) override { m_read.cableCustom1 = text; }
    void SetCableCustom2(const QString& text) override { m_read.cableCustom2 = text; }
    void SetJobCustom1(const QString& text) override { m_read.jobCustom1 = text; }
    void SetJobCustom2(const QString& text) override { m_read.jobCustom2 = text; }

    QString ConfigPath() const override { return configPath; }
    QString ReportPath() const override { return reportPath; }
    QString PrintPath() const override { return reportPath; }
    QString PrintImagesPath() const override { return QDir(reportPath).filePath(QStringLiteral("images")); }

    QString ReportName() const override { return reportName; }
    void SetReportName(const QString& text) override { reportName = text; }
    QString LogoFileName() const override { return logoFileName; }
    void SetLogoFileName(const QString& path) override { logoFileName = path; }

    int SaveConfig(bool saveThresholds) override {
        saves.push_back(saveThresholds);
        if (saveFails) return saveFails;
        if (saveThresholds) m_read.Threshold().SaveAll();
        return 0;
    }

    QString configPath, reportPath;
    QString reportName = QStringLiteral("Bisweep Report");
    QString logoFileName = QStringLiteral("logo_quorvel.gif");
    std::vector<bool> saves;
    int saveFails = 0;   // an errno value the profile's save answers

private:
    FakeSettings& m_read;
};

class FakeSetupShell : public lossdesk::SetupShell {
public:
    FakeSetupShell() : setup(shell.settings) {}

    lossdesk::ResultsShell& Results() override { return shell; }
    lossdesk::SetupSettings& Settings() override { return setup; }

    bool UseVirtualKbd() const override { return useVirtualKbd; }
    bool EditTextWithKeyboard(QString& text, bool, const QString& title, const QString&, int) override {
        keyboardTitles.push_back(title);
        if (!useVirtualKbd || !keyboardAnswer) return false;
        text = *keyboardAnswer;
        return true;
    }
    QString ReportLanguage() const override { return reportLanguage; }
    QString LegalCopyright() const override { return legalCopyright; }
    QString HelpFileName() const override { return helpFileName; }
    void ShowApplicationHelp(const QVariant& topic) override { helpTopics.push_back(topic); }
    QString LastSetupTab() const override { return lastSetupTab; }
    void SetLastSetupTab(const QString& key) override { lastSetupTab = key; }
    com::ComPtr<ICable> DocumentCable() override { return documentCable; }
    void FillThreshold(bool refreshListOnly) override { fillThreshold.push_back(refreshListOnly); }
    void UpdateCustomFields() override { ++customFieldUpdates; }
    void SwitchResultWindowColors() override { ++colourSwitches; }

    FakeShell shell;
    FakeSetupSettings setup;
    bool useVirtualKbd = false;
    std::optional<QString> keyboardAnswer;
    std::vector<QString> keyboardTitles;
    QString reportLanguage = QStringLiteral("en");
    QString legalCopyright = QStringLiteral("Copyright (c) QUORVEL");
    QString helpFileName = QStringLiteral("Lossdesk.html");
    std::vector<QVariant> helpTopics;
    QString lastSetupTab;
    com::ComPtr<ICable> documentCable;
    std::vector<bool> fillThreshold;
    int customFieldUpdates = 0;
    int colourSwitches = 0;
};

}  // namespace lossdesktest
