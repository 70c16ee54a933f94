// What Cablecart's tests share: a registry of the test process's own (a copy of the build's,
// so that the servers stay registered, with the user's settings and port mapping empty), the GUI
// thread as a single-threaded apartment with its wake hook, scripted answers in place of the
// message boxes and zero pauses, and a program started on temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QStringList>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Interaction.h"
#include "app/modMain.h"

namespace carttest {

// A folder removed at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    QString Q() const { return QString::fromStdString(m_path.string()); }
    // A sub-folder, made.
    QString Sub(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

// One message box shown, as the scripted answers saw it.
struct Shown {
    QString text;
    int style = 0;
    QString title;
};

// Answers in place of the person at the machine: messages are recorded and answered from a
// queue (then with `defaultAnswer`: OK, or Yes for a question), overwrite questions likewise;
// beeps are counted, pauses recorded and not waited for.
class ScriptedInteraction : public Interaction {
public:
    int Message(QWidget* owner, const QString& text, int style, const QString& title) override;
    OverwriteReply ConfirmOverwrite(QWidget* owner, const QString& fileName) override;
    void Beep() override { ++beeps; }
    void Pause(int ms) override {
        pauses.push_back(ms);
        if (onPause) onPause(ms);
    }

    std::vector<Shown> messages;
    std::deque<int> answers;
    int defaultAnswer = 0;   // 0: OK, or Yes for a question
    std::vector<QString> overwriteQuestions;
    std::deque<OverwriteReply> overwriteReplies;
    int beeps = 0;
    std::vector<int> pauses;
    std::function<void(int)> onPause;
    std::function<void(const QString&)> onMessage;
};

// The test's platform: temporary data, language and help folders.
modMain::PlatformValues TestPlatform(const TempFolder& root);

// Starts the program's objects (not its window) with the seams given; ends them at the end of
// the scope.
class Program {
public:
    struct Options {
        QStringList arguments{};
        std::shared_ptr<ComponentFactory> components{};   // default: the runtime
        std::optional<CComPorts> ports{};                 // default: no port at all
        std::optional<modMain::PlatformValues> platform{};
    };
    Program() : Program(Options{}) {}
    explicit Program(Options options);
    ~Program();

    ScriptedInteraction& Ask() { return *m_interaction; }
    const TempFolder& Root() const { return m_root; }

private:
    TempFolder m_root;
    std::shared_ptr<ScriptedInteraction> m_interaction;
};

// A port list of the given names (as found at start-up).
CComPorts Ports(const QStringList& names);
// Maps "COM<n>" to `device` in the user's port mapping (an empty device removes the mapping).
void MapPort(unsigned comNumber, const std::string& device);
// Writes HKCU\SOFTWARE\QUORVEL\Cartwell values: a text, or a 32-bit number.
void StoreText(const char* name, const std::string& text);
void StoreNumber(const char* name, std::uint32_t value);
void ClearStoredSettings();
void ClearPortMappings();

// Runs the event loop until `done` holds or `ms` pass; true when it held.
bool WaitUntil(const std::function<bool()>& done, int ms = 60000);
// For a worker the test meets (a stand-in's hook): waits, without touching the event loop, until
// `done` holds or `ms` pass; true when it held.
bool WaitOnWorker(const std::function<bool()>& done, int ms = 30000);
// From a worker: runs `call` on the GUI thread (its event loop must be turning) and waits until it
// has run or `ms` pass; true when it ran.
bool OnGuiThread(const std::function<void()>& call, int ms = 30000);

// With CABLECART_PICTURES naming a folder (the tests run under xvfb-run, CMakeLists.txt), writes
// the picture of the whole screen there as `<name>.png`, for the developer to look at.
void SaveScreenPicture(const char* name);

}  // namespace carttest
