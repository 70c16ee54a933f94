// The serial port probe over pseudo-terminals mapped to COM ports, and the source state the
// main window shows for the handheld's port.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>

#include <chrono>
#include <fstream>
#include <thread>

#include "window_support.h"
#include "system/filelock.h"
#include "testsupport/test_child.h"
#include "widgets/CartStatusBar.h"
#include "windows/frmMain.h"

namespace {

using carttest::Pty;

// Each call sets up its own CComInfo, so no result of an earlier call can carry over. Holding one
// port's state across two checks would hide a change made between them.
bool Exists(const QString& name) {
    CComInfo info;
    info.Init(name);
    return info.Exists();
}

bool IsReady(const QString& name) {
    CComInfo info;
    info.Init(name);
    return info.IsReady();
}

// Another process holds the lock a serial link holds while it is open: "holder" locks the
// terminal named by CART_PTY, writes CART_MARK and waits for CART_MARK + ".done".
bool WaitForFile(const std::string& path, int seconds) {
    // Looks 100 times per second asked for, 10 ms apart, so 60 seconds means 6000 looks. The file
    // merely has to exist, whatever its content, and zero seconds gives false without a look.
    for (int i = 0; i < seconds * 100; ++i) {
        if (::access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(ComPortProbe, MappedPortsAndWhatStandsBehindThem) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    // Mappings outlive a single test, so each test that checks the table clears it before use and
    // again at its end.
    carttest::ClearPortMappings();
    carttest::MapPort(200, pty.path);
    carttest::MapPort(202, "/dev/null");
    carttest::MapPort(203, "/nowhere/tty");
    carttest::MapPort(204, "relative/tty");
    struct Case {
        const char* name;
        QString port;
        bool exists, ready;
    };
    const Case cases[] = {
        {"AMappedTerminalIsReady", "COM200", true, true},
        {"AnUnmappedPortBeyondTheTableIsAbsent", "COM201", false, false},
        {"ADeviceThatIsNoTerminalIsAbsent", "COM202", false, false},
        {"AMissingDeviceIsAbsent", "COM203", false, false},
        {"ARelativeMappingIsRefused", "COM204", false, false},
        {"NotAPortName", "LPT1", false, false},
        {"PortZero", "COM0", false, false},
        {"BeyondTheLastPort", "COM256", false, false},
        {"DigitsOnly", "COM2x", false, false},
    };
    // Existing and being ready are checked apart for every name. In this table they agree; they
    // part further down, once a lock is held.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exists(c.port), c.exists);
        EXPECT_EQ(IsReady(c.port), c.ready);
    }
    // The probe lets the port go: a link can take its lock afterwards.
    sys::FileLock lock;
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and
    // O_NONBLOCK keeps the open from waiting on the line. The lock must conflict with the probe
    // even though both run in one process.
    EXPECT_TRUE(lock.Attach(::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), sys::FileLock::Mode::Exclusive));
    EXPECT_TRUE(Exists("COM200"));
    EXPECT_FALSE(IsReady("COM200")) << "held in this process: taken all the same";
    lock.Unlock();
    EXPECT_TRUE(IsReady("COM200")) << "the same object answers anew";
    // The port list holds the ports that exist at start, under their names.
    const CComPorts found = EnumerateComPorts();
    // Asserted before the next line goes through the pointer, as a port that is not in the list
    // gives null.
    ASSERT_NE(found.Find("COM200"), nullptr);
    EXPECT_EQ(found.Find("COM200")->ComPortName(), "COM200");
    EXPECT_EQ(found.Find("COM202"), nullptr);
    carttest::ClearPortMappings();
}

TEST(ComPortProbe, APortLockedByAnotherProcessExistsButIsNotReady) {
    // The child runs this same test body, so its role is checked before anything else. It returns
    // from this block and does not reach the parent's checks or start a child of its own.
    if (testsupport::ChildRole() == "holder") {
        const std::string device = std::getenv("CART_PTY"), mark = std::getenv("CART_MARK");
        sys::FileLock lock;
        ASSERT_TRUE(lock.Attach(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), sys::FileLock::Mode::Exclusive));
        // Written once the lock is held, so whoever sees the file knows that the port is taken.
        // Writing it earlier would let the parent probe a port that is still free.
        std::ofstream(mark) << "locked";
        // Keeps the lock alive until the parent has finished. The limit of 60 seconds ends the
        // child with a failure if the parent stops early.
        ASSERT_TRUE(WaitForFile(mark + ".done", 60));
        return;
    }
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    carttest::TempFolder folder;
    const std::string mark = folder.Path() / "locked";
    carttest::ClearPortMappings();
    carttest::MapPort(200, pty.path);
    testsupport::ChildOptions holderOptions;
    holderOptions.role = "holder";
    holderOptions.env = {"CART_PTY=" + pty.path, "CART_MARK=" + mark};
    const pid_t child = testsupport::StartChild(holderOptions);
    ASSERT_GT(child, 0);
    // Without this wait the child might not yet have locked the terminal, and the checks below
    // would depend on timing.
    ASSERT_TRUE(WaitForFile(mark, 60));
    EXPECT_TRUE(Exists("COM200"));
    EXPECT_FALSE(IsReady("COM200"));
    // The main window tells it apart from a port that is free or missing.
    {
        carttest::Program program({.ports = carttest::Ports({"COM200"})});
        // Port and speed are set before the window is built, because the panel is read straight
        // after construction.
        modMain::g_oSettings->SetComPort(200);
        modMain::g_oSettings->SetBaudRate(115200);
        frmMain window;
        StatusPanel* panel = window.sbarStatus->Panel("connection");
        EXPECT_EQ(panel->Text(), "COM200,115200");
        EXPECT_EQ(panel->PictureKey(), "connectionerror");
        EXPECT_EQ(panel->toolTip(), "COM200 port is in use by another application.");
    }
    // Order matters: the done file lets the child go, and WaitChild returning 0 shows that its own
    // assertions held and that it has ended. With it the lock is gone, so the port must be ready
    // again.
    std::ofstream(mark + ".done") << "done";
    EXPECT_EQ(testsupport::WaitChild(child), 0);
    EXPECT_TRUE(IsReady("COM200"));
    carttest::ClearPortMappings();
}

TEST(ComPortProbe, APortThisUserMayNotOpenExistsButIsNotReady) {
    // Permission bits do not stop root from opening a device, so as root the checks would fail for
    // the wrong reason. When the rest has been run without privileges, this process has nothing
    // left to do.
    if (testsupport::RanRestUnprivileged()) return;
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    carttest::ClearPortMappings();
    carttest::MapPort(200, pty.path);
    // Mode 0 takes reading and writing from the owner too. The path can still be found, but
    // opening it fails, which is the difference between existing and being ready.
    ASSERT_EQ(::chmod(pty.path.c_str(), 0), 0);
    EXPECT_TRUE(Exists("COM200"));
    EXPECT_FALSE(IsReady("COM200"));
    carttest::ClearPortMappings();
}

TEST(SourceState, TheHandheldsPortAsTheMainWindowShowsIt) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    carttest::Program program({.ports = carttest::Ports({"COM3"})});
    modMain::g_oSettings->SetComPort(3);
    modMain::g_oSettings->SetBaudRate(115200);
    struct Case {
        const char* name;
        std::string device;
        QString picture, tip;
    };
    const Case cases[] = {
        {"Ready", pty.path, "connection", ""},
        {"Missing", "/nowhere/tty", "connectionerror", "COM3 port does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the mapping of port 3 before the window is made, so each window meets the
        // device of its own case.
        carttest::MapPort(3, c.device);
        frmMain window;
        StatusPanel* panel = window.sbarStatus->Panel("connection");
        EXPECT_EQ(panel->Text(), "COM3,115200");
        EXPECT_EQ(panel->PictureKey(), c.picture);
        EXPECT_EQ(panel->toolTip(), c.tip);
        // A missing port changes the picture and the tip, but the button stays enabled with the
        // same text, and so does the panel's text.
        EXPECT_EQ(window.cmdConnect->text(), "Connect");
        EXPECT_TRUE(window.cmdConnect->isEnabled());
    }
    carttest::MapPort(3, "");
}
