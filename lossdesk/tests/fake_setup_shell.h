// The shell as the threshold editor, the settings and report dialogs and the exporter see it,
// for tests: the document and view services of FakeShell (the real settings object with its
// profile and threshold sets), in folders of the test's own, and every keyboard, help, view and
// panel call recorded.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "CAppConfig.h"
#include "CXmlParser.h"
#include "data/CAppThreshold.h"
#include "fake_shell.h"
#include "lossdesk_test_support.h"
#include "setup/SetupShell.h"

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace lossdesktest {

// Fresh XDG configuration and data folders for as long as it lives: the settings object made
// meanwhile keeps its profile, threshold files and report folder there.
class TemporaryXdg {
public:
    TemporaryXdg() {
        EXPECT_TRUE(m_root.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            m_saved.emplace_back(name, qgetenv(name));
            const QString folder = QDir(m_root.path()).filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            qputenv(name, QFile::encodeName(folder));
        }
    }
    ~TemporaryXdg() {
        for (const auto& [name, value] : m_saved) qputenv(name, value);
    }
    TemporaryXdg(const TemporaryXdg&) = delete;
    TemporaryXdg& operator=(const TemporaryXdg&) = delete;

private:
    QTemporaryDir m_root;
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

class FakeSetupShell : public lossdesk::SetupShell {
public:
    FakeSetupShell() {
        EnsureApartment();   // the threshold sets are Tallyworks objects
        shell.config->InitXML();   // a profile of its own, so saves are real
        Sets().Init(shell.config->ConfigPath(), QStringLiteral("\\*.threshold"), QString());
        Sets().SetDocumentCable([this] { return documentCable; });
    }

    lossdesk::ResultsShell& Results() override { return shell; }
    CAppConfig& Config() { return *shell.config; }
    lossdesk::CAppThreshold& Sets() { return shell.Thresholds(); }
    QString ProfilePath() const { return QDir(shell.config->ConfigPath()).filePath(QString::fromLatin1(CXmlParser::kFileName)); }
    // The profile's saves fail from now on: a folder stands where the file goes.
    void BreakProfile() {
        QFile::remove(ProfilePath());
        QDir().mkpath(QDir(ProfilePath()).filePath(QStringLiteral("blocked")));
    }
    void MendProfile() { QDir(ProfilePath()).removeRecursively(); }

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

    TemporaryXdg xdg;   // before the shell, whose settings object reads the folders
    FakeShell shell;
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
