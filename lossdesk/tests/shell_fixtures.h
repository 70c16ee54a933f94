// What the shell's tests share: temporary folders, environment changes undone at the end, the
// event log read back from its file, Python for outside reference values, and small fakes of
// the parts the context is given (main window, results document, threshold sets).
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "AppSeams.h"
#include "CAppContext.h"
#include "ModMain.h"
#include "ThresholdSets.h"
#include "XQmbButtons.h"
#include "battery/battery.h"
#include "testsupport/planted.h"
#include "testsupport/scoped_env.h"
#include "ui/status_bar.h"

namespace shelltest {

using testsupport::ScopedEnv;

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The central event log written to a file of the test's own (OLTS_EVENTLOG_FILE, read when an
// event-log object is made): the texts of its lines, without the time, host and program.
class EventLogFile {
public:
    EventLogFile() : m_path(m_dir.filePath("events.log")) { m_env.Set("OLTS_EVENTLOG_FILE", m_path.toStdString()); }
    // "ERROR", "WARNING" or "MESSAGE" and the line's text, in order.
    std::vector<std::pair<std::string, std::string>> Lines() const {
        std::vector<std::pair<std::string, std::string>> lines;
        std::istringstream in(ReadFile(m_path).toStdString());
        for (std::string line; std::getline(in, line);) {
            const std::size_t colon = line.find("]: ");
            if (colon == std::string::npos) continue;
            std::string rest = line.substr(colon + 3);
            const std::size_t space = rest.find(' ');
            const std::string severity = rest.substr(0, space);
            const std::size_t id = rest.find("] ");
            lines.emplace_back(severity, rest.substr(id + 2));
        }
        return lines;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& [severity, text] : Lines()) texts.push_back(text);
        return texts;
    }
    bool Contains(const std::string& text) const {
        for (const auto& t : Texts())
            if (t.find(text) != std::string::npos) return true;
        return false;
    }
    void Clear() const { QFile::remove(m_path); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    ScopedEnv m_env;
};

// Runs a Python 3 script and gives what it prints; `input` goes to its standard input.
inline std::string Python(const std::string& script, const std::string& input = std::string()) {
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath("script.py"), inputPath = dir.filePath("input.txt");
    std::ofstream(scriptPath.toStdString()) << script;
    std::ofstream(inputPath.toStdString(), std::ios::binary) << input;
    const std::string command = "python3 '" + scriptPath.toStdString() + "' < '" + inputPath.toStdString() + "'";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// A registry of the test's own: a copy of the build's (so that classes are still found), where
// the test may write keys without touching what other tests read.
class TempRegistry {
public:
    TempRegistry() {
        const QString from = QString::fromLocal8Bit(std::getenv("OLTS_REGISTRY_DIR"));
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& name : QDir(from).entryList(QDir::Files)) {
            if (name.endsWith(".lock")) continue;
            QFile::copy(from + "/" + name, m_dir.filePath(name));
            QFile::setPermissions(m_dir.filePath(name), QFile::ReadOwner | QFile::WriteOwner);
        }
        m_env.Set("OLTS_REGISTRY_DIR", m_dir.path().toStdString());
    }
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_env;
};

// A threshold collection that remembers what it was asked.
class FakeThresholdSets : public IThresholdSets {
public:
    void Init(const QString& folder, const QString& pattern, const QString& current) override {
        ++inits;
        initArgs = {folder, pattern, current};
    }
    std::optional<SetRef> CurrentSet() const override { return current; }
    void SaveAll() override { ++saves; }

    int inits = 0, saves = 0;
    QStringList initArgs;
    std::optional<SetRef> current;
};

class FakeResults : public IAppResults {
public:
    explicit FakeResults(int* resets) : m_resets(resets) {}
    void ResetFile() override { ++*m_resets; }

private:
    int* m_resets;
};

// A main window with what the context touches: a command bar, a status strip with the status
// bar, and a record of the calls it gets.
class FakeMainForm : public IMainForm {
public:
    FakeMainForm() : m_window(new QWidget) {
        m_window->setObjectName("frmMain");
        m_window->setProperty("ControlType", "frmMain");
        m_bar = new XQmbButtons(m_window);
        m_strip = new QWidget(m_window);
        m_strip->setObjectName("picStatus");
        m_status = new ui::StatusBar(m_strip);
        m_status->setObjectName("fsbAppStatusBar");
        m_status->move(60, 0);
        m_label = new QLabel("QUORVEL", m_strip);
        m_label->setObjectName("lblQUORVEL");
        m_window->resize(900, 700);
        m_strip->setGeometry(0, 676, 900, 24);
    }
    ~FakeMainForm() override { m_window->deleteLater(); }

    QWidget* Window() override { return m_window; }
    void Load() override { ++loads; }
    ui::StatusBar* StatusBar() override { return m_status; }
    QWidget* StatusStrip() override { return m_strip; }
    XQmbButtons* CommandBar() override { return m_bar; }
    QList<QObject*> Controls() override { return {m_label, m_bar}; }
    QList<QObject*> ResultsViewControls() override { return {}; }
    void InitializeMain(CAppContext&) override { ++initializeMains; }
    bool QueryTerminate(int mode) override {
        modes.push_back(mode);
        if (modeLog) modeLog->push_back(mode);
        return mayClose;
    }
    bool TerminateMain() override {
        ++terminateMains;
        if (onTerminate) onTerminate();
        return GlobalContext() ? GlobalContext()->AppExit : true;
    }
    void ProcessOpenFile(const QString& path) override { opened << path; }
    void SetControlStateEnabled(bool enabled) override { controlStateEnabled = enabled; }
    void UpdateControlState() override { ++controlUpdates; }

    int loads = 0, initializeMains = 0, terminateMains = 0, controlUpdates = 0;
    bool controlStateEnabled = true;
    bool mayClose = true;
    std::vector<int> modes;
    std::vector<int>* modeLog = nullptr;   // outlives the window, which the shut-down releases
    QStringList opened;
    std::function<void()> onTerminate;

private:
    QWidget* m_window;
    XQmbButtons* m_bar;
    QWidget* m_strip;
    ui::StatusBar* m_status;
    QLabel* m_label;
};

// A context with fakes for the parts built elsewhere, as the global context object, in XDG
// folders of the test's own. Creation is left to the test (Make), so that it can set the
// environment first.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_env.Set("XDG_CONFIG_HOME", (m_home.path() + "/config").toStdString());
        m_env.Set("XDG_DATA_HOME", (m_home.path() + "/data").toStdString());
        m_env.Set("LC_ALL", std::nullopt);
        m_env.Set("LC_MESSAGES", std::nullopt);
        m_env.Set("LANG", "en_US.UTF-8");
        QDir().mkpath(m_home.path() + "/program");
    }
    void TearDown() override {
        SetGlobalContext(nullptr);
        context.reset();
    }
    AppParts Parts() {
        AppParts parts;
        parts.results = [this] { return std::make_unique<FakeResults>(&resets); };
        parts.mainForm = [this](CAppContext&) {
            auto form = std::make_unique<FakeMainForm>();
            mainForm = form.get();
            return form;
        };
        parts.thresholdSets = [this] {
            auto sets = std::make_unique<FakeThresholdSets>();
            thresholds = sets.get();
            return sets;
        };
        parts.battery = [] { return nullptr; };
        parts.rights = {(m_home.path() + "/no-rights").toStdString(), ::geteuid()};
        parts.programName = programName;
        parts.programFolder = m_home.path() + "/program";
        parts.screenSize = [this] { return screen; };
        return parts;
    }
    void Make(const QStringList& commandLine = {}, AppParts parts = AppParts()) {
        context = std::make_unique<CAppContext>(parts.mainForm ? std::move(parts) : Parts());
        SetGlobalContext(context.get());
        context->CommandLine = commandLine;
        modMain::UnscrambleCommandLine(*context);
    }
    QString ConfigFolder() const { return m_home.path() + "/config/OLTS"; }
    // What another user plants in a shared folder (testsupport::PlantedFolder), under the test's
    // home; only root can plant for another user.
    testsupport::PlantedFolder Planted(const std::string& suffix) {
        const QString folder = m_home.path() + "/planted";
        EXPECT_TRUE(QDir().mkpath(folder));
        return testsupport::PlantedFolder(folder.toStdString(), suffix, "root's private bytes");
    }
    QString ProgramFolder() const { return m_home.path() + "/program"; }

    QTemporaryDir m_home;
    ScopedEnv m_env;
    EventLogFile events;
    std::unique_ptr<CAppContext> context;
    FakeMainForm* mainForm = nullptr;
    FakeThresholdSets* thresholds = nullptr;
    int resets = 0;
    QSize screen{1024, 768};
    // The program's name: its language and dictionary files are named after it. "lossdesk" finds
    // the shipped ones (share/olts beside the test's bin folder).
    QString programName = QStringLiteral("lossdesk_test_program");
};

}  // namespace shelltest
