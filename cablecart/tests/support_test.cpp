// The shared support of Cablecart's tests (cart_support.h) and the test process's environment:
// its own registry, the GUI thread's apartment and wake hook.
#include "cart_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <memory>

#include <stdlib.h>
#include <unistd.h>

#include "com/runtime.h"
#include "registry/registry.h"
#include "registry/serialports.h"
#include "settings/CSettings.h"
#include "ui/qt_clipboard.h"

namespace carttest {
namespace {

// GoogleTest runs SetUp once before the first test and TearDown once after the last, so all tests
// of the process share one registry folder and one apartment.
class CartEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char dir[] = "/tmp/cablecart-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_registry = dir;
        // The inherited folder must be read here, before setenv points the same variable at the
        // new one. A copy that fails is ignored through ec.
        if (const char* build = std::getenv("OLTS_REGISTRY_DIR"); build && *build) {
            std::error_code ec;
            std::filesystem::copy_file(std::filesystem::path(build) / "machine.reg", m_registry / "machine.reg", ec);
        }
        ::setenv("OLTS_REGISTRY_DIR", m_registry.c_str(), 1);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_TRUE(ui::InstallQtApartmentWake());
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the hook goes before the apartment it was
        // installed for.
        com::SetApartmentWakeHook(nullptr);
        CoUninitialize();
        std::error_code ec;
        std::filesystem::remove_all(m_registry, ec);
    }

private:
    std::filesystem::path m_registry;
};

// Registered during static initialisation, so it is in place before main runs the tests.
// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CartEnvironment);

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cablecart-test-XXXXXX").string();
    // If no folder can be made, m_path stays empty, which is what tells the destructor that there
    // is nothing to remove.
    if (::mkdtemp(pattern.data())) m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

QString TempFolder::Sub(const std::string& name) const {
    std::filesystem::create_directories(m_path / name);
    return QString::fromStdString((m_path / name).string());
}

// The message is recorded first, then onMessage runs, and only then is the queue read, so
// onMessage can still push the answer to this very message.
int ScriptedInteraction::Message(QWidget*, const QString& text, int style, const QString& title) {
    messages.push_back({text, style, title});
    if (onMessage) onMessage(text);
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // Zero means that no default is set. The style then decides: the mask keeps its low four bits,
    // so kYesNo joined with kInformation is still answered with kYes.
    if (defaultAnswer) return defaultAnswer;
    return (style & 0x0F) == msgbox::kYesNo ? msgbox::kYes : msgbox::kOk;
}

OverwriteReply ScriptedInteraction::ConfirmOverwrite(QWidget*, const QString& fileName) {
    overwriteQuestions.push_back(fileName);
    if (overwriteReplies.empty()) return OverwriteReply{OverwriteReply::Yes, false};
    const OverwriteReply r = overwriteReplies.front();
    overwriteReplies.pop_front();
    return r;
}

modMain::PlatformValues TestPlatform(const TempFolder& root) {
    modMain::PlatformValues v;
    v.dataFolder = root.Sub("data");
    v.languageFolder = root.Sub("share");
    v.helpFolder = root.Sub("help");
    v.languageId = 1033;
    return v;
}

Program::Program(Options options) : m_interaction(std::make_shared<ScriptedInteraction>()) {
    // Settings left by an earlier test are cleared before InitializeApplication could read them,
    // and App is replaced by a new object for the same reason.
    ClearStoredSettings();
    modMain::StartOptions start;
    start.arguments = options.arguments;
    start.programPath = m_root.Q() + QStringLiteral("/bin/cablecart");
    start.platform = options.platform ? *options.platform : TestPlatform(m_root);
    start.components = options.components;
    start.interaction = m_interaction;
    start.ports = options.ports ? *options.ports : CComPorts();
    modMain::App = modMain::Application();
    modMain::InitializeApplication(start);
}

Program::~Program() {
    modMain::TerminateApplication();
    ClearStoredSettings();
}

CComPorts Ports(const QStringList& names) {
    CComPorts ports;
    for (const QString& name : names) {
        CComInfo info;
        info.Init(name);
        ports.Add(info);
    }
    return ports;
}

// An empty device removes the mapping. The ASSERT_ macros need a function returning void, and a
// failure leaves only this helper, not the test that called it.
void MapPort(unsigned comNumber, const std::string& device) {
    reg::Key key;
    ASSERT_EQ(reg::Key::Create(reg::Root::CurrentUser, reg::kSerialPortsKey, key), reg::Ok);
    const std::string name = "COM" + std::to_string(comNumber);
    if (device.empty()) key.DeleteValue(name);
    else ASSERT_EQ(key.SetString(name, device), reg::Ok);
}

void StoreText(const char* name, const std::string& text) {
    ASSERT_EQ(reg::WriteString(reg::Root::CurrentUser, CSettings::kRegistryKey, name, text), reg::Ok);
}

// Writes straight to the registry, past CSettings. A CSettings object already loaded shows the
// value only after another LoadSettings.
void StoreNumber(const char* name, std::uint32_t value) {
    reg::Key key;
    ASSERT_EQ(reg::Key::Create(reg::Root::CurrentUser, CSettings::kRegistryKey, key), reg::Ok);
    ASSERT_EQ(key.SetDword(name, value), reg::Ok);
}

void ClearStoredSettings() { reg::DeleteTree(reg::Root::CurrentUser, CSettings::kRegistryKey); }

void ClearPortMappings() { reg::DeleteTree(reg::Root::CurrentUser, reg::kSerialPortsKey); }

// For the GUI thread: each turn serves both Qt's events and the apartment. The condition is tested
// before the deadline, so one that already holds succeeds even with 0 ms.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        com::ServiceApartment();
        ::usleep(1000);
    }
    return true;
}

// Only sleeps and serves no events. On the GUI thread it would hold up the very events that the
// condition may be waiting for.
bool WaitOnWorker(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        ::usleep(1000);
    }
    return true;
}

void SaveScreenPicture(const char* name) {
    const char* folder = std::getenv("CABLECART_PICTURES");
    if (!folder || !*folder) return;
    QCoreApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QString path = QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name) + ".png");
    EXPECT_TRUE(screen->grabWindow(0).save(path, "PNG")) << path.toStdString();
}

bool OnGuiThread(const std::function<void()>& call, int ms) {
    // Shared with the queued call because that call may still run after the wait has given up.
    // Whatever the caller's function captured by reference has to last that long too.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call, ran] {
            call();
            ran->store(true);
        },
        Qt::QueuedConnection);
    return WaitOnWorker([&] { return ran->load(); }, ms);
}

}  // namespace carttest
